// Standard controls: state, the program's setters and the user's actions with their notifications.
#include "ui/controls.h"

#include <algorithm>
#include <cctype>

#include "ui/canvas.h"
#include "ui/list_view.h"

namespace ui {

namespace {

// Folds case one byte at a time for the sorting and searching below. The cast to unsigned char
// matters because std::tolower is undefined for negative values, which bytes above 127 would be
// where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Case-insensitive search after `start`, wrapping round, as the system's lists search.
template <class Items, class Match>
int SearchItems(const Items& items, int start, Match match) {
  // `start` itself is tried last, so passing the previous hit moves on to the next one. With 3
  // items and start 1 the order is 2, 0, 1. With start 2, first becomes 3 and the modulo brings it
  // back to 0. A negative or too large start begins at item 0.
  const int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  const int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    if (match(items[i].text)) return i;
  }
  return -1;
}

// Gives the index of the first item that sorts after `text`, ignoring case. The `<=` puts a new
// item behind its equals: "b" into A, B, c goes to 2. The scan stops at the first larger item, so
// it expects the items to be in order already.
template <class Items>
int SortedPosition(const Items& items, const std::string& text) {
  const std::string key = Lower(text);
  int i = 0;
  while (i < static_cast<int>(items.size()) && Lower(items[i].text) <= key) ++i;
  return i;
}

}  // namespace

// --- Static ---------------------------------------------------------------------------------------------

void Static::SetTextColor(Color c) {
  textColor_ = c;
  Invalidate();
}
void Static::SetOwnBackground(std::optional<Color> c) {
  ownBackground_ = c;
  Invalidate();
}
void Static::SetAlign(Align a) {
  align_ = a;
  NotifyFace(Change::Style);
}
void Static::SetFrame(bool on) {
  frame_ = on;
  NotifyFace(Change::Style);
}

void Static::OnPaint(Canvas& canvas) {
  if (OwnerDrawn()) {
    Window::OnPaint(canvas);
    return;
  }
  // The control's own colour wins, then the parent's background, so that a label blends into its
  // window. Its own window background is used only without a parent.
  const Color back = ownBackground_ ? *ownBackground_ : (Parent() ? Parent()->Background() : Background());
  canvas.FillRect(ClientRect(), back);
  canvas.SetFont(GetFont());
  canvas.SetBkMode(BkMode::Transparent);
  // The disabled grey overrides a colour set with SetTextColor; that colour is kept and returns
  // when the control is enabled.
  canvas.SetTextColor(IsEnabled() ? textColor_.value_or(kBlack) : Color{160, 160, 160});
  // DT_VCENTER takes effect only together with DT_SINGLELINE, so the two are set as a pair.
  unsigned fmt = DT_SINGLELINE | DT_VCENTER;
  if (align_ == Align::Center) fmt |= DT_CENTER;
  if (align_ == Align::Right) fmt |= DT_RIGHT;
  canvas.DrawText(Text(), ClientRect(), fmt);
  // Drawn last, so that neither the background nor the text covers the outline.
  if (frame_) canvas.FrameRect(ClientRect(), kBlack);
}

void Static::UserClick() {
  // Clicks reach the owner only when notification was switched on; AddControls does that for specs
  // with kStyleNotify.
  if (notify_) SendNotify(MakeNotification(Notify::Clicked));
}
void Static::UserDoubleClick() {
  if (notify_) SendNotify(MakeNotification(Notify::DoubleClicked));
}

// --- Picture, Button --------------------------------------------------------------------------------------

void Picture::SetImage(Image img) {
  image_ = std::move(img);
  Invalidate();
}

void Picture::OnPaint(Canvas& canvas) {
  if (OwnerDrawn()) {
    Window::OnPaint(canvas);
    return;
  }
  // The background goes down first because a null image ends the painting here, and a centred
  // image may leave a border uncovered.
  canvas.FillRect(ClientRect(), Parent() ? Parent()->Background() : Background());
  if (image_.IsNull()) return;
  if (centered_) {
    const Rect c = ClientRect();
    // The offset turns negative for an image larger than the control, which cuts it on both sides:
    // a 140 pixel image in a 100 pixel client area starts at -20.
    canvas.DrawImage(image_, Point{(c.Width() - image_.Width()) / 2, (c.Height() - image_.Height()) / 2});
  } else {
    canvas.DrawImage(image_, ClientRect());
  }
}

void Button::SetDefault(bool on) {
  default_ = on;
  NotifyFace(Change::Style);
}
void Button::SetImage(Image img) {
  image_ = std::move(img);
  Invalidate();
}
void Button::UserClick() { SendNotify(MakeNotification(Notify::Clicked)); }

void CheckBox::SetCheck(int state) {
  // State 2 is accepted only by a three-state box; a two-state box turns it into 1. Unlike
  // UserClick, the setter sends no Clicked.
  check_ = std::clamp(state, 0, threeState_ ? 2 : 1);
  NotifyFace(Change::Content);
}

void CheckBox::UserClick() {
  if (auto_) {
    // A three-state box cycles 0, 1, 2, 0. A two-state box toggles, and any state other than
    // checked becomes checked.
    check_ = threeState_ ? (check_ + 1) % 3 : (check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    NotifyFace(Change::Content);
  }
  // Sent after the state has changed, so a handler reads the new value. Without auto_ the state is
  // left as it was and the handler has to call SetCheck itself.
  SendNotify(MakeNotification(Notify::Clicked));
}

void RadioButton::SetCheck(int state) {
  // Any non-zero state counts as checked. The rest of the group is left alone here; UserClick does
  // the exclusion.
  check_ = state ? BST_CHECKED : BST_UNCHECKED;
  NotifyFace(Change::Content);
}

// Collects the radio buttons that exclude one another, from the order of the parent's children and
// their group-start marks. For children A (start), B, an edit, C, a button (start), D, calling it
// on B gives A, B and C.
std::vector<RadioButton*> RadioButton::Group() {
  std::vector<RadioButton*> group;
  Window* p = Parent();
  // Without a parent there are no siblings to look at, so the button forms a group of its own.
  if (!p) return {this};
  const auto& sibs = p->Children();
  auto me = std::find(sibs.begin(), sibs.end(), this);
  // Back to the start of the group, then forward to the next start.
  auto first = me;
  while (first != sibs.begin() && !(*first)->GroupStart()) --first;
  for (auto it = first; it != sibs.end(); ++it) {
    // The first element usually carries the mark itself, so it must not end the loop; the next
    // marked sibling of whatever kind does.
    if (it != first && (*it)->GroupStart()) break;
    // Other kinds of control inside the run are passed over and do not split the group.
    if (auto* r = dynamic_cast<RadioButton*>(*it)) group.push_back(r);
  }
  return group;
}

void RadioButton::UserClick() {
  if (auto_) {
    // The others are cleared before this button is checked and before Clicked goes out, so the
    // handler sees one consistent choice. Only siblings that were checked are touched, which
    // spares the face needless updates.
    for (RadioButton* r : Group())
      if (r != this && r->check_) r->SetCheck(BST_UNCHECKED);
    SetCheck(BST_CHECKED);
  }
  SendNotify(MakeNotification(Notify::Clicked));
}

// --- Edit
// ---------------------------------------------------------------------------------------------------

void Edit::SetText(std::string text) {
  // The program's way to replace the whole text. The selection is cut to the new length and the
  // modified mark cleared before the two notifications, so handlers see a consistent control. User
  // edits go through ReplaceRange instead, which leaves the mark set.
  Window::SetText(std::move(text));
  const int n = Length();
  selStart_ = std::min(selStart_, n);
  selEnd_ = std::min(selEnd_, n);
  modified_ = false;
  SendNotify(MakeNotification(Notify::Update));
  SendNotify(MakeNotification(Notify::Change));
}

void Edit::SetReadOnly(bool on) {
  readOnly_ = on;
  NotifyFace(Change::Style);
}

void Edit::SetPassword(bool on, char32_t mask) {
  // Masking affects DisplayText alone; Text, SelectedText and Line still give the real characters.
  password_ = on;
  mask_ = mask;
  NotifyFace(Change::Style);
}

std::string Edit::DisplayText() const {
  if (!password_) return Text();
  // One mask character per code point, so caret and selection positions fit the masked text as
  // well as the real one.
  return EncodeUtf8(std::u32string(static_cast<std::size_t>(Length()), mask_));
}

// Counts code points, not bytes, and the selection and the limit use the same unit. A two-byte "é"
// counts as 1, a stored "\r\n" as 2.
int Edit::Length() const { return static_cast<int>(DecodeUtf8(Text()).size()); }

// Positions are code points, with the end excluded. A negative end means the end of the text, so
// SetSel(0, -1) selects everything. Reversed ends are swapped: SetSel(5, 2) selects 2 to 5.
void Edit::SetSel(int start, int end) {
  const int n = Length();
  if (start < 0) {
    // No selection: the caret stays where the selection ended.
    selStart_ = selEnd_;
  } else {
    if (end < 0 || end > n) end = n;
    selStart_ = std::min(start, n);
    selEnd_ = end;
    if (selStart_ > selEnd_) std::swap(selStart_, selEnd_);
  }
  NotifyFace(Change::Selection);
}

std::string Edit::SelectedText() const {
  const std::u32string t = DecodeUtf8(Text());
  // substr throws if the start lies beyond the text, so the clamping of selStart_ in SetText,
  // SetSel and ReplaceRange has to stay.
  return EncodeUtf8(std::u32string_view(t).substr(selStart_, selEnd_ - selStart_));
}

// The common path for typing, deleting and ReplaceSel. Replacing 1 to 3 of "abcd" with "X" gives
// "aXd" and puts the caret at 2, behind the inserted text. Read-only state, digit filter and limit
// are not looked at here; the User methods check them first.
void Edit::ReplaceRange(int start, int end, std::u32string_view with, bool user) {
  std::u32string t = DecodeUtf8(Text());
  start = std::clamp(start, 0, static_cast<int>(t.size()));
  // Clamped against the already clamped start, so the length passed to replace cannot be negative.
  end = std::clamp(end, start, static_cast<int>(t.size()));
  t.replace(start, end - start, with);
  // The base setter is called on purpose: Edit::SetText would clear modified_ and send Update and
  // Change a second time.
  Window::SetText(EncodeUtf8(t));
  selStart_ = selEnd_ = start + static_cast<int>(with.size());
  if (user) modified_ = true;
  SendNotify(MakeNotification(Notify::Update));
  SendNotify(MakeNotification(Notify::Change));
}

// Passes user = false, so a change made by the program leaves modified_ as it was.
void Edit::ReplaceSel(std::string_view text) { ReplaceRange(selStart_, selEnd_, DecodeUtf8(text), false); }

int Edit::LineCount() const {
  const std::string t = Text();
  // An empty text counts as one line, and a trailing line feed opens one more.
  return static_cast<int>(std::count(t.begin(), t.end(), '\n')) + 1;
}

// For "a\r\nb", index 0 gives "a", index 1 gives "b" and index 2 gives an empty string. An empty
// result can therefore mean either an empty line or an index past the end.
std::string Edit::Line(int index) const {
  const std::string t = Text();
  std::size_t pos = 0;
  for (int i = 0; i < index; ++i) {
    pos = t.find('\n', pos);
    if (pos == std::string::npos) return {};
    ++pos;
  }
  // On the last line find returns npos; the count is then still far larger than the rest, and
  // substr stops at the end of the text.
  std::string line = t.substr(pos, t.find('\n', pos) - pos);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Enters one character in place of the selection and reports whether it was taken. Return is
// handled first: either code is stored as the pair "\r\n", and the key is refused when the edit
// does not want it.
bool Edit::UserChar(char32_t ch) {
  if (readOnly_) return false;
  if (ch == U'\r' || ch == U'\n') {
    if (!WantsReturn()) return false;
    ReplaceRange(selStart_, selEnd_, U"\r\n", true);
    return true;
  }
  if (digitsOnly_ && (ch < U'0' || ch > U'9')) return false;
  // The selection is about to be replaced, so it does not count against the limit. With limit 5
  // and 5 characters, a selection of 2 gives 5 - 2 + 1 = 4 and passes; without one, 6 is refused
  // and MaxText sent. A limit of 0 means none.
  if (limit_ > 0 && Length() - (selEnd_ - selStart_) + 1 > limit_) {
    SendNotify(MakeNotification(Notify::MaxText));
    return false;
  }
  const char32_t one[1] = {ch};
  ReplaceRange(selStart_, selEnd_, std::u32string_view(one, 1), true);
  return true;
}

// Feeds the text through UserChar character by character, so each accepted one sends its own
// notifications. A refused character is skipped and the rest still tried; the result is then
// false.
bool Edit::UserType(std::string_view text) {
  bool all = true;
  const std::u32string cps = DecodeUtf8(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // The carriage return of a pair is dropped because the line feed after it produces the break;
    // otherwise a pasted "\r\n" would become two breaks.
    if (cps[i] == U'\r' && i + 1 < cps.size() && cps[i + 1] == U'\n') continue;  // one line break
    if (!UserChar(cps[i] == U'\r' ? U'\n' : cps[i])) all = false;
  }
  return all;
}

// Takes the complete new content at once. Unacceptable input is trimmed, not refused: with digits
// only and a limit of 2, "12a4" becomes "124" and then "12", and the result is false. Unlike
// UserChar, it sends no MaxText.
bool Edit::UserEdit(std::string_view text) {
  if (readOnly_) return false;
  std::u32string t = DecodeUtf8(text);
  bool all = true;
  if (digitsOnly_) {
    const auto before = t.size();
    std::erase_if(t, [](char32_t c) { return c < U'0' || c > U'9'; });
    all = t.size() == before;
  }
  if (limit_ > 0 && static_cast<int>(t.size()) > limit_) {
    t.resize(static_cast<std::size_t>(limit_));
    all = false;
  }
  // Content that is the same after trimming sends nothing and leaves modified_ and the caret
  // alone.
  if (EncodeUtf8(t) == Text()) return all;
  ReplaceRange(0, Length(), t, true);
  return all;
}

bool Edit::OnKeyDown(const Message& m) {
  // The base class sees the key first; if it handles it, the text stays untouched.
  if (Window::OnKeyDown(m)) return true;
  const int n = Length();
  switch (m.key) {
    case VK_BACK:
      // The key counts as handled although nothing is deleted. The same holds for Delete below.
      if (readOnly_) return true;
      if (selStart_ != selEnd_)
        ReplaceRange(selStart_, selEnd_, {}, true);
      else if (selStart_ > 0)
        ReplaceRange(selStart_ - 1, selStart_, {}, true);
      return true;
    case VK_DELETE:
      if (readOnly_) return true;
      if (selStart_ != selEnd_)
        ReplaceRange(selStart_, selEnd_, {}, true);
      else if (selStart_ < n)
        ReplaceRange(selStart_, selStart_ + 1, {}, true);
      return true;
    case VK_HOME:
      SetSel(0, 0);
      return true;
    case VK_END:
      SetSel(n, n);
      return true;
    case VK_LEFT:
      // Left moves from the start of the selection and Right from its end, and both collapse it.
      // With 2 to 5 selected, Left goes to 1 and Right to 6, within the text.
      SetSel(std::max(0, selStart_ - 1), std::max(0, selStart_ - 1));
      return true;
    case VK_RIGHT:
      SetSel(std::min(n, selEnd_ + 1), std::min(n, selEnd_ + 1));
      return true;
    default:
      return false;
  }
}

// --- ComboBox
// -----------------------------------------------------------------------------------------------

int ComboBox::AddString(std::string text) {
  // The position must be worked out before `text` is moved into the item on the next line.
  const int at = sorted_ ? SortedPosition(items_, text) : GetCount();
  items_.insert(items_.begin() + at, Item{std::move(text), 0});
  // Keeps the same item selected when one is inserted at or before it: selection 2 becomes 3 after
  // an insertion at 1. No selection is negative and so never shifts.
  if (curSel_ >= at) ++curSel_;
  NotifyFace(Change::Content);
  return at;
}

int ComboBox::InsertString(int index, std::string text) {
  // An index out of range, including -1, appends. The sorted flag is not consulted, so an explicit
  // position can break the order AddString relies on.
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, Item{std::move(text), 0});
  if (curSel_ >= index) ++curSel_;
  NotifyFace(Change::Content);
  return index;
}

int ComboBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  items_.erase(items_.begin() + index);
  // Removing the selected item leaves no selection, and a later selection moves down with its
  // item. The text in the edit part stays as it is.
  if (curSel_ == index)
    curSel_ = CB_ERR;
  else if (curSel_ > index)
    --curSel_;
  NotifyFace(Change::Content);
  return GetCount();
}

void ComboBox::ResetContent() {
  items_.clear();
  curSel_ = CB_ERR;
  edit_.clear();
  NotifyFace(Change::Content);
}

std::string ComboBox::GetLBText(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].text : std::string();
}

int ComboBox::SetItemData(int index, std::intptr_t data) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  items_[index].data = data;
  return 0;
}

std::intptr_t ComboBox::GetItemData(int index) const {
  // The error value is also a possible data value, so a caller that stores CB_ERR cannot tell the
  // two apart by the result.
  return index >= 0 && index < GetCount() ? items_[index].data : CB_ERR;
}

int ComboBox::FindString(int start, std::string_view prefix) const {
  const std::string p = Lower(prefix);
  // rfind with position 0 looks at the beginning only, which makes it a prefix test that does not
  // scan the whole string.
  return SearchItems(items_, start, [&](const std::string& t) { return Lower(t).rfind(p, 0) == 0; });
}

int ComboBox::FindStringExact(int start, std::string_view text) const {
  const std::string p = Lower(text);
  return SearchItems(items_, start, [&](const std::string& t) { return Lower(t) == p; });
}

// The program's selection: the edit part follows, but no SelChange is sent, unlike in UserSelect.
// An invalid index is the way to clear both selection and edit text.
int ComboBox::SetCurSel(int index) {
  if (index < 0 || index >= GetCount()) {
    curSel_ = CB_ERR;
    if (HasEdit()) edit_.clear();
    NotifyFace(Change::Selection);
    return CB_ERR;
  }
  curSel_ = index;
  if (HasEdit()) edit_ = items_[index].text;
  NotifyFace(Change::Selection);
  return index;
}

int ComboBox::SelectString(int start, std::string_view prefix) {
  const int i = FindString(start, prefix);
  // A failed search returns before SetCurSel, so the current selection survives.
  if (i < 0) return CB_ERR;
  return SetCurSel(i);
}

std::string ComboBox::Text() const {
  if (HasEdit()) return edit_;
  return GetLBText(curSel_);
}

void ComboBox::SetText(std::string text) {
  if (HasEdit()) {
    edit_ = std::move(text);
    NotifyFace(Change::Text);
    return;
  }
  // Without an edit part the text is the selection, so setting it selects the item equal to `text`
  // apart from case. If there is none, the search gives -1 and SetCurSel clears the selection.
  SetCurSel(FindStringExact(-1, text));
}

void ComboBox::ShowDropDown(bool on) {
  dropped_ = on;
  NotifyFace(Change::Content);
}

void ComboBox::UserSelect(int index) {
  if (index < 0 || index >= GetCount()) return;
  curSel_ = index;
  if (HasEdit()) edit_ = items_[index].text;
  NotifyFace(Change::Selection);
  // Sent after selection and edit text are updated. Choosing the item that is already selected
  // notifies again.
  Notification n = MakeNotification(Notify::SelChange);
  n.row = index;
  SendNotify(n);
}

// Appends at the end of the edit text, with one EditChange for each accepted character. Characters
// over the limit are dropped and make the result false.
bool ComboBox::UserType(std::string_view text) {
  if (!HasEdit()) return false;
  bool all = true;
  for (char32_t ch : DecodeUtf8(text)) {
    std::u32string e = DecodeUtf8(edit_);
    if (limit_ > 0 && static_cast<int>(e.size()) >= limit_) {
      all = false;
      continue;
    }
    e.push_back(ch);
    edit_ = EncodeUtf8(e);
    // Typing that no longer matches the selected item drops the selection.
    if (curSel_ >= 0 && items_[curSel_].text != edit_) curSel_ = CB_ERR;
    NotifyFace(Change::Text);
    SendNotify(MakeNotification(Notify::EditChange));
  }
  return all;
}

bool ComboBox::UserEdit(std::string_view text) {
  if (!HasEdit()) return false;
  std::u32string t = DecodeUtf8(text);
  // Text over the limit is cut, yet the result stays true; false means that the combo has no edit
  // part.
  if (limit_ > 0 && static_cast<int>(t.size()) > limit_) t.resize(static_cast<std::size_t>(limit_));
  const std::string now = EncodeUtf8(t);
  if (now == edit_) return true;
  edit_ = now;
  // The comparison is exact, so a difference in case alone also drops the selection.
  if (curSel_ >= 0 && items_[curSel_].text != edit_) curSel_ = CB_ERR;
  NotifyFace(Change::Text);
  SendNotify(MakeNotification(Notify::EditChange));
  return true;
}

void ComboBox::UserDropDown(bool open) {
  // Notifies only on a real change, so repeated calls cannot send DropDown or CloseUp twice in a
  // row. ShowDropDown, the program's setter, sends neither.
  if (dropped_ == open) return;
  dropped_ = open;
  NotifyFace(Change::Content);
  SendNotify(MakeNotification(open ? Notify::DropDown : Notify::CloseUp));
}

// --- ListBox
// ------------------------------------------------------------------------------------------------

int ListBox::AddString(std::string text) {
  const int at = sorted_ ? SortedPosition(items_, text) : GetCount();
  return InsertString(at, std::move(text));
}

int ListBox::InsertString(int index, std::string text) {
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(items_.begin() + index, Item{std::move(text), 0, false});
  // Caret and anchor move with their items. The selected flags need no such care because they are
  // stored in the items.
  if (caret_ >= index) ++caret_;
  if (anchor_ >= index) ++anchor_;
  NotifyFace(Change::Content);
  return index;
}

int ListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return LB_ERR;
  items_.erase(items_.begin() + index);
  if (caret_ == index)
    caret_ = LB_ERR;
  else if (caret_ > index)
    --caret_;
  if (anchor_ == index)
    anchor_ = LB_ERR;
  else if (anchor_ > index)
    --anchor_;
  NotifyFace(Change::Content);
  return GetCount();
}

void ListBox::ResetContent() {
  items_.clear();
  caret_ = anchor_ = LB_ERR;
  top_ = 0;
  NotifyFace(Change::Content);
}

std::string ListBox::GetText(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].text : std::string();
}

int ListBox::SetItemData(int index, std::intptr_t data) {
  if (index < 0 || index >= GetCount()) return LB_ERR;
  items_[index].data = data;
  return 0;
}

std::intptr_t ListBox::GetItemData(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].data : LB_ERR;
}

int ListBox::FindString(int start, std::string_view prefix) const {
  const std::string p = Lower(prefix);
  return SearchItems(items_, start, [&](const std::string& t) { return Lower(t).rfind(p, 0) == 0; });
}

int ListBox::FindStringExact(int start, std::string_view text) const {
  const std::string p = Lower(text);
  return SearchItems(items_, start, [&](const std::string& t) { return Lower(t) == p; });
}

int ListBox::GetCurSel() const {
  // Outside single selection the answer is the caret, the item last acted on, which need not be
  // selected.
  if (mode_ != ListBoxSelection::Single) return caret_;
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i].selected) return i;
  return LB_ERR;
}

int ListBox::SetCurSel(int index) {
  // Clears the flags in every mode, so one item at most remains selected. An invalid index ends
  // there, leaving caret and anchor where they were.
  for (auto& it : items_) it.selected = false;
  if (index < 0 || index >= GetCount()) {
    NotifyFace(Change::Selection);
    return LB_ERR;
  }
  items_[index].selected = true;
  caret_ = anchor_ = index;
  NotifyFace(Change::Selection);
  return index;
}

int ListBox::SetSel(int index, bool on) {
  if (mode_ == ListBoxSelection::Single) return LB_ERR;
  // Index -1 applies `on` to all items at once. Caret and anchor stay put in either case.
  if (index == -1) {
    for (auto& it : items_) it.selected = on;
  } else {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    items_[index].selected = on;
  }
  NotifyFace(Change::Selection);
  return 0;
}

bool ListBox::GetSel(int index) const { return index >= 0 && index < GetCount() && items_[index].selected; }

int ListBox::GetSelCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](auto& i) { return i.selected; }));
}

std::vector<int> ListBox::GetSelItems() const {
  std::vector<int> out;
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i].selected) out.push_back(i);
  return out;
}

// Font height plus 3, but at least 16 pixels: height 20 gives 23, height 10 gives 16. Never being
// zero, it can be used as a divisor in ItemFromPoint.
int ListBox::ItemHeight() const { return std::max(16, GetFont().height + 3); }

int ListBox::ItemFromPoint(Point p) const {
  if (!ClientRect().Contains(p)) return -1;
  // With top_ 5 and rows of 16 pixels, y = 40 falls in row 5 + 2 = 7. The space below the last
  // item gives -1.
  const int i = top_ + p.y / ItemHeight();
  return i < GetCount() ? i : -1;
}

// Applies a click according to the selection mode, then moves the caret and sends SelChange. In
// Multiple mode a plain click toggles; in Extended mode it selects one item, Ctrl toggles and
// Shift takes a range. Ctrl is tested first, so it wins over Shift.
void ListBox::UserSelect(int index, unsigned mods) {
  if (index < 0 || index >= GetCount()) return;
  if (mode_ == ListBoxSelection::Single) {
    for (auto& it : items_) it.selected = false;
    items_[index].selected = true;
  } else if (mode_ == ListBoxSelection::Multiple || (mods & kCtrl)) {
    items_[index].selected = !items_[index].selected;
    anchor_ = index;
  } else if (mods & kShift) {
    // The range runs from the anchor, which stays in place, and replaces the earlier selection.
    // With anchor 2, Shift on 5 selects 2 to 5, and Shift on 1 afterwards selects 1 to 2. Without
    // an anchor just the clicked item is selected.
    const int a = anchor_ < 0 ? index : anchor_;
    for (int i = 0; i < GetCount(); ++i)
      items_[i].selected = i >= std::min(a, index) && i <= std::max(a, index);
  } else {
    for (auto& it : items_) it.selected = false;
    items_[index].selected = true;
    anchor_ = index;
  }
  caret_ = index;
  NotifyFace(Change::Selection);
  Notification n = MakeNotification(Notify::SelChange);
  n.row = index;
  SendNotify(n);
}

void ListBox::UserDoubleClick(int index) {
  // The selection is made first, so SelChange arrives before DoubleClicked.
  UserSelect(index);
  Notification n = MakeNotification(Notify::DoubleClicked);
  n.row = index;
  SendNotify(n);
}

void ListBox::OnMouse(const Message& m) {
  Window::OnMouse(m);
  if (m.button != MouseButton::Left) return;
  const int i = ItemFromPoint(m.point);
  if (i < 0) return;
  if (m.type == MessageType::MouseDown) UserSelect(i, m.mods);
  if (m.type == MessageType::MouseDoubleClick) UserDoubleClick(i);
}

// --- TabControl
// ---------------------------------------------------------------------------------------------

int TabControl::InsertItem(int index, std::string caption, int image) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  items_.insert(items_.begin() + index, Item{std::move(caption), image});
  // A control without a current tab makes tab 0 current, wherever the new one went. Otherwise the
  // index shifts so that the same tab stays current. Neither case sends a notification.
  if (cur_ < 0)
    cur_ = 0;
  else if (cur_ >= index && GetItemCount() > 1)
    ++cur_;
  NotifyFace(Change::Content);
  return index;
}

bool TabControl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  items_.erase(items_.begin() + index);
  // Deleting the current tab leaves none current; no neighbour is picked.
  if (cur_ == index)
    cur_ = -1;
  else if (cur_ > index)
    --cur_;
  NotifyFace(Change::Content);
  return true;
}

void TabControl::DeleteAllItems() {
  items_.clear();
  cur_ = -1;
  NotifyFace(Change::Content);
}

std::string TabControl::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? items_[index].caption : std::string();
}

bool TabControl::SetItemText(int index, std::string caption) {
  if (index < 0 || index >= GetItemCount()) return false;
  items_[index].caption = std::move(caption);
  NotifyFace(Change::Content);
  return true;
}

int TabControl::GetItemImage(int index) const {
  return index >= 0 && index < GetItemCount() ? items_[index].image : -1;
}

bool TabControl::SetItemImage(int index, int image) {
  if (index < 0 || index >= GetItemCount()) return false;
  items_[index].image = image;
  NotifyFace(Change::Content);
  return true;
}

// Returns the previous index, so -1 means either an invalid index or that no tab was current. It
// sends neither SelChanging nor SelChange, so the owner cannot veto it.
int TabControl::SetCurSel(int index) {
  const int prev = cur_;
  if (index < 0 || index >= GetItemCount()) return -1;
  cur_ = index;
  NotifyFace(Change::Selection);
  return prev;
}

Rect TabControl::PageArea() const {
  const Rect c = ClientRect();
  return {c.left + 2, c.top + kStripHeight + 2, c.right - 2, c.bottom - 2};
}

// Tabs lie side by side from x = 2, so the widths before `index` are added up. A width is 16 plus
// 6 per code point, plus 20 with an image: "General" takes 16 + 42 = 58, and the next tab starts
// at 60. A wrong index gives an empty rectangle.
Rect TabControl::ItemRect(int index) const {
  int x = 2;
  for (int i = 0; i < GetItemCount(); ++i) {
    const int w =
        16 + 6 * static_cast<int>(DecodeUtf8(items_[i].caption).size()) + (items_[i].image >= 0 ? 20 : 0);
    if (i == index) return Rect::FromSize(x, 0, w, kStripHeight);
    x += w;
  }
  return {};
}

void TabControl::UserSelect(int index) {
  if (index < 0 || index >= GetItemCount() || index == cur_) return;
  // The SelChanging handler may destroy this control, so a weak token is taken beforehand and
  // checked before any member is used again.
  const std::weak_ptr<void> life = Life();
  Notification changing = MakeNotification(Notify::SelChanging);
  // SelChanging carries the tab being left, SelChange further down the tab being entered. A veto
  // leaves cur_ unchanged.
  changing.row = cur_;
  if (SendNotify(changing).veto || life.expired()) return;
  cur_ = index;
  NotifyFace(Change::Selection);
  Notification n = MakeNotification(Notify::SelChange);
  n.row = index;
  SendNotify(n);
}

void TabControl::OnMouse(const Message& m) {
  Window::OnMouse(m);
  if (m.type != MessageType::MouseDown || m.button != MouseButton::Left) return;
  for (int i = 0; i < GetItemCount(); ++i)
    if (ItemRect(i).Contains(m.point)) UserSelect(i);
}

// --- Slider, Spin, Progress
// ---------------------------------------------------------------------------------

void Slider::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum collapses the range to one value; std::clamp requires ordered
  // bounds.
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
  NotifyFace(Change::Content);
}

void Slider::SetPos(int pos) {
  pos_ = std::clamp(pos, min_, max_);
  NotifyFace(Change::Content);
}

std::vector<int> Slider::Tics() const {
  std::vector<int> t = tics_;
  if (ticFreq_ > 0)
    for (int p = min_; p <= max_; p += ticFreq_) t.push_back(p);
  // A tic set explicitly may coincide with a regular one, hence the sort and unique. Range 0 to
  // 10, frequency 4 and explicit tics 4 and 10 give 0, 4, 8, 10.
  std::sort(t.begin(), t.end());
  t.erase(std::unique(t.begin(), t.end()), t.end());
  return t;
}

// Turns a scroll code into a position, clamps it and notifies. At 95 in 0 to 100, a page of 10
// down ends at 100. Codes not listed, SB_ENDSCROLL among them, keep the position but are still
// reported.
void Slider::UserScroll(int code, int thumbPos) {
  int p = pos_;
  switch (code) {
    case SB_LINEUP:
      p -= line_;
      break;
    case SB_LINEDOWN:
      p += line_;
      break;
    case SB_PAGEUP:
      p -= GetPageSize();
      break;
    case SB_PAGEDOWN:
      p += GetPageSize();
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      p = thumbPos;
      break;
    case SB_TOP:
      p = min_;
      break;
    case SB_BOTTOM:
      p = max_;
      break;
    default:
      break;
  }
  pos_ = std::clamp(p, min_, max_);
  NotifyFace(Change::Content);
  const std::weak_ptr<void> life = Life();
  Notification n = MakeNotification(Notify::Scroll);
  n.scrollCode = code;
  n.pos = pos_;
  SendNotify(n);
  if (life.expired()) return;
  // A single action is closed with SB_ENDSCROLL at once. Tracking goes on over many calls, so its
  // end has to come from the caller, and an end code must not be followed by another.
  if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) {
    Notification end = MakeNotification(Notify::Scroll);
    end.scrollCode = SB_ENDSCROLL;
    // Read again after the first handler, so a position it set is the one reported.
    end.pos = pos_;
    SendNotify(end);
  }
}

int Spin::Clamp(int v) const {
  // The range may be reversed, and std::clamp needs the lower bound first.
  const int lo = std::min(min_, max_), hi = std::max(min_, max_);
  return std::clamp(v, lo, hi);
}

void Spin::UserStep(int steps) {
  if (steps == 0) return;
  // The owner is asked before the value moves: it gets the old position and the intended step, and
  // may veto or answer with another delta.
  Notification d = MakeNotification(Notify::DeltaPos);
  d.pos = pos_;
  // A reversed range (min above max) turns the arrows round, as the control does.
  d.delta = min_ <= max_ ? steps : -steps;
  const std::weak_ptr<void> life = Life();
  const Notification answer = SendNotify(d);
  if (answer.veto || life.expired()) return;
  // Worked out after the handler has run, so a range it changed is already respected.
  const int lo = std::min(min_, max_), hi = std::max(min_, max_);
  int p = pos_ + answer.delta;
  if (wrap_ && hi > lo) {
    const int span = hi - lo + 1;
    // The second modulo is for negative steps, since % keeps the sign of the dividend. In 0 to 9,
    // 9 + 3 gives 12 % 10 = 2, and 0 - 1 gives (-1 + 10) % 10 = 9.
    p = lo + ((p - lo) % span + span) % span;
  }
  pos_ = std::clamp(p, lo, hi);
  NotifyFace(Change::Content);
  Notification n = MakeNotification(Notify::Scroll);
  n.scrollCode = SB_THUMBPOSITION;
  n.pos = pos_;
  SendNotify(n);
}

void Progress::SetRange(int min, int max) {
  min_ = min;
  // Keeps the range at least 1 wide, because OnPaint divides by it.
  max_ = std::max(min + 1, max);
  pos_ = std::clamp(pos_, min_, max_);
  NotifyFace(Change::Content);
}

int Progress::SetPos(int pos) {
  const int prev = pos_;
  pos_ = std::clamp(pos, min_, max_);
  NotifyFace(Change::Content);
  return prev;
}

int Progress::StepIt() {
  const int prev = pos_;
  int p = pos_ + step_;
  // The excess carries over to the other end: in 0 to 100, 95 + 10 becomes 5, and 3 - 10 becomes
  // 93. Landing exactly on an end stays there. The clamp below catches steps larger than the
  // range.
  if (p > max_) p = min_ + (p - max_);
  if (p < min_) p = max_ - (min_ - p);
  pos_ = std::clamp(p, min_, max_);
  NotifyFace(Change::Content);
  return prev;
}

void Progress::OnPaint(Canvas& canvas) {
  if (OwnerDrawn()) {
    Window::OnPaint(canvas);
    return;
  }
  const Rect c = ClientRect();
  canvas.FillRect(c, Color{230, 230, 230});
  // The product is formed in 64 bits so that a wide range cannot overflow it. With width 200 and
  // position 25 in 0 to 100, the bar is 50 pixels.
  const int w = static_cast<int>(static_cast<long long>(c.Width()) * (pos_ - min_) / (max_ - min_));
  canvas.FillRect({c.left, c.top, c.left + w, c.bottom}, bar_);
  canvas.FrameRect(c, Color{188, 188, 188});
}

// --- table of declared controls
// -----------------------------------------------------------------------------

void AddControls(Window& parent, const std::vector<ControlSpec>& specs) {
  // Creates one child per spec, in table order. Each case applies the style bits its kind
  // understands; text, group, disabled and hidden are handled in common at the end.
  for (const ControlSpec& s : specs) {
    Window* w = nullptr;
    switch (s.kind) {
      case ControlKind::Static: {
        auto& c = parent.Add<Static>(s.id, s.rect);
        if (s.style & kStyleCenter) c.SetAlign(Align::Center);
        // Comes second, so right alignment wins if a spec carries both bits.
        if (s.style & kStyleRight) c.SetAlign(Align::Right);
        c.SetNotify(s.style & kStyleNotify);
        c.SetFrame(s.style & kStyleFrame);
        w = &c;
        break;
      }
      case ControlKind::GroupBox:
        w = &parent.Add<GroupBox>(s.id, s.rect);
        break;
      case ControlKind::Picture:
        w = &parent.Add<Picture>(s.id, s.rect);
        break;
      case ControlKind::Button:
        w = &parent.Add<Button>(s.id, s.rect);
        break;
      case ControlKind::DefaultButton: {
        auto& b = parent.Add<Button>(s.id, s.rect);
        b.SetDefault(true);
        w = &b;
        break;
      }
      case ControlKind::CheckBox:
        w = &parent.Add<CheckBox>(s.id, s.rect);
        break;
      case ControlKind::RadioButton:
        w = &parent.Add<RadioButton>(s.id, s.rect);
        break;
      case ControlKind::Edit: {
        auto& e = parent.Add<Edit>(s.id, s.rect);
        e.SetMultiLine(s.style & kStyleMultiLine);
        e.SetWantReturn(s.style & kStyleWantReturn);
        e.SetReadOnly(s.style & kStyleReadOnly);
        e.SetPassword(s.style & kStylePassword);
        e.SetDigitsOnly(s.style & kStyleDigits);
        w = &e;
        break;
      }
      case ControlKind::DropList:
      case ControlKind::DropDown: {
        auto& c = parent.Add<ComboBox>(
            s.id, s.rect, s.kind == ControlKind::DropList ? ComboStyle::DropDownList : ComboStyle::DropDown);
        c.SetSorted(s.style & kStyleSorted);
        w = &c;
        break;
      }
      case ControlKind::ListBox: {
        auto& l = parent.Add<ListBox>(s.id, s.rect);
        l.SetSorted(s.style & kStyleSorted);
        // Multiple selection here means the Extended mode with Ctrl and Shift, not the Multiple
        // mode in which plain clicks toggle.
        if (s.style & kStyleMultiSelect) l.SetSelectionMode(ListBoxSelection::Extended);
        w = &l;
        break;
      }
      case ControlKind::ListView: {
        auto& l = parent.Add<ListView>(s.id, s.rect);
        l.SetSingleSelection(!(s.style & kStyleMultiSelect));
        w = &l;
        break;
      }
      case ControlKind::Tab:
        w = &parent.Add<TabControl>(s.id, s.rect);
        break;
      case ControlKind::Slider: {
        auto& sl = parent.Add<Slider>(s.id, s.rect);
        sl.SetVertical(s.style & kStyleVertical);
        w = &sl;
        break;
      }
      case ControlKind::Spin:
        w = &parent.Add<Spin>(s.id, s.rect);
        break;
      case ControlKind::Progress:
        w = &parent.Add<Progress>(s.id, s.rect);
        break;
    }
    // A kind without a case above creates nothing and is skipped.
    if (!w) continue;
    // The edit's own SetText would notify; a declaration only sets the initial text.
    if (!s.text.empty()) w->Window::SetText(std::string(s.text));
    // This mark is what RadioButton::Group looks for, so the first radio button of each group
    // needs kStyleGroup in its spec, as does the control that follows the group.
    w->SetGroupStart(s.style & kStyleGroup);
    // Enable and Show are called only to switch off; without these bits a control keeps the state
    // it was created with.
    if (s.style & kStyleDisabled) w->Enable(false);
    if (s.style & kStyleHidden) w->Show(false);
  }
}

}  // namespace ui
