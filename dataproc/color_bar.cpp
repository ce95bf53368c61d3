// The colour bar: every row of the pass copied into a wider output row, with one cell per channel
// painted in the bar area at the image's left, right or both sides.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dataproc/bit_ops.h"
#include "dataproc/data_processing.h"

// Builds a wider copy of the pass, plane by plane: a row is cleared, receives its image bytes if
// it lies in the image range, and then gets a cell in its channel's own column of the bar. The
// first and last bar rows of the channels are worked out before copying starts, from the pass
// number and Y offsets. The fill byte comes from the configuration. The caller must supply out
// with nChannelNum planes of rows sized by dataproc::ColorBarRowBytes.
std::uint8_t CDataProcessing::_POCGetColorBarDitherDot() {
  if (stPocPrintParam.stVersionManagerParam.wBitsPerDot != 2) return 255;
  switch (stPocPrintParam.nColorBarDeepness) {
    case 1:
      return 170;  // every pixel 2
    case 2:
      return 153;  // pixels 2, 1, 2, 1
    default:
      return 255;
  }
}

// White and varnish channels are not in this sum, so it can differ from nChannelNum, which sets
// the number of cells painted below.
int CDataProcessing::POCGetColorBarColorNum() {
  return wColorChannelNum + wSpotGroup1Num + nSpotGroup2Num + wSpotGroup3Num + wSpotGroup4Num +
         wSpotGroup5Num;
}

int CDataProcessing::_POCFillColorBarEx(const std::uint8_t* pass, std::uint32_t width, int rows,
                                        std::uint8_t* out, int e, int d, int passNumber) {
  if (nColorBarSides == 0) return 1;
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& v = cfg.stVersionManagerParam;
  const int n = nChannelNum;
  // Refused arguments are logged but still return 1 with out unwritten; 0 is kept for a failed
  // allocation. The upper channel limit keeps i inside the work arrays.
  if (pass == nullptr || out == nullptr || rows <= 0 || n <= 0 || n > static_cast<int>(v.dwChannelCount)) {
    dataproc::Log(m_pLogger, "_POCFillColorBarEx: no pass, no rows or %d channels", n);
    return 1;
  }

  // 1. Work arrays: first and last bar row per slot, for odd and even rows.
  const auto slots = static_cast<std::size_t>(v.dwChannelCount);
  std::vector<std::int64_t> first, last, firstEven, lastEven;
  try {
    first.assign(slots, 0);
    last.assign(slots, rows);
    firstEven.assign(slots, 0);
    lastEven.assign(slots, rows);
  } catch (const std::bad_alloc&) {
    return 0;
  }

  // 2. and 3. Rows that carry image.
  const std::int64_t H = wHeadsPerColor;
  std::int64_t S = static_cast<std::int64_t>(wCloseNozzleStart) * H,
               E = static_cast<std::int64_t>(wCloseNozzleEnd) * H;
  // R is the tail that does not divide evenly among the band passes: wJobNozzles 180, H 2 and 7
  // band passes give 360 % 7 = 3 rows without image.
  std::int64_t R = nBandPassCount > 0 ? (static_cast<std::int64_t>(wJobNozzles) * H) % nBandPassCount : 0;
  if (cfg.nCloseNozzleOption && stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL) {
    S = E = 0;
    R = nBandPassCount > 0 ? (static_cast<std::int64_t>(v.wHeadResolution) * H) % nBandPassCount : 0;
  }
  const std::int64_t imageEnd = rows - R - E;

  // 4. Bar rows per channel.
  const bool merge = bDoubleHeadMerge != 0;
  const std::int32_t* yOffset = pnChannelYOffset.get();
  auto offsetOf = [&](std::int64_t slot) -> std::int64_t {
    return yOffset != nullptr && slot >= 0 && slot < static_cast<std::int64_t>(slots) ? yOffset[slot] : 0;
  };
  auto clip = [&](std::int64_t o, std::int64_t oPrime, std::int64_t& f, std::int64_t& l) {
    const std::int64_t advance = static_cast<std::int64_t>(nPassStepRows) * passNumber;
    // Delays the bar until the start of the job. With o and e 0, 360 rows and a step of 90, pass 1
    // gives f = 270, so just the last 90 rows are painted; from pass 4 on f stays 0.
    if (e + advance < o + rows) f = o - advance - e + rows;
    const std::int64_t reach = static_cast<std::int64_t>(nYInterlaceCount) * (nColorBarStepBase + rows);
    // Ends the bar with the job. With nYInterlaceCount 2, nColorBarStepBase 1000 and 360 rows,
    // reach is 2720; for 2620 job lines and no offsets l = 360 - 100 / 2 = 310. The zero test also
    // guards the division.
    if (nYInterlaceCount != 0 && dwJobLines - oPrime < reach + d)
      l = rows - (reach - dwJobLines + oPrime + d) / nYInterlaceCount;
  };
  for (int i = 0; i < n; ++i) {
    const auto si = static_cast<std::size_t>(i);
    if (cfg.nColorBarMode == 1) {
      first[si] = firstEven[si] = 0;
      last[si] = lastEven[si] = static_cast<std::int64_t>(v.wHeadResolution) * H;
    } else if (!merge) {
      clip(offsetOf(i), 0, first[si], last[si]);
      firstEven[si] = first[si];
      lastEven[si] = last[si];
    } else {
      // Odd rows follow slot H * i + 1 and even rows slot H * i, so each parity needs its own
      // limits.
      const std::int64_t odd = 2 * offsetOf(H * i + 1), even = 2 * offsetOf(H * i);
      clip(odd, odd, first[si], last[si]);
      clip(even, even, firstEven[si], lastEven[si]);
    }
  }

  // 5. Mode 2 paints every (band passes + 1)-th pass; the image is copied in every pass all the same,
  // so that a pass without a bar still prints.
  const bool paint =
      cfg.nColorBarMode != 2 || (nBandPassCount + 1 > 0 && passNumber % (nBandPassCount + 1) == 0);

  // 6. Copy and paint.
  const std::int64_t b = v.wBitsPerDot;
  const std::int64_t W = width;
  // Cells are whole bytes, rounded down: 20 pixels at 2 bits give 5 bytes.
  const std::int64_t c = b * nColorBarWidthPixels / 8, g = b * nColorBarDistancePixels / 8;
  const std::int64_t A =
      b * (static_cast<std::int64_t>(n) * nColorBarWidthPixels + nColorBarDistancePixels) / 8;
  const std::uint64_t inRow = dataproc::WordRowBytes(width, static_cast<std::uint64_t>(b));
  const std::uint64_t outRow = dataproc::ColorBarRowBytes(
      width, static_cast<std::uint32_t>(b), nColorBarSides, n, nColorBarWidthPixels, nColorBarDistancePixels);
  const std::int64_t imageBytes = (W * b + 7) / 8;
  const std::uint8_t dot = _POCGetColorBarDitherDot();
  std::vector<std::uint8_t> dots(static_cast<std::size_t>(std::max<std::int64_t>(c, 0)), dot);
  const std::int64_t imageAt = nColorBarSides == 1 ? 0 : A;
  const std::int64_t rightCell = (nColorBarSides == 1 ? 0 : A) + W * b / 8 + g;
  // An image may end inside a byte: 1001 pixels at 2 bits are 250 bytes and 2 bits, so the right
  // cells start 2 bits further on.
  const std::int64_t rightBit = (W * b) % 8;
  const auto outBytes = static_cast<std::int64_t>(outRow);
  for (int i = 0; i < n; ++i) {
    const auto si = static_cast<std::size_t>(i);
    for (std::int64_t r = 0; r < rows; ++r) {
      std::uint8_t* o = out + (static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(rows) +
                               static_cast<std::uint64_t>(r)) *
                                  outRow;
      // Clearing comes before the skip below so that rows without image are blank, and because
      // FillBits ORs into what is there.
      std::memset(o, 0, outRow);
      if (r < S || r >= imageEnd) continue;
      const std::uint8_t* in = pass + (static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(rows) +
                                       static_cast<std::uint64_t>(r)) *
                                          inRow;
      std::memcpy(o + imageAt, in, static_cast<std::size_t>(std::min(imageBytes, outBytes - imageAt)));
      const bool even = merge && r % 2 == 0;
      const std::int64_t f = even ? firstEven[si] : first[si], l = even ? lastEven[si] : last[si];
      if (!paint || c <= 0 || r < f || r > l) continue;
      if (nColorBarSides & 2) std::memset(o + i * c, dot, static_cast<std::size_t>(c));
      if (nColorBarSides & 1) {
        const std::int64_t at = (rightCell + i * c) * 8 + rightBit;
        // A right cell that would run past the row is left out whole.
        if (at + c * 8 <= outBytes * 8) dataproc::FillBits(o, at, c * 8, dots.data(), 0);
      }
    }
  }

  // 7. Dumps.
  char name[96];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "e:\\pemrix\\ColorBar\\Color_Bar_%02d_%dcolor.bmp", passNumber, i);
    // The dump's result is ignored, so a dump that fails does not fail the pass.
    _POCTestSaveDib(name, out + static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(rows) * outRow,
                    static_cast<int>(outRow * 8 / static_cast<std::uint64_t>(std::max<std::int64_t>(b, 1))),
                    rows, static_cast<int>(b), 0, 4);
  }
  return 1;
}
