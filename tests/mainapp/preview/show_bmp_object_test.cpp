// The BMP preview object: fitting, frames, and pictures that are not what they claim.
#include "mainapp/preview/show_bmp_object.h"

#include <gmock/gmock.h>

#include "preview_fixture.h"
#include "ui/image.h"

namespace {

using previewtest::MakeBmp;
using previewtest::TempDir;

// Draws BMP files through the preview object onto a white image and checks the return value, the
// picture's rectangle and single pixels. DrawFile gives each file a new object, so no path or
// rectangle carries over between cases. Usable pictures must be fitted and framed; unusable ones
// must leave just the outer frame. The last test covers the path setter by itself, without
// drawing.
constexpr ui::Color kPen = CShowBmpObject::kFramePen;

struct Drawn {
  int result;
  ui::Rect rect;
  ui::Image image;
};

Drawn DrawFile(const std::filesystem::path& file, int x = 20, int y = 20, int w = 400, int h = 400) {
  CShowBmpObject obj;
  obj.SetBmpFile(file.string());
  // 440 pixels leave a margin of 20 around the default 400 x 400 area, so the outer frame, 10
  // pixels out, lands inside the image.
  ui::Image img(440, 440, ui::kWhite);
  ui::Canvas canvas(img);
  const int r = obj.Draw(canvas, x, y, w, h, true, true);
  return {r, obj.PictureRect(), img};
}

TEST(ShowBmpObject, FitsThePictureAndDrawsBothFrames) {
  TempDir dir;
  struct Case {
    const char* what;
    std::int32_t w, h;
    int bits;
    ui::Rect expect;
  };
  // The 300 x 75 and 75 x 300 results are the same with the axes swapped: 398 pixels along the
  // long side, 101 across. A negative height means rows stored from the top, so -75 must fit
  // exactly as 75 does.
  const Case cases[] = {
      {"300 x 75, wider than high", 300, 75, 32, {20, 171, 418, 272}},
      {"square: the area's height less 2", 100, 100, 32, {20, 20, 420, 418}},
      {"higher than wide", 75, 300, 24, {171, 20, 272, 418}},
      {"top-down rows", 300, -75, 24, {20, 171, 418, 272}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir.path / "p.bmp";
    previewtest::WriteBytes(file, MakeBmp(c.w, c.h, c.bits, 200, 10, 30));
    const Drawn d = DrawFile(file);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.rect, c.expect);
    EXPECT_EQ(d.image.Pixel(10, 10), kPen);                       // outer frame, 10 pixels out
    EXPECT_EQ(d.image.Pixel(c.expect.left, c.expect.top), kPen);  // border
    // The picture is one solid colour, so its middle shows that colour at any scale; for the first
    // case that is pixel (219, 221).
    EXPECT_EQ(d.image.Pixel((c.expect.left + c.expect.right) / 2, (c.expect.top + c.expect.bottom) / 2),
              (ui::Color{200, 10, 30}));
  }
}

TEST(ShowBmpObject, AnythingButAUsableBmpDrawsOnlyTheOuterFrame) {
  TempDir dir;
  auto with = [](auto change) {
    // Each change below damages this valid file of 54 header bytes and 4 x 3 x 4 = 48 pixel bytes,
    // so a refusal comes from that change.
    std::vector<std::uint8_t> f = MakeBmp(4, 3, 32, 1, 2, 3);
    change(f);
    return f;
  };
  auto put32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The large values probe 32-bit arithmetic: offset 0xFFFFFFF0 plus 48 pixel bytes would wrap to
  // 32 and seem to lie inside the file.
  const Case cases[] = {
      {"text file", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty file", {}},
      {"not BM", with([](auto& f) { f[0] = 'X'; })},
      {"pixel offset below 54", with([&](auto& f) { put32(f, 10, 20); })},
      {"pixel offset past the end", with([&](auto& f) { put32(f, 10, 0xFFFFFFF0u); })},
      {"fewer pixel bytes than width x height", with([](auto& f) { f.resize(f.size() - 5); })},
      {"width 0", with([&](auto& f) { put32(f, 18, 0); })},
      {"height 0", with([&](auto& f) { put32(f, 22, 0); })},
      {"huge width", with([&](auto& f) { put32(f, 18, 0x7FFFFFFF); })},
      {"16 bits", with([](auto& f) { f[28] = 16; })},
      {"compressed", with([](auto& f) { f[30] = 1; })},
      {"info header too small", with([](auto& f) { f[14] = 12; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir.path / "bad.bmp";
    previewtest::WriteBytes(file, c.bytes);
    const Drawn d = DrawFile(file);
    EXPECT_EQ(d.result, 0);
    // This rectangle stands for no picture drawn.
    EXPECT_EQ(d.rect, (ui::Rect{-1, -1, 0, 0}));
    EXPECT_EQ(d.image.Pixel(10, 10), kPen);
    EXPECT_EQ(d.image.Pixel(220, 220), ui::kWhite);
  }
  EXPECT_EQ(DrawFile(dir.path / "missing.bmp").result, 0);
  EXPECT_EQ(DrawFile("").result, 0);
}

TEST(ShowBmpObject, SetBmpFileReportsOnlyChanges) {
  CShowBmpObject obj;
  // Neither path needs to exist, since setting one only compares it with the last; the comparison
  // is case-sensitive.
  EXPECT_EQ(obj.SetBmpFile("/x/a.prn.bmp"), 1);
  EXPECT_EQ(obj.SetBmpFile("/x/a.prn.bmp"), 0);
  EXPECT_EQ(obj.SetBmpFile("/x/A.prn.bmp"), 1);
}

}  // namespace
