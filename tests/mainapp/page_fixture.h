// Print files, tasks and a machine configuration for the ink statistics page's suites.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/poc_print_param.h"
#include "common/print_task_info.h"
#include "common/prn_header.h"

namespace pagetest {

// The defaults agree with each other: 5000 dots at 2 bits are 10000 bits, or 1250 bytes a line.
// With 4 colours and 3 lines, WriteFile puts 15000 bytes after the header.
struct FileSpec {
  std::uint32_t width = 5000;
  std::uint32_t bytesPerLine = 1250;  // 2-bit
  std::uint32_t colours = 4;
  std::uint32_t height = 3;
  std::uint32_t dropCode = 0;
};

inline _VUNT_Prn_Image_Info Header(const FileSpec& s) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = 720;
  h.dwYDpi = 600;
  h.dwBytesPerLine = s.bytesPerLine;
  h.dwHeight = s.height;
  h.dwWidth = s.width;
  h.dwColorNum = s.colours;
  // Integer division, so padding at a line's end is dropped unless it amounts to a whole bit per
  // dot: 1250 * 8 / 5000 = 2. Width 0 divides by 1 instead, which keeps a spec without a width
  // from crashing.
  h.dwBitsPerPixel = s.bytesPerLine * 8 / (s.width ? s.width : 1);
  h.dwReserved[0] = s.dropCode;
  return h;
}

// A print file whose byte i of colour c of line y is byteAt(y, c, i).
inline void WriteFile(
    const std::filesystem::path& path, const FileSpec& s,
    const std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)>& byteAt) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const _VUNT_Prn_Image_Info h = Header(s);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  // One buffer holds a whole line, colour after colour: byte i of colour c sits at c *
  // bytesPerLine + i. It is reused for the next line because the loops overwrite every byte.
  std::vector<char> line(static_cast<std::size_t>(s.bytesPerLine) * s.colours);
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t c = 0; c < s.colours; ++c)
      for (std::uint32_t i = 0; i < s.bytesPerLine; ++i)
        line[static_cast<std::size_t>(c) * s.bytesPerLine + i] = static_cast<char>(byteAt(y, c, i));
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

inline std::unique_ptr<__PRINT_TASK_INFO> Task(const FileSpec& s, const std::filesystem::path& path,
                                               std::uint8_t jobType = 0) {
  auto task = std::make_unique<__PRINT_TASK_INFO>();
  // The record's header comes from the spec and the file is never opened, so pass the spec given
  // to WriteFile if the two must agree.
  const _VUNT_Prn_Image_Info h = Header(s);
  std::memcpy(task->byPrnFileHeader, &h, sizeof h);
  std::strncpy(task->stTaskParam.szPrnFilePath, path.c_str(), sizeof task->stTaskParam.szPrnFilePath - 1);
  task->stTaskParam.byJobType = jobType;
  return task;
}

inline std::unique_ptr<__POC_PRINT_PARAM> Config(std::uint16_t colorNumber = 8, int bitTransformation = 2) {
  auto p = std::make_unique<__POC_PRINT_PARAM>();
  p->stVersionManagerParam.wHeadType = 257;
  p->wColorNumber = colorNumber;
  p->nBitTransformationMode = bitTransformation;
  return p;
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string. If it fails, path stays
    // empty.
    std::string t = (std::filesystem::temp_directory_path() / "pc-page-XXXXXX").string();
    path = ::mkdtemp(t.data()) ? t : std::string();
  }
  ~TempDir() {
    // The error_code overload reports failures without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace pagetest
