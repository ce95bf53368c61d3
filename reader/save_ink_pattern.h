// The save-ink patterns SpecialPRN/SaveTavenor_1.prn (1 bit per pixel, 2 MiB) and SaveTavenor_2.prn
// (2 bits, 4 MiB): 256 blocks, block b thinning the data by b / 255. A block is 256 rows of 256
// pixels (32 or 64 bytes a row) that the pass data is ANDed with; a set pixel (all bits of it set)
// keeps the drop, a clear one drops it.
//
// The thinning is an ordered dither: pixel (x, y) has a rank in a 256 × 256 Bayer matrix and is kept
// in block b while rank × 255 >= b × 65536. So block 0 keeps everything, block 255 nothing, the kept
// pixels are spread evenly, and a pixel dropped at one level stays dropped at every higher level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace saveink {

inline constexpr int kBlocks = 256;
inline constexpr int kSide = 256;  // pixels and rows of a block

inline constexpr std::size_t PatternBytes(int bits) {
  return static_cast<std::size_t>(kBlocks) * 8192 * bits;
}

// Rank 0 to 65535 of pixel (x, y) in the 256 × 256 Bayer matrix.
inline std::uint32_t BayerRank(std::uint32_t x, std::uint32_t y) {
  std::uint32_t rank = 0;
  for (int bit = 7; bit >= 0; --bit) {
    const std::uint32_t xb = (x >> bit) & 1u;
    const std::uint32_t yb = (y >> bit) & 1u;
    rank = rank << 2 | ((xb ^ yb) << 1 | yb);
  }
  // Bit order reversed so that the finest level varies slowest: neighbours get distant ranks.
  std::uint32_t reversed = 0;
  for (int i = 0; i < 8; ++i) reversed = reversed << 2 | ((rank >> (2 * i)) & 3u);
  return reversed;
}

inline bool Keeps(int block, std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint64_t>(BayerRank(x, y)) * 255 >= static_cast<std::uint64_t>(block) * 65536;
}

// The whole pattern for 1 or 2 bits per pixel.
inline std::vector<std::uint8_t> MakePattern(int bits) {
  std::vector<std::uint8_t> out(PatternBytes(bits), 0);
  const std::size_t rowBytes = static_cast<std::size_t>(kSide) * bits / 8;
  const std::size_t blockBytes = rowBytes * kSide;
  const unsigned pixelMask = bits == 1 ? 1u : 3u;
  for (int b = 0; b < kBlocks; ++b) {
    for (std::uint32_t y = 0; y < kSide; ++y) {
      std::uint8_t* row = out.data() + b * blockBytes + y * rowBytes;
      for (std::uint32_t x = 0; x < kSide; ++x) {
        if (!Keeps(b, x, y)) continue;
        const std::uint32_t bit = x * bits;
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | pixelMask << (8 - bits - bit % 8));
      }
    }
  }
  return out;
}

}  // namespace saveink
