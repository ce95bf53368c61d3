// Processing one pass: the stages between the read and the board layout, in order, and the stages
// of its own (white/colour split, reversal, closed-nozzle move, ink statistics).
//
// The stages run in order on the pass buffer, or on the colour-bar buffer once the bar is drawn
// (nColorBarSides non-zero). The head split needs planes of exactly wNozzlesPerRow × wHeadsPerColor
// rows; the head model writes the lines its layout names, and buffers with lines it does not name are
// cleared first, so no older pass leaks into a slot. Each slot then takes the block of its kind's
// plane and head row; repeated heads take successive copies and start over on the first. The
// statistics get each channel's whole block (all its head rows). Every row move is clipped to the
// plane; a nozzle adjustment whose overlaps do not fit the usable rows is skipped (logged once).
// m_fnStageObserver is a service hook called as each stage starts (tests fail the bar through it).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dataproc/data_processing.h"

namespace {

// Swaps two rows of n bytes, a word at a time: reversal swaps every row of the pass.
void SwapRows(std::uint8_t* a, std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t x[4], y[4];
    std::memcpy(x, a + i, 32);
    std::memcpy(y, b + i, 32);
    std::memcpy(a + i, y, 32);
    std::memcpy(b + i, x, 32);
  }
  for (; i < n; ++i) std::swap(a[i], b[i]);
}

}  // namespace

int CDataProcessing::ProcessingOnePassData(void* pScratch, std::uint8_t* pbyPass, void*,
                                           std::uint8_t** ppbyOut, std::uint8_t* pbyColorBarOut,
                                           std::uint32_t dwImagePixels, std::uint32_t dwRowBytes,
                                           int nRowsPerPlane, std::uint32_t dwOutPixels, int, int, int d,
                                           int e, int bReverse, int nPassNumber) {
  return ProcessingOnePassDataOnShares(nullptr, pScratch, pbyPass, ppbyOut, pbyColorBarOut, dwImagePixels,
                                       dwRowBytes, nRowsPerPlane, dwOutPixels, d, e, bReverse, nPassNumber);
}

int CDataProcessing::ProcessingOnePassDataOnShares(const ShareRunner& run, void* pScratch,
                                                   std::uint8_t* pbyPass, std::uint8_t** ppbyOut,
                                                   std::uint8_t* pbyColorBarOut, std::uint32_t dwImagePixels,
                                                   std::uint32_t dwRowBytes, int nRowsPerPlane,
                                                   std::uint32_t dwOutPixels, int d, int e, int bReverse,
                                                   int nPassNumber) {
  if (pbyPass == nullptr || ppbyOut == nullptr || nRowsPerPlane <= 0 || dwRowBytes == 0 ||
      (nColorBarSides != 0 && pbyColorBarOut == nullptr)) {
    dataproc::Log(m_pLogger, "ProcessingOnePassData: pass %d has no buffers or no rows", nPassNumber);
    return 0;
  }
  auto stage = [this](int n) { return m_fnStageObserver ? m_fnStageObserver(n) : 1; };
  // 1. to 3. Feathering, templates, colour bar.
  stage(1);
  _POCAddEdgeEclosionPrint(pbyPass, dwImagePixels, nPassNumber);
  stage(2);
  _POCProcessingTemplateData(pbyPass, dwImagePixels, nPassNumber);
  if (!stage(3) ||
      !_POCFillColorBarEx(pbyPass, dwImagePixels, nRowsPerPlane, pbyColorBarOut, e, d, nPassNumber)) {
    POCReportStageResult(kErrorColorBar);
    return static_cast<int>(kErrorColorBar);
  }
  // 4. From here on the pass is the buffer with the bar.
  stage(4);
  std::uint8_t* pass = nColorBarSides == 0 ? pbyPass : pbyColorBarOut;

  // 5. to 7.
  stage(5);
  if (bCloseNozzleByGroup == 1)
    _POCWhiteColorSplit(pass, static_cast<std::uint8_t*>(pScratch), dwRowBytes, nRowsPerPlane);
  stage(6);
  _POCReversePass(pass, dwRowBytes, nRowsPerPlane, bReverse);
  stage(7);
  if (stPocPrintParam.nCloseNozzleOption && stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL &&
      bCloseNozzleByGroup != 1)
    _POCMoveData(pass, dwRowBytes, dwOutPixels, nPassNumber);

  // 8. and 9. The head split reads whole planes of nozzle rows.
  const std::int64_t planeRows =
      static_cast<std::int64_t>(stPocPrintParam.stVersionManagerParam.wNozzlesPerRow) * wHeadsPerColor;
  if (planeRows == nRowsPerPlane) {
    stage(8);
    bool counted = false;
    _POCPartColor(pass, ppbyOut, dwRowBytes, dwOutPixels, dwImagePixels, bReverse, nPassNumber,
                  run ? &run : nullptr, &counted);
    stage(9);
    if (run && m_pThornby && !counted) {
      const int channels = nChannelNum;
      run([&](int share, int shares) {
        _POCInkStatistics(pass, dwRowBytes, channels * share / shares, channels * (share + 1) / shares);
      });
    } else if (!counted) {
      _POCInkStatistics(pass, dwRowBytes);
    }
  } else {
    // Blank slots rather than the previous pass's data.
    const std::size_t block =
        static_cast<std::size_t>(stPocPrintParam.stVersionManagerParam.wNozzlesPerRow) * dwRowBytes;
    for (std::uint32_t i = 0; i < stPocPrintParam.stVersionManagerParam.dwChannelCount; ++i)
      if (ppbyOut[i] != nullptr) std::memset(ppbyOut[i], 0, block);
    if (!m_bPartColorRefusedLogged.exchange(true))
      dataproc::Log(m_pLogger,
                    "ProcessingOnePassData: %d rows per plane, the heads have %lld; slots left blank",
                    nRowsPerPlane, static_cast<long long>(planeRows));
  }
  // 10.
  POCReportStageResult(0);
  return 0;
}

void CDataProcessing::_POCWhiteColorSplit(std::uint8_t* pbyPass, std::uint8_t* pbyScratch,
                                          std::uint32_t dwRowBytes, int nRowsPerPlane) {
  const int channels = nChannelNum;
  if (pbyPass == nullptr || pbyScratch == nullptr || nRowsPerPlane <= 0 || dwRowBytes == 0 || channels <= 0)
    return;
  const std::int64_t h = stPocPrintParam.stVersionManagerParam.wNozzlesPerRow;
  const std::int64_t n = wJobNozzles;
  const std::int64_t rows = nRowsPerPlane;
  const int type = stTaskParam.wWhiteInkType;
  const int firstWhite = channels - std::min<int>(wWhiteChannelNum, channels);
  const std::size_t rowBytes = dwRowBytes;
  const std::size_t planeBytes = rowBytes * static_cast<std::size_t>(rows);
  std::memset(pbyScratch, 0, planeBytes * static_cast<std::size_t>(channels));

  const std::int64_t centred = (h - n) / 2;
  const std::int64_t full = 90 * static_cast<std::int64_t>(wHeadsPerColor);
  for (int m = 0; m < channels; ++m) {
    const bool white = m >= firstWhite;
    std::int64_t count = n, at = centred;
    if (wWhiteChannelNum == 0) {
      // No white part: colour takes the middle of the head.
    } else if (type == 0 || type == 1) {
      const bool upper = (type == 0) != white;  // this part prints with the upper half
      if (n == 90) {
        count = full;
        at = upper ? 0 : full;
      } else {
        at = upper ? h / 2 - n : h / 2;
      }
    } else if ((type == 2 && !white) || (type == 3 && white)) {
      continue;  // the part this type does not print
    }
    const std::uint8_t* src = pbyPass + static_cast<std::size_t>(m) * planeBytes;
    std::uint8_t* dst = pbyScratch + static_cast<std::size_t>(m) * planeBytes;
    for (std::int64_t r = 0; r < count && r < rows; ++r) {
      const std::int64_t to = at + r;
      if (to >= 0 && to < rows)
        std::memcpy(dst + static_cast<std::size_t>(to) * rowBytes,
                    src + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    }
  }
  std::memcpy(pbyPass, pbyScratch, planeBytes * static_cast<std::size_t>(channels));
  std::memset(pbyScratch, 0, planeBytes * static_cast<std::size_t>(channels));
}

int CDataProcessing::_POCReversePass(std::uint8_t* pbyPass, std::uint32_t dwRowBytes, int nRowsPerPlane,
                                     int bReverse) {
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const bool always = cfg.nSpecialPrinterType == kDirectionMachine && cfg.nDirectionMode == 1;
  if (!always && (bReverse != 0) == (wYMirror != 0)) return 0;
  if (pbyPass == nullptr || nRowsPerPlane <= 0 || dwRowBytes == 0) return 0;
  const std::int64_t R = nRowsPerPlane;
  const std::int64_t S = static_cast<std::int64_t>(wCloseNozzleStart) * wHeadsPerColor;
  const std::int64_t E = static_cast<std::int64_t>(wCloseNozzleEnd) * wHeadsPerColor;
  const std::int64_t U = R - S - E;
  const std::size_t rowBytes = dwRowBytes;
  for (int m = 0; m < nChannelNum; ++m) {
    std::uint8_t* plane = pbyPass + static_cast<std::size_t>(m) * rowBytes * static_cast<std::size_t>(R);
    for (std::int64_t j = 0; j < U / 2; ++j) {
      // Two-row heads keep every row on its own nozzle row: the mirror keeps the row's parity.
      const std::int64_t mirror =
          nHeadRowMode == 2 ? (j % 2 == 0 ? R - j - E - 2 : R - j - E) : R - j - E - 1;
      const std::int64_t row = S + j;
      if (mirror == row || mirror < S || mirror >= R - E) continue;
      SwapRows(plane + static_cast<std::size_t>(row) * rowBytes,
               plane + static_cast<std::size_t>(mirror) * rowBytes, rowBytes);
    }
  }
  return 1;
}

int CDataProcessing::_POCMoveData(std::uint8_t* pbyPass, std::uint32_t dwRowBytes, std::uint32_t dwOutPixels,
                                  int nPassNumber) {
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const int rows = static_cast<int>(cfg.stVersionManagerParam.wNozzlesPerRow) * wHeadsPerColor;
  if (pbyPass == nullptr || dwRowBytes == 0 || rows <= 0) return 0;
  // 1. Rows and the colour bar area.
  const std::int64_t R = rows;
  const std::int64_t S = static_cast<std::int64_t>(wCloseNozzleStart) * wHeadsPerColor;
  const std::int64_t E = static_cast<std::int64_t>(wCloseNozzleEnd) * wHeadsPerColor;
  const std::int64_t U = R - S - E;
  if (U <= 0) return 1;
  const std::int64_t bar =
      static_cast<std::int64_t>(cfg.stVersionManagerParam.wBitsPerDot) *
      (static_cast<std::int64_t>(nChannelNum) * nColorBarWidthPixels + nColorBarDistancePixels) / 8;
  const std::int64_t rowBytes = dwRowBytes;
  const std::int64_t x = std::clamp<std::int64_t>(bar, 0, rowBytes);
  std::int64_t from = 0, to = rowBytes;
  if (nColorBarSides == 3 || nColorBarSides == 2) from = x;
  if (nColorBarSides == 3 || nColorBarSides == 1) to = rowBytes - x;
  if (from >= to) return 1;

  // 2. Channels and colours.
  const bool normal = stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL;
  const bool white5 = normal && stTaskParam.wWhiteInkType == 5;
  int channels = white5 ? nChannelNumWhite5 : nChannelNum;
  // The buffer with the bar holds only the processed planes.
  if (nColorBarSides != 0) channels = std::min(channels, nChannelNum);
  const int Q =
      bWhiteInkJob && !bJobWhiteAutoFill ? wColorChannelNum : static_cast<int>(stPrnImageInfo.dwColorNum);
  bool plane8First = false;
  for (std::uint32_t i = 0; i < 4 && i < cfg.stVersionManagerParam.dwChannelCount && pChannelOrder; ++i)
    plane8First = plane8First || pChannelOrder[i] == 8;

  const std::size_t stride = static_cast<std::size_t>(rowBytes);
  const std::size_t planeBytes = stride * static_cast<std::size_t>(R);
  const std::size_t span = static_cast<std::size_t>(to - from);
  for (int m = 0; m < channels; ++m) {
    // 3. The pair of shifts.
    int pair = 1;
    if (bWhiteInkJob && (bWhiteChannelFirst == 1 || bWhiteChannelFirst == 0)) {
      const bool firstWhite = bWhiteChannelFirst == 1;
      pair = m < Q ? (firstWhite ? 2 : 1) : m < Q + wSpotGroup1Num ? (firstWhite ? 1 : 2) : 3;
    } else {
      pair = (m < Q) == plane8First ? 2 : 1;
    }
    const std::int64_t down = pair == 1   ? wHead1DataMoveDownLine
                              : pair == 2 ? wHead2DataMoveDownLine
                                          : wHead3DataMoveDownLine;
    const std::int64_t up = pair == 1   ? wHead1DataMoveUpLine
                            : pair == 2 ? wHead2DataMoveUpLine
                                        : wHead3DataMoveUpLine;
    int target = m;
    if (white5 && m >= Q + wSpotGroup1Num) target = m - wColorChannelNum - wSpotGroup1Num;
    if (target < 0 || target >= channels) continue;
    std::uint8_t* src = pbyPass + static_cast<std::size_t>(m) * planeBytes + static_cast<std::size_t>(from);
    std::uint8_t* dst =
        pbyPass + static_cast<std::size_t>(target) * planeBytes + static_cast<std::size_t>(from);
    auto move = [&](std::int64_t s, std::int64_t t) {
      // Rows moved outside the plane are dropped.
      if (t >= 0 && t < R)
        std::memmove(dst + static_cast<std::size_t>(t) * stride, src + static_cast<std::size_t>(s) * stride,
                     span);
      if (src != dst || s != t) std::memset(src + static_cast<std::size_t>(s) * stride, 0, span);
    };
    // 5. Down: last row first.
    if (down != 0 || target != m) {
      for (std::int64_t t = U - 1; t >= 0; --t) move(S + t, S + down + t);
      src = dst;  // a redirected plane moves on in its new plane
    }
    // 6. Up: first row first.
    if (up != 0)
      for (std::int64_t t = 0; t < U; ++t) move(E + t, E - up + t);
    // 7.
    if (!m_DumpVolume.Root().empty()) {
      char name[96];
      std::snprintf(name, sizeof name, "E:\\pemrix\\MoveData\\MoveData_%02d_%dcolor.bmp", nPassNumber, m);
      _POCTestSaveDib(name, pbyPass + static_cast<std::size_t>(target) * planeBytes,
                      dataproc::DumpPixels(dwOutPixels, dwRowBytes, cfg.stVersionManagerParam.wBitsPerDot),
                      rows, cfg.stVersionManagerParam.wBitsPerDot, 0, 4);
    }
  }
  return 1;
}

void CDataProcessing::_POCInkStatistics(std::uint8_t* pbyPass, std::uint32_t dwRowBytes, int nFirst,
                                        int nEnd) {
  if (!m_pThornby || pbyPass == nullptr) return;
  const std::uint64_t block =
      static_cast<std::uint64_t>(stPocPrintParam.stVersionManagerParam.wNozzlesPerRow) * wHeadsPerColor *
      dwRowBytes;
  if (block == 0 || block > static_cast<std::uint64_t>(INT_MAX)) return;
  const int end = nEnd < 0 ? nChannelNum : std::min(nEnd, nChannelNum);
  for (int i = std::max(nFirst, 0); i < end; ++i)
    m_pThornby->StartRavelin(pbyPass + static_cast<std::size_t>(i) * block, static_cast<int>(block), i);
}
