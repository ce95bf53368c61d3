// Picture files as images: the BMP reader every face shares (uncompressed 24- and 32-bit files, every
// field checked against the bytes the file really holds before a pixel is read) and LoadImageFile,
// which asks the live face, so that a toolkit face can decode more formats (JPEG) than BMP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.h"

namespace ui {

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
Image DecodeBmp(const std::vector<std::uint8_t>& file, const BmpInfo& info);

// The whole file; nullopt when it cannot be read or exceeds maxBytes.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::uint64_t maxBytes);

// A BMP file as an image; null when it is not a usable BMP.
Image LoadBmpFile(const std::string& path);

// A picture file through the live face (BMP without one); null when it cannot be decoded.
Image LoadImageFile(const std::string& path);

}  // namespace ui
