// The action thread of the calibration and test patterns: the normal action thread's loop over the
// pass-record ring in a reduced form. Its begin command moves media and Z itself and puts the carriage
// before the first pass; its end command sets 6 (22 for a further copy) with no curing, cleaning or
// cycle; the print command is in test_print_command.cpp. Every exit path homes the carriage and
// leaves status 1, at normal priority.
#include "drive/job/test_action_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "common/log_client.h"
#include "drive/job/action_rules.h"
#include "drive/job/test_action_rules.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/process_priority.h"

using namespace corvane::motion;
namespace action = corvane::action;
namespace testaction = corvane::testaction;

namespace {

constexpr char kTestActionName[] = "DoThreadTestPrintActionProcess";

// The begin command switches the lamp signal on and the exit switches it off under this same test.
bool LampOutputs(const __POC_PRINT_PARAM& c) {
  return c.stSignalParam.nLeftUVLightSignal != 0 || c.stSignalParam.nRightUVLightSignal != 0;
}
// Types for which the begin command moves no paper and picks the first carriage move by the
// station rule.
bool Station(int type) { return type == 5 || type == 13 || type == 15; }
// Motor lengths are unsigned 32-bit. Without the clamp a length of -1 would wrap to 4294967295;
// here it becomes 0, and larger values stop at 0xFFFFFFFE.
std::uint32_t Length32(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFEll));
}

}  // namespace

// Runs one test print from start to exit. The state of the run lives in a local TestActionThread
// handed to the start, loop and exit steps, so nothing in it carries over to the next pattern.
void CCorvanePoc::DoThreadTestPrintActionProcess() {
  // Tests of the data path consume the ring themselves: a scripted stand-in takes the thread's place.
  if (m_StubTrace.Scripted(kTestActionName)) {
    ActionBodyStub(kTestActionName);
    return;
  }
  // Marks the thread as running; TestActionExit sets the flag back to 1 as its very last act.
  m_bIsEndActionProcessThread.store(0);
  pthread_setname_np(pthread_self(), "test action");
  TestActionThread t;
  RunActionGuarded(
      "test action thread", t, [&] { return TestActionStart(t); }, [&] { TestActionLoop(t); },
      [&] { TestActionExit(t); });
}

// Prepares what stays fixed for the whole run: clean interval, run-ups, base step and head
// distances. It then puts the ink stack down, starts the rotary object and returns whether the
// channel allocation succeeded.
bool CCorvanePoc::TestActionStart(TestActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  m_bJumpWhiteMoveXPending.store(0);
  t.cleanInterval = testaction::CleanInterval(c.wCleaningPrintCountInterval, nPrintDirection);
  t.autoClean = c.bAutoCleanEnable != 0;
  // Each run-up is the configured run length plus the UV lamp distance of that side, converted to
  // pulses: the right side serves the origin end, the left side the pass end.
  t.runUpOrigin = POCXMMtoPulse(c.dbXRunLenAddByPassRight + dbUVRightDistance);
  t.runUpEnd = POCXMMtoPulse(c.dbXRunLenAddByPassLeft + dbUVLeftDistance);
  t.baseStep = POCGetEpson4HSelectBaseStep();
  testaction::DistanceInput d;
  d.mode720 = c.bDoubleEpsonHead720Mode != 0;
  d.offsets[0] = static_cast<std::int16_t>(c.nHeadsYDistanceOffset);
  d.offsets[1] = static_cast<std::int16_t>(c.nHeadsYDistanceOffset1);
  d.offsets[2] = static_cast<std::int16_t>(c.nHeadsYDistanceOffset2);
  d.printType = static_cast<int>(stTaskParam.ptdPrintType);
  d.dataMode = c.nDataMode;
  d.whiteInkShown = c.bWhiteInkCtrlShowEnable != 0;
  d.colours = c.wColorNumber;
  d.headType = c.stVersionManagerParam.wHeadType;
  d.media[0] = c.nHeadsYDistance1;
  d.media[1] = c.nHeadsYDistance2;
  d.media[2] = c.nHeadsYDistance3;
  // Computed once here, so the media steps of later passes all work from the same three distances.
  testaction::HeadDistances(d, t.headYDistances);

  // The stack has to be down before the carriage travels, so the move is waited for before the
  // down flag is set and the protect flag cleared.
  if (c.nInkStackType != 0) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
    m_bInkStackDown.store(1);
    m_bInkStackProtect.store(0);
  }
  // The object starts turning here with an endless Y run. The begin command deliberately leaves
  // that motor alone, and TestActionExit stops it.
  if (c.nSpecialPrinterType == kRotaryMachine)
    POCMotorYRunLen(0, kEndless,
                    Speed32(POCYMMtoPulse(c.dbYMoveSpeed[action::SpeedSlot(c.wXPrintSpeedIndex)], 1, 0)), 0,
                    0, 0);
  PocLog(kLogThread, "开始测试打印运动线程!");
  return ActionAllocChannels(t);
}

// Takes records until a stop, a failed fetch, a step that asks to leave or the end record. The
// stop is tested before each fetch, so no further record is begun after it.
void CCorvanePoc::TestActionLoop(TestActionThread& t) {
  for (;;) {
    if (ActionStopped()) return;
    if (!ActionNextRecord(t)) return;
    ActionStep step = ActionStep::kNext;
    switch (t.record.nCommand) {
      case COMMAND_BEGIN:
        step = TestActionBegin(t);
        break;
      case COMMAND_PRINT:
        step = TestActionPrint(t);
        break;
      case COMMAND_END:
        TestActionEnd(t);
        break;
      default:
        break;  // the test data thread writes no other record
    }
    if (step == ActionStep::kLeave) return;
    if (t.finished) {
      // Reached only through the end record; a stopped or failed run returns above and skips this
      // media feed.
      TestActionFinalMediaRun();
      return;
    }
  }
}

// Readies the machine for the first pass: motors stopped, suction on, media and Z placed, carriage
// moved to its starting side and lamps on last. A stop or a Z failure returns kLeave, which ends
// the loop before any pass is printed.
CCorvanePoc::ActionStep CCorvanePoc::TestActionBegin(TestActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  const int type = c.nSpecialPrinterType;
  PocLog(kLogGeneral, "DoThreadTestPrintActionProcess COMMAND_BEGIN!");
  // 1.
  m_nPrintedPass.store(0);
  POCStopMotor(kMotorX, 0);
  // The rotary machine is left out because its Y motor is already turning the object, started in
  // TestActionStart.
  if (type != kRotaryMachine) POCStopMotor(kMotorY, 3);
  POCSetSuckWindSignal(1);
  // 2. A busy flag left standing by an earlier job is cleared instead of waited for.
  if (m_bFlashBeforePrintBusy.load() == 0) {
    // The flag is raised before the thread is created, so the wait further down cannot slip past
    // before the flash thread has begun.
    m_bFlashBeforePrintBusy.store(1);
    CreateThreadFlashBeforePrint();
  } else {
    m_bFlashBeforePrintBusy.store(0);
  }
  // 3.
  if (type == 2) POCBeforePrintSpecialAction();
  if (!Station(type)) POCMovePaperBeforePrint();
  // Types 9 and 14 in their mode 1 do no Z move here; every other combination must get 0 back from
  // it to go on.
  if (!((type == 9 || type == 14) && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1)) {
    const int z = POCMoveZBeforePrint();
    if (z != 0) {
      // The nonzero result is kept in t.code before leaving, so the reason for the failure
      // outlives this method.
      t.code = static_cast<std::uint32_t>(z);
      return ActionStep::kLeave;
    }
  }
  // 4, 5.
  if (ActionStopped()) return ActionStep::kLeave;
  POCSetFlashSwitch(0, c.wflashFrequency);
  // Flashing and Z positioning run alongside, and both must be finished before the carriage moves.
  // A job stop also ends the wait, so a busy flag that never clears cannot hold the thread.
  while ((m_bFlashBeforePrintBusy.load() != 0 || m_bIsZPositioning.load() != 0) && !JobStopped())
    platform::clock::Sleep(testaction::kBusyPollMs);
  POCSetFlashSwitch(0, c.wflashFrequency);
  POCPrintbeforeMoveY();
  // 6, 7.
  std::int32_t raster = 0;
  // Without a connection raster keeps its 0, and the first move is then computed as if the
  // carriage stood at position 0.
  if (Connected()) POCGetXRasterPosition(&raster);
  const std::int64_t pulse = POCXOptictoPulse(raster);
  const std::uint32_t speed = Speed32(POCXMMtoPulse(c.dbXMoveSpeedReposition));
  // Direction 0 raises the carriage position and direction 1 lowers it; the length goes through
  // Length32, so callers must choose the direction by the sign themselves.
  auto move = [&](std::uint32_t direction, std::int64_t length) {
    POCMotorXRunLen(direction, Length32(length), speed, 0, 0);
  };
  if (Station(type)) {
    if (action::StationFirstMoveToEndSide(c.nPrinterOriginPos, r.nJobDirectionMode)) {
      const std::int64_t run = pulse - r.nPrintEndPulse - t.runUpEnd;
      PocLog(kLogGeneral,
             "首次移动X：dwJetCarPosi = %ld,dwJetCarPosiPulse = %ld,nEndPos = %ld,lXRunLenAddByPassEnd = %ld",
             static_cast<long>(raster), static_cast<long>(run), static_cast<long>(r.nPrintEndPulse),
             static_cast<long>(t.runUpEnd));
      // A negative run means the carriage is still short of the pass end plus run-up: at pulse
      // 1000, end 5000 and run-up 300, run is -4300 and the carriage goes up 4300. At or beyond
      // that point it stays where it is.
      if (run < 0) move(0, -run);
    } else {
      const std::int64_t run = pulse - r.nPrintOriginPulse - t.runUpOrigin;
      PocLog(
          kLogGeneral,
          "首次移动X：dwJetCarPosi = %ld,dwJetCarPosiPulse = %ld,nOriginPos = %ld,lXRunLenAddByPassOrigin = "
          "%ld",
          static_cast<long>(raster), static_cast<long>(run), static_cast<long>(r.nPrintOriginPulse),
          static_cast<long>(t.runUpOrigin));
      if (run > 0)
        move(1, run);
      else
        move(0, -run);
    }
  } else if (type == kRotaryMachine) {
    TestActionRotarySetUp(t, pulse);
  } else {
    // The run-up is taken off the origin but never below 0: origin 200 with a run-up of 500 starts
    // at 0. A record with bStartAtZero starts at 0 whatever its origin.
    const std::int64_t first =
        r.bStartAtZero == 0 ? std::max<std::int64_t>(std::int64_t{r.nPrintOriginPulse} - t.runUpOrigin, 0)
                            : 0;
    // On the end side the run-up is added beyond the pass end, so the carriage has that distance
    // to run before it comes to the printed span.
    const std::int64_t target = testaction::FirstMoveToEndSide(JobLayerValues().repeatMode, c.nDirectionMode,
                                                               r.nJobDirectionMode, c.nPrinterOriginPos)
                                    ? std::int64_t{r.nPrintEndPulse} + t.runUpEnd
                                    : first;
    const std::int64_t run = target > pulse ? target - pulse : pulse - target;
    move(target > pulse ? 0 : 1, run);
    PocLog(kLogGeneral, "首次移动X：,RunLength = %08X", static_cast<unsigned>(run));
  }
  // 8, 9.
  POCWaitMotoStop(kMotorX, kLongWaitSeconds);
  // The lamps go on only after the X wait above, once the carriage is in place. The rotary machine
  // has its own enable, which is also written as 0 when the lamp is not wanted.
  if (type == kRotaryMachine)
    POCSetUVLightEnable17(c.stSignalPrintParam17.bUVLightOpenEnable == 1 ? 1 : 0);
  else if (LampOutputs(c))
    POCSetUVLightSignal(1);
  return ActionStep::kNext;
}

// The rotary machine's first move: the carriage to the pattern's place along the object, the ink stack
// to its layer height.
void CCorvanePoc::TestActionRotarySetUp(TestActionThread&, std::int64_t pulse) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int printType = static_cast<int>(job.ptdPrintType);
  const std::uint16_t head = c.stVersionManagerParam.wHeadType;
  const bool ricoh = head == 513 || head == 514;
  const int copy = job.nReCurPrintTimes;
  const double margins = c.dbXMarginWidth + c.dbXMarginWidthOffset;
  auto inkStackUp = [&] {
    // Called for the first copy only, so later copies do not raise the stack again; head types 513
    // and 514 skip this run.
    if (!ricoh) POCMotorInkStackRunLen(1, kEndless, 0, 0);
  };
  // The stack may still be moving from an earlier command, so that run is waited out before a new
  // one is given.
  POCWaitMotoStop(kMotorInkStack, kLongWaitSeconds);
  double x = margins;
  bool evenMultiple = false;
  if (printType == 1 || printType == 6) {
    // Head status and head vertical: one print per index, side by side along the object.
    if (copy == 1) inkStackUp();
    const double w = printType == 6 ? 6.0 : (ricoh ? 0.0 : static_cast<double>(25.4f));
    double o = 0;
    // Copies 2 to 4 add the distance of their head, converted from 1/360 inch to mm. For print
    // type 6, copy 3 with nHeadsYDistance2 = 720 lands 2 * 6 + 50.8 = 62.8 mm beyond the margins.
    // Copy 1 and copies above 4 add no head distance.
    if (copy >= 2 && copy <= 4) {
      const int d[3] = {c.nHeadsYDistance1, c.nHeadsYDistance2, c.nHeadsYDistance3};
      o = d[copy - 2] * 25.4 / 360;
    }
    x = margins + (copy - 1) * w + o;
  } else if (copy == 1) {
    inkStackUp();
  } else {
    // In multiple-print mode the even copies begin from the far end of the image, whose position
    // is computed below.
    evenMultiple = c.stSignalPrintParam17.nMultiplePrintMode != 0 && copy % 2 == 0;
  }
  // The job's start offset in pixels is 0 for a pattern: it has no margin of its own.
  std::int64_t target = std::int64_t{POCXMMtoPulse(x)} + POCGetPassPositionOffset(0);
  if (evenMultiple) {
    // An interlace count of 0 is taken as 1, which keeps the division below valid.
    const int yr = std::max(nYInterlaceCount, 1);
    // The far end is the margin plus the image length: 1000 lines at an interlace count of 2 add
    // 500 pixels plus wStepOffsetBase. The pass position offset is subtracted here, whereas the
    // normal start adds it.
    target = static_cast<std::int64_t>(
        std::trunc(POCXMMtoPulse(margins + c.dbYBackPrintMarginWidthOffset) +
                   POCXPixeltoPulse(static_cast<double>(dwJobLines / yr + c.wStepOffsetBase)) -
                   POCGetPassPositionOffset(0)));
  }
  const std::uint32_t speed = Speed32(POCXMMtoPulse(c.dbXMoveSpeedReposition));
  if (target > pulse)
    POCMotorXRunLen(0, Length32(target - pulse), speed, 0, 0);
  else
    POCMotorXRunLen(1, Length32(pulse - target), speed, 0, 0);
  // The stack run is commanded before X is waited for, so the two moves can overlap. The first
  // copy counts its height from 0, later ones from the stored row height.
  POC17MotorInkStackRun(copy == 1 ? 0 : m_nRowInkStackFrom.load(), m_nRowInkStackTo.load());
  POCWaitMotoStop(kMotorX, kLongWaitSeconds);
  if (bRotatePrint != 0)
    PocLog(LOG_LEVEL_ERROR, "test print on a turned object: no axial run before the first pass");
  // Both axes must be at rest before the begin command goes on, otherwise the first pass could
  // print before the stack has its layer height.
  POCWaitMotoStop(kMotorInkStack, kLongWaitSeconds);
}

// Ends one copy. With nRePrintCopys at 3, copy 2 reports COPY_DONE and copy 3 JOB_DONE. Setting
// t.finished makes the loop run the final media feed and leave.
void CCorvanePoc::TestActionEnd(TestActionThread& t) {
  PocLog(kLogGeneral, "DoThreadTestPrintActionProcess COMMAND_END!");
  if (stPocPrintParam.nSpecialPrinterType == kRotaryMachine) POCSetUVLightEnable17(0);
  POCSetPrinterStatus(stTaskParam.nRePrintCopys > stTaskParam.nReCurPrintTimes ? PRINTER_STATUS_COPY_DONE
                                                                               : PRINTER_STATUS_JOB_DONE);
  t.finished = true;
}

void CCorvanePoc::TestActionFinalMediaRun() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // Types 5 and 15 do no final feed, and a configured length of 0 means none is wanted.
  if (c.nSpecialPrinterType == 5 || c.nSpecialPrinterType == 15 || c.dwPrintedAutoStep == 0) return;
  // The last pass may have left a media step running, and the feed must not be commanded on top of
  // it.
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  // Fractions of a pulse are dropped and a negative result becomes 0, since converting a negative
  // double to unsigned is undefined.
  const auto pulses =
      static_cast<std::uint32_t>(std::max(0.0, std::trunc(POCYMMtoPulse(c.dwPrintedAutoStep, 1, 0))));
  POCMotorYRunLen(0, pulses, PrintYSpeed(), 0, 0, 0);
}

// Shuts down in a fixed order: verdict, ring release, print signal off, motors at rest, carriage
// homed, outputs off, and only then the ready status. The next job relies on that order, because
// it may start as soon as it sees the status.
void CCorvanePoc::TestActionExit(TestActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = c.nSpecialPrinterType;
  // 1, 2.
  ActionExitVerdict(t);
  // 3.
  ActionReleaseRing();
  // 4, 5.
  POCStartPrintSignal(0, 0);
  // The endless rotary run never finishes by itself, so it has to be stopped before the Y wait
  // that follows.
  if (type == kRotaryMachine) POCStopMotor(kMotorY, 3);
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  if (c.bUVLightEnalbe != 0) POCSetUVLightEnable(0, 0, 0);
  // Puts flashing back to the operator's stored switch state where that switch is shown, and
  // otherwise turns it off.
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? m_bFlashSwitch.load() : 0, c.wflashFrequency);
  // 6, 7.
  POCReposition(0);
  // The channels are released here, and the record's shift pointer is cleared with them so that
  // t.record keeps no address past this point.
  t.channels.reset();
  t.record.nChannelShift = nullptr;
  // Homing runs on its own and reports through this flag. A program exit ends the wait too, so
  // closing the software does not hang on a carriage that never reports home.
  while (m_bIsXRepositionOut.load() != 1 && m_bIsExitSoft.load() == 0)
    platform::clock::Sleep(testaction::kHomingPollMs);
  // The outputs go off before the printer is handed back: a caller waiting for 1 starts the next
  // pattern at once, and its begin command switches them on again.
  if (LampOutputs(c)) POCSetUVLightSignal(0);
  POCSetSuckWindSignal(0);
  if (type == 2) POCSetInkPumpSwitch(7, 0);
  // A refusal is only logged: the run is over, and the printer must still be handed back.
  if (!platform::SetProcessPriority(platform::ProcessPriority::kNormal))
    PocLog(LOG_LEVEL_ERROR, "normal priority refused (error %u)", platform::LastError());
  PocLog(kLogThread, "结束测试打印运动线程!");
  // The status is set after all the hardware work, then the job is marked inactive, and the end
  // flag comes last, so whoever waits for that flag finds the other two already set.
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  m_bJobActive.store(0);
  m_bIsEndActionProcessThread.store(1);
}
