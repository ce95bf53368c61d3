// Per-pass board parameters and print signals: where a pass starts, how many columns it fires, its
// direction and per-channel head settings, the start signal around each pass, the end signal to the
// outside equipment at the end of a job, the switched outputs of the job and the motor driver's
// grating value.
#include <algorithm>

#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/job/print_param.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t kPollStepMs = 20;
constexpr std::uint32_t kDriverSettleMs = 500;
constexpr std::uint32_t kDriverSwitchPulseMs = 1000;
constexpr std::uint16_t kWhiteStripWidth = 32;  // mode 2: the board's strip width and edge margin
constexpr std::uint32_t kColumnReserve = 3;     // columns the board fires beyond the data
constexpr int kCopyOffsetRaster = 180;          // type 17, print type 6: each further copy starts later
constexpr int kRotaryCopies = 4;

bool StoppedStatus(std::uint32_t s) { return s == PRINTER_STATUS_ERROR_STOP || s == PRINTER_STATUS_CANCEL; }

}  // namespace

// ----- POCSetPrintingParam.

std::int64_t CCorvanePoc::PassStartPosition(const __PRINT_PARAM& p) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  std::int64_t s = p.dwStartPosition;
  if (bMultipleSeamless != 0 && m_pGarnock && m_pGarnock->HasRightTile() == 1) {
    const std::int64_t o = m_pGarnock->GetMsepOffset();
    s = p.wPrintDirection == 1 ? s + o : s - o;
  } else if (c.nSpecialPrinterType == kDirectionMachine) {
    s = corvane::units::TruncToInt32((c.dbYAcceDistance + 10) / corvane::units::kMMPerInch *
                                     c.dwYGratingPrecision);
  } else if (c.nSpecialPrinterType == kRotaryMachine) {
    const std::int64_t offset = c.stSignalPrintParam17.dwPrintStartPositionOffset;
    s = bRotatePrint != 0 ? offset : offset + s;  // bRotatePrint: m_nRotatePRNMode
  }
  return s;
}

void CCorvanePoc::SetDecryptWhite(const __PRINT_PARAM& p, std::int64_t s) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return;
  if (nJobDecryptMode == 1) {
    const std::uint32_t k = p.dwPass == 0 ? 0 : p.dwPass - 1;
    std::int64_t pos = m_EpsonDecrypt.DPEDGetDecryWhitePos(k);
    const std::int64_t interval = m_EpsonDecrypt.DPEDGetDecryWhiteInterval();
    const std::int64_t width = m_EpsonDecrypt.DPEDGetDecryWhiteWidth();
    if (nPrintDirection == 2 && (k & 1) != 0) {
      const int times = corvane::pass::WhiteCorrections(
          stPrnImageInfo.dwXDpi, stPocPrintParam.dwXGratingPrecision, bJobColumnPhase != 0);
      pos = corvane::pass::CorrectedWhitePosition(pos, p.dwColumns, width, interval, times);
    }
    pos = p.wPrintDirection == 1 ? s - pos : pos + s;
    board->SetDecryptWhiteParam(static_cast<std::uint32_t>(pos), static_cast<std::uint16_t>(interval),
                                static_cast<std::uint16_t>(width), 0, 0, 0, 1);
  } else if (nJobDecryptMode == 2) {
    const std::int64_t t = dwJobWhiteTableSpan;
    std::int64_t a = 0, b = 0;
    if (p.wPrintDirection == 1) {
      a = s - nJobWhiteRightMargin + kWhiteStripWidth;
      b = a - t;
    } else {
      b = nJobWhiteLeftMargin + s - kWhiteStripWidth;
      a = b + t;
    }
    if (stPocPrintParam.wUsableHeadNumber == 8) a = b;
    const auto d = static_cast<std::uint16_t>(dwJobWhiteInterval);
    board->SetDecryptWhiteParam(static_cast<std::uint32_t>(b), d, kWhiteStripWidth,
                                static_cast<std::uint32_t>(a), d, kWhiteStripWidth, 2);
  }
}

int CCorvanePoc::POCSetPrintingParam(__PRINT_PARAM stParam, std::int32_t* pnValues) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 1;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::int64_t s = PassStartPosition(stParam);
  const int channels = static_cast<int>(c.stVersionManagerParam.dwChannelCount);

  // 2. Each value goes with the data it belongs to, to the board slot that carries that data.
  if (POCIsEpson4HeadSelect() != 0 && pnValues != nullptr &&
      !corvane::pass::ValuesInSlotOrder(pnValues, channels, nProcessDataChannels, pnNozzleChannel.get()))
    PocLog(LOG_LEVEL_ERROR, "POCSetPrintingParam: a head select entry is outside the %d channels", channels);

  // 3.
  std::int32_t max = 0;
  if (pnValues != nullptr) {
    for (int g = 1; g <= channels / 4; ++g) {
      const std::int32_t* v = pnValues + 4 * (g - 1);
      board->SetHeadGroupParam(g, corvane::pass::HeadGroupWord(v[0], v[1], v[2], v[3]));
    }
    for (int i = 0; i < channels; ++i) max = std::max(max, pnValues[i]);
  }

  // 4.
  SetDecryptWhite(stParam, s);

  // 5, 6.
  board->SetPassDotParam(static_cast<std::uint16_t>(m_nGratingMultiple.load() * stParam.wXResolutionFactor));
  board->SetPassStartParam(stParam.wPrintDirection);

  // 7.
  std::int64_t start = s;
  if (c.nSpecialPrinterType == kRotaryMachine && static_cast<int>(stTaskParam.ptdPrintType) == 6) {
    const int copy = stTaskParam.nReCurPrintTimes;
    if (copy >= 2 && copy <= kRotaryCopies) start += kCopyOffsetRaster * (copy - 1);
  }
  board->SetHeadReg4107(static_cast<std::uint32_t>(start));
  std::uint32_t readBack = 0;
  board->GetHeadReg4107(&readBack);
  PocLog(LOG_LEVEL_PRINT_DATA, "写入的打印起始位置:%ld,读出来的打印起始位置:%ld", static_cast<long>(start),
         static_cast<long>(static_cast<std::int32_t>(readBack)));

  // 8.
  std::uint32_t columns = 0;
  if (c.nSpecialPrinterType == kDirectionMachine)
    columns = m_dwJobPrintColumn.load();
  else if (c.nSpecialPrinterType == kRotaryMachine && bRotatePrint != 0)
    columns = m_dwAllPassPrintColumn.load();
  else
    columns = stParam.dwColumns + static_cast<std::uint32_t>(max) + kColumnReserve;
  board->SetHeadReg4105(columns);
  return 1;
}

// ----- Signals and outputs.

int CCorvanePoc::POCStartPrintSignal(std::uint16_t wStart, int bAutoAdvance) {
  if (CDrumlinVirtual* board = LinkedBoard()) board->SetStartPrintSignal(wStart, bAutoAdvance);
  return 1;
}

int CCorvanePoc::POCGetPrintEndSignal() {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->GetPrintEndSignal() : 1;
}

int CCorvanePoc::POCSetPrintDataAddress(std::uint32_t dwAddress, std::uint32_t dwLength) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->SetPrintDataAddress(dwAddress, dwLength) : 1;
}

int CCorvanePoc::POCGetPrintDataAddress(std::uint32_t* pdwAddress) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->GetPrintDataAddress(pdwAddress) : 1;
}

int CCorvanePoc::POCSetPrintEndSignal(int bOn) {
  if (!Connected()) return 0;
  if (stPocPrintParam.nCheckPrintEndSignal == 1)
    POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalParam.nSetPrintEndSignal, bOn);
  return 1;
}

int CCorvanePoc::POCSetHeatingModeSW(int bOn) {
  if (!Connected()) return 0;
  if (stPocPrintParam.nHeatingMode == 1)
    POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalParam.nHeatingSignal, bOn);
  return 1;
}

int CCorvanePoc::POCSetSuckWindSignal(int bOn) {
  if (!Connected()) return 0;
  if (stPocPrintParam.nSuckWindMode == 1)
    POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalParam.nSuckWindSignal, bOn);
  return 1;
}

int CCorvanePoc::POCSetUVLightSignal(int bOn) {
  if (!Connected()) return 0;
  POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalParam.nLeftUVLightSignal, bOn);
  POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalParam.nRightUVLightSignal, bOn);
  return 1;
}

int CCorvanePoc::POCSetUVLightEnable17(int bOn) {
  if (!Connected()) return 0;
  POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalPrintParam17.nUVLightSignal, bOn);
  return 1;
}

int CCorvanePoc::POCSetUVLightEnable(int bOn, int bLeft, int bRight) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->SetUVLightEnable(bOn, bLeft, bRight);
  return 1;
}

int CCorvanePoc::POCGetYRasterPosition(std::int32_t* pRaster) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  std::uint32_t value = 0;
  if (board->GetYRasterPosition(&value) != 0) *pRaster = static_cast<std::int32_t>(value);
  return 1;
}

int CCorvanePoc::POCSetYRasterPosition(std::int32_t nRaster) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->SetYRasterPosition(static_cast<std::uint32_t>(nRaster));
  return 1;
}

// ----- End of a job and the motor driver.

void CCorvanePoc::POCPrintEndSignal() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nSpecialPrinterType == kSpecialActionMachine) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetOutputSwitch(7, 0);
  } else if (c.nSpecialPrinterType == kBackPrintOutputMachine) {
    while (m_bYRepositionExit.load() != 1 && m_bIsExitSoft.load() == 0 && Connected())
      platform::clock::Sleep(kPollStepMs);
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetOutputSwitch(4, 0);
  }
  if (c.nCheckPrintEndSignal != 1) return;
  if (Connected()) POCSetSingleInkPumpSwitch(c.stSignalParam.nSetPrintEndSignal, 1);

  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const bool rotary = c.nSpecialPrinterType == kRotaryMachine;
  const bool handShake = rotary ? job.nRePrintCopys == job.nReCurPrintTimes && job.dwCyclePrintPrintCopys != 1
                                : job.nRePrintCopys > job.nReCurPrintTimes && job.nRePrintCopys != 1;
  // Without the hand-shake the end output stays on until the next job's begin command.
  if (!handShake) return;
  // The outside equipment answers through the media sensor.
  for (;;) {
    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr || StoppedStatus(POCGetPrinterStatus())) break;
    int sensor = 0;
    board->GetTestPaperStatus(&sensor);
    if (sensor != 0) break;
    platform::clock::Sleep(kPollStepMs);
  }
  POCSetPrintEndSignal(0);
  if (!rotary && c.nIPrintEndXRepositionMode == 2 && POCGetPrinterStatus() == PRINTER_STATUS_CANCEL) {
    POCReposition(0);
    while (m_bIsXRepositionOut.load() != 1 && Connected() && m_bIsExitSoft.load() == 0)
      platform::clock::Sleep(kPollStepMs);
  }
}

int CCorvanePoc::POCSetMotoDriverGratingValue(std::uint32_t dwValue) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  const __PARAMS_SIGNAL_PRINT_PARAM_17& s = stPocPrintParam.stSignalPrintParam17;
  POCSetSingleInkPumpSwitch(s.nMotoMotoDriverSignal, 0);
  platform::clock::Sleep(kDriverSettleMs);
  if (s.nDriverChoose == 1) {
    board->SetMotoDriverGratingValue(dwValue);
    platform::clock::Sleep(kDriverSettleMs);
    POCSetSingleInkPumpSwitch(s.nMotoMotoSwitchSignal, 1);
    platform::clock::Sleep(kDriverSwitchPulseMs);
    POCSetSingleInkPumpSwitch(s.nMotoMotoSwitchSignal, 0);
  } else {
    board->SetMotoDriverGratingValue2(dwValue);
  }
  platform::clock::Sleep(kDriverSettleMs);
  int taken = 0;
  board->GetMotoDriverGratingState(&taken);
  if (taken == 0) POCSetLastError(pocerror::kGratingValue);
  POCSetSingleInkPumpSwitch(s.nMotoMotoDriverSignal, 1);
  return 1;
}
