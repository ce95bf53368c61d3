// User actions: input checks, pre-translation up the tree, then the control's behaviour.
#include "ui/input.h"

#include "ui/application.h"
#include "ui/dialog.h"

namespace ui::input {

namespace {

// Turns what a person does into calls on the control tree, by two routes. Keys and mouse events
// are packed into a Message and go through Dispatch, which lets PreTranslate ask the target and
// then each parent before the target's own handler runs. The other helpers check AcceptsInput and
// then call the control's own user method directly. Handlers may destroy windows, so a WindowRef
// tells whether a window still exists before it is used again.
bool PreTranslate(const Message& m) {
  for (Window* w = m.target; w;) {
    // Read before the call, because PreTranslateMessage may destroy w.
    Window* parent = w->Parent();
    const WindowRef ref(w);
    // A window destroyed by its own PreTranslateMessage counts as having taken the message, so the
    // walk ends here.
    if (w->PreTranslateMessage(m) || !ref.Get()) return true;
    w = parent;
  }
  return false;
}

}  // namespace

bool Dispatch(const Message& message) {
  Message m = message;
  // A static that does not notify is transparent to the mouse: its messages reach the window below.
  if (m.type != MessageType::KeyDown && m.type != MessageType::KeyUp && m.type != MessageType::Char)
    for (auto* s = dynamic_cast<Static*>(m.target); s && !s->Notifies() && s->Parent();
         s = dynamic_cast<Static*>(m.target)) {
      // WindowRect is relative to the parent, so adding its corner gives parent coordinates: point
      // (3,4) in a static at (10,20) becomes (13,24). The loop repeats for nested statics; one
      // without a parent keeps its message.
      m.point = {m.point.x + s->WindowRect().left, m.point.y + s->WindowRect().top};
      m.target = s->Parent();
    }
  Window* target = m.target;
  if (!target) return false;
  // Taken after the retargeting above, so that it watches the window that will really handle the
  // message.
  const WindowRef ref(target);
  if (PreTranslate(m) || !ref.Get()) return true;
  switch (m.type) {
    case MessageType::KeyDown:
      target->OnKeyDown(m);
      break;
    case MessageType::KeyUp:
      target->OnKeyUp(m);
      break;
    case MessageType::Char:
      // An edit receives the character as text only when OnChar did not use it up.
      if (!target->OnChar(m))
        if (auto* e = dynamic_cast<Edit*>(target)) e->UserChar(static_cast<char32_t>(m.key));
      break;
    default:
      // The pointer position is stored before the cursor is chosen and OnMouse runs, so both
      // already work with the new position.
      if (Application* app = Application::Current()) app->SetPointerPos(target->ClientToScreen(m.point));
      if (m.type == MessageType::MouseMove)
        if (Application* app = Application::Current()) app->SetCursor(target->OnSetCursor(m.point));
      target->OnMouse(m);
      // A list view is left out because its OnMouse answers the right release through
      // UserRightClick, which calls OnContextMenu itself; the menu would otherwise be requested
      // twice. The reference is tested first, as OnMouse may have destroyed the target.
      if (ref.Get() && m.type == MessageType::MouseUp && m.button == MouseButton::Right &&
          target->GetKind() != Kind::ListView)
        target->OnContextMenu(target->ClientToScreen(m.point));
      break;
  }
  // False even when the target handled the message: the result reports pre-translation only.
  return false;
}

bool Click(Window& w) { return w.AcceptsInput() && w.OnUserClick(); }

// A static has its own double-click path; any other window just sends DoubleClicked from itself.
bool DoubleClick(Window& w) {
  if (!w.AcceptsInput()) return false;
  if (auto* s = dynamic_cast<Static*>(&w)) {
    s->UserDoubleClick();
    return true;
  }
  Notification n;
  n.id = w.Id();
  n.code = Notify::DoubleClicked;
  n.from = &w;
  w.SendNotify(n);
  return true;
}

bool Focus(Window& w) {
  if (!w.AcceptsInput()) return false;
  w.SetFocus();
  return true;
}

// For a window that is neither an edit nor a combo box the result is false, yet the focus has
// already moved to it.
bool Type(Window& w, std::string_view text) {
  if (!w.AcceptsInput()) return false;
  w.SetFocus();
  if (auto* e = dynamic_cast<Edit*>(&w)) return e->UserType(text);
  if (auto* c = dynamic_cast<ComboBox*>(&w)) return c->UserType(text);
  return false;
}

// Unlike Type, this leaves the focus where it is.
bool EditText(Window& w, std::string_view text) {
  if (!w.AcceptsInput()) return false;
  if (auto* e = dynamic_cast<Edit*>(&w)) return e->UserEdit(text);
  if (auto* c = dynamic_cast<ComboBox*>(&w)) return c->UserEdit(text);
  return false;
}

// A read-only edit is refused before the focus or the selection changes. With no characters to
// type over the selection, the Delete key removes it, and that key goes through Dispatch like any
// other.
bool Retype(Edit& e, std::string_view text) {
  if (!e.AcceptsInput() || e.IsReadOnly()) return false;
  e.SetFocus();
  e.SelectAll();
  if (text.empty()) return KeyDown(e, VK_DELETE);
  return e.UserType(text);
}

// Valid indexes run from 0 to GetCount() - 1, so -1 cannot be used to clear the selection here.
bool Select(ComboBox& c, int index) {
  if (!c.AcceptsInput() || index < 0 || index >= c.GetCount()) return false;
  c.SetFocus();
  c.UserSelect(index);
  return true;
}

bool Select(ListBox& l, int index, unsigned mods) {
  if (!l.AcceptsInput() || index < 0 || index >= l.GetCount()) return false;
  l.SetFocus();
  l.UserSelect(index, mods);
  return true;
}

bool Select(TabControl& t, int index) {
  if (!t.AcceptsInput() || index < 0 || index >= t.GetItemCount()) return false;
  t.UserSelect(index);
  return true;
}

bool DoubleClick(ListBox& l, int index) {
  if (!l.AcceptsInput() || index < 0 || index >= l.GetCount()) return false;
  l.SetFocus();
  l.UserDoubleClick(index);
  return true;
}

bool DropDown(ComboBox& c, bool open) {
  if (!c.AcceptsInput()) return false;
  c.UserDropDown(open);
  return true;
}

bool DragBar(Splitter& s, bool rowBar, int index, int pos) {
  if (!s.AcceptsInput()) return false;
  if (rowBar)
    s.UserDragRowBar(index, pos);
  else
    s.UserDragColumnBar(index, pos);
  return true;
}

bool Scroll(Slider& s, int code, int thumbPos) {
  if (!s.AcceptsInput()) return false;
  s.UserScroll(code, thumbPos);
  return true;
}

bool Step(Spin& s, int steps) {
  if (!s.AcceptsInput()) return false;
  s.UserStep(steps);
  return true;
}

// The row is not range-checked, since UserClick takes a row outside the list as a click beside the
// rows.
bool ClickRow(ListView& l, int row, int column, unsigned mods) {
  if (!l.AcceptsInput()) return false;
  l.SetFocus();
  l.UserClick(row, column, mods);
  return true;
}

bool DoubleClickRow(ListView& l, int row, int column) {
  if (!l.AcceptsInput()) return false;
  l.UserDoubleClick(row, column);
  return true;
}

bool RightClickRow(ListView& l, int row, int column) {
  if (!l.AcceptsInput()) return false;
  l.UserRightClick(row, column);
  return true;
}

bool ClickColumn(ListView& l, int column) {
  if (!l.AcceptsInput()) return false;
  l.UserColumnClick(column);
  return true;
}

bool ResizeColumn(ListView& l, int column, int width) {
  if (!l.AcceptsInput()) return false;
  l.UserResizeColumn(column, width);
  return true;
}

bool ClickCommand(CommandBar& bar, int id) {
  CommandItem* item = bar.FindById(id);
  if (!bar.AcceptsInput() || !item || !item->enabled) return false;
  bar.UserClick(id);
  return true;
}

// Only buttons and check boxes can be clicked; a pane of another kind returns false even when
// enabled and visible.
bool ClickPane(StatusBar& bar, int id) {
  Pane* p = bar.FindPane(id);
  if (!bar.AcceptsInput() || !p || !p->enabled || !p->visible) return false;
  if (p->kind != PaneKind::Button && p->kind != PaneKind::CheckBox) return false;
  bar.UserClick(id);
  return true;
}

bool SelectPaneItem(StatusBar& bar, int id, int index) {
  Pane* p = bar.FindPane(id);
  if (!bar.AcceptsInput() || !p || !p->enabled || !p->visible) return false;
  bar.UserSelect(id, index);
  return true;
}

bool TypePane(StatusBar& bar, int id, std::string_view text) {
  Pane* p = bar.FindPane(id);
  if (!bar.AcceptsInput() || !p || !p->enabled || !p->visible) return false;
  bar.UserType(id, text);
  return true;
}

bool CommitPane(StatusBar& bar, int id) {
  Pane* p = bar.FindPane(id);
  if (!bar.AcceptsInput() || !p || !p->enabled || !p->visible || p->kind != PaneKind::LabeledEdit)
    return false;
  bar.UserCommit(id);
  return true;
}

// Returns true once the message was sent, even if a PreTranslateMessage took it, because the
// result of Dispatch is dropped.
bool KeyDown(Window& target, int key, unsigned mods, bool repeat) {
  if (!target.AcceptsInput()) return false;
  Message m;
  m.type = MessageType::KeyDown;
  m.key = key;
  m.mods = mods;
  m.repeat = repeat;
  m.target = &target;
  Dispatch(m);
  return true;
}

bool KeyUp(Window& target, int key, unsigned mods) {
  if (!target.AcceptsInput()) return false;
  Message m;
  m.type = MessageType::KeyUp;
  m.key = key;
  m.mods = mods;
  m.target = &target;
  Dispatch(m);
  return true;
}

// The key down may destroy or disable the window, as when Enter closes a dialog. The key up is
// then left out, but the result stays true because the key down was delivered.
bool Key(Window& target, int key, unsigned mods) {
  const WindowRef ref(&target);
  if (!KeyDown(target, key, mods)) return false;
  if (Window* t = ref.Get(); t && t->AcceptsInput()) KeyUp(*t, key, mods);
  return true;
}

bool Mouse(Window& target, MessageType type, MouseButton button, Point client, unsigned mods) {
  if (!target.AcceptsInput()) return false;
  Message m;
  m.type = type;
  m.button = button;
  m.point = client;
  m.mods = mods;
  m.target = &target;
  Dispatch(m);
  return true;
}

// Goes down one level per pass, turning p into the child's coordinates: (15,26) over a child at
// (10,20) becomes (5,6). Hidden children are skipped, disabled ones are not. Root itself is the
// answer when no child contains the point.
Window& WindowAt(Window& root, Point p) {
  Window* w = &root;
  for (;;) {
    Window* hit = nullptr;
    // Later children lie on top.
    const auto& kids = w->Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if ((*it)->IsVisible() && (*it)->WindowRect().Contains(p)) {
        hit = *it;
        break;
      }
    if (!hit) return *w;
    p = {p.x - hit->WindowRect().left, p.y - hit->WindowRect().top};
    w = hit;
  }
}

bool ClickAt(Window& root, Point p, unsigned mods) {
  Window& target = WindowAt(root, p);
  // Goes through screen coordinates because the target may lie several levels below root.
  const Point local = target.ScreenToClient(root.ClientToScreen(p));
  if (!target.AcceptsInput()) return false;
  const WindowRef ref(&target);
  Mouse(target, MessageType::MouseDown, MouseButton::Left, local, mods);
  if (!ref.Get()) return true;
  Mouse(target, MessageType::MouseUp, MouseButton::Left, local, mods);
  // Buttons and boxes click on release inside, as a person's click does.
  if (ref.Get()) {
    // Click checks AcceptsInput again, so a button disabled by its own mouse handling does not
    // fire.
    const Kind k = target.GetKind();
    if (k == Kind::Button || k == Kind::CheckBox || k == Kind::RadioButton || k == Kind::Static)
      Click(target);
  }
  return true;
}

// AcceptsInput is not asked here. An active modal dialog blocks every window but itself, and true
// means that OnClose ran, not that the window is gone.
bool Close(Window& topLevel) {
  if (!topLevel.IsCreated()) return false;
  if (Application* app = Application::Current())
    if (Dialog* modal = app->ActiveModal(); modal && modal != &topLevel) return false;
  topLevel.OnClose();
  return true;
}

bool Command(Frame& frame, int id) {
  if (!frame.AcceptsInput()) return false;
  return frame.ExecuteCommand(id);
}

}  // namespace ui::input
