// The write thread of a job and the board write: each data block goes from where it lies in the
// pass-data ring to the board ring at the address its header names, with the word sum the block
// writer took (or one taken there); the board's received length and sum are read back after every
// transfer and a failed transfer is tried again. The passes it counts let the action thread wait
// until the board holds the pass it prints (POCWaitWriteDataToBoard).
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "platform/clock.h"

namespace {

namespace job = corvane::job;

constexpr std::uint32_t kHeaderWaitMs = 50;
constexpr std::uint32_t kAttemptPauseMs = 50;
constexpr std::uint32_t kHoldBackStepMs = 100;
constexpr std::uint32_t kExitWaitMs = 20;
constexpr std::uint32_t kActionWaitStepMs = 20;
constexpr std::uint32_t kPauseWaitStepMs = 500;

}  // namespace

struct CCorvanePoc::WriteThread {
  std::uint32_t code = 0;
  std::unique_ptr<std::uint8_t[]> block;
  std::uint32_t capacity = 0;
  job::ResumeState resume;
};

void CCorvanePoc::DoThreadNormalPrintWriteData() {
  m_nPassesWritten.store(0);
  m_nSubBlockWritten.store(0);
  m_bIsEndWriteDataThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始写数据线程!");
  pthread_setname_np(pthread_self(), "job write");
  WriteThread t;
  try {
    t.capacity = static_cast<std::uint32_t>(std::max(dwPassDataBytes, 0));
    t.block = m_KeptJobBuffers.Take(t.capacity);
    if (!t.block) {
      t.code = pocerror::kRingMemory;
    } else {
      t.resume = JobResumeState();
      for (;;) {
        bool skip = false;
        if (!WriteResumeSkip(t, skip)) break;
        if (JobStopped()) {
          POCCallBackCancelPrinting();
          break;
        }
        const int written = m_nPassesWritten.load();
        if (m_bProcessDone.load(std::memory_order_acquire) == 1 && written == m_nPassesProduced.load()) break;
        if (!skip) {
          __PASS_DATA_HEADER h;
          CBufferPoolManager::InPlace view;
          const std::uint64_t at = m_PassDataPool.GetReadDataCount();  // where the header lies
          const job::RingRead read = POCPeekPassDataBlock(&h, &view, t.capacity, &m_bIsEndDataProcessThread);
          const auto t0 = std::chrono::steady_clock::now();  // busy from the block's arrival on
          if (read == job::RingRead::kBadBlock) {
            t.code = pocerror::kRingMagic;
            break;
          }
          if (read == job::RingRead::kStopped) {
            // The process thread has ended and left nothing more to write.
            if (!JobStopped() && m_bIsEndDataProcessThread.load() == 1) break;
            platform::clock::Sleep(kHeaderWaitMs);
            continue;
          }
          PocLog(LOG_LEVEL_ERROR, "开始,写数据的PASS数:%d,写数据地址:%ld,写数据长度:%ld", written,
                 static_cast<long>(m_PassDataPool.GetWriteDataCount()), static_cast<long>(h.dwLength));
          int result = 1;
          if (h.dwLength != 0) {
            // The block goes to the board from where it lies in the ring; only one that wraps at the
            // ring's end is copied whole first.
            struct Release {
              CBufferPoolManager& ring;
              std::uint32_t length;
              ~Release() { ring.DataRelease(length); }
            } release{m_PassDataPool, h.dwLength};
            const std::uint8_t* data = view.first;
            if (view.firstLength < h.dwLength) {
              view.CopyTo(t.block.get(), h.dwLength);
              data = t.block.get();
            }
            // The block writer's sum of the block, else the block's here.
            std::uint32_t sum = 0;
            if (!TakeBlockSum(at, sum)) sum = job::BlockWordSum(data, h.dwLength);
            result = WriteBlockToBoard(data, h.dwLength, h.dwBoardAddress,
                                       static_cast<std::uint16_t>(m_nSubBlockWritten.load()), sum);
          }
          m_qwWriteBusyUs.fetch_add(static_cast<std::uint64_t>(
              std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                  .count()));
          if (result == 0) {
            // Five failures in a row have posted their code and stopped the job already.
            if (!JobStopped()) t.code = pocerror::kDataTransfer;
            break;
          }
        }
        // Passes written only moves once the block is on the board. The block is counted as the process
        // thread counted it, whose plan index alone follows the layer runs.
        BlockBook book;  // none: a block of its own pass
        if (!TakeBlockBook(book))
          PocLog(LOG_LEVEL_ERROR, "write thread: a block the process thread did not count");
        if (book.completes) {
          m_nSubBlockWritten.store(0);
          m_nPassesWritten.fetch_add(1, std::memory_order_release);
        } else {
          m_nSubBlockWritten.store(book.subBlockAfter);
        }
        PocLog(LOG_LEVEL_ERROR, "结束写数据,已经处理数据:%d,当前写到板卡数据的PSS数:%d_%d",
               m_nPassesProduced.load(), m_nPassesWritten.load(), m_nSubBlockWritten.load());
        if (m_bProcessDone.load(std::memory_order_acquire) == 1 &&
            m_nPassesWritten.load() == m_nPassesProduced.load())
          break;
      }
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "write thread: unexpected fault");
    t.code = pocerror::kWriteThreadFault;
  }
  if (t.code != 0) {
    JobStopWithError(t.code);
  } else {
    nTotalPasses.store(_POCGetPassCounts());
    JobClearErrorUnlessStopped();  // a stopped job keeps the code that stopped it
  }
  m_KeptJobBuffers.Give(std::move(t.block), t.capacity);
  // The ring is the process thread's to write until it has ended.
  while (m_bIsEndDataProcessThread.load() != 1) platform::clock::Sleep(kExitWaitMs);
  // The next job of the ring's size takes its pages as they are.
  m_PassDataPool.Retire();
  m_bIsEndWriteDataThread.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束写数据线程!");
}

// A resumed job's blocks below the resume pass: wait until the process thread has counted the pass
// (the wait ends on status 1, 4 and 5 too); such a block is not in the ring unless the Y-margin feature
// is on. False when the job stopped.
bool CCorvanePoc::WriteResumeSkip(WriteThread& t, bool& bSkip) {
  bSkip = false;
  const int written = m_nPassesWritten.load();
  if (!t.resume.resume || written > t.resume.resumePass - 1) return true;
  while (m_nPassesProduced.load(std::memory_order_acquire) <= written) {
    if (JobStopped()) {
      POCCallBackCancelPrinting();
      return false;
    }
    platform::clock::Sleep(kExitWaitMs);
  }
  bSkip = !(t.resume.yMarginShown && t.resume.yMarginJob);
  return true;
}

int CCorvanePoc::POCWriteDataToBoard(const std::uint8_t* pData, std::uint32_t dwLength,
                                     std::uint32_t dwAddress, std::uint16_t wSubBlock) {
  const std::uint32_t sum = pData != nullptr ? job::BlockWordSum(pData, dwLength) : 0;
  return WriteBlockToBoard(pData, dwLength, dwAddress, wSubBlock, sum);
}

void CCorvanePoc::DumpBlock(const std::uint8_t* pData, std::uint32_t dwLength, std::uint16_t wSubBlock) {
  const int pass = m_nPassesWritten.load();
  char name[96];
  if (wSubBlock != 0)
    std::snprintf(name, sizeof name, "E:\\pemrix\\WriteData\\WriteData_%d_%u.dat", pass, unsigned{wSubBlock});
  else
    std::snprintf(name, sizeof name, "E:\\pemrix\\WriteData\\WriteData_%d.dat", pass);
  const std::filesystem::path file = GetDumpVolume().Resolve(name);
  if (file.empty() || pData == nullptr || !GetDumpVolume().HasRoom(pass)) return;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(pData, 1, dwLength, f);
  std::fclose(f);
}

int CCorvanePoc::WriteBlockToBoard(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t dwAddress,
                                   std::uint16_t wSubBlock, std::uint32_t dwSum) {
  DumpBlock(pData, dwLength, wSubBlock);
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 1;
  const std::uint64_t ring = dataproc::BoardRingSize(stPocPrintParam.nHardWareMemorySizeMultiple);
  const int pass = m_nPassesWritten.load();
  job::WriteCounters counters;
  int result = 1;
  std::uint32_t code = 0;
  bool done = false;
  while (!done) {
    std::uint32_t pointer = 0;
    board->GetWriteDataAddress(&pointer);
    PocLog(LOG_LEVEL_ERROR, "开始写第%dPASS数据,写数据地址:%ld,数据长度:%ld", pass,
           static_cast<long>(pointer), static_cast<long>(dwLength));
    board->SetWriteDataAddress(dwAddress);
    board->ResetDataCheck();
    if (job::HoldsBack(m_bFirstPassPrinted.load() != 0, dwAddress, dwLength, ring)) {
      if (JobStopped()) {
        POCCallBackCancelPrinting();
        break;
      }
      platform::clock::Sleep(kHoldBackStepMs);
      continue;
    }
    result = board->WritePrintData(
        pData, dwLength, static_cast<std::uint32_t>(std::min<std::uint64_t>(ring, 0xFFFFFFFFu)),
        static_cast<std::uint32_t>(pass), stPocPrintParam.nWriteDataMode, m_bFirstPassPrinted.load());
    std::uint32_t length = 0, boardSum = 0;
    board->GetReceivedDataLength(&length);
    board->GetReceivedDataChecksum(&boardSum);
    if (counters.transferFailures != 0) PocLog(LOG_LEVEL_ERROR, "第%d次写数据", counters.transferFailures);
    PocLog(LOG_LEVEL_ERROR, "写数据CRC =%08X,长度:%ld,读出来的CRC =%08X,长度:%ld", dwSum,
           static_cast<long>(dwLength), boardSum, static_cast<long>(length));
    done = job::CountAttempt(counters, result != 0, length == dwLength, boardSum == dwSum);
    const std::uint32_t status = POCGetPrinterStatus();
    if (status == PRINTER_STATUS_READY) break;
    if (status == PRINTER_STATUS_ERROR_STOP || status == PRINTER_STATUS_CANCEL) {
      POCCallBackCancelPrinting();
      break;
    }
    code = job::WriteFailureCode(counters);
    if (code != 0) break;
    if (POCGetUSBStatus() == 2) {
      // A short break while the link is restored never counts as five failures.
      counters.transferFailures = 1;
      PocLog(LOG_LEVEL_ERROR, "断线重连，重置写数据次数为%d", 1);
    }
    platform::clock::Sleep(kAttemptPauseMs);
  }
  if (code != 0)
    JobStopWithError(code);
  else if (done)
    JobClearErrorUnlessStopped();  // a block done after another thread stopped the job keeps its code
  return result;
}

int CCorvanePoc::POCWaitWriteDataToBoard(std::uint32_t, std::uint32_t dwSubBlock) {
  const auto stopped = [this] {
    const std::uint32_t s = POCGetPrinterStatus();
    return m_bIsExitSoft.load() != 0 || s == PRINTER_STATUS_ERROR_STOP || s == PRINTER_STATUS_CANCEL;
  };
  if (stPocPrintParam.nSpecialPrinterType == kDirectionMachine) {
    while (m_nPassesWritten.load() < 1) {
      if (stopped()) {
        POCCallBackCancelPrinting();
        return 0;
      }
      platform::clock::Sleep(kActionWaitStepMs);
    }
    return 1;
  }
  for (;;) {
    const int written = m_nPassesWritten.load(std::memory_order_acquire);
    const int printed = m_nPrintedPass.load();
    if (written > printed) break;
    if (written == printed && static_cast<std::int64_t>(dwSubBlock) < m_nSubBlockWritten.load()) return 1;
    std::atomic_ref<std::int32_t>(m_nWriteEnable).store(1);
    if (stopped() || POCGetPrinterStatus() == PRINTER_STATUS_READY) {
      POCCallBackCancelPrinting();
      return 0;
    }
    if (POCGetPrinterStatus() == PRINTER_STATUS_PAUSED) {
      POCPausePrint();
      POCWaitMotoStop(0, 20);
      while (POCGetPrinterStatus() != PRINTER_STATUS_PRINTING) {
        if (stopped()) {
          POCCallBackCancelPrinting();
          return 0;
        }
        platform::clock::Sleep(kPauseWaitStepMs);
      }
      if (POCResumePrint() == 0) {
        POCCallBackCancelPrinting();
        return 0;
      }
    }
    platform::clock::Sleep(kActionWaitStepMs);
  }
  return 1;
}
