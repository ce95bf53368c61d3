// The end-of-job parking of the action thread's exit: the hand-shakes with outside equipment, the start
// signal, lamps and spitting off, the media homing and the carriage parking chosen by the reposition
// modes, the bottle machines' row switching and the type-8 media end move. A repeat or cycle copy due
// may leave the carriage where it is; a job that is over always homes it.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/action_rules.h"
#include "drive/job/action_thread.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"

using namespace corvane::motion;
namespace action = corvane::action;

namespace {

// How long the signal machine's print-end output is held on before it is dropped.
constexpr std::uint32_t kHandOverSettleMs = 1000;
constexpr std::uint32_t kRowSwitchSettleMs = 150;
constexpr std::uint32_t kSettleMs = 100;
constexpr std::uint32_t kYExitPollMs = 30;
constexpr int kMoveTries = 5;

// The mode is part of the test, so this turns false while JobBottleRowSwitch has it at 0 for the
// length of its media move.
bool BottleMode(const __POC_PRINT_PARAM& c) {
  return IsBottleMachine(c.nSpecialPrinterType) && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1;
}

}  // namespace

void CCorvanePoc::JobParking(ActionThread& t) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  // Either kind of copy counts here. The flags are still read apart below, because a rotary
  // machine stops turning for a cycle copy but not for a repeat copy alone.
  const bool due = t.repeatDue || t.cycleDue;
  // 1. Hand-shakes.
  if (normal && type == kBackPrintOutputMachine && bJobBackPrint != 0) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetOutputSwitch(4, 0);
  }
  if (normal && type == kSignalMachine && job.nRePrintCopys > 1) {
    // Under any status but the four below the output is left on and parking goes straight on. With
    // one of them it becomes a 1000 ms pulse, followed by the wait for the object to be removed.
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam19.nPrintEndSignal, 1);
    const std::uint32_t s = POCGetPrinterStatus();
    if (s == PRINTER_STATUS_CANCEL || s == PRINTER_STATUS_ERROR_STOP || s == PRINTER_STATUS_JOB_DONE ||
        s == PRINTER_STATUS_JOB_DONE_SEEN) {
      platform::clock::Sleep(kHandOverSettleMs);
      POCSetSingleInkPumpSwitch(c.stSignalPrintParam19.nPrintEndSignal, 0);
      // The object has been taken away once the sensor reads its polarity.
      for (;;) {
        // The board is fetched anew each round, so a lost link ends the wait. There is no time
        // limit: the sensor, the lost link or the software's exit ends it.
        CDrumlinVirtual* board = LinkedBoard();
        int level = 0;
        if (board == nullptr || m_bIsExitSoft.load() != 0) break;
        // The level counts only after a successful read. Otherwise the initial 0 could pass for a
        // polarity of 0 and end the wait at once.
        if (board->GetTestPaperStatus(&level) != 0 && level == c.bTestPaperPolarity) break;
        platform::clock::Sleep(action::kLoopSleepMs);
      }
    }
  }
  // 2, 3, 4, 5.
  if (CDrumlinVirtual* board = LinkedBoard()) board->SetStartPrintSignal(0, 0);
  PocLog(kLogGeneral, "结束。设置打印结束信号！");
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  // These two types get their Y stop command further down, in step 10, so waiting for Y here would
  // come before that command.
  if (type != kRotaryMachine && type != kDirectionMachine) POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  if (c.bUVLightEnalbe != 0) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetUVLightEnable(0, 0, 0);
  }
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? c.bflashSwitch : 0, c.wflashFrequency);
  // 6. Media homing.
  if (normal) {
    // The double station homes its table after every group of cycle tasks; a table run that met the
    // far end has cleared the group size.
    const std::uint32_t group = std::atomic_ref<std::uint32_t>(stTaskParam.dwSingleStationCycleCount).load();
    // Both zero tests matter: a group of 0 would divide by zero, and a cycle count of 0 would pass
    // as a full group. With groups of 4, cycles 4 and 8 home the table and cycle 6 does not.
    // Reposition modes 1 and 2 take precedence.
    const std::uint32_t cycle = stTaskParam.dwCyclePrintCurPrintTimes;
    if (c.nIPrintEndYRepositionMode == 1)
      POCYReposition(0, 0);
    else if (c.nIPrintEndYRepositionMode == 2)
      POCYReposition(0, type == kBackPrintOutputMachine && bJobBackPrint == 0 ? 2 : 1);
    else if (type == kDoubleStationMachine && c.stSignalPrintParam.nRunMesaMachineMode == 1 && group != 0 &&
             cycle != 0 && cycle % group == 0)
      POCYReposition(0, 0);
  }
  // 7, 8, 9.
  JobParkCarriage(t, due);
  // 10.
  if (type == kRotaryMachine) {
    const __PARAMS_SIGNAL_PRINT_PARAM_17& r = c.stSignalPrintParam17;
    // A cancelled job skips the exposure and just has the output dropped. Otherwise the lamp burns
    // for the configured seconds, turned into ms by the 1000, and the wait holds up the Y stop
    // below.
    if (r.bUVLightOpenEnable == 1 && POCGetPrinterStatus() != PRINTER_STATUS_CANCEL) {
      if (Connected()) POCSetSingleInkPumpSwitch(r.nUVLightSignal, 1);
      platform::clock::Sleep(
          (m_bRowVarnishLayer.load() != 0 ? r.dwUVLightPrintEndWaitTime : r.dwUVLightPrintEndWCWaitTime) *
          1000u);
      if (Connected()) POCSetSingleInkPumpSwitch(r.nUVLightSignal, 0);
    } else {
      POCSetSingleInkPumpSwitch(r.nUVLightSignal, 0);
    }
    // With only a repeat copy due the object keeps turning.
    if (t.cycleDue || !t.repeatDue) {
      if (CDrumlinVirtual* board = LinkedBoard()) board->MotorYStop2();
      POCWaitMotoStop(kMotorY, kLongWaitSeconds);
    }
  } else if (type == kDirectionMachine) {
    if (CDrumlinVirtual* board = LinkedBoard()) {
      if (MediaOnScraper())
        board->MotorScrapingStop();
      else
        board->MotorYStop();
      PocLog(kLogMotor, "停止Y马达%d", 3);
    }
    POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  }
  // 11.
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  if (type == kRotaryMachine && due) POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  POCFreeReadWhiteInkModeConfig();
}

// Step 7: the carriage by nIPrintEndXRepositionMode.
void CCorvanePoc::JobParkCarriage(ActionThread& t, bool bDue) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const int mode = c.nIPrintEndXRepositionMode;
  // Each case but kHome returns, so the code below the switch is the homing path alone.
  switch (action::CarriageParking(mode, bDue, type)) {
    case action::Park::kStay:
      PocLog(kLogGeneral, "动作处理,打印结束，不复位!");
      return;
    case action::Park::kProtect:
      POCXMoveToPosition(c.uiXProtectPosition, c.dbXMoveSpeedReposition, kMoveTries);
      return;
    case action::Park::kByMachine:
      PocLog(kLogGeneral, "动作处理,打印结束，X复位!");
      JobParkByMachine(t, bDue);
      return;
    case action::Park::kHome:
      break;
  }
  PocLog(kLogThread, "动作处理,打印结束，复位!");
  if (job.ptdPrintType == PRINT_TYPE_NORMAL && type == kBackPrintCopiesMachine) {
    POCYReposition(0, 0);
    POCReposition(0);
  } else if (type == kDoubleFeedMachine) {
    // Modes other than 0 and 1 leave the carriage alone here, and so does mode 1 with a copy due.
    // The media's end move is decided separately: one copy with the queue off skips it, while
    // three copies, or one with the queue on, run it.
    if (mode == 0 || (mode == 1 && !bDue)) POCReposition(0);
    if (!(job.nRePrintCopys == 1 && c.bQueuePrintEnable == 0)) JobType8EndMove();
  } else {
    POCReposition(0);
  }
}

// M = 0 with a copy due, by machine type.
void CCorvanePoc::JobParkByMachine(ActionThread& t, bool) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = c.nSpecialPrinterType;
  if (type == kDoubleFeedMachine) {
    POCReposition(0);
    JobType8EndMove();
    return;
  }
  if (type == kRotaryMachine) {
    // With a multiple print mode set and just a repeat copy due, the carriage stays where it is.
    if (c.stSignalPrintParam17.nMultiplePrintMode == 0 || t.cycleDue) POCReposition(0);
    return;
  }
  // Stays 0 without a board, so the ink stack type alone then decides.
  int ready = 0;
  if (CDrumlinVirtual* board = LinkedBoard()) board->GetHeadStatusBits(&ready);
  if (c.nInkStackType != 0 || ready != 0) {
    POCXMoveToPosition(c.uiFlashPoPosition, c.dbXMoveSpeedReposition, kMoveTries);
  } else {
    const std::uint32_t p = ProtectLimit(c.uiXProtectPosition, c.uiFlashPoPosition);
    std::int32_t raster = 0;
    POCGetXRasterPosition(&raster);
    // The carriage moves if it is past the limit or less than 30 raster counts short of it. With
    // the limit at 1000 counts, 971 gives 1001 and moves, while 970 gives 1000 and stays. It goes
    // to the limit at reposition speed first, then covers the rest to 0 at the protection speed.
    if (raster + 30 > POCXMMtoOptic(p)) {
      POCXMoveToPosition(p, c.dbXMoveSpeedReposition, kMoveTries);
      POCXMoveToPosition(0.0, c.dbXMoveSpeedProtection, kMoveTries);
    }
  }
  if (BottleMode(c)) JobBottleRowSwitch(t);
}

// Step 8: the next row of bottles before a repeat copy.
void CCorvanePoc::JobBottleRowSwitch(ActionThread& t) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  __PARAMS_SIGNAL_PRINT_PARAM_9& b = c.stSignalPrintParam9;
  const int rows = b.nMultipleRowsPrintNum;
  // The zero test on rows must come before the remainder. With 3 rows, the switch runs after
  // copies 1 and 2 but not after copy 3, which completes the set. One row has a remainder of 0
  // every time, so it is let through by name.
  if (b.bSwitchModelsMoveEnable == 0 || job.nRePrintCopys == 1 || rows == 0 || !t.repeatDue ||
      !(job.nReCurPrintTimes % rows != 0 || rows == 1))
    return;
  RowSwitchOutputs(0);
  platform::clock::Sleep(kRowSwitchSettleMs);
  // The row move must not start on a running motor. This wait ends when the motor is no longer
  // reported running or when the software exits.
  while (PollMotor(kMotorY) == MotorPoll::kRunning && m_bIsExitSoft.load() == 0)
    platform::clock::Sleep(action::kLoopSleepMs);
  // Must be back at 1 before this method ends: BottleMode reads it, and with 0 left behind
  // JobBottleRowReset would return without doing anything.
  b.nCurSpecialPrinterMode = 0;
  // In locate mode 3 the bottles' Y position is carried from move to move in m_nBottleYPulse: put
  // back before the run, read again after it.
  if (c.nYLocateMode == 3) POCSetCurYPositionPulse(m_nBottleYPulse.load());
  // Clamped before the cast, since a negative double has no defined unsigned value: 1234.9 becomes
  // 1234 and -5 becomes 0.
  const auto length = static_cast<std::uint32_t>(
      std::max(0.0, std::trunc(POCYMMtoPulse(b.dbMultipleRowsPrintMoveLen, 1, 1))));
  POCMotorYRunLen(0, length, Speed32(POCYMMtoPulse(c.dbYMoveSpeed[0], 1, 1)), 0, 0, 0);
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  platform::clock::Sleep(kSettleMs);
  if (c.nYLocateMode == 3) {
    std::int32_t pulse = 0;
    POCGetCurYPositionPulse(&pulse);
    m_nBottleYPulse.store(pulse);
  }
  const int signals[5] = {b.nSwitchingMotoSignal, b.nSwitchingMotoSignal2, b.nSwitchingMotoSignal3,
                          b.nSwitchingMotoSignal4, b.nSwitchingMotoSignal5};
  // Signal mode 0 switches on the first output alone.
  int on = 1;
  if (b.nSwitchingMotoSignalMode != 0) {
    const int k = job.nReCurPrintTimes % rows;
    // Outputs add up row by row: with 4 rows, copy 2 gives k = 2 and turns on the first three. A
    // remainder of 0 gets here with a single row and turns on one; 5 or more turns on none. The
    // count thus stays within the five signals.
    on = k >= 1 && k <= 4 ? k + 1 : k == 0 ? 1 : 0;
  }
  for (int i = 0; i < on; ++i) POCSetSingleInkPumpSwitch(signals[i], 1);
  platform::clock::Sleep(kRowSwitchSettleMs);
  b.nCurSpecialPrinterMode = 1;
}

// Step 12: the bottle machines go back to their first row before the final status.
void CCorvanePoc::JobBottleRowReset() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!BottleMode(c)) return;
  __PARAMS_SIGNAL_PRINT_PARAM_9& b = c.stSignalPrintParam9;
  RowSwitchOutputs(0);
  // Restored before the move below, which goes to a position rather than over a length.
  if (c.nYLocateMode == 3) POCSetCurYPositionPulse(m_nBottleYPulse.load());
  if (b.bSwitchModelsMoveEnable != 0) {
    POCWineBottleYMoveToPosition(b.dbSwitchModelsMoveYLen, 1, 1);
  } else {
    platform::clock::Sleep(kSettleMs);
    std::int32_t pulse = 0;
    POCGetCurYPositionPulse(&pulse);
    m_nBottleYPulse.store(pulse);
  }
  // The first row's output comes on again, after all the row outputs were set to 0 above.
  POCSetSingleInkPumpSwitch(b.nSwitchingMotoSignal, 1);
  const int type = c.nSpecialPrinterType;
  // Waits for the media's reposition to report its end, so the final status does not come before
  // it. Types 1, 3 and 10 wait whatever the reposition mode; the software's exit also ends the
  // wait.
  if (c.nIPrintEndYRepositionMode == 1 || type == 1 || type == 3 || type == 10)
    while (m_bYRepositionExit.load() != 1 && m_bIsExitSoft.load() == 0) platform::clock::Sleep(kYExitPollMs);
}

// Step 9: machine type 8 runs its media to the end and changes over to the other supply.
void CCorvanePoc::JobType8EndMove() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  POCYMoveEndPosition();
  if (Connected()) {
    // Inverts the present choice: 0 switches the output on, any other value switches it off.
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam8.nDoubleSupplyYMotoChoose,
                              POCGetDoubleSupplyYMotoChoose() == 0 ? 1 : 0);
    platform::clock::Sleep(kSettleMs);
  }
  // Set after the output has changed and settled, and also when no board is connected.
  m_bIsUpdatedDoubleSupplyYMotoChoose.store(1);
  // Ten times the acceleration distance: 20 mm gives a run of 200 mm, cut to whole pulses and held
  // at 0 or above.
  const auto length =
      static_cast<std::uint32_t>(std::max(0.0, std::trunc(POCYMMtoPulse(c.dbYAcceDistance * 10, 1, 0))));
  POCMotorYRunLen(1, length, PrintYSpeed(), 0, 0, 0);
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  CDrumlinVirtual* board = LinkedBoard();
  std::uint8_t first = 0, second = 0;
  // Read after the run has ended, and a failed read is ignored. If the second input is still 1,
  // the job is cancelled; the code is set before the status, so it is in place when the cancel
  // shows.
  if (board != nullptr && board->GetYLimitInputs(&first, &second) != 0 && second == 1) {
    POCSetLastError(pocerror::kMediaEnd);
    POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  }
}
