// Print files and section files of every dialect for tests.
#include "support/prn_file_writer.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Builds each print file in memory and writes it in one go: a header, then the lines from the top,
// each holding one row per colour. A job can be written whole, grown by appending lines, or split
// into sections of which only the first carries the header. Rows come from the writer's row source
// if it has one, else from PrnByte, which ExpectedRow repeats for comparison.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, bool append) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out buffered bytes, and the stream keeps earlier errors, so a failed open or
  // write is also caught here.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

_VUNT_Prn_Image_Info MakePrnHeader(std::uint32_t width, std::uint32_t height, std::uint32_t colours,
                                   std::uint32_t bits) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = 720;
  h.dwYDpi = 600;
  // Rounds up to whole 32-bit words: 17 pixels at 2 bits are 34 bits, (34 + 31) / 32 = 2 words, so
  // 8 bytes.
  h.dwBytesPerLine = (width * bits + 31) / 32 * 4;
  h.dwHeight = height;
  h.dwWidth = width;
  h.dwColorNum = colours;
  h.dwBitsPerPixel = bits;
  h.dwPassNum = 4;
  return h;
}

std::uint8_t PrnByte(std::uint32_t line, std::uint32_t colour, std::uint64_t i) {
  std::uint64_t v =
      (static_cast<std::uint64_t>(line) * 0x9E3779B1u) ^ (colour * 0x85EBCA77u) ^ (i * 0xC2B2AE3Du);
  // The shifts fold higher bits into the low byte, the only part that is returned.
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 13;
  return static_cast<std::uint8_t>(v);
}

std::vector<std::uint8_t> ExpectedRow(const _VUNT_Prn_Image_Info& h, std::uint32_t line,
                                      std::uint32_t colour) {
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  for (std::uint32_t i = 0; i < h.dwBytesPerLine; ++i) row[i] = PrnByte(line, colour, i);
  return row;
}

std::vector<std::uint8_t> PrnFileWriter::Header() const {
  std::vector<std::uint8_t> bytes(HeaderSize());
  prn::EncodeHeader(dialect_, header_, bytes.data());
  return bytes;
}

std::vector<std::uint8_t> PrnFileWriter::Lines(std::uint32_t from, std::uint32_t to) const {
  std::vector<std::uint8_t> bytes;
  // Needs from <= to, since the unsigned difference would otherwise wrap to a huge size.
  bytes.reserve(static_cast<std::size_t>((to - from) * LineBytes()));
  for (std::uint32_t y = from; y < to; ++y) {
    for (std::uint32_t c = 0; c < header_.dwColorNum; ++c) {
      if (rows_) {
        bytes.resize(bytes.size() + header_.dwBytesPerLine);
        // The pointer is taken after the resize, which may move the storage.
        rows_(y, c, bytes.data() + bytes.size() - header_.dwBytesPerLine);
        continue;
      }
      for (std::uint32_t i = 0; i < header_.dwBytesPerLine; ++i) bytes.push_back(PrnByte(y, c, i));
    }
  }
  return bytes;
}

void PrnFileWriter::WriteLines(const std::filesystem::path& path, std::uint32_t lines) const {
  auto bytes = Header();
  const auto data = Lines(0, lines);
  bytes.insert(bytes.end(), data.begin(), data.end());
  WriteBytes(path, bytes, false);
}

void PrnFileWriter::AppendLines(const std::filesystem::path& path, std::uint32_t from,
                                std::uint32_t to) const {
  WriteBytes(path, Lines(from, to), true);
}

std::filesystem::path PrnFileWriter::WriteSection(const std::string& jobPath, std::uint32_t linesPerSection,
                                                  std::uint32_t k, std::uint64_t keepBytes) const {
  const std::uint32_t from = k * linesPerSection;
  // The sum is made in 64 bits so that it cannot wrap, and the last section stops at the image
  // height.
  const std::uint32_t to =
      std::min<std::uint64_t>(header_.dwHeight, static_cast<std::uint64_t>(from) + linesPerSection);
  std::vector<std::uint8_t> bytes = k == 0 ? Header() : std::vector<std::uint8_t>{};
  // A section past the end gets no lines: with height 100, 40 lines per section and k = 3, from is
  // 120 and to is 100, so the range becomes 120 to 120.
  const auto data = Lines(from, std::max(from, to));
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The limit counts the header in section 0; the test keeps resize from padding a short section
  // with zeros.
  if (keepBytes < bytes.size()) bytes.resize(static_cast<std::size_t>(keepBytes));
  const std::filesystem::path path = prn::SectionFileName(jobPath, static_cast<int>(k));
  WriteBytes(path, bytes, false);
  return path;
}

std::vector<std::filesystem::path> PrnFileWriter::WriteSections(const std::string& jobPath,
                                                                std::uint32_t linesPerSection) const {
  std::vector<std::filesystem::path> paths;
  const std::uint32_t n = prn::SectionCount(header_.dwHeight, linesPerSection);
  for (std::uint32_t k = 0; k < n; ++k) paths.push_back(WriteSection(jobPath, linesPerSection, k));
  return paths;
}

}  // namespace testsupport
