// The preview builder: sizes, sampling and colour, short rasters and hostile headers, and a golden BMP.
#include "mainapp/preview/preview_builder.h"

#include <gmock/gmock.h>

#include <atomic>

#include "preview_fixture.h"

namespace {

using preview::BuildEnd;
using previewtest::Header;
using previewtest::TempDir;
using previewtest::U32;

struct Built {
  BuildEnd end;
  std::vector<std::uint8_t> bmp;
  std::uint8_t header[64] = {};
};

Built Build(const std::filesystem::path& prn) {
  Built b;
  std::atomic<int> keepGoing{1};
  b.end = preview::BuildPreviewBmp(prn.string(), b.header, keepGoing, nullptr, b.bmp);
  return b;
}

// Pixel of stored row r, stored index i (index 0 shows the rightmost source column), as B, G, R, 0.
std::array<std::uint8_t, 4> Pixel(const std::vector<std::uint8_t>& bmp, std::uint32_t r, std::uint32_t i) {
  const std::uint32_t w = U32(bmp, 18);
  const std::size_t at = 54 + (static_cast<std::size_t>(r) * w + i) * 4;
  return {bmp[at], bmp[at + 1], bmp[at + 2], bmp[at + 3]};
}

TEST(PreviewGeometry, ReducesByPowersOfTwoAndKeepsTheResolutionRatio) {
  struct Case {
    const char* what;
    _VUNT_Prn_Image_Info h;
    std::uint32_t w, h2;
    double factor;
    std::uint64_t bmpBytes;
  };
  const Case cases[] = {
      {"2400 dots 1 bit 720 x 720", Header(2400, 300, 4, 600), 300, 75, 8, 90054},
      // X twice the Y resolution: half the dots across before any reduction.
      {"720 x 360 dpi", Header(400, 50, 4, 100, 720, 360), 200, 100, 1, 4 * 200 * 100 + 54},
      {"720 x 1440 dpi", Header(200, 25, 4, 400, 720, 1440), 200, 200, 1, 4 * 200 * 200 + 54},
      {"no lines", Header(100, 25, 4, 0), 100, 0, 1, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto g = preview::PlanPreview(c.h);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, c.w);
    EXPECT_EQ(g->height, c.h2);
    EXPECT_EQ(g->factor, c.factor);
    EXPECT_EQ(g->bmpBytes, c.bmpBytes);
  }
  const auto g = preview::PlanPreview(Header(400, 50, 4, 100, 720, 360));
  EXPECT_EQ(g->xRatio, 2.0);
  EXPECT_EQ(g->yRatio, 1.0);
  EXPECT_EQ(preview::PlanPreview(Header(200, 25, 4, 400, 720, 1440))->blockLines, 32u);
}

TEST(PreviewGeometry, RefusesHeadersThatCannotBePreviewed) {
  auto with = [](auto change) {
    _VUNT_Prn_Image_Info h = Header(2400, 300, 4, 600);
    change(h);
    return h;
  };
  struct Case {
    const char* what;
    _VUNT_Prn_Image_Info h;
  };
  const Case cases[] = {
      {"width 0", with([](auto& h) { h.dwWidth = 0; })},
      {"X resolution 0", with([](auto& h) { h.dwXDpi = 0; })},
      {"Y resolution 0", with([](auto& h) { h.dwYDpi = 0; })},
      {"bits per dot 0", with([](auto& h) { h.dwBytesPerLine = 10; })},
      // Bytes per line x colours x 16 lines far beyond any real file.
      {"overflowing products",
       with([](auto& h) { h.dwBytesPerLine = 0xFFFFFFFF, h.dwColorNum = 0xFFFFFFFF; })},
      {"huge Y ratio", with([](auto& h) { h.dwYDpi = 0xFFFFFFFF, h.dwXDpi = 1; })},
      {"block above the cap", with([](auto& h) { h.dwBytesPerLine = 4u << 20, h.dwColorNum = 8; })},
  };
  for (const Case& c : cases) EXPECT_FALSE(preview::PlanPreview(c.h)) << c.what;
}

// The full example: the BMP's headers as the picture's readers take them.
TEST(PreviewBuilder, WritesTheBmpHeadersOfThePrintFile) {
  TempDir dir;
  const auto prn = dir.path / "a.prn";
  previewtest::WritePrn(prn, Header(2400, 300, 4, 600), [](auto, auto, auto) { return 0; });
  const Built b = Build(prn);
  ASSERT_EQ(b.end, BuildEnd::Built);
  ASSERT_EQ(b.bmp.size(), 90054u);
  EXPECT_EQ(b.bmp[0], 'B');
  EXPECT_EQ(b.bmp[1], 'M');
  EXPECT_EQ(U32(b.bmp, 2), 90054u);
  EXPECT_EQ(U32(b.bmp, 10), 54u);
  EXPECT_EQ(U32(b.bmp, 14), 40u);
  EXPECT_EQ(U32(b.bmp, 18), 300u);
  EXPECT_EQ(U32(b.bmp, 22), 75u);
  EXPECT_EQ(U32(b.bmp, 26), 1u | 32u << 16);
  EXPECT_EQ(U32(b.bmp, 30), 0u);
  EXPECT_EQ(U32(b.bmp, 38), 28346u);  // 720 dpi in pixels per metre
  EXPECT_EQ(U32(b.bmp, 42), 28346u);
  // An empty raster is white, with the reserved byte of every drawn pixel 0.
  EXPECT_THAT(Pixel(b.bmp, 0, 0), testing::ElementsAre(255, 255, 255, 0));
  EXPECT_THAT(Pixel(b.bmp, 73, 299), testing::ElementsAre(255, 255, 255, 0));
  // The last row's block (lines 592 to 607) runs past the 600 lines: it stays white.
  EXPECT_THAT(Pixel(b.bmp, 74, 299), testing::ElementsAre(255, 255, 255, 255));
}

// Full and empty windows at every bit depth: one colour filled at a time, in a 4-colour file.
TEST(PreviewBuilder, FullWindowsSaturateAndEmptyOnesStayWhite) {
  TempDir dir;
  struct Expect {
    std::uint32_t colour;
    std::array<std::uint8_t, 4> bgr0;
  };
  const Expect filled[] = {
      {0, {0, 0, 0, 0}},      // black alone: black
      {1, {255, 255, 0, 0}},  // cyan takes red away
      {2, {255, 0, 255, 0}},  // magenta takes green
      {3, {0, 255, 255, 0}},  // yellow takes blue
  };
  for (std::uint32_t bits : {1u, 2u, 4u}) {
    for (const Expect& e : filled) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " colour " + std::to_string(e.colour));
      const auto prn = dir.path / "w.prn";
      // 64 dots wide, 32 lines: no reduction, every window inside its colour.
      previewtest::WritePrn(prn, Header(64, 64 * bits / 8, 4, 32),
                            [&](auto, std::uint32_t c, auto) { return c == e.colour ? 0xFF : 0x00; });
      const Built b = Build(prn);
      ASSERT_EQ(b.end, BuildEnd::Built);
      // Column 0 of the first row: its window lies inside the colour for every depth.
      const std::uint32_t w = U32(b.bmp, 18);
      EXPECT_EQ(Pixel(b.bmp, 0, w - 1), e.bgr0);
    }
    const auto prn = dir.path / "z.prn";
    previewtest::WritePrn(prn, Header(64, 64 * bits / 8, 4, 32), [](auto, auto, auto) { return 0; });
    EXPECT_THAT(Pixel(Build(prn).bmp, 0, 0), testing::ElementsAre(255, 255, 255, 0)) << bits;
  }
}

TEST(PreviewBuilder, SixColoursMergeTheLightInksAndEightBitsStayWhite) {
  TempDir dir;
  // Cyan's window of column 0 holds 201 set bits: 201 x 255 / 256 = 200.
  auto cyan201 = [](std::uint32_t y, std::uint32_t i) -> std::uint8_t {
    if (y < 12) return 0xFF;
    if (y == 12) return i == 0 ? 0xFF : 0x01;
    return 0;
  };
  for (std::uint32_t lightCyan : {0u, 0xFFu}) {
    const auto prn = dir.path / "six.prn";
    previewtest::WritePrn(prn, Header(16, 2, 6, 16), [&](std::uint32_t y, std::uint32_t c, std::uint32_t i) {
      if (c == 1) return cyan201(y, i);
      return static_cast<std::uint8_t>(c == 4 ? lightCyan : 0);
    });
    const Built b = Build(prn);
    ASSERT_EQ(b.end, BuildEnd::Built);
    // Red is 255 - cyan: 55 for cyan 200 alone, 0 once 255 x 0.6 of light cyan joins it.
    EXPECT_EQ(Pixel(b.bmp, 0, 15)[2], lightCyan ? 0 : 55);
    EXPECT_EQ(Pixel(b.bmp, 0, 15)[1], 255);
  }
  const auto eight = dir.path / "eight.prn";
  previewtest::WritePrn(eight, Header(32, 32, 4, 32), [](auto, auto, auto) { return 0xFF; });
  const Built b = Build(eight);
  ASSERT_EQ(b.end, BuildEnd::Built);
  for (std::uint32_t i = 0; i < 32; ++i)
    EXPECT_THAT(Pixel(b.bmp, 5, i), testing::ElementsAre(255, 255, 255, 0));
}

TEST(PreviewBuilder, ARasterThatEndsEarlyLeavesTheTopRowsWhite) {
  TempDir dir;
  const auto prn = dir.path / "short.prn";
  // 64 lines promised, 20 written: the blocks of rows 5 and up (16 lines each) run past the end.
  previewtest::WritePrn(
      prn, Header(16, 2, 4, 64), [](auto, auto, auto) { return 0xFF; }, 1, 20);
  const Built b = Build(prn);
  ASSERT_EQ(b.end, BuildEnd::Built);
  EXPECT_THAT(Pixel(b.bmp, 4, 3), testing::ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(Pixel(b.bmp, 5, 3), testing::ElementsAre(255, 255, 255, 255));
  EXPECT_THAT(Pixel(b.bmp, 63, 3), testing::ElementsAre(255, 255, 255, 255));
}

// Headers that lie about the file: each fails cleanly or stays inside its buffers (AddressSanitizer).
TEST(PreviewBuilder, HostileFilesFailOrStayInBounds) {
  TempDir dir;
  struct Case {
    const char* what;
    _VUNT_Prn_Image_Info h;
    int dialect;
    BuildEnd end;
  };
  auto base = [] { return Header(64, 8, 4, 32); };
  auto with = [&](auto change) {
    _VUNT_Prn_Image_Info h = base();
    change(h);
    return h;
  };
  const Case cases[] = {
      {"overflowing products",
       with([](auto& h) { h.dwBytesPerLine = 0x80000000u, h.dwColorNum = 0x80000000u; }), 1,
       BuildEnd::Failed},
      {"9 colours", with([](auto& h) { h.dwColorNum = 9; }), 1, BuildEnd::Built},
      {"width 0", with([](auto& h) { h.dwWidth = 0; }), 2, BuildEnd::Failed},
      {"resolution 0", with([](auto& h) { h.dwYDpi = 0; }), 3, BuildEnd::Failed},
      {"huge Y ratio", with([](auto& h) { h.dwYDpi = 0x7FFFFFFF, h.dwXDpi = 1; }), 1, BuildEnd::Failed},
      // Y ratio just above 1: the remainder asks for the line below a 16-line block.
      {"Y ratio 1.03", with([](auto& h) { h.dwYDpi = 742; }), 4, BuildEnd::Built},
      {"a million lines in a small file", with([](auto& h) { h.dwHeight = 1000000; }), 1, BuildEnd::Built},
  };
  for (const Case& c : cases) {
    const auto prn = dir.path / "hostile.prn";
    previewtest::WriteHeaderAndBytes(prn, c.h, c.dialect, 40 * 32, 0xA5);
    EXPECT_EQ(Build(prn).end, c.end) << c.what;
  }
  // A file shorter than the first word or than its header, and no file at all.
  const auto tiny = dir.path / "tiny.prn";
  previewtest::WriteBytes(tiny, {'v', 'u', 'n'});
  EXPECT_EQ(Build(tiny).end, BuildEnd::Failed);
  previewtest::WriteBytes(tiny, {'v', 'u', 'n', 't', 1, 2, 3});
  EXPECT_EQ(Build(tiny).end, BuildEnd::Failed);
  EXPECT_EQ(Build(dir.path / "missing.prn").end, BuildEnd::Failed);
}

// The golden picture of a small file, worked out by hand: 2 bits, 8 dots, 4 colours, 17 lines (so
// rows 0 and 1 have full blocks and the rest stay white); every line holds K 00 00, C 55 55, M 00 00,
// Y FF FF. Windows are 4 bytes and run on into the next colour (and the next line) to the right.
std::vector<std::uint8_t> GoldenBmp() {
  std::vector<std::uint8_t> g = {
      'B',  'M',  0x56, 0x02, 0,    0,    0, 0, 0,  0, 54, 0, 0, 0,         // file size 598, pixels at 54
      40,   0,    0,    0,    8,    0,    0, 0, 17, 0, 0,  0, 1, 0, 32, 0,  // 8 x 17, 1 plane, 32 bits
      0,    0,    0,    0,    0,    0,    0, 0,                             // no compression, no image size
      0xBA, 0x6E, 0,    0,    0xBA, 0x6E, 0, 0,                             // 28346 pixels per metre
      0,    0,    0,    0,    0,    0,    0, 0};
  auto colour = [](int c, int m, int y, int k) {
    const double f = (255 - k) / 255.0;
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>((255 - y) * f),
                                       static_cast<std::uint8_t>((255 - m) * f),
                                       static_cast<std::uint8_t>((255 - c) * f), 0};
  };
  // Columns 4 to 7 (stored first) and 0 to 3: K sums 8 per line (42), C 16 or 8 (85 or 42), M 24
  // (127), Y 16 per line but 12 on the block's last line, whose run-on leaves the block (83), or 24
  // (127).
  const auto right = colour(85, 127, 83, 42), left = colour(42, 127, 127, 42);
  for (int r = 0; r < 17; ++r)
    for (int i = 0; i < 8; ++i) {
      const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
      const auto& p = r >= 2 ? white : i < 4 ? right : left;
      g.insert(g.end(), p.begin(), p.end());
    }
  return g;
}

std::uint8_t GoldenByte(std::uint32_t, std::uint32_t c, std::uint32_t) {
  static constexpr std::uint8_t kPlanes[4] = {0x00, 0x55, 0x00, 0xFF};
  return kPlanes[c];
}

TEST(PreviewBuilder, BuildsTheGoldenPictureByteForByte) {
  TempDir dir;
  const auto prn = dir.path / "golden.prn";
  previewtest::WritePrn(prn, Header(8, 2, 4, 17), GoldenByte);
  EXPECT_EQ(Build(prn).bmp, GoldenBmp());
}

}  // namespace
