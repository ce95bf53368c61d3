// The direction stage: slot placement, packing into byte columns, the cone shift, closed-nozzle and
// off-nozzle clearing, the Y feed; the pure steps first, then the data-processing object's operations
// that feed them from the job values.
#include "dataproc/pass_direction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "dataproc/data_processing.h"
#include "dataproc/pack_tables.h"
#include "dataproc/stream_copy.h"

namespace dataproc {

namespace {

constexpr int kTileUnits = 1024;  // byte columns packed per tile: rows × 1 KiB stay in L2
// Tile rows lie a cache line more than a power of two apart: the transposition reads one piece of
// every row in turn, and rows 1 KiB apart would all fall in a few sets of the first-level cache.
constexpr int kTileStride = kTileUnits + 64;
constexpr std::int64_t kStreamRegionBytes = 256 << 10;
constexpr std::int64_t kPrefetchBytes = 8 << 10;

// Four pixels fill one byte column, and a part-filled one counts whole: 13 pixels take 4 columns.
// Zero or less takes none.
std::int64_t Ceil4(std::int64_t v) { return v <= 0 ? 0 : (v + 3) / 4; }

// Output pixels of a forward row: source pixels x0, x0 + d, … below pixels.
std::int64_t ForwardPixels(const DirectionGeometry& g, int x0) {
  // Rounding up counts the last partial step: 10 pixels from x0 = 1 at decimation 3 give (10 − 1 +
  // 2) / 3 = 3, the pixels 1, 4 and 7. A row that ends at or before x0 gives none.
  return g.pixels > x0 ? (g.pixels - x0 + g.decimation - 1) / g.decimation : 0;
}

// Return rows are packed forward from the leftmost pixel of the phase, padded in front so that the
// last source pixel ends a unit; the units are then placed in reverse order.
struct ReturnRow {
  std::int64_t start = 0;  // first pixel of unit 0 (may be left of the row)
  std::int64_t units = 0;
};
// The phase is counted from the right end of the row. With 10 pixels, x0 = 1 and decimation 3, e
// is 8 and the pixels taken are 8, 5 and 2. One pad pixel makes four, so start is 2 − 3 = −1 and
// the single unit reads −1, 2, 5, 8, where −1 lies outside the row and packs as 0. A row too short
// for the phase yields zero units.
ReturnRow ReturnRowOf(const DirectionGeometry& g, int x0) {
  const std::int64_t e = g.pixels - x0 - 1;  // the first pixel taken
  if (e < 0) return {};
  const int d = g.decimation;
  const std::int64_t taken = e / d + 1;
  const std::int64_t pad = (4 - taken % 4) % 4;
  return {e % d - pad * d, (taken + pad) / 4};
}

}  // namespace

// Width of a slot's region in output pixels: the print width rounded up to a whole common
// multiple, then decimated. A width of 1001 with multiple 8 and decimation 2 gives 1008 / 2 = 504.
// Unusable settings give 0, which the pass operations below take as a reason to refuse the job.
std::int64_t DirectionGeometry::RegionColumns() const {
  if (printWidth <= 0 || commonMultiple <= 0 || decimation <= 0) return 0;
  const std::int64_t l = commonMultiple;
  return l * ((printWidth + l - 1) / l) / decimation;
}

// Splits the slot's X offset into a whole number of byte columns and a remainder of 0 to 3 output
// pixels. Rounding down keeps that range for negative offsets too: o = −5 at decimation 2 gives od
// = −3, so bitPhase is 1 and columnStart is −4. PackSlot uses only columnStart; the remainder
// travels in the plan and is not applied to the packed bytes.
SlotPlan ForwardPlan(const DirectionGeometry& g, std::int64_t o, int dataOffset) {
  SlotPlan p;
  p.forward = true;
  p.dataOffset = dataOffset;
  const std::int64_t od = FloorDiv(o, g.decimation);
  p.bitPhase = static_cast<int>(FloorMod(od, 4));
  p.columnStart = od - p.bitPhase;
  return p;
}

// Places the slot from the right edge of the print. An offset that is not on a group of four
// pixels is rounded up to the next group, and bitPhase holds the pixels gone too far. With
// multiple 8, two X passes, decimation 2 and o = 13, v starts at 8 and phase is 5 / 2 = 2, so
// bitPhase is 2 and v becomes 16. A print width of 1000 and 800 pixels then give (1000 − 16 − 800)
// / 2 = 92 as columnStart.
SlotPlan ReturnPlan(const DirectionGeometry& g, std::int64_t o, int dataOffset) {
  SlotPlan p;
  p.forward = false;
  p.dataOffset = dataOffset;
  // A zero commonMultiple would divide by zero in the next lines; POCGetDirectionGeometry hands
  // out at least 4.
  const std::int64_t l = g.commonMultiple;
  std::int64_t v = FloorDiv(o, l) * l;
  const std::int64_t phase = FloorMod(o, l) / std::max(g.xPassCount, 1);
  p.bitPhase = phase % 4 == 0 ? 0 : static_cast<int>(4 - phase % 4);
  if (p.bitPhase != 0) v += 4 * std::int64_t{g.decimation};
  // Floor, not truncation: data that starts left of the region is a fault, not column 0.
  p.columnStart = FloorDiv(FloorDiv(g.printWidth - v - g.pixels, g.decimation), 4) * 4;
  return p;
}

// The byte columns a slot covers, not yet clipped to the region, so first may be negative.
// PackSlot clips against this span and derives the order of its units from it, so the count here
// must match the packing exactly.
ColumnSpan SlotColumns(const DirectionGeometry& g, const SlotPlan& plan, const int* rowShift) {
  ColumnSpan span;
  span.first = FloorDiv(plan.columnStart, 4);
  if (!plan.forward) {
    // Return rows take their count from the padded units, and any rowShift is ignored.
    span.count = ReturnRowOf(g, plan.dataOffset).units;
    return span;
  }
  const std::int64_t m = ForwardPixels(g, plan.dataOffset);
  if (m == 0) return span;
  std::int64_t widest = 0;
  if (rowShift == nullptr) {
    widest = m;
  } else {
    // All rows of a slot share one span, so the row pushed furthest right decides its length: 10
    // pixels with a largest shift of 3 need 13 pixels, or 4 columns.
    for (int q = 0; q < g.nozzles; ++q) widest = std::max(widest, m + rowShift[q]);
  }
  span.count = Ceil4(widest);
  return span;
}

// Packs one slot's nozzle rows into its region, tile by tile: rows are packed into a tile, then
// the tile is turned into columns. The result is false when part or all of the data fell outside
// the region; what fits is still written and the rest dropped. The region must hold
// g.RegionBytes() bytes and the rows g.nozzles × g.RowBytes().
bool PackSlot(const DirectionGeometry& g, const std::uint8_t* rows, const SlotPlan& plan,
              std::uint8_t* region, const int* rowShift) {
  const ColumnSpan span = SlotColumns(g, plan, plan.forward ? rowShift : nullptr);
  const std::int64_t columns = g.ByteColumns();
  const std::ptrdiff_t columnStep = static_cast<std::ptrdiff_t>(4 * g.ColumnBytes());
  const std::int64_t c0 = std::clamp<std::int64_t>(span.first, 0, columns);
  // The lower bound c0 keeps c1 from falling below it. Data wholly outside the region gives c0 ==
  // c1, and the two clears then cover the whole region between them.
  const std::int64_t c1 = std::clamp<std::int64_t>(span.first + span.count, c0, columns);
  // The columns around the data are cleared here, so that a region never carries an older pass and
  // the caller need not clear the whole buffer for every pass.
  std::memset(region, 0, static_cast<std::size_t>(c0 * columnStep));
  std::memset(region + c1 * columnStep, 0, static_cast<std::size_t>(g.RegionBytes() - c1 * columnStep));
  if (span.count == 0) return true;
  const bool inside = c0 == span.first && c1 == span.first + span.count;
  if (c1 <= c0) return false;

  const int d = g.decimation;
  const std::int64_t rowBytes = g.RowBytes();
  const int outRows = g.ColumnUsedBytes();
  // Unit j of a packed row belongs in column span.first + j (forward) or span.first + count − 1 − j.
  const std::int64_t j0 = plan.forward ? c0 - span.first : span.first + span.count - c1;
  const std::int64_t j1 = plan.forward ? c1 - span.first : span.first + span.count - c0;
  const ReturnRow back = plan.forward ? ReturnRow{} : ReturnRowOf(g, plan.dataOffset);

  // A row is shifted right by starting to read it further left: with dataOffset 1, decimation 2
  // and a shift of 3 the row starts at pixel −5, and the pixels −5, −3 and −1 read as 0 before the
  // first real one. The shift counts output pixels, hence the factor d.
  auto rowStart = [&](int q) -> std::int64_t {
    if (!plan.forward) return back.start;
    const std::int64_t shift = rowShift != nullptr ? rowShift[q] : 0;
    return plan.dataOffset - shift * d;
  };

  // Kept per thread, so that shares packing different slots at once do not write into each other's
  // tiles and repeated calls reuse the memory.
  thread_local std::vector<std::uint8_t> tileBuffer, oddBuffer;
  tileBuffer.resize(static_cast<std::size_t>(outRows) * kTileStride);
  oddBuffer.resize(kTileUnits);
  std::uint8_t* const tile = tileBuffer.data();
  std::uint8_t* const odd = oddBuffer.data();
  // A large region is written through a stage with streaming stores: the region is far larger than
  // the caches, and its lines need not be read in before they are overwritten. Only columns that the
  // nozzle bytes fill whole go this way, so that padding bytes stay as the caller left them.
  const bool stream = g.RegionBytes() >= kStreamRegionBytes && outRows == columnStep;
  thread_local std::vector<std::uint8_t> stageBuffer;
  // The stage holds one full tile of columns. Without streaming it may be empty and its pointer is
  // not used.
  if (stream) stageBuffer.resize(static_cast<std::size_t>(kTileUnits) * columnStep);
  std::uint8_t* const stage = stageBuffer.data();
  const bool sameStart = plan.forward ? rowShift == nullptr : true;
  const std::int64_t commonStart = rowStart(0);
  // Tiles in the order their columns lie in the region (a return slot's units run from its end), so
  // the region is written from its start to its end.
  const std::int64_t tiles = (j1 - j0 + kTileUnits - 1) / kTileUnits;
  // For 2500 units a return slot visits the tiles starting at 2048, 1024 and 0, so its short tile
  // of 452 units comes first; a forward slot has it last.
  auto tileStart = [&](std::int64_t t) { return j0 + (plan.forward ? t : tiles - 1 - t) * kTileUnits; };
  // Each row is read a short run at a time, too many streams at once for the hardware to follow: the
  // runs are asked for some 8 KiB before their turn, the first rows of a tile during the last tile.
  const std::int64_t runBytes = std::max<std::int64_t>(4 * std::int64_t{kTileUnits} * d * g.bits / 8, 1);
  const int ahead = static_cast<int>(std::clamp<std::int64_t>(kPrefetchBytes / runBytes, 1, 64));
  auto prefetch = [&](std::int64_t t, int q) __attribute__((always_inline)) {
    // A row index past the last nozzle means the same distance into the next tile. With fewer
    // nozzles than the distance the index may still be too large, and the request is then dropped.
    if (q >= g.nozzles) {
      q -= g.nozzles;
      ++t;
    }
    if (t >= tiles || q >= g.nozzles) return;
    // The row bytes of the tile's units. Inlined on purpose: the compiler drops a call to a function
    // that does nothing but prefetch, as it has no effect the compiler can see.
    const std::int64_t j = tileStart(t), count = std::min<std::int64_t>(kTileUnits, j1 - j);
    const std::int64_t start = rowStart(q);
    const std::uint8_t* row = rows + q * rowBytes;
    // Both ends are held inside the row, because a shifted or padded row starts at a negative
    // pixel and its last unit may reach past the end.
    const std::int64_t from = std::max<std::int64_t>((start + 4 * j * d) * g.bits / 8, 0);
    const std::int64_t to = std::min<std::int64_t>((start + 4 * (j + count) * d) * g.bits / 8 + 1, rowBytes);
    for (std::int64_t b = from; b < to; b += 64) __builtin_prefetch(row + b);
  };
  for (std::int64_t t = 0; t < tiles; ++t) {
    const std::int64_t j = tileStart(t);
    const int n = static_cast<int>(std::min<std::int64_t>(kTileUnits, j1 - j));
    if (g.bits == 2) {
      for (int q = 0; q < g.nozzles; ++q) {
        prefetch(t, q + ahead);
        // With 2-bit pixels a unit fills a byte, so each nozzle has its own tile row.
        PackUnits(rows + q * rowBytes, g.pixels, 2, sameStart ? commonStart : rowStart(q), d, j, n,
                  tile + q * kTileStride);
      }
    } else {
      // Two nozzles share a byte: the even one in the high nibble.
      for (int q2 = 0; q2 < outRows; ++q2) {
        std::uint8_t* out = tile + q2 * kTileStride;
        const int q = 2 * q2;
        prefetch(t, q + ahead);
        prefetch(t, q + 1 + ahead);
        // The pair kernel reads both rows from one start. Cone shifts can differ between
        // neighbouring nozzles, and such a pair is packed row by row and joined below.
        if (q + 1 < g.nozzles && (sameStart || rowStart(q) == rowStart(q + 1))) {
          PackUnitPairs1(rows + q * rowBytes, rows + (q + 1) * rowBytes, g.pixels, rowStart(q), d, j, n, out,
                         odd);
        } else if (q + 1 < g.nozzles) {
          PackUnits(rows + q * rowBytes, g.pixels, 1, rowStart(q), d, j, n, out);
          PackUnits(rows + (q + 1) * rowBytes, g.pixels, 1, rowStart(q + 1), d, j, n, odd);
          // PackUnits leaves a 1-bit unit in the low four bits, so the even nozzle's unit moves up
          // to make room for the odd one's.
          for (int k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>((out[k] << 4) | odd[k]);
        } else {
          // With an odd nozzle count the last nozzle has no partner, and the low nibble of its
          // byte stays 0.
          PackUnits(rows + q * rowBytes, g.pixels, 1, rowStart(q), d, j, n, out);
          for (int k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>(out[k] << 4);
        }
      }
    }
    // Column of the tile's first unit. In a return slot the following units go to the columns on
    // its left.
    const std::int64_t column = plan.forward ? span.first + j : span.first + span.count - 1 - j;
    if (stream) {
      // The tile's columns [low, low + n) of the region, built in the stage and streamed out.
      const std::int64_t low = plan.forward ? column : column - (n - 1);
      // A return tile is entered at its last stage column, n − 1, and filled backwards with the
      // negative step, so both directions leave the stage in region order and one forward copy can
      // send it out.
      TransposeUnits(tile, kTileStride, outRows, n, stage + (column - low) * columnStep,
                     plan.forward ? columnStep : -columnStep);
      StreamCopy(region + low * columnStep, stage, static_cast<std::size_t>(n) * columnStep);
    } else {
      TransposeUnits(tile, kTileStride, outRows, n, region + column * columnStep,
                     plan.forward ? columnStep : -columnStep);
    }
  }
  // Streaming stores are weakly ordered. The fence makes them visible before the region is
  // reported done to whoever reads it next, perhaps on another thread.
  if (stream) StreamFence();
  return inside;
}

// The shift in output pixels for cone line v, growing in proportion to v and to how far the ratio
// R / r lies above 1. With v = 100, factor 1, R = 200, r = 100 and n = 50 the value is 2 + 0.5,
// which truncates to 2. Equal radii give 0.
int ConeShift(const ConeShape& c, double v) {
  if (c.r == 0 || c.n == 0) return 0;
  const double s = v * c.factor * (c.R / c.r - 1) / c.n + 0.5;
  // Converting a value outside the range of int is undefined in C++, so huge and non-finite
  // results become no shift.
  if (!std::isfinite(s) || std::fabs(s) > 1e9) return 0;
  return static_cast<int>(s);
}

int ConeRowShift(const ConeShape& c, int q, int lag) {
  const int n = c.nozzles, h = c.headsPerColor, hn = h * n, rows = c.copyLines;
  if (lag < hn) {
    if (!c.doubleSide) {
      const int k = q - (hn - lag);
      return k > 0 && k <= rows ? ConeShift(c, k) : 0;
    }
    return q <= c.interleave + lag && q <= rows ? ConeShift(c, rows - (c.interleave + lag - q)) : 0;
  }
  if (!c.doubleSide) {
    const int v = lag - (n - q) * h;
    return v >= 0 && v < rows ? ConeShift(c, v) : 0;
  }
  const int w = lag - h * q;
  return w >= 0 && w < rows ? ConeShift(c, rows - w) : 0;
}

// Row offset of slot group g, which PackPassSlots subtracts from the rows advanced. Group 0 and
// groups above 3 have no distance of their own. Double-sided printing measures from the furthest
// group instead: own offsets of 100, 200 and 300 become 300 for group 0 and 0 for group 3.
int ConeGroupRowOffset(int g, const int distances[3], int fileYDpi, int nozzleDpi, bool doubleSide) {
  int ratio = nozzleDpi > 0 ? fileYDpi / nozzleDpi : 0;
  if (ratio <= 0) ratio = 1;
  // The division comes first and drops its remainder, so the result is even: a distance of 101 at
  // ratio 2 gives 50 × 2 = 100.
  auto own = [&](int k) { return k >= 1 && k <= 3 ? distances[k - 1] / ratio * 2 : 0; };
  if (!doubleSide) return own(g);
  const int largest = std::max({0, own(1), own(2), own(3)});
  return largest - own(g);
}

void ClearClosedRows(std::uint8_t* rows, int nozzles, std::int64_t rowBytes, int slot,
                     const std::uint8_t* table, std::size_t tableSize) {
  if (rows == nullptr || table == nullptr) return;
  for (int j = 0; j < nozzles; ++j) {
    // The table holds one entry per nozzle, slot after slot, with the nozzles of a slot in reverse
    // row order: for slot 1 of 180 nozzles, row 0 looks at entry 359 and row 179 at entry 180.
    // Rows beyond the end of the table count as open. The closed test in _POCCloseData_OffNozzle
    // uses the same order, so the two must change together.
    const std::int64_t idx = std::int64_t{slot + 1} * nozzles - j - 1;
    if (idx >= 0 && static_cast<std::size_t>(idx) < tableSize && table[idx] != 0)
      std::memset(rows + j * rowBytes, 0, static_cast<std::size_t>(rowBytes));
  }
}

// Adds src to dst where dst is empty, so dots already in dst keep their size. A plain OR would
// turn a 1 and a 2 into a 3 at 2 bits per pixel. For example, dst 0x48 (pixels 1, 0, 2, 0) and src
// 0xFD (3, 3, 3, 1) give 0x79 (1, 3, 2, 1).
void MergeRow(std::uint8_t* dst, const std::uint8_t* src, std::int64_t bytes, int bits) {
  std::int64_t i = 0;
  if (bits == 2) {
    constexpr std::uint64_t kLow = 0x5555555555555555ull;
    for (; i + 8 <= bytes; i += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, dst + i, 8);
      std::memcpy(&b, src + i, 8);
      // The shift also carries bits across pixel and byte borders, but they land in high pixel
      // bits, which kLow removes. The result therefore does not depend on byte order.
      const std::uint64_t set = (a | (a >> 1)) & kLow;  // pixels of dst that are not 0
      a |= b & ~(set | (set << 1));
      std::memcpy(dst + i, &a, 8);
    }
    for (; i < bytes; ++i) {
      const unsigned a = dst[i], set = (a | (a >> 1)) & 0x55u;
      dst[i] = static_cast<std::uint8_t>(a | (src[i] & ~(set | (set << 1))));
    }
    return;
  }
  // With one bit per pixel there is no size to protect, and OR is enough.
  for (; i < bytes; ++i) dst[i] |= src[i];
}

// The slot whose rows overlap those of slot j, or −1 when j is not to be handled. Where rows are
// paired, only one side of each pair gets a partner, so the caller treats a pair once. Getting j
// back means the slot overlaps itself in the caller's second set of rows.
int OffNozzlePartner(const OffNozzleSlots& s, int j) {
  if (j < 0 || j >= s.slots || s.parity == nullptr || s.channelOrder == nullptr) return -1;
  const int t = s.headType, dpi = s.nozzleDpi;
  const bool epsonOrG5 = (t >= 257 && t <= 260) || t == 513;
  // The first slot of j's channel in head row `row`.
  auto inRow = [&](int row) {
    // Where a channel occupies several slots of the same head row, the lowest slot number wins.
    for (int k = 0; k < s.slots; ++k)
      if (s.channelOrder[k] == s.channelOrder[j] && s.parity[k] == row) return k;
    return -1;
  };
  auto pairedRows = [&]() {  // two rows: a row-0 slot takes row 1 of its channel
    return s.parity[j] == 0 ? inRow(1) : -1;
  };
  auto fourRows = [&]() {  // four rows: row 3 takes row 1, row 2 takes row 0
    return s.parity[j] == 3 ? inRow(1) : s.parity[j] == 2 ? inRow(0) : -1;
  };
  switch (s.headsPerColor) {
    case 1:
      return j;
    case 2:
      if (epsonOrG5) {
        if (dpi == 180 || dpi == 300) return pairedRows();
        if (dpi == 360 || dpi == 600) return j;
      } else if (t == 514) {
        if (dpi == 150) return pairedRows();
        if (dpi == 300) return j;
      }
      return -1;
    case 4:
      if (epsonOrG5) {
        if (s.headRowMode == 2) return j;
        if (dpi == 180 || dpi == 300 || dpi == 360 || dpi == 600 || dpi == 720 || dpi == 1200)
          return fourRows();
      } else if (t == 514) {
        if (dpi == 150 || dpi == 300 || dpi == 600) return fourRows();
      }
      return -1;
    default:
      return -1;
  }
}

// Rounds the feed to an even number of steps, letting odd values alternate up and down so that the
// error does not build up: successive feeds of 5 give 6, 4, 6, 4. The alternation lives in
// *toggle, so the caller must keep it between calls; without it, odd values go up by one each
// time.
std::int32_t RoundYFeed(double t, int* toggle, const std::int32_t* stepTable) {
  const double rounded = std::trunc(t + 0.5);
  if (!std::isfinite(rounded)) return 0;
  std::int64_t r = static_cast<std::int64_t>(std::clamp(rounded, -2147483647.0, 2147483647.0));
  if (r % 2 != 0) {
    int local = 0;
    int& flip = toggle != nullptr ? *toggle : local;
    if (flip != 0) {
      --flip;
      r -= 1;
    } else {
      flip = 1;
      r += 1;
    }
  }
  // The rounded feed is the index into the table, which must hold 1000 entries. Feeds outside 0 to
  // 999 are returned as they are.
  if (stepTable != nullptr && r >= 0 && r < 1000) return stepTable[r];
  // The upper limit 2147483647 is odd and may just have been raised by one, which no longer fits
  // 32 bits; hence the 64-bit r and this second clamp.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace dataproc

// ===== The data-processing object's direction operations.

namespace {

constexpr int kEmptySlot = 10;

void SlotDumpName(char* name, std::size_t size, const char* format, int pass, int slot) {
  std::snprintf(name, size, format, pass, slot);
}

}  // namespace

int CDataProcessing::SlotCount() const {
  return static_cast<int>(
      std::min<std::uint32_t>(stPocPrintParam.stVersionManagerParam.dwChannelCount, 1024));
}

// Arrays that exist are kept as they are, so the slot count must be settled before the first call.
void CDataProcessing::EnsureSlotArrays() {
  const auto n = static_cast<std::size_t>(SlotCount());
  if (!pSlotBitPhase) pSlotBitPhase = std::make_unique<std::int32_t[]>(n);
  if (!pSlotColumnStart) pSlotColumnStart = std::make_unique<std::int32_t[]>(n);
}

// Collects the job values the pure steps need, with the counts used as divisors raised to at least
// 1. Template combining halves the decimation, so four X passes then take every second pixel.
dataproc::DirectionGeometry CDataProcessing::POCGetDirectionGeometry(std::uint32_t pixels) {
  const auto& v = stPocPrintParam.stVersionManagerParam;
  dataproc::DirectionGeometry g;
  g.nozzles = v.wNozzlesPerRow;
  g.bits = v.wBitsPerDot;
  g.xPassCount = std::max(nXPassCount, 1);
  g.decimation = std::max(nTemplateCombineMode != 0 ? g.xPassCount / 2 : g.xPassCount, 1);
  const std::uint32_t l = POCGetCommonMultiple(4, static_cast<std::uint32_t>(g.xPassCount));
  // A common multiple outside 4 to 2^20 is replaced by 4 × xPassCount, which is also divisible by
  // both.
  g.commonMultiple = l >= 4 && l <= (1u << 20) ? static_cast<int>(l) : 4 * g.xPassCount;
  g.pixels = pixels;
  g.printWidth = dwPrintWidth;
  return g;
}

// One region for each slot, empty ones included, because PackPassSlots places slot i at i ×
// RegionBytes().
std::int64_t CDataProcessing::POCGetDirectionBufferBytes(std::uint32_t pixels) {
  return POCGetDirectionGeometry(pixels).RegionBytes() * SlotCount();
}

// Keeps its own copy, so the caller's table may go away afterwards. A null or empty table removes
// the present one, and both closed-nozzle operations then do nothing.
void CDataProcessing::POCSetCloseNozzleTable(const std::uint8_t* table, std::size_t bytes) {
  if (table == nullptr || bytes == 0) {
    pCloseNozzleTable.reset();
    dwCloseNozzleTableBytes = 0;
    return;
  }
  pCloseNozzleTable = std::make_unique<std::uint8_t[]>(bytes);
  std::memcpy(pCloseNozzleTable.get(), table, bytes);
  dwCloseNozzleTableBytes = bytes;
}

int CDataProcessing::ProcessingOnePassDataDirection(void* out, std::uint8_t** rows, std::uint32_t pixels,
                                                    int direction, int phase, int passIndex) {
  return PackPassSlots(out, rows, pixels, direction, phase, passIndex, nullptr);
}

// Packs one share of the slots, so that several threads can fill the same out buffer.
// PrepareDirectionSlots must have run before the first share starts; otherwise the share reports a
// fault.
int CDataProcessing::ProcessingOnePassDataDirectionShare(void* out, std::uint8_t** rows, std::uint32_t pixels,
                                                         int direction, int phase, int passIndex, int share,
                                                         int shares) {
  if (shares < 1 || share < 0 || share >= shares) return static_cast<int>(dataproc::kErrorDirectionFault);
  return PackPassSlots(out, rows, pixels, direction, phase, passIndex, nullptr, share, shares);
}

void CDataProcessing::PrepareDirectionSlots() { EnsureSlotArrays(); }

int CDataProcessing::ProcessingOnePassDataDirection_17Cone(void* out, std::uint8_t** rows,
                                                           std::uint32_t pixels, int direction, int phase,
                                                           int passIndex, int coneRowBase, int passNumber,
                                                           int bDoubleSide) {
  const int cone[3] = {coneRowBase, passNumber, bDoubleSide};
  return PackPassSlots(out, rows, pixels, direction, phase, passIndex, cone);
}

// The common body of the pass operations. A slot that fails is logged and the others are still
// packed; the result is then the fault code instead of 0. Exceptions such as a failed allocation
// are caught and end in the same code.
int CDataProcessing::PackPassSlots(void* out, std::uint8_t** rows, std::uint32_t pixels, int direction,
                                   int phase, int passIndex, const int* coneArgs, int share, int shares) {
  try {
    const dataproc::DirectionGeometry g = POCGetDirectionGeometry(pixels);
    const int slots = SlotCount();
    if (out == nullptr || rows == nullptr || !ppnChannelXOffset[0] || !ppnChannelXOffset[1] ||
        g.nozzles <= 0 || (g.bits != 1 && g.bits != 2) || g.RegionColumns() <= 0) {
      dataproc::Log(m_pLogger,
                    "ProcessingOnePassDataDirection: no buffers or no region (width %d, nozzles %d, %d bits)",
                    dwPrintWidth, g.nozzles, g.bits);
      return static_cast<int>(dataproc::kErrorDirectionFault);
    }
    // Only an undivided call allocates, since shares running together would race to create the
    // arrays.
    if (shares == 1) EnsureSlotArrays();
    if (!pSlotBitPhase || !pSlotColumnStart) {
      dataproc::Log(m_pLogger, "ProcessingOnePassDataDirection: share %d of %d before the slot arrays", share,
                    shares);
      return static_cast<int>(dataproc::kErrorDirectionFault);
    }
    // With printer origin 0, direction 1 is the return stroke and other values are forward; with
    // another origin it is the reverse.
    const bool forward = (stPocPrintParam.nPrinterOriginPos == 0) != (direction == 1);
    const int x0 = POCGetHorCombinDataOffset(forward ? 1 : 0, phase, passIndex);
    const std::int32_t* offsets = ppnChannelXOffset[forward ? 1 : 0].get();
    auto* base = static_cast<std::uint8_t*>(out);
    const std::int64_t regionBytes = g.RegionBytes();

    // The cone: only forward rows on the rotary machine, never in the first slot of a group of 8.
    const auto& v = stPocPrintParam.stVersionManagerParam;
    const bool cone = coneArgs != nullptr && forward &&
                      stPocPrintParam.nSpecialPrinterType == kRotaryMachine && nRotateShapeMode != 0;
    dataproc::ConeShape shape;
    int rowBase = 0;
    std::vector<int> shift;
    if (cone) {
      const auto& p17 = stPocPrintParam.stSignalPrintParam17;
      shape.R = POCXMMtoPixel(p17.dbObjectDiameter / 2) / g.decimation;
      shape.r = POCXMMtoPixel(p17.dbConeMinDiameter / 2) / g.decimation;
      // The cone height in rows divided by the interlace count, rounded up: 1000 rows at 3 give
      // 334. A result of 0 makes ConeShift return 0.
      shape.n = nYInterlaceCount > 0
                    ? (POCYMMtoPixel(p17.dbConeHeight) + nYInterlaceCount - 1) / nYInterlaceCount
                    : 0;
      shape.nozzles = g.nozzles;
      shape.headsPerColor = wHeadsPerColor;
      shape.copyLines = dwCopyLines;
      const int cycle = g.xPassCount * nYInterlaceCount;
      shape.interleave = cycle > 0 ? (wHeadsPerColor * g.nozzles) % cycle : 0;
      shape.doubleSide = coneArgs[2] != 0;
      // Rows advanced up to this pass: the pass number times the step, plus the caller's base.
      rowBase = nPassStepRows * coneArgs[1] + coneArgs[0];
      shift.resize(static_cast<std::size_t>(g.nozzles));
    }
    const int groupSize = v.wHeadType == 513 || v.wHeadType == 514 ? 4 : 8;
    const int distances[3] = {stPocPrintParam.nHeadsYDistance1, stPocPrintParam.nHeadsYDistance2,
                              stPocPrintParam.nHeadsYDistance3};

    bool fault = false;
    int taken = 0;  // slots with data so far: the shares take turns
    for (int i = 0; i < slots; ++i) {
      // An empty slot is left out before anything is written, so its region keeps what the
      // caller's buffer held.
      if (pChannelOrder && pChannelOrder[i] == kEmptySlot) continue;
      // Counting before the other checks gives every share the same numbering, so each filled slot
      // belongs to exactly one share. With 6 filled slots and 4 shares, share 0 takes the first
      // and the fifth.
      if (taken++ % shares != share) continue;
      int head = i;
      if (bEpson4HeadSelect && pnNozzleChannel) head = pnNozzleChannel[i];
      // head indexes the offset table, so it is checked first. A slot refused here leaves its
      // region and its two plan entries untouched.
      if (head < 0 || head >= slots || rows[i] == nullptr) {
        dataproc::Log(m_pLogger, "ProcessingOnePassDataDirection: slot %d has no rows or head %d", i, head);
        fault = true;
        continue;
      }
      const dataproc::SlotPlan plan =
          forward ? dataproc::ForwardPlan(g, offsets[head], x0) : dataproc::ReturnPlan(g, offsets[head], x0);
      pSlotBitPhase[i] = plan.bitPhase;
      pSlotColumnStart[i] = static_cast<std::int32_t>(plan.columnStart);
      const int* rowShift = nullptr;
      if (cone && i % 8 != 0) {
        shape.factor = pConeSlotFactor ? pConeSlotFactor[i] : 0;
        const int offset = dataproc::ConeGroupRowOffset(
            i / groupSize, distances, static_cast<int>(stPrnImageInfo.dwYDpi), wNozzleDPI, shape.doubleSide);
        // A group the print has not reached yet has lag 0.
        const int lag = offset > rowBase ? 0 : rowBase - offset;
        for (int q = 0; q < g.nozzles; ++q)
          shift[static_cast<std::size_t>(q)] = dataproc::ConeRowShift(shape, q, lag);
        // One shift array serves all slots in turn; PackSlot reads it only during its call.
        rowShift = shift.data();
      }
      if (!dataproc::PackSlot(g, rows[i], plan, base + i * regionBytes, rowShift)) {
        dataproc::Log(m_pLogger,
                      "ProcessingOnePassDataDirection: slot %d data at column %lld outside its %lld columns",
                      i, static_cast<long long>(plan.columnStart), static_cast<long long>(g.RegionColumns()));
        fault = true;
      }
    }
    return fault ? static_cast<int>(dataproc::kErrorDirectionFault) : 0;
  } catch (const std::exception& e) {
    dataproc::Log(m_pLogger, "ProcessingOnePassDataDirection: %s", e.what());
    return static_cast<int>(dataproc::kErrorDirectionFault);
  }
}

// Writes every second byte column of each slot in a pass, leaving the others for later passes. It
// does not clear the region: 1-bit cells are ORed in, so the caller must supply a cleared buffer.
// The result is 0 even when the arguments are refused.
int CDataProcessing::DoubleHeadProcessingOnePassDataDirection(void* out, std::uint8_t** rows,
                                                              std::uint32_t pixels, int direction) {
  dataproc::DirectionGeometry g = POCGetDirectionGeometry(pixels);
  // The full resolution is packed here, so the region spans the whole rounded print width.
  g.decimation = 1;
  const int slots = SlotCount();
  if (out == nullptr || rows == nullptr || !ppnChannelXOffset[0] || !ppnChannelXOffset[1] || g.nozzles <= 0 ||
      (g.bits != 1 && g.bits != 2) || g.RegionColumns() <= 0)
    return 0;
  const bool forward = (stPocPrintParam.nPrinterOriginPos == 0) != (direction == 1);
  const std::int32_t* offsets = ppnChannelXOffset[forward ? 1 : 0].get();
  const std::int64_t columns = g.ByteColumns(), units = (g.pixels + 3) / 4, rowBytes = g.RowBytes();
  const std::int64_t step = 4 * g.ColumnBytes();
  // By the pass counter modulo 4, counts 0 and 1 write the even units, 2 and 3 the odd ones.
  const int first = nPassCounts.load() % 4 < 2 ? 0 : 1;
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(std::max<std::int64_t>(units, 1)));
  for (int i = 0; i < slots; ++i) {
    if ((pChannelOrder && pChannelOrder[i] == kEmptySlot) || rows[i] == nullptr) continue;
    std::uint8_t* region = static_cast<std::uint8_t*>(out) + i * g.RegionBytes();
    const std::int64_t c0 = dataproc::FloorDiv(offsets[i], 4);
    for (int q = 0; q < g.nozzles; ++q) {
      dataproc::PackUnits(rows[i] + q * rowBytes, g.pixels, g.bits, 0, 1, 0, units, packed.data());
      for (std::int64_t k = first; k < units; k += 2) {
        // A return pass mirrors the column within the region; columns outside it are dropped
        // without a report.
        const std::int64_t c = forward ? c0 + k : columns - 1 - (c0 + k);
        if (c < 0 || c >= columns) continue;
        std::uint8_t* cell = region + c * step;
        if (g.bits == 2)
          cell[q] = packed[static_cast<std::size_t>(k)];
        else
          cell[q / 2] = static_cast<std::uint8_t>(cell[q / 2] | (q % 2 == 0 ? packed[k] << 4 : packed[k]));
      }
    }
  }
  return 0;
}

int CDataProcessing::_POCCloseData(std::uint8_t** rows, std::uint32_t bytesPerRow, std::uint32_t pixels) {
  if (!bCloseNozzle || rows == nullptr || !pCloseNozzleTable) return 1;
  const auto& v = stPocPrintParam.stVersionManagerParam;
  // Limited to the first channel group, and to the slots that exist.
  const int slots = std::min(wHeadsPerColor * nChannelsPerGroup, SlotCount());
  char name[160];
  for (int i = 0; i < slots; ++i) {
    if (rows[i] == nullptr) continue;
    dataproc::ClearClosedRows(rows[i], v.wNozzlesPerRow, bytesPerRow, i, pCloseNozzleTable.get(),
                              dwCloseNozzleTableBytes);
    SlotDumpName(name, sizeof name, "e:\\pemrix\\ClosePartColor\\Close_Part_Color_%02d_%dcolor.bmp",
                 nPassCounts.load(), i);
    _POCTestSaveDib(name, rows[i], static_cast<int>(pixels), v.wNozzlesPerRow, v.wBitsPerDot, 0, 4);
  }
  return 1;
}

// Handles closed nozzles where two sets of rows overlap by w rows: row t of B prints on the same
// line as row n − w + t of A. A closed nozzle's data moves to its open counterpart, or is cleared
// if that is not possible. With n = 180 and w = 10, row 3 of B pairs with row 173 of A.
int CDataProcessing::_POCCloseData_OffNozzle(std::uint8_t** rowsA, std::uint8_t** rowsB,
                                             std::uint32_t bytesPerRow, std::uint32_t pixels,
                                             int passNumber) {
  if (!bCloseNozzle || rowsA == nullptr || rowsB == nullptr || !pCloseNozzleTable) return 1;
  const auto& v = stPocPrintParam.stVersionManagerParam;
  const int n = v.wNozzlesPerRow;
  const std::int64_t rb = bytesPerRow;
  const dataproc::OffNozzleSlots s{wHeadsPerColor, v.wHeadType,         wNozzleDPI,         nHeadRowMode,
                                   SlotCount(),    pwColorParity.get(), pChannelOrder.get()};
  // The overlap never reaches past the middle of the head, so each row falls in exactly one band.
  const int w =
      std::clamp(wHeadsPerColor == 1 ? nEclosionTemplateWidth : nEclosionTemplateWidth / 2, 0, n / 2);
  const std::uint8_t* table = pCloseNozzleTable.get();
  auto closed = [&](int x, int r) {
    const std::int64_t idx = std::int64_t{x} * n + n - 1 - r;
    return idx >= 0 && static_cast<std::size_t>(idx) < dwCloseNozzleTableBytes && table[idx] != 0;
  };
  auto clear = [&](std::uint8_t* p) { std::memset(p, 0, bytesPerRow); };
  const bool firstCycle = passNumber < nXPassCount * nYInterlaceCount;
  char name[160];
  for (int j = 0; j < s.slots; ++j) {
    const int p = dataproc::OffNozzlePartner(s, j);
    if (p < 0 || rowsA[j] == nullptr || rowsB[p] == nullptr) continue;
    std::uint8_t* a = rowsA[j];
    std::uint8_t* b = rowsB[p];
    // One step looks at row t of B from the top and row mirror of A from the bottom. The loop ends
    // at n − w because the last w rows of B and the first w rows of A lie outside this overlap.
    for (int t = 0; t < n - w; ++t) {
      const int mirror = n - 1 - t;
      if (t < w) {
        if (closed(p, t)) {
          // This tests A's row at the mirrored position, not the counterpart of row t: for n =
          // 180, w = 10 and t = 3 it is row 176, which pairs with row 6 of B.
          if (closed(j, mirror)) {
            clear(b + t * rb);
            clear(a + mirror * rb);
          } else {
            // The merge must come before the clear, as the clear erases the data being moved.
            dataproc::MergeRow(a + (n - w + t) * rb, b + t * rb, rb, v.wBitsPerDot);
            clear(b + t * rb);
            if (firstCycle) clear(a + t * rb);
          }
        } else if (closed(j, mirror)) {
          dataproc::MergeRow(b + (w - 1 - t) * rb, a + mirror * rb, rb, v.wBitsPerDot);
          clear(a + mirror * rb);
        }
      } else if (closed(p, t)) {
        // Outside the overlap no other nozzle covers the line, so the data of a closed nozzle is
        // simply removed.
        clear(b + t * rb);
        if (closed(j, mirror)) clear(a + mirror * rb);
      } else if (closed(j, mirror)) {
        clear(a + mirror * rb);
      }
    }
    SlotDumpName(name, sizeof name, "e:\\pemrix\\ClosePartColor\\Close_Part_Color_%02d_%dcolor.bmp",
                 passNumber, j);
    _POCTestSaveDib(name, a, static_cast<int>(pixels), n, v.wBitsPerDot, 0, 4);
  }
  return 1;
}

std::int32_t CDataProcessing::POCGetPrintMotoYMovelenght(double a, double b, int* toggle) {
  const int cycle = nXPassCount * nYInterlaceCount;
  // In this mode the part a is fed only when a full cycle of passes is complete: with 2 X passes
  // and an interlace of 3, after passes 6, 12 and so on. The cycle is tested first to avoid a
  // division by zero.
  if (nReadFileDataMode != 0 && (cycle <= 0 || nProcessedPasses.load() % cycle != 0)) a = 0;
  const std::int32_t* table = m_bMoveYStepPulseValid ? m_plMoveYStepPulse.get() : nullptr;
  return dataproc::RoundYFeed(a + b, toggle, table);
}

// Deals the 2-bit pixels of the source row out to three target rows in turn, each at its own
// position. Target pixels already set keep their value. If one of the four rows is unavailable,
// nothing is changed and the result is still 1.
int CDataProcessing::POCTX800_4To6_Channel(std::uint8_t** rows, std::uint32_t length, int source, int target1,
                                           int target2, int target3) {
  const int slots = SlotCount();
  const int targets[3] = {target1, target2, target3};
  auto valid = [&](int c) { return c >= 0 && c < slots && rows != nullptr && rows[c] != nullptr; };
  if (!valid(source) || !valid(target1) || !valid(target2) || !valid(target3)) return 1;
  const std::uint8_t* src = rows[source];
  for (std::uint32_t i = 0; i < length; ++i) {
    for (int n = 0; n < 4; ++n) {
      const int shiftBits = 6 - 2 * n;
      const int px = (src[i] >> shiftBits) & 3;
      // The turn runs on across bytes: the pixels of byte 1 are numbers 4 to 7 and go to targets
      // 1, 2, 0 and 1. The 64-bit product keeps the count right where 4 × i would pass 32 bits.
      std::uint8_t& t = rows[targets[(4 * static_cast<std::uint64_t>(i) + n) % 3]][i];
      if (((t >> shiftBits) & 3) == 0) t = static_cast<std::uint8_t>(t | (px << shiftBits));
    }
  }
  return 1;
}

int CDataProcessing::_POCCloseNozzleProcess(std::uint8_t**, void*) const { return 0; }
