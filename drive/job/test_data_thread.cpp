// The data thread of the calibration and test patterns: the read thread's and the process thread's
// work in one loop. Each pass is read with the read thread's steps, taken over and processed with the
// process thread's, then goes as one PRINT record and one data block into the two rings, between the
// process thread's BEGIN and an END of its own. A test job prints every pass (no skip-blank, no white
// layers), so no other record is written. Read failures count over the whole job, not per pass.
#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/process_thread_state.h"
#include "drive/job/read_thread_state.h"
#include "drive/job/test_action_rules.h"

namespace {

namespace job = corvane::job;

constexpr int kLogThread = 0x4000;
// A test pass lights both lamps as a colour layer does.
constexpr int kTestLayerKind = 1;

}  // namespace

void CCorvanePoc::DoThreadTestPrintDataProcess() {
  m_bIsEndDataProcessThread.store(0);
  PocLog(kLogThread, "开始测试打印数据处理线程!");
  pthread_setname_np(pthread_self(), "test data");
  m_ullPrintedDataBytes.store(0);
  m_nPassesProduced.store(0);
  ReadThread r;
  r.failuresOverJob = true;
  ProcessThread p;
  p.endLine = "结束测试打印数据处理线程!";
  try {
    if (ReadSetUp(r) && ProcessSetUp(p)) {
      bool done = false;
      while (!done) {
        if (JobStopped()) break;
        if (!ReadWaitForData(r)) continue;
        if (!ReadPass(r) || !ReadHandOver(r)) break;
        ReadAdvance(r);
        if (!ProcessTakePass(p) || !ProcessPass(p) || !TestDataRecordAndBlock(p) || !TestDataEnd(p, done))
          break;
      }
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "test data thread: unexpected fault");
    p.code = pocerror::kDataThreadFault;
  }
  if (p.code == 0) p.code = r.code;
  if (p.code == 0 && JobStopped()) POCCallBackCancelPrinting();
  // The read side's buffers; the hand-over passes go with the process side's end.
  pMirrorLineBuf.reset();
  delete[] r.bitBuffer;
  r.bitBuffer = nullptr;
  if (CGarnockVirtual* reader = m_pGarnock.get()) reader->FreeLineBuffers();
  ProcessEnd(p);
}

// The pass's PRINT record and its data block.
bool CCorvanePoc::TestDataRecordAndBlock(ProcessThread& t) {
  if (t.writer.Wait() != 0) return false;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  // Every W columns of the job, W a multiple of 4 and of the horizontal repeat count.
  const std::uint32_t m =
      std::max<std::uint32_t>(POCGetCommonMultiple(4, std::max<std::uint32_t>(t.passDivisor, 1)), 1);
  std::uint32_t width = (static_cast<std::uint32_t>(std::max(dwPrintWidth, 0)) + m - 1) / m * m;
  if (POCHorCombinEnable() != 0) {
    const std::uint32_t divisor = t.divisorOverride > 0 ? static_cast<std::uint32_t>(t.divisorOverride)
                                                        : std::max<std::uint32_t>(t.passDivisor, 1);
    width /= divisor;
  }
  const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      job::NormalDataLength(ver.wBitsPerDot, ver.wNozzlesPerRow, static_cast<int>(ver.dwChannelCount), width,
                            c.nUSBVersion),
      0x7FFFFFFFu));
  const corvane::testaction::PassSpan span =
      corvane::testaction::TestPassSpan(nFlashTankMode, c.dwFCBStartPos, dbXStartPosition, t.printWidthMM);
  __PARAMS_PASS_INFO& r = *t.record;
  const std::uint32_t channels = ver.dwChannelCount;
  for (std::uint32_t i = 0; i < channels && r.nChannelShift != nullptr; ++i)
    r.nChannelShift[i] = pSlotBitPhase ? pSlotBitPhase[i] : 0;
  const int pass = _POCGetPassCounts();
  r.nPassIndex = pass;
  r.nCommand = COMMAND_PRINT;
  r.dwBoardAddress = static_cast<std::int32_t>(POCPassDataBoardAddress());
  r.nPrintOriginPulse = r.nRunOriginPulse = POCXMMtoPulse(span.origin);
  r.nPrintEndPulse = r.nRunEndPulse = POCXMMtoPulse(span.end);
  r.nFireLen = width;
  r.nDataLength = static_cast<std::int32_t>(length);
  r.dbYOffsetPulse = t.yOffset;
  r.bOneDirection = t.oneDirection;
  r.bYMove = 1;
  r.nJobDirectionMode = t.directionMode;
  r.wDirection = static_cast<std::int16_t>(t.direction);
  r.nDataStartOptic = static_cast<std::int32_t>(
      t.dataOffset + static_cast<std::int64_t>(t.direction == 1 ? t.dataStart : t.dataEnd));
  r.nDoneCopies = nPrintedCopies.load();
  r.bContinuePass = 0;
  r.nPrintColor = kTestLayerKind;
  if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;

  if (length > t.board.size() && !t.board.Resize(length)) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  ProcessingWriteBoardData(t.DirOut(), t.board.data(), static_cast<int>(m_nRegionColumns), 0,
                           static_cast<int>(m_nRegionColumns));
  // One block per pass; its book is there before the block can be.
  PushBlockBook(BlockBook{});
  if (POCWritePassDataBlock(t.board.data(), length, nullptr, pass) == 0) {
    if (!JobStopped()) t.code = pocerror::kDataThreadFault;  // a block the ring can never hold
    return false;
  }
  m_nPassesProduced.fetch_add(1, std::memory_order_release);
  if (t.directionMode == 2) t.direction ^= 1;
  t.firstPass = false;
  return true;
}

// The END record once the pattern's height is reached.
bool CCorvanePoc::TestDataEnd(ProcessThread& t, bool& bDone) {
  const std::int64_t reached = std::int64_t{nYInterlaceCount} * t.readLine + t.yLine;
  if (reached < dwJobLines) return true;
  t.record->nCommand = COMMAND_END;
  t.record->nDoneCopies = nPrintedCopies.load();
  if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;
  m_bProcessDone.store(1, std::memory_order_release);
  bDone = true;
  return true;
}
