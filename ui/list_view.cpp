// Report list: columns, rows, cell colours, selection rules, geometry and hit tests.
#include "ui/list_view.h"

#include <algorithm>

#include "ui/canvas.h"
#include "ui/controls.h"

namespace ui {

// Keeps the columns and rows of a report list and turns mouse and key input into selection changes
// and notifications. OnMouse finds the cell with HitTest and OnKeyDown works from the focused row;
// both then call the user methods, which change row states through ChangeState, the one place that
// sends ItemChanged. Hit tests and painting rest on the same header height, row height and first
// shown row, top_. A notification can run code that deletes rows or the list itself, so Life() and
// the row count are looked at again after some sends.
int ListView::InsertColumn(int index, std::string caption, Align align, int width) {
  // Any index out of range, -1 included, means append.
  if (index < 0 || index > GetColumnCount()) index = GetColumnCount();
  columns_.insert(columns_.begin() + index, Column{std::move(caption), align, width});
  // A row may hold fewer cells than there are columns, and a missing cell reads as empty text.
  // Only rows reaching past index need a cell put in: with one cell, inserting column 0 moves its
  // text to column 1, while inserting column 1 leaves the row alone.
  for (Row& r : rows_)
    if (static_cast<int>(r.cells.size()) > index) r.cells.insert(r.cells.begin() + index, Cell{});
  NotifyFace(Change::Content);
  return index;
}

// The cells under the column go with it, so that later texts and colours stay below their own
// captions.
bool ListView::DeleteColumn(int index) {
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_.erase(columns_.begin() + index);
  for (Row& r : rows_)
    if (static_cast<int>(r.cells.size()) > index) r.cells.erase(r.cells.begin() + index);
  NotifyFace(Change::Content);
  return true;
}

std::string ListView::GetColumnCaption(int index) const {
  return index >= 0 && index < GetColumnCount() ? columns_[index].caption : std::string();
}

bool ListView::SetColumnCaption(int index, std::string caption) {
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_[index].caption = std::move(caption);
  NotifyFace(Change::Content);
  return true;
}

int ListView::GetColumnWidth(int index) const {
  return index >= 0 && index < GetColumnCount() ? columns_[index].width : 0;
}

bool ListView::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_[index].width = std::max(0, width);
  NotifyFace(Change::Content);
  return true;
}

Align ListView::GetColumnAlign(int index) const {
  return index >= 0 && index < GetColumnCount() ? columns_[index].align : Align::Left;
}

int ListView::InsertItem(int index, std::string text) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  Row r;
  // At least one cell is made even when the list has no columns yet, because the text goes into
  // cell 0.
  r.cells.resize(std::max<std::size_t>(1, columns_.size()));
  r.cells[0].text = std::move(text);
  rows_.insert(rows_.begin() + index, std::move(r));
  // The mark follows its row: with mark 2, inserting at 2 makes it 3. A mark of -1 is below any
  // index and stays.
  if (mark_ >= index) ++mark_;
  NotifyFace(Change::Content);
  return index;
}

bool ListView::DeleteItem(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  rows_.erase(rows_.begin() + row);
  // Deleting the marked row drops the mark; deleting one above it moves the mark up by one.
  if (mark_ == row)
    mark_ = -1;
  else if (mark_ > row)
    --mark_;
  // Keeps top_ on an existing row: with 10 rows and top_ 9, deleting one gives 8. An empty list
  // gives 0.
  top_ = std::min(top_, std::max(0, GetItemCount() - 1));
  NotifyFace(Change::Content);
  return true;
}

void ListView::DeleteAllItems() {
  rows_.clear();
  mark_ = -1;
  top_ = 0;
  NotifyFace(Change::Content);
}

std::string ListView::GetItemText(int row, int column) const {
  if (row < 0 || row >= GetItemCount() || column < 0) return {};
  const Row& r = rows_[row];
  return column < static_cast<int>(r.cells.size()) ? r.cells[column].text : std::string();
}

bool ListView::SetItemText(int row, int column, std::string text) {
  // Column 0 is accepted even without columns, matching the single cell InsertItem makes.
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount())) return false;
  Row& r = rows_[row];
  if (static_cast<int>(r.cells.size()) <= column) r.cells.resize(column + 1);
  r.cells[column].text = std::move(text);
  NotifyFace(Change::Content);
  return true;
}

bool ListView::SetItemData(int row, std::intptr_t data) {
  if (row < 0 || row >= GetItemCount()) return false;
  rows_[row].data = data;
  return true;
}

std::intptr_t ListView::GetItemData(int row) const {
  return row >= 0 && row < GetItemCount() ? rows_[row].data : 0;
}

// An empty optional removes the cell's own colour, so the lookups fall back to the list's. The row
// grows when it has no cell there yet.
void ListView::SetCellColors(int row, int column, std::optional<Color> text, std::optional<Color> back) {
  if (row < 0 || row >= GetItemCount() || column < 0) return;
  Row& r = rows_[row];
  if (static_cast<int>(r.cells.size()) <= column) r.cells.resize(column + 1);
  r.cells[column].text_color = text;
  r.cells[column].back_color = back;
  Invalidate();
}

Color ListView::CellTextColor(int row, int column) const {
  if (row >= 0 && row < GetItemCount() && column >= 0 && column < static_cast<int>(rows_[row].cells.size()))
    if (auto c = rows_[row].cells[column].text_color) return *c;
  return textColor_;
}

Color ListView::CellBackColor(int row, int column) const {
  if (row >= 0 && row < GetItemCount() && column >= 0 && column < static_cast<int>(rows_[row].cells.size()))
    if (auto c = rows_[row].cells[column].back_color) return *c;
  return Background();
}

unsigned ListView::GetItemState(int row, unsigned mask) const {
  return row >= 0 && row < GetItemCount() ? rows_[row].state & mask : 0;
}

Notification ListView::RowNotification(Notify code, int row, int column) const {
  Notification n = MakeNotification(code);
  n.row = row;
  n.column = column;
  return n;
}

// Bits in mask are replaced by those of state and the rest are kept: old 3 with state 0 and mask 2
// gives 1, so the row loses its selection but keeps the focus. The row must be valid, as the
// callers check the range.
void ListView::ChangeState(int row, unsigned state, unsigned mask) {
  Row& r = rows_[row];
  const unsigned old = r.state;
  unsigned now = (old & ~mask) | (state & mask);
  // No real change means no notification, so setting the same state twice notifies once.
  if (now == old) return;
  // A single-selection list or a single focus: taking it clears it elsewhere.
  for (int i = 0; i < GetItemCount(); ++i) {
    if (i == row) continue;
    // Other rows lose a bit only when this row newly gains it: the focus in every list, the
    // selection only in a single-selection one.
    unsigned clear = 0;
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) clear |= LVIS_FOCUSED;
    if (single_ && (now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) clear |= LVIS_SELECTED;
    if (clear && (rows_[i].state & clear)) {
      const unsigned o = rows_[i].state;
      rows_[i].state &= ~clear;
      Notification n = RowNotification(Notify::ItemChanged, i, 0);
      n.oldState = o;
      n.newState = rows_[i].state;
      // These rows are notified before the new state of `row` is stored, so a handler still sees
      // its old state. The handler may also destroy the list or shorten it, and then there is
      // nothing left to set.
      const std::weak_ptr<void> life = Life();
      SendNotify(n);
      if (life.expired() || row >= GetItemCount()) return;
    }
  }
  // Indexed afresh instead of using r, since a handler that inserted rows may have moved the
  // storage r refers to.
  rows_[row].state = now;
  NotifyFace(Change::Selection);
  Notification n = RowNotification(Notify::ItemChanged, row, 0);
  n.oldState = old;
  n.newState = now;
  SendNotify(n);
}

// Row -1 applies the change row by row and returns true even for an empty list. In a
// single-selection list, selecting every row this way leaves only the last one selected, because
// each row takes the selection from the one before.
bool ListView::SetItemState(int row, unsigned state, unsigned mask) {
  if (row == -1) {
    const std::weak_ptr<void> life = Life();
    for (int i = 0; i < GetItemCount() && !life.expired(); ++i) ChangeState(i, state, mask);
    return true;
  }
  if (row < 0 || row >= GetItemCount()) return false;
  ChangeState(row, state, mask);
  return true;
}

int ListView::GetSelectedCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](auto& r) { return r.state & LVIS_SELECTED; }));
}

std::vector<int> ListView::SelectedRows() const {
  std::vector<int> out;
  for (int i = 0; i < GetItemCount(); ++i)
    if (rows_[i].state & LVIS_SELECTED) out.push_back(i);
  return out;
}

// Passing each result back in walks the whole selection, from -1 until -1 comes back.
int ListView::GetNextSelected(int after) const {
  for (int i = std::max(0, after + 1); i < GetItemCount(); ++i)
    if (rows_[i].state & LVIS_SELECTED) return i;
  return -1;
}

int ListView::SetSelectionMark(int row) {
  const int prev = mark_;
  mark_ = row;
  return prev;
}

// Counts whole rows below the header: height 124 with 20-pixel rows gives (124 - 24) / 20 = 5. The
// minimum of 1 keeps EnsureVisible working in a window too low for a row.
int ListView::CountPerPage() const {
  return std::max(1, (WindowRect().Height() - kHeaderHeight) / rowHeight_);
}

// Scrolls no further than needed: with 5 rows per page and top_ 0, row 7 gives top_ 3, so that
// rows 3 to 7 show. A row already in view leaves top_ as it is.
bool ListView::EnsureVisible(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  const int per = CountPerPage();
  if (row < top_)
    top_ = row;
  else if (row >= top_ + per)
    top_ = row - per + 1;
  NotifyFace(Change::Geometry);
  return true;
}

// A column past the end gives a rectangle of no width at the right edge of the last column.
Rect ListView::HeaderItemRect(int column) const {
  int x = 0;
  for (int c = 0; c < column && c < GetColumnCount(); ++c) x += columns_[c].width;
  return Rect::FromSize(x, 0, GetColumnWidth(column), kHeaderHeight);
}

std::optional<Rect> ListView::ItemRect(int row) const {
  if (row < 0 || row >= GetItemCount()) return std::nullopt;
  int width = 0;
  for (const Column& c : columns_) width += c.width;
  // A row scrolled off the top still gets a rectangle: row 0 with top_ 2 and 20-pixel rows starts
  // at 24 - 40 = -16.
  const int y = kHeaderHeight + (row - top_) * rowHeight_;
  return Rect::FromSize(0, y, width, rowHeight_);
}

// Takes left and right from the header and top and bottom from the row, so cells line up with
// their captions.
std::optional<Rect> ListView::SubItemRect(int row, int column) const {
  auto item = ItemRect(row);
  if (!item || column < 0 || column >= std::max(1, GetColumnCount())) return std::nullopt;
  const Rect h = HeaderItemRect(column);
  return Rect{h.left, item->top, h.right, item->bottom};
}

ListHit ListView::HitTest(Point p) const {
  ListHit hit;
  if (!ClientRect().Contains(p)) return hit;
  if (p.y < kHeaderHeight) {
    hit.onHeader = true;
  } else {
    // With top_ 3 and 20-pixel rows, y 70 gives 3 + 46 / 20 = row 5. Below the last row hit.row
    // stays -1, though the column is still looked up.
    const int row = top_ + (p.y - kHeaderHeight) / rowHeight_;
    if (row < GetItemCount()) hit.row = row;
  }
  int x = 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    // The right edge belongs to the next column, so a column of width 0 is never hit.
    if (p.x >= x && p.x < x + columns_[c].width) {
      hit.column = c;
      break;
    }
    x += columns_[c].width;
  }
  return hit;
}

// A plain click, or any click in a single-selection list, selects just this row. Ctrl toggles it
// and Shift selects the range from the mark. Ctrl is tested before Shift, so both together act as
// Ctrl. Shift leaves mark_ alone, so repeated Shift clicks extend from the same row.
void ListView::UserClick(int row, int column, unsigned mods) {
  const std::weak_ptr<void> life = Life();
  if (row < 0 || row >= GetItemCount()) {
    // A click beside the rows clears the selection.
    if (!(mods & (kCtrl | kShift))) SetItemState(-1, 0, LVIS_SELECTED);
    if (life.expired()) return;
    SendNotify(RowNotification(Notify::ItemClick, -1, column));
    return;
  }
  if (single_ || !(mods & (kCtrl | kShift))) {
    for (int i = 0; i < GetItemCount() && !life.expired(); ++i)
      if (i != row) ChangeState(i, 0, LVIS_SELECTED);
    if (life.expired() || row >= GetItemCount()) return;
    ChangeState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    mark_ = row;
  } else if (mods & kCtrl) {
    const bool sel = rows_[row].state & LVIS_SELECTED;
    // The focus moves to the row even when the click takes its selection away.
    ChangeState(row, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    mark_ = row;
  } else {
    // Without a mark the range is the clicked row alone. With mark 5 and a click on row 2, rows 2
    // to 5 become selected and the others are cleared.
    const int a = mark_ < 0 ? row : mark_;
    const int lo = std::min(a, row), hi = std::max(a, row);
    for (int i = 0; i < GetItemCount() && !life.expired(); ++i)
      ChangeState(i, (i >= lo && i <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    if (life.expired() || row >= GetItemCount()) return;
    // The range above touches only the selected bit, so the focus is given separately, to the
    // clicked row.
    ChangeState(row, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  if (life.expired()) return;
  SendNotify(RowNotification(Notify::ItemClick, row, column));
}

// The click runs first without modifiers, so ItemClick comes before ItemDoubleClick and the row
// ends up as the only one selected.
void ListView::UserDoubleClick(int row, int column) {
  const std::weak_ptr<void> life = Life();
  UserClick(row, column);
  if (life.expired()) return;
  SendNotify(RowNotification(Notify::ItemDoubleClick, row, column));
}

void ListView::UserRightClick(int row, int column) {
  const std::weak_ptr<void> life = Life();
  // A row that is already selected is not clicked again, which keeps a multiple selection for the
  // context menu to act on.
  if (row >= 0 && row < GetItemCount() && !(rows_[row].state & LVIS_SELECTED)) UserClick(row, column);
  if (life.expired()) return;
  SendNotify(RowNotification(Notify::ItemRightClick, row, column));
  if (life.expired()) return;
  Point p{0, 0};
  // The menu opens one pixel inside the cell, or at the client origin when no row was hit. Column
  // -1 counts as column 0.
  if (auto r = SubItemRect(row, std::max(0, column))) p = {r->left + 1, r->top + 1};
  OnContextMenu(ClientToScreen(p));
}

void ListView::UserColumnClick(int column) { SendNotify(RowNotification(Notify::ColumnClick, -1, column)); }

// The wanted width travels in n.pos, and a veto leaves the column as it was. A negative width
// becomes 0 in SetColumnWidth.
void ListView::UserResizeColumn(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  Notification n = RowNotification(Notify::HeaderChanging, -1, column);
  n.pos = width;
  const std::weak_ptr<void> life = Life();
  if (SendNotify(n).veto || life.expired()) return;
  SetColumnWidth(column, width);
}

bool ListView::OnKeyDown(const Message& m) {
  if (Window::OnKeyDown(m)) return true;
  const int n = GetItemCount();
  if (n == 0) return false;
  // Stays -1 when no row has the focus; Up and Down then both lead to row 0.
  int cur = -1;
  for (int i = 0; i < n; ++i)
    if (rows_[i].state & LVIS_FOCUSED) cur = i;
  int next = cur;
  switch (m.key) {
    case VK_UP:
      next = std::max(0, cur - 1);
      break;
    case VK_DOWN:
      next = std::min(n - 1, cur + 1);
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = n - 1;
      break;
    default:
      return false;
  }
  if (next != cur || cur < 0) {
    // A key move acts as a click on column 0, so it sends ItemClick too. Shift extends from the
    // mark, while Ctrl is masked out and moves like a plain key. At either end of the list next
    // equals cur and nothing is sent.
    UserClick(next, 0, m.mods & kShift);
    EnsureVisible(next);
  }
  return true;
}

void ListView::OnMouse(const Message& m) {
  Window::OnMouse(m);
  const ListHit h = HitTest(m.point);
  if (h.onHeader) {
    if (m.type == MessageType::MouseDown && m.button == MouseButton::Left && h.column >= 0)
      UserColumnClick(h.column);
    return;
  }
  // Without full-row select only the first column selects a row, as the system's list does.
  const int row = (fullRow_ || h.column == 0) ? h.row : -1;
  if (m.type == MessageType::MouseDown && m.button == MouseButton::Left) UserClick(row, h.column, m.mods);
  if (m.type == MessageType::MouseDoubleClick && m.button == MouseButton::Left)
    UserDoubleClick(row, h.column);
  // Uses h.row, not row, so a right click in any column counts for its row even without full-row
  // select.
  if (m.type == MessageType::MouseUp && m.button == MouseButton::Right) UserRightClick(h.row, h.column);
}

void ListView::OnPaint(Canvas& canvas) {
  if (OwnerDrawn()) {
    Window::OnPaint(canvas);
    return;
  }
  const Rect c = ClientRect();
  canvas.FillRect(c, Background());
  canvas.SetFont(GetFont());
  canvas.SetBkMode(BkMode::Transparent);
  for (int col = 0; col < GetColumnCount(); ++col) {
    const Rect h = HeaderItemRect(col);
    canvas.FillRect(h, Color{240, 240, 240});
    canvas.FrameRect(h, Color{200, 200, 200});
    canvas.SetTextColor(kBlack);
    canvas.DrawText(columns_[col].caption, h.Deflate(2), DT_SINGLELINE | DT_VCENTER);
  }
  // Starts at top_, so the rows scrolled off above are not drawn over the header.
  for (int row = top_; row < GetItemCount(); ++row) {
    for (int col = 0; col < std::max(1, GetColumnCount()); ++col) {
      auto r = SubItemRect(row, col);
      if (!r || r->top >= c.bottom) break;
      // Without full-row select only column 0 shows the highlight, which takes the place of the
      // cell's own colours.
      const bool sel = (rows_[row].state & LVIS_SELECTED) && (fullRow_ || col == 0);
      canvas.FillRect(*r, sel ? Color{0, 120, 215} : CellBackColor(row, col));
      canvas.SetTextColor(sel ? kWhite : CellTextColor(row, col));
      unsigned fmt = DT_SINGLELINE | DT_VCENTER;
      if (GetColumnAlign(col) == Align::Center) fmt |= DT_CENTER;
      if (GetColumnAlign(col) == Align::Right) fmt |= DT_RIGHT;
      canvas.DrawText(GetItemText(row, col), r->Deflate(2), fmt);
      if (grid_) canvas.FrameRect(*r, Color{220, 220, 220});
    }
  }
}

}  // namespace ui
