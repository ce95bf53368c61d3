// How the main program, the operator panel and the settings plug-in reach the board, the panel channel
// and the touch screen through the printer object; the panel byte, the task counters, the values one
// caller sets and another takes, and the bottle machines' model switch.
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "platform/clock.h"

namespace {

// Pause in milliseconds between switching the outputs off and reading the Y position in
// POCSwitchModels; the path that moves Y does not use it.
constexpr std::uint32_t kSwitchModelsReadDelayMs = 100;

}  // namespace

// The board object's result comes back as it is, so a 0 may also mean that a guard here refused
// the call before it reached the board.
int CCorvanePoc::WriteFenwold(std::uint16_t wAddress, std::uint16_t* pWords, std::uint16_t wCount) {
  // During a short break the reconnection owns the link.
  if (!Connected() || m_nUSBStatus.load() == 2 || !m_pDrumlin || pWords == nullptr) return 0;
  return m_pDrumlin->WriteFenwold(wAddress, pWords, wCount);
}

int CCorvanePoc::ReadFenwold(std::uint16_t wAddress, std::uint16_t* pWords, std::uint16_t wCount) {
  // The same break rule as in WriteFenwold: while m_nUSBStatus is 2 the words in pWords stay as
  // the caller left them.
  if (!Connected() || m_nUSBStatus.load() == 2 || !m_pDrumlin || pWords == nullptr) return 0;
  return m_pDrumlin->ReadFenwold(wAddress, pWords, wCount);
}

// Needs the board object and a buffer but not Connected(), so it can be tried while no connection
// is reported. dwLength is handed on as given; pBuffer must be at least that large.
int CCorvanePoc::POCLoadInitHardwareConfig(std::uint8_t* pBuffer, std::uint32_t dwLength) {
  if (!m_pDrumlin || pBuffer == nullptr) return 0;
  return m_pDrumlin->ReadFlash(0, pBuffer, dwLength);
}

// The three inputs below answer 1 once asked, whatever the board call gave.
int CCorvanePoc::POCGetTestPaperStatus(int* pStatus) {
  // Nothing here writes *pStatus on either return, so initialise it before the call.
  if (!Connected() || !m_pDrumlin || pStatus == nullptr) return 0;
  m_pDrumlin->GetTestPaperStatus(pStatus);
  return 1;
}

int CCorvanePoc::POCGetMissingInkAlarm(int* pAlarm) {
  if (!Connected() || !m_pDrumlin || pAlarm == nullptr) return 0;
  m_pDrumlin->GetMissingInkAlarm(pAlarm);
  return 1;
}

int CCorvanePoc::POCGetProbePaperStatus(int* pStatus) {
  if (!Connected() || !m_pDrumlin || pStatus == nullptr) return 0;
  m_pDrumlin->GetProbePaperStatus(pStatus);
  return 1;
}

int CCorvanePoc::POCGetRetentionInput(int* pInput) {
  // Tested apart from and before the connection, because the offline path writes through pInput.
  if (pInput == nullptr) return 0;
  if (!Connected() || !m_pDrumlin) {
    *pInput = 0;
    // The caller gets a defined input value of 0 together with the result 0, unlike the inputs
    // above, which leave the output alone when offline.
    return 0;
  }
  m_pDrumlin->GetRetentionInput(pInput);
  return 1;
}

int CCorvanePoc::POCGetBoardSystemTime(std::uint16_t* pTime) {
  if (!Connected() || !m_pDrumlin || pTime == nullptr) return 0;
  return m_pDrumlin->GetBoardSystemTime(pTime);
}

void CCorvanePoc::POCReadAllRegister() {
  if (Connected() && m_pDrumlin) m_pDrumlin->DumpAllRegisters();
}

int CCorvanePoc::POCReadMainBoardRegister(std::uint16_t wRegister, std::uint16_t* pValue) {
  if (!Connected() || !m_pDrumlin || pValue == nullptr) return 0;
  return m_pDrumlin->ReadMainBoardRegister(wRegister, pValue);
}

int CCorvanePoc::POCReadHeadBoardRegister(std::uint16_t wRegister, std::uint16_t* pValue) {
  if (!Connected() || !m_pDrumlin || pValue == nullptr) return 0;
  return m_pDrumlin->ReadHeadBoardRegister(wRegister, pValue);
}

int CCorvanePoc::POCGetNetworkPortConnectionStatus() {
  // A missing board object counts as status 0. Connected() is not consulted, since the link state
  // itself is being asked for.
  const int status = m_pDrumlin ? m_pDrumlin->GetNetworkPortConnectionStatus() : 0;
  // Logged (the text means "offline") on each call that finds 0, not only when the state changes.
  if (status == 0) PocLog(LOG_LEVEL_ERROR, "脱机");
  return status;
}

int CCorvanePoc::POCGetTouchScreenKeyCode(std::uint16_t* pKey) {
  return m_pDrumlin && pKey != nullptr ? m_pDrumlin->GetTouchScreenKeyCode(pKey) : 0;
}

int CCorvanePoc::POCWritePrinterStatusToTouchScreen(std::uint16_t wValue) {
  return m_pDrumlin ? m_pDrumlin->WritePrinterStatusToTouchScreen(wValue) : 0;
}

// Signal outputs and ink pump switches share one numbering: nOutput goes straight to the pump
// switch call.
void CCorvanePoc::POCSetSignalSw(int nOutput, int bOn) { POCSetSingleInkPumpSwitch(nOutput, bOn); }

int CCorvanePoc::PRNDisplayRavelin() { return m_pThornby ? m_pThornby->DisplayStatistics() : 0; }

// The plain setters and getters here are single atomic operations without a lock. Each value
// stands alone; two of them set in a row may be seen half updated by another thread.
void CCorvanePoc::POCSetFenwold(std::uint8_t byValue) { m_byFenwold.store(byValue); }
std::uint8_t CCorvanePoc::POCGetFenwold() { return m_byFenwold.load(); }
void CCorvanePoc::POCSetPrintTaskNum(int nNum) { m_nPrintTaskNum.store(nNum); }
void CCorvanePoc::POCSetTaskListTaskNum(std::int32_t nNum) { m_nTaskListTaskNum.store(nNum); }
void CCorvanePoc::POCSetCyclePrint(int bCycle) { m_bCyclePrint.store(bCycle); }
// The Y position in pulses last stored by POCSwitchModels, seen as unsigned: a stored -1 comes
// back as 4294967295.
std::uint32_t CCorvanePoc::POCGetTabletBottleLen() {
  return static_cast<std::uint32_t>(m_dwTabletBottleLen.load());
}
// The table run of machine type 15 switches the page on its own thread.
int CCorvanePoc::POCGetPropertyPage() { return std::atomic_ref<std::int32_t>(stTaskParam.nPropertyPage).load(); }

// Take-and-clear: one exchange, so a value set between the read and the reset is never lost.
int CCorvanePoc::POCSetUpdatedPrintMarginWidth(int nValue) {
  m_nUpdatedPrintMarginWidth.store(nValue);
  return 1;
}
// 0 means that nothing new was set, so setting 0 cannot be told from no update. Values do not
// queue: after 120 and then 130 are set, the next call gives 130 and the one after it 0.
int CCorvanePoc::POCUpdatedPrintMarginWidth() { return m_nUpdatedPrintMarginWidth.exchange(0); }
int CCorvanePoc::POCUpdatedPrintYMarginWidth() { return m_nUpdatedPrintYMarginWidth.exchange(0); }
int CCorvanePoc::POCSetUpdatedObjectDiameter(int nValue) {
  m_nUpdatedObjectDiameter.store(nValue);
  return 1;
}
int CCorvanePoc::POCUpdatedObjectDiameter() { return m_nUpdatedObjectDiameter.exchange(0); }
int CCorvanePoc::POCSetUpdatedConeMinDiameter(int nValue) {
  m_nUpdatedConeMinDiameter.store(nValue);
  return 1;
}
int CCorvanePoc::POCUpdatedConeMinDiameter() { return m_nUpdatedConeMinDiameter.exchange(0); }
int CCorvanePoc::POCSetUpdatedConeHeight(int nValue) {
  m_nUpdatedConeHeight.store(nValue);
  return 1;
}
int CCorvanePoc::POCUpdatedConeHeight() { return m_nUpdatedConeHeight.exchange(0); }
int CCorvanePoc::POCUpdataPropertyPage() { return m_nUpdatedPropertyPage.exchange(0); }

// Mode 1 places or records the Y position and then switches the main output on; mode 0 switches
// the outputs off and may put the recorded position back. A result of 1 means the sequence was
// run: the results of the move and of the output calls are not checked.
int CCorvanePoc::POCSwitchModels(int nMode, double dbYPositionMM) {
  // Read once, so that all the comparisons below judge the same status even if another thread
  // changes it.
  const std::uint32_t status = POCGetPrinterStatus();
  const bool allowed = status == PRINTER_STATUS_READY || status == PRINTER_STATUS_READY_AWAY ||
                       status == PRINTER_STATUS_INITIALISING || status == PRINTER_STATUS_JOB_DONE ||
                       status == PRINTER_STATUS_JOB_DONE_SEEN;
  if (!Connected() || !allowed) return 0;
  // Checked before an output is touched, so an unknown mode changes nothing.
  if (nMode != 0 && nMode != 1) return 0;

  const __PARAMS_SIGNAL_PRINT_PARAM_9& s = stPocPrintParam.stSignalPrintParam9;
  POCSetSingleInkPumpSwitch(s.nSwitchingMotoSignal, 0);
  // The four extra outputs are only ever switched off here; the end of mode 1 switches on the main
  // output alone.
  if (s.nSwitchingMotoSignalMode != 0) {
    for (std::int32_t output :
         {s.nSwitchingMotoSignal2, s.nSwitchingMotoSignal3, s.nSwitchingMotoSignal4, s.nSwitchingMotoSignal5})
      POCSetSingleInkPumpSwitch(output, 0);
  }

  if (nMode == 0) {
    // Restores the count recorded by mode 1: if that read 12000 pulses, the Y position is set to
    // 12000 again.
    if (stPocPrintParam.nYLocateMode == 3) POCSetCurYPositionPulse(m_dwTabletBottleLen.load());
    return 1;
  }
  if (s.bSwitchModelsMoveEnable != 0) {
    // This path leaves m_dwTabletBottleLen as it was; only the reading in the other branch
    // refreshes it.
    POCWineBottleYMoveToPosition(dbYPositionMM, 1, 1);
  } else {
    platform::clock::Sleep(kSwitchModelsReadDelayMs);
    std::int32_t pulses = 0;
    // A failed read keeps the earlier count rather than storing the initial 0.
    if (POCGetCurYPositionPulse(&pulses) != 0) m_dwTabletBottleLen.store(pulses);
  }
  // Comes last, so the main output stays off until the Y move has been called or the position
  // read.
  POCSetSingleInkPumpSwitch(s.nSwitchingMotoSignal, 1);
  return 1;
}
