// Picture files as images (see image_file.h).
#include "ui/image_file.h"

#include <fstream>

#include "ui/application.h"
#include "ui/face.h"

namespace ui {
namespace {

// Pictures shown in windows are small; a far larger file is not one of them.
constexpr std::uint64_t kMaxPictureFile = 64ull << 20;

// Turns BMP bytes into an Image in three steps: ReadWholeFile loads the file within a size limit,
// ParseBmp checks the headers, and DecodeBmp copies the pixels. DecodeBmp does no checks of its
// own, so it relies on ParseBmp having accepted the same bytes. Multi-byte fields are put together
// byte by byte, lowest first, so the host's byte order and alignment do not matter.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits, which gives (72 +
// 31) / 32 * 4 = 12 bytes, 3 of them padding.
std::uint64_t RowBytes(const BmpInfo& info) {
  const std::uint64_t bits = static_cast<std::uint64_t>(info.width) * info.bitsPerPixel;
  return (bits + 31) / 32 * 4;
}

// Widens before negating, because the smallest 32-bit value has no positive counterpart in 32
// bits.
std::uint64_t Magnitude(std::int32_t v) {
  return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)) : static_cast<std::uint64_t>(v);
}

}  // namespace

std::optional<BmpInfo> ParseBmp(const std::vector<std::uint8_t>& f) {
  // The file header of 14 bytes and the info header of 40 make 54, so the fixed offsets read below
  // are all in range.
  if (f.size() < 54 || U16(f.data()) != 0x4D42) return std::nullopt;
  BmpInfo info;
  info.pixelOffset = U32(f.data() + 10);
  if (info.pixelOffset < 54 || info.pixelOffset > f.size()) return std::nullopt;
  if (U32(f.data() + 14) < 40) return std::nullopt;
  info.width = static_cast<std::int32_t>(U32(f.data() + 18));
  info.height = static_cast<std::int32_t>(U32(f.data() + 22));
  info.bitsPerPixel = U16(f.data() + 28);
  if (info.width <= 0 || info.height == 0 || U16(f.data() + 26) != 1) return std::nullopt;
  if (info.bitsPerPixel != 24 && info.bitsPerPixel != 32) return std::nullopt;
  if (U32(f.data() + 30) != 0) return std::nullopt;
  // The division keeps a huge width times height from overflowing.
  const std::uint64_t available = f.size() - info.pixelOffset;
  const std::uint64_t rows = Magnitude(info.height);
  // With 100 bytes available and rows of 12, the division gives 8, so a height of 9 is refused.
  if (RowBytes(info) == 0 || available / RowBytes(info) < rows) return std::nullopt;
  return info;
}

Image DecodeBmp(const std::vector<std::uint8_t>& f, const BmpInfo& info) {
  const int rows = static_cast<int>(Magnitude(info.height));
  const std::uint64_t stride = RowBytes(info);
  const unsigned step = info.bitsPerPixel / 8;
  Image img(info.width, rows);
  for (int y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first: with 3 rows, y 0 reads file row 2.
    const int fileRow = info.height > 0 ? rows - 1 - y : y;
    const std::uint8_t* p = f.data() + info.pixelOffset + stride * static_cast<std::uint64_t>(fileRow);
    // Pixels are stored blue, green, red; in 32-bit files the step passes over the fourth byte.
    for (int x = 0; x < info.width; ++x, p += step) img.SetPixel(x, y, Color{p[2], p[1], p[0]});
  }
  return img;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
  // Opened at the end so that tellg gives the size before anything is allocated.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  // An empty file skips the read and returns an empty vector, not nullopt.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

Image LoadBmpFile(const std::string& path) {
  const auto bytes = ReadWholeFile(path, kMaxPictureFile);
  if (!bytes) return {};
  const auto info = ParseBmp(*bytes);
  if (!info) return {};
  return DecodeBmp(*bytes, *info);
}

Image LoadImageFile(const std::string& path) {
  if (Application* app = Application::Current()) return app->GetFace().LoadImageFile(path);
  return LoadBmpFile(path);
}

// Calls the BMP reader directly; going through the free LoadImageFile would lead back to the face
// without end.
Image Face::LoadImageFile(const std::string& path) const { return LoadBmpFile(path); }

}  // namespace ui
