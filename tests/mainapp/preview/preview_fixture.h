// Print files, pictures and tasks for the preview suites: a print file is a header and a raster whose
// byte i of colour c of line y is chosen by the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "support/bmp_writer.h"

namespace previewtest {

using ByteAt = std::function<std::uint8_t(std::uint32_t line, std::uint32_t colour, std::uint32_t i)>;

// Builds print files and task records for the preview tests: a header record made here is encoded
// in a chosen dialect and followed by raster bytes. WritePrn sizes its raster from the header,
// while WriteHeaderAndBytes ignores the header's sizes, which lets a header lie about its file.
// SetPaths then points a task at the file and at the picture beside it, and ReadBytes and U32 take
// pictures apart.
inline _VUNT_Prn_Image_Info Header(std::uint32_t width, std::uint32_t bytesPerLine, std::uint32_t colours,
                                   std::uint32_t lines, std::uint32_t xdpi = 720, std::uint32_t ydpi = 720) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = xdpi;
  h.dwYDpi = ydpi;
  h.dwBytesPerLine = bytesPerLine;
  h.dwHeight = lines;
  h.dwWidth = width;
  h.dwColorNum = colours;
  // Whole division: 300 bytes for 2400 dots give 1 bit, and 10 bytes give 0. Width 0 gives 0
  // instead of dividing by zero.
  h.dwBitsPerPixel = width ? bytesPerLine * 8 / width : 0;
  return h;
}

// The header in the given dialect, then `rasterLines` lines (the header's height by default).
inline void WritePrn(const std::filesystem::path& path, const _VUNT_Prn_Image_Info& h, const ByteAt& byteAt,
                     int dialect = 1, std::int64_t rasterLines = -1) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint8_t head[prn::kLargestHeader];
  // Header length varies by dialect, so the buffer fits the largest and only the n encoded bytes
  // are written.
  const std::size_t n = prn::EncodeHeader(dialect, h, head);
  out.write(reinterpret_cast<const char*>(head), static_cast<std::streamsize>(n));
  const std::uint32_t lines = rasterLines < 0 ? h.dwHeight : static_cast<std::uint32_t>(rasterLines);
  // One line holds its colours one after another: with 2 bytes per line, byte 1 of colour 3 sits
  // at 3 x 2 + 1 = 7.
  std::vector<char> line(static_cast<std::size_t>(h.dwBytesPerLine) * h.dwColorNum);
  for (std::uint32_t y = 0; y < lines; ++y) {
    for (std::uint32_t c = 0; c < h.dwColorNum; ++c)
      for (std::uint32_t i = 0; i < h.dwBytesPerLine; ++i)
        line[static_cast<std::size_t>(c) * h.dwBytesPerLine + i] = static_cast<char>(byteAt(y, c, i));
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

// The header in the given dialect, then `bytes` raster bytes of one value, whatever the header says.
inline void WriteHeaderAndBytes(const std::filesystem::path& path, const _VUNT_Prn_Image_Info& h, int dialect,
                                std::size_t bytes, std::uint8_t value) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint8_t head[prn::kLargestHeader];
  const std::size_t n = prn::EncodeHeader(dialect, h, head);
  out.write(reinterpret_cast<const char*>(head), static_cast<std::streamsize>(n));
  // The size comes from the argument alone, so a header with overflowing products allocates
  // nothing large here.
  const std::vector<char> raster(bytes, static_cast<char>(value));
  out.write(raster.data(), static_cast<std::streamsize>(raster.size()));
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Little-endian, so 56 02 00 00 reads as 598. The caller must ensure that at + 3 is inside the
  // vector. The top byte is widened first, as shifting 0x80 or more by 24 would overflow an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

using testsupport::MakeBmp;

inline void SetPaths(__PRINT_TASK_INFO& task, const std::filesystem::path& prn,
                     const std::string& name = {}) {
  // Copies stop one short of the field and leave its last byte alone, so that byte must already be
  // zero for a long path to end properly.
  std::strncpy(task.stTaskParam.szPrnFilePath, prn.c_str(), sizeof task.stTaskParam.szPrnFilePath - 1);
  const std::string bmp = prn.string() + ".bmp";
  std::strncpy(task.szPreviewBmpPath, bmp.c_str(), sizeof task.szPreviewBmpPath - 1);
  std::strncpy(task.szTaskName, name.c_str(), sizeof task.szTaskName - 1);
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "preview-XXXXXX").string();
    // mkdtemp fills in the X's in place, which is why it gets a writable string.
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which matters in a destructor.
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace previewtest
