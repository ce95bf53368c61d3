// Frames, command bars, status bars and splitters.
#include "ui/frame.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/canvas.h"

namespace ui {

namespace {

// The frame that routes a bar's commands, or null when the bar sits elsewhere.
Frame* OwningFrame(Window& w) { return dynamic_cast<Frame*>(&w.TopLevel()); }

// Shared exit for CommandBar and StatusBar. Under a Frame the command goes through ExecuteCommand,
// which asks the update handler again at this moment, so an enabled flag left from the last idle
// pass cannot let a disabled command through. A bar outside a frame hands the id to its parent
// without that second check.
void SendBarCommand(Window& bar, int id) {
  if (Frame* f = OwningFrame(bar))
    f->ExecuteCommand(id);
  else if (bar.Parent())
    bar.Parent()->RouteCommand(id);
}

// Copies just the values the update handler set; an empty optional leaves the target as it was.
// The result is true if a value really differs, which lets UpdateCommandSources repaint a bar only
// when something on it changed. Pass null for image when the source has no picture.
bool ApplyUpdate(const CommandUpdate& u, bool& enabled, int& checked, std::string& text, int* image) {
  bool changed = false;
  if (u.enabled && *u.enabled != enabled) enabled = *u.enabled, changed = true;
  if (u.checked && *u.checked != checked) checked = *u.checked, changed = true;
  if (u.text && *u.text != text) text = *u.text, changed = true;
  if (image && u.image && *u.image != *image) *image = *u.image, changed = true;
  return changed;
}

}  // namespace

// --- CommandBar
// -------------------------------------------------------------------------------------------------

CommandBar::Category& CommandBar::AddCategory(std::string caption, const Image& smallStrip, int smallCell,
                                              const Image& largeStrip, int largeCell) {
  Category c;
  c.caption = std::move(caption);
  // A cell width of 0 must be kept out, because i * 0 would stay below the strip's width and the
  // loop would not end. A remainder at the right still counts as a cell: a strip 40 wide with
  // cells of 16 gives starts 0, 16 and 32, so three pictures.
  if (!smallStrip.IsNull() && smallCell > 0)
    for (int i = 0; i * smallCell < smallStrip.Width(); ++i)
      c.smallImages.push_back(smallStrip.StripCell(i, smallCell));
  if (!largeStrip.IsNull() && largeCell > 0)
    for (int i = 0; i * largeCell < largeStrip.Width(); ++i)
      c.largeImages.push_back(largeStrip.StripCell(i, largeCell));
  categories_.push_back(std::move(c));
  NotifyFace(Change::Content);
  return categories_.back();
}

// The category has to belong to this bar, since it is this bar that reports the change to the
// face.
CommandBar::Panel& CommandBar::AddPanel(Category& category, std::string caption) {
  category.panels.push_back(Panel{std::move(caption), {}});
  NotifyFace(Change::Content);
  return category.panels.back();
}

CommandItem& CommandBar::AddButton(Panel& panel, int id, std::string text, int smallImage, int largeImage) {
  CommandItem item;
  item.id = id;
  item.text = std::move(text);
  item.smallImage = smallImage;
  item.largeImage = largeImage;
  panel.items.push_back(std::move(item));
  NotifyFace(Change::Content);
  return panel.items.back();
}

// Searches every category, unlike ItemRect and HitTest, which look at the first one only. With
// duplicate ids the first match in category, panel and item order is returned.
CommandItem* CommandBar::FindById(int id, bool visibleOnly) {
  for (auto& c : categories_)
    for (auto& p : c.panels)
      for (auto& i : p.items)
        if (i.id == id && (!visibleOnly || i.visible)) return &i;
  return nullptr;
}

int CommandBar::ItemCount() const {
  int n = 0;
  for (auto& c : categories_)
    for (auto& p : c.panels) n += static_cast<int>(p.items.size());
  return n;
}

// Positions are computed afresh on each call, so hiding a button closes its gap at once. With the
// bar 96 high, the second visible button gets left 64, top 20, right 128 and bottom 82, where the
// caption row starts.
std::optional<Rect> CommandBar::ItemRect(int id) const {
  if (categories_.empty()) return std::nullopt;
  const Rect caption = CaptionRowRect();
  int x = 0;
  for (auto& p : categories_.front().panels)
    for (auto& i : p.items) {
      if (!i.visible) continue;
      // On a bar too low for both rows the maximum keeps the bottom from rising above the top: at
      // height 30 the caption row starts at 16, and the button gets top 20 and bottom 20, empty
      // but not inverted.
      if (i.id == id) return Rect{x, kTabRowHeight, x + kButtonWidth, std::max(kTabRowHeight, caption.top)};
      x += kButtonWidth;
    }
  return std::nullopt;
}

Rect CommandBar::CaptionRowRect() const {
  const int h = WindowRect().Height();
  return Rect{0, std::max(0, h - kCaptionRowHeight), WindowRect().Width(), h};
}

// Goes through ItemRect, as OnPaint does, so what is drawn and what reacts to the pointer stay in
// step. Disabled buttons are hit too; UserClick turns them away later.
int CommandBar::HitTest(Point p) const {
  if (categories_.empty()) return 0;
  for (auto& panel : categories_.front().panels)
    for (auto& i : panel.items)
      if (auto r = ItemRect(i.id); r && r->Contains(p)) return i.id;
  return 0;
}

bool CommandBar::PreTranslateMessage(const Message& m) {
  // A press lands on the button under it: the windows above see it highlighted, as after a hover.
  if (m.type == MessageType::MouseDown && m.button == MouseButton::Left && m.target == this) {
    const int id = HitTest(m.point);
    if (id != highlighted_) {
      highlighted_ = id;
      Invalidate();
    }
  }
  // Only the highlight is touched here; the message continues to the base class, and the press
  // itself is recorded in OnMouse.
  return Window::PreTranslateMessage(m);
}

void CommandBar::OnContextMenu(Point screen) {
  if (noContextMenu_) return;
  Window::OnContextMenu(screen);
}

void CommandBar::OnMouse(const Message& m) {
  Window::OnMouse(m);
  if (m.type == MessageType::MouseMove) {
    const int id = HitTest(m.point);
    if (id != highlighted_) {
      highlighted_ = id;
      Invalidate();
    }
  }
  // Press and release work as a pair: pressed_ remembers the button under the press, and a click
  // counts only if the release lands on the same one. Pressing on button 5 and releasing on button
  // 6, or outside, sends nothing.
  if (m.button != MouseButton::Left) return;
  if (m.type == MessageType::MouseDown) pressed_ = HitTest(m.point);
  if (m.type == MessageType::MouseUp) {
    const int id = HitTest(m.point);
    const bool same = id != 0 && id == pressed_;
    // Cleared before the command is sent, so code run by the command finds no press still pending,
    // and a release outside the buttons also ends the press.
    pressed_ = 0;
    if (same) UserClick(id);
  }
}

// FindById's default leaves out hidden items, so a hidden button cannot be clicked from code
// either.
void CommandBar::UserClick(int id) {
  CommandItem* item = FindById(id);
  if (!item || !item->enabled) return;
  SendBarCommand(*this, id);
}

void CommandBar::OnPaint(Canvas& canvas) {
  if (OwnerDrawn()) {
    Window::OnPaint(canvas);
    return;
  }
  canvas.FillRect(ClientRect(), Background());
  if (categories_.empty()) return;
  const Category& cat = categories_.front();
  canvas.SetFont(GetFont());
  canvas.SetBkMode(BkMode::Transparent);
  // A line one pixel high, at y 19, closing the tab row just above the buttons.
  canvas.FillRect(Rect{0, kTabRowHeight - 1, ClientRect().Width(), kTabRowHeight}, Color{180, 180, 180});
  for (auto& p : cat.panels)
    for (auto& i : p.items) {
      auto r = ItemRect(i.id);
      if (!r) continue;
      if (i.id == highlighted_ && i.enabled) {
        canvas.FillRect(r->Deflate(1), Color{253, 238, 180});
        canvas.FrameRect(r->Deflate(1), Color{230, 190, 90});
      }
      // The default index of -1 and any index past the strip's cells mean no picture; the text is
      // still drawn.
      if (i.largeImage >= 0 && i.largeImage < static_cast<int>(cat.largeImages.size())) {
        const Image& img = cat.largeImages[i.largeImage];
        // Centred across the button, 4 below its top: a picture 32 wide in a button 64 wide starts
        // 16 from the left. The text below keeps the bottom 20 rows to itself.
        canvas.DrawImage(img, Point{r->left + (r->Width() - img.Width()) / 2, r->top + 4});
      }
      canvas.SetTextColor(i.enabled ? kBlack : Color{160, 160, 160});
      canvas.DrawText(i.text, Rect{r->left, r->bottom - 20, r->right, r->bottom},
                      DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

// --- StatusBar
// ------------------------------------------------------------------------------------------------

Pane& StatusBar::AddPane(Pane pane) {
  panes_.push_back(std::move(pane));
  NotifyFace(Change::Content);
  return panes_.back();
}

// Finds hidden panes as well, so their text and state can be changed while they are not shown.
Pane* StatusBar::FindPane(int id) {
  for (Pane& p : panes_)
    if (p.id == id) return &p;
  return nullptr;
}

const Pane* StatusBar::FindPane(int id) const { return const_cast<StatusBar*>(this)->FindPane(id); }

namespace {
constexpr int kPaneTextMargin = 4;  // each side of a text measured for its pane
}  // namespace

// Width of one pane whether or not it is visible; callers skip hidden panes themselves. A fixed
// width of 80 yields 100 for a drop list and 80 for any other kind.
int StatusBar::PaneWidth(const Pane& p) const {
  // A drop list's width is its field's; its drop button comes beside it.
  if (p.width > 0) return p.kind == PaneKind::DropList ? p.width + kDropButtonWidth : p.width;
  const Font& font = GetFont();
  // With a label measuring 30 and an editWidth of 50 the pane is 30 + 4 + 50 = 84 wide. Without a
  // label the margin goes too, leaving just the edit.
  if (p.kind == PaneKind::LabeledEdit)
    return (p.label.empty() ? 0 : MeasureText(font, p.label).cx + kPaneTextMargin) + p.editWidth;
  int text = MeasureText(font, p.text).cx;
  // Measured with the checked mark whatever the state, so toggling the box does not move the panes
  // after it.
  if (p.kind == PaneKind::CheckBox) text += MeasureText(font, "[x] ").cx;
  if (p.kind == PaneKind::DropList) {
    // Sized for the widest item rather than the selected one, so the pane keeps its width when the
    // selection changes.
    for (const auto& item : p.items) text = std::max(text, MeasureText(font, item).cx);
    text += kDropButtonWidth;
  }
  // A push button keeps room for its frame around a short text ("+").
  if (p.kind == PaneKind::Button) return std::max(text + 4 * kPaneTextMargin, kMinButtonWidth);
  return text + 2 * kPaneTextMargin;
}

std::optional<Rect> StatusBar::PaneRect(int id) const {
  const int h = WindowRect().Height();
  int x = 0;
  for (const Pane& p : panes_) {
    if (p.right || !p.visible) continue;
    if (p.id == id) return Rect::FromSize(x, 0, PaneWidth(p), h);
    x += PaneWidth(p);
  }
  // The right group is placed from its total width, so its panes also run left to right in the
  // order added. In a bar 500 wide, right panes of 60 and 40 start at 400 and 460.
  int rightWidth = 0;
  for (const Pane& p : panes_)
    if (p.right && p.visible) rightWidth += PaneWidth(p);
  x = WindowRect().Width() - rightWidth;
  for (const Pane& p : panes_) {
    if (!p.right || !p.visible) continue;
    if (p.id == id) return Rect::FromSize(x, 0, PaneWidth(p), h);
    x += PaneWidth(p);
  }
  return std::nullopt;
}

// Must place panes just as PaneRect does, because painting uses this method and hit testing uses
// the other. The pointers lead into panes_ and are good only until panes are removed.
std::vector<std::pair<Pane*, Rect>> StatusBar::PaneRects() {
  std::vector<std::pair<Pane*, Rect>> out;
  std::vector<int> widths;
  int rightWidth = 0;
  for (const Pane& p : panes_) {
    // Hidden panes add a 0 to keep widths in step with panes_; the second loop counts its index up
    // before it skips them.
    widths.push_back(p.visible ? PaneWidth(p) : 0);
    if (p.right) rightWidth += widths.back();
  }
  const int h = WindowRect().Height();
  int left = 0, right = WindowRect().Width() - rightWidth;
  std::size_t i = 0;
  for (Pane& p : panes_) {
    const int w = widths[i++];
    if (!p.visible) continue;
    // A reference, so that adding the width below advances the running position of the pane's own
    // group.
    int& x = p.right ? right : left;
    out.emplace_back(&p, Rect::FromSize(x, 0, w, h));
    x += w;
  }
  return out;
}

std::optional<Rect> StatusBar::EditRect(int id) const {
  auto r = PaneRect(id);
  const Pane* p = FindPane(id);
  if (!r || !p || p->kind != PaneKind::LabeledEdit) return std::nullopt;
  return EditField(*p, *r);
}

Rect StatusBar::EditField(const Pane& p, const Rect& r) {
  // The field sits at the right end of the pane and never exceeds it. Without an editWidth it
  // takes half: a pane 100 wide gets a field of 50, leaving 50 for the label.
  const int field = p.editWidth > 0 ? std::min(p.editWidth, r.Width()) : r.Width() / 2;
  return Rect{r.right - field, r.top + 2, r.right, r.bottom - 2};
}

void StatusBar::SetItemData(int id, int index, std::intptr_t data) {
  Pane* p = FindPane(id);
  if (!p || index < 0 || index >= static_cast<int>(p->items.size())) return;
  // itemData is filled in lazily and may be shorter than items; growing it here gives the items in
  // between a 0. ItemData therefore checks against the shorter of the two.
  if (p->itemData.size() < p->items.size()) p->itemData.resize(p->items.size(), 0);
  p->itemData[static_cast<std::size_t>(index)] = data;
}

std::intptr_t StatusBar::ItemData(int id, int index) {
  Pane* p = FindPane(id);
  if (!p || index < 0 || index >= static_cast<int>(std::min(p->items.size(), p->itemData.size()))) return 0;
  return p->itemData[static_cast<std::size_t>(index)];
}

// 0 means no pane, so a pane whose id is 0 cannot be clicked. UpdateCommandSources passes over
// such panes as well.
int StatusBar::HitTest(Point pt) const {
  for (const Pane& p : panes_)
    if (auto r = PaneRect(p.id); r && r->Contains(pt)) return p.id;
  return 0;
}

void StatusBar::SetPaneText(int id, std::string text) {
  // An unchanged text sends no notification, so callers may set it as often as they like.
  if (Pane* p = FindPane(id); p && p->text != text) {
    p->text = std::move(text);
    NotifyFace(Change::Content);
  }
}

void StatusBar::SetEditText(int id, std::string text) {
  if (Pane* p = FindPane(id); p && p->editText != text) {
    p->editText = std::move(text);
    NotifyFace(Change::Content);
  }
}

// The font is not set here: a caller painting the bar itself selects it first, as OnPaint does. A
// pane with its own draw function gets none of the standard drawing, not even its background
// colour.
void StatusBar::DrawPane(Canvas& canvas, Pane& pane, const Rect& r) {
  if (pane.draw) {
    pane.draw(canvas, r, pane);
    return;
  }
  if (pane.backColor) canvas.FillRect(r, *pane.backColor);
  canvas.SetBkMode(BkMode::Transparent);
  canvas.SetTextColor(!pane.enabled ? Color{160, 160, 160} : pane.textColor.value_or(kBlack));
  std::string shown = pane.text;
  if (pane.kind == PaneKind::LabeledEdit) {
    const Rect field = EditField(pane, r);
    canvas.DrawText(pane.label, Rect{r.left + 2, r.top, field.left, r.bottom}, DT_SINGLELINE | DT_VCENTER);
    canvas.FillRect(field, kWhite);
    canvas.FrameRect(field, Color{160, 160, 160});
    canvas.DrawText(pane.editText, field.Deflate(2), DT_SINGLELINE | DT_VCENTER);
    return;
  }
  // A drop list shows its selected item and not its text; with no valid selection it stays blank.
  if (pane.kind == PaneKind::DropList)
    shown = pane.selection >= 0 && pane.selection < static_cast<int>(pane.items.size())
                ? pane.items[pane.selection]
                : std::string();
  if (pane.kind == PaneKind::CheckBox) shown = std::string(pane.checked ? "[x] " : "[ ] ") + pane.text;
  canvas.DrawText(shown, r.Deflate(2),
                  DT_SINGLELINE | DT_VCENTER | (pane.kind == PaneKind::Button ? DT_CENTER : DT_LEFT));
}

void StatusBar::OnPaint(Canvas& canvas) {
  if (OwnerDrawn()) {
    Window::OnPaint(canvas);
    return;
  }
  canvas.FillRect(ClientRect(), Background());
  canvas.SetFont(GetFont());
  for (auto& [pane, r] : PaneRects()) DrawPane(canvas, *pane, r);
}

void StatusBar::OnMouse(const Message& m) {
  Window::OnMouse(m);
  if (m.type == MessageType::MouseUp && m.button == MouseButton::Left)
    if (const int id = HitTest(m.point)) UserClick(id);
}

void StatusBar::UserClick(int id) {
  Pane* p = FindPane(id);
  if (!p || !p->enabled || !p->visible) return;
  if (p->kind == PaneKind::CheckBox) {
    // Toggled before the command is sent, so the handler sees the new state. Any nonzero value,
    // not just 1, turns to 0.
    p->checked = p->checked ? 0 : 1;
    NotifyFace(Change::Content);
  } else if (p->kind != PaneKind::Button) {
    return;
  }
  SendBarCommand(*this, id);
}

void StatusBar::UserSelect(int id, int index) {
  Pane* p = FindPane(id);
  if (!p || !p->enabled || p->kind != PaneKind::DropList || index < 0 ||
      index >= static_cast<int>(p->items.size()))
    return;
  // Stored before the command goes out, so the handler can read the choice from the pane. Picking
  // the item already selected sends the command again.
  p->selection = index;
  NotifyFace(Change::Content);
  SendBarCommand(*this, id);
}

void StatusBar::UserType(int id, std::string_view text) {
  Pane* p = FindPane(id);
  if (!p || !p->enabled || p->kind != PaneKind::LabeledEdit) return;
  p->editText += text;
  NotifyFace(Change::Content);
}

void StatusBar::UserCommit(int id) {
  Pane* p = FindPane(id);
  if (!p || !p->enabled || p->kind != PaneKind::LabeledEdit) return;
  SendBarCommand(*this, id);
}

// --- Splitter
// --------------------------------------------------------------------------------------------------

void Splitter::CreateStatic(int rows, int cols) {
  // At least one row and one column remain, which Distribute relies on. panes_ holds the grid row
  // by row: with 2 rows and 3 columns, row 1 column 2 is at index 1 * 3 + 2 = 5. Calling this
  // again forgets sizes and pane assignments.
  rows_ = std::max(1, rows);
  cols_ = std::max(1, cols);
  rowInfo_.assign(rows_, Info{});
  colInfo_.assign(cols_, Info{});
  panes_.assign(static_cast<std::size_t>(rows_ * cols_), nullptr);
}

Window& Splitter::SetPane(int row, int col, std::unique_ptr<Window> view) {
  Window& w = Adopt(std::move(view), 0, Rect{});
  // The grid must have been sized by CreateStatic, as at() throws on the empty vector. The view is
  // adopted with an empty rectangle; RecalcLayout gives it its real place.
  panes_.at(static_cast<std::size_t>(row * cols_ + col)) = &w;
  RecalcLayout();
  return w;
}

Window& Splitter::SetPane(int row, int col, Window& view) {
  Attach(view, 0, Rect{});
  // panes_ keeps a plain pointer which later layouts use to move the view, so the view has to live
  // as long as it occupies the pane.
  panes_.at(static_cast<std::size_t>(row * cols_ + col)) = &view;
  RecalcLayout();
  return view;
}

Window* Splitter::GetPane(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return nullptr;
  return panes_[static_cast<std::size_t>(row * cols_ + col)];
}

void Splitter::SetRowInfo(int row, int ideal, int min) {
  if (row >= 0 && row < rows_) rowInfo_[row] = {ideal, min};
}

void Splitter::SetColumnInfo(int col, int ideal, int min) {
  if (col >= 0 && col < cols_) colInfo_[col] = {ideal, min};
}

namespace {
// Hands out sizes from the front; the last entry takes whatever is left, so its own ideal and
// minimum play no part. Ideals 100 and 0 in a total of 304 with a bar of 4 give 100 and 200. Needs
// at least one entry.
std::vector<int> Distribute(const std::vector<int>& ideal, const std::vector<int>& min, int total, int bar) {
  const int n = static_cast<int>(ideal.size());
  std::vector<int> sizes(n, 0);
  int left = total - bar * (n - 1);
  for (int i = 0; i < n - 1; ++i) {
    // When space runs short the earlier entries win: in a total of 80 the same first entry is cut
    // to 76 and the last gets 0. The upper bound is held at 0 or more because clamp requires its
    // limits in order.
    sizes[i] = std::clamp(std::max(ideal[i], min[i]), 0, std::max(0, left));
    left -= sizes[i];
  }
  sizes[n - 1] = std::max(0, left);
  return sizes;
}
}  // namespace

int Splitter::RowHeight(int row) const {
  std::vector<int> ideal, min;
  for (auto& i : rowInfo_) ideal.push_back(i.ideal), min.push_back(i.min);
  auto s = Distribute(ideal, min, WindowRect().Height(), kBar);
  return row >= 0 && row < rows_ ? s[row] : 0;
}

int Splitter::ColumnWidth(int col) const {
  std::vector<int> ideal, min;
  for (auto& i : colInfo_) ideal.push_back(i.ideal), min.push_back(i.min);
  auto s = Distribute(ideal, min, WindowRect().Width(), kBar);
  return col >= 0 && col < cols_ ? s[col] : 0;
}

void Splitter::RecalcLayout() {
  int y = 0;
  for (int r = 0; r < rows_; ++r) {
    const int h = RowHeight(r);
    int x = 0;
    for (int c = 0; c < cols_; ++c) {
      const int w = ColumnWidth(c);
      // An empty pane is skipped but still takes up its space, so the other views stay in their
      // cells.
      if (Window* p = GetPane(r, c)) p->Move(Rect::FromSize(x, y, w, h));
      x += w + kBar;
    }
    y += h + kBar;
  }
}

void Splitter::UserDragRowBar(int index, int pos) {
  // The last row has no bar after it, so its index is refused.
  if (index < 0 || index >= rows_ - 1) return;
  int start = 0;
  for (int r = 0; r < index; ++r) start += RowHeight(r) + kBar;
  rowInfo_[index].ideal = std::max(rowInfo_[index].min, pos - start);
  RecalcLayout();
}

void Splitter::UserDragColumnBar(int index, int pos) {
  if (index < 0 || index >= cols_ - 1) return;
  int start = 0;
  for (int c = 0; c < index; ++c) start += ColumnWidth(c) + kBar;
  // The new width is measured from the column's own start: with column 0 at 100 and a bar of 4,
  // dragging bar 1 to 180 stores 76. A drag beyond the window is stored uncut and limited by
  // Distribute at layout, so the column can grow when the window does.
  colInfo_[index].ideal = std::max(colInfo_[index].min, pos - start);
  RecalcLayout();
}

// --- Frame
// -----------------------------------------------------------------------------------------------------

Frame::Frame(std::string title, Size size) : Window(Kind::Frame) {
  Window::SetText(std::move(title));
  Move(Rect::FromSize(0, 0, size.cx, size.cy));
}

// Destroys the window while Frame's members still exist. Virtual calls made from here reach
// Frame's versions, no longer those of a derived class.
Frame::~Frame() { Destroy(); }

bool Frame::Create() {
  if (IsCreated() || !Application::Current()) return false;
  // Marked before OnCreate, so an override builds its bars and views in a frame that already
  // counts as created. Layout follows even when OnCreate returns false.
  MarkCreated();
  const bool ok = OnCreate();
  RecalcLayout();
  return ok;
}

void Frame::SetClient(Window& client) {
  // A view that is already a child is not attached a second time; another one keeps its id when it
  // moves in.
  if (client.Parent() != this) Attach(client, client.Id(), Rect{});
  client_ = &client;
  RecalcLayout();
}

// Bars take their strips from both ends and the client gets the middle. In a frame 768 high, a
// command bar of 96 and a status bar of 24 leave the client 96 to 744. A hidden bar gives up its
// strip, and among bottom bars the first added lies lowest.
void Frame::RecalcLayout() {
  const int w = WindowRect().Width();
  int top = 0;
  int bottom = WindowRect().Height();
  for (const Bar& b : bars_) {
    if (!b.window->IsVisible()) continue;
    int h = b.window->WindowRect().Height();
    // AddBar creates bars with an empty rectangle, so the first layout supplies the default
    // height. Later passes read the height back, which preserves one set by the program.
    if (h <= 0) h = b.window->GetKind() == Kind::CommandBar ? CommandBar::kHeight : StatusBar::kHeight;
    if (b.bottom) {
      bottom -= h;
      b.window->Move(Rect{0, bottom, w, bottom + h});
    } else {
      b.window->Move(Rect{0, top, w, top + h});
      top += h;
    }
  }
  // If the bars need more than the frame's height, the client shrinks to height 0 instead of
  // turning negative.
  if (client_) client_->Move(Rect{0, top, w, std::max(top, bottom)});
}

bool Frame::RouteCommand(int id) {
  Window* view = ActiveView();
  // The frame may be its own active view; without the comparison with this, the call would recurse
  // endlessly. RouteUpdate and HasCommandHandler guard against the same.
  if (view && view != this && view->RouteCommand(id)) return true;
  return Window::RouteCommand(id);
}

bool Frame::RouteUpdate(CommandUpdate& u) {
  Window* view = ActiveView();
  if (view && view != this && view->RouteUpdate(u)) return true;
  return Window::RouteUpdate(u);
}

bool Frame::HasCommandHandler(int id) const {
  Window* view = ActiveView();
  if (view && view != this && view->HasCommandHandler(id)) return true;
  return Window::HasCommandHandler(id);
}

bool Frame::IsCommandEnabled(int id) {
  CommandUpdate u;
  u.id = id;
  // An update handler that answers without setting enabled leaves the command enabled. Only when
  // none answers does the presence of a command handler decide.
  if (RouteUpdate(u)) return u.enabled.value_or(true);
  return HasCommandHandler(id);
}

bool Frame::ExecuteCommand(int id) {
  if (!IsCommandEnabled(id)) return false;
  return RouteCommand(id);
}

bool Frame::PreTranslateMessage(const Message& m) {
  if (Window::PreTranslateMessage(m)) return true;
  return TranslateAccelerator(m);
}

bool Frame::TranslateAccelerator(const Message& m) {
  if (m.type != MessageType::KeyDown) return false;
  for (const Accelerator& a : accelerators_) {
    // Modifiers must match exactly, so an entry for a plain key does not fire with a modifier
    // held. The first matching entry wins.
    if (a.key == m.key && a.mods == m.mods) {
      ExecuteCommand(a.command);
      // The key is consumed even if the command was disabled and nothing ran.
      return true;
    }
  }
  return false;
}

// Walks the whole tree below the frame with a stack, so bars nested in other windows are updated
// too, hidden ones included. Update handlers run inside these loops and must not destroy windows
// or add or remove items and panes, which would invalidate the pointers and iterators in use.
void Frame::UpdateCommandSources() {
  std::vector<Window*> todo(Children().begin(), Children().end());
  while (!todo.empty()) {
    Window* w = todo.back();
    todo.pop_back();
    todo.insert(todo.end(), w->Children().begin(), w->Children().end());
    if (auto* bar = dynamic_cast<CommandBar*>(w)) {
      bool changed = false;
      for (auto& c : bar->Categories())
        for (auto& p : c.panels)
          for (auto& i : p.items) {
            CommandUpdate u;
            u.id = i.id;
            if (RouteUpdate(u)) {
              changed |= ApplyUpdate(u, i.enabled, i.checked, i.text, &i.smallImage);
              // The handler gives one picture index, used for both the small and the large strip.
              if (u.image) i.largeImage = *u.image;
            } else {
              // The same fallback as in IsCommandEnabled, so a button's look agrees with what a
              // click on it will do.
              const bool on = HasCommandHandler(i.id);
              changed |= on != i.enabled;
              i.enabled = on;
            }
          }
      if (changed) bar->Invalidate();
    } else if (auto* sb = dynamic_cast<StatusBar*>(w)) {
      bool changed = false;
      for (Pane& p : sb->Panes()) {
        if (p.id == 0) continue;
        CommandUpdate u;
        u.id = p.id;
        if (RouteUpdate(u)) {
          changed |= ApplyUpdate(u, p.enabled, p.checked, p.text, nullptr);
        } else if (p.kind == PaneKind::Button || p.kind == PaneKind::CheckBox ||
                   p.kind == PaneKind::DropList || p.kind == PaneKind::LabeledEdit ||
                   p.kind == PaneKind::Label) {
          // Text and Custom panes are left out of this branch: without an update handler they keep
          // their enabled state and are not greyed for lacking a command.
          const bool on = HasCommandHandler(p.id);
          changed |= on != p.enabled;
          p.enabled = on;
        }
      }
      if (changed) sb->Invalidate();
    }
  }
}

}  // namespace ui
