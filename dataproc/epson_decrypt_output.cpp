// Output of the decrypt data mode: repaired passes go to the pass-data ring (pool A) in board layout
// and their records to the pass-record ring (pool B); blank passes become skip-blank records; a job
// part's end flushes the cache. Also the feathering masks the repair uses, built at job start from the
// grey template and the template library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/grey_bitmap.h"
#include "dataproc/board_ring_address.h"
#include "dataproc/data_processing.h"
#include "dataproc/epson_decrypt.h"
#include "dataproc/halbeck_log.h"
#include "outside/template/template_library.h"
#include "platform/clock.h"
#include "platform/file_mapping.h"
#include "platform/program_folder.h"

namespace {

constexpr std::uint16_t kHeadType260 = 260;
constexpr std::uint32_t kPoolAStepMs = 50;
constexpr std::uint32_t kPoolBStepMs = 20;
// Values of nJumpWhitePrintMode: 2 sums the paper moves of a run of blank passes into one record,
// 1 writes a move record per blank pass, and 0 turns the blank check off.
constexpr int kSkipBlankAccumulate = 2;
constexpr int kSkipBlankPerPass = 1;

// The buffer comes back zero-filled. A size of 0, a size above 2 GiB - 1 and a failed allocation
// all give null, so callers test the pointer instead of catching an exception.
std::unique_ptr<std::uint8_t[]> Zeroed(std::uint64_t bytes) {
  if (bytes == 0 || bytes > 0x7FFFFFFFull) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
}

// 2-bit dot i of a row, first dot in the top bits.
inline std::uint8_t Dot(const std::uint8_t* row, std::uint32_t i) {
  // For i = 5 this reads byte 1 shifted right by 4, the second dot from the left.
  return static_cast<std::uint8_t>((row[i / 4] >> (6 - 2 * (i % 4))) & 3u);
}
// Clears the two bits before setting them, so the other three dots of the byte survive and a dot
// can be overwritten with a smaller value.
inline void PutDot(std::uint8_t* row, std::uint32_t i, std::uint8_t v) {
  const int shift = 6 - 2 * static_cast<int>(i % 4);
  row[i / 4] = static_cast<std::uint8_t>((row[i / 4] & ~(3u << shift)) | ((v & 3u) << shift));
}

using TemplateSession = outside::templatelib::Session;

}  // namespace

// ---------------------------------------------------------------- waiting for ring room

bool CDataProcessingEpsonDecrypt::WaitPoolA(std::uint64_t blockLength) {
  // The same choice of ring is made where the pass is written, so the room waited for is in the
  // ring that receives the block.
  CBufferPoolManager& ring = m_pDataRing ? *m_pDataRing : m_pOwner->m_PassDataPool;
  const std::uint64_t size = ring.GetPoolSize();
  if (size == 0) {
    ReportFailure("the pass-data ring has no storage");
    return false;
  }
  // Neither ring may hold more unprinted data than it can take: the host ring, and the board ring the
  // blocks are placed in.
  const std::int64_t limit = static_cast<std::int64_t>(
      std::min(size, dataproc::BoardRingSize(m_pOwner->stPocPrintParam.nHardWareMemorySizeMultiple)));
  // The header travels in the ring with its block, so it takes part in the room needed; a length
  // of 0 waits for a header alone.
  const std::int64_t need = static_cast<std::int64_t>(blockLength + sizeof(__PASS_DATA_HEADER));
  for (;;) {
    if (Stopped()) return false;
    // Room is freed by bytes printed, not by bytes read: a block already taken from the host ring
    // still occupies board memory until it is on paper. The sum is signed so that it cannot wrap.
    const std::int64_t queued = static_cast<std::int64_t>(ring.GetWriteDataCount()) + need -
                                static_cast<std::int64_t>(m_pOwner->m_ullPrintedDataBytes.load());
    if (queued < limit && need <= static_cast<std::int64_t>(size)) return true;
    platform::clock::Sleep(kPoolAStepMs);
  }
}

bool CDataProcessingEpsonDecrypt::WaitPoolB() {
  CBufferPoolManager& ring = m_pOwner->m_PassParamPool;
  const std::int64_t size = ring.GetPoolSize();
  if (size == 0) {
    ReportFailure("the pass-record ring has no storage");
    return false;
  }
  // A record and its header are waited for together, so once the wait succeeds both can be written
  // without a second check. Unlike pool A, room here is freed as soon as the reader has taken the
  // bytes.
  const std::int64_t need =
      m_pOwner->GetSizeParamsPassInfo() + static_cast<std::int64_t>(sizeof(__PASS_PARAM_HEADER));
  for (;;) {
    if (Stopped()) return false;
    const std::int64_t held = static_cast<std::int64_t>(ring.GetWriteDataCount()) -
                              static_cast<std::int64_t>(ring.GetReadDataCount());
    if (held + need < size) return true;
    platform::clock::Sleep(kPoolBStepMs);
  }
}

// The size header must come directly before its record. When the wait is stopped or the ring has
// no storage, nothing is written and the caller gets false.
bool CDataProcessingEpsonDecrypt::WritePassRecord(__PARAMS_PASS_INFO& record) {
  if (!WaitPoolB()) return false;
  __PASS_PARAM_HEADER header;
  header.dwSize = static_cast<std::uint32_t>(m_pOwner->GetSizeParamsPassInfo());
  m_pOwner->m_PassParamPool.DataWrite(&header, sizeof header);
  m_pOwner->WritePrintParamBufferPoolManager(&record);
  return true;
}

void CDataProcessingEpsonDecrypt::ResetRecord(__PARAMS_PASS_INFO& r, std::int32_t command) {
  // The channel array belongs to the caller; its pointer is kept across the reset, which would
  // otherwise clear it.
  std::int32_t* array = r.nChannelShift;
  r = __PARAMS_PASS_INFO{};
  r.nChannelShift = array;
  // Pass numbers in records start at 1 while m_dwPassesOut counts from 0, so the first pass is
  // numbered 1. Records written before the counter advances all carry the number of the pass in
  // hand.
  r.nPassIndex = static_cast<std::int32_t>(m_dwPassesOut + 1);
  r.nCommand = command;
}

// Writes one bracketed sequence: an entry record, the move or moves, then an exit record. The skip
// state is cleared only after the moves are written, so a stopped wait before that leaves
// m_bSkipping set.
bool CDataProcessingEpsonDecrypt::WriteSkipBlankRecords() {
  // At least one element, so the record has a valid array to point to even when m_dwRecordInts is
  // 0. It must outlive every WritePassRecord call below.
  std::vector<std::int32_t> zeros(std::max<std::uint32_t>(m_dwRecordInts, 1), 0);
  __PARAMS_PASS_INFO r;
  r.nChannelShift = zeros.data();
  ResetRecord(r, COMMAND_IN_JUMPWHITE);
  if (!WritePassRecord(r)) return false;
  // Each skipped pass left a 16-byte header in pool A; the move records count them as printed so the
  // printed-bytes total keeps step with the ring.
  if (m_pOwner->stPocPrintParam.nJumpWhitePrintMode == kSkipBlankAccumulate) {
    ResetRecord(r, COMMAND_SMALL_JUMPWHITE);
    const double move = m_dbYAccum + m_dbYStepAccum;
    r.dbYOffsetPulse = move;
    // The whole-pulse field drops the fraction, so 1200.7 gives 1200; dbYOffsetPulse above keeps
    // the full value.
    r.nYMovePulse = static_cast<std::int32_t>(move);
    // Five skipped passes give 80 bytes, the five headers they left in pool A.
    r.nDataLength = static_cast<std::int32_t>(16 * m_dwSkippedPasses);
    if (!WritePassRecord(r)) return false;
  } else {
    while (!m_SkippedMoves.empty()) {
      ResetRecord(r, COMMAND_SMALL_JUMPWHITE);
      r.nYMovePulse = m_SkippedMoves.front();
      r.dbYOffsetPulse = m_SkippedMoves.front();
      r.nDataLength = 16;
      if (!WritePassRecord(r)) return false;
      // Removed only once its record is written, so a failed write leaves the move in the queue.
      m_SkippedMoves.pop_front();
    }
  }
  m_dbYAccum = m_dbYStepAccum = 0;
  m_bSkipping = 0;
  m_dwSkippedPasses = 0;
  ResetRecord(r, COMMAND_OUT_JUMPWHITE);
  return WritePassRecord(r);
}

// ---------------------------------------------------------------- handing over one pass

int CDataProcessingEpsonDecrypt::DPEDGetProcessingEpsonDecryptData() {
  if (m_pOwner == nullptr || !m_bCycleReady) return 0;
  CDataProcessing& o = *m_pOwner;
  CBufferPoolManager& ring = m_pDataRing ? *m_pDataRing : o.m_PassDataPool;
  // Slots are counted from the start of the cycle, not of the job. With a cycle start of 10 and 4
  // cached passes, pass 13 is in slot 3 and pass 14 in slot 0 again.
  const std::uint32_t k = m_dwPassesOut >= m_dwCycleStart ? m_dwPassesOut - m_dwCycleStart : m_dwPassesOut;
  const std::uint32_t slot = k % m_dwCachedPasses;
  std::uint8_t* data = m_PassBuffers[slot].get();
  __PARAMS_PASS_INFO& record = m_PassRecords[slot];
  const int jumpMode = o.stPocPrintParam.nJumpWhitePrintMode;
  const std::int32_t memory = o.stPocPrintParam.nHardWareMemorySizeMultiple;
  const bool lastOfJob = static_cast<std::int64_t>(m_dwPassesOut) + 1 == o.nTotalPasses;

  __PASS_DATA_HEADER header;
  header.dwPassNumber = m_dwPassesOut + 1;
  if (jumpMode != 0 && DPEDVerJumpWhiteCheck(data, static_cast<int>(m_dwCopyBytes)) == 1) {
    m_bSkipping = 1;
    ++m_dwSkippedPasses;
    if (jumpMode == kSkipBlankAccumulate) {
      m_dbYAccum += record.dbYOffsetPulse;
      m_dbYStepAccum += m_dbYStep;
    } else if (jumpMode == kSkipBlankPerPass) {
      // The fraction is dropped for each pass here, whereas the accumulating mode adds full values
      // and drops it once at the end.
      m_SkippedMoves.push_back(static_cast<std::int32_t>(record.dbYOffsetPulse + m_dbYStep));
    }
    // A blank pass puts only its header in the ring, with length 0 and no block behind it.
    if (!WaitPoolA(0)) return 0;
    header.dwBoardAddress = dataproc::BoardRingAddress(ring.GetWriteDataCount(), memory);
    header.dwLength = 0;
    ring.DataWrite(&header, sizeof header);
    // When the job ends in blank passes, no printing pass follows to trigger the move records, so
    // they are written here.
    if (lastOfJob && m_bSkipping && !WriteSkipBlankRecords()) return 0;
  } else {
    // The moves of the blank passes must reach the record ring before this pass's record, since
    // the paper has to advance over them first.
    if (m_bSkipping && !WriteSkipBlankRecords()) return 0;
    // Taken before the wait and used for both the record and the data header. It stays right
    // because nothing is written to the data ring in between; the skip records go to the other
    // ring.
    const std::uint32_t address = dataproc::BoardRingAddress(ring.GetWriteDataCount(), memory);
    record.dwBoardAddress = static_cast<std::int32_t>(address);
    if (!WritePassRecord(record)) return 0;
    // The board buffer is reused for each pass, so it must be filled and copied to the ring before
    // the next pass is laid out.
    if (DPEDProcessingWriteBoardData(data, m_pBoardBuffer, static_cast<int>(m_dwPassColumns), 0,
                                     static_cast<int>(m_dwPassColumns)) == 0)
      return 0;
    const std::uint32_t length = BlockLength();
    if (!WaitPoolA(length)) return 0;
    dataproc::Log(o.m_pLogger, "当前写到缓存区的PASS数:%ld,缓存区的起始地址:%lld,缓存区长度:%ld",
                  static_cast<long>(header.dwPassNumber), static_cast<long long>(ring.GetWriteDataCount()),
                  static_cast<long>(length));
    header.dwBoardAddress = address;
    header.dwLength = length;
    ring.DataWrite(&header, sizeof header);
    ring.DataWrite(m_pBoardBuffer, length);
  }
  // Reached only when the pass has been handed over. A return of 0 above leaves the counter alone,
  // so the same pass stays next in line.
  ++m_dwPassesOut;
  if (m_pPassCounter) ++*m_pPassCounter;
  return 1;
}

void CDataProcessingEpsonDecrypt::DPEDProcessingResidualData(std::uint32_t lastPass, bool bLayerReturn) {
  if (m_pOwner == nullptr || !m_bCycleReady) return;
  // Never past the last pass stored: the slots beyond it hold passes already sent.
  const std::uint64_t end = static_cast<std::uint64_t>(std::min(lastPass, m_dwCurrentPass)) + 1;
  // The second condition keeps out passes whose slot has been reused. With 4 cached passes and
  // current pass 9, the slots hold 6 to 9: pass 6 may go out (6 + 4 > 9), pass 5 may not.
  while (m_dwPassesOut < end && m_dwPassesOut + m_dwCachedPasses > m_dwCurrentPass && !Stopped())
    if (DPEDGetProcessingEpsonDecryptData() == 0) break;
  // Blank passes at the end of the part would otherwise leave their paper move unwritten, and the
  // return record below would come without it.
  if (m_bSkipping) WriteSkipBlankRecords();
  if (!bLayerReturn) return;
  std::vector<std::int32_t> zeros(std::max<std::uint32_t>(m_dwRecordInts, 1), 0);
  __PARAMS_PASS_INFO r;
  r.nChannelShift = zeros.data();
  ResetRecord(r, COMMAND_WHITEINK_YMOTOBACK);
  r.nDoneCopies = m_pOwner->nPrintedCopies.load();
  WritePassRecord(r);
  // The next job part is a cycle of its own: its passes count, and are repaired, from its start.
  m_dwCycleStart = m_dwPassesOut;
  m_dwPassesRepaired = m_dwCycleStart;
  m_LackStarts.clear();
  m_nLackStartsToggle = 0;
  // Carried dots are filed by pass index within the cycle. Left on the ring, they would be matched
  // against unrelated passes of the next part.
  LackReset();
}

// ---------------------------------------------------------------- board layout

int CDataProcessingEpsonDecrypt::DPEDProcessingWriteBoardData(const void* passData, void* board, int columns,
                                                              int firstColumn, int endColumn) {
  if (passData == nullptr || board == nullptr || columns <= 0 || firstColumn < 0 || endColumn < firstColumn ||
      endColumn > columns || m_nBoardChannels <= 0 || m_pOwner == nullptr)
    return 0;
  const CDataProcessing& o = *m_pOwner;
  // K is the bytes of one column, U those of a four-column unit, the step in which the layout is
  // built.
  const std::size_t K = m_dwColumnBytes, U = 4 * K;
  const int C = m_nBoardChannels;
  // Only whole units are sent: 1003 columns give 250 units, and the last three columns are left
  // out.
  const int firstUnit = firstColumn / 4, endUnit = endColumn / 4;
  const std::uint64_t layout = static_cast<std::uint64_t>(endUnit - firstUnit) * C * U;
  // Within a cycle the buffer is cleared to the full block length, which may exceed the layout; a
  // layout larger than the block is refused before anything is written.
  const std::uint64_t clear = m_bCycleReady ? BlockLength() : layout;
  if (layout > clear) return 0;
  // The whole block is sent: bytes past the pass must not carry an earlier pass's data.
  std::memset(board, 0, static_cast<std::size_t>(clear));

  const auto* src = static_cast<const std::uint8_t*>(passData);
  std::vector<const std::uint8_t*> from(C, nullptr);
  for (int i = 0; i < C; ++i)
    from[i] = src + (static_cast<std::size_t>(firstColumn) + static_cast<std::size_t>(columns) * i) * K;

  const bool pairs = m_wHeadType == kHeadType260;
  if (o.bEpson4HeadSelect && o.pnNozzleChannel) {
    // Sources are read from this untouched copy, so a head that has already been replaced still
    // passes on its own data.
    const std::vector<const std::uint8_t*> own = from;
    std::vector<bool> target(C, false), moved(C, false);
    const int n = std::min<int>(o.wHeadsPerColor, C);
    // Runs downwards, so when two heads name the same target the lower one wins: with heads 0 and
    // 1 both mapped to 3, head 1 is set first and head 0 replaces it.
    for (int k = n - 1; k >= 0; --k) {
      const int m = o.pnNozzleChannel[k];
      if (m < 0 || m >= C || m == k) continue;
      from[m] = own[k];  // a copy, not an exchange
      target[m] = true;
      moved[k] = true;
    }
    // A head whose data went to another head and that takes none prints nothing.
    if (!pairs)
      for (int i = 0; i < C; ++i)
        if (moved[i] && !target[i]) from[i] = nullptr;
  }

  char name[64];
  const int dumps = std::min<int>(C, static_cast<int>(m_wGroupCount) * m_nChannels);
  for (int i = 0; i < dumps; ++i) {
    if (from[i] == nullptr) continue;
    std::snprintf(name, sizeof name, "e:\\pemrix\\bbb%02u_%dcolor.bmp", m_dwPassesRepaired, i);
    m_pOwner->_POCTestSaveDib(name, from[i], static_cast<int>(U), columns, 2, 0, 1);
  }

  auto* dst = static_cast<std::uint8_t*>(board);
  // The pass is stored channel after channel, but the board takes it unit by unit: unit 0 of each
  // channel, then unit 1, and so on. A null source leaves its place at the zeros set above.
  for (int t = firstUnit; t < endUnit; ++t) {
    const std::size_t unit = static_cast<std::size_t>(t - firstUnit);
    std::uint8_t* group = dst + unit * C * U;
    for (int i = 0; i < C; ++i) {
      // Channels i and i + 1 share 2 * U bytes, filled a0 b0 a1 b1 a2 b2 a3 b3. A last channel
      // without a partner falls through to the plain copy.
      if (pairs && (i & 1) == 0 && i + 1 < C) {
        // Paired heads take their columns alternately, one column (K bytes) at a time.
        for (int j = 0; j < 4; ++j) {
          if (from[i]) std::memcpy(group + (4 * i + 2 * j) * K, from[i] + unit * U + j * K, K);
          if (from[i + 1]) std::memcpy(group + (4 * i + 2 * j + 1) * K, from[i + 1] + unit * U + j * K, K);
        }
        ++i;
        continue;
      }
      if (from[i]) std::memcpy(group + i * U, from[i] + unit * U, U);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- feathering masks

int CDataProcessingEpsonDecrypt::_GrayImageZoom(const std::uint8_t* src, std::uint8_t* dst, int srcWidth,
                                                int srcHeight, int dstWidth, int dstHeight) {
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 0;
  // Scales corner to corner, so the first and last source rows are both used: 5 rows to 3 gives a
  // factor of 2 and rows 0, 2, 4. A single output row takes row 0, which also avoids dividing by
  // zero.
  const double fy = dstHeight > 1 ? static_cast<double>(srcHeight - 1) / (dstHeight - 1) : 0.0;
  const double fx = dstWidth > 1 ? static_cast<double>(srcWidth - 1) / (dstWidth - 1) : 0.0;
  for (int i = 0; i < dstHeight; ++i) {
    // Truncates to a source row without blending; the min guards the upper bound.
    const int y = std::min(srcHeight - 1, static_cast<int>(fy * i));
    for (int j = 0; j < dstWidth; ++j) {
      const int x = std::min(srcWidth - 1, static_cast<int>(fx * j));
      dst[static_cast<std::size_t>(i) * dstWidth + j] = src[static_cast<std::size_t>(y) * srcWidth + x];
    }
  }
  return 1;
}

int CDataProcessingEpsonDecrypt::_GetTemplateImgData(const std::string& path, int width, int height,
                                                     std::uint8_t* out) {
  if (out == nullptr || width <= 0 || height <= 0) return 0;
  std::string reason;
  const auto bmp = greybitmap::Load(path, reason);
  if (!bmp) return 0;
  const std::uint32_t w = bmp->width, h = bmp->height;
  // Rows are copied one by one into a buffer without gaps, because the zoom steps through its
  // source by width alone.
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) std::memcpy(&packed[static_cast<std::size_t>(y) * w], bmp->Row(y), w);
  return _GrayImageZoom(packed.data(), out, static_cast<int>(w), static_cast<int>(h), width, height);
}

int CDataProcessingEpsonDecrypt::ReadEpsonDecryptEclosionTemplate() {
  // The old masks go first and each failure drops them again, so the repair sees either a complete
  // set or none, and without the head and tail masks it moves no dots.
  m_pHeadMask.reset();
  m_pTailMask.reset();
  m_pRepairHeadMask.reset();
  m_pRepairTailMask.reset();
  auto fail = [this](const char* why) {
    if (m_pOwner) dataproc::Log(m_pOwner->m_pLogger, "decrypt mode masks: %s", why);
    m_pHeadMask.reset();
    m_pTailMask.reset();
    m_pRepairHeadMask.reset();
    m_pRepairTailMask.reset();
    return 0;
  };
  TemplateSession session;
  if (!session.Ready()) return fail("the template library is not ready");
  const std::uint32_t h = m_dwHalfWidth, D = m_wDotBits;
  if (D != 2) return fail("the masks need 2 bits per dot");
  if (h == 0 || m_dwColumnBytes == 0) return fail("no strip width");
  const bool t260 = m_wHeadType == kHeadType260;
  // A mask row is a fading edge, the strip, and a second edge. For h = 100 on other head types
  // that is 400 + 100 + 400 = 900 columns, or 100, 125 and 225 bytes for the template row, strip
  // end and region row.
  m_dwTemplateWidth = t260 ? 64 : 4 * h;
  m_dwMargin = t260 ? 64 : 4 * h;
  m_dwRegionColumns = t260 ? h + 128 : 9 * h;
  // One mask row per byte of a four-column unit of the head type.
  m_dwTemplateHeight = 4 * m_dwColumnBytes;
  m_dwRepairRows = m_dwTemplateHeight;
  m_dwTemplateRowBytes = (D * m_dwTemplateWidth + 7) / 8;
  m_dwStripEndBytes = (D * (h + m_dwMargin) + 7) / 8;
  m_dwRegionRowBytes = (D * m_dwRegionColumns + 7) / 8;
  m_dwRepairRowBytes = (D * h + 7) / 8;
  if (t260) m_dwRegionWord = h + 128;
  const std::uint32_t T = m_dwTemplateHeight, W = m_dwTemplateWidth, trb = m_dwTemplateRowBytes;

  m_pRepairHeadMask = Zeroed(static_cast<std::uint64_t>(m_dwRepairRowBytes) * (m_dwRepairRows + 16));
  m_pRepairTailMask = Zeroed(static_cast<std::uint64_t>(m_dwRepairRowBytes) * (m_dwRepairRows + 16));
  if (!m_pRepairHeadMask || !m_pRepairTailMask) return fail("no memory for the repair masks");
  if (TemplateRepairFill(m_pRepairHeadMask.get(), static_cast<int>(h), static_cast<int>(m_dwRepairRows),
                         50) == 0)
    return fail("the repair fill failed");
  // The tail mask is the exact complement, so each bit belongs to one of the two.
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_dwRepairRowBytes) * m_dwRepairRows; ++i)
    m_pRepairTailMask[i] = static_cast<std::uint8_t>(~m_pRepairHeadMask[i]);

  // The grey template, T wide and W high; turned into W rows of T 2-bit dots.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(T) * W);
  const std::string path = platform::ProgramPath("SpecialPRN\\SpecialPRN.prn").string();
  if (_GetTemplateImgData(path, static_cast<int>(T), static_cast<int>(W), grey.data()) == 0)
    return fail("the grey template cannot be read");
  // The row length comes from the library, as its rows may be longer than the dots need; reading
  // the result with any other stride would skew it.
  const std::uint32_t firstStride =
      static_cast<std::uint32_t>(outside::templatelib::Mask2BitStride(static_cast<int>(T)));
  std::vector<std::uint8_t> first(static_cast<std::size_t>(firstStride) * (W + 16), 0);
  if (TemplateMask2Bit(grey.data(), first.data(), static_cast<int>(T), static_cast<int>(W)) == 0)
    return fail("the template transform failed");

  // Second image: the first turned, T rows of W dots. Third: each row of the second mirrored.
  std::vector<std::uint8_t> second(static_cast<std::size_t>(trb) * T, 0), third(second.size(), 0);
  // Dot y of row k becomes dot k of row y, which puts the fade along the paper columns and one row
  // on each byte of a unit.
  for (std::uint32_t y = 0; y < T; ++y)
    for (std::uint32_t k = 0; k < W; ++k)
      PutDot(&second[static_cast<std::size_t>(y) * trb], k,
             Dot(&first[static_cast<std::size_t>(k) * firstStride], y));
  for (std::uint32_t r = 0; r < T; ++r)
    for (std::uint32_t j = 0; j < W; ++j)
      PutDot(&third[static_cast<std::size_t>(r) * trb], j,
             Dot(&second[static_cast<std::size_t>(r) * trb], W - 1 - j));

  const std::uint32_t rrb = m_dwRegionRowBytes, seb = m_dwStripEndBytes;
  m_pHeadMask = Zeroed(static_cast<std::uint64_t>(rrb) * (T + 16));
  m_pTailMask = Zeroed(static_cast<std::uint64_t>(rrb) * (T + 16));
  if (!m_pHeadMask || !m_pTailMask) return fail("no memory for the masks");
  for (std::uint32_t r = 0; r < T; ++r) {
    std::uint8_t* row = m_pHeadMask.get() + static_cast<std::size_t>(r) * rrb;
    // With h = 100, bytes 0 to 99 are the turned template, 100 to 124 are solid so the strip is
    // taken out whole, and 125 to 224 are the mirrored template, making the two edges symmetric.
    for (std::uint32_t l = 0; l < rrb; ++l) {
      if (l < trb)
        row[l] = second[static_cast<std::size_t>(r) * trb + l];
      else if (l < seb)
        row[l] = 0xFF;
      else
        row[l] = l - seb < trb ? third[static_cast<std::size_t>(r) * trb + (l - seb)] : 0;
    }
  }
  // The repair takes dots through the head mask and keeps the rest through this one. As
  // complements they split each byte with no bit lost and none printed twice.
  for (std::size_t i = 0; i < static_cast<std::size_t>(rrb) * T; ++i)
    m_pTailMask[i] = static_cast<std::uint8_t>(~m_pHeadMask[i]);
  return 1;
}
