// Ink supply, ink stack and spitting: the printer object's small operations on the head station.
// Spitting fires the heads at a set period to keep the nozzles wet; the ink stack caps the heads and is
// lowered to uncover them; the clean pumps of each head and every other switched output go through
// the board's ten outputs; the ink-pressure controller is reached through the board command library.
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/ink_supply_rules.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

using corvane::motion::kMotorInkStack;
using corvane::motion::kMotorZ;

namespace {

// Drives the head station through the board pointer that LinkedBoard() returns, and leaves the
// hardware alone when that pointer is null. A pump request passes through three numberings: a head
// index or head count selects pump entries, stPocPrintParam turns an entry into a one-based
// signal, and the signal becomes a zero-based output. Ink loading strings spitting, stack,
// carriage and pump calls together in a fixed order, and POCStopLoadInk closes what
// POCStartLoadInk opened. A full lowering of the stack reports through m_bInkStackDown and can be
// cut short by m_bJogStopPending.
constexpr int kOutputSignals = 10;
// A full lowering passes this limit to the wait of each attempt, so six attempts can add up to 120
// s of waiting besides the short pauses between them.
constexpr std::uint32_t kInkStackWaitSeconds = 20;
constexpr std::uint32_t kType17InkStackWaitSeconds = 100;
constexpr std::uint32_t kLoweringStepMs = 50;
// A full lowering that never meets the lower limit gives up after as many attempts as the shutdown
// allows it: the callers wait on it.
constexpr int kLoweringAttempts = 6;
constexpr int kXMoveTries = 5;
constexpr std::uint16_t kRicohHeadA = 513, kRicohHeadB = 514;

}  // namespace

// ----- Spitting.

int CCorvanePoc::POCSetFlashSwitch(int bOn, std::uint16_t wFrequencyIndex) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  // The period is worked out even when switching off. Code 3 gives 20000 >> 3 = 2500, and code 20
  // gives 10000 / 20 = 500.
  return board->SetFlashSwitch(bOn, corvane::ink::FlashPeriod(wFrequencyIndex));
}

// Without a board the flag is cleared as well as 0 returned, so a caller that ignores the result
// still reads "off". pbOn must point to a variable.
int CCorvanePoc::POCGetFlashSwitchStatus(int* pbOn) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) {
    *pbOn = 0;
    return 0;
  }
  return board->GetHeadStatusBits(pbOn);
}

int CCorvanePoc::POCSetFlashArea(std::int32_t nStart, std::int32_t nEnd) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  // Negative bounds wrap to large unsigned values, -1 becoming 4294967295. The result 1 means only
  // that the call was made.
  board->SetFlashArea(static_cast<std::uint32_t>(nStart), static_cast<std::uint32_t>(nEnd));
  return 1;
}

int CCorvanePoc::POCSetFlashPassageChoose(int nChannel, int bOn) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->SetFlashPassageChoose(nChannel, bOn);
  return 1;
}

// ----- Outputs and pumps.

int CCorvanePoc::POCSetInkPumpSwitch(std::uint16_t wOutput, int bOn) {
  // wOutput is zero-based and is not range-checked here. The result is 1 even without a board, so
  // a caller that must know tests Connected() first, as POCSetSingleInkPumpSwitch does.
  if (CDrumlinVirtual* board = LinkedBoard()) board->SetOutputSwitch(wOutput, bOn);
  return 1;
}

// Without a board *pbOn keeps its old value while the result is still 1, so set it before the
// call.
int CCorvanePoc::POCGetInkPumpSwitch(std::uint16_t wOutput, int* pbOn) {
  if (CDrumlinVirtual* board = LinkedBoard()) board->GetOutputSwitch(wOutput, pbOn);
  return 1;
}

// Turns the one-based signal of the configuration into a zero-based output: signal 10 switches
// output 9. A number outside 1 to 10 switches nothing and still returns 1.
int CCorvanePoc::POCSetSingleInkPumpSwitch(int nSignal, int bOn) {
  if (!Connected()) return 0;
  // Signal 0 is how the configuration says "no output".
  if (nSignal >= 1 && nSignal <= kOutputSignals)
    POCSetInkPumpSwitch(static_cast<std::uint16_t>(nSignal - 1), bOn);
  return 1;
}

int CCorvanePoc::POCSetCleanPump(std::uint8_t byOn) {
  if (!Connected()) return 0;
  // With 16 usable heads and select mode 2 the list is {1}, so only the signal stored in
  // uOpenCleanInkPump[1] is switched. An unsupported head count gives an empty list.
  for (const int pump :
       corvane::ink::CleanPumpsInUse(stPocPrintParam.wUsableHeadNumber, stPocPrintParam.nEpson4HSelectMode))
    POCSetSingleInkPumpSwitch(static_cast<int>(stPocPrintParam.uOpenCleanInkPump[pump]), byOn);
  return 1;
}

int CCorvanePoc::POCSetInkPumpSw(std::uint32_t dwHead, std::uint8_t byOn) {
  if (!Connected()) return 0;
  // Index 2 switches entries 0 and 1 together, and an index above 5 switches nothing. Stopping
  // must use the index that loading started with, or the pumps opened then stay on.
  for (const int pump : corvane::ink::HeadPumps(dwHead))
    POCSetSingleInkPumpSwitch(static_cast<int>(stPocPrintParam.uOpenCleanInkPump[pump]), byOn);
  return 1;
}

// ----- Loading ink.

int CCorvanePoc::POCStartLoadInk(std::uint32_t dwHead, int /*nIgnored*/) {
  if (!Connected()) return 0;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool inkStack = c.nInkStackType == 1;
  // Spitting goes off before the stack or the carriage moves; POCStopLoadInk sets it again at the
  // end.
  POCSetFlashSwitch(0, c.wflashFrequency);
  if (inkStack) {
    // The stack goes down its full travel before the carriage moves, so that the heads are
    // uncovered first.
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
  }
  if (c.stVersionManagerParam.wViewLayout == 2) {
    POCZMoveToPosition(c.dbNozzleMoisturizerZPosition);
    POCWaitMotoStop(kMotorZ, kInkStackWaitSeconds);
  }
  // With an ink stack and no moisturizer position enabled, neither branch runs and the carriage
  // stays where it is.
  if (c.bNozzleMoisturizerCtrlShowEnable != 0)
    POCXMoveToPosition(c.dbNozzleMoisturizerXPosition, 0, kXMoveTries);
  else if (!inkStack)
    POCXMoveToPosition(0.0, 0, kXMoveTries);
  if (c.nLiftingMode == 1) POCZMoveToPosition(0.0);
  if (inkStack) {
    // Direction 0 raises and 1 lowers. The distance is relative, so it gives the protecting height
    // only because the stack was taken to the bottom above.
    if (Connected()) POCMotorInkStackRunLen(0, c.uiInkstackMoveUpProtectHead, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
  }
  PocLog(LOG_LEVEL_PROGRESS, "开始注墨 开墨泵!");
  // The pumps open only after the moves have been issued and the stack has been waited for.
  POCSetInkPumpSw(dwHead, 1);
  POCSetPrinterStatus(PRINTER_STATUS_LOADING_INK);
  return 1;
}

int CCorvanePoc::POCStopLoadInk(std::uint32_t dwHead, int bToSpittingPosition) {
  if (!Connected()) return 0;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(LOG_LEVEL_PROGRESS, "停止注墨 关墨泵!");
  POCSetInkPumpSw(dwHead, 0);
  // This blocks the calling thread between closing the pumps and the first move.
  platform::clock::Sleep(c.dwFillInkWaitTime);
  if (bToSpittingPosition != 0) {
    if (c.nInkStackType != 1) {
      POCXMoveToPosition(c.uiFlashPoPosition, 0, kXMoveTries);
    } else {
      // Going to the bottom first gives the relative raise below a known starting point.
      POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
      POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
      POCMotorInkStackRunLen(0, c.uiInkstackMoveUpFlashPosition, 0, 0);
      POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
    }
  }
  // Spitting comes back on only when it is enabled in the configuration and the spitting position
  // was asked for; otherwise it is explicitly switched off.
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? bToSpittingPosition : 0, c.wflashFrequency);
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  return 1;
}

// ----- Ink stack.

int CCorvanePoc::POCInkStackMoveDown(std::uint32_t dwDistance, int nSpeed, int nAcceleration) {
  // Every path returns 1, even when disconnected or when the limit is never met, so the outcome of
  // a full lowering has to be read from m_bInkStackDown or the last error.
  if (!Connected()) return 1;
  const auto speed = static_cast<std::uint32_t>(nSpeed);
  const auto ramp = static_cast<std::uint16_t>(nAcceleration);
  // Only a distance exactly equal to the configured maximum counts as a full lowering. Any other
  // is a single move that is not waited for and leaves m_bInkStackDown alone.
  if (dwDistance != stPocPrintParam.uiMaxDistanceOfInkstackMove) {
    POCMotorInkStackRunLen(1, dwDistance, speed, ramp);
    return 1;
  }
  // A full lowering counts only when the stack has reached its lower limit.
  for (int attempt = 0;;) {
    POCMotorInkStackRunLen(1, dwDistance, speed, ramp);
    POCWaitMotoStop(kMotorInkStack, kInkStackWaitSeconds);
    // The link can drop during the wait. Leaving here keeps the previous m_bInkStackDown, since
    // the position is unknown.
    if (!Connected()) break;
    std::uint16_t state = 0;
    CDrumlinVirtual* board = LinkedBoard();
    // Bit 3 of the state is the lower limit: 0x0A passes the test, 0x07 does not. A failed read
    // counts as not yet there.
    if (board != nullptr && board->GetMotorInkStackState(&state) != 0 && (state & 0x8) != 0) {
      m_bInkStackDown.store(1);
      break;
    }
    if (!Connected()) break;
    // A stop request is seen only after the wait of the current attempt. The limit is tested
    // first, so a stack that has arrived is recorded as down even with a request pending.
    if (m_bJogStopPending.load() != 0) {
      m_bInkStackDown.store(0);
      if (CDrumlinVirtual* b = LinkedBoard()) b->MotorInkStackStop();
      break;
    }
    platform::clock::Sleep(kLoweringStepMs);
    ++attempt;
    PocLog(LOG_LEVEL_PROGRESS, "墨栈走第%d最大行程寄存器:", attempt);
    if (CDrumlinVirtual* b = LinkedBoard()) b->DumpAllRegisters();
    if (attempt >= kLoweringAttempts) {
      m_bInkStackDown.store(0);
      POCSetLastError(pocerror::kMotorNotStopped);
      break;
    }
  }
  // Cleared on every way out of the loop, so that an old request cannot end the next full
  // lowering.
  m_bJogStopPending.store(0);
  return 1;
}

// One relative raise without a wait; a caller that needs the stack at rest must call
// POCWaitMotoStop itself.
int CCorvanePoc::POCInkStackMoveUp(std::uint32_t dwDistance, int nSpeed, int nAcceleration) {
  if (Connected())
    POCMotorInkStackRunLen(0, dwDistance, static_cast<std::uint32_t>(nSpeed),
                           static_cast<std::uint16_t>(nAcceleration));
  return 1;
}

void CCorvanePoc::POC17MotorInkStackRun(int nFrom, int nTo) {
  const std::uint16_t head = stPocPrintParam.stVersionManagerParam.wHeadType;
  if (head == kRicohHeadA || head == kRicohHeadB) return;
  const __PARAMS_SIGNAL_PRINT_PARAM_17& s = stPocPrintParam.stSignalPrintParam17;
  const std::uint32_t heights[8] = {s.dwHeadLeaveOriginWidth1, s.dwHeadLeaveOriginWidth2,
                                    s.dwHeadLeaveOriginWidth3, s.dwHeadLeaveOriginWidth4,
                                    s.dwHeadLeaveOriginWidth5, s.dwHeadLeaveOriginWidth6,
                                    s.dwHeadLeaveOriginWidth7, s.dwHeadLeaveOriginWidth8};
  // Heads count from 1, and a number outside 1 to 8 falls back to the height of head 1.
  const auto height = [&heights](int k) { return k >= 1 && k <= 8 ? heights[k - 1] : heights[0]; };
  POCWaitMotoStop(kMotorInkStack, kType17InkStackWaitSeconds);
  // From head 0 the whole height of the target is raised; between two heads only the difference is
  // moved.
  if (nFrom == 0) {
    POCMotorInkStackRunLen(0, height(nTo), 0, 0);
  } else if (nFrom != nTo) {
    const std::uint32_t from = height(nFrom), to = height(nTo);
    // Comparing first keeps the unsigned difference from wrapping. Going from height 3000 to 5000
    // raises by 2000, and the way back lowers by 2000.
    if (from > to)
      POCMotorInkStackRunLen(1, from - to, 0, 0);
    else
      POCMotorInkStackRunLen(0, to - from, 0, 0);
  }
  POCWaitMotoStop(kMotorInkStack, kType17InkStackWaitSeconds);
}

// ----- Inputs, modes and the ink-pressure controller.

int CCorvanePoc::POCGetInkStatus(std::uint16_t* pwBits) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->GetInkStatus(pwBits);
  return 1;
}

int CCorvanePoc::POCGetInkAlarmStatus(int* pnAlarm) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->GetInkAlarmStatus(pnAlarm) : 0;
}

// Only the stored mode changes; nothing is sent to the board here.
void CCorvanePoc::POCSetFillInkMode(int nMode) { m_nFillInkMode.store(nMode); }

int CCorvanePoc::POCGetFillInkMode() { return m_nFillInkMode.load(); }

// The callers have just stored the two values in the configuration; the board takes them from there.
void CCorvanePoc::POCSetWhiteInkMixingTime(std::uint16_t /*wWork*/, std::uint16_t /*wInterval*/) {
  if (CDrumlinVirtual* board = LinkedBoard())
    board->SetWhiteInkMixingTime(static_cast<std::uint16_t>(stPocPrintParam.nWhiteInkMixingWorkTime),
                                 static_cast<std::uint16_t>(stPocPrintParam.nWhiteInkMixingIntervalTime));
}

// The ink-pressure calls test m_pDrumlin itself instead of using LinkedBoard(). They pass their
// arguments on unchanged and return 0 when there is no library object, in which case output
// pointers are not written.
int CCorvanePoc::POC_ZELQ_Init_Comm() { return m_pDrumlin ? m_pDrumlin->ZELQ_Init_Comm() : 0; }
int CCorvanePoc::POC_ZELQ_Open_Comm() { return m_pDrumlin ? m_pDrumlin->ZELQ_Open_Comm() : 0; }
int CCorvanePoc::POC_ZELQ_LineConnectionJudgment() {
  return m_pDrumlin ? m_pDrumlin->ZELQ_LineConnectionJudgment() : 0;
}
int CCorvanePoc::POC_ZELQ_GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) {
  return m_pDrumlin ? m_pDrumlin->ZELQ_GetPressureThresholdSet(pf0, pf1, pf2, pf3) : 0;
}
int CCorvanePoc::POC_ZELQ_SetPressureThresholdSet(float f0, float f1, float f2, float f3) {
  return m_pDrumlin ? m_pDrumlin->ZELQ_SetPressureThresholdSet(f0, f1, f2, f3) : 0;
}
int CCorvanePoc::POC_ZELQ_SavePressureThresholdSet() {
  return m_pDrumlin ? m_pDrumlin->ZELQ_SavePressureThresholdSet() : 0;
}
int CCorvanePoc::POC_ZELQ_GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) {
  return m_pDrumlin ? m_pDrumlin->ZELQ_GetPressureAcquisition(pf0, pf1, pf2, pf3) : 0;
}
int CCorvanePoc::POC_ZELQ_PushInkA() { return m_pDrumlin ? m_pDrumlin->ZELQ_PushInkA() : 0; }
int CCorvanePoc::POC_ZELQ_PushInkB() { return m_pDrumlin ? m_pDrumlin->ZELQ_PushInkB() : 0; }
int CCorvanePoc::POC_ZELQ_PushInkBoth() { return m_pDrumlin ? m_pDrumlin->ZELQ_PushInkBoth() : 0; }
int CCorvanePoc::POC_ZELQ_PushInkCancel() { return m_pDrumlin ? m_pDrumlin->ZELQ_PushInkCancel() : 0; }
