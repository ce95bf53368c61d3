// An RGB image: the drawing surface of the canvas and the pixel data of icons, bitmaps and image
// strips. Three bytes per pixel (red, green, blue), rows top-down without padding, so that two images
// compare byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Image {
 public:
  Image() = default;
  Image(int width, int height, Color fill = kWhite);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsNull() const { return width_ <= 0 || height_ <= 0; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  // Out-of-range reads give black; out-of-range writes are dropped.
  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  void Fill(Color c);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

  // A copy of one part (clipped to the image).
  Image Crop(const Rect& r) const;
  // Cell `index` of a strip of equal cells `cellWidth` wide (an image list's pictures).
  Image StripCell(int index, int cellWidth) const;

  // Binary PPM (P6), handy for looking at a failed comparison. Written through a temporary file.
  bool SavePpm(const std::string& path) const;
  static Image LoadPpm(const std::string& path);  // null image on any error

  friend bool operator==(const Image&, const Image&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace ui
