// The touch screen: one key code read every 80 ms; a code that stays keeps its action asked for, a
// change of code first releases the old one. Runs on the read thread.
#include "drive/corvane_poc.h"
#include "panel/fenwold_proc.h"

// Turns the polled key code into press and release actions. When the code changes from 3 to 5, the
// release action of 3 runs first and the press action of 5 follows in the same step. An unchanged
// code skips the release but repeats its press action on every step, so the press cases mostly ask
// a readiness or status check before they act. Both actions need a connected board, while the code
// itself is tracked regardless.
void CFenwoldProc::ProcessingReadTouchScreenKeyCode_CPV_TSV_DEFAULT() {
  const std::uint16_t old = m_wCurKeyCode;
  std::uint16_t code = old;
  if (m_pPoc->POCGetTouchScreenKeyCode(&code) == 0) code = old;  // a failed read keeps the old code
  m_wCurKeyCode = code;
  if (code != old) {
    m_wLastKeyCode = old;
    if (Connected()) ProcessingLastKeyCodeUp_CPV_TSV_DEFAULT(old);
  }
  if (Connected()) ProcessingCurKeyCodeDown_CPV_TSV_DEFAULT(code);
}

int CFenwoldProc::ProcessingCurKeyCodeDown_CPV_TSV_DEFAULT(std::uint16_t wCode) {
  CCorvanePoc& poc = *m_pPoc;
  switch (wCode) {
    case 1:
      if (poc.POCIsMoveUpStatusReady() != 0) poc.POCMoveToUp();
      break;
    case 2:
      if (poc.POCIsMoveDownStatusReady() != 0) poc.POCMoveToDown();
      break;
    case 3:
      if (poc.POCIsMoveAheadStatusReady() != 0) poc.POCMoveToAhead();
      break;
    case 4:
      if (poc.POCIsMoveBackStatusReady() != 0) poc.POCMoveToBackwards();
      break;
    case 5:
      if (poc.POCIsMoveLeftStatusReady() != 0) poc.POCMoveToLeft();
      break;
    case 6:
      if (poc.POCIsMoveRightStatusReady() != 0) poc.POCMoveToRight();
      break;
    case 7:
      poc.POCPrintHeadStatus();
      break;
    case 8: {
      const std::uint16_t heads = std::atomic_ref<std::uint16_t>(m_pPrintParam->wUsableHeadNumber).load();
      // 32 usable heads pass 5, 16 pass 2 and any other count passes 0 as the nHeads argument.
      StartCleaning(heads == 32 ? 5 : heads == 16 ? 2 : 0, 0);
      break;
    }
    case 9:
      if (poc.POCIsRepositionStatusReady() != 0) poc.POCReposition(1);
      break;
    case 10:
      // Code 10 acts only on a paused job and code 11 only on a printing one, so holding either
      // cannot flip the job back and forth.
      if (poc.POCIsPauseStatusReady() != 0 && Status() == PRINTER_STATUS_PAUSED)
        poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
      break;
    case 11:
      if (poc.POCIsPauseStatusReady() != 0 && Status() == PRINTER_STATUS_PRINTING)
        poc.POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
      break;
    case 12:
      CancelPrinting(false);  // the touch screen's cancel writes no log line
      break;
    case 13:
      if (poc.POCIsYRepositionStatusReady() == 0) break;
      poc.POCWaitMotoStop(1, 20);
      poc.POCYReposition(1, 0);
      break;
    default:
      break;
  }
  return 1;
}

int CFenwoldProc::ProcessingLastKeyCodeUp_CPV_TSV_DEFAULT(std::uint16_t wCode) {
  CCorvanePoc& poc = *m_pPoc;
  // Both direction flags are raised whichever of codes 3 and 4 is released, and before the drive's
  // own stop call.
  const auto stopMedia = [&poc] {
    poc.m_bStopMoveAhead.store(1);
    poc.m_bStopMoveBackwards.store(1);
  };
  // Codes 7 to 13 and the initial 0xFFFF have nothing to stop and fall to the default.
  switch (wCode) {
    case 1:
      poc.POCStopMoveToUp();
      break;
    case 2:
      poc.POCStopMoveToDown();
      break;
    case 3:
      stopMedia();
      poc.POCStopMoveToAhead();
      break;
    case 4:
      stopMedia();
      poc.POCStopMoveToBackwards();
      break;
    case 5:
      // Left and right share one stop routine, so each passes its own stop flag, exit flag and
      // stop call; mixing the pairs would watch the wrong move.
      StopCarriageMove(poc.m_bStopMoveLeft, poc.m_bMoveLeftExit, &CCorvanePoc::POCStopMoveToLeft);
      break;
    case 6:
      StopCarriageMove(poc.m_bStopMoveRight, poc.m_bMoveRightExit, &CCorvanePoc::POCStopMoveToRight);
      break;
    default:
      break;
  }
  return 1;
}
