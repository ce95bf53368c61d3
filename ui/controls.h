// The standard controls: statics (plain and coloured), group boxes, pictures, buttons, check and radio
// boxes, edits, drop lists, list boxes, tabs, sliders, spins and progress bars.
//
// Setters are what the program does and follow the notification rules (README): an edit's SetText
// notifies Change as typing does; a program's change of a selection, position or check state does not.
// The User* members are what a person did; faces reach them through ui/input.h, which refuses input
// to disabled, hidden or modal-blocked windows first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.h"
#include "ui/window.h"

namespace ui {

inline constexpr int CB_ERR = -1;
inline constexpr int LB_ERR = -1;

class Static : public Window {
 public:
  Static() : Window(Kind::Static) {}
  void SetTextColor(Color c);
  std::optional<Color> TextColor() const { return textColor_; }
  // No own background: the parent's shows through.
  void SetOwnBackground(std::optional<Color> c);
  std::optional<Color> OwnBackground() const { return ownBackground_; }
  void SetAlign(Align a);
  Align GetAlign() const { return align_; }
  void SetNotify(bool on) { notify_ = on; }  // clicks notify the parent
  bool Notifies() const { return notify_; }
  void SetFrame(bool on);  // a black frame (picture frames)
  bool HasFrame() const { return frame_; }
  void OnPaint(Canvas& canvas) override;
  void UserClick();
  void UserDoubleClick();
  bool OnUserClick() override {
    UserClick();
    return true;
  }

 private:
  std::optional<Color> textColor_;
  std::optional<Color> ownBackground_;
  Align align_ = Align::Left;
  bool notify_ = false;
  bool frame_ = false;
};

class GroupBox : public Window {
 public:
  GroupBox() : Window(Kind::GroupBox) {}
};

// An icon or bitmap shown by a static control.
class Picture : public Window {
 public:
  Picture() : Window(Kind::Picture) {}
  void SetImage(Image img);
  const Image& GetImage() const { return image_; }
  void SetCentered(bool on) { centered_ = on; }  // centred at its own size, else stretched
  void OnPaint(Canvas& canvas) override;

 private:
  Image image_;
  bool centered_ = true;
};

class Button : public Window {
 public:
  Button() : Window(Kind::Button) {}
  void SetDefault(bool on);
  bool IsDefault() const { return default_; }
  void SetImage(Image img);
  const Image& GetImage() const { return image_; }
  void UserClick();
  bool OnUserClick() override {
    UserClick();
    return true;
  }

 protected:
  explicit Button(Kind k) : Window(k) {}

 private:
  bool default_ = false;
  Image image_;
};

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

class CheckBox : public Button {
 public:
  CheckBox() : Button(Kind::CheckBox) {}
  int GetCheck() const { return check_; }
  void SetCheck(int state);  // no notification
  void SetAuto(bool on) { auto_ = on; }
  void SetThreeState(bool on) { threeState_ = on; }
  void UserClick();
  bool OnUserClick() override {
    UserClick();
    return true;
  }

 private:
  int check_ = BST_UNCHECKED;
  bool auto_ = true;
  bool threeState_ = false;
};

// Radio buttons form a group from one whose GroupStart() is set up to the next such control.
class RadioButton : public Button {
 public:
  RadioButton() : Button(Kind::RadioButton) {}
  int GetCheck() const { return check_; }
  void SetCheck(int state);  // no notification; does not touch the other buttons
  void SetAuto(bool on) { auto_ = on; }
  std::vector<RadioButton*> Group();
  void UserClick();
  bool OnUserClick() override {
    UserClick();
    return true;
  }

 private:
  int check_ = BST_UNCHECKED;
  bool auto_ = true;
};

class Edit : public Window {
 public:
  Edit() : Window(Kind::Edit) {}
  // Notifies Update and Change, as typing does (even when the text is the same).
  void SetText(std::string text) override;
  void SetMultiLine(bool on) { multiLine_ = on; }
  bool IsMultiLine() const { return multiLine_; }
  void SetWantReturn(bool on) { wantReturn_ = on; }
  bool WantsReturn() const { return multiLine_ && wantReturn_; }
  void SetReadOnly(bool on);
  bool IsReadOnly() const { return readOnly_; }
  void SetPassword(bool on, char32_t mask = U'*');
  bool IsPassword() const { return password_; }
  std::string DisplayText() const;  // masked for password edits
  void SetDigitsOnly(bool on) { digitsOnly_ = on; }
  bool DigitsOnly() const { return digitsOnly_; }
  void SetLimitText(int chars) { limit_ = chars; }  // 0: no limit
  int LimitText() const { return limit_; }
  int Length() const;  // characters
  // Selection in characters; end -1 means the end of the text, start -1 removes the selection.
  void SetSel(int start, int end);
  void SelectAll() { SetSel(0, -1); }
  void CaretToEnd() { SetSel(Length(), Length()); }
  std::pair<int, int> GetSel() const { return {selStart_, selEnd_}; }
  std::string SelectedText() const;
  // Replaces the selection as the program; notifies like SetText.
  void ReplaceSel(std::string_view text);
  int LineCount() const;
  std::string Line(int index) const;
  void SetModify(bool on) { modified_ = on; }
  bool GetModify() const { return modified_; }

  // Typing: inserts at the caret, replacing the selection; digits-only, read-only and the limit apply.
  // Returns false when the character was refused.
  bool UserChar(char32_t ch);
  bool UserType(std::string_view text);  // one character at a time
  // The person changed the whole text at once (a presenter whose widget reports edits, not keys):
  // read-only, digits-only and the limit apply; one Update and Change when the text changed.
  bool UserEdit(std::string_view text);
  bool OnKeyDown(const Message& m) override;  // Backspace, Delete, Home, End, arrows

 private:
  void ReplaceRange(int start, int end, std::u32string_view with, bool user);
  bool multiLine_ = false;
  bool wantReturn_ = false;
  bool readOnly_ = false;
  bool password_ = false;
  char32_t mask_ = U'*';
  bool digitsOnly_ = false;
  int limit_ = 0;
  int selStart_ = 0;
  int selEnd_ = 0;
  bool modified_ = false;
};

enum class ComboStyle { DropDownList, DropDown, Simple };

class ComboBox : public Window {
 public:
  explicit ComboBox(ComboStyle style = ComboStyle::DropDownList) : Window(Kind::ComboBox), style_(style) {}
  ComboStyle Style() const { return style_; }
  void SetStyle(ComboStyle s) { style_ = s; }
  bool HasEdit() const { return style_ != ComboStyle::DropDownList; }
  void SetSorted(bool on) { sorted_ = on; }
  bool IsSorted() const { return sorted_; }

  int AddString(std::string text);                // index where it went (sorted or appended)
  int InsertString(int index, std::string text);  // -1 appends
  int DeleteString(int index);                    // count left, or CB_ERR
  void ResetContent();
  int GetCount() const { return static_cast<int>(items_.size()); }
  std::string GetLBText(int index) const;
  int SetItemData(int index, std::intptr_t data);
  std::intptr_t GetItemData(int index) const;
  // Case-insensitive; searches after `start` and wraps; CB_ERR when none.
  int FindString(int start, std::string_view prefix) const;
  int FindStringExact(int start, std::string_view text) const;
  int GetCurSel() const { return curSel_; }
  int SetCurSel(int index);  // no notification; CB_ERR (and no selection) when out of range
  int SelectString(int start, std::string_view prefix);  // no notification
  // The edit part for DropDown styles, the selected item's text for drop lists. SetText changes the
  // edit part without notifying; a drop list selects the matching item.
  std::string Text() const override;
  void SetText(std::string text) override;
  void SetDroppedWidth(int w) { droppedWidth_ = w; }
  int GetDroppedWidth() const { return droppedWidth_ > 0 ? droppedWidth_ : WindowRect().Width(); }
  void ShowDropDown(bool on);
  bool IsDroppedDown() const { return dropped_; }
  void SetLimitText(int chars) { limit_ = chars; }

  void UserSelect(int index);            // SelChange (and the edit part takes the item's text)
  bool UserType(std::string_view text);  // EditChange per character; DropDown styles only
  bool UserEdit(std::string_view text);  // the whole edit part at once; one EditChange
  void UserDropDown(bool open);

 private:
  struct Item {
    std::string text;
    std::intptr_t data = 0;
  };
  ComboStyle style_;
  bool sorted_ = false;
  std::vector<Item> items_;
  int curSel_ = CB_ERR;
  std::string edit_;
  int droppedWidth_ = 0;
  bool dropped_ = false;
  int limit_ = 0;
};

enum class ListBoxSelection { Single, Multiple, Extended };

class ListBox : public Window {
 public:
  ListBox() : Window(Kind::ListBox) {}
  void SetSelectionMode(ListBoxSelection m) { mode_ = m; }
  ListBoxSelection SelectionMode() const { return mode_; }
  void SetSorted(bool on) { sorted_ = on; }
  int AddString(std::string text);
  int InsertString(int index, std::string text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return static_cast<int>(items_.size()); }
  std::string GetText(int index) const;
  int SetItemData(int index, std::intptr_t data);
  std::intptr_t GetItemData(int index) const;
  int FindString(int start, std::string_view prefix) const;
  int FindStringExact(int start, std::string_view text) const;
  int GetCurSel() const;           // single selection: the selected item; multiple: the caret item
  int SetCurSel(int index);        // no notification
  int SetSel(int index, bool on);  // multiple selection, -1 = all; no notification
  bool GetSel(int index) const;
  int GetSelCount() const;
  std::vector<int> GetSelItems() const;
  void SetTopIndex(int index) { top_ = std::max(0, index); }
  int GetTopIndex() const { return top_; }
  int ItemHeight() const;
  int ItemFromPoint(Point p) const;  // -1 when outside the items

  void UserSelect(int index, unsigned mods = kNoMods);  // SelChange
  void UserDoubleClick(int index);                      // selects, then DoubleClicked
  void OnMouse(const Message& m) override;

 private:
  struct Item {
    std::string text;
    std::intptr_t data = 0;
    bool selected = false;
  };
  ListBoxSelection mode_ = ListBoxSelection::Single;
  bool sorted_ = false;
  std::vector<Item> items_;
  int caret_ = LB_ERR;
  int anchor_ = LB_ERR;
  int top_ = 0;
};

class TabControl : public Window {
 public:
  TabControl() : Window(Kind::Tab) {}
  int InsertItem(int index, std::string caption, int image = -1);  // -1 appends
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  std::string GetItemText(int index) const;
  bool SetItemText(int index, std::string caption);
  int GetItemImage(int index) const;
  bool SetItemImage(int index, int image);
  int GetCurSel() const { return cur_; }
  int SetCurSel(int index);  // no notification; returns the previous selection
  // The area below the tab strip where the owner places the pages (client coordinates).
  Rect PageArea() const;
  Rect ItemRect(int index) const;
  static constexpr int kStripHeight = 24;

  void UserSelect(int index);  // SelChanging (may be vetoed), then SelChange
  void OnMouse(const Message& m) override;

 private:
  struct Item {
    std::string caption;
    int image = -1;
  };
  std::vector<Item> items_;
  int cur_ = -1;
};

class Slider : public Window {
 public:
  Slider() : Window(Kind::Slider) {}
  void SetVertical(bool on) { vertical_ = on; }
  bool IsVertical() const { return vertical_; }
  void SetRange(int min, int max);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetPos(int pos);  // clamped; no notification
  int GetPos() const { return pos_; }
  void SetLineSize(int n) { line_ = n; }
  int GetLineSize() const { return line_; }
  void SetPageSize(int n) { page_ = n; }
  int GetPageSize() const { return page_ > 0 ? page_ : std::max(1, (max_ - min_) / 5); }
  void SetTicFreq(int n) { ticFreq_ = n; }
  void SetTic(int pos) { tics_.push_back(pos); }
  void ClearTics() { tics_.clear(); }
  std::vector<int> Tics() const;

  // A person moved the thumb: one of the SB_ codes (with the position for thumb codes), followed by
  // SB_ENDSCROLL as the control sends when the key or button is released.
  void UserScroll(int code, int thumbPos = 0);

 private:
  bool vertical_ = false;
  int min_ = 0, max_ = 100, pos_ = 0, line_ = 1, page_ = 0, ticFreq_ = 0;
  std::vector<int> tics_;
};

// An up-down control without a buddy: a position in a range, stepped by the arrows.
class Spin : public Window {
 public:
  Spin() : Window(Kind::Spin) {}
  void SetRange(int min, int max) { min_ = min, max_ = max, pos_ = Clamp(pos_); }
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetPos(int pos) {
    pos_ = Clamp(pos);
    NotifyFace(Change::Content);
  }  // no notification
  int GetPos() const { return pos_; }
  void SetWrap(bool on) { wrap_ = on; }
  void SetVertical(bool on) { vertical_ = on; }
  bool IsVertical() const { return vertical_; }
  // One arrow press: steps > 0 up. DeltaPos first (a handler may change or veto the step), then the
  // position moves and Scroll (SB_THUMBPOSITION) follows.
  void UserStep(int steps);

 private:
  int Clamp(int v) const;
  int min_ = 0, max_ = 100, pos_ = 0;
  bool wrap_ = false;
  bool vertical_ = true;
};

class Progress : public Window {
 public:
  Progress() : Window(Kind::Progress) {}
  void SetRange(int min, int max);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  int SetPos(int pos);  // returns the previous position
  int GetPos() const { return pos_; }
  int OffsetPos(int delta) { return SetPos(pos_ + delta); }
  void SetStep(int step) { step_ = step; }
  int StepIt();  // wraps to the start past the end, as the control does
  void SetBarColor(Color c) {
    bar_ = c;
    Invalidate();
  }
  Color BarColor() const { return bar_; }
  void SetMarquee(bool on) {
    marquee_ = on;
    NotifyFace(Change::Style);
  }
  bool IsMarquee() const { return marquee_; }
  void OnPaint(Canvas& canvas) override;

 private:
  int min_ = 0, max_ = 100, pos_ = 0, step_ = 10;
  Color bar_{6, 176, 37};
  bool marquee_ = false;
};

// --- declaring controls as a table ---------------------------------------------------------------

enum class ControlKind {
  Static,
  GroupBox,
  Picture,
  Button,
  DefaultButton,
  CheckBox,
  RadioButton,
  Edit,
  DropList,
  DropDown,
  ListBox,
  ListView,
  Tab,
  Slider,
  Spin,
  Progress,
};

// Style bits of a control declaration.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kStyleGroup = 1u << 0,  // starts a radio group
  kStyleDisabled = 1u << 1,
  kStyleHidden = 1u << 2,
  kStyleMultiLine = 1u << 3,
  kStyleReadOnly = 1u << 4,
  kStylePassword = 1u << 5,
  kStyleDigits = 1u << 6,
  kStyleSorted = 1u << 7,
  kStyleVertical = 1u << 8,
  kStyleNotify = 1u << 9,
  kStyleCenter = 1u << 10,
  kStyleRight = 1u << 11,
  kStyleFrame = 1u << 12,
  kStyleWantReturn = 1u << 13,
  kStyleMultiSelect = 1u << 14,
};

struct ControlSpec {
  ControlKind kind;
  int id;
  std::string_view text;
  Rect rect;
  unsigned style = kStyleNone;
};

// Creates the declared controls as owned children of `parent`, in table order.
void AddControls(Window& parent, const std::vector<ControlSpec>& specs);

}  // namespace ui
