// Print files for tests: jobs of every header dialect, written whole, in part (a file still growing)
// or as section files, with row contents that tell every line, colour and byte apart, so a row read
// from the wrong place never passes for the right one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/prn_header.h"

namespace testsupport {

// A canonical header for width pixels at bits per pixel (bytes per line rounded up to 4).
_VUNT_Prn_Image_Info MakePrnHeader(std::uint32_t width, std::uint32_t height, std::uint32_t colours,
                                   std::uint32_t bits = 2);

// The byte at index i of colour row c of line y: distinct for nearby lines, colours and bytes.
std::uint8_t PrnByte(std::uint32_t line, std::uint32_t colour, std::uint64_t i);
std::vector<std::uint8_t> ExpectedRow(const _VUNT_Prn_Image_Info& h, std::uint32_t line,
                                      std::uint32_t colour);

class PrnFileWriter {
 public:
  // Fills the bytes of colour row c of line y (header.dwBytesPerLine of them), for files that hold a
  // picture instead of the distinct bytes of PrnByte.
  using RowSource = std::function<void(std::uint32_t line, std::uint32_t colour, std::uint8_t* row)>;

  PrnFileWriter(int dialect, const _VUNT_Prn_Image_Info& header) : dialect_(dialect), header_(header) {}
  PrnFileWriter(int dialect, const _VUNT_Prn_Image_Info& header, RowSource rows)
      : dialect_(dialect), header_(header), rows_(std::move(rows)) {}

  std::uint32_t HeaderSize() const { return prn::HeaderSize(dialect_); }
  std::uint64_t LineBytes() const { return prn::BytesPerLineAllColours(header_); }
  std::uint64_t FileSize() const { return HeaderSize() + prn::ImageBytes(header_).value(); }

  // The header and lines [0, lines) (all lines by default).
  void WriteWhole(const std::filesystem::path& path) const { WriteLines(path, header_.dwHeight); }
  void WriteLines(const std::filesystem::path& path, std::uint32_t lines) const;
  // Appends lines [from, to) to a file that holds the header and lines before from.
  void AppendLines(const std::filesystem::path& path, std::uint32_t from, std::uint32_t to) const;

  // Section k of the job "<jobPath>~sectionNNN.emp" with L lines per section; keepBytes cuts it short
  // (a section still being written). Returns the section's path.
  std::filesystem::path WriteSection(const std::string& jobPath, std::uint32_t linesPerSection,
                                     std::uint32_t k, std::uint64_t keepBytes = ~0ull) const;
  // Every section of the job; returns their paths.
  std::vector<std::filesystem::path> WriteSections(const std::string& jobPath,
                                                   std::uint32_t linesPerSection) const;

 private:
  std::vector<std::uint8_t> Lines(std::uint32_t from, std::uint32_t to) const;
  std::vector<std::uint8_t> Header() const;

  int dialect_;
  _VUNT_Prn_Image_Info header_;
  RowSource rows_;
};

}  // namespace testsupport
