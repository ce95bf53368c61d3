// The hand moves and the homing of the printer object. A jog's start operation checks the status and
// starts a short thread that starts the run and ends; its stop operation stops the motor and sets
// the status back. Homing runs on a thread of its own, except the carriage homing of the
// initialisation, which runs on the initialisation thread. Run tables and steps are in
// motion_rules.h.
//
// Polls end when the board no longer answers, as in the moves around the passes. A refused homing
// start leaves the exit flag alone, so a homing that is still running stays visible to the job start.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kStopPollMs = 20;
constexpr std::uint32_t kZJogHomeWaitSeconds = 150;
constexpr std::uint32_t kExposureWaitSeconds = 180;
// In grating counts, unlike the millimetre settings it is used with; those are converted before
// the comparison.
constexpr std::int64_t kHomeTolerance = 30;
constexpr int kHomingTries = 5;
constexpr int kEndPositionRuns = 10;
constexpr double kTableNudgeMM = 10.0;
constexpr std::uint16_t kStateAtLimit = 0x8;
constexpr int kExposureOutput = 4;

}  // namespace

// The jogs and the homing both take this limit, in millimetres, as the edge of the slow zone near
// home.
std::uint32_t CCorvanePoc::POCGetXProtectPosition() {
  return ProtectLimit(stPocPrintParam.uiXProtectPosition, stPocPrintParam.uiFlashPoPosition);
}

// ----- Carriage jogs.

int CCorvanePoc::CarriageJogStart(bool bLeft) {
  // Returns 0 when a check refuses the jog and 1 otherwise, also when the last thread in this
  // direction has not ended yet and no new one is started.
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected()) return 0;
  if ((bLeft ? POCIsMoveLeftStatusReady() : POCIsMoveRightStatusReady()) == 0) return 0;
  if (POCIsMotorStop(kMotorX) == 0) return 0;
  // Out of home by less than the spitting (or protect) position there is no room to go further home.
  const auto roomTowardHome = [&](std::uint32_t mm) {
    std::int32_t p = 0;
    POCGetXRasterPosition(&p);
    return OutAtLeast(p, c.dwXUseGratingPrecision, mm);
  };
  if (bLeft && c.nPrinterOriginPos == 0 && !roomTowardHome(c.uiFlashPoPosition)) return 0;
  // Comes after the left jog's room check but before the right jog's, so a right jog refused below
  // has already set the spitting switch.
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? m_bFlashSwitch.load() : 0, c.wflashFrequency);
  // With a protect position set, the room asked for is 0 mm instead of the spitting position.
  if (!bLeft && c.nPrinterOriginPos == 1 &&
      !roomTowardHome(c.uiXProtectPosition != 0 ? 0 : c.uiFlashPoPosition))
    return 0;
  std::atomic<std::int32_t>& exit = bLeft ? m_bMoveLeftExit : m_bMoveRightExit;
  // Nonzero means no thread of this direction is running. The stop request is cleared before the
  // start, since the thread tests it between its steps and would end at once on an old 1.
  if (exit.load() != 0) {
    (bLeft ? m_bStopMoveLeft : m_bStopMoveRight).store(0);
    if (bLeft)
      StartThreadEntry("DoThreadMovetoLeft", &ThreadEntry<&CCorvanePoc::DoThreadMovetoLeft>,
                       &m_bMoveLeftExit);
    else
      StartThreadEntry("DoThreadMovetoRight", &ThreadEntry<&CCorvanePoc::DoThreadMovetoRight>,
                       &m_bMoveRightExit);
  }
  return 1;
}

// Clears the ink stack and the heads out of the way, reads the position and loads one run. Every
// way out goes through end(), because CarriageJogStop waits for the exit flag it sets.
void CCorvanePoc::CarriageJogThread(bool bLeft) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  std::atomic<std::int32_t>& exit = bLeft ? m_bMoveLeftExit : m_bMoveRightExit;
  std::atomic<std::int32_t>& stop = bLeft ? m_bStopMoveLeft : m_bStopMoveRight;
  const auto end = [&] {
    exit.store(1);
    PocLog(kLogThread, bLeft ? "结束左移线程!" : "结束右移线程!");
  };
  const std::int64_t t = bLeft ? LeftJogTolerance(c.dwXUseGratingPrecision) : kHomeTolerance;
  PocLog(kLogThread, bLeft ? "开始左移线程!" : "开始右移线程!");
  // Set before the first check that can end the thread. CarriageJogStop tests for this status, so
  // it also puts back a jog that ended without a run.
  POCSetPrinterStatus(bLeft ? PRINTER_STATUS_MOVING_LEFT : PRINTER_STATUS_MOVING_RIGHT);
  if (Connected() && c.nSuckWindMode == 1) POCSetSingleInkPumpSwitch(c.stSignalParam.nSuckWindSignal, 1);

  const bool inkStack = c.nInkStackType != 0;
  if (inkStack) {
    // A left jog gives up when the stack is already moving and tests the down flag straight after
    // the lowering call; a right jog tests it only once the stack stands.
    if (bLeft && POCIsMotorStop(kMotorInkStack) == 0) return end();
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    if (bLeft) {
      if (m_bInkStackDown.load() == 0) return end();
      POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
    } else {
      POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
      if (m_bInkStackDown.load() == 0) return end();
    }
    // The stack has left its protective height, so the flag is dropped and the time of rest starts
    // again. The tick is cut to 32 bits and wraps.
    m_bInkStackProtect.store(0);
    m_dwInkStackTick.store(static_cast<std::uint32_t>(platform::clock::TickCount64()));
  }
  // Tested between the slow steps, so that a key released early ends the jog before the carriage
  // run is loaded.
  if (stop.load() != 0) return end();

  // Left counts as 0 and right as 1. With the origin at 0 a left jog goes home and a right jog
  // leaves it; with the origin at 1 it is the other way round.
  const bool towardHome = (bLeft ? 0 : 1) == c.nPrinterOriginPos;
  if (!BottleSpecialMode(c) && c.nLiftingMode == 1) {
    // Toward home from the ready position the height axis runs its full travel and its position is
    // set to 0. Otherwise it only moves when it is below the margin height: margin 2 plus offset 1
    // moves an axis at 1.5 to 3 and leaves one at 5 alone.
    if (towardHome && POCIsCarPositionAtReady() != 0) {
      POCMotorZRunLen(1, PulsesOf(c.dbMaxDistanceOfZMove * c.dbZMotorGearRate), 0, 0, 0, 0);
      POCWaitMotoStop(kMotorZ, kZJogHomeWaitSeconds);
      POCSetCurZPositionPulse(0);
    } else if (c.dbZMarginWidth + c.dbZMarginWidthOffset > c.dbZCurrent) {
      POCZMoveToPosition(c.dbZMarginWidth + c.dbZMarginWidthOffset);
    }
  }
  if (stop.load() != 0) return end();

  // Read only now, since the steps above can take long and the run length depends on where the
  // carriage stands.
  std::int32_t p = 0;
  POCGetXRasterPosition(&p);
  JogGeometry g;
  g.L = POCGetXProtectPosition();
  g.p = p;
  g.t = t;
  // The grating position is compared in counts but runs are loaded in pulses, so the limit and the
  // position are handed over in both units.
  g.OL = POCXMMtoOptic(g.L);
  g.Pp = POCXOptictoPulse(p);
  g.ML = POCXMMtoPulse(g.L);
  g.MD = POCXMMtoPulse(c.dwMaxDistanceOfXMove);
  g.rightJog = !bLeft;
  g.xProtect = c.uiXProtectPosition != 0;
  JogRun run;
  if (!towardHome) {
    run = JogAwayFromHome(g);
  } else {
    if (!bLeft && POCIsMoveRightStatusReady() == 0) return end();
    if (bLeft && (POCIsCarPositionAtReady() != 0 || (inkStack && POCIsMotorStop(kMotorInkStack) == 0)))
      POCSetLastError(0);
    run = JogTowardHome(g);
  }
  const double speed = run.protectionSpeed ? c.dbXMoveSpeedProtection : c.dbXMoveSpeedWhenReady;
  // A refused run is only posted; the thread ends the same way, and the stop operation sets the
  // status back.
  if (const int r = POCMotorXRunLen(run.direction, run.length, Speed32(POCXMMtoPulse(speed)), 0, 0))
    POCSetLastError(static_cast<std::uint32_t>(r));
  end();
}

// Waits for the start thread before it touches the motor. Stopping first would let the thread load
// its run after the stop, and the carriage would move with nobody holding the key.
int CCorvanePoc::CarriageJogStop(bool bLeft) {
  if (!Connected()) return 0;
  std::atomic<std::int32_t>& exit = bLeft ? m_bMoveLeftExit : m_bMoveRightExit;
  std::atomic<std::int32_t>& stop = bLeft ? m_bStopMoveLeft : m_bStopMoveRight;
  for (;;) {
    // Stored again on each round, so that a start clearing the flag in between cannot lose the
    // request.
    stop.store(1);
    m_bJogStopPending.store(1);
    if (exit.load() != 0 || LinkLost()) break;
    platform::clock::Sleep(kStopPollMs);
  }
  m_bJogStopPending.store(0);
  const std::uint32_t moving = bLeft ? PRINTER_STATUS_MOVING_LEFT : PRINTER_STATUS_MOVING_RIGHT;
  // The exit flag is still 0 here only when the link was lost. Another status means this jog does
  // not own the motor, so it is left running.
  if (exit.load() == 0 || POCGetPrinterStatus() != moving) return 0;
  // The stop is sent again until the motor no longer reads as running. A lost board ends the loop
  // too, and the status is set back in both cases.
  for (;;) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->MotorXStop();
    if (PollMotor(kMotorX) != MotorPoll::kRunning) break;
  }
  if (POCIsCarPositionAtReady() != 0) {
    POCSetSuckWindSignal(0);
    POCSetPrinterStatus(PRINTER_STATUS_READY);
  } else {
    POCSetPrinterStatus(PRINTER_STATUS_READY_AWAY);
  }
  return 0;
}

int CCorvanePoc::POCMoveToLeft() { return CarriageJogStart(true); }
int CCorvanePoc::POCMoveToRight() { return CarriageJogStart(false); }
void CCorvanePoc::DoThreadMovetoLeft() { CarriageJogThread(true); }
void CCorvanePoc::DoThreadMovetoRight() { CarriageJogThread(false); }
int CCorvanePoc::POCStopMoveToLeft() { return CarriageJogStop(true); }
int CCorvanePoc::POCStopMoveToRight() { return CarriageJogStop(false); }

// ----- Media jogs.

// The media jogs and, on table machines, the moves to the ends share the checks and the stop
// requests; each has its own exit flag and thread.
int CCorvanePoc::MediaMoveStart(bool bAhead, bool bToEnd) {
  // Every path returns 0, so the result does not tell a start from a refusal.
  if (!Connected()) return 0;
  if ((bAhead ? POCIsMoveAheadStatusReady() : POCIsMoveBackStatusReady()) == 0) return 0;
  if (POCIsMotorStop(kMotorY) == 0) return 0;
  // Jogs and end moves have separate exit flags, so this test only refuses a second start of the
  // same kind and direction; the status and motor checks above cover the others.
  std::atomic<std::int32_t>& exit = bToEnd ? (bAhead ? m_bYMoveAheadExit : m_bYMoveBackwardsExit)
                                           : (bAhead ? m_bMoveAheadExit : m_bMoveBackwardsExit);
  if (exit.load() == 0) return 0;
  (bAhead ? m_bStopMoveAhead : m_bStopMoveBackwards).store(0);
  if (bToEnd && bAhead)
    StartThreadEntry("DoThreadYMovetoAhead", &ThreadEntry<&CCorvanePoc::DoThreadYMovetoAhead>, &exit);
  else if (bToEnd)
    StartThreadEntry("DoThreadYMovetoBackwards", &ThreadEntry<&CCorvanePoc::DoThreadYMovetoBackwards>, &exit);
  else if (bAhead)
    StartThreadEntry("DoThreadMovetoAhead", &ThreadEntry<&CCorvanePoc::DoThreadMovetoAhead>, &exit);
  else
    StartThreadEntry("DoThreadMovetoBackwards", &ThreadEntry<&CCorvanePoc::DoThreadMovetoBackwards>, &exit);
  return 0;
}

void CCorvanePoc::MediaJogThread(bool bAhead) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(kLogThread, bAhead ? "开始进纸线程!" : "开始退纸线程!");
  const std::uint32_t length = PulsesOf(POCYMMtoPulse(c.dbMaxDistanceOfYMove, 1, 0));
  // Heating goes on with the jog; MediaJogStop turns it off once the media stands.
  POCSetHeatingModeSW(1);
  const int r = POCMotorYRunLen(MediaJogDirection(c.nLiftingMode, c.nYMotoDirectionPol, bAhead), length,
                                PulsesOf(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0)), 0, 0, 0);
  if (r != 0 && bAhead) POCSetLastError(static_cast<std::uint32_t>(r));
  // Must come before the exit flag. MediaJogStop waits for the flag and then tests the status, so
  // in the other order it could return 1 and leave the media running.
  POCSetPrinterStatus(bAhead ? PRINTER_STATUS_MOVING_AHEAD : PRINTER_STATUS_MOVING_BACKWARDS);
  (bAhead ? m_bMoveAheadExit : m_bMoveBackwardsExit).store(1);
  PocLog(kLogThread, bAhead ? "结束进纸线程!" : "结束退纸线程!");
}

// Returns 1 when the status is not that of this direction, with the motor left alone, and 0 once
// the media stands or the board is gone.
int CCorvanePoc::MediaJogStop(bool bAhead) {
  std::atomic<std::int32_t>& exit = bAhead ? m_bMoveAheadExit : m_bMoveBackwardsExit;
  std::atomic<std::int32_t>& stop = bAhead ? m_bStopMoveAhead : m_bStopMoveBackwards;
  stop.store(1);
  while (exit.load() == 0) {
    if (!Connected() || LinkLost()) return 0;
    platform::clock::Sleep(kStopPollMs);
    stop.store(1);
  }
  if (POCGetPrinterStatus() != (bAhead ? PRINTER_STATUS_MOVING_AHEAD : PRINTER_STATUS_MOVING_BACKWARDS))
    return 1;
  // Polls first, then stops, and repeats the stop until the motor stands. When the board is lost
  // the status and the heating are not touched.
  for (;;) {
    switch (PollMotor(kMotorY)) {
      case MotorPoll::kLost:
        return 0;
      case MotorPoll::kStopped:
        POCSetHeatingModeSW(0);
        POCSetPrinterStatus(POCIsCarPositionAtReady() != 0 ? PRINTER_STATUS_READY
                                                           : PRINTER_STATUS_READY_AWAY);
        return 0;
      case MotorPoll::kRunning:
        POCStopMotor(kMotorY, 2);
        break;
    }
  }
}

int CCorvanePoc::POCMoveToAhead() { return MediaMoveStart(true, false); }
int CCorvanePoc::POCMoveToBackwards() { return MediaMoveStart(false, false); }
void CCorvanePoc::DoThreadMovetoAhead() { MediaJogThread(true); }
void CCorvanePoc::DoThreadMovetoBackwards() { MediaJogThread(false); }
int CCorvanePoc::POCStopMoveToAhead() { return MediaJogStop(true); }
int CCorvanePoc::POCStopMoveToBackwards() { return MediaJogStop(false); }

// ----- Height jogs.

int CCorvanePoc::HeightJog(bool bUp) {
  // Uses no thread: the run is loaded on the caller's thread and its result returned. A refusal by
  // the checks returns 0, the same value as an accepted run.
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected()) return 0;
  if ((bUp ? POCIsMoveUpStatusReady() : POCIsMoveDownStatusReady()) == 0) return 0;
  if (POCIsMotorStop(kMotorZ) == 0) return 0;
  const double gear = c.dbZMotorGearRate;
  const std::uint32_t full = PulsesOf(c.dbMaxDistanceOfZMove * gear);
  const std::uint32_t speed = PulsesOf(c.dbZMoveSpeed * gear);
  const std::uint32_t direction = bUp ? 0 : 1;
  const std::uint32_t s = POCGetPrinterStatus();
  // Away from the ready position the heads may be over the media, so a downward jog needs a known
  // height. Lifting mode 2 is exempt.
  const bool awayFromReady = POCIsCarPositionAtReady() == 0 && c.nLiftingMode != 2;
  if (s == PRINTER_STATUS_PRINTING || s == PRINTER_STATUS_PAUSED) {
    if (!bUp && awayFromReady) {
      std::int32_t pulses = 0;
      if (POCGetCurZPositionPulse(&pulses) == 0) return 0;
    }
    // During a job only a small step is made and the status stays as it is, so that HeightJogStop
    // leaves the job's status alone.
    return POCMotorZRunLen(direction, PulsesOf(JogHeightStep(c.dbJogDistance) * gear), speed, 0, 0, 0);
  }
  std::uint32_t length = full;
  if (!bUp && awayFromReady) {
    // Away from the ready position the heads stop above the media, at the margin offset.
    std::int32_t pulses = 0;
    if (POCGetCurZPositionPulse(&pulses) == 0) return 0;
    // The downward run left above the margin offset. At 5000 pulses with 1.5 mm at 1000 pulses per
    // mm, 5000 - 1500 = 3500 are left; at 1400 the rest is -100 and the jog is refused.
    const std::int64_t rest =
        std::int64_t{pulses} - static_cast<std::int64_t>(PulsesOf(c.dbZMarginWidthOffset * gear));
    if (rest < 1) return 0;
    length = Pulses(rest);
  }
  const int r = POCMotorZRunLen(direction, length, speed, 0, 0, 0);
  POCSetPrinterStatus(bUp ? PRINTER_STATUS_MOVING_UP : PRINTER_STATUS_MOVING_DOWN);
  return r;
}

// The stop goes out at least once, before the first poll. The status is only set back when it is
// this jog's own, so a job that is printing or paused keeps its status.
int CCorvanePoc::HeightJogStop(bool bUp) {
  for (;;) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->MotorZStop(ZBoardSelect());
    if (PollMotor(kMotorZ) != MotorPoll::kRunning) break;
  }
  if (POCGetPrinterStatus() == (bUp ? PRINTER_STATUS_MOVING_UP : PRINTER_STATUS_MOVING_DOWN))
    POCSetPrinterStatus(POCIsCarPositionAtReady() != 0 ? PRINTER_STATUS_READY : PRINTER_STATUS_READY_AWAY);
  return 0;
}

int CCorvanePoc::POCMoveToUp() { return HeightJog(true); }
int CCorvanePoc::POCMoveToDown() { return HeightJog(false); }
int CCorvanePoc::POCStopMoveToUp() { return HeightJogStop(true); }
int CCorvanePoc::POCStopMoveToDown() { return HeightJogStop(false); }

// ----- Table machines: the media table to one of its ends.

void CCorvanePoc::TableEndThread(bool bAhead) {
  // Leaves the switch it stands on, runs the full travel toward the other end and waits there,
  // unlike the media jog, whose thread ends with the run still going.
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(kLogThread, bAhead ? "开始前一码线程!" : "开始后一码线程!");
  const std::uint32_t full = PulsesOf(POCYMMtoPulse(c.dbMaxDistanceOfYMove, 1, 0));
  const std::uint32_t ten = PulsesOf(POCYMMtoPulse(kTableNudgeMM, 1, 0));
  const std::uint32_t speed = PulsesOf(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
  const std::uint32_t direction = MediaJogDirection(c.nLiftingMode, c.nYMotoDirectionPol, bAhead);
  const auto run = [&](std::uint32_t length) {
    const int r = POCMotorYRunLen(direction, length, speed, 0, 0, 0);
    if (r != 0 && bAhead) POCSetLastError(static_cast<std::uint32_t>(r));
  };
  const auto mainReg4 = [&](int bits) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetMainReg4Bits(bits);
  };
  POCSetHeatingModeSW(1);
  // Off for the whole move and on again at the end, because the thread reads the limit inputs
  // itself and starts by standing on one of them.
  m_bYLimitWatchEnable.store(0);
  std::uint8_t first = 0, second = 0;
  if (CDrumlinVirtual* board = LinkedBoard()) board->GetYLimitInputs(&first, &second);
  // Moving ahead, the end being left is the second input; moving back, it is the first.
  if ((bAhead ? second : first) == 1) {
    // Standing at the end it leaves: off the switch first.
    mainReg4(0);
    run(ten);
  }
  // Waits out the 10 mm run, or an earlier one, so that the full run is not loaded while the motor
  // still moves.
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  mainReg4(1);
  run(full);
  const std::uint32_t moving = bAhead ? PRINTER_STATUS_MOVING_AHEAD : PRINTER_STATUS_MOVING_BACKWARDS;
  POCSetPrinterStatus(moving);
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  first = second = 0;
  // Now the end being reached is of interest, so the inputs are picked the other way round from
  // the test before the move.
  if (CDrumlinVirtual* board = LinkedBoard()) board->GetLimitInputs(&first, &second);
  const bool invert = c.nRunMesaMachineXlimitCheckMode == 1;
  // With check mode 1 the bits are cleared when the input is set, in the other modes when it is
  // not.
  if (((bAhead ? first : second) != 0) == invert) mainReg4(0);
  // MediaJogStop may have stopped the media and set the status meanwhile; the test keeps this
  // thread from writing over a later status.
  if (POCGetPrinterStatus() == moving) {
    POCSetHeatingModeSW(0);
    POCSetPrinterStatus(POCIsCarPositionAtReady() != 0 ? PRINTER_STATUS_READY : PRINTER_STATUS_READY_AWAY);
  }
  (bAhead ? m_bYMoveAheadExit : m_bYMoveBackwardsExit).store(1);
  m_bYLimitWatchEnable.store(1);
  PocLog(kLogThread, bAhead ? "结束前一码线程!" : "结束后一码线程!");
}

int CCorvanePoc::POCYMoveToAhead() { return MediaMoveStart(true, true); }
int CCorvanePoc::POCYMoveToBackwards() { return MediaMoveStart(false, true); }
void CCorvanePoc::DoThreadYMovetoAhead() { TableEndThread(true); }
void CCorvanePoc::DoThreadYMovetoBackwards() { TableEndThread(false); }

// ----- Carriage homing.

int CCorvanePoc::POCReposition(int bShowStatus) {
  // Three results: 0 when unconnected or already homing, the busy code when the carriage moves, 1
  // when the thread was started.
  if (!Connected() || POCGetPrinterStatus() == PRINTER_STATUS_X_REPOSITION) return 0;
  if (POCIsMotorStop(kMotorX) == 0) return static_cast<int>(pocerror::kMotorBusy);
  // Stored before the start, since the thread reads it as soon as it runs.
  m_bXRepositionShowStatus.store(bShowStatus);
  StartThreadEntry("DoThreadXReposition", &ThreadEntry<&CCorvanePoc::DoThreadXReposition>,
                   &m_bIsXRepositionOut);
  return 1;
}

// Homes by the spitting switch as it is now, where the initialisation goes by the saved setting.
void CCorvanePoc::DoThreadXReposition() {
  PocLog(kLogThread, "开始X复位线程!");
  int spitting = 0;
  POCGetFlashSwitchStatus(&spitting);
  XHomingSequence(false, m_bXRepositionShowStatus.load() != 0, spitting);
  m_bIsXRepositionOut.store(1);
  PocLog(kLogThread, "结束X复位线程!");
}

int CCorvanePoc::POCInitPrintReposition() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(kLogThread, "开始初始化打印机复位!");
  const int r = XHomingSequence(true, m_bXRepositionShowStatus.load() != 0, c.bflashSwitch);
  // On a refusal the initialisation ends here and the spitting switch is not set.
  if (r != 1) return r;
  PocLog(kLogThread, "结束X复位线程!");
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? c.bflashSwitch : 0, c.wflashFrequency);
  return 1;
}

// The carriage homing of its thread and of the initialisation (which always ends at status 1). 1, or
// 10054 when the initialisation meets a type-17 carriage away from its ready position.
int CCorvanePoc::XHomingSequence(bool bInit, bool bShowStatus, int nSpitting) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool inkStack = c.nInkStackType != 0;
  const bool f = nSpitting != 0;
  const std::uint32_t L = POCGetXProtectPosition();
  // A carriage already at its ready position without an ink stack shows as ready at once; only a
  // real way home shows as homing.
  if (bShowStatus)
    POCSetPrinterStatus(POCIsCarPositionAtReady() != 0 && !inkStack ? PRINTER_STATUS_READY
                                                                    : PRINTER_STATUS_X_REPOSITION);
  if (inkStack) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
  }
  int b = 0;
  if (inkStack) {
    // The result is not kept, so with an ink stack the height homing below depends on the ready
    // position alone.
    POCXMoveToPosition(c.uiFlashPoPosition, c.dbXMoveSpeedReposition, kHomingTries);
  } else if (f) {
    PocLog(kLogThread, "开着闪喷,划靠复位马达X开始运动!");
    b = POCXMoveToPosition(c.uiFlashPoPosition, c.dbXMoveSpeedReposition, kHomingTries);
  } else {
    PocLog(kLogThread, "关闭闪喷,划靠复位,马达X开始运动!");
    std::int32_t p = 0;
    POCGetXRasterPosition(&p);
    // Within the tolerance of the zone's edge or further out: with the edge at 2000 counts, 1980 +
    // 30 is past it and the carriage first goes to the edge; from 1900 it goes straight to 0 at
    // the slower speed.
    if (std::int64_t{p} + kHomeTolerance > POCXMMtoOptic(L)) {
      // Through the protect zone at the homing speed, the last stretch slower.
      PocLog(kLogThread, "当前光栅值%d,划靠复位到闪喷位,马达X开始运动!", p);
      POCXMoveToPosition(L, c.dbXMoveSpeedReposition, kHomingTries);
    }
    PocLog(kLogThread, "当前光栅值%d,划靠复位到原点,马达X开始运动!", p);
    b = POCXMoveToPosition(0, c.dbXMoveSpeedProtection, kHomingTries);
  }
  const bool atReady = POCIsCarPositionAtReady() != 0;
  POCWaitMotoStop(kMotorX, kLongWaitSeconds);

  bool zKept = false;
  // The height axis is homed only when the carriage is at its ready position or its move returned
  // nonzero, since homing brings the heads down where the carriage parks.
  if (!BottleSpecialMode(c) && c.nLiftingMode == 1 && (atReady || b != 0)) {
    POCWaitMotoStop(kMotorZ, kShortWaitSeconds);
    if (ZRefusedOnType17()) {
      zKept = true;
    } else {
      ZHomeAndZero(PulsesOf(c.dbMaxDistanceOfZMove * c.dbZMotorGearRate), kLongWaitSeconds);
      // A spitting height under 0.001 counts as not set, and the heads then stay at the zero just
      // taken.
      if (f && std::fabs(c.dbZFlashPosition) >= 0.001) POCZMoveToPosition(c.dbZFlashPosition);
    }
  }
  // The initialisation stops here with the status at ready, before the ink stack and the suction
  // are touched. The homing thread goes on, but leaves the ink stack lowered.
  if (zKept && bInit) {
    POCSetPrinterStatus(PRINTER_STATUS_READY);
    return static_cast<int>(pocerror::kZRefused);
  }
  if (!zKept && inkStack) InkStackUpAfterPark(f);
  if (bShowStatus || bInit) POCSetPrinterStatus(PRINTER_STATUS_READY);
  POCSetSuckWindSignal(0);
  return 1;
}

// Up to the spitting height (the heads uncovered for spitting, the carriage's rest counted from now)
// or to the protective height.
void CCorvanePoc::InkStackUpAfterPark(bool bSpitting) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // Waits for the lowering first, and again after the raise, so that the flags below are set only
  // after the move has had its time.
  POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
  if (Connected())
    POCMotorInkStackRunLen(0, bSpitting ? c.uiInkstackMoveUpFlashPosition : c.uiInkstackMoveUpProtectHead, 0,
                           0);
  POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
  // The two flags are set as opposites. A carriage jog needs m_bInkStackDown nonzero, and the
  // spitting height counts as down for it.
  if (bSpitting) {
    m_bInkStackDown.store(1);
    m_dwInkStackTick.store(static_cast<std::uint32_t>(platform::clock::TickCount64()));
    m_bInkStackProtect.store(0);
  } else {
    m_bInkStackDown.store(0);
    m_bInkStackProtect.store(1);
  }
}

// ----- Media homing.

int CCorvanePoc::POCYReposition(int bShowStatus, int nMode) {
  if (!Connected() || POCGetPrinterStatus() == PRINTER_STATUS_Y_REPOSITION) return 0;
  if (POCIsMotorStop(kMotorY) == 0) return static_cast<int>(pocerror::kMotorBusy);
  // Both values are stored before the start because the thread reads them once at its beginning.
  m_bYRepositionShowStatus.store(bShowStatus);
  m_nYRepositionMode.store(nMode);
  StartThreadEntry("DoThreadYReposition", &ThreadEntry<&CCorvanePoc::DoThreadYReposition>,
                   &m_bYRepositionExit);
  return 1;
}

// Until the media stands, the board is gone or the object shuts down (the media then stopped).
void CCorvanePoc::WaitMediaHomed() {
  for (;;) {
    // A lost board returns just like a standing motor, so the caller cannot tell the two apart
    // from this call.
    if (PollMotor(kMotorY) != MotorPoll::kRunning) return;
    if (m_bIsExitSoft.load() != 0) {
      POCStopMotor(kMotorY, 3);
      return;
    }
    platform::clock::Sleep(kStopPollMs);
  }
}

// Runs the media to its reference (modes 0 and 1, in opposite directions) or makes the exposure
// sweeps (mode 2), with the height axis moving along if so set. Combinations that fit neither
// branch only wait for the motor and finish.
void CCorvanePoc::DoThreadYReposition() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(kLogThread, "开始Y复位线程!");
  const bool init = m_bIsInitPrinterRunning.load() != 0;
  const bool show = m_bYRepositionShowStatus.load() != 0;
  const int mode = m_nYRepositionMode.load();
  if (show) POCSetPrinterStatus(PRINTER_STATUS_Y_REPOSITION);
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  const std::uint32_t h = mode == 1 ? 0 : 1;
  const std::uint32_t speed = PrintYSpeed();
  const bool zAlong = c.nYRepositionAutoMoveZMode == 1;

  // The exit flag comes after the status, so a caller waiting for it, such as
  // POCMaxDistanceOfYmove, finds the status already set back.
  const auto finish = [&](bool releaseZ) {
    if (releaseZ) {
      POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
      if (CDrumlinVirtual* board = LinkedBoard()) board->SetReg6Bit(ZBoardSelect(), 0);
    }
    if (show)
      POCSetPrinterStatus(POCIsCarPositionAtReady() != 0 ? PRINTER_STATUS_READY : PRINTER_STATUS_READY_AWAY);
    m_bYRepositionExit.store(1);
    PocLog(kLogThread, "结束Y复位线程!");
  };
  if (zAlong) {
    // Refused before a Z run is loaded, so there is no held run to wait for or release.
    if (ZRefusedOnType17()) return finish(false);
    // The Z run is loaded held; the board releases it with the media's reference run.
    POCMotorZRunLen(1, kEndless, PulsesOf(c.dbZMoveSpeed * c.dbZMotorGearRate), 0, 0, 1);
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetReg6Bit(ZBoardSelect(), 1);
  }

  // Locate mode 3 homes here in any mode; locate mode 0 only in modes 0 and 1.
  if ((c.nYLocateMode == 0 && (mode == 0 || mode == 1)) || c.nYLocateMode == 3) {
    std::int32_t pulses = 0;
    POCGetCurYPositionPulse(&pulses);
    const double acceleration = BottleSpecialMode(c) ? c.dbYAcceDistance2 : c.dbYAcceDistance;
    // Too near the reference to get up to speed, so the media first backs off three acceleration
    // distances, at least 5 mm: 4 mm gives 12, 1 mm gives 5.
    if (POCYPulsetoMM(pulses, 0) <= acceleration) {
      POCMotorYRunLen(1 - h, PulsesOf(POCYMMtoPulse(std::max(5.0, 3 * acceleration), 1, 0)), speed, 0, 0, 0);
      POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    }
    POCMotorYRunLen(h, kEndless, speed, 0, 0, 0);
    WaitMediaHomed();
    // Zeroed only for locate mode 0 during the initialisation. A shutdown stops the media short of
    // the reference, so the position is not zeroed then.
    if (c.nYLocateMode == 0 && init && m_bIsExitSoft.load() == 0) POCSetCurYPositionPulse(0);
  } else if (c.nYLocateMode == 0 && mode == 2) {
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    const std::uint32_t yDpi = stPrnImageInfo.dwYDpi;
    // 3600 lines at 720 dpi give 127 mm. Without a resolution the image counts as 0 mm long, which
    // avoids the division by zero.
    const double imageMM = yDpi == 0 ? 0.0 : stPrnImageInfo.dwHeight * 25.4 / yDpi;
    const std::int64_t t = PulsesOf(POCYMMtoPulse(imageMM, 1, 0));
    const std::int64_t v =
        static_cast<std::int64_t>(
            std::trunc(POCYMMtoPulse(dbJobYMargin, 1, 0) + POCYMMtoPulse(c.dbYMarginWidthOffset, 1, 0))) +
        POCGetPassPositionOffset(0);
    const double board = POCYMMtoPulse(c.dbPrinterBoardLength, 1, 0);
    // With board 100000, v 5000 and t 20000 the run is 100000 + 5000 - 20000 = 85000 pulses. A
    // board shorter than v + t gives a run of 0.
    const std::uint32_t n =
        board < static_cast<double>(v + t) ? 0 : PulsesOf(board + static_cast<double>(v - t));
    POCMotorYRunLen(0, n, speed, 0, 0, 0);
    POCWaitMotoStop(kMotorY, kExposureWaitSeconds);
    const auto exposure = [&](int bOn) {
      if (CDrumlinVirtual* b = LinkedBoard()) b->SetOutputSwitch(kExposureOutput, bOn);
    };
    // On only once the media stands at its start, and off after both sweeps, the first in
    // direction 1 and the second in direction 0.
    exposure(1);
    PocLog(kLogThread, "开启曝光!");
    const std::uint32_t sweep = PulsesOf(POCYMMtoPulse(c.dbYMoveSpeed[1], 1, 0));
    POCMotorYRunLen(1, kEndless, sweep, 0, 0, 0);
    PocLog(kLogThread, "马达Y往原点运动0xFFFFFFFFF!");
    WaitMediaHomed();
    PocLog(kLogThread, "马达Y往原点运动退出!");
    POCMotorYRunLen(0, kEndless, sweep, 0, 0, 0);
    PocLog(kLogThread, "马达Y往终点运动0xFFFFFFFF!");
    WaitMediaHomed();
    PocLog(kLogThread, "马达Y往终点运动结束!");
    exposure(0);
    PocLog(kLogThread, "关闭曝光!");
  }
  finish(zAlong);
}

// ----- Height homing.

int CCorvanePoc::POCZReposition() {
  // The refusals are settled here, on the caller's thread, so that the caller gets the code.
  if (!Connected() || POCGetPrinterStatus() == PRINTER_STATUS_Z_REPOSITION) return 0;
  if (POCIsMotorStop(kMotorZ) == 0) return static_cast<int>(pocerror::kMotorBusy);
  if (ZRefusedOnType17()) return static_cast<int>(pocerror::kZRefused);
  // No exit flag is passed, so the end of this homing shows only in the printer status.
  StartThreadEntry("DoThreadZReposition", &ThreadEntry<&CCorvanePoc::DoThreadZReposition>, nullptr);
  return 1;
}

void CCorvanePoc::DoThreadZReposition() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t speed = PulsesOf(c.dbZMoveSpeed * c.dbZMotorGearRate);
  const std::uint16_t ramp = Ramp16(c.dbZAcceDistance * c.dbZMotorGearRate);
  PocLog(kLogThread, "开始Z轴复位线程!");
  POCSetPrinterStatus(PRINTER_STATUS_Z_REPOSITION);
  POCWaitMotoStop(kMotorZ, kShortWaitSeconds);
  bool home = true;
  // This polarity runs the other way, with neither the short run before it nor the type-17 check.
  if (c.nZMotoDirectionPol == 2) {
    POCMotorZRunLen(0, kEndless, speed, ramp, 0, 0);
  } else {
    std::int32_t pulses = 0;
    // Stays 0 when the position cannot be read, which counts as near the reference, so the short
    // run below is made.
    double z = 0;
    if (POCGetCurZPositionPulse(&pulses) != 0) {
      // A zero gear rate is replaced in the settings themselves, so the division here and the run
      // lengths below use 1.0.
      if (c.dbZMotorGearRate == 0) c.dbZMotorGearRate = 1.0;
      z = pulses / c.dbZMotorGearRate;
    }
    if (z <= c.dbZAcceDistance) {
      POCMotorZRunLen(1, PulsesOf(std::max(5.0, 3 * c.dbZAcceDistance) * c.dbZMotorGearRate), speed, ramp, 0,
                      0);
      POCWaitMotoStop(kMotorZ, kShortWaitSeconds);
    }
    home = !ZRefusedOnType17();
    if (home) POCMotorZRunLen(1, kEndless, speed, ramp, 0, 0);
  }
  // After a refusal the position is not zeroed and the heads are not moved; only the status is set
  // back.
  if (home) {
    POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
    // Zeroed after the wait, since the position means nothing until the axis has ended its run.
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetCurZPositionPulse(0, ZBoardSelect());
    int spitting = 0;
    POCGetFlashSwitchStatus(&spitting);
    if (c.nLiftingMode == 1 && spitting != 0 && std::fabs(c.dbZFlashPosition) >= 0.001)
      POCZMoveToPosition(c.dbZFlashPosition);
  }
  POCSetPrinterStatus(POCIsCarPositionAtReady() != 0 ? PRINTER_STATUS_READY : PRINTER_STATUS_READY_AWAY);
  PocLog(kLogThread, "结束Z轴复位线程!");
}

// ----- The media to its end stop (type-8 end parking).

int CCorvanePoc::POCYMoveEndPosition() {
  // Returns 1 only when the motor state shows the limit, and 0 for a lost board, for ten runs
  // without it or for a single look that does not find it.
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected()) return 0;
  for (int runs = 0;;) {
    const MotorPoll poll = PollMotor(kMotorY);
    if (poll == MotorPoll::kLost) return 0;
    if (poll == MotorPoll::kRunning) POCWaitMotoStop(kMotorY, kLongWaitSeconds);
    // Only locate mode 0 runs to the stop; the others can only look whether the media is there.
    const bool runs0 = c.nYLocateMode == 0;
    if (runs0) {
      if (runs == kEndPositionRuns) {
        PocLog(kLogMotor, "Y马达%d次未到终点限位,放弃", kEndPositionRuns);
        return 0;
      }
      ++runs;
      POCMotorYRunLen(0, kEndless, PrintYSpeed(), 0, 0, 0);
    }
    POCWaitMotoStop(kMotorY, kLongWaitSeconds);
    std::uint16_t state = 0;
    // A state that cannot be read is not taken as an answer: while the link holds, locate mode 0
    // makes another run.
    if (ReadMotorState(kMotorY, &state) == 0) {
      if (LinkLost()) return 0;
    } else if ((state & kStateAtLimit) != 0) {
      return 1;
    }
    if (!runs0) return 0;
    platform::clock::Sleep(kStopPollMs);
  }
}
