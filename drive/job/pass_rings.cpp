// The writers and readers of the two pass rings. Every side tests the rings' totals before it calls
// the ring, so it never sleeps inside one: a writer waits until its block fits, a reader until a
// whole header and then its whole body are there, each testing the printer status at every step.
#include <algorithm>
#include <cstring>

#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/pass_record_form.h"
#include "platform/clock.h"

namespace {

using corvane::job::RingRead;

// Pads a block up to its transfer unit.
constexpr std::uint8_t kZeros[4096] = {};

}  // namespace

// The ready status counts as stopped, so a thread that waits through this test must start after
// the status has left ready, or it ends at its first step.
bool CCorvanePoc::JobStopped() {
  if (m_bIsExitSoft.load() != 0) return true;
  const std::uint32_t status = POCGetPrinterStatus();
  return status == PRINTER_STATUS_READY || status == PRINTER_STATUS_ERROR_STOP ||
         status == PRINTER_STATUS_CANCEL;
}

// It comes from the ring's write total, so it describes the next block only until something more
// is written.
std::uint32_t CCorvanePoc::POCPassDataBoardAddress() const {
  return dataproc::BoardRingAddress(m_PassDataPool.GetWriteDataCount(),
                                    stPocPrintParam.nHardWareMemorySizeMultiple);
}

// Header and record are two separate writes that must lie next to each other, and no lock is held
// across them, so this ring needs a single writing thread.
int CCorvanePoc::POCWritePassParamBlock(const __PARAMS_PASS_INFO* pRecord, std::uint32_t dwRingLimit) {
  if (pRecord == nullptr) return 0;
  const auto size = static_cast<std::uint32_t>(GetSizeParamsPassInfo());
  for (;;) {
    // The stop is tested before the room, so a stopped job adds no record even when one would fit.
    // The clean-up may itself wait: on the back-print output machine it polls until the media
    // homing has ended.
    if (JobStopped()) {
      POCCallBackCancelPrinting();
      return 0;
    }
    // With 4 channels a record takes 102 bytes and its header 8. Under a limit of 1000, 889 unread
    // bytes let it in (999), while 890 make it wait.
    if (corvane::job::RecordBlockFits(m_PassParamPool.GetWriteDataCount(), m_PassParamPool.GetReadDataCount(),
                                      size, dwRingLimit))
      break;
    platform::clock::Sleep(corvane::job::kRecordWaitStepMs);
  }
  __PASS_PARAM_HEADER header;
  header.dwSize = size;
  if (m_PassParamPool.DataWrite(&header, sizeof header) == 0) return 0;
  // The cast only suits the callback's untyped parameter; the record is encoded, not changed.
  WritePrintParamBufferPoolManager(const_cast<__PARAMS_PASS_INFO*>(pRecord));
  return 1;
}

// Room is counted from the printed total, not the read total, so a block that a reader has already
// taken still occupies the ring until m_ullPrintedDataBytes moves on. On a stop this only returns
// false; unlike the record writer it runs no cancel clean-up.
bool CCorvanePoc::WaitForPassDataRoom(std::uint64_t qwLength) {
  const std::uint64_t size = m_PassDataPool.GetPoolSize();
  for (;;) {
    if (JobStopped()) return false;
    if (corvane::job::DataBlockFits(m_PassDataPool.GetWriteDataCount(), m_ullPrintedDataBytes.load(),
                                    static_cast<std::uint32_t>(qwLength), size))
      return true;
    platform::clock::Sleep(corvane::job::kRingWaitStepMs);
  }
}

// A negative pass number stands for the current pass count. The length is the padded one, so
// readers receive the padding as part of the body. It must be built before the header is written,
// because the board address follows the write total.
__PASS_DATA_HEADER CCorvanePoc::PassDataHeader(int nPassNumber, std::uint64_t qwLength) const {
  __PASS_DATA_HEADER header;
  header.dwPassNumber = static_cast<std::uint32_t>(nPassNumber >= 0 ? nPassNumber : _POCGetPassCounts());
  header.dwBoardAddress = POCPassDataBoardAddress();
  header.dwLength = static_cast<std::uint32_t>(qwLength);
  return header;
}

// Puts header, data and zero padding into the ring as separate writes; a reader holds back until
// the whole body is there. It gives 0 for a refused block, a stopped job or a failed write. Null
// data is accepted only with zero bytes.
int CCorvanePoc::POCWritePassDataBlock(const void* pData, std::uint32_t dwBytes,
                                       std::uint32_t* pdwBoardAddress, int nPassNumber,
                                       const std::uint32_t* pdwSum) {
  CBufferPoolManager& ring = m_PassDataPool;
  const std::uint64_t size = ring.GetPoolSize();
  const std::uint64_t length = dataproc::AlignedBlockLength(dwBytes, stPocPrintParam.nUSBVersion);
  // A block the ring can never hold would wait for ever.
  if ((pData == nullptr && dwBytes != 0) || length + sizeof(__PASS_DATA_HEADER) > size) {
    PocLog(LOG_LEVEL_ERROR, "pass data block of %llu bytes refused: the ring holds %llu",
           static_cast<unsigned long long>(length), static_cast<unsigned long long>(size));
    return 0;
  }
  if (!WaitForPassDataRoom(length)) return 0;
  const __PASS_DATA_HEADER header = PassDataHeader(nPassNumber, length);
  if (pdwBoardAddress != nullptr) *pdwBoardAddress = header.dwBoardAddress;
  if (pdwSum != nullptr) {
    // Before the block: the write thread may take it as soon as it is in the ring.
    std::lock_guard lock(m_BlockBooksMutex);
    // The key is the write total before the header goes in, which is the ring position where this
    // block starts.
    m_qBlockSums.emplace_back(ring.GetWriteDataCount(), *pdwSum);
  }
  if (ring.DataWrite(&header, sizeof header) == 0) return 0;
  if (dwBytes != 0 && ring.DataWrite(pData, dwBytes) == 0) return 0;
  // The padding goes out in pieces no larger than the zero table: 9240 bytes become 4096, 4096 and
  // 1048.
  for (std::uint64_t left = length - dwBytes; left > 0;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, sizeof kZeros));
    if (ring.DataWrite(kZeros, n) == 0) return 0;
    left -= n;
  }
  return 1;
}

// Builds the block directly in ring memory instead of copying it in. 1 means written, 0 means the
// job stopped, and -1 means the block was not put in the ring and the caller should use the
// copying way.
int CCorvanePoc::POCLayOutPassDataBlock(const std::uint8_t* pDirOut, int nColumns, std::uint32_t dwBytes,
                                        int nPassNumber) {
  constexpr int kCopyingPath = -1;
  CBufferPoolManager& ring = m_PassDataPool;
  const std::uint64_t length = dataproc::AlignedBlockLength(dwBytes, stPocPrintParam.nUSBVersion);
  // The layout writes the whole pass, which may run past the block's own length.
  const auto pass = static_cast<std::uint64_t>(std::max(dwPassDataBytes, 0));
  // More may be reserved than is committed: a pass of 5000 bytes with a block length of 4096
  // reserves 5016 and commits 4112.
  const std::uint64_t room = sizeof(__PASS_DATA_HEADER) + std::max(pass, length);
  if (pDirOut == nullptr || dwBytes == 0 || dwBytes > pass || room > ring.GetPoolSize()) return kCopyingPath;
  if (!WaitForPassDataRoom(length)) return 0;
  std::uint8_t* at = nullptr;
  // The wait above counted only the block, not the longer pass, so the reservation can still be
  // turned down.
  if (ring.DataReserve(static_cast<std::uint32_t>(room), at) != CBufferPoolManager::Reservation::kHeld)
    return kCopyingPath;
  const __PASS_DATA_HEADER header = PassDataHeader(nPassNumber, length);
  std::memcpy(at, &header, sizeof header);
  std::uint8_t* block = at + sizeof header;
  if (ProcessingWriteBoardData(pDirOut, block, nColumns, 0, nColumns) == 0) {
    // Ends the reservation with nothing made readable, so the copying path can write the block
    // afresh.
    ring.DataCommit(0);
    return kCopyingPath;
  }
  // The layout may have left pass data behind the block's own bytes, so the padding is cleared
  // after it, not before.
  std::memset(block + dwBytes, 0, static_cast<std::size_t>(length - dwBytes));
  const std::uint32_t sum = corvane::job::BlockWordSum(block, dwBytes);
  {
    // Before the commit: the write thread may take the block as soon as it is readable.
    std::lock_guard lock(m_BlockBooksMutex);
    m_qBlockSums.emplace_back(ring.GetWriteDataCount(), sum);
  }
  ring.DataCommit(static_cast<std::uint32_t>(sizeof header + length));
  return 1;
}

namespace {

// Waits in 50 ms steps until present() holds; false when the job stops first or the writer has ended
// with the bytes still missing.
template <typename Present>
bool WaitForBytes(CCorvanePoc& poc, Present present, const std::atomic<std::int32_t>* writerExit,
                  bool (CCorvanePoc::*stopped)()) {
  for (;;) {
    // A stop wins over bytes that are already there, so unread blocks stay in the ring. Without a
    // writer flag, a stop is the only way out besides the bytes arriving.
    if ((poc.*stopped)()) return false;
    // The writer's flag first: bytes it wrote before it ended are then seen below.
    const bool writerEnded = writerExit != nullptr && writerExit->load() == 1;
    if (present()) return true;
    // Tested after the bytes, so whole blocks left by an ended writer are still read before the
    // reader gives up.
    if (writerEnded) return false;
    platform::clock::Sleep(corvane::job::kRingWaitStepMs);
  }
}

// Waits for a whole header of need bytes, as WaitForBytes.
bool WaitForHeader(CCorvanePoc& poc, const CBufferPoolManager& ring, std::uint64_t need,
                   const std::atomic<std::int32_t>* writerExit, bool (CCorvanePoc::*stopped)()) {
  const std::uint64_t size = ring.GetPoolSize();
  return WaitForBytes(
      poc,
      [&] {
        return corvane::job::HeaderPresent(ring.GetWriteDataCount(), ring.GetReadDataCount(), size, need);
      },
      writerExit, stopped);
}

}  // namespace

// The header is consumed but the body is only viewed. After kRead with a length above zero the
// caller must release exactly that length, or the next call would read body bytes as a header.
RingRead CCorvanePoc::POCPeekPassDataBlock(__PASS_DATA_HEADER* pHeader, CBufferPoolManager::InPlace* pView,
                                           std::uint32_t dwCapacity,
                                           const std::atomic<std::int32_t>* pWriterExit) {
  if (pHeader == nullptr || pView == nullptr) return RingRead::kStopped;
  *pView = CBufferPoolManager::InPlace{};
  CBufferPoolManager& ring = m_PassDataPool;
  if (!WaitForHeader(*this, ring, sizeof *pHeader, pWriterExit, &CCorvanePoc::JobStopped))
    return RingRead::kStopped;
  if (ring.DataRead(pHeader, sizeof *pHeader) == 0) return RingRead::kStopped;
  // Checked before waiting for the body, since a wrong length might never arrive. The header is
  // already consumed by then, so the ring no longer stands at the start of a block.
  if (pHeader->dwMagic != kPassBlockMagic || pHeader->dwLength > dwCapacity) return RingRead::kBadBlock;
  const std::uint32_t length = pHeader->dwLength;
  const auto body = [&] {
    // The read total already includes the header, so only the body length is asked for.
    return corvane::job::BodyPresent(ring.GetWriteDataCount(), ring.GetReadDataCount(), length);
  };
  if (!WaitForBytes(*this, body, pWriterExit, &CCorvanePoc::JobStopped)) return RingRead::kStopped;
  if (length != 0 && ring.DataPeek(length, *pView) == 0) return RingRead::kStopped;
  return RingRead::kRead;
}

RingRead CCorvanePoc::POCReadPassDataBlock(__PASS_DATA_HEADER* pHeader, std::uint8_t* pData,
                                           std::uint32_t dwCapacity,
                                           const std::atomic<std::int32_t>* pWriterExit,
                                           std::uint32_t* pdwSum) {
  // With no buffer the capacity becomes zero: an empty block still reads, and a longer one gives
  // kBadBlock before anything is copied.
  if (pHeader != nullptr && pData == nullptr) dwCapacity = 0;
  CBufferPoolManager::InPlace view;
  const RingRead read = POCPeekPassDataBlock(pHeader, &view, dwCapacity, pWriterExit);
  if (read != RingRead::kRead) return read;
  const std::uint32_t length = pHeader->dwLength;
  if (length != 0) {
    // The view is valid only until the release, so the copy comes first.
    view.CopyTo(pData, length);
    m_PassDataPool.DataRelease(length);
  }
  // The sum covers the caller's copy over the whole padded length.
  if (pdwSum != nullptr) *pdwSum = corvane::job::BlockWordSum(pData, length);
  return RingRead::kRead;
}

RingRead CCorvanePoc::POCReadPassParamBlock(__PARAMS_PASS_INFO* pRecord,
                                            const std::atomic<std::int32_t>* pWriterExit) {
  if (pRecord == nullptr) return RingRead::kStopped;
  CBufferPoolManager& ring = m_PassParamPool;
  __PASS_PARAM_HEADER h;
  if (!WaitForHeader(*this, ring, sizeof h, pWriterExit, &CCorvanePoc::JobStopped)) return RingRead::kStopped;
  if (ring.DataRead(&h, sizeof h) == 0) return RingRead::kStopped;
  const std::uint32_t expected = static_cast<std::uint32_t>(GetSizeParamsPassInfo());
  // The size must match exactly, because the fields carry no tags and a record made for another
  // channel count could not be told apart later.
  if (h.dwMagic != kPassBlockMagic || h.dwSize != expected) return RingRead::kBadBlock;
  const auto body = [&] {
    return corvane::job::BodyPresent(ring.GetWriteDataCount(), ring.GetReadDataCount(), expected);
  };
  if (!WaitForBytes(*this, body, pWriterExit, &CCorvanePoc::JobStopped)) return RingRead::kStopped;
  // The whole body is known to be there, so this read does not have to wait. If the record has no
  // channel array, its shifts are read from the ring and dropped.
  ReadPrintParamBufferPoolManager(pRecord);
  return RingRead::kRead;
}
