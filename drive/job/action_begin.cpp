// The begin command, the first record of every job and of every repeat copy: heating and suction on,
// the preparation threads that home or position the carriage, the media and the Z axis and spit the
// heads (each with a busy flag it clears itself), the machine-specific pre-moves, the carriage to the
// start of the first pass, the lamp outputs on.
#include <algorithm>
#include <cmath>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/action_rules.h"
#include "drive/job/action_thread.h"
#include "drive/job/job_thread_rules.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"

using namespace corvane::motion;
namespace action = corvane::action;

namespace {

// Used only while step 7 waits for the carriage homing; the other polls in this code sleep
// action::kLoopSleepMs.
constexpr std::uint32_t kBusyPollMs = 100;
constexpr std::uint32_t kRowSwitchSettleMs = 150;

// The accepted words are two pairs that differ only in bit 15. ThreeBoards takes just the 0x103
// pair, so type 1 with 0x102 gets the special Y reposition of step 6 but not the special
// positioning of step 7.
bool FourKindBoards(std::uint16_t w) { return w == 0x103 || w == 0x8103 || w == 0x102 || w == 0x8102; }
bool ThreeBoards(std::uint16_t w) { return w == 0x103 || w == 0x8103; }

}  // namespace

// The row-switching outputs of the bottle machines: all five with the mode, else the first.
void CCorvanePoc::RowSwitchOutputs(int bOn) {
  const __PARAMS_SIGNAL_PRINT_PARAM_9& b = stPocPrintParam.stSignalPrintParam9;
  // Switched in every mode; mode 0 returns before the other four are touched.
  POCSetSingleInkPumpSwitch(b.nSwitchingMotoSignal, bOn);
  if (b.nSwitchingMotoSignalMode == 0) return;
  for (int s :
       {b.nSwitchingMotoSignal2, b.nSwitchingMotoSignal3, b.nSwitchingMotoSignal4, b.nSwitchingMotoSignal5})
    POCSetSingleInkPumpSwitch(s, bOn);
}

// Gives kLeave when the action is stopped before the first move or step 14 cancels the job, kAgain
// when the raster position cannot be read although the board is connected, and kNext once the lamp
// step is reached.
CCorvanePoc::ActionStep CCorvanePoc::ActionBegin(ActionThread& t) {
  PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess COMMAND_BEGIN!");
  std::uint16_t time = 0;
  if (POCGetBoardSystemTime(&time) != 0)
    PocLog(kLogGeneral, "动作处理,打印前板卡运行的时间:%d", time);
  else
    PocLog(kLogGeneral, "动作处理,打印前板卡运行的时间失败");
  const int type = stPocPrintParam.nSpecialPrinterType;
  // The data wait holds a pass until the write thread counts more passes than are printed; the passes
  // that a resumed job skips count as written, so they count as printed too.
  m_nPrintedPass.store(static_cast<std::int32_t>(corvane::job::ResumedPassesPrinted(JobResumeState())));
  POCStopMotor(kMotorX, 0);
  if (type != kRotaryMachine) POCStopMotor(kMotorY, 3);
  // Checked before heating and suction are switched on, so an action stopped this early leaves
  // those outputs as they were.
  if (ActionStopped()) return ActionStep::kLeave;
  POCSetHeatingModeSW(1);
  POCSetSuckWindSignal(1);
  POCSetPrintEndSignal(0);
  ActionBeginPreparation(t);
  // The waits of the preparation also end when the job stops, so its return does not prove that
  // the threads have finished. This check stands between that and the first carriage move.
  if (ActionStopped()) return ActionStep::kLeave;
  POCSetFlashSwitch(0, stPocPrintParam.wflashFrequency);
  return ActionBeginFirstMove(t);
}

// Steps 5 to 12: the preparation threads, the bottle row switch, their wait and the media pre-moves.
void CCorvanePoc::ActionBeginPreparation(ActionThread&) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const bool four = FourKindBoards(c.wBoardsType);
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  const bool bottleMode = IsBottleMachine(type) && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1;
  // Either flag at zero is enough to suppress the plain Y reposition and positioning threads; the
  // special-action variants ignore it.
  const bool noYMargin = c.bYMarginWidthShowEnable == 0 || bJobYMarginEnable == 0;
  // 5.
  if ((type == 1 || type == 2 || type == 3 || type == 10) && four) {
    // The busy flag is raised before the thread is created. Set afterwards, it could overwrite the
    // thread's own clearing, and a waiter would then hang until the job stops.
    m_bXBackToOriginBusy.store(1);
    CreateThreadXBackToOrigin();
  } else {
    m_bXBackToOriginBusy.store(0);
  }
  // 6.
  if (((type == 1 || type == 3 || type == 6 || type == 10) && four) || type == 2 ||
      ((type == kStationTableMachine || type == kLimitStationMachine) && normal)) {
    // Type 2 comes here with any board word, types 1, 3, 6 and 10 only with the four known ones.
    // With other boards those types fall through to the plain reposition, if the Y margin is in
    // use.
    m_bYRepositionBeforePrintBusy.store(1);
    CreateThreadYRepositionBeforePrintAndSpecialAction();
  } else if (!(type == kDoubleStationMachine || bottleMode || noYMargin)) {
    m_bYRepositionBeforePrintBusy.store(1);
    CreateThreadYRepositionBeforePrint();
  }
  // 7.
  if ((type == 3 || type == 10) && four) {
    while (m_bXBackToOriginBusy.load() != 0 && !JobStopped()) platform::clock::Sleep(kBusyPollMs);
    // Preset to 1 so that a failed read counts as retained: output 4 is switched off only after a
    // successful read of 0. Step 14 later waits for this same output to go off.
    int retained = 1;
    if (POCGetRetentionInput(&retained) != 0 && retained == 0) POCSetInkPumpSwitch(4, 0);
    m_bYPositioningBusy.store(1);
    CreateThreadYPositioningAndSpecialAction();
  } else if ((type == 1 && ThreeBoards(c.wBoardsType)) || type == 2 ||
             ((type == kStationTableMachine || type == kLimitStationMachine ||
               type == kDoubleStationMachine) &&
              normal) ||
             type == kBackPrintOutputMachine) {
    m_bYPositioningBusy.store(1);
    CreateThreadYPositioningAndSpecialAction();
  } else if (!(bottleMode || noYMargin)) {
    m_bYPositioningBusy.store(1);
    CreateThreadYPositioning();
  }
  // 8.
  if (c.nWaitYPositionMode == 1)
    while (m_bYPositioningBusy.load() != 0 && !JobStopped()) platform::clock::Sleep(action::kLoopSleepMs);
  // 9.
  if (c.nIsFlashBeforePrintMode == 2) m_bSkipFlashBeforePrint.store(0);
  // Mode 2 has just cleared the skip flag, so it flashes on every begin; other modes follow the
  // value the flag already holds. Step 11 also looks at this flag.
  if (m_bSkipFlashBeforePrint.load() == 0) {
    m_bFlashBeforePrintBusy.store(1);
    CreateThreadFlashBeforePrint();
  }
  // 10, 11.
  if (bottleMode) {
    __PARAMS_SIGNAL_PRINT_PARAM_9& b = c.stSignalPrintParam9;
    // Rows change on the first copy of each group: with nMultipleRowsPrintNum = 3 on copies 1, 4
    // and 7, as (4 - 1) % 3 is 0. The test for zero must stay ahead of the remainder, which would
    // otherwise divide by zero.
    if (b.bSwitchModelsMoveEnable != 0 && job.nRePrintCopys != 1 && b.nMultipleRowsPrintNum != 0 &&
        (job.nReCurPrintTimes - 1) % b.nMultipleRowsPrintNum == 0) {
      RowSwitchOutputs(0);
      platform::clock::Sleep(kRowSwitchSettleMs);
      // The mode is 0 only for the duration of the Y move and then goes back to 1. b refers to the
      // shared parameters, so other readers see the change, while bottleMode was fixed at entry
      // and does not.
      b.nCurSpecialPrinterMode = 0;
      if (c.nYLocateMode == 3) POCSetCurYPositionPulse(m_nBottleYPulse.load());
      POCWineBottleYMoveToPosition(b.dbSwitchModelsMoveYLen, 1, 1);
      b.nCurSpecialPrinterMode = 1;
      POCSetSingleInkPumpSwitch(b.nSwitchingMotoSignal, 1);
      platform::clock::Sleep(kRowSwitchSettleMs);
    }
  } else if (c.nLiftingMode == 1 &&
             (m_bSkipFlashBeforePrint.load() == 0 ||
              (type == kRotaryMachine && c.stSignalPrintParam17.nMultiplePrintMode == 0))) {
    // Not reached in bottle mode. Otherwise Z is positioned when the heads flash in this begin, or
    // on a rotary machine with nMultiplePrintMode 0 even without a flash.
    m_bIsZPositioning.store(1);
    CreateThreadZPositioning();
  }
  // 12.
  while ((m_bFlashBeforePrintBusy.load() != 0 || m_bIsZPositioning.load() != 0 ||
          m_bYPositioningBusy.load() != 0) &&
         !JobStopped())
    platform::clock::Sleep(action::kLoopSleepMs);
  // Flash, Z and Y positioning are idle here unless the job was stopped. The Y reposition thread
  // may still be running; step 19 waits for it.
  POCPrintbeforeMoveY();
}

// Steps 14 to 20: hand-shakes, the first carriage move, the wait for every preparation, the lamps.
CCorvanePoc::ActionStep CCorvanePoc::ActionBeginFirstMove(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const __PARAMS_PASS_INFO& r = t.record;
  const int type = c.nSpecialPrinterType;
  // 14.
  if ((type == 1 || type == 3 || type == 10) && FourKindBoards(c.wBoardsType)) {
    int on = 1;
    // Ends when output 4 reads off, when the read fails or when the connection is lost. Only a
    // stopped job takes the cancel path, which switches the output off itself.
    while (Connected() && POCGetInkPumpSwitch(4, &on) != 0 && on != 0) {
      if (JobStopped()) {
        POCCallBackCancelPrinting();
        POCSetInkPumpSwitch(4, 0);
        return ActionStep::kLeave;
      }
      platform::clock::Sleep(action::kLoopSleepMs);
    }
  }
  if (type == kSignalMachine && job.nRePrintCopys > 1) {
    // The output stays on until the test paper input leaves its bTestPaperPolarity level. It is
    // dropped after the loop on every way out, including a stop or a failed read.
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam19.nPrintBeginSignal, 1);
    int level = c.bTestPaperPolarity;
    while (Connected() && POCGetTestPaperStatus(&level) != 0 && level == c.bTestPaperPolarity &&
           !JobStopped())
      platform::clock::Sleep(action::kLoopSleepMs);
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam19.nPrintBeginSignal, 0);
  }
  // 15, 16.
  const std::int64_t first =
      r.bStartAtZero == 0 ? std::max<std::int64_t>(std::int64_t{r.nPrintOriginPulse} - t.runUpOrigin, 0) : 0;
  std::int32_t raster = 0;
  // Without a position no run length can be worked out, so a connected board gives kAgain before
  // the carriage moves. When disconnected, the code goes on with raster 0.
  if (POCGetXRasterPosition(&raster) == 0 && Connected()) return ActionStep::kAgain;
  const std::int64_t pulse = POCXOptictoPulse(raster);
  const std::uint32_t speed = Speed32(POCXMMtoPulse(c.dbXMoveSpeedReposition));
  // Direction 0 raises the X position and 1 lowers it. The clamp turns a negative length into 0
  // and keeps a long one from wrapping when narrowed to 32 bits.
  auto move = [&](std::uint32_t direction, std::int64_t length) {
    POCMotorXRunLen(direction, static_cast<std::uint32_t>(std::clamp<std::int64_t>(length, 0, 0xFFFFFFFEll)),
                    speed, 0, 0);
  };
  // 17.
  if (type == kStationTableMachine || type == kLimitStationMachine || type == kDoubleStationMachine) {
    if (action::StationFirstMoveToEndSide(c.nPrinterOriginPos, r.nJobDirectionMode)) {
      // Negative while the carriage is short of the end plus its run-up: at pulse 1000 with end
      // 5000 and run-up 300 the run is -4300, so it moves up by 4300.
      const std::int64_t run = pulse - r.nPrintEndPulse - t.runUpEnd;
      PocLog(kLogGeneral,
             "动作处理,首次移动X：dwJetCarPosi = %ld,dwJetCarPosiPulse = %ld,nEndPos = "
             "%ld,lXRunLenAddByPassEnd = %ld",
             static_cast<long>(raster), static_cast<long>(pulse), static_cast<long>(r.nPrintEndPulse),
             static_cast<long>(t.runUpEnd));
      // A carriage already inside the run-up stays.
      if (run < 0) move(0, -run);
    } else {
      const std::int64_t run = pulse - r.nPrintOriginPulse - t.runUpOrigin;
      PocLog(kLogGeneral,
             "动作处理,首次移动X：dwJetCarPosi = %ld,dwJetCarPosiPulse = %ld,nOriginPos = "
             "%ld,lXRunLenAddByPassOrigin = %ld",
             static_cast<long>(raster), static_cast<long>(pulse), static_cast<long>(r.nPrintOriginPulse),
             static_cast<long>(t.runUpOrigin));
      if (run > 0)
        move(1, run);
      else
        move(0, -run);
    }
  } else if (type == kRotaryMachine) {
    ActionBeginRotarySetUp();
  } else if (type == kDirectionMachine) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetHeadReg4120(0);
    // A relative move: the margin itself is the length, whatever the current position, and a
    // negative sum runs the other way.
    const std::int64_t run = POCXMMtoPulse(c.dbXMarginWidth + c.dbXMarginWidthOffset);
    move(run > 0 ? 0 : 1, std::llabs(run));
    POCWaitMotoStop(kMotorX, kLongWaitSeconds);
  } else {
    action::FirstMoveInput f;
    f.printDirectionWord = nPrintDirection;
    f.directionMode = c.nDirectionMode;
    f.jobDirectionMode = r.nJobDirectionMode;
    f.originPos = c.nPrinterOriginPos;
    f.recordDirection = r.wDirection;
    // The origin-side target is the origin less its run-up, never below 0: origin 500 with run-up
    // 800 gives 0, as does a record with bStartAtZero set.
    const std::int64_t target =
        action::FirstMoveToEndSide(f) ? std::int64_t{r.nPrintEndPulse} + t.runUpEnd : first;
    const std::int64_t run = target - pulse;
    if (run > 0)
      move(0, run);
    else
      move(1, pulse - target);
    PocLog(kLogGeneral, "动作处理,首次移动X：,RunLength = %08X", static_cast<unsigned>(std::llabs(run)));
  }
  // 18.
  if (!(type == kRotaryMachine && bRotatePrint != 0)) {
    POCWaitMotoStop(kMotorX, kLongWaitSeconds);
    if (POCGetXRasterPosition(&raster) == 0 && Connected()) return ActionStep::kAgain;
    PocLog(kLogGeneral, "动作处理,首次移动小车当前光栅= %ld", static_cast<long>(raster));
  }
  // 19.
  while ((m_bYPositioningBusy.load() != 0 || m_bYRepositionBeforePrintBusy.load() != 0 ||
          m_bFlashBeforePrintBusy.load() != 0 || m_bIsZPositioning.load() != 0) &&
         !JobStopped())
    platform::clock::Sleep(action::kLoopSleepMs);
  // 20.
  if (type == kRotaryMachine) {
    // Writes 0 explicitly when the lamp is not enabled or a varnish row is being printed, whereas
    // the other machines only ever switch their lamps on here.
    POCSetUVLightEnable17(
        c.stSignalPrintParam17.bUVLightOpenEnable == 1 && m_bRowVarnishLayer.load() == 0 ? 1 : 0);
  } else if (c.stSignalParam.nLeftUVLightSignal != 0 || c.stSignalParam.nRightUVLightSignal != 0) {
    POCSetUVLightSignal(1);
  }
  return ActionStep::kNext;
}

// The rotary carriage set-up of step 17: the carriage to the object's margin at the axial speed, the
// ink stack to the heights of the first layer row. Later copies of a normal job start where the last
// ended.
void CCorvanePoc::ActionBeginRotarySetUp() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const std::uint16_t head = c.stVersionManagerParam.wHeadType;
  const bool first = job.nReCurPrintTimes == 1;
  std::int32_t at = 0;
  POCGetCurXPositionPulse(&at);
  POCWaitMotoStop(kMotorInkStack, kLongWaitSeconds);
  double mm = c.dbXMarginWidth + c.dbXMarginWidthOffset;
  if (first) {
    if (head != 0x201 && head != 0x202) POCMotorInkStackRunLen(1, kEndless, 0, 0);
    if (job.ptdPrintType == PTD_CIRCUMFERENCE) {
      // The calibration pattern starts after the job's X offset (its largest channel offset).
      const double dpi = (head == 0x201 || head == 0x104) ? 600.0 : head == 0x202 ? 300.0 : 360.0;
      // Converts the offset from dots to millimetres at the head's own resolution: 300 dots on
      // head 0x201 are 300 / 600 * 25.4 = 12.7 mm.
      mm += nHorOffsetMaxA / dpi * 25.4;
    } else if (bRotatePrint != 0) {
      // Starts ahead of the margin by the acceleration distance and 5 mm more: a distance of 20
      // puts the start 25 mm before it.
      mm -= dbJobXAcceDistance + 5;
    }
  } else if (static_cast<int>(job.ptdPrintType) == 1) {
    // Each later copy starts one inch further on, less 1 mm: copy 3 adds 3 * 25.4 - 1 = 75.2 mm.
    mm += job.nReCurPrintTimes * 25.4f - 1;
  }
  // Later copies of other job types start no new run and only pass through the two waits at the
  // end.
  if (first || static_cast<int>(job.ptdPrintType) == 1) {
    const std::int64_t target = std::int64_t{POCXMMtoPulse(mm)} -
                                POCXMMtoPulse(POCXPixeltoMM(wFirstPassShift)) + POCGetPassPositionOffset(0);
    const std::int64_t d = target - at;
    PocLog(kLogGeneral, "动作处理,首次移动X：,dir = %d,RunLength = %08X", d < 0 ? 1 : 0,
           static_cast<unsigned>(std::llabs(d)));
    // Adds the absolute distance, so runs in both directions increase the count.
    m_llRotateXStepCount.fetch_add(std::llabs(d));
    POCMotorXRunLen(d < 0 ? 1 : 0,
                    static_cast<std::uint32_t>(std::min<std::int64_t>(std::llabs(d), 0xFFFFFFFEll)),
                    XSpeedAt(c.wYPrintSpeedIndex), 0, 0);
    // The first copy gives 0 as the starting height, later ones the height stored for the row.
    POC17MotorInkStackRun(first ? 0 : m_nRowInkStackFrom.load(), m_nRowInkStackTo.load());
  }
  // Both axes are at rest on return, or their waits have ended, which is why step 18 can leave out
  // its own wait when bRotatePrint is set.
  POCWaitMotoStop(kMotorX, kLongWaitSeconds);
  POCWaitMotoStop(kMotorInkStack, kLongWaitSeconds);
}
