// The process thread of a normal job and its off-nozzle twin: each pass the read thread handed over
// becomes the board's byte layout and one or more blocks of the pass-data ring, with the matching
// records (BEGIN, PRINT, the skip-blank runs, WHITEINK_YMOTOBACK, END) in the pass-record ring. The
// pass is taken by swapping buffers with the hand-over (a pass of several blocks is kept once and
// copied back for each later block). A helper thread of the process thread's own lays each uncropped
// block out for the board, straight into the ring where the block lies before the ring's end, while
// the next pass is processed; the next record waits for it, since it holds the ring position after
// the block. Every wait tests the printer status and the shutdown.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/huge_pages.h"
#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/process_thread_state.h"
#include "platform/clock.h"

namespace {

namespace job = corvane::job;
using job::Helper;

constexpr std::uint32_t kExitWaitMs = 20;

std::uint64_t MicrosSince(std::chrono::steady_clock::time_point t0) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace

void CCorvanePoc::DoThreadNormalPrintDataProcess() { RunProcessThread(false); }
void CCorvanePoc::DoThreadNormalPrintDataProcess_OffNozzle() { RunProcessThread(true); }

void CCorvanePoc::RunProcessThread(bool bOffNozzle) {
  m_bIsEndDataProcessThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始正常打印数据处理线程!");
  pthread_setname_np(pthread_self(), "job process");
  ProcessThread t;
  t.offNozzle = bOffNozzle;
  RunProcessLoop(
      t, "process thread", [] { return true; },
      [&](bool& done) { return ProcessRecordAndData(t) && ProcessLayerRunEnd(t, done); });
  ProcessEnd(t);
}

bool CCorvanePoc::ProcessSetUp(ProcessThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  m_qJumpWhiteYMoves.clear();
  if (!JobPassShape(t, t.offNozzle)) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  POCCalculateSetpBase(POCGetEpson4HSelectBaseStep(), &t.stepPulses);
  const std::uint32_t multiple = std::max<std::uint32_t>(4 * t.passDivisor, 1);
  const auto printWidth = static_cast<std::uint32_t>(std::max(dwPrintWidth, 0));
  POCCalculatePrintEdge((printWidth + multiple - 1) / multiple * multiple, c.dwFCBEdgeBegin, c.dwFCBStartPos,
                        c.dwFCBBackPrintEndPos, c.dwFCBBackPrintEdgeBegin, &t.printWidthMM, &t.startMM,
                        &t.end, &t.dataStart, &t.dataEnd);

  // Buffers.
  const std::uint32_t slots = t.slotCount, outPixels = t.outPixels;
  const std::uint64_t slotBlock = t.slotBlock;
  // The buffers of the job before where they fit, cleared below as new ones come.
  const std::size_t directionBytes =
      static_cast<std::size_t>(std::max<std::int64_t>(POCGetDirectionBufferBytes(outPixels), 0));
  const std::pair<hugepages::Buffer*, std::size_t> sizes[] = {
      {&t.board, static_cast<std::size_t>(std::max(dwPassDataBytes, 0)) + 4},
      {&t.scratch, static_cast<std::size_t>(t.passBytes)},
      {&t.slotData, static_cast<std::size_t>(slotBlock * slots)},
      {&t.barOut, static_cast<std::size_t>(t.barPassSize) + 4},
      {&t.dirOut[0], directionBytes},
      {&t.dirOut[1], directionBytes}};
  std::vector<hugepages::Buffer*> kept;
  for (const auto& [buffer, bytes] : sizes) {
    bool old = false;
    if (!m_KeptJobBuffers.Take(*buffer, bytes, &old)) {
      t.code = pocerror::kRingMemory;
      return false;
    }
    if (old) kept.push_back(buffer);
  }
  try {
    t.lastPrintedShift.assign(std::max<std::uint32_t>(ver.dwChannelCount, 1), 0);
    for (std::uint32_t i = 0; i < slots; ++i) t.slots.push_back(t.slotData.data() + i * slotBlock);
  } catch (const std::bad_alloc&) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  // Goes to the read thread at the first hand-over, which clears a pass before it reads it.
  t.pass = m_KeptJobBuffers.Take(static_cast<std::size_t>(t.passBytes));
  if (!t.pass ||
      POCRequestParamsPassInfoMemory(static_cast<int>(ver.dwChannelCount), &t.record, &t.deferred) == 0) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  t.lastPrinted.nChannelShift = t.lastPrintedShift.data();
  t.regionColumns = m_nRegionColumns = POCGetDirectionGeometry(outPixels).RegionColumns();
  t.work.scratch = t.scratch.data();
  t.work.barOut = t.barOut.data();
  t.work.slots = t.slots.data();
  t.work.passBytes = static_cast<std::uint32_t>(t.passBytes);
  t.work.rows = t.rows;
  t.work.width = t.sourceWidth;
  t.work.barWidth = t.barWidth;
  t.work.barRowBytes = t.barRowBytes;
  t.work.sourceRowBytes = t.sourceRowBytes;
  t.work.lineBytes = static_cast<std::uint32_t>(t.g.lineBytes);
  // The read thread reads a back-printed run bottom-up already.
  t.work.reverse = 0;
  t.work.data = t.pass.get();
  if (!t.offNozzle) {
    std::uint8_t* data = t.pass.get();
    POCCalculateBitTransformationBuff(ver.wBitsPerDot, static_cast<std::uint32_t>(t.passBytes), t.width,
                                      &t.bitBuffer, &data);
    t.work.bitBuffer = t.bitBuffer;
  }

  if (!t.writer.Start("job process w") || !t.dirHelper.Start("job process d"))
    PocLog(LOG_LEVEL_ERROR, "process thread: no helper thread; its work runs on the process thread");
  PrepareDirectionSlots();
  t.shareRunner = [&t](const std::function<void(int, int)>& task) {
    t.dirHelper.Submit([&task] {
      task(1, 2);
      return 0;
    });
    struct Join {
      Helper& helper;
      ~Join() { helper.Wait(); }
    } join{t.dirHelper};
    task(0, 2);
  };
  // The helpers fault in the new buffers every printed pass writes while the first pass is read (the
  // board buffer is not used before the block writer's first wait); those of the job before come
  // cleared from its end.
  std::vector<hugepages::Buffer*> faults;
  for (hugepages::Buffer* b : {&t.slotData, &t.dirOut[0], &t.dirOut[1]})
    if (std::find(kept.begin(), kept.end(), b) == kept.end()) faults.push_back(b);
  if (!faults.empty())
    t.dirHelper.Submit([faults] {
      for (hugepages::Buffer* b : faults) std::memset(b->data(), 0, b->size());
      return 0;
    });
  if (std::find(kept.begin(), kept.end(), &t.board) == kept.end())
    t.writer.Submit([&t] {
      std::memset(t.board.data(), 0, t.board.size());
      return 0;
    });

  // BEGIN.
  t.directionMode = nPrintDirection;
  t.direction = bDirectionReverse != 0 ? 1 : 0;
  if (POCGenerateBeginPrintingParameters(t.record, c.dwFCBStartPos, c.dwFCBEdgeBegin, t.printWidthMM,
                                         c.dwFCBBackPrintEndPos, t.direction, t.directionMode,
                                         job::kPassRecordRingBytes, &t.oneDirection) == 0)
    return false;
  t.beginOrigin = t.record->nPrintOriginPulse;
  t.beginEnd = t.record->nPrintEndPulse;

  POCCalculateStartLine(t.passLines, t.featherLines, &t.leadIn, &t.readLine, t.partLeadIn, t.partLines,
                        t.partFeather, t.partReadLine);
  t.layers = JobLayerValues();
  t.rule = BlockRuleJobOf(t.layers);
  t.jumpMode = nJumpWhiteMode;
  t.leading = nJobFirstJumpWhiteMode != 0;
  return true;
}

// Steps 2 to 6: the pass's Y offset, whether it is processed, and the pass itself from the hand-over.
bool CCorvanePoc::ProcessTakePass(ProcessThread& t) {
  const int band = std::max(nBandPassCount, 1);
  t.yLine = t.interpolation;
  POCReadDataYOffset(&t.yLine, t.interpolation % band, &t.phase);
  if (t.firstPass) POCGetVorCombinOffsetPluse(&t.yOffset, &t.lastA, &t.lastB, &t.yLine);
  t.processed = POCIsCurProcessData() != 0;
  PocLog(LOG_LEVEL_ERROR, "开始读取了%dPass数据,是否处理数据:%d", nProcessedPasses.load() + 1,
         t.processed ? 1 : 0);
  if (!YieldUntil([this] {
        return m_nPassesDelivered.load(std::memory_order_acquire) >
                   nProcessedPasses.load(std::memory_order_relaxed) ||
               m_bIsEndReadDataProcessThread.load() == 1;
      }))
    return false;
  if (m_nPassesDelivered.load(std::memory_order_acquire) <=
      nProcessedPasses.load(std::memory_order_relaxed)) {
    if (JobStopped()) return false;
    // The read thread ended short of this side's end of the job: a fault, not a wait without end.
    PocLog(LOG_LEVEL_ERROR, "process thread: the read thread ended before pass %d",
           nProcessedPasses.load() + 1);
    t.code = pocerror::kDataThreadFault;
    return false;
  }
  const bool firstBlock = t.counters.subBlock == 0 && t.counters.stepIndex == 0;
  if (t.processed) {
    const auto t0 = std::chrono::steady_clock::now();
    if (firstBlock) {
      // The hand-over's pass becomes this thread's; a pass of several blocks keeps a copy for the next.
      t.pass.swap(m_pbyHandOverPass);
      if (!job::BlockCompletesPass(t.rule, t.counters)) {
        if (!t.kept) t.kept = hugepages::NewUncleared(static_cast<std::size_t>(t.passBytes));
        if (!t.kept) throw std::bad_alloc();
        std::memcpy(t.kept.get(), t.pass.get(), static_cast<std::size_t>(t.passBytes));
      }
    } else if (t.kept) {
      std::memcpy(t.pass.get(), t.kept.get(), static_cast<std::size_t>(t.passBytes));
    }
    t.imagesDone = nPrintedCopies.load();
    t.readBlank = m_bHandOverBlank.load(std::memory_order_relaxed) != 0;
    m_qwProcessBusyUs.fetch_add(MicrosSince(t0));
  }
  t.complete = job::BlockCompletesPass(t.rule, t.counters);
  if (t.complete) {
    nProcessedPasses.fetch_add(1, std::memory_order_release);
    NotifyHandOver();
  }
  PocLog(LOG_LEVEL_ERROR, "已经读取了%dPass数据", nProcessedPasses.load());
  return true;
}

// Steps 7 to 11: inks, start line, blank and skip, the pass processed and arranged by direction.
bool CCorvanePoc::ProcessPass(ProcessThread& t) {
  t.dirHelper.Wait();  // before the first pass: the helper may still be faulting in the buffers
  const auto t0 = std::chrono::steady_clock::now();
  PassWork& w = t.work;
  w.pass = t.pass.get();
  w.data = t.bitBuffer != nullptr ? t.bitBuffer : t.pass.get();
  w.rowBytes = w.lineBytes;
  w.whiteOn = t.layers.whiteOn != 0;
  w.plan = job::ReadColorPrintCount(t.rule, t.counters);
  w.passNumber = _POCGetPassCounts() + 1;
  w.stepBase = t.readLine;
  w.firstLineShift = t.featherLines;
  if (!t.processed) {
    m_bPassColorInk.store(1);
    m_bPassWhiteInk.store(0);
    m_bPassVarnishInk.store(0);
    m_dwPassInkBits.store(1);
  } else if (!t.offNozzle) {
    PassInks(w);
  }
  const int mode = POCIsUpdataStartLineMode(t.layers.whiteOn, static_cast<std::uint16_t>(t.layers.repeatMode),
                                            t.layers.layerRuns, t.layers.whiteRepeat, t.layers.varnishRepeat,
                                            t.counters.subBlock, t.counters.planIndex, t.counters.stepIndex);
  POCUpdataStartLine(mode, t.stepLines, &t.readLine, &t.leadIn, t.partLeadIn, t.partStep, t.partReadLine);
  if (t.complete) POCCalculateVerInterpolationNum(_POCGetPassCounts() + 1, &t.interpolation);

  const bool jumpOn = t.jumpMode != 0;
  if (t.processed) {
    // The whole-pass test reads the pass as read (the off-nozzle twin hands over slots instead).
    POCCalculateJumpWhite(t.readBlank ? 1 : 0, t.leading ? 1 : 0, t.jumpMode, w.lineBytes,
                          static_cast<std::uint32_t>(std::max(t.rows, 0)), t.offNozzle ? nullptr : w.pass,
                          &t.blank, &t.skip);
    if (!t.offNozzle) PassDots(w);
    t.left = t.right = 0;
    if (jumpOn && t.blank == 0 && stPocPrintParam.nSpecialPrinterType != kRotaryMachine) {
      _POCHorJumpWhiteCheck(w.data, nChannelNum, t.rows, static_cast<int>(w.rowBytes), 0, t.direction,
                            static_cast<std::uint8_t>(t.passDivisor), static_cast<int>(t.combin),
                            stPocPrintParam.stVersionManagerParam.wBitsPerDot, 0, 0,
                            static_cast<std::uint32_t>(t.regionColumns), POCHorCombinEnable(), &t.left,
                            &t.right);
    }
    if (!((jumpOn && t.blank != 0) || t.skip != 0)) {
      std::uint8_t** rows = t.slots.data();
      if (!t.offNozzle) {
        const int r = PassSlots(w, &t.shareRunner);
        if (r != 0) {
          t.code = static_cast<std::uint32_t>(r);
          return false;
        }
      } else {
        // The off-nozzle read thread handed the slots over in the pass's place.
        std::memcpy(t.slotData.data(), t.pass.get(), std::min<std::size_t>(t.slotData.size(), t.passBytes));
      }
      const std::uint32_t outPixels = nColorBarSides != 0 ? t.barWidth : t.sourceWidth;
      const int passIndex = _POCGetPassCounts();
      const bool cone = stPocPrintParam.nSpecialPrinterType == kRotaryMachine &&
                        stPocPrintParam.stSignalPrintParam17.nShapeTypePrintMode == 1;
      int r = 0;
      if (stPocPrintParam.nSpecialPrinterType == kDirectionMachine ||
          (stPocPrintParam.nSpecialPrinterType == kRotaryMachine && bRotatePrint != 0)) {
        r = 0;
      } else if (cone) {
        r = ProcessingOnePassDataDirection_17Cone(t.DirOut(), rows, outPixels, t.direction, t.phase,
                                                  passIndex, 0, w.passNumber, 0);
      } else {
        // Every second slot on the direction helper: each slot writes only its own region.
        std::uint8_t* out = t.DirOut();
        const int direction = t.direction, phase = t.phase;
        t.dirHelper.Submit([this, out, rows, outPixels, direction, phase, passIndex] {
          return ProcessingOnePassDataDirectionShare(out, rows, outPixels, direction, phase, passIndex, 1, 2);
        });
        r = ProcessingOnePassDataDirectionShare(out, rows, outPixels, direction, phase, passIndex, 0, 2);
        const int helper = t.dirHelper.Wait();
        if (r == 0) r = helper;
      }
      if (r != 0) {
        t.code = static_cast<std::uint32_t>(r);
        return false;
      }
      t.dataOffset =
          POCGetHorCombinOpticOffset(t.direction, t.phase, 0, static_cast<std::uint32_t>(passIndex));
    }
  }
  if (t.complete) {
    _POCAddPassCounts();
    if (nYInterlaceCount >= 2) {
      const int band = std::max(nBandPassCount, 1);
      int line = t.interpolation, phase = 0;
      POCReadDataYOffset(&line, t.interpolation % band, &phase);
      POCGetVorCombinOffsetPluse(&t.yOffset, &t.lastA, &t.lastB, &line);
    }
  }
  m_qwProcessBusyUs.fetch_add(MicrosSince(t0));
  return true;
}

// Steps 12 to 15: the block's record (or its part of a skip-blank run) and its data block, then the
// counters and the direction.
bool CCorvanePoc::ProcessRecordAndData(ProcessThread& t) {
  auto t0 = std::chrono::steady_clock::now();
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool jumpOn = t.jumpMode != 0;
  const bool blank = t.blank != 0, skip = t.skip != 0;
  t.length = 0;
  bool layOut = false;  // the block writer lays this block out
  if (t.processed) {
    // This block's record holds the ring position after the block before.
    if (t.writer.Wait() != 0) return false;
    t0 = std::chrono::steady_clock::now();
    const std::int64_t total = nTotalPasses.load();
    if (blank && !t.complete) {
      if (t.jumpMode != 2) m_qJumpWhiteYMoves.push_back(0);
      ++t.skipped;
      t.runPending = 1;
    } else if (jumpOn && total > 1) {
      POCSetProcessJumpWhiteDataAndParam(
          t.board.data(), t.DirOut(), (blank || skip) ? 1 : 0, t.left, t.right,
          static_cast<std::uint32_t>(t.regionColumns), &t.runPending, &t.ySum1, &t.ySum2, t.yOffset,
          t.stepPulses, t.direction, &t.deferredFlag, t.dataStart, t.dataEnd, t.dataOffset, t.combin,
          t.printWidthMM, t.deferred, t.record, t.oneDirection, t.layers.whiteRepeat, t.layers.varnishRepeat,
          t.counters.planIndex, t.counters.stepIndex, t.counters.subBlock, t.layers.layerRuns, &t.length,
          t.complete ? 1 : 0, &t.passHeld, &t.skipped, &t.yMoveState, t.previousComplete ? 1 : 0);
    } else if (skip) {
      if (t.jumpMode == 2) {
        t.ySum1 += t.yOffset;
        if (t.complete) t.ySum2 += POCGetPrintMotoYMovelenght(t.yOffset, t.stepPulses, &t.yMoveState);
      } else {
        m_qJumpWhiteYMoves.push_back(
            t.complete ? POCGetPrintMotoYMovelenght(t.yOffset, t.stepPulses, &t.yMoveState) : 0);
      }
      ++t.skipped;
      t.runPending = 1;
    } else {
      if (_POCGetPassCounts() == 1) {
        t.runPending = 0;
        t.skipped = 0;
        t.ySum1 = t.ySum2 = 0;
        m_qJumpWhiteYMoves.clear();
      } else if (t.runPending != 0) {
        POCWriteJumpWhiteInFormation(&t.runPending, static_cast<int>(c.stVersionManagerParam.dwChannelCount),
                                     t.record, job::kPassRecordRingBytes, &t.ySum1, &t.ySum2, &t.skipped,
                                     &t.lastPrinted, t.counters.subBlock);
      }
      layOut = JobLaysOutBoard();
      POCSetProcessNormalDataParam(
          layOut ? nullptr : t.board.data(), t.DirOut(), t.printWidthMM, t.direction, t.dataStart, t.dataEnd,
          t.dataOffset, t.divisorOverride, static_cast<std::uint32_t>(dwPrintWidth), t.record, t.yOffset,
          t.oneDirection, t.layers.whiteRepeat, t.layers.varnishRepeat, t.counters.planIndex,
          t.counters.stepIndex, t.counters.subBlock, t.layers.layerRuns, &t.length, t.stepPulses,
          &t.yMoveState, t.previousComplete ? 1 : 0);
      const std::uint32_t channels = c.stVersionManagerParam.dwChannelCount;
      for (std::uint32_t i = 0; i < channels && i < t.lastPrintedShift.size(); ++i)
        t.lastPrintedShift[i] = t.record->nChannelShift[i];
      t.leading = false;  // the leading skip ends at the run's first printed pass
    }
    if (JobStopped()) return false;
    // The data block of the record's length: a length beyond the job's largest pass is sent with zeros
    // there, so that the ring's bytes and the records' lengths stay equal.
    if (t.length > t.board.size()) {
      PocLog(LOG_LEVEL_ERROR, "pass %d: %u data bytes beyond the job's largest pass of %d bytes",
             _POCGetPassCounts(), t.length, dwPassDataBytes);
      if (!t.board.Resize(t.length)) {
        t.code = pocerror::kRingMemory;
        return false;
      }
    }
    PushBlockBook(NextBlockBook(t));
    const std::uint8_t* dirOut = layOut ? t.DirOut() : nullptr;
    std::uint8_t* board = t.board.data();
    const std::uint32_t length = t.length;
    const int pass = _POCGetPassCounts();
    t.writer.Submit([this, dirOut, board, length, pass] {
      const auto t0 = std::chrono::steady_clock::now();
      const auto columns = static_cast<int>(m_nRegionColumns);
      int written = dirOut != nullptr ? POCLayOutPassDataBlock(dirOut, columns, length, pass) : -1;
      if (written < 0) {
        if (dirOut != nullptr) ProcessingWriteBoardData(dirOut, board, columns, 0, columns);
        // The sum while the laid-out block is still in the caches.
        const std::uint32_t sum = job::BlockWordSum(board, length);
        written = POCWritePassDataBlock(board, length, nullptr, pass, &sum);
      }
      if (written == 0) return 1;
      PocLog(LOG_LEVEL_ERROR, "当前写到缓存区的PASS数:%ld,缓存区的起始地址:%lld,缓存区长度:%ld",
             static_cast<long>(pass), static_cast<long long>(m_PassDataPool.GetWriteDataCount()),
             static_cast<long>(length));
      m_qwProcessWriterBusyUs.fetch_add(MicrosSince(t0));
      return 0;
    });
    if (layOut) t.dirSide ^= 1;
  }
  if (!t.processed) PushBlockBook(NextBlockBook(t));  // counted by the write thread without a block
  if (job::AdvanceBlock(t.rule, t.counters)) m_nPassesProduced.fetch_add(1, std::memory_order_release);
  if (job::TogglesDirection(t.directionMode, blank, t.complete, t.layers.repeatMode)) t.direction ^= 1;
  t.firstPass = false;
  m_qwProcessBusyUs.fetch_add(MicrosSince(t0));
  return true;
}

// How the write thread is to count this block: the block rule over this thread's counters.
CCorvanePoc::BlockBook CCorvanePoc::NextBlockBook(const ProcessThread& t) const {
  job::BlockCounters after = t.counters;
  BlockBook book;
  book.completes = job::AdvanceBlock(t.rule, after);
  book.subBlockAfter = job::PlanStepped(t.rule.layers) ? after.stepIndex : after.subBlock;
  return book;
}

// Step 16 and 17: the end of a layer run, the END record or the next run.
bool CCorvanePoc::ProcessLayerRunEnd(ProcessThread& t, bool& bDone) {
  PocLog(LOG_LEVEL_ERROR, "当前处理数据高度%ld，m_dwValidHeight=%d,bIsProcessCurData=%d",
         static_cast<long>(std::int64_t{nYInterlaceCount} * t.readLine + t.yLine), dwJobLines,
         t.processed ? 1 : 0);
  const std::int64_t reached = std::int64_t{nYInterlaceCount} * t.readLine + t.yLine;
  if (!(reached >= dwJobLines && t.complete)) {
    t.previousComplete = t.complete;
    return true;
  }
  const std::uint32_t channels = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  // The run's records follow its last block into the rings.
  if (t.writer.Wait() != 0) return false;
  t.record->dwBoardAddress = 0;
  if (t.jumpMode != 0 && nTotalPasses.load() > 1) {
    // The deferred record when the last pass printed, the open run when it was blank (a run that
    // follows a deferred record stands after it).
    if (t.deferredFlag != 0) {
      t.deferred->nDoneCopies = nPrintedCopies.load();
      if (POCWritePassParamBlock(t.deferred, job::kPassRecordRingBytes) == 0) return false;
      t.deferredFlag = 0;
    }
    if (t.runPending != 0)
      POCWriteJumpWhiteInFormation(&t.runPending, static_cast<int>(channels), t.record,
                                   job::kPassRecordRingBytes, &t.ySum1, &t.ySum2, &t.skipped, t.deferred,
                                   t.counters.subBlock);
  }
  const int done = nPrintedCopies.load();
  if (t.layers.whiteOn == 0 || t.layerRun + 1 >= t.layers.layerRuns) {
    corvane::job::ClearPassInfo(*t.record, channels);
    t.record->nPassIndex = _POCGetPassCounts();
    t.record->nCommand = COMMAND_END;
    t.record->nPrintOriginPulse = t.beginOrigin;
    t.record->nPrintEndPulse = t.beginEnd;
    t.record->nDoneCopies = done;
    t.record->wDirection = static_cast<std::int16_t>(t.directionMode == 2 ? t.direction : t.direction ^ 1);
    t.record->nJobDirectionMode = t.directionMode;
    if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;
    m_bProcessDone.store(1, std::memory_order_release);
    bDone = true;
    return true;
  }
  // The next layer run.
  t.counters.planIndex = job::NextLayerPlanIndex(t.rule, t.counters.planIndex);
  ++t.layerRun;
  int back = bJobBackPrint != 0 ? 1 : 0;
  if (t.layerRun < static_cast<int>(pnLayerBackPrint.size()) &&
      pnLayerBackPrint[static_cast<std::size_t>(t.layerRun)] == 1)
    back = 1;
  if (stPocPrintParam.nSpecialPrinterType == kRotaryMachine &&
      stPocPrintParam.stSignalPrintParam17.nMultiplePrintMode == 1)
    back = t.layerRun & 1;
  corvane::job::ClearPassInfo(*t.record, channels);
  t.record->nPassIndex = _POCGetPassCounts();
  t.record->nCommand = COMMAND_WHITEINK_YMOTOBACK;
  t.record->nDoneCopies = done;
  t.record->dwBoardAddress = back;
  t.record->nPrintColor = t.counters.planIndex;
  if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;
  POCCalculateStartLine(t.passLines, t.featherLines, &t.leadIn, &t.readLine, t.partLeadIn, t.partLines,
                        t.partFeather, t.partReadLine);
  t.leading = nJobFirstJumpWhiteMode != 0;
  t.previousComplete = t.complete;
  return true;
}

void CCorvanePoc::ProcessEnd(ProcessThread& t) {
  t.writer.Wait();
  t.dirHelper.Wait();
  // A thread that stopped with the job leaves the code that stopped it.
  if (t.code != 0)
    JobStopWithError(t.code);
  else
    JobClearErrorUnlessStopped();
  // The hand-over passes are the read thread's until it has ended.
  while (m_bIsEndReadDataProcessThread.load() != 1) platform::clock::Sleep(kExitWaitMs);
  POCFreeParamsPassInfoMemory(t.record, t.deferred);
  t.record = t.deferred = nullptr;
  delete[] t.bitBuffer;
  t.bitBuffer = nullptr;
  const auto passBytes = static_cast<std::size_t>(t.passBytes);
  m_KeptJobBuffers.Give(std::move(m_pbyHandOverPass), passBytes);
  m_KeptJobBuffers.Give(std::move(t.pass), passBytes);
  m_KeptJobBuffers.Give(std::move(t.kept), passBytes);
  FreeReadImageFile(job::ReceivedJob(stTaskParam.byJobType) ? 1 : 0);
  PocLog(LOG_LEVEL_PROGRESS, "%s", t.endLine);
  // The buffers this job wrote go back cleared, as the next job's new ones would be. The job ends
  // first: the clearing runs on the helpers while the next job starts, whose first take of a buffer
  // waits for it.
  const bool bar = nColorBarSides != 0, whiteSplit = bCloseNozzleByGroup == 1;  // the next job resets them
  m_KeptJobBuffers.BeginHandBack();
  struct HandBack {
    hugepages::Kept& kept;
    ~HandBack() { kept.EndHandBack(); }
  } handBack{m_KeptJobBuffers};
  m_bIsEndDataProcessThread.store(1);
  NotifyHandOver();
  std::vector<hugepages::Buffer*> written[2] = {{&t.board, &t.dirOut[0]}, {&t.dirOut[1], &t.slotData}};
  if (bar) written[1].push_back(&t.barOut);
  if (whiteSplit) written[0].push_back(&t.scratch);  // the white split's
  const auto clear = [](const std::vector<hugepages::Buffer*>& buffers) {
    return [buffers] {
      for (hugepages::Buffer* b : buffers)
        if (b->size() != 0) std::memset(b->data(), 0, b->size());
      return 0;
    };
  };
  t.writer.Submit(clear(written[0]));
  t.dirHelper.Submit(clear(written[1]));
  t.writer.Stop();
  t.dirHelper.Stop();
  for (hugepages::Buffer* b : {&t.board, &t.scratch, &t.slotData, &t.barOut, &t.dirOut[0], &t.dirOut[1]})
    m_KeptJobBuffers.Give(*b);
}
