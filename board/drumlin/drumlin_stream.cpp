// Print-data streaming of the facade: WritePrintData copies one pass block into the board's ring in
// chunks, holding back while the ring is too full or the write-enable gate is closed (flow control),
// and giving up as soon as the job stops. The facade lock is held for one pointer reading or one
// chunk at a time, so moves, lamps and status reads of other threads go on during a transfer.
#include <algorithm>
#include <atomic>
#include <cinttypes>

#include "board/drumlin/drumlin_proc.h"
#include "platform/clock.h"

namespace {

// Printer states that end a transfer: ready, stopped on error, cancelling.
bool IsStopState(std::uint32_t status) { return status == 1 || status == 4 || status == 5; }

}  // namespace

// The two words belong to the print-drive object, which writes them as plain integers from its own
// threads; without an address there is nothing to stop on and no gate to wait for.
bool CDrumlinProc::TransferStopped() const {
  std::uint32_t* status = m_pPrinterStatus.load();
  return status != nullptr &&
         IsStopState(std::atomic_ref<std::uint32_t>(*status).load(std::memory_order_relaxed));
}

bool CDrumlinProc::WriteEnabled() const {
  int* gate = m_pWriteEnable.load();
  return gate == nullptr || std::atomic_ref<int>(*gate).load(std::memory_order_relaxed) != 0;
}

CDrumlinProc::PointerReading CDrumlinProc::ReadRingPointers(std::uint32_t dwRingSize) {
  PointerReading reading;
  std::lock_guard lock(m_csLock);
  if (!m_pMainBoard) return reading;
  // Both reads must succeed: a guessed pointer could let the host overrun unprinted data.
  reading.ok = m_pMainBoard->GetWriteDataAddress(&reading.write) != 0 &&
               m_pMainBoard->GetPrintDataAddress(&reading.read) != 0;
  if (reading.ok) {
    reading.free = drumlin::RingFreeBytes(reading.write, reading.read, dwRingSize);
    reading.write %= dwRingSize;
    reading.read %= dwRingSize;
  }
  return reading;
}

void CDrumlinProc::LogRingWait(const PointerReading& reading) {
  std::uint32_t* status = m_pPrinterStatus.load();
  const int printStatus =
      status != nullptr
          ? static_cast<int>(std::atomic_ref<std::uint32_t>(*status).load(std::memory_order_relaxed))
          : 0;
  if (!reading.ok) {
    WriteLogF(&m_LogClient, LOG_LEVEL_PRINT_DATA,
              "WritePrintData: the ring pointers could not be read; waiting, m_nPrintStatus = %d",
              printStatus);
    return;
  }
  WriteLogF(&m_LogClient, LOG_LEVEL_PRINT_DATA,
            "读出来的写数据地址%" PRId64 ",读出来的读数据地址:%" PRId64 ",剩余地址空间大小:%" PRId64
            ",m_nPrintStatus = %d",
            static_cast<std::int64_t>(reading.write), static_cast<std::int64_t>(reading.read), reading.free,
            printStatus);
}

int CDrumlinProc::SendChunk(const std::uint8_t* data, std::uint32_t bytes) {
  std::lock_guard lock(m_csLock);
  if (!m_bDeviceOpen.load() || !m_pTransport) return 0;
  return m_pTransport->BulkWrite(data, bytes);
}

int CDrumlinProc::WritePrintData(const void* pData, std::uint32_t dwLength, std::uint32_t dwRingSize,
                                 std::uint32_t /*dwPassNumber*/, int nWriteMode, int bFirstPassPrinted) {
  BusyScope busy(m_nBusyCount);
  if (!m_bDeviceOpen.load()) return 0;
  if (dwRingSize == 0) {
    // A multiple of 0 or of 32 and more shifted into 32 bits: no ring to place data in.
    WriteLogF(&m_LogClient, LOG_LEVEL_ERROR, "WritePrintData: board ring size 0 refused");
    return 0;
  }
  if (pData == nullptr && dwLength != 0) return 0;
  const bool flowControl = nWriteMode == 1 && bFirstPassPrinted != 0;
  int result = 1;
  std::int64_t allowance = 0;

  // Room first: more than the threshold must be free before anything is sent.
  if (flowControl) {
    PointerReading reading;
    for (;;) {
      if (TransferStopped()) return 1;
      reading = ReadRingPointers(dwRingSize);
      if (reading.ok && reading.free > drumlin::kFreeThresholdBytes) break;
      if (!m_bDeviceOpen.load()) return 0;  // the facade is going away
      platform::clock::Sleep(drumlin::kRingFullPauseMs);
      LogRingWait(reading);
    }
    LogRingWait(reading);
    allowance = drumlin::kAllowanceBytes;
  }

  const auto* data = static_cast<const std::uint8_t*>(pData);
  while (dwLength != 0) {
    if (TransferStopped()) return 1;
    const std::uint32_t chunk = std::min(dwLength, drumlin::kMaxChunkBytes);
    if (flowControl) {
      if (allowance <= chunk) {
        const PointerReading reading = ReadRingPointers(dwRingSize);
        // A failed reading is no room: read again after the pause instead of trusting it.
        allowance = reading.ok ? reading.free : 0;
        if (!reading.ok || reading.free <= drumlin::kFreeThresholdBytes) {
          if (!m_bDeviceOpen.load()) return 0;
          if (!reading.ok) LogRingWait(reading);
          platform::clock::Sleep(drumlin::kRingFullPauseMs);
          continue;
        }
        allowance = drumlin::kAllowanceBytes;
      }
      while (!WriteEnabled()) {
        if (TransferStopped()) return 1;
        if (!m_bDeviceOpen.load()) return 0;
        platform::clock::Sleep(drumlin::kGateClosedPauseMs);
      }
    }
    result = SendChunk(data, chunk);
    if (result == 0) return 0;
    data += chunk;
    dwLength -= chunk;
    allowance -= chunk;
    platform::clock::Sleep(drumlin::kChunkPauseMs);
  }
  return result;
}
