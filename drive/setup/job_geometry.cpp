// Job set-up, second half: UV lamp distances, pass width and bytes, colour bar or flash tank, start
// position, copies, job length, print direction, pass count and the white-layer repeat factor.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/setup/setup_state.h"

namespace {

constexpr float kInch = 25.4f;
constexpr double kPi = 3.141592;

std::int64_t Trunc(double x) { return static_cast<std::int64_t>(std::trunc(x)); }

// Largest minus smallest of the distances and 0 when the smallest is negative, else the largest.
int Span(std::initializer_list<int> values) {
  const int hi = std::max(values), lo = std::min(values);
  return lo < 0 ? hi - lo : hi;
}

}  // namespace

bool CCorvanePoc::SetupSecondHalf(JobSetupState& st) {
  using corvane::setup::CeilDiv;
  using corvane::setup::FloorTo8;
  using corvane::setup::RoundUpTo;
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const _VUNT_Prn_Image_Info& hdr = stPrnImageInfo;
  const int type = c.nSpecialPrinterType;
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  const int n = JobChannels();
  const std::int64_t W = hdr.dwWidth, H = hdr.dwHeight, w = st.w;
  const bool rightTile = bMultipleSeamless && m_pGarnock && m_pGarnock->HasRightTile() != 0;

  // 23.
  if (c.dwXGratingPrecision < 2)
    return RefuseSetup(pocerror::kXResolution, "dwXGratingPrecision", c.dwXGratingPrecision);
  dbUVLeftDistance = dbUVRightDistance = 0;
  if (c.bUVLightEnalbe) {
    const double d = static_cast<double>(c.dwDistanceBetweenLeftUVLightToRightUVLight) -
                     static_cast<double>(c.dwDistanceBetweenLeftUVLightToNozzle);
    const std::uint32_t q = static_cast<std::uint32_t>(std::max(st.b, 0)) / (c.dwXGratingPrecision / 2);
    const double lamp = d - q * kInch;
    if (c.nPrinterOriginPos == 1) {
      dbUVRightDistance = lamp;
      dbUVLeftDistance = c.dwDistanceBetweenLeftUVLightToNozzle;
    } else {
      dbUVLeftDistance = lamp;
      dbUVRightDistance = c.dwDistanceBetweenLeftUVLightToNozzle;
    }
    for (double* x : {&dbUVLeftDistance, &dbUVRightDistance})
      *x = (*x < 0 || *x < dbJobXAcceDistance) ? 0 : *x - dbJobXAcceDistance;
  }

  // 24.
  const std::int64_t g = Trunc(POCXMMtoPixel(job.dbXPrintSpace));
  if (!(job.nYPrintSpace < 0 && -static_cast<std::int64_t>(job.nYPrintSpace) < H)) job.nYPrintSpace = 0;
  const std::int64_t y = Trunc(POCYMMtoPixel(job.dbYPrintSpace));

  // 25.
  std::int64_t width = 0;
  dwRotateWidth = 0;
  auto circumference = [&] { return Trunc(POCXMMtoPixel(c.stSignalPrintParam17.dbObjectDiameter * kPi)); };
  if (job.bRegionalPrint) {
    if (c.nMultipleImagesMode == 1) {
      const std::uint32_t a = hdr.dwBitsPerPixel == 1 ? 8 : 4;
      job.dwRealPrintLeft = (job.dwRealPrintLeft + a - 1) / a * a;
      job.dwRealPrintRight = job.dwRealPrintRight / a * a;
    }
    const std::int64_t region = static_cast<std::int64_t>(job.dwRealPrintRight) - job.dwRealPrintLeft;
    width = w + region;
    if (type == kDirectionMachine) dwRotateWidth = static_cast<std::uint32_t>(region * job.nRePrintCopys + w);
    if (type == kRotaryMachine && bRotatePrint) dwRotateWidth = static_cast<std::uint32_t>(circumference());
  } else if (nRepeatWidthMM) {
    width =
        Trunc(static_cast<float>(nRepeatWidthMM) / kInch * static_cast<float>(hdr.dwXDpi) * 10.0f) / 10 + w;
  } else if (job.nXPrintNum >= 2) {
    width = W * job.nXPrintNum + (job.nXPrintNum - 1) * g + w;
  } else if (bMultipleSeamless) {
    width = W + (rightTile ? nMsepPixels : 0) + nTimeStampWidth + w;
  } else {
    width = W + nTimeStampWidth + w;
    if (type == kDirectionMachine) dwRotateWidth = static_cast<std::uint32_t>(job.nRePrintCopys * W + w);
    if (type == kRotaryMachine && bRotatePrint) {
      const std::int64_t a = POCGetCommonMultiple(4, static_cast<std::uint32_t>(nXPassCount));
      dwRotateWidth = static_cast<std::uint32_t>(a > 0 ? circumference() / a * a : circumference());
    }
  }
  if (type == kRotaryMachine && bConeExtra && normal) width += nConeExtraPixels;

  // 26.
  nFirstPassShift = st.s;
  if (bJobBackPrint) {
    int lowest = 0;
    for (int j = 0; j < n; ++j) {
      pnChannelYOffset[j] = st.v + st.s - pnChannelYOffset[j];
      lowest = std::min(lowest, pnChannelYOffset[j]);
    }
    if (lowest < 0)
      for (int j = 0; j < n; ++j) pnChannelYOffset[j] -= lowest;
  }

  // 27.
  if (wHeadsPerColor == 0) return RefuseSetup(pocerror::kPlaneLayout, "wHeadsPerColor", 0);
  nChannelsPerGroup = nProcessDataChannels / wHeadsPerColor;
  const int colours = POCGetColorBarColorNum();

  // The flash-tank mode and its start position come first: the start position below needs both.
  int sides = 0;
  nFlashTankMode = 0;
  if (normal && c.bFlashTankMode == 1) {
    nFlashTankMode = 1;
    sides = c.nPrinterOriginPos == 0 ? 1 : 2;
  } else if (normal && c.bFlashTankMode == 2) {
    nFlashTankMode = 2;
    sides = c.nPrinterOriginPos == 0 ? 2 : 1;
  }
  if (nFlashTankMode == 1) {
    if (c.dwFCBStartPos == 0 || c.dwFCBStartPos > 500000) c.dwFCBStartPos = 50;
    if (c.dwFCBEdgeBegin < c.dwFCBStartPos && c.dwFCBEdgeBegin < 50) c.dwFCBStartPos = 0;
  }

  // 28.
  double base = c.dbXMarginWidthOffset + dbJobXMargin;
  auto stencil = [&](const double* sizes, int select, int centred, double offsetBase) {
    if (centred) return (sizes[2] - POCXPixeltoMM(static_cast<std::int32_t>(width - w))) * 0.5 + offsetBase;
    if (select == 0 || select == 1 || select == 3) return base + (sizes[2] - sizes[select]) * 0.5;
    return base;
  };
  if (type == kDoubleFeedMachine) {
    if (POCGetDoubleSupplyYMotoChoose() != 0) {
      const double ssw = c.dbSingleStationWidth;
      if (c.dbDoubleSupplyXSpacing <= ssw || (0.000001 < ssw && ssw < 0.01))
        base += c.dbDoubleSupplyXSpacing;
      else
        base = ssw + c.dbDoubleSupplyXSpacing - POCXPixeltoMM(static_cast<std::int32_t>(width)) + base;
    }
    const __PARAMS_SIGNAL_PRINT_PARAM_8& s8 = c.stSignalPrintParam8;
    if (s8.bOpenStencilMode) base = stencil(s8.dbStencilSize, s8.nSelectStencil, s8.bIsStencilCentered, base);
  } else if ((type == kStationTableMachine || type == kDoubleStationMachine) &&
             ((job.nPropertyPage == 1 && c.nPrinterOriginPos == 1) ||
              (job.nPropertyPage == 2 && c.nPrinterOriginPos == 0))) {
    const double ssw = c.dbSingleStationWidth;
    if (ssw < c.dbDoubleSupplyXSpacing || (-0.01 < ssw && ssw < 0.01))
      base += c.dbDoubleSupplyXSpacing;
    else
      base = ssw - POCXPixeltoMM(static_cast<std::int32_t>(width)) - 2 * dbJobXMargin + base;
  } else if (type == kStencilMachine) {
    const __PARAMS_SIGNAL_PRINT_PARAM& sp = c.stSignalPrintParam;
    base = stencil(sp.dbStencilSize, sp.nSelectStencil, sp.bIsStencilCentered, c.dbXMarginWidthOffset);
  }
  if (rightTile) base = std::max(base - POCXPixeltoMM(nMsepPixels), 0.0);
  dbXStartPosition = base < dbJobXAcceDistance ? 0 : base - dbJobXAcceDistance;
  dbXStartPosition = std::max(dbXStartPosition, dbUVLeftDistance + c.dbXRunLenAddByPassRight);
  if (nFlashTankMode == 1)
    dbXStartPosition = std::min(dbXStartPosition, static_cast<double>(c.dwFCBStartPos));
  if (type == kRotaryMachine) dbXStartPosition = 0;

  // 29.
  std::int64_t barWidth = 0, distance = 0;
  if (colours <= 0) {
    sides = 0;  // no colours: no bar
  } else if (nFlashTankMode == 1) {
    barWidth = static_cast<std::uint16_t>(
        Trunc(POCXMMtoPixel(static_cast<double>(c.dwFCBEdgeEnd) - c.dwFCBEdgeBegin) / colours * 0.125) * 8);
    const double gap = c.dbXMarginWidthOffset + dbJobXMargin - c.dwFCBEdgeEnd;
    distance = gap > 0 ? FloorTo8(static_cast<double>(Trunc(POCXMMtoPixel(gap)))) : 0;
  } else if (nFlashTankMode == 2) {
    barWidth = static_cast<std::uint16_t>(
        Trunc(POCXMMtoPixel(static_cast<double>(c.dwFCBBackPrintEdgeBegin) - c.dwFCBBackPrintEdgeEnd) /
              colours * 0.125) *
        8);
    const double r = POCXMMtoPixel(c.dwFCBBackPrintEdgeBegin - dbXStartPosition - dbJobXAcceDistance);
    const std::int64_t left = Trunc(r - static_cast<double>(width) - static_cast<double>(barWidth * colours));
    distance = left > 0 ? FloorTo8(static_cast<double>(left)) : 0;
  } else if (c.nColorBarPosition != 0) {
    sides = c.nColorBarPosition;
    barWidth = FloorTo8(static_cast<double>(Trunc(POCXMMtoPixel(c.nColorBarWidth) / colours)));
    distance = FloorTo8(static_cast<double>(Trunc(POCXMMtoPixel(c.nColorBarDistance))));
    if (barWidth < 0) {
      sides = 0;
      barWidth = distance = 0;
    } else if (barWidth < 8) {
      barWidth = 8;
    }
  }
  if (sides == 0) barWidth = distance = 0;
  nColorBarSides = sides;
  nColorBarWidthPixels = static_cast<int>(barWidth);
  nColorBarDistancePixels = static_cast<int>(distance);
  const std::int64_t e = barWidth * colours + distance;
  nColorBarExtraWidth = 0;
  if ((sides & 3) == 3) {
    width += 2 * e;
    nColorBarExtraWidth = static_cast<int>(2 * e);
  } else if (sides & 3) {
    width += e;
    nColorBarExtraWidth = static_cast<int>(e);
  }

  // 30.
  nJumpWhiteMode = (nFlashTankMode == 0 && normal) ? c.nJumpWhitePrintMode : 0;
  nJobFirstJumpWhiteMode = (nJumpWhiteMode == 0 && normal) ? c.nFirstJumpWhiteMode : 0;
  if (type == kRotaryMachine) nJumpWhiteMode = nJobFirstJumpWhiteMode = 0;

  // 31.
  if (job.nXPrintNum >= 2) {
    const std::int64_t p = W + g;
    const bool first = (sides & 1) != 0, second = (sides & 2) != 0;
    dwXCopyPitch = static_cast<std::uint32_t>(first ? p + e : p);
    dwXCopyPitchNext = static_cast<std::uint32_t>(second ? p + e : p);
    wXCopyPitch = static_cast<std::uint16_t>(p);
  }

  // 32.
  const std::int64_t A = POCGetCommonMultiple(4, static_cast<std::uint32_t>(nXPassCount));
  if (A <= 0) return RefuseSetup(pocerror::kPlaneLayout, "nXPassCount", nXPassCount);
  width = RoundUpTo(width, A);
  const std::int64_t N = ver.wNozzlesPerRow, B = ver.wBitsPerDot;
  if (B == 0) return RefuseSetup(pocerror::kPlaneLayout, "wBitsPerDot", 0);
  std::int64_t bytes = 0;
  if (type == kDirectionMachine) {
    const std::int64_t rotate = RoundUpTo(dwRotateWidth, A);
    dwRotateWidth = static_cast<std::uint32_t>(rotate);
    const std::int64_t L = (ver.wHeadType == 260 ? st.unit * 64 : st.unit * 256) / B;
    if (L < rotate) {
      dwRotateDataWidth = static_cast<std::uint32_t>(L);
      bytes = (B * L / 8) * N;
    } else {
      dwRotateDataWidth = dwRotateWidth;
      bytes = ((N * B + 31) / 32 * 4) * rotate;
    }
  } else if (type == kRotaryMachine && bRotatePrint) {
    dwRotateWidth /= static_cast<std::uint32_t>(nXPassCount);
    dwRotateDataWidth = static_cast<std::uint32_t>(RoundUpTo(w + dwRotateWidth, st.unit));
    bytes = ((N * B + 7) / 8) * dwRotateDataWidth;
  } else {
    bytes = ((N * B + 31) / 32 * 4) * width;
  }
  const std::int64_t passBytes = RoundUpTo(bytes * static_cast<std::int64_t>(ver.dwChannelCount), st.unit);
  if (width <= 0 || width > std::numeric_limits<std::int32_t>::max() || passBytes < 0 ||
      passBytes > std::numeric_limits<std::int32_t>::max())
    return RefuseSetup(pocerror::kPrintWidth, "dwPrintWidth", width);
  dwPrintWidth = static_cast<std::int32_t>(width);
  dwPassDataBytes = static_cast<std::int32_t>(passBytes);

  // 33.
  const std::uint32_t grating = c.dwXGratingPrecision, X = hdr.dwXDpi;
  nTemplateCombineMode = 0;
  if (normal && (c.nTemplateCombinMode == 1 || c.nTemplateCombinMode == 2) &&
      ((X == grating / 2 && nXPassCount == 2) || (X == grating && (nXPassCount == 4 || nXPassCount == 2))))
    nTemplateCombineMode = c.nTemplateCombinMode;
  if (nTemplateCombineMode != 0) _POCInitVerTemplate();

  // 34.
  nJobDecryptMode = 0;
  if (c.nDecryptMode != 0 && normal) {
    if (ver.wHeadType == 260)
      m_EpsonDecrypt.DPEDInitParam(1280, 14400, 4);
    else
      m_EpsonDecrypt.DPEDInitParam(32, 7200, 32);
    const std::int64_t i = m_EpsonDecrypt.DPEDGetDecryWhiteInterval();
    if ((X == grating && i <= dwPrintWidth && (nXPassCount == 4 || nXPassCount == 2)) ||
        (X == grating / 2 && i / 2 <= dwPrintWidth && (nXPassCount == 2 || nXPassCount == 1)))
      nJobDecryptMode = c.nDecryptMode;
    if (nJobDecryptMode == 3) nJobDecryptMode = 1;
    if (nJobDecryptMode == 2 && job.nXPrintNum < 2) nJobDecryptMode = 1;
  }

  // 35.
  std::int64_t jobLines = 0, tileLines = 0, copyLines = 0;
  if (job.bRegionalPrint) {
    jobLines = tileLines = copyLines = static_cast<std::int64_t>(job.dwRealPrintBottom) - job.dwRealPrintTop;
  } else if (bMultipleSeamless) {
    jobLines = tileLines = copyLines = nMsepLines + H;
  } else if (bSeamlessEclosion) {
    jobLines = tileLines = copyLines = POCGetSeamlessEclosionLine() + H;
  } else if (job.nYPrintNum < 2) {
    jobLines = job.nYPrintSpace + H;
    copyLines = H;
    tileLines = job.nYPrintSpace + H;
  } else {
    jobLines = copyLines = (job.nYPrintSpace + y) * (job.nYPrintNum - 1) + H * job.nYPrintNum;
    tileLines = job.nYPrintSpace + H;
  }

  // 36.
  bDirectionReverse = 1;
  nPrintDirection = c.nDirectionMode;
  if (type == kRotaryMachine) nPrintDirection = c.nPrinterOriginPos == 0 ? 1 : 0;
  const bool merge = bDoubleHeadMerge != 0;
  const std::int64_t v = st.v, I = nYInterlaceCount;
  const int oneWay = c.nPrinterOriginPos == 0 ? 1 : 0;
  const int print = static_cast<int>(job.ptdPrintType);
  if (print == 0 || print == 17) {
    if (nHeadRowMode == 1 || (nHeadRowMode == 2 && !merge)) {
      const int t = ver.dwChannelCount == 32
                        ? Span({c.nHeadsYDistance1, c.nHeadsYDistance2, c.nHeadsYDistance3, 0})
                        : Span({c.nHeadsYDistance1, 0});
      std::int64_t add = (t + v) * I;
      if (ver.wResolutionY == 180 || ver.wResolutionY == 300) add /= 2;
      jobLines += add;
    } else if (nHeadRowMode == 4) {
      jobLines += (Span({c.nHeadsYDistance1, c.nHeadsYDistance2, c.nHeadsYDistance3, 0}) + v) * I;
    } else if (!merge) {
      jobLines +=
          v * I + 2 * std::max({0, nMergeOffset[0], nMergeOffset[1], nMergeOffset[2], nMergeOffset[3]});
    } else {
      const int r = (ver.wHeadType == 260 || ver.wHeadType == 513) ? 600 : ver.wHeadType == 514 ? 300 : 360;
      jobLines += (wNozzleDPI / r) * I * v;
    }
  } else {
    const std::int64_t shifted = (wFirstPassShift + v) * I;
    switch (print) {
      case 1:
      case 6:
      case 8:
      case 11:
        nPrintDirection = oneWay;
        break;
      case 4:
        nPrintDirection = 2;
        jobLines += shifted;
        break;
      case 7:
      case 9:
        nPrintDirection = 2;
        break;
      case 10:
        nPrintDirection = oneWay;
        if (merge) jobLines += shifted + 2 * nMergeOffset[0];
        break;
      case 12:
        nPrintDirection = 0;
        jobLines += shifted;
        break;
      case 13:
        nPrintDirection = 1;
        jobLines += shifted;
        break;
      case 14: {
        nPrintDirection = oneWay;
        const int h = nCalibrationGroup;
        int d = 0;
        if (h >= 1 && h <= 3) {
          if (c.bDoubleEpsonHead720Mode == 1) {
            const int offsets[3] = {c.nHeadsYDistanceOffset, c.nHeadsYDistanceOffset1,
                                    c.nHeadsYDistanceOffset2};
            d = offsets[h - 1];
          } else if (c.bDoubleEpsonHead720Mode == 0 && (c.nDataMode < 1 || c.nDataMode > 4) &&
                     c.bWhiteInkCtrlShowEnable == 0) {
            d = (ver.wHeadType == 260 ? 800 : 360) * h;
          } else {
            const int distances[3] = {c.nHeadsYDistance1, c.nHeadsYDistance2, c.nHeadsYDistance3};
            d = distances[h - 1];
          }
        }
        jobLines += (std::abs(d) + st.s + v) * I;
        const int from = d < 0 ? 0 : 4;
        if (d != 0)
          for (int j = from; j < from + 4 && j < n; ++j) pnChannelYOffset[j] += std::abs(d);
        break;
      }
      case 15:
        nPrintDirection = 0;
        break;
      case 16:
        nPrintDirection = 1;
        break;
      default:
        break;  // 2, 3, 5: the configured direction
    }
  }
  if (jobLines > std::numeric_limits<std::int32_t>::max() || jobLines < 0)
    return RefuseSetup(pocerror::kPrintLength, "dwJobLines", jobLines);
  dwJobLines = static_cast<std::int32_t>(jobLines);
  nTileLines = static_cast<std::int32_t>(tileLines);
  dwCopyLines = static_cast<std::int32_t>(copyLines);

  // 37.
  const bool whiteMode2 = bWhiteInkJob && wJobWhiteRepeatPrintMode == 2 && normal;
  const int whiteType = job.wWhiteInkType;
  if (c.nPrinterOriginPos == 1) {
    if (whiteMode2 && whiteType == 0) {
      bDirectionReverse = nPrintDirection != 0;
      nPrintDirection = 2;
    } else if (whiteMode2 && whiteType == 1) {
      bDirectionReverse = nPrintDirection != 1;
      nPrintDirection = 2;
    } else {
      bDirectionReverse = nPrintDirection != 1;
    }
  } else {
    if (!whiteMode2) {
      bDirectionReverse = nPrintDirection != 0;
    } else if (whiteType == 0) {
      bDirectionReverse = (nPrintDirection == 0 || nPrintDirection == 2) ? 1 : 0;
      nPrintDirection = 2;
    } else {
      wJobWhiteRepeatPrintMode = 1;
      bDirectionReverse = nPrintDirection != 0;
    }
  }
  if (type == kDirectionMachine) bDirectionReverse = 1;

  // 38.
  std::int64_t R = std::int64_t{wJobNozzles} * wHeadsPerColor;
  if (nHeadRowMode == 1 || (nHeadRowMode == 2 && !merge)) R /= 2;
  if (nHeadRowMode == 4) R /= 4;
  if (nBandPassCount <= 0) return RefuseSetup(pocerror::kPlaneLayout, "nBandPassCount", nBandPassCount);
  const std::int64_t u = ((R - nNozzlesAdjustSum) / nBandPassCount) * nXPassCount * nYInterlaceCount;
  if (u <= 0) return RefuseSetup(pocerror::kPlaneLayout, "u (lines per pass)", u);
  const std::int64_t T = nEclosionTemplateWidth, P = job.nPassMode;
  std::int64_t total = 0;
  auto featheredBy = [&](std::int64_t lines, std::int64_t& out) {
    if (u - T <= 0) return RefuseSetup(pocerror::kPlaneLayout, "u - nEclosionTemplateWidth", u - T);
    out = CeilDiv(lines, u - T) - 1 + P;
    return true;
  };
  if (nXPassCount < 2 && nReadFileDataMode == 0) {
    total = CeilDiv(dwJobLines, u) - 1 + std::int64_t{nXPassCount} * nYInterlaceCount;
    if (bEdgeEclosion && total > P) {
      if (!featheredBy(dwJobLines, total)) return false;
    } else if (total <= P) {
      bEdgeEclosion = 0;
    }
  } else if (nXPassCount < 2) {
    total = CeilDiv(dwJobLines, u);
    if (total > P)
      total = u;  // as the board firmware expects it
    else
      bEdgeEclosion = 0;
  } else {
    const std::int64_t lines = std::int64_t{dwJobLines} * nXPassCount;
    total = CeilDiv(lines, u) - 1 + nBandPassCount;
    if (bEdgeEclosion && total > P) {
      if (!featheredBy(lines, total)) return false;
    } else if (bEdgeEclosion) {
      bEdgeEclosion = 0;
    }
  }

  // 39.
  const int L = nWhiteLayerCount;
  if (!bWhiteInkJob) {
    if (!normal) wJobWhiteRepeatPrintMode = 0;
    nWhiteRepeat = nVarnishRepeat = 0;
    nRepeatFactor = 1;
  } else if (wWhiteChannelNum == 0 && nVarnishChannelNum == 0) {
    nWhiteRepeat = nVarnishRepeat = 0;
    nRepeatFactor = L;
    total *= L;
  } else if (wJobWhiteRepeatPrintMode == 1) {
    if (wWhiteChannelNum == 0) nWhiteRepeat = 0;
    if (nVarnishChannelNum == 0) nVarnishRepeat = 0;
    const int wr = nWhiteRepeat, vr = nVarnishRepeat;
    if (wr == 1 && vr == 1) {
      nRepeatFactor = L;
    } else if ((wr == 0 && vr == 1) || (wr == 1 && vr == 0)) {
      nRepeatFactor = L > 1 ? L : 1;
    } else if (L < 3) {
      nRepeatFactor = 1;
      if (wWhiteChannelNum != 0) nWhiteRepeat = L - 2 + wr;
      if (nVarnishChannelNum != 0) nVarnishRepeat = L - 2 + vr;
    } else {
      nRepeatFactor = ((wr >= 3 && vr >= 3) || (wr == 2 && vr > 0) || (vr == 2 && wr > 0)) ? L - 2 : L - 1;
    }
    total *= nRepeatFactor;
  } else {
    nWhiteRepeat = nWhiteRepeat == 1 ? L : L - 2 + nWhiteRepeat;
  }
  if (bWhiteInkJob && wJobWhiteRepeatPrintMode != 1) {
    if (wJobWhiteRepeatPrintMode == 2) {
      nRepeatFactor = 1;
    } else {
      wJobWhiteRepeatPrintMode = 0;
      nWhiteRepeat = std::max(nWhiteRepeat, 1);
      nRepeatFactor = nWhiteRepeat;
      total *= nWhiteRepeat;
    }
  }
  if (nRepeatFactor <= 0)
    return RefuseSetup(pocerror::kPlaneLayout, "nRepeatFactor (white-ink layers)", nRepeatFactor);
  if (total <= 0) return RefuseSetup(pocerror::kPlaneLayout, "nTotalPasses", total);
  if (total > std::numeric_limits<std::int32_t>::max())
    return RefuseSetup(pocerror::kPrintLength, "nTotalPasses", total);
  nTotalPasses = static_cast<std::int32_t>(total);

  // 40.
  if (type == kRotaryMachine && bRotatePrint) {
    const std::int64_t perPass = w / nXPassCount;
    std::int64_t all = 0;
    if (print == 17)
      all = (nTotalPasses - 1) * std::int64_t{dwRotateWidth} + perPass + W;
    else if (nRepeatFactor == 1)
      all = perPass + std::int64_t{dwRotateWidth} * nTotalPasses;
    else
      all = (nTotalPasses / nRepeatFactor) * std::int64_t{dwRotateWidth} + perPass;
    dwRotateTotalWidth = static_cast<std::uint32_t>(all);
  }

  // 41.
  POCFinishEdgeEclosion();
  return true;
}
