// The keypad panel: its start words, the 80 ms cycle (read words 0..4, act on the key word, merge the
// settings both ways with the machine configuration record, write the words back, and while a job runs
// the calibration words 6 and 7), and the key-down and key-up tables. Runs on the read thread with
// m_PanelDataLock held. Record fields shared with other threads go through std::atomic_ref.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "drive/corvane_poc.h"
#include "panel/fenwold_proc.h"
#include "panel/keypad_words.h"

namespace {

template <typename T>
std::atomic_ref<T> Shared(T& field) {
  return std::atomic_ref<T>(field);
}

std::uint16_t MarginWord(std::int32_t nRaster, bool bRoundUp) {
  const double steps = static_cast<double>(nRaster) / fenwold::kMarginStep;
  return static_cast<std::uint16_t>(
      static_cast<std::int32_t>(bRoundUp ? std::ceil(steps) : std::trunc(steps)));
}

// Raster units within which a margin the panel shows counts as the record's (the panel shows tens).
constexpr std::int32_t kMarginBand = 28;

}  // namespace

// ----- Start words and first contact.

void CFenwoldProc::InitPanelData_CPV_DEFAULT() {
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  using namespace fenwold;
  std::uint16_t settings = 0;
  settings = kDirection.Put(settings, EncodeDirection(Shared(p.nDirectionMode).load()));
  settings = kSpeed.Put(settings, EncodeSpeed(Shared(p.wXPrintSpeedIndex).load()));
  settings = kColorBar.Put(settings, EncodeColorBar(Shared(p.nColorBarPosition).load()));
  settings = kFlash.Put(settings, EncodeFlash(Shared(p.bflashSwitch).load()));
  settings = kEclosion.Put(settings, EncodeEclosion(Shared(p.wEclosionDstPercent).load()));
  m_wPanelData[0] = 0;
  m_wPanelData[1] = settings;
  m_wPanelData[2] = MarginWord(m_pPoc->POCXMMtoOptic(Shared(p.dbXMarginWidth).load()), false);
  m_wPanelData[3] = 0;
}

int CFenwoldProc::InitSoftwareParamToPanel_CPV_DEFAULT(std::uint16_t* pBuffer) {
  Log(kLogLevel, "进入初始化控制函数");
  if (m_pPoc->ReadFenwold(0, pBuffer, kPanelWordCount) == 0) {
    Log(kLogLevel, "初始化控制面板，读取控制面板失败");
    return 0;
  }
  if (!Connected()) return 0;
  return PanelType() == 1 ? FenwoldWriteInitData_CPV_DEFAULT() : 1;
}

int CFenwoldProc::FenwoldWriteInitData_CPV_DEFAULT() {
  if (!Connected()) return 0;
  std::uint16_t words[kPanelWordCount];
  std::copy_n(m_wPanelData, kPanelWordCount, words);
  const int written = m_pPoc->WriteFenwold(0, words, kPanelWordCount) != 0 ? 1 : 0;
  // Logged before the flag is published, so the line precedes those of the start-up it releases.
  if (written != 0)
    Log(kLogLevel, "初始化控制面板，写控制面板成功 m_bInitFenwold = %d", written);
  else
    Log(kLogLevel, "初始化控制面板，写控制面板失败m_bInitFenwold = %d", written);
  std::atomic_ref<std::int32_t>(m_bInitFenwold).store(written);
  return written;
}

// ----- The cycle.

int CFenwoldProc::ProcessingReadFenwoldData_CPV_DEFAULT(std::uint16_t* pBuffer) {
  std::fill_n(pBuffer, kPanelWordCount, std::uint16_t{0});
  // A failed read skips the cycle: a cleared buffer would read as every key released.
  if (m_pPoc->ReadFenwold(0, pBuffer, kPanelWordCount) == 0) return 1;
  ProcessingReadPanelActionData_CPV_DEFAULT(pBuffer, kPanelWordCount);
  std::uint16_t copy[kPanelWordCount];
  std::copy_n(pBuffer, kPanelWordCount, copy);
  ProcessingReadPanelParamData_CPV_DEFAULT(copy, kPanelWordCount);
  std::copy_n(copy, kPanelWordCount, m_wPanelData);
  m_pPoc->WriteFenwold(0, copy, kPanelWordCount);
  if (fenwold::JobRuns(Status())) WriteCalibrationWords();
  return 1;
}

int CFenwoldProc::ProcessingReadPanelActionData_CPV_DEFAULT(std::uint16_t* pWords, std::uint16_t wCount) {
  if (!Connected() || wCount <= fenwold::kKeyWord) return 0;
  std::uint16_t& key = pWords[fenwold::kKeyWord];
  const std::uint16_t last = m_wPanelData[fenwold::kKeyWord];
  if ((key & 0xFF00) == (last & 0xFF00)) return 1;
  // The old key is released before the new one acts: a direction key replacing another stops first.
  _ProcessingLastKeyCodeUp(last);
  _ProcessingCurKeyCodeDown(key);
  if (fenwold::KeyCode(key) >= fenwold::kOnceKeys) key &= 0x00FF;
  return 1;
}

int CFenwoldProc::ProcessingReadPanelParamData_CPV_DEFAULT(std::uint16_t* pWords, std::uint16_t wCount) {
  if (!Connected() || wCount < 3) return 0;
  MergeWord0(pWords[0]);
  MergeWord1(pWords[1], m_wPanelData[1]);
  MergeWord2(pWords[2], m_wPanelData[2]);
  return 1;
}

// The host overwrites the state word; the status is asked anew for each part, as it may change.
void CFenwoldProc::MergeWord0(std::uint16_t& wWord) {
  using namespace fenwold;
  std::uint16_t w = StateNibble(Status());
  w |= static_cast<std::uint16_t>((m_pPoc->POCGetPrintPassMode() & 0xF) << 4);
  if (ShowsProgress(Status())) w |= static_cast<std::uint16_t>((m_pPoc->POCGetFenwold() & 0x7F) << 8);
  if (Status() == PRINTER_STATUS_PAUSED) w |= 0x8000;
  if (!KeepsProgress(Status())) m_pPoc->POCSetFenwold(0);
  wWord = w;
}

void CFenwoldProc::MergeWord1(std::uint16_t& wWord, std::uint16_t wLast) {
  using namespace fenwold;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  // Direction, speed, colour bar: the operator's change is taken outside a job, else undone.
  const auto merge = [&](const Field& field, auto& recordField, std::uint16_t encoded,
                         std::atomic<std::int32_t>& modified) {
    const std::uint16_t shown = field.Get(wWord);
    if (shown != field.Get(wLast) && !RefusesSettings(Status())) {
      Shared(recordField).store(static_cast<std::remove_reference_t<decltype(recordField)>>(shown));
      modified.store(1);
    } else if (shown != encoded) {
      wWord = field.Put(wWord, encoded);
    }
  };
  merge(kDirection, p.nDirectionMode, EncodeDirection(Shared(p.nDirectionMode).load()), m_bDirectionModify);
  merge(kSpeed, p.wXPrintSpeedIndex, EncodeSpeed(Shared(p.wXPrintSpeedIndex).load()), m_bSpeedModify);
  merge(kColorBar, p.nColorBarPosition, EncodeColorBar(Shared(p.nColorBarPosition).load()),
        m_bColorBarPositionModify);

  // The flash switch is the operator's in any status.
  const std::uint16_t flash = kFlash.Get(wWord);
  if (flash != kFlash.Get(wLast)) {
    Shared(p.bflashSwitch).store(flash);
    SetFlashJet();
  } else {
    wWord = kFlash.Put(wWord, EncodeFlash(Shared(p.bflashSwitch).load()));
  }

  merge(kEclosion, p.wEclosionDstPercent, EncodeEclosion(Shared(p.wEclosionDstPercent).load()),
        m_bEclosionModify);
}

// Word 2 shows the margin in tens of raster units, rounded up. A margin the operator set on the panel
// is taken outside a job when it lies beyond what that rounding explains; no mark is raised for it.
void CFenwoldProc::MergeWord2(std::uint16_t& wWord, std::uint16_t wLast) {
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  const std::int32_t raster = m_pPoc->POCXMMtoOptic(Shared(p.dbXMarginWidth).load());
  const std::uint16_t shown = MarginWord(raster, true);
  if (wWord != wLast && !fenwold::RefusesSettings(Status())) {
    const auto panel = static_cast<std::int32_t>(wWord * fenwold::kMarginStep);
    if (std::abs(panel - raster) > kMarginBand) Shared(p.dbXMarginWidth).store(m_pPoc->POCXOptictoMM(panel));
    return;
  }
  if (wWord != shown) wWord = shown;
}

// Indices that come from the configuration are checked: a speed, resolution row or pass mode outside
// its array skips the word.
void CFenwoldProc::WriteCalibrationWords() {
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  const int row = m_pPoc->POCGetHorCombinPrintXDPI();
  const int speed = Shared(p.wXPrintSpeedIndex).load();
  if (row < fenwold::kBiDirectionRows && speed < fenwold::kSpeeds) {
    auto word = static_cast<std::uint16_t>(Shared(p.nBiDirection[row][speed]).load());
    m_pPoc->WriteFenwold(fenwold::kBiDirectionWord, &word, 1);
  }
  const int pass = m_pPoc->POCGetJobPassMode();
  if (pass >= 0 && pass < fenwold::kPassModes) {
    auto word = static_cast<std::uint16_t>(Shared(p.nPassStepOffset[pass]).load());
    m_pPoc->WriteFenwold(fenwold::kPassStepWord, &word, 1);
  }
}

// ----- Key-down table.

int CFenwoldProc::ProcessingCurKeyCodeDown_CPV_DEFAULT(std::uint16_t wKeyWord) {
  CCorvanePoc& poc = *m_pPoc;
  const std::uint16_t heads = Shared(m_pPrintParam->wUsableHeadNumber).load();
  const bool adjust = m_bAdjustMode.load() != 0;
  const bool micro = fenwold::JobRuns(Status()) && poc.POCIsBidirectionMicroAdjustStatusReady() != 0;
  switch (const std::uint8_t code = fenwold::KeyCode(wKeyWord)) {
    case 0x01:
      if (!adjust)
        poc.POCMoveToLeft();
      else if (micro)
        AdjustBiDirection(+1);
      break;
    case 0x02:
      if (!adjust)
        poc.POCMoveToRight();
      else if (micro)
        AdjustBiDirection(-1);
      break;
    case 0x03:
      if (!adjust)
        poc.POCMoveToAhead();
      else if (fenwold::JobRuns(Status()))
        AdjustPassStep(+1);
      break;
    case 0x04:
      if (!adjust)
        poc.POCMoveToBackwards();
      else if (fenwold::JobRuns(Status()))
        AdjustPassStep(-1);
      break;
    case 0x05:
    case 0x63:
      poc.POCPrintHeadStatus();
      break;
    case 0x06:
      TakeMarginFromCarriage();
      break;
    case 0x07:
      StartCleaning(heads == 16 ? 2 : 0, 0);
      break;
    case 0x20:
      if (poc.POCIsPauseStatusReady() != 0)
        poc.POCSetPrinterStatus(Status() == PRINTER_STATUS_PRINTING ? PRINTER_STATUS_PAUSED
                                                                    : PRINTER_STATUS_PRINTING);
      break;
    case 0x21:
      CancelPrinting(true);
      break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x4F: {
      // Low nibble: the head (0 head 1, 1 head 2, 2 head 3, 3 head 4, F all); 0x4n cleans deeper.
      static constexpr int kHeadsOf[4] = {0, 1, 3, 4};
      const int nibble = code & 0x0F;
      const int selection = nibble == 0x0F ? (heads == 32 ? 5 : 2) : kHeadsOf[nibble];
      StartCleaning(selection, code >= 0x40 ? 1 : 0);
      break;
    }
    case 0x50:
      StopLoadInk();
      break;
    case 0x51:
      StartLoadInk(0);
      break;
    case 0x52:
      StartLoadInk(1);
      break;
    case 0x53:
      StartLoadInk(3);
      break;
    case 0x54:
      StartLoadInk(4);
      break;
    case 0x5F:
      StartLoadInk(5);
      break;
    case 0x60:
      poc.POCPrintHeadVerticalCalibration();
      break;
    case 0x61:
      poc.POCPrintHeadHorizontalCalibration();
      break;
    case 0x62:
      poc.POCPrintHeadDoubleHeadCalibration();
      break;
    case 0x76:
      m_bAdjustMode.store(1);
      break;
    case 0x77:
      m_bAdjustMode.store(0);
      break;
    default:
      break;
  }
  return 1;
}

// ----- Key-up table.

int CFenwoldProc::ProcessingLastKeyCodeUp_CPV_DEFAULT(std::uint16_t wKeyWord) {
  CCorvanePoc& poc = *m_pPoc;
  switch (fenwold::KeyCode(wKeyWord)) {
    case 0x01:
      StopCarriageMove(poc.m_bStopMoveLeft, poc.m_bMoveLeftExit, &CCorvanePoc::POCStopMoveToLeft);
      break;
    case 0x02:
      StopCarriageMove(poc.m_bStopMoveRight, poc.m_bMoveRightExit, &CCorvanePoc::POCStopMoveToRight);
      break;
    case 0x03:
      poc.POCStopMoveToAhead();
      break;
    case 0x04:
      poc.POCStopMoveToBackwards();
      break;
    default:
      break;
  }
  return 1;
}

// ----- Key actions.

void CFenwoldProc::StartCleaning(int nHeads, int nDepth) {
  const std::uint32_t status = Status();
  if (status == PRINTER_STATUS_PAUSED)
    m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_CLEANING_PAUSED);
  else if (status == PRINTER_STATUS_READY)
    m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
  m_pPoc->POCCleaning(nHeads, 0, nDepth);
}

void CFenwoldProc::StartLoadInk(std::uint16_t wHeadCode) {
  CCorvanePoc& poc = *m_pPoc;
  const std::uint32_t status = Status();
  if (poc.POCIsCarPositionAtReady() == 0 ||
      (status != PRINTER_STATUS_PAUSED && status != PRINTER_STATUS_READY))
    return;
  poc.nStatusBeforeManualAction.store(static_cast<std::int32_t>(status));
  poc.nFillInkHead.store(wHeadCode);
  poc.POCStartLoadInk(wHeadCode, 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_LOADING_INK);
  poc.POCSetFillInkMode(1);
}

void CFenwoldProc::StopLoadInk() {
  CCorvanePoc& poc = *m_pPoc;
  if (Status() != PRINTER_STATUS_LOADING_INK) return;
  poc.POCStopLoadInk(static_cast<std::uint32_t>(poc.nFillInkHead.load()), 0);
  poc.POCSetPrinterStatus(static_cast<std::uint32_t>(poc.nStatusBeforeManualAction.load()));
  poc.POCSetFillInkMode(0);
}

void CFenwoldProc::AdjustBiDirection(int nDelta) {
  const int row = m_pPoc->POCGetHorCombinPrintXDPI();
  const int speed = Shared(m_pPrintParam->wXPrintSpeedIndex).load();
  if (row >= fenwold::kBiDirectionRows || speed >= fenwold::kSpeeds) return;
  Shared(m_pPrintParam->nBiDirection[row][speed]).fetch_add(static_cast<std::int16_t>(nDelta));
}

void CFenwoldProc::AdjustPassStep(int nDelta) {
  const int pass = m_pPoc->POCGetJobPassMode();
  if (pass < 0 || pass >= fenwold::kPassModes) return;
  Shared(m_pPrintParam->nPassStepOffset[pass]).fetch_add(nDelta);
}

// The margin where the carriage stands, never negative. A position that cannot be read, or a grating of
// 0, sets nothing.
void CFenwoldProc::TakeMarginFromCarriage() {
  CCorvanePoc& poc = *m_pPoc;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  if (poc.POCIsGetWriteMarginWidth() == 0) return;
  std::int32_t raster = 0;
  const std::uint32_t grating = Shared(p.dwXUseGratingPrecision).load();
  if (poc.POCGetXRasterPosition(&raster) == 0 || grating == 0) return;
  const double margin = raster * 25.4 / grating + Shared(p.dbFenwoldXMarginWidthOffset).load() -
                        Shared(p.dbXMarginWidthOffset).load();
  m_bMarginWidthModify.store(1);
  Shared(p.dbXMarginWidth).store(std::max(margin, 0.0));
  poc.POCReposition(1);
}

// A paused job is cancelled once the carriage is back at its ready position; a stop request or a lost
// link ends that wait and the cancel with it.
int CFenwoldProc::CancelPrinting(bool bLog) {
  CCorvanePoc& poc = *m_pPoc;
  if (poc.POCIsStopPrintStatusReady() == 0) return 1;
  if (bLog) Log(kCancelLogLevel, "控制面板取消打印");
  if (Status() == PRINTER_STATUS_PAUSED &&
      !WaitWhileLinked([&] { return poc.POCIsCarPositionAtReady() != 0; }, kReadCycleMs))
    return 1;
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  return 1;
}

// The move worker sees the stop request and ends; a stop request of the panel or a lost link ends the
// wait without the stop call, whose own wait would hold the thread again. An abandoned stop clears its
// pending mark, which other waits of the printer object give up on.
int CFenwoldProc::StopCarriageMove(std::atomic<std::int32_t>& bStop, std::atomic<std::int32_t>& bExit,
                                   int (CCorvanePoc::*stop)()) {
  CCorvanePoc& poc = *m_pPoc;
  bStop.store(1);
  poc.m_bJogStopPending.store(1);
  if (!WaitWhileLinked([&bExit] { return bExit.load() != 0; }, kWaitStepMs)) {
    poc.m_bJogStopPending.store(0);
    return 1;
  }
  (poc.*stop)();
  return 1;
}
