// Modal and modeless dialogs, default and cancel keys, property sheets and pages.
#include "ui/dialog.h"

#include <charconv>

#include "ui/application.h"

namespace ui {

// Runs dialogs from building their controls to returning a result, and stacks property pages
// inside a tabbed sheet. DoModal and Create both go through Build, and EndDialog then stops the
// modal loop or hides a modeless window. Keys and button clicks become command ids in
// RouteCommand, where bound handlers come before the virtual OnOK and OnCancel. A sheet creates a
// page when it is first shown, and its activated flag later decides whether Apply and Cancel reach
// it. The sheet and its pages share the modified flags, which drive the Apply button.
Dialog::Dialog(std::string caption, Size size, Kind kind) : Window(kind) {
  Window::SetText(std::move(caption));
  Move(Rect::FromSize(0, 0, size.cx, size.cy));
}

Dialog::~Dialog() { Destroy(); }

void Dialog::Build() {
  CreateControls();
  MarkCreated();
  // OnInitDialog may itself call EndDialog, so focus is set only while the dialog is still open.
  // Focus that a handler already placed inside the dialog is kept.
  if (OnInitDialog() && !ended_) {
    Application* app = Application::Current();
    Window* focus = app ? app->Focus() : nullptr;
    if (!focus || !focus->IsDescendantOf(*this)) {
      for (Window* c : Children()) {
        const Kind k = c->GetKind();
        if (k == Kind::Static || k == Kind::GroupBox || k == Kind::Picture || !c->IsEnabled() ||
            !c->IsVisible())
          continue;
        c->SetFocus();
        break;
      }
    }
  }
}

int Dialog::DoModal(Window* owner) {
  Application* app = Application::Current();
  // Modal loops belong to the UI thread; a worker asks through Application::Invoke.
  if (!app || IsCreated() || !app->IsUiThread()) return -1;
  owner_ = owner;
  // The modal state is set before Build because EndDialog may be called during it. EndDialog then
  // takes the modal path, and the loop below is skipped.
  modal_ = true;
  ended_ = false;
  result_ = 0;
  Application* keep = app;
  Build();
  if (!ended_) {
    keep->PushModal(this);
    keep->GetFace().RunModal(*this);
    keep->PopModal(this);
  }
  // Copied before Destroy, so that nothing run during teardown can change the value returned.
  const int result = result_;
  Destroy();
  modal_ = false;
  return result;
}

bool Dialog::Create(Window* parent, const Rect& rect) {
  if (IsCreated() || !Application::Current()) return false;
  modal_ = false;
  ended_ = false;
  // An empty rectangle keeps the current size and position, at first those given to the
  // constructor.
  const Rect r = rect.IsEmpty() ? WindowRect() : rect;
  if (parent)
    parent->Attach(*this, Id(), r);
  else
    Move(r);
  Build();
  return true;
}

void Dialog::EndDialog(int result) {
  result_ = result;
  if (modal_) {
    // A repeated call still replaces the result, but the face is told only once that the loop
    // should end.
    if (ended_) return;
    ended_ = true;
    if (Application* app = Application::Current()) app->GetFace().ModalEnded(*this);
    return;
  }
  Show(false);
}

void Dialog::OnOK() { EndDialog(IDOK); }
void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::RouteCommand(int id) {
  if (Window::RouteCommand(id)) return true;
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

// Closing takes the same route as the Cancel button, so a handler bound to IDCANCEL also sees the
// close box.
void Dialog::OnClose() { RouteCommand(IDCANCEL); }

// Searches nested windows with an explicit stack, testing all direct children of a window before
// going deeper. The kind test is needed because check and radio boxes also derive from Button.
Button* Dialog::DefaultButton() const {
  std::vector<const Window*> todo{this};
  while (!todo.empty()) {
    const Window* w = todo.back();
    todo.pop_back();
    for (Window* c : w->Children()) {
      if (auto* b = dynamic_cast<Button*>(c);
          b && b->GetKind() == Kind::Button && b->IsDefault() && b->IsShown())
        return b;
      todo.push_back(c);
    }
  }
  return nullptr;
}

bool Dialog::PreTranslateMessage(const Message& m) {
  if (Window::PreTranslateMessage(m)) return true;
  // The dialog keys belong to the top-level dialog; a page or form inside passes them up.
  if (Parent() || m.type != MessageType::KeyDown) return false;
  if (m.key == VK_RETURN) {
    if (auto* e = dynamic_cast<Edit*>(m.target); e && e->WantsReturn()) return false;
    // A focused push button takes Enter ahead of the default button. If it cannot accept input,
    // the key is still consumed, so the default button is not pressed in its place. A focused
    // check or radio box falls through to the default button.
    if (auto* b = dynamic_cast<Button*>(m.target); b && b->GetKind() == Kind::Button) {
      if (b->AcceptsInput()) b->UserClick();
      return true;
    }
    if (Button* def = DefaultButton()) {
      if (def->AcceptsInput()) def->UserClick();
      return true;
    }
    RouteCommand(IDOK);
    return true;
  }
  if (m.key == VK_ESCAPE) {
    // A disabled Cancel button blocks Esc, while a dialog that has no such control can still be
    // cancelled with it.
    if (Window* cancel = Find(IDCANCEL); cancel && !cancel->IsEnabled()) return true;
    RouteCommand(IDCANCEL);
    return true;
  }
  return false;
}

std::string Dialog::GetItemText(int id) const {
  Window* w = Find(id);
  return w ? w->Text() : std::string();
}

void Dialog::SetItemText(int id, std::string text) {
  if (Window* w = Find(id)) w->SetText(std::move(text));
}

// Accepts one whole decimal number with spaces or tabs around it. For " +42 " the parse starts
// after the plus, which from_chars does not accept, and must stop right after the 2, giving 42.
// "12a" stops early, and empty or overflowing text fails too; each gives 0 with ok false.
int Dialog::GetItemInt(int id, bool* ok) const {
  std::string t = GetItemText(id);
  const auto b = t.find_first_not_of(" \t");
  const auto e = t.find_last_not_of(" \t");
  int value = 0;
  bool good = false;
  if (b != std::string::npos) {
    const char* first = t.data() + b + (t[b] == '+' ? 1 : 0);
    const char* last = t.data() + e + 1;
    auto [p, ec] = std::from_chars(first, last, value);
    good = ec == std::errc() && p == last;
  }
  if (ok) *ok = good;
  return good ? value : 0;
}

void Dialog::SetItemInt(int id, int value) { SetItemText(id, std::to_string(value)); }

void Dialog::EnableItem(int id, bool on) {
  if (Window* w = Find(id)) w->Enable(on);
}

void Dialog::ShowItem(int id, bool on) {
  if (Window* w = Find(id)) w->Show(on);
}

// Sets every button in the range, because SetCheck on one radio button leaves the others alone.
// The comparison yields 1 or 0, matching BST_CHECKED and BST_UNCHECKED. A check id outside the
// range clears them all.
void Dialog::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    Window* w = Find(id);
    if (auto* r = dynamic_cast<RadioButton*>(w))
      r->SetCheck(id == check);
    else if (auto* c = dynamic_cast<CheckBox*>(w))
      c->SetCheck(id == check);
  }
}

int Dialog::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (auto* r = dynamic_cast<RadioButton*>(Find(id)); r && r->GetCheck()) return id;
  return 0;
}

// --- property pages and sheets -----------------------------------------------------------------------------

PropertyPage::PropertyPage(std::string caption, Size size)
    : Dialog(std::move(caption), size, Kind::PropertyPage) {}

void PropertyPage::SetModified(bool on) {
  modified_ = on;
  if (sheet_) sheet_->UpdateApplyButton();
}

bool PropertyPage::OnApply() {
  OnOK();
  modified_ = false;
  if (sheet_) sheet_->UpdateApplyButton();
  return true;
}

PropertySheet::PropertySheet(std::string caption, Size size)
    : Dialog(std::move(caption), size, Kind::PropertySheet) {}

void PropertySheet::AddPage(PropertyPage& page) {
  page.sheet_ = this;
  pages_.push_back(&page);
  // Before the sheet is created there is no tab control, and CreateControls adds the tabs for
  // pages already listed.
  if (TabControl* t = Tabs()) t->InsertItem(-1, page.Caption());
}

void PropertySheet::RemovePage(int index) {
  PropertyPage* p = GetPage(index);
  if (!p) return;
  if (index == active_) {
    p->Show(false);
    active_ = -1;
  } else if (index < active_) {
    // Keeps the index on the same page: with page 2 active, removing page 0 makes it page 1.
    --active_;
  }
  p->Destroy();
  p->sheet_ = nullptr;
  pages_.erase(pages_.begin() + index);
  if (TabControl* t = Tabs()) t->DeleteItem(index);
  if (active_ < 0 && !pages_.empty() && IsCreated()) ShowPage(0);
}

PropertyPage* PropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[index] : nullptr;
}

void PropertySheet::CreateControls() {
  const Rect c = ClientRect();
  auto& tabs = Add<TabControl>(kSheetTabId, Rect{7, 7, c.right - 7, c.bottom - 44});
  for (PropertyPage* p : pages_) {
    // Each showing of the sheet starts afresh, so pages visited last time are not applied or reset
    // until they are shown again.
    p->activated_ = false;
    tabs.InsertItem(-1, p->Caption());
  }
  const int y = c.bottom - 33;
  // Buttons are laid out from the right edge leftwards, each 75 wide with a gap of 6, hence the
  // steps of 81.
  int x = c.right - 7 - 75;
  if (help_) {
    Add<Button>(IDHELP, Rect::FromSize(x, y, 75, 23)).Window::SetText("Help");
    x -= 81;
  }
  auto& apply = Add<Button>(ID_APPLY_NOW, Rect::FromSize(x, y, 75, 23));
  apply.Window::SetText("Apply");
  apply.Enable(false);
  x -= 81;
  Add<Button>(IDCANCEL, Rect::FromSize(x, y, 75, 23)).Window::SetText("Cancel");
  x -= 81;
  auto& ok = Add<Button>(IDOK, Rect::FromSize(x, y, 75, 23));
  ok.Window::SetText("OK");
  ok.SetDefault(true);
  BindNotify(kSheetTabId, Notify::SelChanging, [this](Notification& n) {
    if (PropertyPage* p = GetActivePage(); p && !p->OnKillActive()) n.veto = true;
  });
  BindNotify(kSheetTabId, Notify::SelChange, [this](Notification& n) {
    const int previous = active_;
    // The tab strip has already moved when this arrives, so a page that refuses to show needs the
    // old tab selected again.
    if (!ShowPage(n.row) && Tabs()) Tabs()->SetCurSel(previous);
  });
}

bool PropertySheet::OnInitDialog() {
  active_ = -1;
  if (!pages_.empty()) ShowPage(start_ >= 0 && start_ < GetPageCount() ? start_ : 0);
  return true;
}

bool PropertySheet::ShowPage(int index) {
  PropertyPage* page = GetPage(index);
  TabControl* tabs = Tabs();
  if (!page || !tabs) return false;
  if (!page->IsCreated()) {
    // The page area is in the tab control's client coordinates, but the page is a child of the
    // sheet, so it is shifted by the tab control's position.
    const Rect area = tabs->PageArea().Offset(tabs->WindowRect().left, tabs->WindowRect().top);
    page->Show(false);
    page->Create(this, area);
  }
  // Set before OnSetActive, so a page that refuses to show still counts as activated for Apply and
  // Cancel.
  page->activated_ = true;
  if (!page->OnSetActive()) return false;
  if (PropertyPage* old = GetPage(active_); old && old != page) old->Show(false);
  page->Show(true);
  active_ = index;
  // SetCurSel does not notify, so this cannot re-enter the SelChange handler.
  tabs->SetCurSel(index);
  return true;
}

bool PropertySheet::RouteCommand(int id) {
  if (Dialog::RouteCommand(id)) return true;
  if (id == ID_APPLY_NOW) {
    OnApplyNow();
    return true;
  }
  return false;
}

bool PropertySheet::SetActivePage(int index) {
  if (index == active_) return true;
  if (!GetPage(index)) return false;
  if (PropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive()) return false;
  return ShowPage(index);
}

void PropertySheet::UpdateApplyButton() {
  bool any = false;
  for (PropertyPage* p : pages_) any = any || p->IsModified();
  // The parent test leaves alone a control with the same id that sits inside a page.
  if (Window* apply = Find(ID_APPLY_NOW); apply && apply->Parent() == this) apply->Enable(any);
}

// The active page validates through OnKillActive before anything is applied. Pages then apply in
// order, skipping those never activated. The first failure brings that page forward and stops, and
// pages before it stay applied.
bool PropertySheet::OnApplyNow() {
  if (PropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    PropertyPage* p = pages_[i];
    if (!p->WasActivated()) continue;
    if (!p->OnApply()) {
      SetActivePage(i);
      return false;
    }
  }
  UpdateApplyButton();
  return true;
}

void PropertySheet::OnOK() {
  if (OnApplyNow()) EndDialog(IDOK);
}

void PropertySheet::OnCancel() {
  for (PropertyPage* p : pages_) {
    if (!p->WasActivated()) continue;
    p->OnReset();
    p->OnCancel();
  }
  EndDialog(IDCANCEL);
}

}  // namespace ui
