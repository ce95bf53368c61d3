// The job start POCPrintImage and its four checks. The steps run in their order, with two
// differences that keep a running job and a resumed one safe: whether a job still runs is asked
// before anything is touched (a second call during a job must leave that job alone), and the
// power-failure question comes before the new job's block is written (once written, every unfinished
// job would look like this one).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/process_priority.h"

namespace {

using corvane::job::ColourForm;

constexpr std::uint32_t kWaitStepMs = 50;
constexpr std::uint32_t kTimeStampPixels = 64;
constexpr std::uint64_t kPassDataRingUnitShift = 27;  // 128 MiB
constexpr double kInch = 25.4;

bool EpsonModeHead(int headType) {
  return headType == 257 || headType == 259 || headType == 260 || headType == 513 || headType == 514;
}

}  // namespace

struct CCorvanePoc::JobStart {
  __PRINT_TASK_INFO* task = nullptr;
  std::uint32_t statusAtEntry = 0;
  bool errorPosted = false;  // a refusal with a code: the common exit closes the file
  bool endReady = false;     // a refusal after the job start set status 2 itself
  std::uint32_t code = 0;
};

int CCorvanePoc::POCPrintImage(void* pTask) {
  if (pTask == nullptr) return 0;
  // First: a running job's block, header, tables and files must stay as they are.
  if (!JobStartIdle()) return 0;
  if (!dataproc::BoardRingMultipleFits(stPocPrintParam.nHardWareMemorySizeMultiple)) {
    PocLog(LOG_LEVEL_ERROR, "job refused: nHardWareMemorySizeMultiple %d is no board ring (1 to %d)",
           stPocPrintParam.nHardWareMemorySizeMultiple, dataproc::kBoardRingMultipleMax);
    return 0;
  }
  JobStart js;
  js.task = static_cast<__PRINT_TASK_INFO*>(pTask);
  js.statusAtEntry = POCGetPrinterStatus();
  try {
    if (!JobStartTakeOver(js) || !JobStartChecks(js) || !JobStartRings(js)) return JobStartExit(js);
    JobStartRecordAndOpen(js);
    JobStartThreads();
    return 1;
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "job start: unexpected fault");
    return JobStartExit(js);
  }
}

bool CCorvanePoc::JobStartIdle() {
  if (m_bIsExitSoft.load() != 0) return false;
  for (const auto* flag : {&m_bIsEndReadDataProcessThread, &m_bIsEndDataProcessThread,
                           &m_bIsEndWriteDataThread, &m_bIsEndActionProcessThread, &m_bIsXRepositionOut})
    if (flag->load() == 0) return false;
  if (!Connected()) return true;  // without a board any status may start a job
  const std::uint32_t s = POCGetPrinterStatus();
  return s == PRINTER_STATUS_READY || s == PRINTER_STATUS_COPY_DONE || s == PRINTER_STATUS_PAGE_DONE;
}

int CCorvanePoc::JobStartRefuse(JobStart& js, std::uint32_t dwCode, ColourForm form) {
  POCSetLastError(dwCode);
  if (corvane::job::RefusalStopsWithError(dwCode, stPocPrintParam.nSpecialPrinterType,
                                          static_cast<int>(stTaskParam.ptdPrintType), form))
    POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
  js.errorPosted = true;
  js.code = dwCode;
  return 0;
}

// The common exit of a refused start.
int CCorvanePoc::JobStartExit(JobStart& js) {
  const int type = stPocPrintParam.nSpecialPrinterType;
  const int print = static_cast<int>(stTaskParam.ptdPrintType);
  if (js.errorPosted) {
    PocLog(LOG_LEVEL_ERROR, "job start refused: error %u", js.code);
    if (m_pGarnock) m_pGarnock->ClosePrintFile(0);
  }
  if ((js.errorPosted || js.endReady) && corvane::job::RefusalEndsReady(type, print))
    POCSetPrinterStatus(PRINTER_STATUS_READY);
  m_bJobActive.store(0);
  m_dwJobStartError.store(js.code);
  return 0;
}

// The task taken over, the pass processor and the job set up, the print file open.
bool CCorvanePoc::JobStartTakeOver(JobStart& js) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = c.nSpecialPrinterType;

  POCReadOffNozzleConfigFile();
  if (m_bIsSaveConfigParamRunning.exchange(1) == 0) CreateThreadSaveConfigParam();
  // The files get the record as it stood before this job: the set-up below changes it.
  WaitConfigParamSaved();
  if (type == 19) {
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam19.nPrintEndSignal, 0);
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam19.nErrorSignal, 0);
  }
  EnsureJobChannelArrays();  // a previous job may have rearranged them
  for (int i = 0; i < JobChannels(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    pChannelOrder[k] = pChannelDataSlot[k] = c.nColorChannel != nullptr ? c.nColorChannel[k] : 0;
    pwColorParity[k] = c.wColorParity != nullptr ? c.wColorParity[k] : 0;
  }
  POCCopyPrintParam(js.task);
  __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int print = static_cast<int>(job.ptdPrintType);
  if (!corvane::job::XResolutionOnGrating(stPrnImageInfo.dwXDpi, c.dwXUseGratingPrecision))
    return JobStartRefuse(js, pocerror::kXResolution);
  if (type == kRotaryMachine) {  // the calibration prints' special patterns
    if (print == 1) POCSetPrintSpecialHeadStatus();
  } else if (c.nPrintSpecialPictureMode == 1 ||
             (c.nPrintSpecialPictureMode == 2 && (print == 15 || print == 16))) {
    POCSetPrintSpecialImage();
  }
  if (type == kRotaryMachine && Connected() && m_pDrumlin) {  // media on the rotary axis
    std::uint8_t first = 0, second = 0;
    if (m_pDrumlin->GetYLimitInputs(&first, &second) != 0 && second == 1)
      return JobStartRefuse(js, pocerror::kNoMedia);
  }
  std::atomic_ref<std::int32_t> done(job.nPrintDoneNum);  // the main program's timer reads it
  if (c.nPrintQuantityDisplayMode != 0 && done.load() < job.nPrintNum) {
    job.nYPrintNum = corvane::job::CopiesAlongY(job.nPrintNum, done.load(), job.nXPrintNum);
    m_nPrintDoneNumAtStart.store(done.load());
  } else {
    m_nPrintDoneNumAtStart.store(0);
  }
  done.store(0);
  m_bIsGetPrintDoneNum.store(1);
  if (type == kDoubleStationMachine && print == 0) {  // the Y reposition before the print
    POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    m_bJumpWhiteMoveXPending.store(0);
    m_bYRepositionBeforePrintBusy.store(1);
    CreateThreadYRepositionBeforePrintAndSpecialAction();
    while (m_bYRepositionBeforePrintBusy.load() != 0) {
      if (JobStopped()) {
        js.endReady = true;
        return false;
      }
      platform::clock::Sleep(kWaitStepMs);
    }
  }
  m_bJobActive.store(1);
  POCReadOffHeadModeConfig(c.nEpson4HSelectMode);
  const _VUNT_Prn_Image_Info& h = stPrnImageInfo;
  POCInitDoubleHeadMergeMode(static_cast<int>(h.dwXDpi), static_cast<int>(h.dwYDpi), job.ptdPrintType,
                             job.nPassMode);
  if (EpsonModeHead(c.stVersionManagerParam.wHeadType)) POCEpsonModeChangeSet(job.ptdPrintType);
  if (POCIsDoubleHeaddMergeMode() != 0 && print == 0)
    job.nPassMode = POCCalcDoubleHeadMergeModeRealPass(static_cast<int>(h.dwXDpi), static_cast<int>(h.dwYDpi),
                                                       job.nPassMode, 1);
  POCInitNozzlesAdjust(job.ptdPrintType);
  const bool stamp = print == 1 && c.nPrintHeadStatusMode == 1;  // the time stamp of a head status print
  bTimeStamp = stamp ? 1 : 0;
  nTimeStampWidth = stamp ? static_cast<std::int32_t>(kTimeStampPixels) : 0;
  if (stamp) POCGetCurTimePrnData();
  if (POCInitPrintParam() == 0) {  // set-up posted its code
    js.errorPosted = true;
    js.code = m_uLastError.load();
    return false;
  }
  if (type == kRotaryMachine) {  // cone offsets and the rotated file
    if (nRotateShapeMode == 1) {
      const std::size_t n = static_cast<std::size_t>(std::max(JobChannels(), 1));
      if (!m_pnConeChannelHorOffset) m_pnConeChannelHorOffset = std::make_unique<std::int32_t[]>(n);
      std::fill_n(m_pnConeChannelHorOffset.get(), n, 0);
      POCCountEachColorDataHorOffset(m_pnConeChannelHorOffset.get());
      const std::int64_t I = std::max<std::int64_t>(wNozzleDPI != 0 ? h.dwYDpi / wNozzleDPI : 1, 1);
      dwJobLines = static_cast<std::int32_t>((std::int64_t{dwJobLines} + I - 1) / I);
    }
    if (bRotatePrint != 0 && job.bRegionalPrint == 0 && print != 17) CreateThreadRotatePRNData_17();
  }
  if (POCSetPOCFilePath(job.byJobType) == 0) return JobStartRefuse(js, pocerror::kPrintFileOpen);
  return true;
}

// The checks of the job against the machine.
bool CCorvanePoc::JobStartChecks(JobStart& js) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const int print = static_cast<int>(job.ptdPrintType);
  if (!corvane::job::YResolutionFits(stPrnImageInfo.dwYDpi, c.stVersionManagerParam.wResolutionY))
    return JobStartRefuse(js, pocerror::kYResolution);
  if (print == 0) {
    const ColourForm form =
        corvane::job::CheckColours(static_cast<std::uint16_t>(stPrnImageInfo.dwColorNum), c.wColorNumber,
                                   c.bWhiteInkEnable != 0, job.bWhiteInkAutoFill != 0);
    if (form != ColourForm::kFits) return JobStartRefuse(js, pocerror::kPlaneLayout, form);
  }
  if (Connected() && m_pDrumlin) {  // the board's decrypt mode
    if (nJobDecryptMode != 0) {
      m_pDrumlin->SetDecryptMode(1);
      m_pDrumlin->SetDecryptType(nJobDecryptMode);
    } else {
      m_pDrumlin->SetDecryptMode(0);
    }
  }
  if (nJobDecryptMode == 1) m_EpsonDecrypt.DPEDInit(this);
  if (POCCheckPrintStencilWidth() == 0) return JobStartRefuse(js, pocerror::kStencilWidth);
  if (c.bTestPaperWidth != 0 && POCCheckPaperWidth() == 0) return JobStartRefuse(js, pocerror::kPaperWidth);
  if (POCCheckPrintWidth() == 0) return JobStartRefuse(js, pocerror::kPrintWidth);
  if (type == kRotaryMachine)
    POCSetTurnAroundMode17(print == 17 ? 2 : bRotatePrint != 0 ? 0 : m_nTurnAroundMode);
  if (POCCheckPrintLength() == 0) return JobStartRefuse(js, pocerror::kPrintLength);
  return true;
}

// The rings come first: a job refused for its ring never opens statistics.
bool CCorvanePoc::JobStartRings(JobStart& js) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nSpecialPrinterType != kDirectionMachine &&
      m_PassDataPool.Init(static_cast<std::uint64_t>(std::max(c.nPrintDataBufPoolSizeMultiple, 0))
                          << kPassDataRingUnitShift) == 0) {
    PocLog(LOG_LEVEL_ERROR, "job refused: no pass-data ring of %d x 128 MiB",
           c.nPrintDataBufPoolSizeMultiple);
    return JobStartRefuse(js, pocerror::kRingMemory);
  }
  if (m_PassParamPool.Init(corvane::job::kPassRecordRingBytes) == 0)
    return JobStartRefuse(js, pocerror::kRingMemory);
  if (CThornbyVirtual* statistics = Statistics("InitStatistics"))
    statistics->InitStatistics(js.task, c.stVersionManagerParam.wHeadType, c.nPointMode);
  int flash = 0;
  if (c.bShowflashSwitchEnable != 0) POCGetFlashSwitchStatus(&flash);
  m_bFlashSwitch = flash;  // the spitting state to restore after the job
  return true;
}

// Before the threads: they rely on status 2, write-enable 1 and the first-pass flag 0 being set
// before any of them starts.
void CCorvanePoc::JobStartRecordAndOpen(JobStart& js) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!(c.nSpecialPrinterType == kDoubleStationMachine && stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL)) {
    POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    m_bJumpWhiteMoveXPending.store(0);
  }
  // The status before this start (type 15 set 2 itself): a repeat copy is never asked about, and
  // prints from its start even after a resumed copy.
  if (js.statusAtEntry != PRINTER_STATUS_COPY_DONE) {
    POCPowerFailureRecoveryPrintingCheck(js.task);
  } else {
    m_bPowerFailureResume.store(0);
    m_nPowerFailureResumePass.store(0);
  }
  POCWritePowerFailureRecoveryPrintingFileInformation(stTaskParam);
  if (m_bPowerFailureResume.load() == 0) POCWritePowerFailureRecoveryPrintingPrintInformation(0, 2, 0);
  if (!platform::SetProcessPriority(platform::ProcessPriority::kHigh))
    PocLog(LOG_LEVEL_ERROR, "high priority refused (error %u): the job runs at normal priority",
           platform::LastError());
  std::atomic_ref<std::int32_t>(m_nWriteEnable).store(1);
  POCSetPrintDataAddress(0, 0);
  if (Connected() && m_pDrumlin) m_pDrumlin->ResetPrintState();
  m_bFirstPassPrinted.store(0);
  m_bPlanIndexLogged.store(false);
  ResetJobThreadCounters();
  // The pass steps the job threads' geometry sets, before they run.
  std::uint32_t combin = 1, divisor = 1;
  int override = 0;
  POCCalculateHorCombin(&combin, &divisor, &override);
  POCCalculatePrintDataLine(divisor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The thread set of the job.
bool CCorvanePoc::JobStartThreads() {
  if (m_bBidirectionJobStart) {  // a test job of the bidirectional pair: it reads its pass itself
    CreateThreadBidirectionPrintDataProcess();
    CreateThreadNormalPrintWriteData();
    CreateThreadBidirectionPrintActionProcess();
    return true;
  }
  using corvane::job::ThreadSet;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const ThreadSet set =
      corvane::job::ChooseThreadSet(static_cast<int>(stTaskParam.ptdPrintType), nJobDecryptMode,
                                    c.nSpecialPrinterType, bRotatePrint != 0, bCloseNozzle != 0);
  // The read thread takes the process flag's 1 for a process thread that has ended: it goes to 0
  // before the read thread starts, not only at its own launch after it.
  if (set != ThreadSet::kTest) m_bIsEndDataProcessThread.store(0);
  switch (set) {
    case ThreadSet::kTest:
      CreateThreadTestPrintDataProcess();
      CreateThreadNormalPrintWriteData();
      CreateThreadTestPrintActionProcess();
      break;
    case ThreadSet::kDecrypt:
      CreateThreadNormalPrintReadDataProcess();
      CreateThreadNormalDecryptPrintDataProcess();
      CreateThreadNormalPrintWriteData();
      CreateThreadNormalPrintActionProcess();
      break;
    case ThreadSet::kType18:
      CreateThreadNormalPrintReadDataProcess();
      CreateThreadNormalPrintDataProcess_18();
      CreateThreadNormalPrintActionProcess();
      break;
    case ThreadSet::kRotary17:
      CreateThreadNormalPrintReadDataProcess();
      CreateThreadNormalPrintDataProcess_17();
      CreateThreadNormalPrintWriteData_17();
      CreateThreadNormalPrintActionProcess();
      break;
    case ThreadSet::kOffNozzle:
      CreateThreadNormalPrintReadDataProcess_OffNozzle();
      CreateThreadNormalPrintDataProcess_OffNozzle();
      CreateThreadNormalPrintWriteData();
      CreateThreadNormalPrintActionProcess();
      break;
    case ThreadSet::kNormal:
      CreateThreadNormalPrintReadDataProcess();
      CreateThreadNormalPrintDataProcess();
      CreateThreadNormalPrintWriteData();
      CreateThreadNormalPrintActionProcess();
      break;
  }
  return true;
}

CThornbyVirtual* CCorvanePoc::Statistics(const char* szOperation) {
  if (m_pThornby) return m_pThornby.get();
  if (!m_bStatisticsMissingLogged.exchange(true))
    PocLog(LOG_LEVEL_ERROR, "no statistics plug-in: %s and every later statistics call skipped", szOperation);
  return nullptr;
}

// ----- The checks.

int CCorvanePoc::POCCheckPrintStencilWidth() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  if (c.nSpecialPrinterType != kStencilMachine || job.ptdPrintType != PRINT_TYPE_NORMAL) return 1;
  const std::uint32_t width = stPrnImageInfo.dwWidth;
  double mm = 0;
  if (job.bRegionalPrint != 0)
    mm = POCXPixeltoMM(static_cast<std::int32_t>(job.dwRealPrintRight - job.dwRealPrintLeft));
  else if (nRepeatWidthMM != 0)
    mm = nRepeatWidthMM;
  else if (job.nXPrintNum > 1)
    mm = POCXPixeltoMM(static_cast<std::int32_t>(width)) * job.nXPrintNum +
         (job.nXPrintNum - 1) * job.dbXPrintSpace;
  else
    mm = POCXPixeltoMM(static_cast<std::int32_t>(width));
  return corvane::job::StencilFits(c.stSignalPrintParam.nSelectStencil, mm,
                                   c.stSignalPrintParam.dbStencilSize)
             ? 1
             : 0;
}

int CCorvanePoc::POCCheckPaperWidth() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  corvane::job::PaperWidth p;
  p.left = c.uiTestPaperLeft;
  p.right = c.uiTestPaperRight;
  p.startMM = dbJobXAcceDistance + dbXStartPosition;
  p.neededMM = POCXPixeltoMM(dwPrintWidth - nColorBarExtraWidth);
  return corvane::job::PaperWidthFits(p) ? 1 : 0;
}

int CCorvanePoc::POCCheckPrintWidth() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  corvane::job::PrintWidth w;
  w.machineType = c.nSpecialPrinterType;
  w.rotate = bRotatePrint != 0;
  w.widthMM = POCXPixeltoMM(dwPrintWidth);
  w.objectDiameter = c.stSignalPrintParam17.dbObjectDiameter;
  w.acceMM = dbJobXAcceDistance;
  w.flashTank = nFlashTankMode != 0;
  w.runAddLeftMM = c.dbXRunLenAddByPassLeft;
  w.leftRunOnMM = dbUVLeftDistance;
  w.xStartMM = dbXStartPosition;
  w.maxXMove = c.dwMaxDistanceOfXMove;
  const corvane::job::PrintWidthResult r = corvane::job::CheckPrintWidth(w);
  if (w.machineType == kRotaryMachine) m_nTurnAroundMode = r.turnAroundMode;
  return r.fits ? 1 : 0;
}

int CCorvanePoc::POCCheckPrintLength() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t yDpi = stPrnImageInfo.dwYDpi;
  if (!Connected() || c.nSpecialPrinterType == kDirectionMachine || c.bYMarginWidthShowEnable == 0 ||
      bJobYMarginEnable == 0 || yDpi == 0)
    return 1;
  corvane::job::PrintLength l;
  l.lengthPulses = POCYMMtoPulse(dwJobLines * kInch / yDpi, 1, 0);
  l.marginPulses = POCYMMtoPulse(c.dbYMarginWidthOffset, 1, 0) + POCYMMtoPulse(dbJobYMargin, 1, 0);
  l.passOffset = POCGetPassPositionOffset(0);
  l.maxPulses = POCYMMtoPulse(c.dbMaxDistanceOfYMove, 1, 0);
  return corvane::job::PrintLengthFits(l) ? 1 : 0;
}
