// Whole-row operations of the pass stages: masking with a repeating pattern, mirroring pixel order,
// shifting bits, and the floor division and modulo that every wrap-around uses. They sit in the
// inner loops of the read and processing stages, so they work eight bytes at a time where they can.
#pragma once

#include <cstdint>
#include <cstring>

namespace dataproc {

// Wrap-around for negative values too: FloorMod(-1, 5) is 4.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// ANDs n bytes of row with pattern bytes j mod period (period > 0).
void AndRepeating(std::uint8_t* row, std::size_t n, const std::uint8_t* pattern, std::size_t period);

// The mirror of one byte's pixels at 1 or 2 bits per pixel (the standard tables).
std::uint8_t MirrorByte(std::uint8_t v, int bitsPerPixel);

// Reverses n bytes end for end and passes each through table (256 entries). fast says that table is
// the standard mirror of bitsPerPixel, which allows the word-wise path.
void MirrorRowInPlace(std::uint8_t* row, std::size_t n, const std::uint8_t* table, int bitsPerPixel,
                      bool fast);

// Moves the bits of n bytes left by bits (dropping the first ones) and clears the bits freed at the end.
void ShiftLeftBitsInPlace(std::uint8_t* row, std::size_t n, std::uint64_t bits);

// True when all n bytes are 0.
bool AllZero(const std::uint8_t* p, std::size_t n);

}  // namespace dataproc
