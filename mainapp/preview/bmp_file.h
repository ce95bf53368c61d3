// Reading a preview picture: uncompressed 24- and 32-bit BMP files. The file beside a print file can
// be anything, so every field is checked against the bytes the file really holds before a pixel is
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.h"

namespace preview {

struct BmpInfo {
  std::int32_t width = 0;   // > 0
  std::int32_t height = 0;  // > 0: bottom-up rows; < 0: top-down
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t pixelOffset = 0;
};

// The two headers of a BMP held in bytes; nullopt unless it is "BM", its pixel offset lies between 54
// and the end, the info header is at least 40 bytes, width and height are non-zero, one plane, 24 or 32
// bits, no compression, and the pixel rows fit in the file.
std::optional<BmpInfo> ParseBmp(const std::vector<std::uint8_t>& file);

// The picture of a checked BMP, top row first.
ui::Image DecodeBmp(const std::vector<std::uint8_t>& file, const BmpInfo& info);

// The whole file; nullopt when it cannot be read or exceeds maxBytes.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::uint64_t maxBytes);

// A picture file loaded as the open-file dialog shows it (a null image when it is not a usable BMP).
ui::Image LoadBmpImage(const std::string& path);

// The picture scaled to size by averaging the source pixels each target pixel covers (the
// half-tone stretch of the open-file dialog).
ui::Image HalftoneStretch(const ui::Image& src, int width, int height);

}  // namespace preview
