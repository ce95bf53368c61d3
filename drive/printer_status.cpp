// The printer status word, the connected flag, the last error with its history, and the status
// predicates that guard moves, cleanings and jobs.
#include <atomic>
#include <initializer_list>

#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t kExitPrintStepMs = 20;

// The status lives in the record, whose address the board command library, the panel and the
// settings plug-in also hold.
std::atomic_ref<std::uint32_t> StatusWord(__POC_PRINT_PARAM& p) {
  return std::atomic_ref<std::uint32_t>(p.dwPrinterStatus);
}

bool In(std::uint32_t status, std::initializer_list<std::uint32_t> set) {
  for (std::uint32_t s : set)
    if (s == status) return true;
  return false;
}

}  // namespace

int CCorvanePoc::POCSetPrinterStatus(std::uint32_t status) {
  if (status == PRINTER_STATUS_CANCEL) PocLog(LOG_LEVEL_ERROR, "设置取消打印!");
  // Any value is taken as it is: the cleaning engine sets 3 after a cleaning made while paused.
  StatusWord(stPocPrintParam).store(status);
  m_bIsStatusChanged.store(1);
  return 1;
}

std::uint32_t CCorvanePoc::POCGetPrinterStatus() { return StatusWord(stPocPrintParam).load(); }

std::uint32_t CCorvanePoc::POCGetLastError() { return m_uLastError.exchange(0); }

std::uint32_t CCorvanePoc::POCSetLastError(std::uint32_t code) {
  // One exchange, so that a code posted meanwhile on another thread is either returned here or kept.
  const std::uint32_t previous = m_uLastError.exchange(code);
  if (code == 0) return previous;
  if (stPocPrintParam.nSpecialPrinterType == kSignalMachine)
    POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalPrintParam19.nErrorSignal, 1);
  PocLog(LOG_LEVEL_ERROR, "错误代码 = %d", static_cast<int>(code));
  POCAppendErrorHistory(code);
  return previous;
}

void CCorvanePoc::JobStopWithError(std::uint32_t dwCode) {
  std::lock_guard lock(m_JobVerdictLock);
  POCSetLastError(dwCode);
  POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
}

void CCorvanePoc::JobClearErrorUnlessStopped() {
  std::lock_guard lock(m_JobVerdictLock);
  if (!JobStopped()) POCSetLastError(0);
}

int CCorvanePoc::POCSetInitPrinterStatus(int nStatus) {
  m_nInitPrinterStatus.store(nStatus);
  return 1;
}

int CCorvanePoc::POCGetInitPrinterStatus() { return m_nInitPrinterStatus.load(); }

// Every predicate reads the status through the interface, afresh for each test.
int CCorvanePoc::POCIsPrintStatusReady() {
  return Connected() && POCGetPrinterStatus() == PRINTER_STATUS_READY;
}

int CCorvanePoc::POCIsPauseStatusReady() { return In(POCGetPrinterStatus(), {2, 3}); }
int CCorvanePoc::POCIsStopPrintStatusReady() { return POCIsPauseStatusReady(); }
int CCorvanePoc::POCIsStepMicroAdjustStatusReady() { return POCIsPauseStatusReady(); }

int CCorvanePoc::POCIsWashStatusReady() {
  if (stPocPrintParam.stVersionManagerParam.wViewLayout == 2)
    return POCGetPrinterStatus() == PRINTER_STATUS_READY;
  return In(POCGetPrinterStatus(), {1, 3});
}

int CCorvanePoc::POCIsFlashJetStatusReady() { return In(POCGetPrinterStatus(), {1, 3}); }
int CCorvanePoc::POCIsZRepositionStatusReady() { return POCGetPrinterStatus() == PRINTER_STATUS_READY; }
int CCorvanePoc::POCIsYRepositionStatusReady() { return In(POCGetPrinterStatus(), {1, 15}); }
int CCorvanePoc::POCIsRepositionStatusReady() { return POCIsYRepositionStatusReady(); }
int CCorvanePoc::POCIsGetWriteMarginWidth() { return POCIsYRepositionStatusReady(); }
int CCorvanePoc::POCIsMoveLeftStatusReady() { return In(POCGetPrinterStatus(), {1, 11, 15}); }
int CCorvanePoc::POCIsMoveRightStatusReady() { return In(POCGetPrinterStatus(), {1, 12, 15}); }
int CCorvanePoc::POCIsMoveBackStatusReady() { return In(POCGetPrinterStatus(), {1, 10, 15}); }
int CCorvanePoc::POCIsMoveAheadStatusReady() { return In(POCGetPrinterStatus(), {1, 9, 15}); }

int CCorvanePoc::POCIsMoveUpStatusReady() {
  return In(POCGetPrinterStatus(), {1, 13, 15, 2, 3}) && m_bIsZPositioning.load() == 0;
}

int CCorvanePoc::POCIsMoveDownStatusReady() {
  return In(POCGetPrinterStatus(), {1, 14, 15, 2, 3}) && m_bIsZPositioning.load() == 0;
}

int CCorvanePoc::POCIsBidirectionMicroAdjustStatusReady() {
  return stPocPrintParam.nDirectionMode == 2 && In(POCGetPrinterStatus(), {2, 3});
}

int CCorvanePoc::POCIsChangeParamReady() {
  return !In(POCGetPrinterStatus(), {2, 3, 22, 19, 26, 5, 4, 7, 6});
}

int CCorvanePoc::POCIsCarPositionAtReady() {
  std::int32_t raster = 0;
  if (POCGetXRasterPosition(&raster) == 0) return 0;
  if (stPocPrintParam.nInkStackType != 0) {
    if (!Connected() || !m_pDrumlin) return 0;
    std::uint16_t state = 0;
    if (m_pDrumlin->GetMotorInkStackState(&state) == 0 || (state & 0x7) != 0)
      return 0;  // the ink stack moves
  }
  const std::int64_t t = corvane::units::TruncToInt32(POCXOptictoMM(raster));
  int flash = 0;
  if (Connected() && m_pDrumlin && m_pDrumlin->GetHeadStatusBits(&flash) == 0) flash = 0;
  const std::int64_t flashPosition = stPocPrintParam.uiFlashPoPosition;
  if (flashPosition > 0 && flash != 0) return t > flashPosition - 5 && t < flashPosition + 5;
  return t > -1 && t < 1;
}

int CCorvanePoc::POCIsExitPrint() {
  while (m_bIsEndActionProcessThread.load() != 1 || m_bIsEndDataProcessThread.load() != 1 ||
         m_bIsEndWriteDataThread.load() != 1)
    platform::clock::Sleep(kExitPrintStepMs);
  return 1;
}

int CCorvanePoc::POCGetPrintDoneNum() {
  // The action thread advances the block's count while the main program's timer reads it.
  return std::atomic_ref<std::int32_t>(stTaskParam.nPrintDoneNum).load() + m_nPrintDoneNumAtStart.load();
}

void CCorvanePoc::POCSetIsGetPrintDoneNum(int bValue) { m_bIsGetPrintDoneNum.store(bValue); }

// The panel thread reads the job's pass mode while a job start may write the record.
int CCorvanePoc::POCGetJobPassMode() {
  return In(POCGetPrinterStatus(), {2, 3, 19, 20})
             ? std::atomic_ref<std::int32_t>(stTaskParam.nPassMode).load()
             : 0;
}

int CCorvanePoc::POCGetPrintPassMode() {
  return Connected() && In(POCGetPrinterStatus(), {2, 3})
             ? std::atomic_ref<std::int32_t>(stTaskParam.nPassMode).load()
             : 0;
}
