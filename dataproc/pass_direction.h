// The direction stage of a pass as pure functions over explicit geometry: where a slot's data starts
// in X for either carriage direction, how its nozzle rows are packed into byte columns (forward, or
// mirrored for the return), the cone shift of the rotary machine, closed-nozzle and off-nozzle
// clearing, and the rounding of the Y feed. The data-processing object fills these structures from
// its job values (pass_direction.cpp) and the tests drive them directly.
//
// Byte columns: a slot's region holds regionColumns pixel columns; every four pixel columns form a
// byte column of 4 × K bytes, K = (nozzles × bits + 7) / 8, in which nozzle k owns the k-th
// 4 × bits bits (with 2-bit pixels, byte k; with 1-bit pixels a nibble, the even nozzle on top).
//
// Rows are packed a tile of 1024 columns at a time (each row's run prefetched some 8 KiB ahead: a tile
// reads a short run of every row, more streams than the hardware follows) and transposed 16 rows by
// 16 or 32 columns at a time (pack_tables.h). A return row is the forward packing of its phase, padded
// in front and placed column-reversed, which is the mirrored order with every byte's pixels in image
// order. Data that would fall outside a slot's region is clipped and the pass answers 10017; a
// non-empty region is rewritten whole, an empty one (kind 10) is never touched, so the caller clears
// the buffer once per job.
#pragma once

#include <cstdint>

#include "dataproc/row_ops.h"  // FloorDiv, FloorMod: data starts may lie left of a region

namespace dataproc {

inline constexpr std::uint32_t kErrorDirectionFault = 10017;

struct DirectionGeometry {
  int nozzles = 0;              // N, rows per slot
  int bits = 2;                 // 1 or 2
  int decimation = 1;           // d: pixels of one X phase are d apart
  int xPassCount = 1;           // I
  int commonMultiple = 4;       // L, of 4 and I
  std::int64_t pixels = 0;      // source pixels per row
  std::int64_t printWidth = 0;  // dwPrintWidth, raster columns of one pass

  std::int64_t RowBytes() const { return (pixels * bits + 31) / 32 * 4; }
  std::int64_t ColumnBytes() const { return (std::int64_t{nozzles} * bits + 7) / 8; }  // K
  // Pixel columns of one slot's region: L × ⌈printWidth / L⌉ / d.
  std::int64_t RegionColumns() const;
  std::int64_t RegionBytes() const { return RegionColumns() * ColumnBytes(); }
  std::int64_t ByteColumns() const { return RegionColumns() / 4; }
  // Bytes of the nozzle part of a byte column: N for 2-bit pixels, ⌈N / 2⌉ for 1-bit.
  int ColumnUsedBytes() const { return bits == 2 ? nozzles : (nozzles + 1) / 2; }
};

// Where one slot's packed data goes for one pass.
struct SlotPlan {
  bool forward = true;
  int dataOffset = 0;            // x0, the first source pixel of the pass's X phase
  std::int64_t columnStart = 0;  // first pixel column in the region (a multiple of 4)
  int bitPhase = 0;              // the board's dot shift inside the first byte column
};

// Forward: the slot starts at raster column o.
SlotPlan ForwardPlan(const DirectionGeometry& g, std::int64_t o, int dataOffset);
// Return: mirrored against the print width.
SlotPlan ReturnPlan(const DirectionGeometry& g, std::int64_t o, int dataOffset);

// Packs the slot's N rows (stride RowBytes()) into its region (RegionBytes() bytes). rowShift, when
// given, moves row q right by rowShift[q] pixel columns (forward only). Writes the data's byte
// columns that lie inside the region and clears the other columns' nozzle bytes (the padding bytes of
// a column beyond them are never written); returns false when any data fell outside the region.
bool PackSlot(const DirectionGeometry& g, const std::uint8_t* rows, const SlotPlan& plan,
              std::uint8_t* region, const int* rowShift = nullptr);

// Byte columns [first, first + count) the slot's data occupies (before clipping).
struct ColumnSpan {
  std::int64_t first = 0, count = 0;
};
ColumnSpan SlotColumns(const DirectionGeometry& g, const SlotPlan& plan, const int* rowShift = nullptr);

// --- Cone printing (rotary machine).
struct ConeShape {
  double R = 0;           // object radius in decimated pixels
  double r = 0;           // cone's minimum radius in decimated pixels
  double n = 0;           // cone height in Y steps
  double factor = 0;      // the slot's entry of the cone factors
  int nozzles = 0;        // N
  int headsPerColor = 1;  // H
  int copyLines = 0;      // D, image height in Y steps
  int interleave = 0;     // X = (H × N) mod (I × Y interlace)
  bool doubleSide = false;
};
// F(v): the shift of a row v steps into the cone; 0 when the cone has no minimum radius or height.
int ConeShift(const ConeShape& c, double v);
// The shift of nozzle row q of a slot whose group lags `lag` rows behind the pass's row base.
int ConeRowShift(const ConeShape& c, int q, int lag);
// The rows group g (0 first) starts below group 0: distance / (file Y dpi / nozzle dpi) × 2, or the
// largest such offset less the own one with double-sided printing. distances: the 3 configured.
int ConeGroupRowOffset(int g, const int distances[3], int fileYDpi, int nozzleDpi, bool doubleSide);

// --- Closed nozzles and the Y feed.
// Clears the rows of closed nozzles in N rows of one head slot. table: entries of every slot, from
// the last nozzle of each head to its first; entries past tableSize count as open.
void ClearClosedRows(std::uint8_t* rows, int nozzles, std::int64_t rowBytes, int slot,
                     const std::uint8_t* table, std::size_t tableSize);
// Copies each pixel of src into dst where dst's pixel is 0.
void MergeRow(std::uint8_t* dst, const std::uint8_t* src, std::int64_t bytes, int bits);

struct OffNozzleSlots {
  int headsPerColor = 0;
  int headType = 0;
  int nozzleDpi = 0;
  int headRowMode = 0;
  int slots = 0;
  const std::uint16_t* parity = nullptr;       // pwColorParity
  const std::int32_t* channelOrder = nullptr;  // pChannelOrder
};
// The partner slot of slot j for the off-nozzle substitution, or −1 when j is skipped.
int OffNozzlePartner(const OffNozzleSlots& s, int j);

// Rounds the feed t to an even number of steps, alternating down and up through *toggle for odd
// values; looks the result up in the step table when one is given and 0 ≤ r < 1000.
std::int32_t RoundYFeed(double t, int* toggle, const std::int32_t* stepTable);

}  // namespace dataproc
