// Single pixels of packed rows (1 or 2 bits per pixel, first pixel in the top bits), and the gather of
// one byte's worth of pixels from any pixel position: the edge bands start at pixel offsets that need
// not fall on a byte boundary.
#pragma once

#include <cstdint>

namespace garnock {

inline unsigned GetPixel(const std::uint8_t* row, std::uint64_t x, unsigned bits) {
  const std::uint64_t bit = x * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

inline void SetPixel(std::uint8_t* row, std::uint64_t x, unsigned bits, unsigned value) {
  const std::uint64_t bit = x * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// The 8 / bits pixels from pixel x on, packed into one byte like a row.
inline std::uint8_t GatherByte(const std::uint8_t* row, std::uint64_t x, unsigned bits) {
  unsigned out = 0;
  for (unsigned k = 0; k < 8 / bits; ++k) out = out << bits | GetPixel(row, x + k, bits);
  return static_cast<std::uint8_t>(out);
}

// Pixel k of the 8 / bits pixels from x on keeps only the bits of pixel k of mask.
inline void KeepMaskedPixels(std::uint8_t* row, std::uint64_t x, unsigned bits, std::uint8_t mask) {
  const unsigned perByte = 8 / bits;
  for (unsigned k = 0; k < perByte; ++k) {
    const unsigned m = (mask >> (8 - bits * (k + 1))) & ((1u << bits) - 1);
    SetPixel(row, x + k, bits, GetPixel(row, x + k, bits) & m);
  }
}

}  // namespace garnock
