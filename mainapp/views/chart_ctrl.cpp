// The ink statistics chart (see chart_ctrl.h).
#include "mainapp/views/chart_ctrl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/locale_free.h"

namespace {

// Turns ten ink items into a drawing in the owner's canvas. SetColorOrder comes before SetItem,
// because it zeroes the items as well as colouring them; the rectangle and the maximum are set
// apart from both. Draw then asks Layout for a bar's geometry and fills the front, top and side
// faces with their texts, and DrawFrame puts the outline over the result. Nothing is cached:
// Layout and the text methods work from the members at the time of the call, so a later change
// shows at the next Draw.
struct BarColours {
  std::uint32_t front, top, side;  // 0x00BBGGRR
};

constexpr BarColours kBlack{0x464646, 0x242424, 0x000000};
constexpr BarColours kCyan{0xEBA800, 0x996600, 0x886000};
constexpr BarColours kMagenta{0x7000E3, 0x500099, 0x450083};
constexpr BarColours kYellow{0x00F4F8, 0x00A4A7, 0x008E91};
// Items 4 to 9 keep their colours whatever the order.
constexpr BarColours kFixed[6] = {{0xF3CF8D, 0xA38A5D, 0x8E7750}, {0xBC9FF5, 0x7E6AA4, 0x6D5B8E},
                                  {0x9DF9FF, 0x68A8AB, 0x599194}, {0x959595, 0x7C7C7C, 0x636363},
                                  {0xFFFFFF, 0xFAFAFA, 0xD2D2D2}, {0xFFFFFF, 0xF0F0F0, 0xD2D2D2}};

// Items of black, cyan, magenta and yellow by colour order.
struct OrderItems {
  // Item indexes, not colours: {3, 2, 1, 0} puts yellow on item 0 and black on item 3.
  int black, cyan, magenta, yellow;
};
// Orders 1 and 4 give yellow, magenta, cyan, black from item 0 up, and orders 2 and 5 give cyan,
// magenta, yellow, black. Any other number, 0 included, falls back to black first.
OrderItems ItemsOf(int order) {
  switch (order) {
    case 1:
    case 4:
      return {3, 2, 1, 0};
    case 2:
    case 5:
      return {3, 0, 1, 2};
    default:
      return {0, 1, 2, 3};
  }
}

// Indexed by item number alone, so the colour order does not move a name.
constexpr const char* kNames[CChartCtrl::kItemCount] = {"K", "C", "M", "Y", "Lc", "Lm", "Ly", "Lk", "W", "V"};

}  // namespace

const char* CChartCtrl::ChannelName(int index) {
  return index >= 0 && index < kItemCount ? kNames[index] : "";
}

void CChartCtrl::SetItem(int index, double value, std::uint64_t large, std::uint64_t middle,
                         std::uint64_t small) {
  if (index < 0 || index >= kItemCount) return;
  CChartItem& item = m_items[static_cast<std::size_t>(index)];
  item.value = value;
  item.large = large;
  item.middle = middle;
  item.small = small;
}

void CChartCtrl::SetColorOrder(int order) {
  m_nColorOrder = order;
  auto paint = [this](int index, const BarColours& c) {
    CChartItem& item = m_items[static_cast<std::size_t>(index)];
    item.front = ui::Color::FromRef(c.front);
    item.top = ui::Color::FromRef(c.top);
    item.side = ui::Color::FromRef(c.side);
  };
  // Values and counts go back to zero here, so figures set before this call are lost and SetItem
  // has to follow it.
  for (CChartItem& item : m_items) {
    item.value = 0.0;
    item.large = item.middle = item.small = 0;
  }
  const OrderItems at = ItemsOf(order);
  paint(at.black, kBlack);
  paint(at.cyan, kCyan);
  paint(at.magenta, kMagenta);
  paint(at.yellow, kYellow);
  for (int i = 0; i < 6; ++i) paint(4 + i, kFixed[i]);
}

// A bar's pitch is slot plus depth. With an area 1000 wide and depth 14 the slot is 86, the front
// face 72, and bar 2 starts 200 right of the area's left edge. The index is not checked here.
CChartCtrl::Bar CChartCtrl::Layout(int index) const {
  Bar b;
  const int depth = m_nDepth;
  b.slot = m_rcArea.Width() / 10 - depth;
  b.width = b.slot - depth;
  b.x = m_rcArea.left + index * b.slot + index * depth;
  // The area's height is the base line's y: with the page's area, whose top lies below the page's
  // top, the four label rows stay inside the area.
  b.base = m_rcArea.Height();
  const double value = m_items[static_cast<std::size_t>(index)].value;
  // Without a positive maximum there is nothing to divide by and the share stays 1, so the bars
  // are drawn full.
  double r = 1.0;
  if (m_dbMaximum > 0.0) r = std::min(value / m_dbMaximum, 1.0);
  if (!(r >= 0.0)) r = 0.0;  // a negative or undefined share draws no bar
  b.ratio = r;
  // The depth is kept free for the slanted top face. With area top 50, base 300 and depth 14, a
  // share of 0.5 gives 300 - 118 = 182.
  b.top = b.base - static_cast<int>((b.base - m_rcArea.top - depth) * r);
  // In the same area a full bar would end at 64; lowered to 96, its upper text starts at 96 - 14 -
  // 32 = 50, just the area's top. The exact comparison works because std::min hands back the
  // literal 1.0.
  if (r == 1.0) b.top += kFullBarDrop;
  return b;
}

std::string CChartCtrl::ShareText(int index) const {
  // The cast cuts off the fraction, so a share of 0.999 reads 99% and 100% needs a full bar.
  return localefree::FormatInt(static_cast<std::int64_t>(Layout(index).ratio * 100)) + "%";
}

std::string CChartCtrl::ValueText(int index) const {
  return localefree::FormatFixed(m_items[static_cast<std::size_t>(index)].value, 4);
}

std::string CChartCtrl::DropShareText(int index, int row) const {
  static constexpr const char* kPrefix[3] = {"max:", "mid:", "min:"};
  const CChartItem& item = m_items[static_cast<std::size_t>(index)];
  const std::uint64_t counts[3] = {item.large, item.middle, item.small};
  // The counts become doubles before they are added, so the sum cannot wrap at 64 bits.
  const double total =
      static_cast<double>(item.large) + static_cast<double>(item.middle) + static_cast<double>(item.small);
  // Counts of 1, 1 and 2 give 25, 25 and 50; an item without drops gives 0 instead of dividing by
  // zero. The row must be 0 to 2.
  const double share = total > 0.0 ? static_cast<double>(counts[row]) * 100.0 / total : 0.0;
  return std::string(kPrefix[row]) + localefree::FormatFixed(share, 2) + "%";
}

void CChartCtrl::Draw(ui::Canvas& canvas) const {
  DrawBars(canvas);
  DrawFrame(canvas);
}

void CChartCtrl::DrawBars(ui::Canvas& canvas) const {
  const int depth = m_nDepth;
  const int L = kLabelRowHeight;
  // Without a pen the faces get no outline and meet edge to edge.
  canvas.SetNullPen();
  for (int i = 0; i < kItemCount; ++i) {
    const CChartItem& item = m_items[static_cast<std::size_t>(i)];
    const Bar b = Layout(i);
    const int x = b.x, y = b.top, H = b.base, S = b.slot, B = b.width;
    canvas.FillRect({x, y, x + B, H}, item.front);
    canvas.SetBrush(item.top);
    canvas.Polygon({{x, y}, {x + depth, y - depth}, {x + B + depth, y - depth}, {x + B, y}});
    const unsigned centred = ui::DT_CENTER | ui::DT_SINGLELINE;
    // The top face reaches up to y - depth, so the two text rows of 16 start above it and do not
    // cover it.
    canvas.DrawText(ShareText(i), ui::Rect{x, y - depth - 32, x + S, y - depth - 16}, centred);
    canvas.DrawText(ValueText(i), ui::Rect{x, y - depth - 16, x + S, y - depth}, centred);
    canvas.DrawText(ChannelName(i), ui::Rect{x, H, x + S, H + L - 1}, centred);
    const unsigned row = ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE;
    for (int k = 0; k < 3; ++k)
      canvas.DrawText(DropShareText(i, k), ui::Rect{x, H + (k + 1) * L, x + S, H + (k + 2) * L - 1}, row);
    // The side face is as wide as the depth and ends at x + S, which leaves a gap of one depth
    // before the next bar.
    canvas.SetBrush(item.side);
    canvas.Polygon({{x + B, y}, {x + B + depth, y - depth}, {x + B + depth, H - depth}, {x + B, H}});
  }
  canvas.SetPen(ui::kBlack);  // the null pen ends with the bars
}

void CChartCtrl::DrawFrame(ui::Canvas& canvas) const {
  const int d = m_nDepth;
  const ui::Rect& a = m_rcArea;
  canvas.SetPen(ui::Color::FromRef(0x808080), 1);
  // The area's outline with its top-left and bottom-right corners cut by the depth.
  canvas.Polyline({{a.left + d, a.top},
                   {a.right, a.top},
                   {a.right, a.bottom - d},
                   {a.right - d, a.bottom},
                   {a.left, a.bottom},
                   {a.left, a.top + d},
                   {a.left + d, a.top}});
}
