// The ink chart on canvas pixels: bar geometry, full bars, the texts above and below the bars.
#include "mainapp/views/chart_ctrl.h"

#include <gtest/gtest.h>

#include "ui/canvas.h"
#include "ui/image.h"

namespace {

// Builds a chart, asks Layout for the geometry it intends, draws it into an image and compares
// pixels at the places the geometry names. Chart() fixes the area and the maximum, so the expected
// numbers can be worked out by hand. Drawn renders in its constructor, so items must be set before
// it is made.
constexpr ui::Color kGround{0xF5, 0xF5, 0xF5};

struct Drawn {
  ui::Image image{1000, 520, kGround};
  explicit Drawn(const CChartCtrl& chart) {
    ui::Canvas c(image);
    c.SetBkMode(ui::BkMode::Transparent);
    chart.Draw(c);
  }
  // Whether text is drawn in r as the chart draws its texts. The rectangle's first row and column are
  // left out: the frame's outline may run there.
  bool Shows(const std::string& text, const ui::Rect& r, unsigned format) const {
    // The reference holds the text alone on the bare ground, so a match also proves that no other
    // part of the chart runs through the rectangle.
    ui::Image ref(image.Width(), image.Height(), kGround);
    ui::Canvas c(ref);
    c.SetBkMode(ui::BkMode::Transparent);
    c.DrawText(text, r, format);
    const ui::Rect inner{r.left + 1, r.top + 1, r.right, r.bottom};
    return image.Crop(inner) == ref.Crop(inner);
  }
};

CChartCtrl Chart(double maximum) {
  CChartCtrl chart;
  chart.SetColorOrder(0);
  chart.SetRect({0, 100, 1000, 400});  // the base line lies at the area's height, 300
  chart.SetMaximum(maximum);
  return chart;
}

constexpr unsigned kCentred = ui::DT_CENTER | ui::DT_SINGLELINE;
constexpr unsigned kRow = ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE;

TEST(ChartCtrl, AThousandPixelAreaGivesSlotsOf86AndBarsOf72) {
  const CChartCtrl chart = Chart(1.0);
  const CChartCtrl::Bar b0 = chart.Layout(0), b1 = chart.Layout(1);
  EXPECT_EQ(b0.slot, 86);
  EXPECT_EQ(b0.width, 72);
  EXPECT_EQ(b1.x, 100);  // slot plus depth
  const Drawn d(chart);
  // A zero value: no front face, the top face lies on the base line.
  const ui::Color cyanTop = chart.Item(1).top;
  // Column 136 is the middle of bar 1 (100 plus half of 72), and row 299 is the last one above the
  // base line.
  EXPECT_EQ(d.image.Pixel(100 + 36, 299), cyanTop);
  EXPECT_EQ(d.image.Pixel(99, 299), kGround);
}

TEST(ChartCtrl, AMaximumOfZeroDrawsFullBarsLabelledHundredPercentThirtyTwoPixelsLower) {
  CChartCtrl chart = Chart(0.0);
  const CChartCtrl::Bar b = chart.Layout(3);
  EXPECT_EQ(b.ratio, 1.0);
  // The tallest bar is 186 pixels, so its top would be 300 - 186 = 114; moved down by 32 it is
  // 146.
  EXPECT_EQ(b.top, 300 - (300 - 100 - 14) + 32);
  const Drawn d(chart);
  const ui::Color yellow = chart.Item(3).front;
  EXPECT_EQ(d.image.Pixel(b.x, b.top), yellow);
  EXPECT_EQ(d.image.Pixel(b.x + b.width - 1, 299), yellow);
  EXPECT_EQ(d.image.Pixel(b.x + b.width, 290), chart.Item(3).side);
  EXPECT_EQ(d.image.Pixel(b.x + 1, b.top - 1), chart.Item(3).top);
  // Two text rows of 16 pixels stand above the 14 pixels of the top face. With the top at 146 the
  // share lies in rows 100 to 115 and the value in rows 116 to 131.
  EXPECT_TRUE(d.Shows("100%", {b.x, b.top - 14 - 32, b.x + b.slot, b.top - 14 - 16}, kCentred));
  EXPECT_TRUE(d.Shows("0.0000", {b.x, b.top - 14 - 16, b.x + b.slot, b.top - 14}, kCentred));
  EXPECT_TRUE(d.Shows("Y", {b.x, 300, b.x + b.slot, 311}, kCentred));
}

TEST(ChartCtrl, ZeroCountsShowZeroSharesAndOtherCountsTheirShares) {
  CChartCtrl chart = Chart(10.0);
  // The counts add up to 4, hence shares of 25, 25 and 50 percent. The value 5 of a maximum of 10
  // gives half a bar.
  chart.SetItem(8, 5.0, 1, 1, 2);
  const Drawn d(chart);
  const CChartCtrl::Bar k = chart.Layout(0), w = chart.Layout(8);
  const char* zero[3] = {"max:0.00%", "mid:0.00%", "min:0.00%"};
  const char* shares[3] = {"max:25.00%", "mid:25.00%", "min:50.00%"};
  for (int row = 0; row < 3; ++row) {
    // The rows are 12 pixels apart and start one row below the base line for the name: 312 to 323,
    // 324 to 335, 336 to 347, the last of each being the exclusive bottom.
    const int top = 300 + (row + 1) * 12, bottom = 300 + (row + 2) * 12 - 1;
    EXPECT_TRUE(d.Shows(zero[row], {k.x, top, k.x + k.slot, bottom}, kRow)) << row;
    EXPECT_TRUE(d.Shows(shares[row], {w.x, top, w.x + w.slot, bottom}, kRow)) << row;
  }
  EXPECT_TRUE(d.Shows("50%", {w.x, w.top - 14 - 32, w.x + w.slot, w.top - 14 - 16}, kCentred));
  // Half of 186 is 93, so the top is 207; a bar that is not full is not moved down.
  EXPECT_EQ(w.top, 300 - static_cast<int>(186 * 0.5));
}

TEST(ChartCtrl, AValueAboveTheMaximumIsAFullBarWithItsValue) {
  CChartCtrl chart = Chart(1.0);
  chart.SetItem(2, 2.5, 0, 0, 0);
  const CChartCtrl::Bar b = chart.Layout(2);
  EXPECT_EQ(b.ratio, 1.0);
  // The same 146 as for a maximum of zero: the ratio is held at 1.0 and the 32 pixels apply here
  // too, while the label keeps the true 2.5000.
  EXPECT_EQ(b.top, 146);
  const Drawn d(chart);
  EXPECT_TRUE(d.Shows("100%", {b.x, b.top - 46, b.x + b.slot, b.top - 30}, kCentred));
  EXPECT_TRUE(d.Shows("2.5000", {b.x, b.top - 30, b.x + b.slot, b.top - 14}, kCentred));
}

TEST(ChartCtrl, ColourOrdersMoveTheFourProcessColours) {
  struct Row {
    int order;
    int black, cyan, magenta, yellow;
  };
  // Orders 0, 3 and 9 keep black, cyan, magenta, yellow; 1 and 4 reverse them; 2 and 5 put cyan
  // first and black last.
  for (const Row& r : {Row{0, 0, 1, 2, 3}, Row{3, 0, 1, 2, 3}, Row{9, 0, 1, 2, 3}, Row{1, 3, 2, 1, 0},
                       Row{4, 3, 2, 1, 0}, Row{2, 3, 0, 1, 2}, Row{5, 3, 0, 1, 2}}) {
    CChartCtrl chart;
    chart.SetItem(0, 3.0, 1, 2, 3);
    // Choosing an order also resets the items, so the 3.0 set just before is gone. Values have to
    // be set after the order.
    chart.SetColorOrder(r.order);
    EXPECT_EQ(chart.Item(0).value, 0.0);
    EXPECT_EQ(chart.Item(r.black).front, ui::Color::FromRef(0x464646)) << r.order;
    // The low byte is red, as in a COLORREF: 0xEBA800 is red 0, green 0xA8, blue 0xEB.
    EXPECT_EQ(chart.Item(r.cyan).front, ui::Color::FromRef(0xEBA800)) << r.order;
    EXPECT_EQ(chart.Item(r.magenta).front, ui::Color::FromRef(0x7000E3)) << r.order;
    EXPECT_EQ(chart.Item(r.yellow).top, ui::Color::FromRef(0x00A4A7)) << r.order;
    EXPECT_EQ(chart.Item(9).top, ui::Color::FromRef(0xF0F0F0));
  }
}

}  // namespace
