// SaveBmpFile: debug images of masks and bands as bottom-up BMP files (the first data line is the
// bottom row). 2-bit data becomes an 8-bit grey image, anything else is written as a 1-bit image.
// The image is made in memory and written through atomicfile (flushed, then renamed into place), so a
// power cut leaves the old image or the new one, never an empty file.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "platform/program_folder.h"
#include "reader/read_image_file.h"

namespace {

enum BmpResult {
  kWritten = 0,
  kCannotCreate = 1,
  kNoMemory = 2,
  kPixelWrite = 6,  // 3 to 5 (header, information header, palette) cannot happen: one write
  kFault = 8,
};

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

int WriteBmp(const char* path, const std::uint8_t* data, int width, int lines, int bits, int twoPlanes) {
  if (path == nullptr || *path == '\0' || data == nullptr || width <= 0 || lines <= 0) return kFault;
  const bool grey = bits == 2;
  const std::uint64_t stride = grey ? (static_cast<std::uint64_t>(width) + 3) / 4 * 4
                                    : (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  const std::uint32_t offset = grey ? 1078 : 62;
  const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(lines);
  if (imageSize + offset > 0xFFFFFFFFull) return kFault;  // no BMP that large

  std::uint8_t fileHeader[14] = {'B', 'M'};
  Put32(fileHeader + 2, static_cast<std::uint32_t>(offset + imageSize));
  Put32(fileHeader + 10, offset);
  std::uint8_t info[40] = {};
  Put32(info + 0, 40);
  Put32(info + 4, static_cast<std::uint32_t>(width));
  Put32(info + 8, static_cast<std::uint32_t>(lines));
  Put16(info + 12, 1);
  Put16(info + 14, grey ? 8 : 1);
  Put32(info + 20, static_cast<std::uint32_t>(imageSize));
  Put32(info + 24, 2834);
  Put32(info + 28, 2834);
  std::vector<std::uint8_t> palette(grey ? 1024 : 8, 0);
  if (grey) {
    for (int i = 0; i < 256; ++i) {
      const auto g = static_cast<std::uint8_t>(255 - i);
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = g;
    }
  } else {
    palette[0] = palette[1] = palette[2] = 0xFF;  // entry 0 white, entry 1 black
  }

  std::string bytes;
  try {
    bytes.reserve(static_cast<std::size_t>(offset + imageSize));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  bytes.append(reinterpret_cast<const char*>(fileHeader), sizeof fileHeader);
  bytes.append(reinterpret_cast<const char*>(info), sizeof info);
  bytes.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  if (grey) {
    const std::uint64_t sourceStride = (2 * static_cast<std::uint64_t>(width) + 31) / 8 / 4 * 4;
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int y = 0; y < lines; ++y) {
      const std::uint8_t* src = data + static_cast<std::uint64_t>(y) * sourceStride;
      for (int x = 0; x < width; ++x) {
        unsigned v;
        if (twoPlanes == 1) {
          const auto bit = [src](std::uint64_t i) { return (src[i / 8] >> (7 - i % 8)) & 1u; };
          v = bit(static_cast<std::uint64_t>(x)) << 1 | bit(static_cast<std::uint64_t>(width) + x);
        } else {
          v = (src[x / 4] >> (6 - 2 * (x % 4))) & 3u;
        }
        row[static_cast<std::size_t>(x)] = static_cast<char>(v * 85);
      }
      bytes += row;
    }
  } else {
    bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(imageSize));
  }
  std::error_code ec;
  if (atomicfile::WriteFile(platform::ToNativeSeparators(path), bytes, &ec)) return kWritten;
  // A full or failing disk is a failed write; anything else means the file could not be made.
  return ec.value() == ENOSPC || ec.value() == EIO || ec.value() == EFBIG ? kPixelWrite : kCannotCreate;
}

}  // namespace

int CReadImageFile::SaveBmpFile(const char* path, const std::uint8_t* data, int width, int lines, int bits,
                                int twoPlanes) {
  try {
    return WriteBmp(path, data, width, lines, bits, twoPlanes);
  } catch (...) {
    return kFault;
  }
}
