// Head and colour offsets of a job: the Y offset of every data slot in lines and the X offset of
// every channel in pixels, for both print directions. The tables are indexed by values that come
// from files (kinds, parities, head indexes), so every index is bounded by the channel count here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/setup/setup_state.h"

namespace {

bool IsSpotKind(int k) { return k == 8 || k == 9 || (k >= 11 && k <= 13); }
bool IsColourKind(int k) { return k >= 0 && k <= 7; }

// Nozzle rows at reference resolution r to lines at the head's resolution, toward zero.
int RowsToLines(double rows, int native, double reference) {
  if (reference == 0) return 0;
  const double lines = std::trunc(rows * native / reference);
  if (lines > std::numeric_limits<int>::max() || lines < std::numeric_limits<int>::min()) return 0;
  return static_cast<int>(lines);
}

int ArrayValue(const std::int32_t* a, int i) { return a != nullptr ? a[i] : 0; }

}  // namespace

int CCorvanePoc::JobChannels() const {
  return static_cast<int>(
      std::min<std::uint32_t>(stPocPrintParam.stVersionManagerParam.dwChannelCount, 4096));
}

void CCorvanePoc::EnsureJobChannelArrays() {
  const std::size_t n = static_cast<std::size_t>(std::max(JobChannels(), 1));
  if (!pChannelOrder) pChannelOrder = std::make_unique<std::int32_t[]>(n);
  if (!pChannelDataSlot) pChannelDataSlot = std::make_unique<std::int32_t[]>(n);
  if (!pwColorParity) pwColorParity = std::make_unique<std::uint16_t[]>(n);
  if (!pnChannelYOffset) pnChannelYOffset = std::make_unique<std::int32_t[]>(n);
  for (auto& x : ppnChannelXOffset)
    if (!x) x = std::make_unique<std::int32_t[]>(n);
}

bool CCorvanePoc::SlotFits(int nSlot, int nChannel) {
  if (nSlot >= 0 && nSlot < JobChannels()) return true;
  const std::size_t c = static_cast<std::size_t>(std::max(nChannel, 0));
  if (c >= m_vSetupSkipLogged.size()) m_vSetupSkipLogged.resize(c + 1, false);
  if (!m_vSetupSkipLogged[c]) {
    m_vSetupSkipLogged[c] = true;
    PocLog(LOG_LEVEL_ERROR, "offsets: channel %d needs slot %d of %d channels, skipped", nChannel, nSlot,
           JobChannels());
  }
  return false;
}

void CCorvanePoc::SetSlot(int nSlot, int nValue, int nChannel) {
  if (SlotFits(nSlot, nChannel)) pnChannelYOffset[static_cast<std::size_t>(nSlot)] = nValue;
}

int CCorvanePoc::SlotValue(int nSlot) const {
  return nSlot >= 0 && nSlot < JobChannels() ? pnChannelYOffset[static_cast<std::size_t>(nSlot)] : 0;
}

int CCorvanePoc::HeadOffsetY(int nHead) const {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (nHead < 0 || nHead >= JobChannels()) return 0;
  return ArrayValue(c.nHeadOffsetBaseY, nHead) + ArrayValue(c.nHeadOffsetY, nHead);
}

int CCorvanePoc::VerNative() const {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nSpecialPrinterType == kRotaryMachine && stTaskParam.ptdPrintType == 1) return wNozzleDPI;
  return c.stVersionManagerParam.wHeadResolution;
}

void CCorvanePoc::POCCalculationVerOffset(int* pnMax, int* pnMin, int* pnFirstPassShift, int nNozzlesLeft) {
  VerOffset(pnMax, pnMin, pnFirstPassShift, nNozzlesLeft);
}

bool CCorvanePoc::VerOffset(int* pnMax, int* pnMin, int* pnFirstPassShift, int nNozzlesLeft) {
  EnsureJobChannelArrays();
  m_vSetupSkipLogged.assign(static_cast<std::size_t>(JobChannels()), false);
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const int n = JobChannels();
  const int native = VerNative();
  const corvane::setup::HeadResolutions res = corvane::setup::ResolutionsOf(ver.wHeadType);
  const bool merge = bDoubleHeadMerge != 0;

  int N = ver.wNozzlesPerRow;
  if (res.low != 0 && ver.wHeadResolution == res.low) {
    N *= 2;
    nNozzlesLeft *= 2;
  }

  int g1 = 0, g2 = 0, g3 = 0;
  if (!merge && c.nDataMode != 1 && c.nDataMode != 2 && c.nDataMode != 4) {
    if (nUseSingleHeadFeatheringOffset == 1) {
      g1 = c.nHeadsYDistanceOffset;
      g2 = c.nHeadsYDistanceOffset1;
      g3 = c.nHeadsYDistanceOffset2;
    } else {
      g1 = c.nHeadsYDistance1;
      g2 = c.nHeadsYDistance2;
      g3 = c.nHeadsYDistance3;
    }
  }
  if (stTaskParam.ptdPrintType == 14) g1 = g2 = g3 = 0;

  std::fill_n(pnChannelYOffset.get(), n, 0);

  // Data slots.
  if (merge && nHeadRowMode == 2) {
    int count[32][32] = {};
    for (int i = 0; i < n; ++i) {
      const int k = pChannelOrder[i];
      if (k >= 8 && k <= 13) continue;
      const int p = pwColorParity[i];
      if (k < 0 || k >= 32 || p >= 32) {
        SlotFits(-1, i);
        continue;
      }
      pChannelDataSlot[i] = count[k][p] + k;
      count[k][p] += c.wColorNumber;
    }
  }
  if (bWhiteInkJob) {
    int white[32] = {}, varnish[32] = {}, spot11[32] = {}, spot12[32] = {}, spot13[32] = {};
    for (int i = 0; i < n; ++i) {
      const int k = pChannelOrder[i];
      const int p = pwColorParity[i];
      int* counter = nullptr;
      int base = 0;
      switch (k) {
        case 8:
          counter = white;
          base = c.wColorNumber;
          break;
        case 9:
          counter = varnish;
          base = wSpotGroup1Num + c.wColorNumber;
          break;
        case 11:
          counter = spot11;
          base = wSpotGroup1Num + c.wColorNumber + nSpotGroup2Num;
          break;
        case 12:
          counter = spot12;
          base = wSpotGroup1Num + c.wColorNumber + nSpotGroup2Num + wSpotGroup3JobNum;
          break;
        case 13:
          counter = spot13;
          base = wSpotGroup1Num + c.wColorNumber + nSpotGroup2Num + wSpotGroup3JobNum + wSpotGroup4JobNum;
          break;
        default:
          pChannelDataSlot[i] = k;
          continue;
      }
      if (p >= 32) {
        SlotFits(-1, i);
        continue;
      }
      pChannelDataSlot[i] = counter[p] + base;
      ++counter[p];
    }
  } else {
    wWhiteChannelNum = 0;
    nVarnishChannelNum = 0;
    wSpotGroup3JobNum = wSpotGroup4JobNum = wSpotGroup5JobNum = 0;
  }

  if (c.nCloseNozzleOption != 0) {
    // Cylinder direction 2 alternates from job to job.
    wYMirror = c.wCylinderYPrintDirection == 2 ? static_cast<std::uint16_t>(wYMirror == 0 ? 1 : 0)
                                               : c.wCylinderYPrintDirection;
    if (wYMirror != 0) {
      std::swap(wHead1DataMoveUpLine, wHead2DataMoveUpLine);
      std::swap(wHead1DataMoveDownLine, wHead2DataMoveDownLine);
    }
  }

  const int block = (ver.wHeadType == 513 || ver.wHeadType == 514) ? 4 : (n == 24 ? 6 : 8);
  const int groupDistance[4] = {0, g1, g2, g3};
  int d = 0;
  for (int i = 0; i < n; ++i) {
    if (i / block < 4) d = groupDistance[i / block];
    if (bCloseNozzleByGroup == 1 && wJobNozzles <= 90) {
      POCColorModeCalculationVerOffset(i, pnMax, pnMin);
    } else if (merge) {
      POCDoubleHeadCalculationVerOffset(i, block);
    } else if (c.nCloseNozzleOption != 0) {
      POCCloseNozzleCalculationVerOffset(i, nNozzlesLeft, static_cast<std::uint16_t>(N), d, res.reference);
    } else {
      int h = i, s = 0;
      if (bEpson4HeadSelect && pnNozzleChannel && pnCloseHeadVerOffset) {
        h = static_cast<std::int16_t>(pnNozzleChannel[i] & 0xFFFF);
        s = pnCloseHeadVerOffset[i];
        if (h < 0 || h >= n) {
          SlotFits(h, i);
          continue;
        }
      }
      auto Y = [&](double rows) { return RowsToLines(rows, native, res.reference); };
      const int base = HeadOffsetY(h);
      const int k = pChannelOrder[i];
      if (IsSpotKind(k)) {
        const int jobCount = k == 8    ? wWhiteChannelNum
                             : k == 9  ? nVarnishChannelNum
                             : k == 11 ? wSpotGroup3JobNum
                             : k == 12 ? wSpotGroup4JobNum
                                       : wSpotGroup5JobNum;
        SetSlot(pChannelDataSlot[i], jobCount != 0 ? Y(double(s) + base + d) : 0, i);
      } else if (k == 10) {
        // No data: its slot keeps 0.
      } else if (IsColourKind(k)) {
        if (nColorJobNum == 0) {
          SetSlot(k, 0, i);
        } else if (s != 0) {
          SetSlot(k, Y(double(s) + base + d), i);
        } else if (stTaskParam.wWhiteInkType == 5) {
          SetSlot(k + wColorChannelNum + wWhiteChannelNum + wSpotGroup3JobNum + wSpotGroup4JobNum +
                      wSpotGroup5JobNum + nVarnishChannelNum,
                  Y(double(base) + d), i);
          SetSlot(k, Y(base), i);
        } else {
          SetSlot(k, Y(double(base) + d), i);
        }
      } else {
        SlotFits(k, i);
      }
    }
  }

  // Normalise to a smallest offset of 0.
  int mx = *pnMax, mn = *pnMin;
  for (int j = 0; j < n; ++j) {
    mx = std::max(mx, pnChannelYOffset[j]);
    mn = std::min(mn, pnChannelYOffset[j]);
  }
  *pnMax = mx;
  *pnMin = mn;
  auto shiftAll = [&](int by) {
    for (int j = 0; j < n; ++j) pnChannelYOffset[j] += by;
    *pnMax += by;
    nColorYOffsetMax += by;
    nWhiteYOffsetMax += by;
    nVarnishYOffsetMax += by;
  };
  if (mn != 0) {
    shiftAll(-mn);
    *pnMin = 0;
  }

  // Head groups above the first lift everything.
  auto lift = [&](int g) {
    if (g < 0)
      for (int j = 0; j < n; ++j) pnChannelYOffset[j] += -g;
  };
  if ((nHeadRowMode == 1 || nHeadRowMode == 2)) {
    lift(g1);
  } else if (nHeadRowMode == 4) {
    lift(g1);
    lift(g2);
    lift(g3);
  }

  if (bEdgeEclosion && bFirstPassEclosion && stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL) {
    if (nBandPassCount <= 0 || stTaskParam.nPassMode <= 0)
      return RefuseSetup(pocerror::kPlaneLayout, "nBandPassCount", nBandPassCount);
    std::int64_t R = std::int64_t{wJobNozzles} * wHeadsPerColor;
    if ((nHeadRowMode == 1 || nHeadRowMode == 2) && !merge) R /= 2;
    if (nHeadRowMode == 4) R /= 4;
    const int W = nEclosionTemplateWidth;
    std::int64_t shift = R / nBandPassCount - W / stTaskParam.nPassMode + W / 2;
    if (merge) {
      const int divisor = (ver.wHeadType == 257 || ver.wHeadType == 259)   ? 360
                          : (ver.wHeadType == 260 || ver.wHeadType == 513) ? 600
                                                                           : 300;
      const int q = wNozzleDPI / divisor;
      if (q == 0) return RefuseSetup(pocerror::kPlaneLayout, "q (wNozzleDPI / head resolution)", q);
      const std::int64_t raised = corvane::setup::RoundUpTo(shift, q);
      wFirstPassShift = static_cast<std::uint16_t>(raised);
      shift = raised / q;
    } else {
      wFirstPassShift = static_cast<std::uint16_t>(shift);
    }
    shiftAll(static_cast<int>(shift));
    *pnFirstPassShift = static_cast<int>(shift);
  }
  return true;
}

int CCorvanePoc::POCColorModeCalculationVerOffset(int nChannel, int* pnMax, int* pnMin) {
  if (nChannel < 0 || nChannel >= JobChannels()) return 1;
  const int b = HeadOffsetY(nChannel);
  const int k = pChannelOrder[nChannel];
  auto take = [&](int x) {
    *pnMax = std::max(*pnMax, x);
    *pnMin = std::min(*pnMin, x);
  };
  const int type = stTaskParam.wWhiteInkType;
  if (bWhiteInkJob && type == 0) {
    if (k == 8) {
      SetSlot(pChannelDataSlot[nChannel], b, nChannel);
      take(b);
    } else if (k == 10) {
      SetSlot(10, b, nChannel);
      take(b);
    } else {
      SetSlot(k, b + wJobNozzles, nChannel);
      take(b + wJobNozzles);
    }
  } else if (bWhiteInkJob && type == 1 && k == 8) {
    SetSlot(pChannelDataSlot[nChannel], b + wJobNozzles, nChannel);
    take(b + wJobNozzles);
  } else if (k != 10) {
    SetSlot(k, b, nChannel);
    take(b);
  }
  return 1;
}

int CCorvanePoc::POCDoubleHeadCalculationVerOffset(int nChannel, int nBlock) {
  if (nChannel < 0 || nChannel >= JobChannels() || nBlock <= 0) return 1;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int native = c.stVersionManagerParam.wHeadResolution;
  corvane::setup::HeadResolutions res = corvane::setup::ResolutionsOf(c.stVersionManagerParam.wHeadType);
  if (res.low == 0) res = {360, 180};
  const int cls = native == res.low ? 1 : native == res.reference ? 2 : 0;
  const int G = wHeadsPerColor, e = pwColorParity[nChannel];
  const int b = HeadOffsetY(nChannel);
  const int mergeIndex = nChannel / nBlock;
  const int v = (mergeIndex < 32 ? nMergeOffset[mergeIndex] : 0) + b;
  const int k = pChannelOrder[nChannel];
  const int dataSlot = pChannelDataSlot[nChannel];
  if (k == 8 || k == 9) {
    const bool has = k == 8 ? wWhiteChannelNum != 0 : nVarnishChannelNum != 0;
    const int slot = cls != 2 ? k * G + e : dataSlot * G + e / 2;
    SetSlot(slot, has ? v : 0, nChannel);
  } else if (IsColourKind(k)) {
    if (c.wHeadGroupNums == 3 && native == 180) {
      SetSlot(k * G + e, b, nChannel);
    } else if (cls == 1) {
      SetSlot((nHeadRowMode == 2 ? dataSlot : k) * G + e, v, nChannel);
    } else if (cls == 0) {
      SetSlot(k * G + e, v, nChannel);
    } else {
      SetSlot((nHeadRowMode == 2 ? dataSlot : k) * G + e / 2, v, nChannel);
    }
  }
  return 1;
}

int CCorvanePoc::POCCloseNozzleCalculationVerOffset(int nChannel, int nNozzlesLeft,
                                                    std::uint16_t wNozzlesPerRow, int nGroupDistance,
                                                    double dbReference) {
  if (nChannel < 0 || nChannel >= JobChannels()) return 1;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int native = c.stVersionManagerParam.wHeadResolution;
  const int k = pChannelOrder[nChannel];
  const int t = nNozzlesLeft, nn = wNozzlesPerRow, d = nGroupDistance, G = wHeadsPerColor;
  const int b = HeadOffsetY(nChannel);
  const int L = t * G, S = G * (t - nn);
  const int dataSlot = pChannelDataSlot[nChannel];
  const int type = stTaskParam.wWhiteInkType;
  const bool bottleTwoLayers =
      IsBottleMachine(c.nSpecialPrinterType) && nWhiteLayerCount == 2 && c.nCloseNozzleArrangementMode != 1;
  auto Y = [&](double rows) { return RowsToLines(rows, native, dbReference); };
  auto defaultRule = [&] {
    if (k == 10) return;
    if ((k == 8 && wWhiteChannelNum == 0) || (k == 9 && nVarnishChannelNum == 0))
      SetSlot(k, 0, nChannel);
    else
      SetSlot(k, Y(double(b) + d), nChannel);
  };
  const bool colour = k != 8 && k != 9 && k != 10;
  const int secondSlot = k + wWhiteChannelNum + wColorChannelNum + nVarnishChannelNum;
  if (!bWhiteInkJob || t == 0) {
    defaultRule();
  } else if (wJobNozzlePositionJudgment == 0) {
    if (colour && (type == 0 || type == 4)) {
      if (type == 4 && bottleTwoLayers)
        SetSlot(k,
                Y(double(L) + b + d - static_cast<std::uint16_t>(G * c.stVersionManagerParam.wNozzlesPerRow)),
                nChannel);
      else
        SetSlot(k, Y(double(L) + b + d), nChannel);
    } else if (colour && type == 5) {
      SetSlot(secondSlot, Y(double(b) + 2.0 * L + d), nChannel);
      SetSlot(k, Y(double(b) + d), nChannel);
    } else if (type == 1 && (k == 8 || k == 9)) {
      SetSlot(dataSlot, Y(double(b) + d), nChannel);
    } else if (k == 9 && type == 4) {
      if (nVarnishChannelNum == 0)
        SetSlot(9, 0, nChannel);
      else
        SetSlot(dataSlot, bottleTwoLayers ? Y(double(b) + d) : Y(double(b) + 2.0 * L + d), nChannel);
    } else {
      defaultRule();
    }
  } else {
    if (colour) {
      if (type == 0 || type == 2 || type == 3 || type == 4) {
        SetSlot(k, Y(double(S) + b + d), nChannel);
      } else if (type == 5) {
        SetSlot(secondSlot, Y(double(L) + b + d), nChannel);
        SetSlot(k, Y(double(b) + d), nChannel);
      } else {
        defaultRule();
      }
    } else if (k == 8) {
      if (type == 0 || type == 1 || type == 4)
        SetSlot(dataSlot, Y(double(b) + d), nChannel);
      else if (type == 5)
        SetSlot(dataSlot, Y(double(b) + d + t), nChannel);
      else
        defaultRule();
    } else if (k == 9) {
      if (type == 0 || type == 1 || type == 4) {
        if (nVarnishChannelNum == 0)
          SetSlot(9, 0, nChannel);
        else
          SetSlot(dataSlot, Y(double(b) + d), nChannel);
      } else {
        defaultRule();
      }
    }
  }
  if (k == 8)
    nWhiteYOffsetMax = std::max(nWhiteYOffsetMax, SlotValue(8));
  else if (k == 9)
    nVarnishYOffsetMax = std::max(nVarnishYOffsetMax, SlotValue(9));
  else if (k != 10)
    nColorYOffsetMax = std::max(nColorYOffsetMax, SlotValue(k));
  return 1;
}

void CCorvanePoc::POCCalculationHorOffset(int* pnMaxA, int* pnMaxB, int* pnMinA, int* pnMinB, int* pnWidth) {
  HorOffset(pnMaxA, pnMaxB, pnMinA, pnMinB, pnWidth);
}

bool CCorvanePoc::HorOffset(int* pnMaxA, int* pnMaxB, int* pnMinA, int* pnMinB, int* pnWidth) {
  EnsureJobChannelArrays();
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.dwXGratingPrecision < 2)
    return RefuseSetup(pocerror::kXResolution, "dwXGratingPrecision", c.dwXGratingPrecision);
  const int n = JobChannels();
  const int head = c.stVersionManagerParam.wHeadType;
  std::int32_t* A = ppnChannelXOffset[0].get();
  std::int32_t* B = ppnChannelXOffset[1].get();
  const int bShift = -std::min({0, c.nHeadsDistance1, c.nHeadsDistance2, c.nHeadsDistance3});
  const int fShift = -std::min({0, c.nHeadsDistanceRight1, c.nHeadsDistanceRight2, c.nHeadsDistanceRight3});
  const int D[4] = {0, c.nHeadsDistance1, c.nHeadsDistance2, c.nHeadsDistance3};
  const int E[4] = {0, c.nHeadsDistanceRight1, c.nHeadsDistanceRight2, c.nHeadsDistanceRight3};

  int block = 0, blocks = 0;
  if (n == 8 && head == 260) {
    block = 8, blocks = 1;
  } else if (n == 16 && (head == 257 || head == 259 || head == 260)) {
    block = 8, blocks = 2;
  } else if (n == 16 && (head == 513 || head == 514)) {
    block = 4, blocks = 4;
  } else if (n == 24 && (head == 257 || head == 260)) {
    block = 8, blocks = 3;
  } else if (n == 24 && head == 259) {
    block = 6, blocks = 4;
  } else if (n == 32 && (head == 257 || head == 259 || head == 260)) {
    block = 8, blocks = 4;
  }
  for (int j = 0; j < block * blocks && j < n; ++j) {
    B[j] = ArrayValue(c.nHeadOffsetBaseRightX, j) + D[j / block];
    A[j] = ArrayValue(c.nHeadOffsetBaseLeftX, j) + E[j / block];
  }

  const float x = static_cast<float>(c.dwXGratingPrecision) / 2.0f;
  const float ratio = static_cast<float>(stPrnImageInfo.dwXDpi) / x;
  const bool noMedia = c.nDecryptMode == 3 && stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL;
  auto toPixels = [](float v) {
    const double t = std::trunc(static_cast<double>(v));
    return t > std::numeric_limits<int>::max() || t < std::numeric_limits<int>::min() ? 0
                                                                                      : static_cast<int>(t);
  };
  for (int j = 0; j < n; ++j) {
    const int right = noMedia ? 0 : ArrayValue(c.nHeadOffsetRightX, j);
    const int left = noMedia ? 0 : ArrayValue(c.nHeadOffsetLeftX, j);
    B[j] = toPixels(static_cast<float>(right + B[j] + bShift) * ratio);
    A[j] = toPixels(ratio * static_cast<float>(left + A[j] + fShift));
    *pnMaxB = std::max(*pnMaxB, B[j]);
    *pnMinB = std::min(*pnMinB, B[j]);
    *pnMaxA = std::max(*pnMaxA, A[j]);
    *pnMinA = std::min(*pnMinA, A[j]);
  }

  auto lower = [&](std::int32_t* arr, int* max, int by) {
    for (int j = 0; j < n; ++j) arr[j] -= by;
    *max -= by;
  };
  if (*pnMinA < 0 || *pnMinB < 0) {
    if (*pnMinA < 0) lower(A, pnMaxA, *pnMinA);
    if (*pnMinB < 0) lower(B, pnMaxB, *pnMinB);
  } else if (*pnMinA > 0 || *pnMinB > 0) {
    if (*pnMinA > 0) lower(A, pnMaxA, *pnMinA);
    if (*pnMinB > 0) lower(B, pnMaxB, *pnMinB);
  }
  *pnWidth = std::max(*pnMaxA, *pnMaxB);
  return true;
}

void CCorvanePoc::POCCountEachColorDataHorOffset(int* pnOffsets) {
  if (pnOffsets == nullptr || !pChannelOrder || !ppnChannelXOffset[1]) return;
  const int passes = std::max(nXPassCount, 1);
  for (int i = 0; i < JobChannels(); ++i)
    if (pChannelOrder[i] != 10) pnOffsets[i] = ppnChannelXOffset[1][i] / passes;
}
