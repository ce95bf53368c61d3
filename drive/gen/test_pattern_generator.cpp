// Build-time generator of the calibration patterns: writes a small 2-bit pattern of our own into
// <program folder>/SpecialPRN/ under every file name the entry operations ask for on the machine
// set-up of the given data folder (and its head-status file for Ricoh heads), so that no pattern is
// kept in the source tree. The content is
// deterministic: each colour plane its own stripe period and dot level, over a few passes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/prn_header.h"
#include "drive/maintenance/test_print_rules.h"
#include "drive/print_config_file.h"

namespace {

constexpr std::uint32_t kWidth = 360;  // pixels: one inch at 360 dpi
constexpr std::uint32_t kDpi = 720;
constexpr std::uint32_t kPasses = 2;

std::vector<std::uint8_t> Pattern(const __POC_PRINT_PARAM& c) {
  const std::uint32_t colours = std::max<std::uint32_t>(c.wColorNumber, 1);
  const std::uint32_t lines = std::max<std::uint32_t>(c.stVersionManagerParam.wNozzlesPerRow, 8) *
                              std::max<std::uint32_t>(c.wHeadGroupNums, 1) * kPasses;
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = kDpi;
  h.dwYDpi = c.stVersionManagerParam.wResolutionY;
  h.dwWidth = kWidth;
  h.dwHeight = lines;
  h.dwColorNum = colours;
  h.dwBitsPerPixel = 2;
  h.dwBytesPerLine = (kWidth * 2 + 7) / 8;
  h.dwPassNum = kPasses;
  std::vector<std::uint8_t> out(prn::kLargestHeader);
  out.resize(prn::EncodeHeader(1, h, out.data()));
  for (std::uint32_t y = 0; y < lines; ++y)
    for (std::uint32_t plane = 0; plane < colours; ++plane) {
      const std::uint32_t period = 8 * (plane + 2);  // pixels
      const std::uint8_t level = static_cast<std::uint8_t>(plane % 3 + 1);
      for (std::uint32_t b = 0; b < h.dwBytesPerLine; ++b) {
        std::uint8_t byte = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
          const std::uint32_t x = b * 4 + k;
          // Stripes that step one pixel per pass band, so the passes differ too.
          const bool on = x < kWidth && ((x + y / 64) % period) < period / 2;
          byte = static_cast<std::uint8_t>(byte | (on ? level : 0) << (6 - 2 * k));
        }
        out.push_back(byte);
      }
    }
  return out;
}

bool WriteAtomically(const std::filesystem::path& out, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path tmp = out.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, out, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program folder> <data folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "SpecialPRN";
  const std::string data = argv[2];
  __POC_PRINT_PARAM c;  // the version part keeps its defaults, as the default PTD.pdc does
  CPrintConfigFile config;
  config.PCFSetPrintParam(&c);
  std::string language, name;
  int show = 0;
  if (!config.PCFReadMirrow(data, language, name, show) || !config.PCFReadConfigIni(data, name)) {
    std::fprintf(stderr, "cannot read the machine set-up of %s\n", data.c_str());
    return 1;
  }
  std::set<std::string> files;
  for (int type : {1, 4, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17})
    files.insert(corvane::testprint::TestFileName(c, type, corvane::testprint::PatternName(c, type, 0)));
  for (int passes = 1; passes <= 8; ++passes)
    files.insert(corvane::testprint::TestFileName(c, 8, corvane::testprint::PatternName(c, 8, passes)));
  for (int head = 1; head <= 3; ++head)
    files.insert(corvane::testprint::TestFileName(c, 14, corvane::testprint::PatternName(c, 14, head)));
  // The rotary machine's head-status print on Ricoh heads, on the same layout.
  for (std::uint16_t ricoh : {std::uint16_t{513}, std::uint16_t{514}}) {
    __POC_PRINT_PARAM r = c;
    r.stVersionManagerParam.wHeadType = ricoh;
    files.insert(corvane::testprint::TestFileName(r, 1, corvane::testprint::PatternName(r, 1, 0)));
  }
  const std::vector<std::uint8_t> pattern = Pattern(c);
  config.PCFFreeConfigFile();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const std::string& file : files)
    if (!WriteAtomically(folder / file, pattern)) {
      std::fprintf(stderr, "cannot write %s\n", (folder / file).c_str());
      return 1;
    }
  return 0;
}
