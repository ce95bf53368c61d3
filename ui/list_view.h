// The report list: columns with caption, width and alignment; rows of cell texts with item data and
// per-cell colours; single or multiple selection with a selection mark; hit tests and sub-item
// rectangles for in-place editors.
//
// Unlike the other selection controls, a row's state change notifies ItemChanged also when the program
// makes it, as the system's list control does; clicks notify ItemClick after the selection changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/window.h"

namespace ui {

inline constexpr unsigned LVIS_FOCUSED = 0x1;
inline constexpr unsigned LVIS_SELECTED = 0x2;

struct ListHit {
  int row = -1;     // -1: not on a row
  int column = -1;  // -1: right of the last column
  bool onHeader = false;
};

class ListView : public Window {
 public:
  ListView() : Window(Kind::ListView) {}

  // --- columns ---
  int InsertColumn(int index, std::string caption, Align align = Align::Left, int width = 80);
  bool DeleteColumn(int index);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  std::string GetColumnCaption(int index) const;
  bool SetColumnCaption(int index, std::string caption);
  int GetColumnWidth(int index) const;
  bool SetColumnWidth(int index, int width);
  Align GetColumnAlign(int index) const;

  // --- rows ---
  int InsertItem(int index, std::string text);  // index -1 or past the end appends; returns the row
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  std::string GetItemText(int row, int column) const;
  bool SetItemText(int row, int column, std::string text);
  bool SetItemData(int row, std::intptr_t data);
  std::intptr_t GetItemData(int row) const;

  // Per-cell colours; unset cells use the list's colours. Subclasses may override the lookups.
  void SetCellColors(int row, int column, std::optional<Color> text, std::optional<Color> back);
  virtual Color CellTextColor(int row, int column) const;
  virtual Color CellBackColor(int row, int column) const;
  void SetTextColor(Color c) {
    textColor_ = c;
    Invalidate();
  }
  Color TextColor() const { return textColor_; }

  // --- styles ---
  void SetFullRowSelect(bool on) {
    fullRow_ = on;
    NotifyFace(Change::Style);
  }
  bool FullRowSelect() const { return fullRow_; }
  void SetGridLines(bool on) {
    grid_ = on;
    NotifyFace(Change::Style);
  }
  bool GridLines() const { return grid_; }
  void SetSingleSelection(bool on) { single_ = on; }
  bool SingleSelection() const { return single_; }
  void SetRowHeight(int h) { rowHeight_ = std::max(1, h); }
  int RowHeight() const { return rowHeight_; }
  static constexpr int kHeaderHeight = 24;

  // --- selection (program changes notify ItemChanged) ---
  unsigned GetItemState(int row, unsigned mask) const;
  bool SetItemState(int row, unsigned state, unsigned mask);  // row -1: every row
  int GetSelectedCount() const;
  std::vector<int> SelectedRows() const;
  int GetNextSelected(int after) const;  // first selected row after `after` (-1 for the first)
  int GetSelectionMark() const { return mark_; }
  int SetSelectionMark(int row);
  bool EnsureVisible(int row);
  int GetTopIndex() const { return top_; }
  int CountPerPage() const;

  // --- geometry ---
  ListHit HitTest(Point client) const;
  // Cell rectangle in client coordinates; column 0 of a row is the whole row unless asked for the
  // label only (as the system's list reports it).
  std::optional<Rect> SubItemRect(int row, int column) const;
  std::optional<Rect> ItemRect(int row) const;
  Rect HeaderItemRect(int column) const;

  // --- user actions ---
  // A left click: selection by the modifier rules, ItemChanged for each changed row, then ItemClick.
  void UserClick(int row, int column, unsigned mods = kNoMods);
  void UserDoubleClick(int row, int column);
  // Selects the row if it was not selected, notifies ItemRightClick, then opens the context menu.
  void UserRightClick(int row, int column);
  void UserColumnClick(int column);
  void UserResizeColumn(int column, int width);  // HeaderChanging, then the width changes
  bool OnKeyDown(const Message& m) override;     // Up/Down/Home/End move the selection
  void OnMouse(const Message& m) override;
  void OnPaint(Canvas& canvas) override;

 private:
  struct Column {
    std::string caption;
    Align align = Align::Left;
    int width = 80;
  };
  struct Cell {
    std::string text;
    std::optional<Color> text_color, back_color;
  };
  struct Row {
    std::vector<Cell> cells;
    std::intptr_t data = 0;
    unsigned state = 0;
  };
  void ChangeState(int row, unsigned state, unsigned mask);
  Notification RowNotification(Notify code, int row, int column) const;

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  bool fullRow_ = false;
  bool grid_ = false;
  bool single_ = false;
  int rowHeight_ = 20;
  int mark_ = -1;
  int top_ = 0;
  Color textColor_ = kBlack;
};

}  // namespace ui
