// BMP files as the preview builder writes them, for suites that show pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// A BMP of w x h pixels at bits 24 or 32, every pixel colour (r, g, b), bottom-up.
inline std::vector<std::uint8_t> MakeBmp(std::int32_t w, std::int32_t h, int bits, std::uint8_t r,
                                         std::uint8_t g, std::uint8_t b) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(w) * bits + 31) / 32 * 4;
  const std::uint32_t rows = static_cast<std::uint32_t>(h < 0 ? -h : h);
  std::vector<std::uint8_t> f(54 + stride * rows, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  f[0] = 'B', f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<std::uint8_t>(bits);
  for (std::uint32_t y = 0; y < rows; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t at = 54 + y * stride + static_cast<std::size_t>(x) * (bits / 8);
      f[at] = b, f[at + 1] = g, f[at + 2] = r;
    }
  return f;
}

}  // namespace testsupport
