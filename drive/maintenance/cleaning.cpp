// The printer object's cleaning operations: starting a programme on the engine (POCCleaning) and the
// automatic cleaning between copies of a job (POCAutoCleanPrinting), which runs on the action thread.
#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/clean_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/shutdown_parking.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kWaitSeconds = 20;
constexpr std::uint32_t kSettleMs = 1000;
constexpr std::uint32_t kPollMs = 50;
constexpr int kXMoveTries = 5;

}  // namespace

int CCorvanePoc::POCCleaning(int nHead, int nMode, int nDepth) {
  if (!Connected()) return 1;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  CCleanPrintHeadProc& engine = m_CleanPrintHeadProc;
  m_nCleanProgress.store(0);
  // Two callers at once each get their own programme; the set-up of one is not mixed with the other's.
  auto setUp = engine.LockSetUp();
  engine.GetCleanPrintHeadMask(nMode, nDepth, corvane::clean::ProgrammeHead(c.wUsableHeadNumber, nHead),
                               &m_nCleanProgress, FlashSwitchSetting().load(), c.wflashFrequency);
  if (engine._LoadCleanPrintHeadParam() == 0) POCSetLastError(pocerror::kCleaningFile);
  // An empty programme runs too: it parks and gives the status back.
  engine.DoHeadCleanThread();
  return 1;
}

int CCorvanePoc::POCAutoCleanPrinting() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool inkStack = c.nInkStackType != 0;
  if (c.bUVLightEnalbe != 0 && Connected() && m_pDrumlin) m_pDrumlin->SetUVLightEnable(0, 0, 0);
  POCWaitMotoStop(kMotorX, kWaitSeconds);
  MaintenanceSleep(kSettleMs);
  std::int32_t raster = 0;
  POCGetXRasterPosition(&raster);
  if (inkStack) UncoverHeads();
  POCXMoveToPosition(c.uiFlashPoPosition > 0 ? static_cast<double>(c.uiFlashPoPosition) : 0.0,
                     c.dbXMoveSpeedReposition, kXMoveTries);
  if (c.nInkStackType == 1) {
    POCWaitMotoStop(kMotorInkStack, kWaitSeconds);
    if (Connected()) POCInkStackMoveUp(c.uiInkstackMoveUpFlashPosition, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kWaitSeconds);
  }
  if (c.byCleaningMode == 0)
    AutoCleanSpit();
  else
    AutoCleanProgramme();
  if (inkStack) UncoverHeads();
  if (c.nCleaningPrintIntervalMode == 0) {
    const double grating =
        c.nSpecialPrinterType == kRotaryMachine ? c.dwXGratingPrecision : c.dwXUseGratingPrecision;
    POCXMoveToPosition(corvane::units::Div(raster * corvane::units::kMMPerInch, grating),
                       c.dbXMoveSpeedReposition, kXMoveTries);
    POCWaitMotoStop(kMotorX, kWaitSeconds);
  }
  return 1;
}

void CCorvanePoc::UncoverHeads() {
  POCInkStackMoveDown(stPocPrintParam.uiMaxDistanceOfInkstackMove, 0, 0);
  POCWaitMotoStop(kMotorInkStack, kWaitSeconds);
  m_bInkStackDown.store(1);
  m_bInkStackProtect.store(0);
}

void CCorvanePoc::AutoCleanSpit() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  POCSetFlashSwitch(1, c.wFlashCleanFrequency);
  POCSetCleanPump(1);
  MaintenanceSleep(c.dwFreeFlashTime > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFFu : c.dwFreeFlashTime * 1000);
  POCSetFlashSwitch(0, c.wFlashCleanFrequency);
  POCSetCleanPump(0);
}

void CCorvanePoc::AutoCleanProgramme() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto head = corvane::park::ClosingCleaningSelection(c.wUsableHeadNumber, c.nEpson4HSelectMode);
  // Status 20 without a programme would hold the job for ever.
  if (!head) {
    if (!m_bAutoCleanNoHeadLogged.exchange(true))
      PocLog(LOG_LEVEL_ERROR,
             "automatic cleaning: wUsableHeadNumber %u has no programme head, nothing started",
             static_cast<unsigned>(c.wUsableHeadNumber));
    return;
  }
  POCSetPrinterStatus(PRINTER_STATUS_AUTO_CLEANING);
  POCCleaning(*head, 1, c.wCleaningTimeMode == 1 ? 1 : 0);
  // The cleaning gives status 2 back; a stop, an error or the shutdown end the wait as well.
  while (Connected()) {
    const std::uint32_t status = POCGetPrinterStatus();
    if (status == PRINTER_STATUS_PRINTING || status == PRINTER_STATUS_READY ||
        status == PRINTER_STATUS_ERROR_STOP || status == PRINTER_STATUS_CANCEL)
      return;
    if (!MaintenanceSleep(kPollMs)) return;
  }
  // The link is gone: the cleaning cannot end it. A status set meanwhile (a cancel) stays.
  if (POCGetPrinterStatus() == PRINTER_STATUS_AUTO_CLEANING) POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
}
