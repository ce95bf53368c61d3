// The reader of 8-bit grey bitmaps, the form of the grey feathering template SpecialPRN/SpecialPRN.prn
// that the print-file reader and the decrypt data mode both scale into masks. One reader, so that both
// refuse the same files: every size is computed in 64 bits and every row must lie inside the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace greybitmap {

// A template larger than this is refused before it is read.
inline constexpr std::uint64_t kMaxFileBytes = 256u << 20;

struct Bitmap {
  std::vector<std::uint8_t> bytes;  // the whole file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t stride = 0;  // rows are padded to 4 bytes
  std::uint64_t offset = 0;  // of the first row
  const std::uint8_t* Row(std::uint32_t y) const { return bytes.data() + offset + y * stride; }
};

// The bitmap in a file's bytes: "BM", 8 bits per pixel, a width above 0, a height other than 0 (either
// sign; rows are taken in file order), pixels from an offset of at least 54 bytes, and all rows inside
// the file. nullopt, with the reason, otherwise.
std::optional<Bitmap> Parse(std::vector<std::uint8_t> bytes, std::string& reason);

// Parse of a file, whose size is checked before it is read.
std::optional<Bitmap> Load(const std::filesystem::path& path, std::string& reason);

}  // namespace greybitmap
