// The action thread of a job: it takes the pass records out of the pass-record ring one after the
// other, runs each record's command (begin, print, skip-blank and white-ink return in their own files;
// the end command here), and when the last command has run decides what comes next (a repeat copy, a
// cycle copy or the end of the job), parks the machine and leaves the printer status for the main
// program's scheduler. Every exit path runs the exit sequence, so the outputs, the ring and the status
// are always left as the next job expects them.
#include "drive/job/action_thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/action_rules.h"
#include "drive/job/pass_record_form.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/process_priority.h"

using namespace corvane::motion;
namespace action = corvane::action;

namespace {

constexpr int kLogEnd = 0x40;
constexpr std::uint32_t kInkStackWaitSeconds = 20;
constexpr char kActionName[] = "DoThreadNormalPrintActionProcess";

bool Drying(const __POC_PRINT_PARAM& c) {
  const int t = c.nSpecialPrinterType;
  return (t == kStationTableMachine || t == kLimitStationMachine || t == kDoubleStationMachine) &&
         c.stSignalPrintParam.bShowDryingCtrlShowEnable != 0 && c.stSignalPrintParam.bDryingEnable != 0;
}
bool LampOutputs(const __POC_PRINT_PARAM& c) {
  return c.stSignalParam.nLeftUVLightSignal != 0 || c.stSignalParam.nRightUVLightSignal != 0;
}
bool IsStation(int t) {
  return t == kStationTableMachine || t == kLimitStationMachine || t == kDoubleStationMachine;
}

}  // namespace

// ----- Shared steps.

bool CCorvanePoc::ActionStopped() {
  if (!JobStopped()) return false;
  POCCallBackCancelPrinting();
  return true;
}

bool CCorvanePoc::ActionRunAgain() const { return m_nUSBStatus.load() == 2 || m_bIsUSBBreak.load() != 0; }

void CCorvanePoc::SetPrintProgress(float fPercent) {
  std::atomic_ref<float>(stPocPrintParam.fPrintProgress).store(fPercent);
  PocLog(kLogGeneral, "动作处理,当前打印的打印进度%0.2f", static_cast<double>(fPercent));
}

float CCorvanePoc::PrintProgress() { return std::atomic_ref<float>(stPocPrintParam.fPrintProgress).load(); }

void CCorvanePoc::ActionResetDataWaits() {
  m_nDataWaitsGate.store(0);
  m_nDataWaitsRing.store(0);
  m_qwDataWaitMs.store(0);
  m_nLeadMin.store(0);
  m_nLeadMax.store(0);
  m_nLeadSamples.store(0);
  m_llLeadSum.store(0);
}

// Passes on the board that the action thread has not printed yet.
void CCorvanePoc::ActionSampleLead() {
  const std::int32_t lead = m_nPassesWritten.load() - m_nPrintedPass.load();
  const bool first = m_nLeadSamples.load() == 0;
  if (first || lead < m_nLeadMin.load()) m_nLeadMin.store(lead);
  if (first || lead > m_nLeadMax.load()) m_nLeadMax.store(lead);
  m_llLeadSum.fetch_add(lead);
  m_nLeadSamples.fetch_add(1);
}

void CCorvanePoc::ActionCountDataWait(bool bInRing, std::uint64_t qwMs) {
  (bInRing ? m_nDataWaitsGate : m_nDataWaitsRing).fetch_add(1);
  m_qwDataWaitMs.fetch_add(qwMs);
}

CCorvanePoc::DataWaits CCorvanePoc::JobDataWaits() const {
  DataWaits w;
  w.gateWaits = m_nDataWaitsGate.load();
  w.ringWaits = m_nDataWaitsRing.load();
  w.waitMs = m_qwDataWaitMs.load();
  w.leadSamples = m_nLeadSamples.load();
  if (w.leadSamples > 0) {
    w.leadMin = m_nLeadMin.load();
    w.leadMax = m_nLeadMax.load();
    w.leadMean = static_cast<double>(m_llLeadSum.load()) / w.leadSamples;
  }
  return w;
}

// ----- The thread.

void CCorvanePoc::DoThreadNormalPrintActionProcess() {
  // The data path's tests and benchmark consume the ring themselves: a scripted stand-in takes the
  // thread's place.
  if (m_StubTrace.Scripted(kActionName)) {
    ActionBodyStub(kActionName);
    return;
  }
  m_bIsEndActionProcessThread.store(0);
  ActionResetDataWaits();
  ActionThread t;
  RunActionGuarded(
      "action thread", t, [&] { return ActionStart(t); }, [&] { ActionLoop(t); }, [&] { ActionExit(t); });
}

// The body, then the exit; a fault in either is logged and the exit still hands the printer back.
void CCorvanePoc::RunActionGuarded(const char* szWhat, ActionThread& t, const std::function<bool()>& start,
                                   const std::function<void()>& loop, const std::function<void()>& exit) {
  try {
    if (start()) loop();
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "%s: unexpected fault", szWhat);
    t.code = pocerror::kActionThreadFault;
  }
  try {
    exit();
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "%s: unexpected fault in its exit", szWhat);
    POCSetLastError(pocerror::kActionThreadFault);
    m_bJobActive.store(0);
    m_bIsEndActionProcessThread.store(1);
    POCSetPrinterStatus(PRINTER_STATUS_READY);
  }
}

// The next record with its channel shifts cleared; false when the block was bad (t.code) or the job
// stopped, the process thread ending without its END record included (the cancel clean-up has run).
bool CCorvanePoc::ActionNextRecord(ActionThread& t) {
  std::fill_n(t.channels.get(), t.channelCount, 0);
  // A record not yet in the ring: its pass was not processed yet.
  t.recordWaited =
      m_bFirstPassPrinted.load() != 0 &&
      !corvane::job::HeaderPresent(m_PassParamPool.GetWriteDataCount(), m_PassParamPool.GetReadDataCount(),
                                   m_PassParamPool.GetPoolSize(), sizeof(__PASS_PARAM_HEADER));
  const std::uint64_t t0 = t.recordWaited ? platform::clock::TickCount64() : 0;
  const corvane::job::RingRead read = POCReadPassParamBlock(&t.record, &m_bIsEndDataProcessThread);
  t.recordWaitMs = t.recordWaited ? platform::clock::TickCount64() - t0 : 0;
  if (read == corvane::job::RingRead::kBadBlock) {
    t.code = pocerror::kRingMagic;
    return false;
  }
  if (read == corvane::job::RingRead::kStopped) {
    POCCallBackCancelPrinting();
    return false;
  }
  return true;
}

// The record's channel shifts, one per configured channel.
bool CCorvanePoc::ActionAllocChannels(ActionThread& t) {
  t.channelCount = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  t.channels.reset(new (std::nothrow) std::int32_t[std::max<std::uint32_t>(t.channelCount, 1)]);
  if (!t.channels) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  t.record.nChannelShift = t.channels.get();
  return true;
}

// The first exit steps of every action thread: the code (without one a stop set by another thread
// keeps the code that stopped it), the statistics, the progress byte.
void CCorvanePoc::ActionExitVerdict(const ActionThread& t) {
  if (t.code != 0)
    JobStopWithError(t.code);
  else
    JobClearErrorUnlessStopped();
  // A scheduler may already have taken the 6 (7): the job still ended complete.
  if (CThornbyVirtual* stats = Statistics("EndStatistics")) {
    const std::uint32_t s = POCGetPrinterStatus();
    stats->EndStatistics(s == PRINTER_STATUS_JOB_DONE || s == PRINTER_STATUS_JOB_DONE_SEEN ? 1 : 0);
  }
  m_byPrintProgress.store(static_cast<std::uint8_t>(std::clamp(PrintProgress(), 0.0f, 255.0f)));
}

// The record ring is the feeding thread's to write until it and the write thread have ended.
void CCorvanePoc::ActionReleaseRing() {
  while (m_bIsEndDataProcessThread.load() != 1 || m_bIsEndWriteDataThread.load() != 1)
    platform::clock::Sleep(action::kExitPollMs);
  m_PassParamPool.Retire();  // the next job takes its storage as it is
}

// Start of the thread: working state, ink stack, drying outputs, the rotary axis, the record.
bool CCorvanePoc::ActionStart(ActionThread& t) {
  PocLog(kLogThread, "开始正常打印运动线程!");
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  t.cleanInterval = std::max<int>(c.wCleaningPrintCountInterval, 1);
  if (nPrintDirection == 2 && (t.cleanInterval & 1) != 0) ++t.cleanInterval;
  t.autoClean = job.ptdPrintType == PRINT_TYPE_NORMAL && c.bAutoCleanEnable != 0;
  // No job value inverts the media direction here: it follows the back-print flag.
  t.backPrint = bJobBackPrint != 0 ? 1 : 0;
  t.mediaDirection = static_cast<std::uint32_t>(t.backPrint);
  t.runUpOrigin = POCXMMtoPulse(c.dbXRunLenAddByPassRight + dbUVRightDistance);
  t.runUpEnd = POCXMMtoPulse(c.dbXRunLenAddByPassLeft + dbUVLeftDistance);
  t.baseStep = POCGetEpson4HSelectBaseStep();
  if (c.bDoubleEpsonHead720Mode != 0) {
    t.headYDistances[0] = c.nHeadsYDistanceOffset;
    t.headYDistances[1] = c.nHeadsYDistanceOffset1;
    t.headYDistances[2] = c.nHeadsYDistanceOffset2;
  } else {
    t.headYDistances[0] = c.nHeadsYDistance1;
    t.headYDistances[1] = c.nHeadsYDistance2;
    t.headYDistances[2] = c.nHeadsYDistance3;
  }

  if (c.nInkStackType != 0 && c.nIsFlashBeforePrintMode == 0) {
    POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
    m_bInkStackDown.store(1);
    m_bInkStackProtect.store(0);
  }
  if (IsStation(type) && Drying(c)) {
    const bool back = bJobBackPrint != 0;
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nPositivePrintDryingSignal, back ? 0 : 1);
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nReversePrintDryingSignal, back ? 1 : 0);
  }
  if (type == kRotaryMachine) {
    m_nTurnAroundLayer.store(1);
    m_llRotateXStepCount.store(0);
    if ((job.nReCurPrintTimes == 1 && job.ptdPrintType == PRINT_TYPE_NORMAL) ||
        job.ptdPrintType != PRINT_TYPE_NORMAL) {
      POCStopMotor(kMotorY, 3);
      POCWaitMotoStop(kMotorY, kShortWaitSeconds);
      POCMotorYRunLen(0, kEndless,
                      Speed32(POCYMMtoPulse(c.dbYMoveSpeed[action::SpeedSlot(c.wXPrintSpeedIndex)], 1, 0)), 0,
                      0, 0);
    }
  }
  return ActionAllocChannels(t);
}

// The main loop: a record, then its command, until the end command has run or the job stops.
void CCorvanePoc::ActionLoop(ActionThread& t) {
  for (;;) {
    if (ActionStopped()) return;
    if (!ActionNextRecord(t)) return;
    ActionStep step = ActionStep::kAgain;
    while (step == ActionStep::kAgain) {
      if (!ActionWaitShortBreak(t)) return;
      m_bIsUSBBreak.store(0);
      step = ActionCommand(t);
    }
    if (step == ActionStep::kLeave) return;
    if (t.finished) {
      PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess JUMP!");
      ActionFinalMediaRun(t);
      return;
    }
  }
}

// A short break holds the job while the status stays 2; false (10034) when it leaves 2 meanwhile.
bool CCorvanePoc::ActionWaitShortBreak(ActionThread& t) {
  while (m_nUSBStatus.load() == 2) {
    if (POCGetPrinterStatus() != PRINTER_STATUS_PRINTING || m_bIsExitSoft.load() != 0) {
      t.code = pocerror::kPause;
      return false;
    }
    platform::clock::Sleep(action::kLoopSleepMs);
  }
  return true;
}

CCorvanePoc::ActionStep CCorvanePoc::ActionCommand(ActionThread& t) {
  switch (t.record.nCommand) {
    case COMMAND_BEGIN:
      return ActionBegin(t);
    case COMMAND_PRINT:
      return ActionPrint(t);
    case COMMAND_END:
      return ActionEnd(t);
    case COMMAND_SMALL_JUMPWHITE:
      return ActionSmallJumpWhite(t);
    case COMMAND_WHITEINK_YMOTOBACK:
      return ActionWhiteInkReturn(t);
    case COMMAND_IN_JUMPWHITE:
      ActionInJumpWhite();
      return ActionStep::kNext;
    case COMMAND_OUT_JUMPWHITE:
      ActionOutJumpWhite(t);
      return ActionStep::kNext;
    default:
      return ActionStep::kNext;
  }
}

// The end command: curing, lamps and spitting off, then repeat, cycle or complete.
CCorvanePoc::ActionStep CCorvanePoc::ActionEnd(ActionThread& t) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  __TASK_PARAM_TO_PRINT& job = stTaskParam;
  PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess COMMAND_END!");
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  if (c.bUVLightEnalbe != 0 || LampOutputs(c)) {
    if (POCPrintFinishUVHot(t.record.nPrintOriginPulse, t.record.nPrintEndPulse, t.record.wDirection,
                            static_cast<int>(t.mediaDirection)) == 0) {
      POCCallBackCancelPrinting();
      return ActionStep::kLeave;
    }
  }
  POCSetUVLightEnable(0, 0, 0);
  POCSetFlashSwitch(0, c.wflashFrequency);
  action::EndInput e;
  e.machineType = c.nSpecialPrinterType;
  e.rePrintCopys = job.nRePrintCopys;
  e.reCurPrintTimes = job.nReCurPrintTimes;
  e.cyclePrintCopys = job.dwCyclePrintPrintCopys;
  e.cycleCurPrintTimes = job.dwCyclePrintCurPrintTimes;
  e.cycleSwitch = m_bCyclePrint.load() != 0;
  std::atomic_ref<std::int32_t> done(job.nPrintDoneNum);
  switch (action::DecideJobEnd(e)) {
    case action::JobEnd::kRepeat:
      if (action::CleanBetweenCopies(c.nCleaningPrintIntervalMode, t.autoClean, c.wCleaningPrintNumInterval,
                                     job.nReCurPrintTimes)) {
        POCWaitMotoStop(kMotorX, kShortWaitSeconds);
        POCAutoCleanPrinting();
      }
      done.store(t.record.nDoneCopies);
      t.repeatDue = true;
      break;
    case action::JobEnd::kCycle:
      done.store(t.record.nDoneCopies);
      t.cycleDue = true;
      break;
    case action::JobEnd::kComplete:
      if (Drying(c)) {
        POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nPositivePrintDryingSignal, 0);
        POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nReversePrintDryingSignal, 0);
      }
      POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE);
      POCWritePowerFailureRecoveryPrintingPrintInformation(t.record.nPassIndex, PRINTER_STATUS_JOB_DONE, 0);
      m_bPowerFailureResume.store(0);
      break;
  }
  t.finished = true;
  return ActionStep::kNext;
}

// The media run after the last command, by machine type.
void CCorvanePoc::ActionFinalMediaRun(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const std::uint32_t speed = PrintYSpeed();
  const int type = c.nSpecialPrinterType;
  auto run = [&](std::uint32_t direction, double mm) {
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    const auto pulses = static_cast<std::uint32_t>(std::max(0.0, std::trunc(POCYMMtoPulse(mm, 1, 0))));
    POCMotorYRunLen(direction, pulses, speed, 0, 0, 0);
  };
  if (type == kStationTableMachine || type == kDoubleStationMachine) {
    if (c.dwPrintedAutoStep != 0 && job.nRePrintCopys == job.nReCurPrintTimes &&
        m_nTaskListTaskNum.load() <= 2) {
      run(t.mediaDirection, c.dwPrintedAutoStep);
    } else if (job.ptdPrintType == PRINT_TYPE_NORMAL) {
      const _VUNT_Prn_Image_Info& h = stPrnImageInfo;
      const float inch = 25.4f;
      const double printedMM =
          h.dwYDpi == 0 ? 0.0 : static_cast<double>(h.dwHeight) / (static_cast<double>(h.dwYDpi) / inch);
      if (printedMM >= c.stSignalPrintParam.dbLimitImageHeight)
        run(t.mediaDirection == 0 ? 1u : 0u, c.stSignalPrintParam.dbPrintCompletionRollbackLenght);
    }
  } else if (type == kStencilMachine) {
    run(0, c.dwPrintedAutoStep);
  } else if (c.dwPrintedAutoStep != 0 && !t.repeatDue) {
    run(0, c.dwPrintedAutoStep);
  }
}

// The exit sequence: every path out of the thread runs it.
void CCorvanePoc::ActionExit(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  // 1-3. The code, statistics, progress byte; the gate open.
  ActionExitVerdict(t);
  std::atomic_ref<std::int32_t>(m_nWriteEnable).store(1);
  // 4.
  ActionReleaseRing();
  // 5. Parking.
  JobParking(t);
  // 6. A completed job waits until the scheduler has taken it (7). The wait also ends when nobody can
  // take it: the link lost, the printer offline, or the object shutting down.
  t.channels.reset();
  t.record.nChannelShift = nullptr;
  const bool completed = t.finished && job.ptdPrintType == PRINT_TYPE_NORMAL && !t.repeatDue && !t.cycleDue;
  if (completed) {
    for (;;) {
      const std::uint32_t s = POCGetPrinterStatus();
      if (s == PRINTER_STATUS_JOB_DONE_SEEN || s == PRINTER_STATUS_READY || s == PRINTER_STATUS_CANCEL ||
          s == PRINTER_STATUS_OFFLINE || !Connected() || m_nUSBStatus.load() == 0 ||
          m_bIsExitSoft.load() != 0)
        break;
      platform::clock::Sleep(action::kDoneWaitMs);
    }
  }
  // 7. The job is over for the job start.
  m_bJobActive.store(0);
  m_bIsEndActionProcessThread.store(1);
  if (!platform::SetProcessPriority(platform::ProcessPriority::kNormal))
    PocLog(LOG_LEVEL_ERROR, "normal priority refused (error %u)", platform::LastError());
  PocLog(kLogEnd, "End DoThreadNormalPrintActionProcess!");
  const DataWaits w = JobDataWaits();
  PocLog(kLogGeneral,
         "action thread: data waits after the first pass: gate %d, empty ring %d, %llu ms; write thread "
         "lead over %d passes: min %d, mean %.2f, max %d",
         w.gateWaits, w.ringWaits, static_cast<unsigned long long>(w.waitMs), w.leadSamples, w.leadMin,
         w.leadMean, w.leadMax);
  // 8. The final status.
  auto waitFlag = [&](const std::atomic<std::int32_t>& flag) {
    while (flag.load() != 1 && m_bIsExitSoft.load() == 0) platform::clock::Sleep(action::kDoneWaitMs);
  };
  const int type = c.nSpecialPrinterType;
  const int printType = static_cast<int>(job.ptdPrintType);
  if (printType == 12 || printType == 13) {
    waitFlag(m_bIsXRepositionOut);
    m_bSkipFlashBeforePrint.store(0);
    POCSetPrinterStatus(PRINTER_STATUS_READY);
  } else {
    waitFlag(m_bIsXRepositionOut);
    waitFlag(m_bYRepositionExit);
    action::FinalInput f;
    f.repeatDue = t.repeatDue;
    f.cycleDue = t.cycleDue;
    f.machineType = type;
    f.multiplePrintMode = c.stSignalPrintParam17.nMultiplePrintMode;
    f.xRepositionMode = c.nIPrintEndXRepositionMode;
    if (!t.repeatDue && !t.cycleDue) JobBottleRowReset();
    if (action::FinalStatusOf(f).endSignal) POCPrintEndSignal();
    f.cancelledAtSignal = (t.repeatDue || t.cycleDue) && POCGetPrinterStatus() == PRINTER_STATUS_CANCEL;
    const action::FinalState s = action::FinalStatusOf(f);
    m_bSkipFlashBeforePrint.store(s.skipFlash);
    POCSetPrinterStatus(s.status);
  }
  // 9. Outputs off.
  if (LampOutputs(c) && Connected()) POCSetUVLightSignal(0);
  if (c.nHeatingMode == 1) POCSetHeatingModeSW(0);
  if (c.nSuckWindMode == 1) POCSetSuckWindSignal(0);
  if (IsStation(type)) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetMainReg4Bits(0);
  }
  PocLog(kLogThread, "结束正常打印运动线程!");
}
