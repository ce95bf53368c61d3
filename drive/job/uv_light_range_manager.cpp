// The lamp switch positions of one carriage move. Everything is worked out signed in 64 bits and only
// then held at 0 and within 32 bits: a lamp window that starts before the origin is sent from 0, never
// as a wrapped huge position.
#include "drive/job/uv_light_range_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kMMPerInch = 25.4;

std::int64_t RasterOf(double mm, std::uint32_t grating) {
  const double r = std::trunc(mm * grating / kMMPerInch);
  return std::isfinite(r) ? static_cast<std::int64_t>(r) : 0;
}

std::uint32_t Held(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFll));
}

}  // namespace

int CUVLightRangeManager::UV_CalcLightSwitchPosition(__PARAMS_PASS_INFO stPass,
                                                     const __POC_PRINT_PARAM* pParam, float, double dbSpeed,
                                                     std::uint32_t dwResolutionFactor, double, std::uint8_t,
                                                     std::uint32_t dwHeadOffset, std::uint32_t) {
  return Calculate(stPass, pParam, dbSpeed, dwResolutionFactor, dwHeadOffset, +1);
}

int CUVLightRangeManager::UV_CalcLightSwitchPositionReTurn(__PARAMS_PASS_INFO stPass,
                                                           const __POC_PRINT_PARAM* pParam, float,
                                                           double dbSpeed, std::uint32_t dwResolutionFactor,
                                                           double, std::uint8_t, std::uint32_t dwHeadOffset,
                                                           std::uint32_t) {
  return Calculate(stPass, pParam, dbSpeed, dwResolutionFactor, dwHeadOffset, -1);
}

int CUVLightRangeManager::Calculate(const __PARAMS_PASS_INFO& stPass, const __POC_PRINT_PARAM* pParam,
                                    double dbSpeed, std::uint32_t dwResolutionFactor,
                                    std::uint32_t dwHeadOffset, int nSigma) {
  if (pParam == nullptr) return 1;
  const __POC_PRINT_PARAM& c = *pParam;
  const std::uint32_t G = c.dwXUseGratingPrecision;
  m_dwGrating = G;
  const std::int64_t R = RasterOf(c.dwUVLightShineRange, G);
  const std::int64_t LN = RasterOf(c.dwDistanceBetweenLeftUVLightToNozzle, G);
  const std::int64_t LR = RasterOf(c.dwDistanceBetweenLeftUVLightToRightUVLight, G);
  const std::int64_t S =
      std::int64_t{stPass.nDataStartOptic} + (m_bFirstSupply != 0 ? m_nFirstSupplyOffset : 0);
  const std::uint32_t g = dwResolutionFactor == 1 ? G : dwResolutionFactor == 4 ? G / 4 : G / 2;
  // A grating below 4 would divide by zero here; such a machine has no pass width to light.
  const std::int64_t W = g == 0 ? 0 : std::int64_t{stPass.nFireLen} * (G / g);
  const std::int64_t D = RasterOf(c.dwUVLightDelayTime * dbSpeed / 1000.0, G);
  const std::int64_t sD = nSigma * D;
  const std::int64_t X = dwHeadOffset;

  if (m_byLightLayout > 1 || (stPass.wDirection != 0 && stPass.wDirection != 1)) return 1;
  std::int64_t on = 0, off = 0;
  switch (m_byLightLayout * 2 + stPass.wDirection) {
    case 0:  // layout 0, toward the origin side
      on = S + LN + sD - R - W + X;
      off = S + LN + sD + R;
      break;
    case 1:  // layout 0, toward the end side
      on = S + LN - sD - R + X;
      off = S + LN - sD + R + W;
      break;
    case 2:  // layout 1, toward the origin side
      on = S + sD - R - W - LN;
      off = S + sD + R - LN - X;
      break;
    case 3:  // layout 1, toward the end side
      on = S - sD - R - LN;
      off = S - sD + R + W - LN - X;
      break;
    default:
      return 1;
  }
  // The right lamp's window is the left one's as sent, shifted by the lamp distance.
  const std::int64_t shift = m_byLightLayout == 0 ? -LR : LR;
  m_dwLeftOn = Held(on);
  m_dwLeftOff = Held(off);
  m_dwRightOn = Held(std::int64_t{m_dwLeftOn} + shift);
  m_dwRightOff = Held(std::int64_t{m_dwLeftOff} + shift);
  return 1;
}

std::int32_t CUVLightRangeManager::UV_XMMtoOptic(double dbMM) const {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(RasterOf(dbMM, m_dwGrating), INT32_MIN, INT32_MAX));
}

double CUVLightRangeManager::UV_XOptictoMM(std::int32_t lRaster) const {
  return m_dwGrating == 0 ? 0.0 : lRaster * kMMPerInch / m_dwGrating;
}

std::uint32_t CUVLightRangeManager::UV_CalcLightSwitchPositionPRINT_TO_END_ON(std::uint32_t a, float b,
                                                                              double c, double d,
                                                                              std::uint32_t e) const {
  if (!(d > 0)) return a;
  const double g = std::max((b - c) / d, 0.0);
  if (!(e > g)) return a;
  const double add = std::trunc((e - g) * (0.5 * m_fAcceleration * (e - g) - d));
  if (!std::isfinite(add)) return a;
  return Held(std::int64_t{a} + static_cast<std::int64_t>(std::clamp(add, -1e15, 1e15)));
}
