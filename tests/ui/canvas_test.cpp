// Canvas primitives, compared pixel for pixel. Pictures are written one character per pixel:
// '.' white, '#' black, 'r' red, 'g' green, 'b' blue; any other colour reads as '?'.
#include "ui_fixture.h"

namespace {

using Art = std::vector<std::string>;

constexpr ui::Color kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// Art index [y][x] holds pixel (x, y), top row first. The colours are compared exactly, so a pixel
// that is off by one in any channel shows up as '?' and the comparison fails.
Art ToArt(const ui::Image& img) {
  Art out;
  for (int y = 0; y < img.Height(); ++y) {
    std::string row;
    for (int x = 0; x < img.Width(); ++x) {
      const ui::Color c = img.Pixel(x, y);
      row += c == ui::kWhite   ? '.'
             : c == ui::kBlack ? '#'
             : c == kRed       ? 'r'
             : c == kGreen     ? 'g'
             : c == kBlue      ? 'b'
                               : '?';
    }
    out.push_back(row);
  }
  return out;
}

ui::Font SmallFont() {
  ui::Font f;
  f.height = 8;  // one pixel per glyph dot
  return f;
}

TEST(Canvas, LinesExcludeTheirEndPoint) {
  ui::Image img(6, 5);
  ui::Canvas c(img);
  // Paints (0,0), (1,1), (2,1) and (3,2), and stops short of (4,2).
  c.Line({0, 0}, {4, 2});
  // The corner (5,4) is painted although the first segment leaves it out, because the second
  // segment starts there. The last point (5,0) stays white.
  c.Polyline({{0, 4}, {5, 4}, {5, 0}});
  EXPECT_EQ(ToArt(img), (Art{"#.....", ".##..#", "...#.#", ".....#", "######"}));
}

TEST(Canvas, FillsFramesRectanglesAndPolygons) {
  ui::Image img(7, 7);
  ui::Canvas c(img);
  c.SetNullPen();
  c.SetBrush(ui::kBlack);
  // With the null pen just the fill shows. The slanted side crosses the middle of row 0 at x =
  // 5.5, so the pixel at x = 5, whose centre lies on the side, is left out and the row has five
  // black pixels. Row 5 has none for the same reason.
  c.Polygon({{0, 0}, {6, 0}, {0, 6}});
  EXPECT_EQ(ToArt(img), (Art{"#####..", "####...", "###....", "##.....", "#......", ".......", "......."}));

  img.Fill(ui::kWhite);
  c.SetPen(ui::kBlack);
  c.SetBrush(kRed);
  // Right and bottom are exclusive: the pen outline covers columns 1 to 4 and rows 1 to 3, which
  // leaves two pixels for the brush.
  c.Rectangle({1, 1, 5, 4});
  // Two pixels wide, so the frame has no interior and looks like a filled block.
  c.FrameRect({5, 4, 7, 7}, kBlue);
  c.FillRect({0, 6, 2, 100}, kGreen);  // clipped to the image
  EXPECT_EQ(ToArt(img), (Art{".......", ".####..", ".#rr#..", ".####..", ".....bb", ".....bb", "gg...bb"}));
}

TEST(Canvas, TextUsesTheBuiltInGlyphs) {
  ui::Image img(12, 8);
  ui::Canvas c(img);
  c.SetFont(SmallFont());
  c.SetBkMode(ui::BkMode::Transparent);
  c.TextOut(0, 0, "Hi");
  EXPECT_EQ(ToArt(img), (Art{"#...#...#...", "#...#.......", "#...#..##...", "#####...#...", "#...#...#...",
                             "#...#...#...", "#...#..###..", "............"}));
  EXPECT_EQ(c.MeasureText("Hi"), (ui::Size{12, 8}));
  // The Latin letter takes a cell of 6 and the other character one of 12, which gives 18.
  EXPECT_EQ(c.MeasureText("中a"), (ui::Size{18, 8}));
}

TEST(Canvas, TextAlignsAndClipsInItsRectangle) {
  ui::Image img(10, 12);
  ui::Canvas c(img);
  c.SetFont(SmallFont());
  c.SetBkMode(ui::BkMode::Transparent);
  // The cell is 6 by 8, so centring shifts it by (10-6)/2 = 2 and (12-8)/2 = 2. The glyph's dot is
  // in its column 2 and lands at x = 4.
  c.DrawText("i", ui::Rect{0, 0, 10, 12}, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
  EXPECT_EQ(ToArt(img),
            (Art{"..........", "..........", "....#.....", "..........", "...##.....", "....#.....",
                 "....#.....", "....#.....", "...###....", "..........", "..........", ".........."}));

  ui::Image clip(12, 8);
  ui::Canvas cc(clip);
  cc.SetFont(SmallFont());
  cc.SetBkMode(ui::BkMode::Transparent);
  // The image is wider than the rectangle, so it is the rectangle that cuts the text: the second H
  // starts at x = 6 and keeps just columns 6 and 7.
  cc.DrawText("HH", ui::Rect{0, 0, 8, 8}, ui::DT_LEFT);
  EXPECT_EQ(ToArt(clip)[0], "#...#.#.....");
  EXPECT_EQ(ToArt(clip)[3], "#####.##....");
}

TEST(Canvas, OtherCodePointsDrawAPlaceholderBoxAndOpaqueTextFillsItsCell) {
  ui::Image img(13, 8);
  ui::Canvas c(img);
  c.SetFont(SmallFont());
  c.SetBkMode(ui::BkMode::Opaque);
  c.SetBkColor(kRed);
  // The box is 11 by 7 inside a cell of 12 by 8. The spare column and row take the background
  // colour, while image column 12 lies outside the cell and stays white.
  c.TextOut(0, 0, "中");
  EXPECT_EQ(ToArt(img), (Art{"###########r.", "#rrrrrrrrr#r.", "#rrrrrrrrr#r.", "#rrrrrrrrr#r.",
                             "#rrrrrrrrr#r.", "#rrrrrrrrr#r.", "###########r.", "rrrrrrrrrrrr."}));
  // Broken UTF-8 is drawn as placeholders, never read past the end.
  EXPECT_EQ(ui::DecodeUtf8("a\xE4\xB8"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
}

TEST(Canvas, ImagesStretchAndGradientsBlend) {
  ui::Image src(2, 2);
  src.SetPixel(0, 0, kRed);
  src.SetPixel(1, 0, kBlue);
  src.SetPixel(0, 1, kGreen);
  src.SetPixel(1, 1, ui::kBlack);
  ui::Image img(5, 4);
  ui::Canvas c(img);
  // Scaling by two repeats each source pixel as a 2 by 2 block without mixing neighbours; a mixed
  // colour would read as '?'.
  c.DrawImage(src, ui::Rect{0, 0, 4, 4});
  EXPECT_EQ(ToArt(img), (Art{"rrbb.", "rrbb.", "gg##.", "gg##."}));

  ui::Image g(1, 3);
  ui::Canvas gc(g);
  // The blend runs from top to bottom and reaches the end colour in the last row. The middle row
  // is half of 255, cut down to 127.
  gc.GradientFill({0, 0, 1, 3}, ui::kBlack, ui::kWhite);
  EXPECT_EQ(g.Pixel(0, 0), ui::kBlack);
  EXPECT_EQ(g.Pixel(0, 1), (ui::Color{127, 127, 127}));
  EXPECT_EQ(g.Pixel(0, 2), ui::kWhite);
}

// Windows paint through the same canvas: children at their offset, clipped to their rectangle.
class Painting : public uitest::UiTest {};

TEST_F(Painting, RenderPaintsChildrenInTheirRectangles) {
  ui::Dialog host("host", {8, 4});
  host.SetBackground(ui::kWhite);
  host.Create(nullptr);
  auto& child = host.Add<ui::Window>(1, ui::Rect{2, 1, 5, 3});
  // Coordinates are relative to the child, and the oversized rectangle shows that painting can't
  // leave its 3 by 2 area.
  child.BindPaint([](ui::Canvas& c) { c.FillRect({-10, -10, 100, 100}, kBlue); });
  EXPECT_TRUE(child.OwnerDrawn());
  EXPECT_EQ(ToArt(ui::Headless::Render(host)), (Art{"........", "..bbb...", "..bbb...", "........"}));
}

TEST(Canvas, ImagesRoundTripThroughPpm) {
  ui::Image img(3, 2, kGreen);
  // One odd pixel in a picture that is not square makes swapped axes or a wrong row order visible.
  img.SetPixel(2, 1, kRed);
  const std::string path = ::testing::TempDir() + "/canvas_roundtrip.ppm";
  ASSERT_TRUE(img.SavePpm(path));
  EXPECT_EQ(ui::Image::LoadPpm(path), img);
  EXPECT_TRUE(ui::Image::LoadPpm(path + ".missing").IsNull());
}

}  // namespace
