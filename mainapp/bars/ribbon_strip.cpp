// The ribbon's picture strips (see ribbon_strip.h).
#include "mainapp/bars/ribbon_strip.h"

#include <vector>

#include "ui/canvas.h"

namespace lumvexbars {

namespace {

using ui::Color;
using ui::Point;
using ui::Rect;

// The default outline colour: Box, Shape and Disc select it as their pen, and Thick puts it back
// after drawing in a colour of its own.
constexpr Color kInk{40, 40, 48};

// One picture in the cell whose top left is (x0, 0).
class Painter {
 public:
  Painter(ui::Canvas& c, int x0, bool flat) : c_(c), x0_(x0), flat_(flat) {}

  // Pictures are written in cell coordinates from 0 to 32. Only x is shifted, because the strip is
  // a single row of cells and y is the same in both systems.
  Point P(int x, int y) const { return {x0_ + x, y}; }
  Rect R(int l, int t, int r, int b) const { return {x0_ + l, t, x0_ + r, b}; }

  // The glossy set lies on a rounded, shaded tile; the flat one on nothing.
  void Tile(Color base) {
    if (flat_) return;
    c_.GradientFill(R(2, 2, 30, 30), Lighter(base, 70), base, true);
    c_.FrameRect(R(2, 2, 30, 30), Darker(base, 60));
    c_.FillRect(R(4, 4, 28, 12), Lighter(base, 110));
  }
  // The glossy highlight covers the top third inside the outline. The box 3, 12, 29, 24 gets rows
  // 13 to 15; one only 3 pixels high, such as the printer's green light, gets none, since top and
  // bottom both come to t + 1.
  void Box(int l, int t, int r, int b, Color fill) {
    c_.SetPen(kInk);
    c_.SetBrush(fill);
    c_.Rectangle(R(l, t, r, b));
    if (!flat_) c_.FillRect(R(l + 1, t + 1, r - 1, t + (b - t) / 3), Lighter(fill, 60));
  }
  // Takes the points by value because it shifts them in place. They must be plain cell
  // coordinates: points that already went through P would be shifted twice.
  void Shape(std::vector<Point> pts, Color fill) {
    for (Point& p : pts) p.x += x0_;
    c_.SetPen(kInk);
    c_.SetBrush(fill);
    c_.Polygon(pts);
  }
  // The highlight is a second ellipse over the middle half of the width and the upper half of the
  // height, drawn with no pen so that it has no outline. For 3, 3, 29, 29 it spans 9 to 23 across
  // and 5 to 16 down.
  void Disc(int l, int t, int r, int b, Color fill) {
    c_.SetPen(kInk);
    c_.SetBrush(fill);
    c_.Ellipse(R(l, t, r, b));
    if (!flat_) {
      c_.SetNullPen();
      c_.SetBrush(Lighter(fill, 80));
      c_.Ellipse(R(l + (r - l) / 4, t + 2, r - (r - l) / 4, t + (b - t) / 2));
    }
  }
  void Thick(Point a, Point b, Color color, int width) {
    c_.SetPen(color, width);
    c_.Line(P(a.x, a.y), P(b.x, b.y));
    c_.SetPen(kInk);
  }
  void Letter(const char* text, int l, int t, int r, int b, Color color) {
    c_.SetBkMode(ui::BkMode::Transparent);
    c_.SetTextColor(color);
    ui::Font f;
    f.height = 10;
    f.weight = 700;
    c_.SetFont(f);
    c_.DrawText(text, R(l, t, r, b), ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
  }
  // An arrow pointing by (dx, dy) from the cell's middle.
  void Arrow(int dx, int dy, Color fill) {
    // Turns a point given along and across the arrow into cell coordinates. Exactly one of dx and
    // dy must be 1 or -1 and the other 0; otherwise the outline collapses to a point or a line.
    // Pointing left (-1, 0), the tip (12, 0) lands on (4, 16); pointing down (0, 1), on (16, 28).
    // The mirroring that some directions bring does not show, as the outline is symmetric across
    // its axis.
    auto rot = [&](int along, int across) {
      return Point{16 + along * dx + across * dy, 16 + along * dy + across * dx};
    };
    Shape({rot(12, 0), rot(1, 10), rot(1, 4), rot(-11, 4), rot(-11, -4), rot(1, -4), rot(1, -10)}, fill);
  }
  // Moves each channel the share by/255 of its way to white: 0 leaves it, 255 gives 255. A channel
  // of 150 with by = 70 becomes 150 + 105 * 70 / 255 = 178. With by from 0 to 255 the result fits
  // a byte.
  static Color Lighter(Color c, int by) {
    auto up = [by](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) * by / 255); };
    return {up(c.r), up(c.g), up(c.b)};
  }
  // The counterpart towards black: a channel of 150 with by = 60 becomes 150 * 195 / 255 = 114.
  static Color Darker(Color c, int by) {
    auto down = [by](std::uint8_t v) { return static_cast<std::uint8_t>(v * (255 - by) / 255); };
    return {down(c.r), down(c.g), down(c.b)};
  }

 private:
  ui::Canvas& c_;
  int x0_;
  bool flat_;
};

constexpr Color kBlue{52, 120, 210}, kGreen{60, 170, 80}, kRed{215, 50, 45}, kAmber{240, 170, 30},
    kGrey{150, 155, 165}, kPaper{250, 250, 245}, kTeal{30, 160, 170};

// The order makes the overlap: the body covers the foot of the upper sheet, and the lower sheet
// covers the front of the body. It draws no tile, so the caller lays one first if the picture
// needs it.
void Printer(Painter& p) {
  p.Box(8, 4, 24, 13, kPaper);
  p.Box(3, 12, 29, 24, kGrey);
  p.Box(8, 20, 24, 29, kPaper);
  p.Box(23, 15, 26, 18, kGreen);
}

void Home(Painter& p, const char* axis) {
  p.Tile(kGrey);
  p.Shape({{16, 3}, {29, 15}, {25, 15}, {25, 29}, {7, 29}, {7, 15}, {3, 15}}, kAmber);
  p.Letter(axis, 8, 15, 25, 29, kInk);
}

// The index is the picture's place in the strip, so reordering the cases changes which picture a
// button shows. An index without a case leaves the cell as plain background.
void Picture(Painter& p, int index, bool flat) {
  switch (index) {
    case 0:
      // In the flat set pictures 0 and 1 come out the same, because Tile draws nothing there.
      if (flat) {
        Printer(p);
        break;
      }
      p.Tile(kAmber);
      p.Shape({{3, 8}, {12, 8}, {15, 11}, {29, 11}, {29, 27}, {3, 27}}, kAmber);
      p.Shape({{3, 27}, {8, 15}, {31, 15}, {27, 27}}, Painter::Lighter(kAmber, 80));
      break;
    case 1:
      p.Tile(kBlue);
      Printer(p);
      break;
    case 2:
      p.Tile(kRed);
      p.Disc(3, 3, 29, 29, kRed);
      p.Thick({10, 10}, {22, 22}, ui::kWhite, 4);
      p.Thick({22, 10}, {10, 22}, ui::kWhite, 4);
      break;
    case 3:
      p.Tile(kBlue);
      p.Box(8, 6, 14, 26, kBlue);
      p.Box(18, 6, 24, 26, kBlue);
      break;
    case 4:
      p.Tile(kGrey);
      p.Box(7, 3, 25, 29, kPaper);
      for (int i = 0; i < 4; ++i) p.Box(10 + i * 3, 8, 12 + i * 3, 14, i % 2 ? kRed : kBlue);
      p.Thick({10, 19}, {22, 19}, kGrey, 2);
      p.Thick({10, 23}, {19, 23}, kGrey, 2);
      break;
    case 5:
      p.Tile(kTeal);
      p.Thick({24, 4}, {15, 15}, {140, 90, 40}, 4);
      p.Shape({{11, 14}, {19, 20}, {12, 29}, {4, 25}}, kTeal);
      break;
    case 6:
      p.Tile(kBlue);
      p.Shape({{10, 4}, {16, 14}, {10, 20}, {4, 14}}, {0, 174, 239});
      p.Shape({{22, 8}, {28, 18}, {22, 24}, {16, 18}}, {236, 0, 140});
      p.Shape({{14, 16}, {20, 25}, {14, 30}, {8, 25}}, {255, 210, 0});
      break;
    case 7:
    case 8:
    case 9:
    case 10: {
      p.Tile(kGreen);
      const int dx = index == 7 ? -1 : index == 8 ? 1 : 0;
      // y grows downwards, so 9 with dy = 1 points down and 10 with dy = -1 points up.
      const int dy = index == 9 ? 1 : index == 10 ? -1 : 0;
      p.Arrow(dx, dy, kGreen);
      break;
    }
    case 11:
    case 12: {
      p.Tile(kGreen);
      p.Shape({{3, 22}, {7, 22}, {7, 26}, {25, 26}, {25, 22}, {29, 22}, {29, 30}, {3, 30}}, kGrey);
      const bool up = index == 11;
      // Both arrows share the head's base at y = 12. Upwards the tip is at 2 and the shaft runs
      // down to 22; downwards these two values change places. Either way the arrow ends above the
      // tray's floor, which starts at 26.
      const int tip = up ? 2 : 22, base = 12;
      p.Shape(
          {{16, tip}, {24, base}, {19, base}, {19, up ? 22 : 2}, {13, up ? 22 : 2}, {13, base}, {8, base}},
          kGreen);
      break;
    }
    case 13:
      Home(p, "X");
      break;
    case 14:
      Home(p, "Y");
      break;
    case 15:
      Home(p, "Z");
      break;
    case 16:
      p.Tile(kGreen);
      p.Shape({{9, 5}, {26, 16}, {9, 27}}, kGreen);
      break;
    case 17:
      p.Tile(kAmber);
      p.Box(2, 11, 30, 21, {245, 215, 120});
      // Ticks stand at x = 5, 9, 13 and so on to 29. Those at 5, 13, 21 and 29 leave remainder 5
      // and reach down to 17; the ones between stop at 14.
      for (int x = 5; x < 30; x += 4) p.Thick({x, 11}, {x, x % 8 == 5 ? 17 : 14}, kInk, 1);
      break;
    default:
      break;
  }
}

}  // namespace

ui::Color StripBackground(bool bFlat) { return bFlat ? Color{245, 245, 245} : Color{236, 240, 248}; }

ui::Image MakeRibbonStrip(bool bFlat) {
  ui::Image strip(kStripPictures * kStripCell, kStripCell, StripBackground(bFlat));
  ui::Canvas canvas(strip);
  for (int i = 0; i < kStripPictures; ++i) {
    // Confines each picture to its own cell, so an outline near the edge cannot spill into its
    // neighbour. Cell 3, for example, covers x from 96 up to 128.
    canvas.SetClip(Rect{i * kStripCell, 0, (i + 1) * kStripCell, kStripCell});
    Painter painter(canvas, i * kStripCell, bFlat);
    Picture(painter, i, bFlat);
  }
  return strip;
}

// Scales the whole strip in one step: 576 x 32 becomes 288 x 16, still 18 cells, now 16 pixels
// wide. Cell borders stay on whole pixels because the cell size is even.
ui::Image HalveStrip(const ui::Image& strip) {
  ui::Image small(strip.Width() / 2, strip.Height() / 2);
  ui::Canvas canvas(small);
  canvas.DrawImage(strip, small.Bounds());
  return small;
}

}  // namespace lumvexbars
