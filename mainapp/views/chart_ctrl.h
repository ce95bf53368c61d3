// CChartCtrl: the bar chart of the ink statistics page. Ten pseudo-three-dimensional bars, one per
// ink channel (K, C, M, Y, Lc, Lm, Ly, Lk, W, V), each scaled against one maximum and labelled with its
// share of the maximum, its millilitres, its channel name and the shares of large, middle and small
// drops. Not a window: its owner gives it a rectangle in its own client coordinates and lets it draw
// into the owner's canvas during the owner's paint, with the canvas's font and text colour.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/canvas.h"
#include "ui/types.h"

struct CChartItem {
  double value = 0.0;  // millilitres
  ui::Color front{}, top{}, side{};
  std::uint64_t large = 0, middle = 0, small = 0;  // drop counts
};

class CChartCtrl {
 public:
  static constexpr int kItemCount = 10;
  static constexpr int kLabelRowHeight = 12;
  // A full bar is lowered by this much to leave room for its two texts above it.
  static constexpr int kFullBarDrop = 32;

  CChartCtrl() = default;
  static std::unique_ptr<CChartCtrl> CreateObject() { return std::make_unique<CChartCtrl>(); }

  void SetRect(const ui::Rect& area) { m_rcArea = area; }
  void SetMaximum(double maximum) { m_dbMaximum = maximum; }
  // Value and counts of one item (index 0 to 9; others are ignored); its colours stay.
  void SetItem(int index, double value, std::uint64_t large, std::uint64_t middle, std::uint64_t small);
  // Keeps the order, zeroes every item and colours the bars by the order (channel names stay).
  void SetColorOrder(int order);
  void Draw(ui::Canvas& canvas) const;

  const ui::Rect& Area() const { return m_rcArea; }
  double Maximum() const { return m_dbMaximum; }
  int ColorOrder() const { return m_nColorOrder; }
  int Depth() const { return m_nDepth; }
  const CChartItem& Item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
  static const char* ChannelName(int index);

  // Where bar i stands: its left edge, slot and bar widths, top edge, base line and share (0 to 1).
  struct Bar {
    int x = 0;
    int slot = 0;
    int width = 0;
    int top = 0;
    int base = 0;
    double ratio = 1.0;
  };
  Bar Layout(int index) const;
  // The texts of bar i: share, value and the three drop shares.
  std::string ShareText(int index) const;
  std::string ValueText(int index) const;
  std::string DropShareText(int index, int row) const;  // row 0 large ("max:"), 1 middle, 2 small

 private:
  void DrawBars(ui::Canvas& canvas) const;
  void DrawFrame(ui::Canvas& canvas) const;

  ui::Rect m_rcArea{};
  int m_nColorOrder = 0;
  int m_nDepth = 14;
  double m_dbMaximum = 0.0;
  std::array<CChartItem, kItemCount> m_items{};
};
