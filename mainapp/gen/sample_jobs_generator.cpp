// Build-time generator of the sample jobs in <program folder>/samples/: print files of our own that a
// person can hand to the main program, each a picture one can tell by eye in a preview or in a dump of
// the board's bytes (a border, a title in block letters, colour patches and a tint ramp per plane).
// The planes follow the machine set-up of the given data folder (its colour count, a white plane when
// white ink is on), so every sample fits the default machine. Written once, when missing.
//   flat_plate.prn            a 300 x 200 mm plate, 720 dpi, 2 bits
//   bottle_label.prn          the wrap-around label of a 65 mm bottle (204 x 80 mm) for the rotary axis
//   sections/badge.prn~sectionNNN.emp   a 90 x 55 mm badge in the section files a network receiver
//                             leaves, 256 lines each
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/prn_header.h"
#include "drive/print_config_file.h"
#include "support/prn_file_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kXDpi = 720;
constexpr std::uint32_t kLinesPerSection = 256;  // what the task intake sets for a received job

// 5 x 7 block letters; '#' inks.
struct Glyph {
  char c;
  std::array<std::string_view, 7> rows;
};
constexpr Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
};

const Glyph* GlyphOf(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // a space, or a letter the font lacks: left blank
}

// A rectangle of ink levels (1 to 3) per plane, in pixels; a later shape covers the planes it inks.
struct Shape {
  std::uint32_t x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
  std::array<std::uint8_t, 16> level{};
};

class Picture {
 public:
  Picture(std::uint32_t width, std::uint32_t height, std::uint32_t yDpi, std::uint32_t colours, bool white)
      : width_(width), height_(height), yDpi_(yDpi), colours_(colours), white_(white) {}

  std::uint32_t X(double mm) const { return static_cast<std::uint32_t>(mm * kXDpi / 25.4); }
  std::uint32_t Y(double mm) const { return static_cast<std::uint32_t>(mm * yDpi_ / 25.4); }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  std::uint32_t ProcessColours() const { return white_ ? colours_ - 1 : colours_; }

  // A rectangle in mm with the given level in each named plane (the white plane is the last).
  void Box(double x, double y, double w, double h,
           std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> inks) {
    Shape s{std::min(X(x), width_),
            std::min(Y(y), height_),
            std::min(X(x + w), width_),
            std::min(Y(y + h), height_),
            {}};
    for (auto [plane, level] : inks)
      if (plane < colours_ && plane < s.level.size()) s.level[plane] = level;
    shapes_.push_back(s);
  }
  // A frame of the given thickness in plane p.
  void Border(double inset, double thick, std::uint32_t p) {
    const double w = width_ * 25.4 / kXDpi, h = height_ * 25.4 / yDpi_;
    Box(inset, inset, w - 2 * inset, thick, {{p, 3}});
    Box(inset, h - inset - thick, w - 2 * inset, thick, {{p, 3}});
    Box(inset, inset, thick, h - 2 * inset, {{p, 3}});
    Box(w - inset - thick, inset, thick, h - 2 * inset, {{p, 3}});
  }
  // Block letters of the given cap height in mm, in plane p.
  void Text(double x, double y, double cap, std::string_view text, std::uint32_t p) {
    const double dot = cap / 7;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Glyph* g = GlyphOf(text[i]);
      if (g == nullptr) continue;
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
          if (g->rows[r][c] == '#') Box(x + (i * 6 + c) * dot, y + r * dot, dot, dot, {{p, 3}});
    }
  }
  // The patches of a test strip: each process colour, the three two-colour mixes, then a tint ramp
  // (levels 1, 2, 3) of each process colour; size mm per patch, a gap between.
  void Patches(double x, double y, double size) {
    const double step = size * 1.25;
    const std::uint32_t n = std::min<std::uint32_t>(ProcessColours(), 4);
    double at = x;
    for (std::uint32_t p = 0; p < n; ++p, at += step) Box(at, y, size, size, {{p, 3}});
    if (n >= 3) {
      Box(at, y, size, size, {{0, 3}, {1, 3}});  // blue
      at += step;
      Box(at, y, size, size, {{1, 3}, {2, 3}});  // red
      at += step;
      Box(at, y, size, size, {{0, 3}, {2, 3}});  // green
    }
    at = x;
    for (std::uint32_t p = 0; p < n; ++p)
      for (std::uint8_t level = 1; level <= 3; ++level, at += step * 0.5)
        Box(at, y + step, size * 0.45, size * 0.6, {{p, level}});
  }
  // White underneath everything inside the border, when the machine prints white.
  void Underbase(double inset) {
    if (!white_) return;
    const double w = width_ * 25.4 / kXDpi, h = height_ * 25.4 / yDpi_;
    Shape s{X(inset), Y(inset), std::min(X(w - inset), width_), std::min(Y(h - inset), height_), {}};
    s.level[colours_ - 1] = 3;
    shapes_.insert(shapes_.begin(), s);
  }

  // Colour row c of line y, 2 bits a pixel, the first pixel in the high bits.
  void Row(std::uint32_t y, std::uint32_t c, std::uint8_t* row, std::uint32_t bytes) {
    if (y != line_) Render(y);
    std::fill(row, row + bytes, 0);
    const std::uint8_t* levels = levels_.data() + static_cast<std::size_t>(c) * width_;
    for (std::uint32_t x = 0; x < width_; ++x)
      row[x / 4] = static_cast<std::uint8_t>(row[x / 4] | levels[x] << (6 - 2 * (x % 4)));
  }

 private:
  void Render(std::uint32_t y) {
    line_ = y;
    levels_.assign(static_cast<std::size_t>(colours_) * width_, 0);
    for (const Shape& s : shapes_) {
      if (y < s.y0 || y >= s.y1) continue;
      for (std::uint32_t c = 0; c < colours_; ++c)
        if (s.level[c] != 0)
          std::fill(levels_.begin() + c * width_ + s.x0, levels_.begin() + c * width_ + s.x1, s.level[c]);
    }
  }

  std::uint32_t width_, height_, yDpi_, colours_;
  bool white_;
  std::vector<Shape> shapes_;
  std::vector<std::uint8_t> levels_;
  std::uint32_t line_ = ~0u;
};

_VUNT_Prn_Image_Info Header(const Picture& p, std::uint32_t yDpi, std::uint32_t colours) {
  _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(p.Width(), p.Height(), colours, 2);
  h.dwXDpi = kXDpi;
  h.dwYDpi = yDpi;
  h.dwPassNum = 4;
  return h;
}

testsupport::PrnFileWriter Writer(Picture& p, const _VUNT_Prn_Image_Info& h) {
  return testsupport::PrnFileWriter(
      1, h, [&p, bytes = h.dwBytesPerLine](std::uint32_t y, std::uint32_t c, std::uint8_t* row) {
        p.Row(y, c, row, bytes);
      });
}

// Writes beside the target and renames, so a build cut short never leaves half a sample.
void WriteWhole(Picture& p, const _VUNT_Prn_Image_Info& h, const fs::path& out) {
  const fs::path tmp = out.string() + ".tmp";
  Writer(p, h).WriteWhole(tmp);
  fs::rename(tmp, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program folder> <data folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = fs::path(argv[1]) / "samples";
  __POC_PRINT_PARAM c;
  CPrintConfigFile config;
  config.PCFSetPrintParam(&c);
  std::string language, name;
  int show = 0;
  if (!config.PCFReadMirrow(argv[2], language, name, show) || !config.PCFReadConfigIni(argv[2], name)) {
    std::fprintf(stderr, "cannot read the machine set-up of %s\n", argv[2]);
    return 1;
  }
  const bool white = c.bWhiteInkEnable != 0;
  const std::uint32_t colours = std::max<std::uint32_t>(c.wColorNumber, 1) + (white ? 1 : 0);
  // The file's Y resolution is twice the machine's base, which the job check takes.
  const std::uint32_t yDpi = std::max<std::uint32_t>(c.stVersionManagerParam.wResolutionY, 1) * 2;
  config.PCFFreeConfigFile();
  const std::uint32_t K = colours - (white ? 1 : 0) - 1;  // the last process plane carries the text
  try {
    fs::create_directories(folder);
    {
      Picture p(static_cast<std::uint32_t>(300 * kXDpi / 25.4), static_cast<std::uint32_t>(200 * yDpi / 25.4),
                yDpi, colours, white);
      p.Underbase(5);
      p.Border(5, 2, K);
      p.Text(15, 15, 12, "FLAT PLATE 300 X 200 MM", K);
      p.Text(15, 36, 8, std::to_string(kXDpi) + " X " + std::to_string(yDpi) + " DPI 2 BIT", K);
      p.Patches(15, 60, 28);
      p.Text(15, 160, 10, "LUMVEX SAMPLE", 0);
      WriteWhole(p, Header(p, yDpi, colours), folder / "flat_plate.prn");
    }
    {
      Picture p(static_cast<std::uint32_t>(204 * kXDpi / 25.4), static_cast<std::uint32_t>(80 * yDpi / 25.4),
                yDpi, colours, white);
      p.Underbase(0);
      p.Box(0, 0, 204, 6, {{0, 3}});  // bands that meet themselves round the bottle
      p.Box(0, 74, 204, 6, {{1, 3}});
      p.Border(8, 1, K);
      p.Text(14, 14, 12, "BOTTLE LABEL", K);
      p.Text(14, 32, 6, "65 MM ROUND - 204 MM AROUND", K);
      p.Patches(14, 44, 12);
      WriteWhole(p, Header(p, yDpi, colours), folder / "bottle_label.prn");
    }
    {
      Picture p(static_cast<std::uint32_t>(90 * kXDpi / 25.4), static_cast<std::uint32_t>(55 * yDpi / 25.4),
                yDpi, colours, white);
      p.Underbase(2);
      p.Border(2, 1.5, K);
      p.Text(7, 7, 8, "SECTION JOB", K);
      p.Text(7, 19, 4, "RECEIVED IN PARTS", K);
      p.Patches(7, 30, 8);
      const _VUNT_Prn_Image_Info h = Header(p, yDpi, colours);
      const fs::path tmp = folder / "sections.tmp";
      fs::remove_all(tmp);
      const testsupport::PrnFileWriter writer = Writer(p, h);
      writer.WriteSections((tmp / "badge.prn").string(), kLinesPerSection);
      fs::remove_all(folder / "sections");
      fs::rename(tmp, folder / "sections");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
