// The decrypt data mode's job values, strip position sequence, pass cache and lack ring.
#include "dataproc/epson_decrypt.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dataproc/board_ring_address.h"
#include "dataproc/data_processing.h"
#include "dataproc/halbeck_log.h"

namespace {

// Steps() tests the job's head type against this value; any other type gets step constants derived
// from the strip width alone.
constexpr std::uint16_t kHeadType260 = 260;

// Null stands for three cases alike: zero bytes, more than 0x7FFFFFFF bytes, or a failed
// allocation. Nothing is thrown, so callers must test the result. The trailing () fills the block
// with zeros.
std::unique_ptr<std::uint8_t[]> Zeroed(std::uint64_t bytes) {
  if (bytes == 0 || bytes > 0x7FFFFFFFull) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
}

}  // namespace

// With the default width of 32 this gives 96.
CDataProcessingEpsonDecrypt::CDataProcessingEpsonDecrypt() { m_dwRegionWord = m_wWhiteWidth + 64u; }

CDataProcessingEpsonDecrypt::~CDataProcessingEpsonDecrypt() = default;

// Only stores the values. The halves used by the step arithmetic are derived in DPEDInit, so this
// has to run before it.
void CDataProcessingEpsonDecrypt::DPEDInitParam(std::uint16_t width, std::uint16_t interval, int third) {
  m_wWhiteWidth = width;
  m_wWhiteInterval = interval;
  m_nThirdParam = third;
}

// A null owner returns 0 without an error code, since errors are posted through the owner. The
// owner is kept as a plain pointer and must outlive its use here.
int CDataProcessingEpsonDecrypt::DPEDInit(CDataProcessing* owner) {
  m_pOwner = owner;
  if (owner == nullptr) return 0;
  const auto& v = owner->stPocPrintParam.stVersionManagerParam;
  m_wDotBits = v.wBitsPerDot;
  m_nHeadResolution = static_cast<std::int16_t>(v.wHeadResolution);
  m_wRowLines = v.wNozzlesPerRow;
  m_nBoardChannels = static_cast<std::int32_t>(v.dwChannelCount);
  m_wHeadType = v.wHeadType;
  m_wGroupCount = owner->stPocPrintParam.wHeadGroupNums;
  m_dwDirectionMode = static_cast<std::uint32_t>(owner->stPocPrintParam.nDirectionMode);
  m_nRowGroups = static_cast<std::int16_t>(owner->wHeadsPerColor);
  m_dwInterleave = owner->nXPassCount > 1 ? static_cast<std::uint32_t>(owner->nXPassCount) : 1;
  // The cache holds every pass that prints over one area: the job's pass count.
  m_dwCachedPasses =
      owner->stTaskParam.nPassMode > 1 ? static_cast<std::uint32_t>(owner->stTaskParam.nPassMode) : 1;
  // Rounds up to whole bytes: 180 lines of 2 bits are 360 bits, giving 45 bytes.
  m_dwColumnBytes = (static_cast<std::uint32_t>(m_wRowLines) * m_wDotBits + 7) / 8;
  const std::uint32_t xDpi = owner->stPrnImageInfo.dwXDpi;
  // The conditional applies to the whole "or" expression. The value is a switch rather than a
  // factor: readers test for 2 and then double, and 0 leaves positions as they are.
  m_dwPositionScale = (xDpi == 360 && m_dwInterleave == 2) || (xDpi == 720 && m_dwInterleave == 4) ? 2 : 0;
  // Integer halves, so an odd width or interval loses one: 32 gives 16, 7200 gives 3600.
  m_dwHalfWidth = m_wWhiteWidth / 2u;
  m_dwHalfInterval = m_wWhiteInterval / 2u;
  m_nLackToggle = 0;
  {
    // The action thread may query positions, so the sequence state is changed only under its lock.
    std::lock_guard lock(m_csWhite);
    m_nWhiteToggle = 0;
    m_nWhiteCounter = 0;
    m_nWhitePos = 0;
    m_nLastWhitePos = 0;
  }
  if (ReadEpsonDecryptEclosionTemplate() == 0) {
    ReportFailure("the feathering masks of the decrypt mode cannot be built");
    return 0;
  }
  return 1;
}

// a and b are the distances below the interval at which a sequence restarts, and c is the move
// down per pass. Width 32 gives h = 16, so a = 320, b = 64, c = 64. For head type 260 with a
// region word of 96 it is 96, 96 and 48; a equals b there, so the restart toggle changes nothing.
CDataProcessingEpsonDecrypt::StepConstants CDataProcessingEpsonDecrypt::Steps() const {
  const std::int64_t h = m_dwHalfWidth;
  if (m_wHeadType == kHeadType260) {
    const std::int64_t b = m_dwRegionWord;
    return {b, b, 3 * h};
  }
  return {20 * h, 4 * h, 4 * h};
}

// Lack start positions are computed only when this holds; both lack position methods answer 0
// otherwise.
bool CDataProcessingEpsonDecrypt::TwoGroupArithmetic() const {
  return m_wGroupCount == 2 || (m_pOwner != nullptr && m_pOwner->nHeadRowMode == 2);
}

// A missing owner counts as stopped, which keeps the catch-up loop in DPEDGetDecryWhitePos from
// running without one.
bool CDataProcessingEpsonDecrypt::Stopped() const {
  if (m_pOwner == nullptr) return true;
  const std::uint32_t s = m_pOwner->POCGetPrinterStatus();
  return s == 1 || s == 4 || s == 5;
}

void CDataProcessingEpsonDecrypt::ReportFailure(const char* what) {
  if (m_pOwner == nullptr) return;
  dataproc::Log(m_pOwner->m_pLogger, "decrypt mode: %s", what);
  m_pOwner->POCSetLastError(kErrorDecryptBuffers);
  m_pOwner->POCSetPrinterStatus(kPrinterStatusErrorStop);
}

// ---------------------------------------------------------------- strip positions

std::int32_t CDataProcessingEpsonDecrypt::WhiteStepLocked(std::uint32_t n) {
  // The caller must hold m_csWhite; the mutex is not recursive, so locking again here would
  // deadlock. With width 32, interval 7200 and no pair offset, step 0 gives 7136 and each step
  // moves down 64, reaching 96 at step 110. Step 111 would give 32, below b = 64, so it restarts
  // at 7200 - 320 = 6880. The next restart, at step 218, is at 7136 again.
  const StepConstants k = Steps();
  const std::int64_t interval = m_wWhiteInterval;
  std::int64_t pos;
  if (n == 0) {
    pos = interval - k.b;
    m_nWhiteToggle = 0;
  } else {
    const std::int64_t d = static_cast<std::int64_t>(m_nWhitePos) - k.c;
    if (d < 2 * m_nPairOffsetA + k.b) {
      // Restarts alternate between the a and b distances. Step 0 uses b and clears the toggle, so
      // the first restart after it uses a.
      if (m_nWhiteToggle == 0) {
        pos = interval - k.a;
        m_nWhiteToggle = 1;
      } else {
        pos = interval - k.b;
        m_nWhiteToggle = 0;
      }
    } else {
      pos = d;
    }
  }
  m_nWhitePos = static_cast<std::int32_t>(pos);
  return m_nWhitePos;
}

std::int32_t CDataProcessingEpsonDecrypt::DPEDRealGetDecryWhitePos(std::uint32_t n) {
  std::lock_guard lock(m_csWhite);
  return WhiteStepLocked(n);
}

// The stored sequence depends on the previous position, so an index can't be computed directly; it
// has to be stepped to.
std::int32_t CDataProcessingEpsonDecrypt::DPEDGetDecryWhitePos(std::uint32_t k) {
  std::int64_t value = 0;
  {
    std::lock_guard lock(m_csWhite);
    const std::int64_t counter = m_nWhiteCounter;
    if (k == counter) {
      // The post-increment passes the old index to the step, so index 0 is the one that starts the
      // sequence.
      value = m_nLastWhitePos = WhiteStepLocked(static_cast<std::uint32_t>(m_nWhiteCounter++));
    } else if (k < counter) {
      // The sequence cannot go back: a late or repeated query gets the last position.
      value = m_nLastWhitePos;
    } else {
      bool taken = false;
      // With the counter at 3 and k = 5, steps 3, 4 and 5 run and the counter ends at 6. A stop
      // midway returns the last position reached; a stop before the first step returns 0.
      while (m_nWhiteCounter <= static_cast<std::int64_t>(k) && !Stopped()) {
        m_nLastWhitePos = WhiteStepLocked(static_cast<std::uint32_t>(m_nWhiteCounter++));
        taken = true;
      }
      value = taken ? m_nLastWhitePos : 0;
    }
  }
  // Only the returned value is doubled. The stored positions stay unscaled, because the next step
  // subtracts an unscaled c from them.
  return static_cast<std::int32_t>(m_dwPositionScale == 2 ? value * 2 : value);
}

std::uint16_t CDataProcessingEpsonDecrypt::DPEDGetDecryWhiteInterval() const {
  return static_cast<std::uint16_t>(m_dwPositionScale == 2 ? m_wWhiteInterval * 2 : m_wWhiteInterval);
}

// Can be asked repeatedly and in any order for a cycle position q, because the results are kept;
// DPEDGetLackStartingPosition instead advances its state on each call.
std::int64_t CDataProcessingEpsonDecrypt::LackStartOf(std::int64_t q) {
  if (q < 0 || !TwoGroupArithmetic()) return 0;
  const StepConstants k = Steps();
  const std::int64_t half = m_dwHalfInterval;
  // The same sequence as DPEDGetLackStartingPosition, kept per pass of the cycle.
  if (m_LackStarts.empty()) m_LackStarts.push_back(static_cast<std::int32_t>(half - k.b));
  // The toggle belongs to the last stored entry, so it is carried between calls and must be
  // cleared whenever m_LackStarts is.
  std::int32_t toggle = m_nLackStartsToggle;
  while (static_cast<std::int64_t>(m_LackStarts.size()) <= q) {
    const std::int64_t d = static_cast<std::int64_t>(m_LackStarts.back()) - k.c;
    std::int64_t pos = d;
    // Restarts even when d equals b, whereas WhiteStepLocked keeps that position when its pair
    // offset is 0. With half = 3600, a = 320, b = c = 64, the entries run 3536, 3472 and so on to
    // 80 at q = 54; d is then 16, so q = 55 restarts at 3280.
    if (k.b >= d) {
      pos = toggle == 1 ? half - k.b : half - k.a;
      toggle = toggle == 1 ? 0 : 1;
    }
    m_LackStarts.push_back(static_cast<std::int32_t>(pos));
  }
  m_nLackStartsToggle = toggle;
  return m_LackStarts[static_cast<std::size_t>(q)];
}

// Call once per repaired pass: beyond the first pass of the cycle, each call moves m_nLackPos on,
// even if m_dwPassesRepaired has not changed.
std::int32_t CDataProcessingEpsonDecrypt::DPEDGetLackStartingPosition() {
  if (!TwoGroupArithmetic()) return 0;
  const StepConstants k = Steps();
  const std::int64_t half = m_dwHalfInterval;
  const std::int64_t r = static_cast<std::int64_t>(m_dwPassesRepaired) - m_dwCycleStart;
  std::int64_t pos;
  // The first pass of a cycle ignores any earlier position and toggle.
  if (r <= 0) {
    pos = half - k.b;
    m_nLackToggle = 0;
  } else {
    const std::int64_t d = static_cast<std::int64_t>(m_nLackPos) - k.c;
    if (k.b >= d) {
      if (m_nLackToggle == 1) {
        pos = half - k.b;
        m_nLackToggle = 0;
      } else {
        pos = half - k.a;
        m_nLackToggle = 1;
      }
    } else {
      pos = d;
    }
  }
  m_nLackPos = static_cast<std::int32_t>(pos);
  return m_nLackPos;
}

// Either pointer may be null; order needs room for m_dwCachedPasses entries.
void CDataProcessingEpsonDecrypt::DPEDGetCurPassNumSort(int* order, std::uint32_t* base) const {
  const std::int64_t n = m_dwCachedPasses;
  const std::int64_t r = static_cast<std::int64_t>(m_dwPassesRepaired) - m_dwCycleStart;
  // While the cycle is still within its first n passes, the pass being repaired is moved to the
  // end: n = 4 and r = 1 give 0, 2, 3, 1 with base 0.
  if (r >= 0 && r < n) {
    if (base) *base = 0;
    if (order) {
      int j = 0;
      for (std::int64_t i = 0; i < n; ++i)
        if (i != r) order[j++] = static_cast<int>(i);
      order[j] = static_cast<int>(r);
    }
    return;
  }
  if (order)
    for (std::int64_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  if (base) {
    // Cycle position of the oldest pass in a window of n ending at the current one: current pass
    // 7, cycle start 0 and n = 4 give 4, covering 4 to 7. Negative results become 0.
    const std::int64_t b = static_cast<std::int64_t>(m_dwCurrentPass) - m_dwCycleStart - n + 1;
    *base = b > 0 ? static_cast<std::uint32_t>(b) : 0;
  }
}

// Fills two start and end pairs of lines, each shifted by its head's down minus up offset. With
// 180 rows, 2 groups, u = 10, v = 5 and equal offsets, a pair is 20 and 350.
void CDataProcessingEpsonDecrypt::DPEDCalculationStartLine() {
  if (m_pOwner == nullptr) return;
  const CDataProcessing& o = *m_pOwner;
  const std::uint16_t g = m_wGroupCount, rows = m_wRowLines;
  const std::uint16_t u = o.wCloseNozzleStart, v = o.wCloseNozzleEnd;
  std::uint16_t s1 = o.wHead1DataMoveUpLine, e1 = o.wHead1DataMoveDownLine;
  std::uint16_t s2 = o.wHead2DataMoveUpLine, e2 = o.wHead2DataMoveDownLine;
  const bool whiteFirst = o.bWhiteInkJob == 0 && o.pChannelOrder && o.pChannelOrder[0] == 8;
  // Entries 0 and 1 take head 2's offsets when channel code 8 comes first in a job without the
  // white ink flag, and head 1's otherwise.
  if (!whiteFirst) {
    std::swap(s1, s2);
    std::swap(e1, e2);
  }
  m_wWindow[0] = static_cast<std::uint16_t>(e2 - s2 + u * g);
  m_wWindow[1] = static_cast<std::uint16_t>(e2 - s2 - v * g + rows * g);
  m_wWindow[2] = static_cast<std::uint16_t>(e1 - s1 + u * g);
  m_wWindow[3] = static_cast<std::uint16_t>(e1 - s1 - v * g + rows * g);
}

int CDataProcessingEpsonDecrypt::DPEDVerJumpWhiteCheck(const std::uint8_t* data, int count) {
  return CDataProcessing::_POCVerJumpWhiteCheck(data, count);
}

void CDataProcessingEpsonDecrypt::GetInterpolationParam(int* a, int* b) {
  if (a) *a = 20;
  if (b) *b = 4;
}

// ---------------------------------------------------------------- the pass cache

void CDataProcessingEpsonDecrypt::FreeCache() {
  // The records point into m_RecordArrays, so they are dropped together with it.
  m_PassBuffers.clear();
  m_PassRecords.clear();
  m_RecordArrays.clear();
  m_pOwnBoardBuffer.reset();
  // From here DPEDSetHeadCacheData refuses passes until a new cycle is set up.
  m_bCycleReady = false;
}

// Also drops the masks, which DPEDSetHeadCacheLen does not rebuild; DPEDInit has to run again
// before another job.
void CDataProcessingEpsonDecrypt::FreeDataProcessingEpsonDecrypt() {
  FreeCache();
  m_pHeadMask.reset();
  m_pTailMask.reset();
  m_pRepairHeadMask.reset();
  m_pRepairTailMask.reset();
  m_LackRing.UnInit();
  m_SkippedMoves.clear();
}

// Follows m_dwPassBytes, so it is meaningful only once DPEDSetHeadCacheLen has fixed the pass
// size.
std::uint32_t CDataProcessingEpsonDecrypt::BlockLength() const {
  const std::int32_t usb = m_pOwner ? m_pOwner->stPocPrintParam.nUSBVersion : 0;
  return static_cast<std::uint32_t>(dataproc::AlignedBlockLength(m_dwPassBytes, usb));
}

// Needs a successful DPEDInit first. The previous cycle is released before anything is checked, so
// a failure leaves no usable cache, old or new.
int CDataProcessingEpsonDecrypt::DPEDSetHeadCacheLen(std::uint32_t passBytes, std::uint32_t passColumns,
                                                     CBufferPoolManager* dataRing, int channels,
                                                     void* boardBuffer, int startOffset, double yStep,
                                                     int* passCounter) {
  FreeCache();
  if (m_pOwner == nullptr) return 0;
  if (m_dwCachedPasses == 0 || m_nBoardChannels <= 0 || m_dwColumnBytes == 0) {
    ReportFailure("the decrypt mode was not set up for the job");
    return 0;
  }
  // The repair and the layout address every column of every board channel, so a cached pass is never
  // shorter than that.
  const std::uint64_t copy = static_cast<std::uint64_t>(passColumns) * m_nBoardChannels * m_dwColumnBytes;
  // 1000 columns, 16 channels and 45 bytes make 720000; a smaller passBytes is raised to that. The
  // product is formed in 64 bits, so it is range checked before being narrowed.
  const std::uint64_t bytes = std::max<std::uint64_t>(passBytes, copy);
  // This bound also keeps the lack ring, twice a pass, below 2 GB.
  if (bytes == 0 || bytes > 0x3FFFFFFFull) {
    ReportFailure("a pass of that size cannot be cached");
    return 0;
  }
  m_dwPassBytes = static_cast<std::uint32_t>(bytes);
  m_dwCopyBytes = static_cast<std::uint32_t>(copy);
  m_dwPassColumns = passColumns;
  // Whole 32-bit entries that fit in a ring record after its fixed part. The slot arrays take the
  // largest of the counts, and at least one entry.
  const int ringInts = (m_pOwner->GetSizeParamsPassInfo() - static_cast<int>(kPassInfoRingFixedBytes)) / 4;
  m_dwRecordInts = static_cast<std::uint32_t>(std::max({m_nBoardChannels, channels, ringInts, 1}));

  try {
    m_PassBuffers.resize(m_dwCachedPasses);
    m_PassRecords.assign(m_dwCachedPasses, __PARAMS_PASS_INFO{});
    m_RecordArrays.assign(m_dwCachedPasses, std::vector<std::int32_t>(m_dwRecordInts, 0));
  } catch (const std::bad_alloc&) {
    FreeCache();
    ReportFailure("no memory for the pass records");
    return 0;
  }
  for (std::uint32_t i = 0; i < m_dwCachedPasses; ++i) {
    // Zeroed does not throw, so the catch above does not cover it and each buffer is tested here.
    m_PassBuffers[i] = Zeroed(m_dwPassBytes);
    m_PassRecords[i].nChannelShift = m_RecordArrays[i].data();
    if (!m_PassBuffers[i]) {
      FreeCache();
      ReportFailure("no memory for the pass cache");
      return 0;
    }
  }
  // A buffer passed in stays the caller's and must remain valid for the cycle; only the fallback
  // is owned here.
  m_pBoardBuffer = boardBuffer;
  if (m_pBoardBuffer == nullptr) {
    m_pOwnBoardBuffer = Zeroed(BlockLength());
    m_pBoardBuffer = m_pOwnBoardBuffer.get();
    if (m_pBoardBuffer == nullptr) {
      FreeCache();
      ReportFailure("no memory for the board buffer");
      return 0;
    }
  }
  m_pDataRing = dataRing;
  m_nChannels = channels;
  m_nStartOffset = startOffset;
  m_dbYStep = yStep;
  m_pPassCounter = passCounter;
  m_dwPassesOut = 0;
  m_dwCycleStart = 0;
  m_dwPassesRepaired = 0;
  m_dwCurrentPass = 0;
  m_nLackPos = 0;
  m_nLackToggle = 0;
  m_LackStarts.clear();
  m_nLackStartsToggle = 0;
  m_dwLackDropped = 0;
  m_bSkipping = 0;
  m_dwSkippedPasses = 0;
  m_dbYAccum = m_dbYStepAccum = 0;
  m_SkippedMoves.clear();
  {
    std::lock_guard lock(m_csWhite);
    // Position and toggle need no clearing, because step 0 sets both.
    m_nWhiteCounter = 0;
    m_nPairOffsetA = 0;
  }
  m_nPairOffsetB = 0;
  if (m_LackRing.Init(2ull * m_dwPassBytes) == 0) {
    FreeCache();
    ReportFailure("no memory for the lack ring");
    return 0;
  }
  if (m_pOwner->stPocPrintParam.nCloseNozzleOption) DPEDCalculationStartLine();
  // Set last, so no pass is accepted until every buffer, counter and ring is in place.
  m_bCycleReady = true;
  return 1;
}

void CDataProcessingEpsonDecrypt::CopyRecord(const __PARAMS_PASS_INFO& from, __PARAMS_PASS_INFO& to) const {
  // The sub-block and the start-at-zero flag belong to the slot; the array is the slot's own.
  const std::int32_t subBlock = to.nSubBlock, startAtZero = to.bStartAtZero;
  // Saved before the struct assignment, which would otherwise leave the slot pointing at the
  // source's array.
  std::int32_t* array = to.nChannelShift;
  to = from;
  to.nSubBlock = subBlock;
  to.bStartAtZero = startAtZero;
  to.nChannelShift = array;
  // Entries the source does not supply become 0 instead of keeping those of the slot's previous
  // pass.
  std::fill(array, array + m_dwRecordInts, 0);
  if (from.nChannelShift != nullptr) {
    const int ringInts = (m_pOwner->GetSizeParamsPassInfo() - static_cast<int>(kPassInfoRingFixedBytes)) / 4;
    const std::uint32_t n = std::min<std::uint32_t>(m_dwRecordInts, ringInts > 0 ? ringInts : 0);
    std::copy(from.nChannelShift, from.nChannelShift + n, array);
  }
}

// passData must hold at least m_dwCopyBytes; its length is not passed and cannot be checked.
int CDataProcessingEpsonDecrypt::DPEDSetHeadCacheData(const std::uint8_t* passData, std::uint32_t passNumber,
                                                      std::uint32_t, const __PARAMS_PASS_INFO* record) {
  if (!m_bCycleReady || passData == nullptr || record == nullptr) {
    if (m_pOwner)
      dataproc::Log(m_pOwner->m_pLogger, "decrypt mode: pass %u not cached (no cache cycle)", passNumber);
    return 0;
  }
  // The slot calculation subtracts unsigned numbers, so an earlier pass would wrap round to a
  // wrong slot.
  if (passNumber < m_dwCycleStart) {
    dataproc::Log(m_pOwner->m_pLogger, "decrypt mode: pass %u is before the cycle start %u", passNumber,
                  m_dwCycleStart);
    return 0;
  }
  m_dwCurrentPass = passNumber;
  // With 4 cached passes and cycle start 0, pass 6 goes to slot 2 and overwrites pass 2, which
  // must no longer be needed by then.
  const std::uint32_t slot = (passNumber - m_dwCycleStart) % m_dwCachedPasses;
  std::memcpy(m_PassBuffers[slot].get(), passData, m_dwCopyBytes);
  CopyRecord(*record, m_PassRecords[slot]);
  // Runs only after both data and record are in the slot.
  DPEDProcessingEpsonDecryptData();
  return 1;
}

// Takes a slot index, not a pass number. Null when there is no cache or the index is beyond it.
std::uint8_t* CDataProcessingEpsonDecrypt::SlotData(std::uint32_t slot) {
  return slot < m_PassBuffers.size() ? m_PassBuffers[slot].get() : nullptr;
}

const __PARAMS_PASS_INFO* CDataProcessingEpsonDecrypt::SlotRecord(std::uint32_t slot) const {
  return slot < m_PassRecords.size() ? &m_PassRecords[slot] : nullptr;
}

// ---------------------------------------------------------------- the lack ring

bool CDataProcessingEpsonDecrypt::LackWrite(const LackRecord& rec, const std::uint8_t* data,
                                            std::uint32_t length) {
  // The counts are running totals, so their difference is what the ring still holds.
  const std::uint64_t size = m_LackRing.GetPoolSize();
  const std::uint64_t held = m_LackRing.GetWriteDataCount() - m_LackRing.GetReadDataCount();
  // Header and data are checked as one, so a header never goes in without its data. In a ring of
  // 1000 bytes holding 900, a 40-byte header with 80 bytes of data is dropped.
  const std::uint64_t need = sizeof rec + (data ? length : 0);
  if (size == 0) return false;  // released after the job's last pass
  // Only this thread reads the ring: a write that does not fit now would wait for ever.
  if (held + need > size) {
    // Only the first drop since the counter was cleared is logged; later ones are just counted.
    if (m_dwLackDropped++ == 0 && m_pOwner)
      dataproc::Log(m_pOwner->m_pLogger, "decrypt mode: lack ring full, repair records dropped");
    return false;
  }
  m_LackRing.DataWrite(&rec, sizeof rec);
  if (data && length) m_LackRing.DataWrite(data, length);
  return true;
}

// All or nothing: if fewer than length bytes are held, nothing is consumed and the answer is
// false, as it is for a length of 0.
bool CDataProcessingEpsonDecrypt::LackRead(void* dest, std::uint32_t length) {
  const std::uint64_t held = m_LackRing.GetWriteDataCount() - m_LackRing.GetReadDataCount();
  if (length == 0 || held < length) return false;
  return m_LackRing.DataRead(dest, length) != 0;
}

// Uses the same size as the cycle start, two cached passes.
void CDataProcessingEpsonDecrypt::LackReset() {
  m_LackRing.Cancel();
  if (m_LackRing.Init(2ull * m_dwPassBytes) == 0) ReportFailure("no memory for the lack ring");
}

// Writes a marker without data, so its length field stays 0. kind is one of the LackKind values. A
// marker that finds the ring full is dropped and counted like any other record, and the caller is
// not told.
void CDataProcessingEpsonDecrypt::DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(std::uint32_t passIndex,
                                                                                int channel, int kind) {
  LackRecord rec;
  rec.dwKind = static_cast<std::uint32_t>(kind);
  rec.dwPassIndex = passIndex;
  rec.dwChannel = static_cast<std::uint32_t>(channel);
  LackWrite(rec, nullptr, 0);
}
