// Packing of one pass row into byte columns: the innermost loop of the whole pass pipeline.
//
// A unit is four pixel columns of one nozzle row: the pixels start + (4u + m) × d for m = 0 … 3, the
// pixels of the pass's X phase at decimation d. With 2-bit pixels a unit is one byte (m = 0 in the
// top two bits); with 1-bit pixels it is a nibble, kept in the low four bits of a byte (m = 0 in
// bit 3). Pixels outside the row read as 0, so a unit may start left of the row.
//
// Every unit is built from whole source bytes with table lookups (one per pixel at most, one per
// two pixels for the common decimation 2), never bit by bit; only the units at the row's two ends
// take the per-pixel path. TransposeUnits turns a tile of packed rows into byte columns, 16 rows by
// 16 or 32 units at a time.
//
// SSE2 is the baseline of the build; on x86-64 the decimation and the transposition also have AVX2
// forms, compiled per function and chosen at run time (ActivePackKernels), so the library runs on any
// x86-64 processor. Tests run every kernel the processor has (LimitPackKernels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dataproc {

// The vector kernels of the packing: the widest the processor offers (AVX2 on x86-64 when present,
// else the baseline of the build), unless narrowed, as the tests do to run each of them. A limit
// above what the processor has keeps what it has.
enum class PackKernels { kBaseline, kAvx2 };
PackKernels ActivePackKernels();
void LimitPackKernels(PackKernels widest);

// Builds units u0 … u0 + count − 1 of one row of `pixels` pixels at `bits` (1 or 2) bits per pixel
// into out[0 … count − 1]. d ≥ 1.
void PackUnits(const std::uint8_t* row, std::int64_t pixels, int bits, std::int64_t start, int d,
               std::int64_t u0, std::int64_t count, std::uint8_t* out);

// The same, pixel by pixel: the reference PackUnits is held to, and its path at the row ends.
void PackUnitsReference(const std::uint8_t* row, std::int64_t pixels, int bits, std::int64_t start, int d,
                        std::int64_t u0, std::int64_t count, std::uint8_t* out);

// Two 1-bit rows at once, each unit byte holding row A's nibble on top of row B's (both rows with
// the same start): the byte-column form of two neighbouring nozzles. scratch holds count bytes.
void PackUnitPairs1(const std::uint8_t* rowA, const std::uint8_t* rowB, std::int64_t pixels,
                    std::int64_t start, int d, std::int64_t u0, std::int64_t count, std::uint8_t* out,
                    std::uint8_t* scratch);

// Writes the tile (rows × units bytes, row r at tile + r × tileStride) column-wise: unit j of row r
// goes to column(j)[r], column(j) = first + j × columnStep (columnStep may be negative).
void TransposeUnits(const std::uint8_t* tile, std::size_t tileStride, int rows, int units,
                    std::uint8_t* first, std::ptrdiff_t columnStep);

}  // namespace dataproc
