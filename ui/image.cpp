// RGB image storage and PPM reading/writing.
#include "ui/image.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ui {

// Keeps pixels in one flat byte vector that the pixel, crop and file methods share. Negative sizes
// become 0, so the vector always matches the stored width and height, and Crop and LoadPpm build
// their results through this constructor.
Image::Image(int width, int height, Color fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      bytes_(static_cast<std::size_t>(width_) * height_ * 3) {
  Fill(fill);
}

Color Image::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
  // Widened before multiplying so that large images do not overflow int. With width 4, pixel (2,
  // 1) starts at byte (1 * 4 + 2) * 3 = 18.
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
  return {bytes_[i], bytes_[i + 1], bytes_[i + 2]};
}

void Image::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
  bytes_[i] = c.r;
  bytes_[i + 1] = c.g;
  bytes_[i + 2] = c.b;
}

void Image::Fill(Color c) {
  for (std::size_t i = 0; i + 2 < bytes_.size(); i += 3) {
    bytes_[i] = c.r;
    bytes_[i + 1] = c.g;
    bytes_[i + 2] = c.b;
  }
}

Image Image::Crop(const Rect& r) const {
  // Clipping first keeps every read below inside the source; the result can be smaller than r.
  const Rect c = r.Intersect(Bounds());
  Image out(c.Width(), c.Height());
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) out.SetPixel(x, y, Pixel(c.left + x, c.top + y));
  return out;
}

Image Image::StripCell(int index, int cellWidth) const {
  if (cellWidth <= 0 || index < 0) return {};
  return Crop(Rect::FromSize(index * cellWidth, 0, cellWidth, height_));
}

bool Image::SavePpm(const std::string& path) const {
  // Writing beside the target and renaming at the end keeps a failed write from damaging an
  // existing file. The inner block closes the stream before the rename.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "P6\n" << width_ << " " << height_ << "\n255\n";
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

Image Image::LoadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  if (!(in >> magic >> w >> h >> maxv) || magic != "P6" || maxv != 255 || w <= 0 || h <= 0 || w > 65536 ||
      h > 65536)
    return {};
  // Skips the single whitespace byte after the header; without this all the pixel bytes would be
  // shifted by one.
  in.get();
  Image img(w, h);
  in.read(reinterpret_cast<char*>(img.bytes_.data()), static_cast<std::streamsize>(img.bytes_.size()));
  // A file with too few pixel bytes gives a null image, not a partly filled one.
  if (in.gcount() != static_cast<std::streamsize>(img.bytes_.size())) return {};
  return img;
}

}  // namespace ui
