// The read thread of a normal job and its off-nozzle twin: each pass's lines through the pass
// processor into a pass buffer of its own, handed to the process thread by swapping that buffer with
// the hand-over pass, so the pass is never copied on its way. A job still arriving from a RIP in
// section files is waited for in 10 ms steps until the file holds what the next pass needs. Every
// wait tests the printer status and the shutdown; the hand-over wait yields each turn.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "common/huge_pages.h"
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/read_thread_state.h"
#include "platform/clock.h"

namespace {

namespace job = corvane::job;

constexpr int kReadAttempts = 7;
constexpr std::uint32_t kRotatedFileWaitMs = 20;

}  // namespace

void CCorvanePoc::DoThreadNormalPrintReadDataProcess() { RunReadThread(false); }
void CCorvanePoc::DoThreadNormalPrintReadDataProcess_OffNozzle() { RunReadThread(true); }

void CCorvanePoc::RunReadThread(bool bOffNozzle) {
  m_bIsEndReadDataProcessThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始正常打印预读数据线程!");
  pthread_setname_np(pthread_self(), "job read");
  ReadThread t;
  t.offNozzle = bOffNozzle;
  try {
    if (ReadSetUp(t)) {
      const bool rotated = stPocPrintParam.nSpecialPrinterType == kRotaryMachine && bRotatePrint != 0;
      while (!JobStopped()) {
        // The rotated copy of the print file is written by a thread of its own.
        if (rotated && bPrintFileOpened.load() != 1) {
          platform::clock::Sleep(kRotatedFileWaitMs);
          continue;
        }
        if (!ReadWaitForData(t)) continue;
        if (!ReadPass(t) || !ReadHandOver(t) || !ReadAdvance(t)) break;
      }
      if (JobStopped() && t.code == 0) POCCallBackCancelPrinting();
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "read thread: unexpected fault");
    t.code = pocerror::kDataThreadFault;
  }
  ReadEnd(t);
}

// Start: the geometry, the buffers, the block rule values.
bool CCorvanePoc::ReadSetUp(ReadThread& t) {
  nReadPassNumber = 0;
  const int dotBits = stPocPrintParam.stVersionManagerParam.wBitsPerDot;
  if (!JobPassShape(t, t.offNozzle)) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  t.parts = corvane::job::PartCount(POCGeometryJob());
  const std::uint32_t slots = t.slotCount;
  const std::uint64_t slotBlock = t.slotBlock;
  try {
    t.line.assign(static_cast<std::size_t>(t.g.lineScratchBytes) + 4, 0);
    t.pos.assign(slots, nullptr);
    t.start.assign(slots, nullptr);
    t.offsets.assign(std::max<std::uint32_t>(t.g.channelOffsetEntries, slots), 0);
    if (bHorMirror != 0) pMirrorLineBuf.reset(new std::uint8_t[t.sourceRowBytes + 8]());
    if (t.offNozzle) {
      t.scratch.assign(static_cast<std::size_t>(t.passBytes), 0);
      t.slotData.assign(static_cast<std::size_t>(slotBlock * slots), 0);
      t.barOut.assign(static_cast<std::size_t>(t.barPassSize) + 4, 0);
      for (std::uint32_t i = 0; i < slots; ++i) t.slots.push_back(t.slotData.data() + i * slotBlock);
    }
  } catch (const std::bad_alloc&) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  // Each pass is cleared before it is read, and only a read pass is handed over to be used.
  t.pass = m_KeptJobBuffers.Take(static_cast<std::size_t>(t.passBytes));
  m_pbyHandOverPass = m_KeptJobBuffers.Take(static_cast<std::size_t>(t.passBytes));
  if (!t.pass || !m_pbyHandOverPass) {
    PocLog(LOG_LEVEL_ERROR, "read thread: no memory for two passes of %llu bytes",
           static_cast<unsigned long long>(t.passBytes));
    t.code = pocerror::kRingMemory;
    return false;
  }
  if (t.offNozzle) {
    std::uint8_t* data = t.pass.get();
    POCCalculateBitTransformationBuff(dotBits, static_cast<std::uint32_t>(t.passBytes), t.width, &t.bitBuffer,
                                      &data);
  }
  POCCalculateStartLine(t.passLines, t.featherLines, &t.leadIn, &t.readLine, t.partLeadIn, t.partLines,
                        t.partStep, t.partReadLine);

  // The channels' Y offsets in steps; the largest in lines decides which sections are used up.
  const std::uint32_t channels = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  for (std::uint32_t i = 0; i < channels && pnChannelYOffset; ++i) {
    t.offsets[i] = static_cast<std::uint32_t>(std::max(pnChannelYOffset[i], 0));
    const std::int64_t heads = std::max<int>(wHeadsPerColor, 1);
    t.largestOffset =
        std::max<std::int64_t>(t.largestOffset, std::int64_t{pnChannelYOffset[i]} * nYInterlaceCount / heads);
  }
  POCCalculateWhitePrintCount(&t.layers.whiteOn, &t.layers.whiteType, &t.layers.whiteRepeat,
                              &t.layers.varnishRepeat, &t.layers.layerRuns);
  t.received = job::ReceivedJob(stTaskParam.byJobType);
  return true;
}

// The data wait of a job still arriving: false after a 10 ms pause when the next pass's lines are
// not there yet (the caller tests the status again).
bool CCorvanePoc::ReadWaitForData(ReadThread& t) {
  CGarnockVirtual* reader = m_pGarnock.get();
  if (reader == nullptr) return true;  // ReadOnePassData reports the missing reader
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  if (t.received && t.layers.repeatMode == 0) {
    const std::int64_t line =
        job::DeleteSectionsLine(t.parts > 1 ? t.partReadLine[0] : t.readLine, t.stepLines, t.featherLines,
                                std::max(job.nPassMode, 1), nYInterlaceCount, t.largestOffset);
    reader->DeleteUsedSections(static_cast<int>(std::clamp<std::int64_t>(line, INT32_MIN, INT32_MAX)));
  }
  job::DataWait w;
  w.headerSize = job::HeaderSizeOfKind(reader->GetHeaderKind());
  reader->SetSectionMode(job.byJobType, job.dwLinePerBlock);
  std::uint64_t stored = 0;
  reader->GetStoredByteCount(&stored);
  w.imageLines = stPrnImageInfo.dwHeight;
  w.lineBytes = std::int64_t{stPrnImageInfo.dwColorNum} * stPrnImageInfo.dwBytesPerLine;
  const auto have = static_cast<std::int64_t>(std::min<std::uint64_t>(stored, INT64_MAX));
  if (job::FileComplete(w, have)) {
    if (t.received) reader->SetAllSectionsReceived();
    return true;
  }
  if (!t.received) {
    // A file that does not arrive in sections never grows: its missing lines fail their reads.
    if (!t.shortFileLogged) {
      t.shortFileLogged = true;
      PocLog(LOG_LEVEL_ERROR, "print file holds %lld of its %lld bytes", static_cast<long long>(have),
             static_cast<long long>(w.imageLines * w.lineBytes + w.headerSize));
    }
    return true;
  }
  w.interleave = nYInterlaceCount;
  w.passMode = job.nPassMode;
  w.stepLines = t.stepLines;
  w.readLine = t.parts > 1 ? t.partReadLine[0] : t.readLine;
  w.sectionLines = t.received ? job.dwLinePerBlock : 0;
  // A print top only exists for a regional print; elsewhere the field is not set.
  w.printTop = job.bRegionalPrint != 0 ? job.dwRealPrintTop : 0;
  const std::int64_t needed = job::BytesNeeded(w);
  PocLog(LOG_LEVEL_ERROR, "预读数据,已经存储:%lld", static_cast<long long>(have));
  PocLog(LOG_LEVEL_ERROR, "预读数据,需要数据:%lld", static_cast<long long>(needed));
  PocLog(LOG_LEVEL_ERROR, "预读数据,当前块数:%d", reader->CountCompleteSections());
  if (have > needed) {
    reader->SetGrowingFile(1);
    return true;
  }
  if (t.received) reader->ArmSectionScan(1);
  platform::clock::Sleep(job::kReceivedJobWaitMs);
  PocLog(LOG_LEVEL_ERROR, "预读数据,正在等待RIP的数据");
  return false;
}

// Reads the pass into the thread's own buffer, up to seven attempts in a row.
bool CCorvanePoc::ReadPass(ReadThread& t) {
  const auto t0 = std::chrono::steady_clock::now();
  const int band = std::max(nBandPassCount, 1);
  for (int k = 0; k < t.parts; ++k) {
    t.yLine[k] = t.interpolation;
    POCReadDataYOffset(&t.yLine[k], t.interpolation % band, &t.phase[k]);
  }
  // Decided by this thread's own count: the process thread may still be on the pass before.
  t.processed = job::IsCurProcessData(JobResumeState(), m_nPassesDelivered.load(std::memory_order_relaxed));
  if (t.processed) {
    // Only what the last read did not write is cleared first; a read that writes less than the one
    // before it is done again on a cleared pass.
    bool cleared = t.parts > 1 || t.passFilled == 0;
    if (cleared)
      std::memset(t.pass.get(), 0, static_cast<std::size_t>(t.passBytes));
    else if (t.passFilled < t.passBytes)
      std::memset(t.pass.get() + t.passFilled, 0, static_cast<std::size_t>(t.passBytes - t.passFilled));
    const auto rows = static_cast<std::uint32_t>(std::max(t.rows, 0));
    const int reverse = t.backPrint ? 1 : 0;
    if (!t.failuresOverJob) t.failures = 0;
    for (;;) {
      bool ok = true;
      if (t.parts == 1) {
        ok = ReadOnePassData(t.line.data(), t.pos.data(), t.start.data(), t.leadIn, t.readLine,
                             std::max(t.passLines, t.leadIn), rows, t.pass.get(), t.yLine[0],
                             t.offsets.data(), t.sourceWidth, 0, &t.blank[0], reverse) != 0;
      } else {
        for (int k = 0; k < t.parts && ok; ++k) {
          const auto first = static_cast<std::uint32_t>(std::max<std::int64_t>(t.partLeadIn[k], 0));
          const auto end = std::max(static_cast<std::uint32_t>(std::max(t.partLines[k], 0)), first);
          ok = ReadOnePassData(t.line.data(), t.pos.data(), t.start.data(), first, t.partReadLine[k], end,
                               rows, t.pass.get(), t.yLine[k], t.offsets.data(), t.sourceWidth, k + 1,
                               &t.blank[k], reverse) != 0;
        }
      }
      if (ok) {
        const std::uint64_t filled = t.parts == 1 ? ReadFilledBytes() : 0;
        if (filled != 0 && (cleared || filled >= t.passFilled)) {
          t.passFilled = filled;
          break;
        }
        t.passFilled = 0;
        if (cleared) break;
        std::memset(t.pass.get(), 0, static_cast<std::size_t>(t.passBytes));
        cleared = true;
        continue;
      }
      if (++t.failures >= kReadAttempts) {
        PocLog(LOG_LEVEL_ERROR, "read thread: pass %d not read in %d attempts", m_nPassesDelivered.load() + 1,
               kReadAttempts);
        t.code = pocerror::kPrintFileDataTimeout;
        return false;
      }
      if (JobStopped()) return false;
    }
  } else {
    for (int& b : t.blank) b = 1;
  }
  m_qwReadBusyUs.fetch_add(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
  return true;
}

// The hand-over: once the previous pass is consumed, the pass changes places with the hand-over
// pass; the blank flag goes first, delivered last.
bool CCorvanePoc::ReadHandOver(ReadThread& t) {
  // A process thread that has ended takes no further pass.
  if (!YieldUntil([this] {
        return m_nPassesDelivered.load(std::memory_order_relaxed) ==
                   nProcessedPasses.load(std::memory_order_acquire) ||
               m_bIsEndDataProcessThread.load() == 1;
      }) ||
      m_nPassesDelivered.load(std::memory_order_relaxed) != nProcessedPasses.load(std::memory_order_acquire))
    return false;
  if (t.offNozzle && t.processed && !ReadOffNozzleProcess(t)) return false;
  m_bHandOverBlank.store(job::PassBlank(t.parts, t.blank) ? 1 : 0, std::memory_order_relaxed);
  t.pass.swap(m_pbyHandOverPass);
  ++nReadPassNumber;
  const int delivered = m_nPassesDelivered.fetch_add(1, std::memory_order_release) + 1;
  NotifyHandOver();
  PocLog(LOG_LEVEL_ERROR, "预读数据,已经读读了%dPass图片数据,是否读数据:%d", delivered, t.processed ? 1 : 0);
  return true;
}

// Lead-in or read line, the next interpolation, and the end of a layer run.
bool CCorvanePoc::ReadAdvance(ReadThread& t) {
  const int delivered = m_nPassesDelivered.load(std::memory_order_relaxed);
  job::CycleInput c;
  c.whiteOn = t.layers.whiteOn != 0;
  c.delivered = delivered;
  c.passDivisor = t.passDivisor;
  c.interleave = std::max(nYInterlaceCount, 1);
  c.totalPasses = nTotalPasses.load();
  c.layerRuns = t.layers.layerRuns;
  c.passMode = stTaskParam.nPassMode;
  const std::int64_t band = c.passDivisor * c.interleave;
  if (!job::InFirstCycle(c)) {
    if (t.parts > 1) {
      for (int k = 0; k < t.parts; ++k)
        t.partReadLine[k] += static_cast<std::uint32_t>(std::max(t.partStep[k], 0));
    } else if (nReadFileDataMode == 0 || (band > 0 && delivered % band == 0)) {
      t.readLine += static_cast<std::uint32_t>(std::max(t.stepLines, 0));
    }
  } else if (t.parts > 1) {
    for (int k = 0; k < t.parts; ++k)
      t.partLeadIn[k] = std::max<std::int64_t>(t.partLeadIn[k] - t.partStep[k], 0);
  } else {
    t.leadIn -= std::min(t.leadIn, static_cast<std::uint32_t>(std::max(t.stepLines, 0)));
  }
  POCCalculateVerInterpolationNum(delivered, &t.interpolation);

  // End of a layer run.
  const std::int64_t reached =
      std::int64_t{nYInterlaceCount} * (t.parts > 1 ? t.partReadLine[0] : t.readLine) + t.yLine[0];
  if (std::int64_t{dwJobLines} > reached) return true;
  if (t.layers.whiteOn == 0 || t.layerRun + 1 >= t.layers.layerRuns) return false;
  ++t.layerRun;
  POCCalculateStartLine(t.passLines, t.featherLines, &t.leadIn, &t.readLine, t.partLeadIn, t.partLines,
                        t.partStep, t.partReadLine);
  bool back = t.backPrint;
  if (stPocPrintParam.nSpecialPrinterType == kRotaryMachine &&
      stPocPrintParam.stSignalPrintParam17.nMultiplePrintMode == 1 && bRotatePrint == 0)
    back = (t.layerRun & 1) != 0;
  if (t.layerRun < static_cast<int>(pnLayerBackPrint.size()) &&
      pnLayerBackPrint[static_cast<std::size_t>(t.layerRun)] == 1)
    back = true;
  if (back && !t.backPrint) {
    // Printed from the back, each channel's offset counts from the other end of the channels' span.
    const std::uint32_t channels = stPocPrintParam.stVersionManagerParam.dwChannelCount;
    for (std::uint32_t i = 0; i < channels && i < t.offsets.size(); ++i)
      t.offsets[i] =
          static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{nVerOffsetMax} - t.offsets[i], 0));
  }
  t.backPrint = back;
  return true;
}

// The off-nozzle twin's processing of the pass before the hand-over: the slots go over in the
// pass's place, with the data of the disabled nozzles moved.
bool CCorvanePoc::ReadOffNozzleProcess(ReadThread& t) {
  const auto t0 = std::chrono::steady_clock::now();
  PassWork w;
  w.pass = t.pass.get();
  w.bitBuffer = t.bitBuffer;
  w.data = t.bitBuffer != nullptr ? t.bitBuffer : t.pass.get();
  w.scratch = t.scratch.data();
  w.barOut = t.barOut.data();
  w.slots = t.slots.data();
  w.passBytes = static_cast<std::uint32_t>(t.passBytes);
  w.rowBytes = w.lineBytes = static_cast<std::uint32_t>(t.g.lineBytes);
  w.sourceRowBytes = t.sourceRowBytes;
  w.barRowBytes = t.barRowBytes;
  w.width = t.sourceWidth;
  w.barWidth = t.barWidth;
  w.rows = t.rows;
  w.passNumber = _POCGetPassCounts() + 1;
  // The pass's inks are those of its first block.
  w.plan = job::ReadColorPrintCount(BlockRuleJobOf(t.layers), job::BlockCounters{});
  w.whiteOn = t.layers.whiteOn != 0;
  w.firstLineShift = t.featherLines;
  w.stepBase = t.readLine;
  PassInks(w);
  PassDots(w);
  const int result = PassSlots(w);
  if (result != 0) {
    t.code = static_cast<std::uint32_t>(result);
    return false;
  }
  _POCCloseData_OffNozzle(t.slots.data(), t.slots.data(), t.slotRowBytes, w.OutPixels(nColorBarSides != 0),
                          w.passNumber);
  std::memcpy(t.pass.get(), t.slotData.data(), std::min<std::size_t>(t.slotData.size(), t.passBytes));
  m_qwReadBusyUs.fetch_add(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
  return true;
}

void CCorvanePoc::ReadEnd(ReadThread& t) {
  // A thread that stopped with the job leaves the code that stopped it.
  if (t.code != 0)
    JobStopWithError(t.code);
  else
    JobClearErrorUnlessStopped();
  pMirrorLineBuf.reset();
  m_KeptJobBuffers.Give(std::move(t.pass), static_cast<std::size_t>(t.passBytes));
  delete[] t.bitBuffer;
  t.bitBuffer = nullptr;
  if (CGarnockVirtual* reader = m_pGarnock.get()) {
    if (bMultipleSeamless != 0) {
      if (reader->HasDownFile() == 2) reader->WriteDownMsepFile();
      if (reader->HasRightFile() == 2) reader->WriteRightMsepFile();
      reader->FreeMsepBuffers();
    }
    reader->FreeLineBuffers();
  }
  PocLog(LOG_LEVEL_PROGRESS, "结束正常打印预读数据线程!");
  // Last: the process thread frees the hand-over passes once it sees this.
  m_bIsEndReadDataProcessThread.store(1);
  NotifyHandOver();
}
