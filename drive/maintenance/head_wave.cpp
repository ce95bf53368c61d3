// Head wave and temperature: re-applying the drive waveform after the dot mode or a wave parameter
// changed (spitting held off meanwhile), the DC component the wave library reports, the per-head
// waveform offsets, and the heads' temperatures in degrees.
#include "drive/corvane_poc.h"
#include "drive/maintenance/head_temperature.h"
#include "platform/clock.h"

namespace {

constexpr std::uint16_t kSpittingOffCode = 65535;  // its period is 0
constexpr std::uint32_t kDefaultWavePeriod = 16960;
constexpr std::uint32_t kWaveSettleMs = 100;

}  // namespace

int CCorvanePoc::POCSetWaveParam(std::uint16_t wIndex, float fValue) {
  return m_pDrumlin ? m_pDrumlin->SetWaveParam(wIndex, fValue) : 0;
}

int CCorvanePoc::POCSetWave(int bRestoreSpitting) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  bool ok = POCSetFlashSwitch(0, kSpittingOffCode) != 0;
  // Without a table entry for the dot mode the defaults stand; SetWave's own result does not count.
  std::uint32_t period = kDefaultWavePeriod, dc = 0;
  board->SetWave(c.nPointMode, &period, &dc);
  std::uint16_t mode = 0;
  ok = board->SetWaveMode(period, dc, &mode) != 0 && ok;
  m_wDCComponent.store(ok ? mode : 0);
  ok = board->ApplyWaveBits() != 0 && ok;
  platform::clock::Sleep(kWaveSettleMs);
  if (bRestoreSpitting != 0)
    ok = POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? c.bflashSwitch : 0, c.wflashFrequency) != 0 && ok;
  return ok ? 1 : 0;
}

std::uint16_t CCorvanePoc::POCGetDefaultDCcomponent() { return Connected() ? m_wDCComponent.load() : 0; }

int CCorvanePoc::POCSetWaveOffset(int nHead, std::uint16_t wOffset) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->SetWaveOffset(nHead, wOffset) : 0;
}

int CCorvanePoc::POCGetHeadTemperature(int nHead, float* pfDegrees) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) {
    *pfDegrees = 0.0f;
    return 0;
  }
  std::uint16_t raw = 0;
  const int result = board->GetHeadTemperature(nHead, &raw);
  switch (corvane::temperature::FamilyOf(stPocPrintParam.stVersionManagerParam.wHeadType)) {
    case corvane::temperature::HeadFamily::kEpson:
      *pfDegrees = POCCalculatedTemperatureEPSON(raw);
      break;
    case corvane::temperature::HeadFamily::kRicoh:
      *pfDegrees = POCCalculatedTemperatureRICOH(raw);
      break;
    case corvane::temperature::HeadFamily::kOther:
      break;
  }
  return result;
}

float CCorvanePoc::POCCalculatedTemperatureEPSON(std::uint16_t wRaw) {
  return corvane::temperature::Epson(wRaw);
}

float CCorvanePoc::POCCalculatedTemperatureRICOH(std::uint16_t wRaw) {
  return corvane::temperature::Ricoh(wRaw);
}
