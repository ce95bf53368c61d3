// The grey feathering template SpecialPRN/SpecialPRN.prn: an 8-bit palette bitmap (14-byte file
// header, 40-byte information header, 256-entry grey palette, rows in file order) whose pixel values
// are the grey levels the template library turns into masks.
//
// Ours is a ramp down the rows, one template pixel per mask pixel across (7200) and one row per grey
// level (256): row 0 is grey 0 (the mask keeps nothing), the last row grey 255 (it keeps everything).
// So a head mask fades a band in and its complement fades it out, and the transposed masks fade the
// left and right tile edges the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace specialprn {

inline constexpr std::uint32_t kWidth = 7200;
inline constexpr std::uint32_t kHeight = 256;
inline constexpr std::uint32_t kPixelOffset = 14 + 40 + 1024;

inline std::uint32_t Stride(std::uint32_t width) { return (width * 8 + 31) / 32 * 4; }

// An 8-bit grey bitmap of width × height whose pixel (row, column) is grey(row, column).
template <typename Grey>
std::vector<std::uint8_t> MakeGreyBitmap(std::uint32_t width, std::uint32_t height, Grey grey) {
  const std::uint32_t stride = Stride(width);
  std::vector<std::uint8_t> out(kPixelOffset + static_cast<std::size_t>(stride) * height, 0);
  auto put32 = [&out](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, kPixelOffset);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  out[26] = 1;  // planes
  out[28] = 8;  // bits per pixel
  put32(34, stride * height);
  put32(38, 2834);
  put32(42, 2834);
  for (std::uint32_t i = 0; i < 256; ++i) {
    out[54 + 4 * i] = out[55 + 4 * i] = out[56 + 4 * i] = static_cast<std::uint8_t>(i);
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      out[kPixelOffset + static_cast<std::size_t>(y) * stride + x] = grey(y, x);
    }
  }
  return out;
}

inline std::vector<std::uint8_t> MakeRamp() {
  return MakeGreyBitmap(kWidth, kHeight, [](std::uint32_t row, std::uint32_t) {
    return static_cast<std::uint8_t>(row * 255 / (kHeight - 1));
  });
}

}  // namespace specialprn
