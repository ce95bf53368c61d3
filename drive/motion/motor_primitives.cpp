// The motor primitives of the printer object: the thin layer every motion of the system goes through.
// It fills in the configured speed and start ramp, keeps ramps inside what the board takes, adds the
// board's two pulses to bounded runs, applies the Y and Z polarities, refuses a run while its motor
// still moves, checks the collision input before carriage runs and lights the height output for
// watched downward Z runs. Codes are returned; only the carriage's collision is posted here.
#include <algorithm>
#include <exception>
#include <limits>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

// The stop wait tests its limit before each sleep of this length, so it can overrun the limit by
// about 50 ms plus the time of a state read.
constexpr std::uint32_t kWaitStepMs = 50;
constexpr std::uint32_t kZMonitorStepMs = 20;
constexpr std::uint32_t kHeightOutputSettleMs = 500;
// The board's range for a carriage start ramp, and what the configured distance is held to.
constexpr std::uint32_t kXRampMin = 257, kXRampMax = 65534;
// These lie one outside the ramp range above on either side. That range is only tested on a
// caller's ramp; the fallback from the configured distance may be exactly 256 or 65535.
constexpr double kXAcceMinPulses = 256, kXAcceMaxPulses = 65535;
constexpr std::uint32_t kYRampMin = 257, kYRampMax = 32767;
// The upper bound is applied only to the second distance, in the special mode of a bottle machine;
// the plain media distance has only the lower one.
constexpr double kYAcceMinPulses = 256, kYAcceMaxPulses2 = 32768;
// Any of the low three bits counts as running, and the limit bit is tested apart from them: state
// 0x8 is a motor that stands at a limit, since 0x8 & 0x7 is 0.
constexpr std::uint16_t kStateRunning = 0x7, kStateAtLimit = 0x8;

}  // namespace

// ----- State, stop and wait.

int CCorvanePoc::ReadMotorState(std::uint32_t dwMotor, std::uint16_t* pwState) {
  // A result of 0 means that no state was read: no board, an unknown motor or a failed board call.
  // The state word must not be used then.
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  switch (dwMotor) {
    case kMotorX:
      return board->GetMotorXState(pwState);
    case kMotorY:
      // The media can be driven by the scraper block. State, count, stop and run all have to
      // follow this choice, or they would answer for a motor that is not moving the media.
      return MediaOnScraper() ? board->GetMotorScrapingState(pwState) : board->GetMotorYState(pwState);
    case kMotorInkStack:
      return board->GetMotorInkStackState(pwState);
    case kMotorScraper:
      return board->GetMotorScrapingState(pwState);
    case kMotorZ:
      return board->GetMotorZState(pwState, ZBoardSelect());
    default:
      return 0;
  }
}

// Without a board, or for an unknown motor, *pdwCount keeps what the caller put there, so callers
// preset it.
int CCorvanePoc::ReadRunCount(std::uint32_t dwMotor, std::uint32_t* pdwCount) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  switch (dwMotor) {
    case kMotorX:
      return board->GetMotorXRunCount(pdwCount);
    case kMotorY:
      // The media's count comes from the block that drives it, like every other media operation.
      return MediaOnScraper() ? board->GetMotorScrapingRunCount(pdwCount)
                              : board->GetMotorYRunCount(pdwCount);
    case kMotorInkStack:
      return board->GetMotorInkStackRunCount(pdwCount);
    case kMotorScraper:
      return board->GetMotorScrapingRunCount(pdwCount);
    case kMotorZ:
      return board->GetMotorZRunCount(pdwCount, ZBoardSelect());
    default:
      return 0;
  }
}

// 1 is stopped, 0 is running or unknown. A failed read counts as running, so the run methods
// refuse instead of starting on a guess. A motor number above kMotorZ counts as stopped, so that a
// wait on it ends at once.
int CCorvanePoc::POCIsMotorStop(std::uint32_t dwMotor) {
  if (!Connected()) return 0;
  if (dwMotor > kMotorZ) return 1;
  std::uint16_t state = 0;
  if (ReadMotorState(dwMotor, &state) == 0) return 0;
  return (state & kStateRunning) == 0 ? 1 : 0;
}

// Looks at the limit bit alone: state 0x9 gives 1 here but 0 from POCIsMotorStop. A failed read
// gives 0, an unknown motor number 1.
int CCorvanePoc::POCIsMotorStopForLimit(std::uint32_t dwMotor) {
  if (!Connected()) return 0;
  if (dwMotor > kMotorZ) return 1;
  std::uint16_t state = 0;
  if (ReadMotorState(dwMotor, &state) == 0) return 0;
  return (state & kStateAtLimit) != 0 ? 1 : 0;
}

// Returns 0 whatever happened, also without a board, and does not wait for the motor to come to
// rest; POCWaitMotoStop does that. nTag goes only into the log line of the media motor.
int CCorvanePoc::POCStopMotor(std::uint32_t dwMotor, int nTag) {
  if (CDrumlinVirtual* board = LinkedBoard()) {
    switch (dwMotor) {
      case kMotorX:
        board->MotorXStop();
        break;
      case kMotorY:
        if (MediaOnScraper())
          board->MotorScrapingStop();
        else
          board->MotorYStop();
        break;
      case kMotorInkStack:
        board->MotorInkStackStop();
        break;
      case kMotorScraper:
        board->MotorScrapingStop();
        break;
      case kMotorZ:
        board->MotorZStop(ZBoardSelect());
        break;
      default:
        break;
    }
  }
  if (dwMotor == kMotorY) PocLog(kLogMotor, "停止Y马达%d", nTag);
  return 0;
}

// Returns 0 when the motor stands, but also when the connection is gone, so 0 alone does not prove
// a stop. At the time limit it stops the motor itself and returns kMotorNotStopped; with dwSeconds
// 0 a running motor is stopped on the first pass.
int CCorvanePoc::POCWaitMotoStop(std::uint32_t dwMotor, std::uint32_t dwSeconds) {
  if (!Connected()) return 0;
  const std::uint64_t start = platform::clock::TickCount64();
  // Widened before the multiplication: from 4294968 seconds on the product would no longer fit 32
  // bits.
  const std::uint64_t limit = std::uint64_t{dwSeconds} * 1000;
  while (POCIsMotorStop(dwMotor) == 0) {
    if (platform::clock::TickCount64() - start >= limit) {
      POCStopMotor(dwMotor, 0);
      return pocerror::kMotorNotStopped;
    }
    // Only the wait for the ink stack is cut short by a pending jog stop. The flag is read here
    // but not cleared.
    if (dwMotor == kMotorInkStack && m_bJogStopPending.load() != 0) {
      POCStopMotor(kMotorInkStack, 0);
      return pocerror::kMotorNotStopped;
    }
    // POCIsMotorStop answers 0 without a connection, so without this line a lost connection would
    // look like a running motor until the time limit.
    if (!Connected()) return 0;
    platform::clock::Sleep(kWaitStepMs);
  }
  return 0;
}

// ----- Runs.

void CCorvanePoc::CollisionLampsOff() {
  // The two switches are independent: a rotary machine with the UV lamp enabled gets both calls.
  if (stPocPrintParam.bUVLightEnalbe != 0) POCSetUVLightEnable(0, 0, 0);
  if (stPocPrintParam.nSpecialPrinterType == kRotaryMachine) POCSetUVLightEnable17(0);
}

// Returns 0 when the run was handed to the board, and also when there is no connection or no
// board, so 0 does not prove movement. The ramp, speed and length are settled first; the collision
// test comes last, right before the board is told to run.
int CCorvanePoc::POCMotorXRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                                 std::uint16_t wRamp, int bHold) {
  if (!Connected()) return 0;
  try {
    if (POCIsMotorStop(kMotorX) == 0) {
      PocLog(LOG_LEVEL_ERROR, "X马达处于运动中退出");
      return pocerror::kMotorBusy;
    }
    __POC_PRINT_PARAM& c = stPocPrintParam;
    // The configured distance is held to what the ramp word can carry, and stays so in the file.
    double pulses = POCXMMtoPulse(c.dbXAcceDistance);
    if (pulses < kXAcceMinPulses) {
      c.dbXAcceDistance = POCXPulsetoMM(static_cast<std::int32_t>(kXAcceMinPulses));
      pulses = kXAcceMinPulses;
    } else if (pulses > kXAcceMaxPulses) {
      c.dbXAcceDistance = POCXPulsetoMM(static_cast<std::int32_t>(kXAcceMaxPulses));
      pulses = kXAcceMaxPulses;
    }
    std::uint32_t ramp = wRamp;
    // A ramp outside 257 to 65534 asks for the configured distance, and 0 is the usual way to do
    // so: 300 is kept, while 0 with a distance of 1200.7 pulses becomes 1200.
    if (!InRange(ramp, kXRampMin, kXRampMax)) ramp = Ramp16(pulses);
    if (dwSpeed == 0) dwSpeed = Speed32(POCXMMtoPulse(c.dbXMoveSpeedProtection));
    // The carriage does not move for a zero length: 1000 is sent as 1002, 0 stays 0 and the
    // endless value stays endless.
    dwLength = RunLength(dwLength, false);

    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr) return 0;
    std::uint32_t count = 0;
    std::uint16_t state = 0;
    board->GetMotorXRunCount(&count);
    board->GetMotorXState(&state);
    PocLog(kLogMotor,
           "X:上次实际移动的脉冲:%08X,当前方向%d,当前需要走的脉冲:%08X,速度:%08X,加速距离:%08X,"
           "上一次X轴停止状态%d",
           count, static_cast<int>(dwDirection), dwLength, dwSpeed, ramp, state);
    // The collision input counts only together with the limit bit of the last stop; one without
    // the other lets the run go ahead.
    if ((state & kStateAtLimit) != 0 && board->GetAntiCollisionStatus() != 0) {
      PocLog(LOG_LEVEL_ERROR, "防撞错误!");
      CollisionLampsOff();
      POCSetLastError(pocerror::kMotorRun);
      return pocerror::kMotorRun;
    }
    // The cast loses nothing: the ramp either passed the range test or came from Ramp16.
    if (board->MotorXRun(dwDirection, dwLength, static_cast<std::uint16_t>(ramp), dwSpeed, bHold) == 0) {
      PocLog(LOG_LEVEL_ERROR, "写X马达处于运动寄存器失败!");
      return pocerror::kMotorRunException;
    }
    return 0;
  } catch (const std::exception&) {
    return pocerror::kMotorRunException;
  }
}

int CCorvanePoc::POCMotorYRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                                 std::uint16_t wRamp, int bHold, int /*nSpare*/) {
  if (!Connected()) return 0;
  try {
    if (POCIsMotorStop(kMotorY) == 0) return pocerror::kMotorBusy;
    __POC_PRINT_PARAM& c = stPocPrintParam;
    const bool bottle =
        IsBottleMachine(c.nSpecialPrinterType) && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1;
    // A reference, so that a held distance is written back to the field of the gear set in use and
    // later runs start from the corrected value.
    double& distance = bottle ? c.dbYAcceDistance2 : c.dbYAcceDistance;
    double pulses = POCYMMtoPulse(distance, 1, 0);
    if (pulses < kYAcceMinPulses) {
      distance = POCYPulsetoMM(static_cast<std::int32_t>(kYAcceMinPulses), 0);
      pulses = kYAcceMinPulses;
    } else if (bottle && pulses > kYAcceMaxPulses2) {
      distance = POCYPulsetoMM(static_cast<std::int32_t>(kYAcceMaxPulses2), 0);
      pulses = kYAcceMaxPulses2;
    }
    std::uint32_t ramp = wRamp;
    // No upper bound holds the media's distance: the 16-bit word saturates rather than wraps.
    if (!InRange(ramp, kYRampMin, kYRampMax)) ramp = Ramp16(pulses);
    if (dwSpeed == 0) dwSpeed = Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
    // Unlike the carriage, the media does move for a zero length: 0 is sent as 2 pulses. A caller
    // with nothing to move must not call, which is why MoveMediaBy returns early on 0.
    dwLength = RunLength(dwLength, true);
    // The polarity is applied here once for all callers, who pass the unflipped direction;
    // flipping it there as well would cancel it out.
    if (c.nYMotoDirectionPol == 1) dwDirection = Flip(dwDirection, true);

    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr) return 0;
    std::uint32_t count = 0;
    std::uint16_t state = 0;
    // Taken once, so that the count, the state and the run below go to the same block.
    const bool onScraper = MediaOnScraper();
    if (onScraper) {
      board->GetMotorScrapingRunCount(&count);
      board->GetMotorScrapingState(&state);
    } else {
      board->GetMotorYRunCount(&count);
      board->GetMotorYState(&state);
    }
    PocLog(kLogMotor,
           "Y:上次实际移动的脉冲:%08X,当前方向%d,当前需要走的脉冲:%08X,速度:%08X,加速距离:%08X,"
           "上一次Y轴停止状态%d",
           count, static_cast<int>(dwDirection), dwLength, dwSpeed, ramp, state);
    const auto ramp16 = static_cast<std::uint16_t>(ramp);
    if (onScraper)
      return board->MotorScrapingRun(dwDirection, dwLength, ramp16, dwSpeed) != 0
                 ? 0
                 : pocerror::kMotorRunException;
    // Only the rotary machine tests the collision input before a media run, and without asking for
    // the limit bit as the carriage run does. The code is returned but not posted as the last
    // error.
    if (c.nSpecialPrinterType == kRotaryMachine && board->GetAntiCollisionStatus() != 0) {
      PocLog(LOG_LEVEL_ERROR, "防撞错误!");
      CollisionLampsOff();
      return pocerror::kMotorRun;
    }
    return board->MotorYRun(dwDirection, dwLength, ramp16, dwSpeed, bHold) != 0
               ? 0
               : pocerror::kMotorRunException;
  } catch (const std::exception&) {
    return pocerror::kMotorRunException;
  }
}

int CCorvanePoc::POCMotorZRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                                 std::uint16_t wRamp, int bMonitor, int bHold) {
  if (!Connected()) return 0;
  try {
    if (POCIsMotorStop(kMotorZ) == 0) return pocerror::kMotorBusy;
    // The monitor of the previous watched run must see that run to its end.
    while (m_bZMonitorRunning.load() != 0) {
      if (!Connected()) return 0;
      // An exit request ends the wait with the busy code, and no run is started.
      if (m_bIsExitSoft.load() != 0) return pocerror::kMotorBusy;
      platform::clock::Sleep(kZMonitorStepMs);
    }
    // Kept as the caller asked for it, before the polarity is applied; what the board gets is
    // boardDirection below.
    m_nLastZDirection.store(static_cast<std::int32_t>(dwDirection));
    const __POC_PRINT_PARAM& c = stPocPrintParam;
    // Only 0 selects the configured ramp; any other value goes to the board without a range test.
    // The gear rate is pulses per mm, so 5 mm at a rate of 200 gives 1000.
    if (wRamp == 0) wRamp = Ramp16(c.dbZAcceDistance * c.dbZMotorGearRate);
    if (dwSpeed == 0) dwSpeed = Speed32(c.dbZMoveSpeed * c.dbZMotorGearRate);
    dwLength = RunLength(dwLength, true);
    const std::uint32_t boardDirection = Flip(dwDirection, ZPolarityInverts(c.nZMotoDirectionPol));
    // Keyed on the board's direction, as the monitor that switches the output off is: with polarity
    // 1 or 4 a requested direction 1 runs up and is never watched.
    const bool watched = boardDirection == 1 && (bMonitor == 1 || c.nAltimetryShowEnable != 0);
    if (watched) {
      POCSetSingleInkPumpSwitch(c.stSignalParam.nAltimetrySignal, 1);
      platform::clock::Sleep(kHeightOutputSettleMs);
    }
    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr) return 0;
    std::uint32_t count = 0;
    board->GetMotorZRunCount(&count, ZBoardSelect());
    PocLog(kLogMotor, "Z:上次实际移动的脉冲:%08X,当前需要走的脉冲:%08X,速度:%08X,加速距离:%08X", count,
           dwLength, dwSpeed, static_cast<std::uint32_t>(wRamp));
    if (board->MotorZRun(boardDirection, dwLength, wRamp, dwSpeed, ZBoardSelect(), bHold) == 0)
      return pocerror::kMotorRunException;
    if (watched) {
      // Set before the thread is created, so that a following Z run already finds it set and
      // waits, even if the monitor has not begun to work.
      m_bZMonitorRunning.store(1);
      CreateThreadZMotoMonitor();
    }
    return 0;
  } catch (const std::exception&) {
    return pocerror::kMotorRunException;
  }
}

int CCorvanePoc::POCMotorInkStackRunLen(std::uint32_t dwDirection, std::uint32_t dwLength,
                                        std::uint32_t dwSpeed, std::uint16_t wRamp) {
  if (!Connected()) return 0;
  if (POCIsMotorStop(kMotorInkStack) == 0) return pocerror::kMotorBusy;
  // The configured ramp and speed are used as stored, without a conversion from mm. The ramp has
  // to fit 16 bits, since the cast keeps only the low ones.
  if (wRamp == 0) wRamp = static_cast<std::uint16_t>(stPocPrintParam.uiInkstackAcceDistance);
  if (dwSpeed == 0) dwSpeed = stPocPrintParam.uiInkstackSpeed;
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  return board->MotorInkStackRun(dwDirection, RunLength(dwLength, true), wRamp, dwSpeed) != 0
             ? 0
             : pocerror::kMotorRunException;
}

// When the scraper block drives the media, POCMotorYRunLen uses the same board run and reads the
// same state, so each of the two methods refuses while the other's run is still going.
int CCorvanePoc::POCMotorScrapingRunLen(std::uint32_t dwDirection, std::uint32_t dwLength,
                                        std::uint32_t dwSpeed, std::uint16_t wRamp) {
  if (!Connected()) return 0;
  if (POCIsMotorStop(kMotorScraper) == 0) return pocerror::kMotorBusy;
  if (wRamp == 0) wRamp = static_cast<std::uint16_t>(stPocPrintParam.uiScrapingAcceDistance);
  if (dwSpeed == 0) dwSpeed = stPocPrintParam.uiScrapingSpeed;
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  return board->MotorScrapingRun(dwDirection, RunLength(dwLength, true), wRamp, dwSpeed) != 0
             ? 0
             : pocerror::kMotorRunException;
}

// ----- Run counts and positions.

int CCorvanePoc::POCMotorXGetRunCount(std::uint32_t* pdwCount) {
  // The result of the read is dropped, so the caller cannot tell a missing count from the returned
  // 0.
  ReadRunCount(kMotorX, pdwCount);
  return 0;
}

int CCorvanePoc::POCMotorYGetRunCount(std::uint32_t* pdwCount) {
  ReadRunCount(kMotorY, pdwCount);
  return 0;
}

int CCorvanePoc::POCMotorZGetRunCount(std::uint32_t* pdwCount) {
  ReadRunCount(kMotorZ, pdwCount);
  return 0;
}

int CCorvanePoc::POCMotorInkStackGetRunCount(std::uint32_t* pdwCount) {
  ReadRunCount(kMotorInkStack, pdwCount);
  return 0;
}

int CCorvanePoc::POCMotorScrapingGetRunCount(std::uint32_t* pdwCount) {
  ReadRunCount(kMotorScraper, pdwCount);
  return 0;
}

// Returns 1 with a position, 0 without one. After a failed read *pRaster is zeroed only if the
// connection is gone; otherwise it keeps its old value, so the result has to be tested before the
// position is used.
int CCorvanePoc::POCGetXRasterPosition(std::int32_t* pRaster) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) {
    *pRaster = 0;
    return 0;
  }
  const std::int32_t type = stPocPrintParam.nSpecialPrinterType;
  std::uint32_t value = 0;
  int ok = 0;
  if (type == kRotaryMachine || type == kDirectionMachine) {
    // These machines have no carriage grating: the raster comes from the motor's pulses.
    ok = board->GetCurXPositionPulse(&value);
    if (ok != 0) value = static_cast<std::uint32_t>(POCXPulsetoOptic(static_cast<std::int32_t>(value)));
  } else {
    ok = board->GetXRasterPosition(&value);
  }
  if (ok == 0) {
    if (!Connected()) *pRaster = 0;
    return 0;
  }
  *pRaster = static_cast<std::int32_t>(value);
  return 1;
}

int CCorvanePoc::POCGetCurXPositionPulse(std::int32_t* pPulse) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) {
    *pPulse = 0;
    return 0;
  }
  std::uint32_t value = 0;
  if (board->GetCurXPositionPulse(&value) == 0) {
    if (!Connected()) *pPulse = 0;
    return 0;
  }
  *pPulse = static_cast<std::int32_t>(value);
  return 1;
}

// On failure *pPulse stays untouched in every case, unlike in the carriage getters, so callers
// preset it.
int CCorvanePoc::POCGetCurYPositionPulse(std::int32_t* pPulse) {
  CDrumlinVirtual* board = LinkedBoard();
  std::uint32_t value = 0;
  if (board == nullptr || board->GetCurYPositionPulse(&value) == 0) return 0;
  *pPulse = static_cast<std::int32_t>(value);
  return 1;
}

// A negative position goes out as its 32-bit pattern, -1 as 0xFFFFFFFF, and the cast in the getter
// turns such a pattern back into the negative number.
int CCorvanePoc::POCSetCurYPositionPulse(std::int32_t nPulse) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr && board->SetCurYPositionPulse(static_cast<std::uint32_t>(nPulse)) != 0 ? 1 : 0;
}

int CCorvanePoc::POCGetCurZPositionPulse(std::int32_t* pPulse) {
  CDrumlinVirtual* board = LinkedBoard();
  std::uint32_t value = 0;
  if (board == nullptr || board->GetCurZPositionPulse(&value, ZBoardSelect()) == 0) return 0;
  const auto pulses = static_cast<std::int32_t>(value);
  // Negated in 64 bits: the most negative counter reads as the most positive, never overflows.
  const std::int64_t shown =
      ZPolarityInverts(stPocPrintParam.nZMotoDirectionPol) ? -std::int64_t{pulses} : pulses;
  *pPulse =
      static_cast<std::int32_t>(std::min<std::int64_t>(shown, std::numeric_limits<std::int32_t>::max()));
  return 1;
}

// The polarity is not applied here although the getter applies it. For 0, the value ZHomeAndZero
// writes after homing, the sign makes no difference.
int CCorvanePoc::POCSetCurZPositionPulse(std::int32_t nPulse) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr &&
                 board->SetCurZPositionPulse(static_cast<std::uint32_t>(nPulse), ZBoardSelect()) != 0
             ? 1
             : 0;
}

int CCorvanePoc::POCGetZLimitStatus(std::uint8_t* pbyFirst, std::uint8_t* pbySecond) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr && board->GetZLimitStatus(pbyFirst, pbySecond, ZBoardSelect()) != 0 ? 1 : 0;
}
