// Reading 8-bit grey bitmaps (see grey_bitmap.h).
#include "common/grey_bitmap.h"

#include "platform/file_mapping.h"

namespace greybitmap {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Little-endian: bytes 36 04 00 00 (hex) give 0x436, which is 1078. The top byte is cast to
  // unsigned first, so that its shift by 24 cannot run into an int's sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

std::optional<Bitmap> Parse(std::vector<std::uint8_t> bytes, std::string& reason) {
  // This check must come first, as the header reads below use fixed positions up to byte 29.
  if (bytes.size() < 54) return reason = "the grey template is shorter than its headers", std::nullopt;
  const std::int32_t width = static_cast<std::int32_t>(U32(bytes, 18));
  const std::int32_t height = static_cast<std::int32_t>(U32(bytes, 22));
  const unsigned bitCount = bytes[28] | bytes[29] << 8;
  // INT32_MIN is refused because its negation, needed below for the row count, does not fit in 32
  // bits.
  if (bytes[0] != 'B' || bytes[1] != 'M' || bitCount != 8 || width <= 0 || height == 0 ||
      height == INT32_MIN) {
    return reason = "the grey template is not an 8-bit bitmap", std::nullopt;
  }
  Bitmap bmp;
  bmp.width = static_cast<std::uint32_t>(width);
  bmp.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  // 64 bits: from a width of 2^29 the padded row no longer fits 32 bits.
  bmp.stride = (std::uint64_t{bmp.width} * 8 + 31) / 32 * 4;
  bmp.offset = U32(bytes, 10);
  // The offset is compared with the size before the subtraction, which would otherwise wrap
  // around. The product fits 64 bits, as stride and height are each at most 2^31.
  if (bmp.offset < 54 || bmp.offset > bytes.size() || bmp.stride * bmp.height > bytes.size() - bmp.offset) {
    return reason = "the grey template is shorter than its rows", std::nullopt;
  }
  bmp.bytes = std::move(bytes);
  return bmp;
}

std::optional<Bitmap> Load(const std::filesystem::path& path, std::string& reason) {
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) return reason = "the grey template is missing: " + path.string(), std::nullopt;
  auto size = file->Size();
  // The limit is tested before the vector is allocated, so an oversized file costs no memory.
  if (!size || *size > kMaxFileBytes) return reason = "the grey template has a bad size", std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  auto got = file->ReadAt(0, bytes.data(), bytes.size());
  if (!got || *got != bytes.size()) return reason = "the grey template cannot be read", std::nullopt;
  return Parse(std::move(bytes), reason);
}

}  // namespace greybitmap
