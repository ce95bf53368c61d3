// The job-start head modes of the pass processing: double-head merge, the Epson mode change, the real
// pass count, nozzle adjustment (set-up and the per-pass compaction) and the base step of the feed.
// The merge combinations are one table; every operation that depends on them reads it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dataproc/data_processing.h"

namespace {

// One merge combination: head type, head grouping and head resolution N; the file's Y resolution
// must be a multiple of the period. The divisor turns a job's pass count into real passes; the
// nozzle resolution and head distance are what the Epson mode change sets.
struct MergeRow {
  int headType;
  int grouping;
  int headDpi;
  int period;
  int divisor;
  std::uint16_t nozzleDpi;
  std::int32_t headsYDistance;
};

// clang-format off
constexpr MergeRow kMergeRows[] = {
    // type grouping  N   period divisor nozzle dpi  heads Y distance
    {257,  2,  180,  360, 2,  360,  180},
    {257,  4,  360,  720, 2,  720,  360},
    {257,  6,  360, 1080, 3, 1080,  360},
    {257,  8,  360, 1440, 4, 1440,  360},
    {259,  2,  180,  360, 2,  360,  180},
    {259,  3,  180,  540, 1,  540,    0},
    {259,  4,  180,  720, 4,  720,  180},
    {259,  4,  360,  720, 2,  720,  180},
    {259,  8,  360, 1440, 4, 1440,  180},
    {260,  2,  300,  600, 2,  600,  400},
    {260,  4,  600, 1200, 2, 1200,  800},
    {513,  2,  300,  600, 2,  600,  600},
    {513,  4,  600, 1200, 2, 1200, 1200},
    {514,  2,  150,  300, 2,  300,  300},
    {514,  4,  300,  600, 2, 1200,  600},
};
// clang-format on
constexpr int kDefaultPeriod = 720;
// Used with kDefaultPeriod when no table row matches, so the real-pass count still has a period
// and a divisor to work with.
constexpr int kDefaultDivisor = 2;

constexpr int kPrintTypeHeadStatus = 1;
constexpr int kPrintTypeNozzleAdjustCalibration = 11;
constexpr int kPrintTypeCalibration = 14;

// Type 257 is matched by heads per colour, the other types by the configured head group count.
int Grouping(const __POC_PRINT_PARAM& cfg, std::uint16_t headsPerColor) {
  return cfg.stVersionManagerParam.wHeadType == 257 ? headsPerColor : cfg.wHeadGroupNums;
}

// All three keys are needed: type 259 with grouping 4 has two rows, dividing the passes by 4 at
// 180 and by 2 at 360. The result points into the constant table and is null when nothing matches.
const MergeRow* FindMergeRow(const __POC_PRINT_PARAM& cfg, std::uint16_t headsPerColor) {
  const int type = cfg.stVersionManagerParam.wHeadType;
  const int grouping = Grouping(cfg, headsPerColor);
  const int n = cfg.stVersionManagerParam.wResolutionY;
  for (const MergeRow& row : kMergeRows)
    if (row.headType == type && row.grouping == grouping && row.headDpi == n) return &row;
  return nullptr;
}

// The pieces of a plane the nozzle adjustment moves, from the last segment down.
struct Piece {
  // Plane row indices and a row count, not byte offsets.
  std::int64_t src, dst, rows;
};

}  // namespace

// Offsets and flag are cleared first, so each early return leaves the merge off with zero offsets.
// POCEpsonModeChangeSet and POCGetEpson4HSelectBaseStep read the flag, so this has to run before
// them.
void CDataProcessing::POCInitDoubleHeadMergeMode(int, int nYDpi, __PRINT_TYPE_DEFINED ptdPrintType, int) {
  std::fill(std::begin(nMergeOffset), std::end(nMergeOffset), 0);
  bDoubleHeadMerge = 0;
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  if ((cfg.wUsableHeadNumber == 16 && (cfg.nEpson4HSelectMode == 1 || cfg.nEpson4HSelectMode == 2)) ||
      bEpson4HeadSelect || ptdPrintType != PRINT_TYPE_NORMAL || !cfg.bDoubleEpsonHead720Mode)
    return;
  const MergeRow* row = FindMergeRow(cfg, wHeadsPerColor);
  if (row == nullptr || nYDpi <= 0 || nYDpi % row->period != 0) return;
  bDoubleHeadMerge = 1;
  const std::int32_t a = cfg.nHeadsYDistanceOffset, b = cfg.nHeadsYDistanceOffset1,
                     d = cfg.nHeadsYDistanceOffset2;
  // Subtracting the smallest of 0, a and b keeps the first three offsets from going negative. With
  // a = -3, b = 5 and d = 2, m is -3 and the offsets become 3, 0, 8 and 5.
  const std::int32_t m = std::min({0, a, b});
  nMergeOffset[0] = -m;
  nMergeOffset[1] = a - m;
  nMergeOffset[2] = b - m;
  nMergeOffset[3] = d - m;
}

// Returns 0 when the resolution is not a multiple of the period or the pass count is odd. Type 259
// with grouping 4 at 180 has period 720 and divisor 4, so 8 passes at 720 dpi give 2, or 8 when
// bDivide is 0. The merge flag is not consulted.
int CDataProcessing::POCCalcDoubleHeadMergeModeRealPass(int, int nYDpi, int nPassCount, int bDivide) {
  const MergeRow* row = FindMergeRow(stPocPrintParam, wHeadsPerColor);
  const int period = row != nullptr ? row->period : kDefaultPeriod;
  const int divisor = row != nullptr ? row->divisor : kDefaultDivisor;
  if (nYDpi <= 0 || nPassCount <= 0 || nYDpi % period != 0 || nPassCount % 2 != 0) return 0;
  return bDivide ? nPassCount / divisor : nPassCount;
}

// Overwrites the head distance in the job's own parameters, so later readers see the merged value.
// Without a merge both settings stay as they were.
int CDataProcessing::POCEpsonModeChangeSet(__PRINT_TYPE_DEFINED) {
  if (!bDoubleHeadMerge) return 1;
  if (const MergeRow* row = FindMergeRow(stPocPrintParam, wHeadsPerColor)) {
    wNozzleDPI = row->nozzleDpi;
    stPocPrintParam.nHeadsYDistance = row->headsYDistance;
  }
  return 1;
}

void CDataProcessing::POCInitNozzlesAdjust(__PRINT_TYPE_DEFINED ptdPrintType) {
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const std::uint32_t slots = cfg.stVersionManagerParam.dwChannelCount;
  const int unit = cfg.nNozzlesAdjustUnit;
  // The unit check guards the division. With 180 nozzles, 2 head groups and a unit of 180 there
  // are 2 segments and so one boundary.
  const int segments = unit > 0 ? static_cast<int>(wJobNozzles) * cfg.wHeadGroupNums / unit : 0;

  bNozzlesAdjust = 0;
  nNozzlesAdjustSum = 0;
  // The new array starts zeroed and has at least one entry; boundaries not filled in below count
  // as no overlap.
  pNozzlesAdjust = std::make_unique<std::int32_t[]>(std::max<std::uint32_t>(slots, 1));
  m_bNozzlesAdjustRefusedLogged = false;
  bNozzlesAdjust = cfg.bEnableNozzlesAdjust;
  nNozzlesAdjustUnit = unit;
  nNozzlesAdjustMode = 2;
  const int type = static_cast<int>(ptdPrintType);
  // One segment has no boundary to adjust. On this return the sum is still 0, so the base step
  // loses nothing.
  if (segments < 2 || (type != PRINT_TYPE_NORMAL && type != kPrintTypeNozzleAdjustCalibration)) {
    bNozzlesAdjust = 0;
    return;
  }
  if (type == kPrintTypeNozzleAdjustCalibration) nNozzlesAdjustMode = 3;

  // The array has one entry per slot, so boundaries beyond the slot count are dropped rather than
  // written past its end.
  const int boundaries = std::min<int>(segments - 1, static_cast<int>(slots));
  for (int k = 0; k < boundaries; ++k) {
    int entry = k;
    if (bEpson4HeadSelect) {
      // The head that holds the slot at position 8k.
      const auto position = static_cast<std::uint32_t>(8 * k);
      // With k = 1, position 8 is looked up; if it holds slot 17 the overlap comes from entry 17 /
      // 8 = 2. A missing map or a position out of range gives -1, which reads as no overlap.
      entry = pnNozzleChannel && position < slots ? pnNozzleChannel[position] / 8 : -1;
    }
    const std::int32_t overlap =
        cfg.nNozzlesAdjustArray != nullptr && entry >= 0 && static_cast<std::uint32_t>(entry) < slots
            ? cfg.nNozzlesAdjustArray[entry]
            : 0;
    // A negative overlap has no meaning for the compaction; it counts as none.
    pNozzlesAdjust[static_cast<std::size_t>(k)] = std::max(overlap, 0);
    // POCGetEpson4HSelectBaseStep takes this sum off the feed, since the overlapped rows print no
    // new lines.
    nNozzlesAdjustSum += pNozzlesAdjust[static_cast<std::size_t>(k)];
  }
}

// Works in place on nChannels planes lying one after another, each nRows × nRowBytes bytes.
// Segments are pushed down the plane so that neighbours repeat the overlap rows, then those rows
// are masked to share the dots.
void CDataProcessing::POCNozzlesAdjustProc(int nChannels, std::uint8_t* pbyPass, int nRows, int nRowBytes) {
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const std::int64_t w = nNozzlesAdjustUnit;
  if (pbyPass == nullptr || w <= 0 || nRows <= 0 || nRowBytes <= 0 || nChannels <= 0) return;
  const std::int64_t rows = nRows, groups = cfg.wHeadGroupNums;
  const std::int64_t S = static_cast<std::int64_t>(wCloseNozzleStart) * groups;
  const std::int64_t E = static_cast<std::int64_t>(wCloseNozzleEnd) * groups;
  // Only whole segments count; they are laid out from the bottom, so left-over rows stay at the
  // top of the usable range.
  const std::int64_t s = (rows - S - E) / w;
  if (rows - S - E <= 0 || s < 2) return;

  const std::uint32_t slots = cfg.stVersionManagerParam.dwChannelCount;
  std::vector<std::int64_t> o(static_cast<std::size_t>(s - 1), 0);
  std::int64_t sigma = 0;
  for (std::size_t k = 0; k < o.size(); ++k) {
    // The bound on k matches the array's length from POCInitNozzlesAdjust.
    o[k] = pNozzlesAdjust && k < slots ? std::max(pNozzlesAdjust[k], 0) : 0;
    sigma += o[k];
  }
  const int mode = nNozzlesAdjustMode;

  // 1. The pieces of the compaction, last segment first; every one must lie inside the plane's
  // usable rows, or the overlaps are larger than the heads and the pass is left as read.
  std::vector<Piece> pieces;
  if (mode != 3) {
    // Example with 300 rows, w = 100, nothing closed and overlaps 10 and 20: rows 170 to 269 go to
    // 200, rows 90 to 189 to 100, and rows 0 to 99 stay. The sources share 20 and 10 rows, which
    // are the overlaps.
    Piece last{rows - w - E - sigma, rows - w - E, w};
    if (mode == 4) last = {rows - sigma / 2 - w - E - (sigma % 2), sigma / 2 + rows - w - E, w - sigma / 2};
    pieces.push_back(last);
    for (std::int64_t k = s - 2; k >= 0; --k) {
      const Piece& prev = pieces.back();
      pieces.push_back({prev.src + o[static_cast<std::size_t>(k)] - w, prev.dst - w, w});
    }
    // Checked before any plane is touched, so a pass is either adjusted in all channels or left
    // whole.
    const bool fits = std::all_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
      return p.rows > 0 && p.src >= S && p.dst >= S && p.src + p.rows <= rows - E &&
             p.dst + p.rows <= rows - E;
    });
    if (!fits) {
      // The exchange lets only the first refusal log; POCInitNozzlesAdjust arms it again.
      if (!m_bNozzlesAdjustRefusedLogged.exchange(true))
        dataproc::Log(m_pLogger,
                      "POCNozzlesAdjustProc: overlaps of %lld rows exceed the %lld usable rows; not adjusted",
                      static_cast<long long>(sigma), static_cast<long long>(rows - S - E));
      return;
    }
  }

  const std::size_t rowBytes = static_cast<std::size_t>(nRowBytes);
  const std::size_t planeBytes = rowBytes * static_cast<std::size_t>(rows);
  const std::int64_t step = mode == 4 ? w + (sigma + 1) / 2 : w;
  // Row t of a nozzle-adjust template, or null when the templates do not reach it.
  const bool templates = pbyAdjustTemplate1 && pbyAdjustTemplate2 && nAdjustTemplateWidth > 0 &&
                         nAdjustTemplateHeight > 0 && nAdjustTemplateParam > 0 &&
                         nAdjustTemplateParam <= nAdjustTemplateHeight;
  // kAbove and kBelow are complements, so a byte column kept on one side of a boundary is blanked
  // on the other.
  static constexpr std::uint8_t kAbove[4] = {0x00, 0xFF, 0x00, 0xFF};  // 0xFF00FF00 words
  static constexpr std::uint8_t kBelow[4] = {0xFF, 0x00, 0xFF, 0x00};  // 0x00FF00FF words
  // Masking is by AND, so it can remove dots but not add them. Mode 1, missing templates and rows
  // past the template's last one use the fixed pattern.
  auto maskRow = [&](std::uint8_t* row, const std::uint8_t* fixed, const std::uint8_t* tmpl, std::int64_t t) {
    if (mode == 2 && templates && t < nAdjustTemplateWidth) {
      const std::uint8_t* pattern =
          tmpl + static_cast<std::size_t>(t) * static_cast<std::size_t>(nAdjustTemplateHeight);
      // Template rows are nAdjustTemplateHeight bytes apart, and nAdjustTemplateWidth is their
      // number. The pattern repeats after nAdjustTemplateParam bytes, which may not exceed the row
      // length.
      const auto period = static_cast<std::size_t>(nAdjustTemplateParam);
      for (std::size_t x = 0; x < rowBytes; ++x) row[x] &= pattern[x % period];
      return;
    }
    for (std::size_t x = 0; x < rowBytes; ++x) row[x] &= fixed[x % 4];
  };

  // Pieces move from the last segment down. In modes 1 and 2 each target starts at or after the
  // end of the next piece's source, so no unread row is overwritten; memmove copes with a piece
  // overlapping itself.
  for (int c = 0; c < nChannels; ++c) {
    std::uint8_t* plane = pbyPass + static_cast<std::size_t>(c) * planeBytes;
    auto row = [&](std::int64_t r) { return plane + static_cast<std::size_t>(r) * rowBytes; };
    for (const Piece& p : pieces)
      if (p.src != p.dst) std::memmove(row(p.dst), row(p.src), static_cast<std::size_t>(p.rows) * rowBytes);

    // The read data is dropped here, leaving only the calibration marks drawn below.
    if (mode == 3) std::memset(plane, 0, planeBytes);
    // Each channel gets its own share of the row width, so the marks of different channels stand
    // side by side.
    const std::size_t mark = rowBytes / static_cast<std::size_t>(nChannels);
    for (std::int64_t k = 0; k + 1 < s; ++k) {
      // First row of segment k + 1. In the 300-row example this is 100 for k = 0 and 200 for k =
      // 1.
      const std::int64_t b = rows - E - (s - 1 - k) * step;
      const std::int64_t ov = o[static_cast<std::size_t>(k)];
      auto inside = [&](std::int64_t r) { return r >= 0 && r < rows; };
      if (mode == 1 || mode == 2) {
        // Rows b - ov + t and b + t hold the same image line after the move, so one is masked with
        // the first pattern and the other with the second.
        for (std::int64_t t = 0; t < ov; ++t) {
          if (inside(b - ov + t)) maskRow(row(b - ov + t), kAbove, pbyAdjustTemplate1.get(), t);
          if (inside(b + t)) maskRow(row(b + t), kBelow, pbyAdjustTemplate2.get(), t);
        }
      } else if (mode == 3) {
        const std::size_t at = static_cast<std::size_t>(c) * mark;
        // A full-width mark goes on the last row before the boundary, and a half-width one ov rows
        // further down, so their distance shows the overlap in force.
        if (inside(b - 1) && at + mark <= rowBytes) std::memset(row(b - 1) + at, 0xFF, mark);
        if (inside(b - 1 + ov) && at + mark / 2 <= rowBytes)
          std::memset(row(b - 1 + ov) + at, 0xFF, mark / 2);
      } else {
        for (std::int64_t t = 0; t < ov; ++t)
          if (inside(b + t)) std::memset(row(b + t), 0, rowBytes);
      }
    }
    char name[96];
    std::snprintf(name, sizeof name, "e:\\pemrix\\NozzlesAdjust_%02d_%dcolor.bmp", _POCGetPassCounts(), c);
    // Whole 4-byte words are turned into dots: 360 bytes at 1 bit and 720 bytes at 2 bits both
    // give a width of 2880.
    const int bits = stPocPrintParam.stVersionManagerParam.wBitsPerDot;
    if (bits == 1 || bits == 2)
      _POCTestSaveDib(name, plane, static_cast<int>(rowBytes / 4 * 32 / static_cast<std::size_t>(bits)),
                      nRows, bits, 0, 4);
  }
}

// The order of the adjustments matters, as later ones scale or replace earlier results. It needs
// the merge flag and the overlap sum already set for the job.
int CDataProcessing::POCGetEpson4HSelectBaseStep() {
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const int type = static_cast<int>(stTaskParam.ptdPrintType);
  const bool headCounts = cfg.wUsableHeadNumber == 32 && cfg.wColorNumber == 4 && cfg.wHeadGroupNums == 2;
  int step = cfg.wStepOffsetBase;
  if ((cfg.stVersionManagerParam.wHeadType == 259 && headCounts && type != PRINT_TYPE_NORMAL &&
       !cfg.bWhiteInkCtrlShowEnable) ||
      (cfg.nSpecialPrinterType == kRotaryMachine && headCounts && type == kPrintTypeHeadStatus))
    step /= 2;
  // A merge keeps the full step in modes 1 and 2, while mode 4 is quartered either way. A base of
  // 720 in mode 2 without merge becomes 360, and an overlap sum of 30 leaves 330.
  if ((nHeadRowMode == 1 || nHeadRowMode == 2) && !bDoubleHeadMerge)
    step /= 2;
  else if (nHeadRowMode == 4)
    step /= 4;
  // Replaces the step, so the halvings above no longer count; the closed nozzles are still taken
  // off afterwards.
  if (bCloseNozzleByGroup == 1) step = wJobNozzles;
  if (cfg.nCloseNozzleOption) step -= (wCloseNozzleStart + wCloseNozzleEnd) * wHeadsPerColor;
  // Multiplying before dividing keeps the fraction: 360 with 2 heads per colour and 4 groups gives
  // 180, where dividing 2 by 4 first would give 0.
  if (bEpson4HeadSelect && cfg.wHeadGroupNums != 0) step = step * wHeadsPerColor / cfg.wHeadGroupNums;
  // Calibration prints discard everything computed so far and use a fixed step; only the overlap
  // sum still applies.
  if (type == kPrintTypeCalibration) step = cfg.stVersionManagerParam.wHeadType == 260 ? 800 : 360;
  return step - nNozzlesAdjustSum;
}

// Returns 1 when the job's nozzles fit. With 180 nozzles per row, a job of 100 fails for white ink
// types 0 and 1 with a white channel, where the limit is 90, and passes otherwise.
int CDataProcessing::POCCheckWhiteColorSplit() const {
  if (bCloseNozzleByGroup != 1) return 1;
  const int h = stPocPrintParam.stVersionManagerParam.wNozzlesPerRow;
  const int n = wJobNozzles;
  const int type = stTaskParam.wWhiteInkType;
  const bool halves = wWhiteChannelNum > 0 && (type == 0 || type == 1);
  if (n <= 0) return 0;
  return n <= (halves ? h / 2 : h) ? 1 : 0;
}
