// Window tree, state changes, handler tables, notification dispatch and command routing.
#include "ui/window.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/dialog.h"
#include "ui/input.h"

namespace ui {

namespace {
// A handler that changes the control notifying it in a way that notifies again is given this many
// rounds; after that the repeats are dropped, so a handler that always changes cannot hang the UI.
constexpr int kMaxRepeats = 32;
}  // namespace

WindowRef::WindowRef(Window* w) : window_(w) {
  if (w) life_ = w->life_;
}

Window::Window(Kind kind) : kind_(kind) {
  if (kind == Kind::Edit || kind == Kind::ListBox || kind == Kind::ListView) background_ = kWhite;
}

// Destroy leaves the link to the parent in place, so the destructor removes it; otherwise the
// parent's child list would keep a dangling pointer.
Window::~Window() {
  Destroy();
  if (parent_) parent_->RemoveChild(this);
}

void Window::Destroy() {
  // Handlers and posted work run below and may call Destroy again; the nested call returns at
  // once.
  if (destroying_) return;
  destroying_ = true;
  Application* app = Application::Current();
  // Every worker is asked to stop before the first is waited for, so they wind down side by side.
  for (auto& w : workers_) w.thread.request_stop();
  for (auto& w : workers_) {
    // A worker may be blocked in a call to the UI thread: keep serving posted work while it ends.
    while (app && app->IsUiThread() && !w.done->load()) {
      app->RunPosted();
      // The short wait makes the loop look at the done flag again even when nothing is posted.
      app->WaitForPosted(std::chrono::milliseconds(1));
    }
    // Still needed after done is set, because the thread has a last post to make after that. Off
    // the UI thread, or without an application, this join is the whole wait.
    if (w.thread.joinable()) w.thread.join();
  }
  workers_.clear();
  if (app) app->KillTimers(*this);
  // The handlers run while the children still exist and after the workers have ended, so they can
  // read the controls one last time. A window that was never created skips them.
  if (created_) {
    OnDestroy();
    if (destroyHandler_) destroyHandler_();
  }
  // Children go first, newest first.
  while (!children_.empty()) {
    Window* c = children_.back();
    c->Destroy();
    // An owned child is deleted here, while one that was only attached belongs to someone else and
    // is just unlinked. Either way it leaves children_, which is what ends the loop.
    auto it = std::find_if(owned_.begin(), owned_.end(), [c](auto& p) { return p.get() == c; });
    if (it != owned_.end()) {
      // Moved out before the erase, so owned_ is already consistent when the child's destructor
      // runs.
      std::unique_ptr<Window> keep = std::move(*it);
      owned_.erase(it);
      keep.reset();  // its destructor removes it from children_
    } else {
      RemoveChild(c);
      c->parent_ = nullptr;
    }
  }
  // Reached after all children are gone, so the face hears of each child's end before its
  // parent's.
  if (created_) {
    if (app) {
      app->GetFace().WindowDestroyed(*this);
      app->WindowGone(this);
    }
    created_ = false;
  }
  // A window can be created again after it was destroyed (a modal dialog shown twice).
  destroying_ = false;
}

void Window::RemoveChild(Window* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

Window& Window::Adopt(std::unique_ptr<Window> child, int id, const Rect& rect) {
  Window& ref = *child;
  owned_.push_back(std::move(child));
  return Attach(ref, id, rect);
}

Window& Window::Attach(Window& child, int id, const Rect& rect) {
  // A child moved from another parent leaves that list first, so it is never painted or found
  // under two parents.
  if (child.parent_) child.parent_->RemoveChild(&child);
  child.parent_ = this;
  child.id_ = id;
  child.rect_ = rect;
  children_.push_back(&child);
  // A child added to a live window is created at once; otherwise it waits until MarkCreated
  // reaches it through its parent.
  if (created_) child.MarkCreated();
  return child;
}

void Window::Detach() {
  if (!parent_) return;
  Window* p = parent_;
  // If the parent owns this window, detaching deletes it: after the reset no member may be
  // touched, and the caller's reference is dead. A window that was only attached is destroyed but
  // the object survives, and can be attached again.
  auto it = std::find_if(p->owned_.begin(), p->owned_.end(), [this](auto& o) { return o.get() == this; });
  if (it != p->owned_.end()) {
    std::unique_ptr<Window> keep = std::move(*it);
    p->owned_.erase(it);
    keep.reset();
    return;
  }
  Destroy();
  p->RemoveChild(this);
  parent_ = nullptr;
}

void Window::MarkCreated() {
  if (created_) return;
  // Set before the face is told, so a nested call returns early and changes made meanwhile already
  // reach the face. Parents are announced before their children, the reverse of Destroy.
  created_ = true;
  if (Application* app = Application::Current()) {
    if (!parent_) app->AddTopLevel(this);
    app->GetFace().WindowCreated(*this);
  }
  for (Window* c : children_) c->MarkCreated();
}

Window* Window::Child(int id) const {
  for (Window* c : children_)
    if (c->id_ == id) return c;
  return nullptr;
}

// Direct children are checked before any deeper level, so with duplicate ids a window's own
// control wins over one nested in an earlier sibling. Below that the search goes depth first in
// child order.
Window* Window::Find(int id) const {
  if (Window* c = Child(id)) return c;
  for (Window* c : children_)
    if (Window* d = c->Find(id)) return d;
  return nullptr;
}

Window& Window::TopLevel() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return *w;
}

bool Window::IsDescendantOf(const Window& w) const {
  for (const Window* p = this; p; p = p->parent_)
    if (p == &w) return true;
  return false;
}

void Window::NotifyFace(Change what) {
  if (!created_) return;
  if (Application* app = Application::Current()) app->GetFace().WindowChanged(*this, what);
}

void Window::SetText(std::string text) {
  text_ = std::move(text);
  NotifyFace(Change::Text);
}

void Window::Move(const Rect& r) {
  const bool sized = r.Width() != rect_.Width() || r.Height() != rect_.Height();
  rect_ = r;
  NotifyFace(Change::Geometry);
  // Called after rect_ is stored, so a size handler lays out against the new size. A pure move
  // does not call it.
  if (sized) OnSize();
}

// Each rect_ is relative to the parent, and that of the top window to the screen. With the top
// window at (100, 50) and a child at (10, 20), the child's point (3, 4) becomes (113, 74).
Point Window::ClientToScreen(Point p) const {
  for (const Window* w = this; w; w = w->parent_) {
    p.x += w->rect_.left;
    p.y += w->rect_.top;
  }
  return p;
}

Point Window::ScreenToClient(Point p) const {
  const Point origin = ClientToScreen({0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

// The nearest font up the parent chain applies. The default is static because a reference to it is
// returned.
const Font& Window::GetFont() const {
  static const Font kDefault;
  for (const Window* w = this; w; w = w->parent_)
    if (w->font_) return *w->font_;
  return kDefault;
}

void Window::SetFont(const Font& f) {
  font_ = f;
  NotifyFace(Change::Font);
}

void Window::Enable(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  NotifyFace(Change::Enabled);
}

void Window::Show(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  NotifyFace(Change::Visible);
}

bool Window::IsShown() const {
  for (const Window* w = this; w; w = w->parent_)
    if (!w->visible_) return false;
  return true;
}

// Input needs a created window, with itself and every ancestor visible and enabled. While a modal
// dialog is active, only windows in that dialog's own tree qualify.
bool Window::AcceptsInput() const {
  if (!created_) return false;
  for (const Window* w = this; w; w = w->parent_)
    if (!w->visible_ || !w->enabled_) return false;
  Application* app = Application::Current();
  if (!app) return false;
  if (Dialog* modal = app->ActiveModal()) {
    const Window& top = const_cast<Window*>(this)->TopLevel();
    if (&top != modal) return false;
  }
  return true;
}

void Window::SetFocus() {
  if (Application* app = Application::Current()) app->SetFocus(this);
}

bool Window::HasFocus() const {
  Application* app = Application::Current();
  return app && app->Focus() == this;
}

void Window::Invalidate() { InvalidateRect(ClientRect()); }

void Window::InvalidateRect(const Rect& area) {
  // Stored before the notification, which carries only the kind of change. Each call replaces the
  // previous area; they are not merged.
  lastInvalid_ = area;
  NotifyFace(Change::Redraw);
}

void Window::SetBackground(Color c) {
  background_ = c;
  Invalidate();
}

// --- handlers -----------------------------------------------------------------------------------------

void Window::BindNotify(int id, Notify code, NotifyHandler fn) {
  // Dispatch stops at the first match, so a second binding for the same id and code is never
  // reached; the same holds for commands and updates.
  notifyBindings_.push_back({id, code, std::move(fn)});
}
void Window::BindClicked(int id, Action fn) {
  BindNotify(id, Notify::Clicked, [fn = std::move(fn)](Notification&) { fn(); });
}
void Window::BindDoubleClicked(int id, Action fn) {
  BindNotify(id, Notify::DoubleClicked, [fn = std::move(fn)](Notification&) { fn(); });
}
void Window::BindChange(int id, Action fn) {
  BindNotify(id, Notify::Change, [fn = std::move(fn)](Notification&) { fn(); });
}
void Window::BindSelChange(int id, Action fn) {
  BindNotify(id, Notify::SelChange, [fn = std::move(fn)](Notification&) { fn(); });
}
void Window::BindKillFocus(int id, Action fn) {
  BindNotify(id, Notify::KillFocus, [fn = std::move(fn)](Notification&) { fn(); });
}
void Window::BindScroll(int id, NotifyHandler fn) { BindNotify(id, Notify::Scroll, std::move(fn)); }
void Window::BindReflect(Notify code, std::function<bool(Notification&)> fn) {
  reflectBindings_.emplace_back(code, std::move(fn));
}
void Window::BindCommand(int id, Action fn) {
  // A single id is stored as a range of one, so RouteCommand needs only one kind of entry.
  commandBindings_.push_back({id, id, [fn = std::move(fn)](int) { fn(); }});
}
void Window::BindCommandRange(int first, int last, std::function<void(int)> fn) {
  commandBindings_.push_back({first, last, std::move(fn)});
}
void Window::BindUpdate(int id, std::function<void(CommandUpdate&)> fn) {
  updateBindings_.push_back({id, id, std::move(fn)});
}
void Window::BindUpdateRange(int first, int last, std::function<void(CommandUpdate&)> fn) {
  updateBindings_.push_back({first, last, std::move(fn)});
}
void Window::BindPaint(std::function<void(Canvas&)> fn) {
  paintHandler_ = std::move(fn);
  Invalidate();
}

void Window::OnTimer(int id) {
  if (timerHandler_) timerHandler_(id);
}

void Window::OnPaint(Canvas& canvas) {
  // A paint handler replaces the default picture completely, background included.
  if (paintHandler_) {
    paintHandler_(canvas);
    return;
  }
  // A plain picture of the state, for looking at a headless window; faces draw real controls.
  canvas.FillRect(ClientRect(), background_);
  if (!text_.empty() && kind_ != Kind::Dialog && kind_ != Kind::Frame && kind_ != Kind::PropertySheet &&
      kind_ != Kind::PropertyPage) {
    canvas.SetFont(GetFont());
    canvas.SetBkMode(BkMode::Transparent);
    canvas.SetTextColor(enabled_ ? kBlack : Color{160, 160, 160});
    canvas.DrawText(text_, ClientRect(), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
}

void Window::PaintTree(Canvas& canvas) {
  // Every level puts back the origin and clip it found, so the next sibling and the caller
  // continue undisturbed.
  const Point saveOrigin = canvas.Origin();
  const auto saveClip = canvas.Clip();
  canvas.SetClip(ClientRect());
  OnPaint(canvas);
  for (Window* c : children_) {
    // Skipping a hidden child skips its whole subtree, as IsShown would report.
    if (!c->visible_) continue;
    const Rect r = c->rect_;
    // Each window paints in its own coordinates: with the origin at (100, 50), a child at (10, 20)
    // gets (110, 70).
    canvas.SetOrigin({saveOrigin.x + r.left, saveOrigin.y + r.top});
    c->PaintTree(canvas);
    canvas.SetOrigin(saveOrigin);
  }
  canvas.SetOrigin(saveOrigin);
  if (saveClip)
    canvas.SetClip(*saveClip);
  else
    canvas.ResetClip();
}

void Window::OnMouse(const Message& m) {
  if (mouseHandler_) mouseHandler_(m);
}
// One handler serves key down, key up and character messages, so it has to tell them apart by the
// message itself.
bool Window::OnKeyDown(const Message& m) { return keyHandler_ ? keyHandler_(m) : false; }
bool Window::OnKeyUp(const Message& m) { return keyHandler_ ? keyHandler_(m) : false; }
bool Window::OnChar(const Message& m) { return keyHandler_ ? keyHandler_(m) : false; }
bool Window::PreTranslateMessage(const Message& m) { return preTranslate_ ? preTranslate_(m) : false; }
void Window::OnContextMenu(Point screen) {
  if (contextMenu_) {
    contextMenu_(screen);
    return;
  }
  // Unhandled, it goes to the parent, as the system does.
  if (parent_) parent_->OnContextMenu(screen);
}
bool Window::OnNotifyReflect(Notification&) { return false; }
Cursor Window::OnSetCursor(Point) {
  if (kind_ == Kind::Edit) return Cursor::IBeam;
  return Cursor::Arrow;
}
void Window::OnSize() {
  if (sizeHandler_) sizeHandler_();
}
void Window::OnDestroy() {}
void Window::OnClose() {
  // Only a window without a parent closes this way; closing the main window also quits the
  // application with code 0.
  if (parent_) return;
  Application* app = Application::Current();
  if (app && app->MainWindow() == this) app->Quit(0);
  if (app) app->Release(*this);
  Destroy();
}

bool Window::HasCommandHandler(int id) const {
  for (const auto& b : commandBindings_)
    if (id >= b.first && id <= b.last) return true;
  return false;
}

bool Window::RouteCommand(int id) {
  for (const auto& b : commandBindings_) {
    if (id >= b.first && id <= b.last) {
      auto fn = b.fn;  // the handler may rebind
      fn(id);
      return true;
    }
  }
  return false;
}

bool Window::RouteUpdate(CommandUpdate& u) {
  for (const auto& b : updateBindings_) {
    if (u.id >= b.first && u.id <= b.last) {
      // Copied because a handler that adds a binding could reallocate the vector and destroy the
      // function while it runs.
      auto fn = b.fn;
      fn(u);
      return true;
    }
  }
  return false;
}

// --- notifications ---------------------------------------------------------------------------------------

Notification Window::MakeNotification(Notify code) const {
  Notification n;
  n.id = id_;
  n.code = code;
  n.from = const_cast<Window*>(this);
  return n;
}

// Offers the notification to the window's own reflect handlers, then to OnNotifyReflect, then to
// the parent's bindings. Any handler may delete this window, so the life token is checked before a
// member is used again; a window that is gone counts as handled.
bool Window::DispatchToParent(Notification& n) {
  std::weak_ptr<void> life = life_;
  for (auto& [code, fn] : reflectBindings_) {
    if (code != n.code) continue;
    auto copy = fn;
    if (copy(n)) return true;
    if (life.expired()) return true;
  }
  if (OnNotifyReflect(n)) return true;
  if (life.expired() || !parent_) return true;
  Window* p = parent_;
  for (const auto& b : p->notifyBindings_) {
    if (b.id == n.id && b.code == n.code) {
      auto fn = b.fn;
      fn(n);
      return true;
    }
  }
  // A click with no notification handler is a command, as buttons send them.
  if (n.code == Notify::Clicked) return p->RouteCommand(n.id);
  return false;
}

// The notification comes back by value with whatever the handlers changed in it, which is how a
// veto or an altered delta reaches the control. Only the first dispatch shapes that answer, not
// the repeats.
Notification Window::SendNotify(Notification n) {
  // The same code raised from inside its own handler is queued rather than nested: a Change
  // handler that sets the text again gets its second Change after it returns. The inner caller
  // gets its notification back unanswered. Other codes nest normally.
  if (std::find(dispatching_.begin(), dispatching_.end(), n.code) != dispatching_.end()) {
    deferred_.push_back(n);
    return n;
  }
  std::weak_ptr<void> life = life_;
  const Notify code = n.code;
  dispatching_.push_back(code);
  DispatchToParent(n);
  for (int round = 0; round < kMaxRepeats && !life.expired(); ++round) {
    auto it = std::find_if(deferred_.begin(), deferred_.end(), [code](auto& d) { return d.code == code; });
    if (it == deferred_.end()) break;
    // Taken out of the queue before dispatch, because the handler may add to deferred_ and
    // invalidate the iterator.
    Notification again = *it;
    deferred_.erase(it);
    DispatchToParent(again);
  }
  // The window was deleted by a handler, so its lists are gone and only the local copy may be
  // used.
  if (life.expired()) return n;
  std::erase_if(deferred_, [code](auto& d) { return d.code == code; });
  dispatching_.erase(std::find(dispatching_.begin(), dispatching_.end(), code));
  return n;
}

// --- timers, posting, workers ------------------------------------------------------------------------------

bool Window::SetTimer(int id, unsigned periodMs) {
  Application* app = Application::Current();
  return app && app->SetTimer(*this, id, periodMs);
}

void Window::KillTimer(int id) {
  if (Application* app = Application::Current()) app->KillTimer(*this, id);
}

bool Window::Post(std::function<void()> fn) {
  // The window may be gone by the time the work runs; the reference is checked then, and the work
  // is dropped if so. A successful post therefore does not promise that fn runs.
  WindowRef ref(this);
  return Application::PostToCurrent([ref, fn = std::move(fn)] {
    if (ref.Get()) fn();
  });
}

bool Window::PostMessage(Message m) {
  WindowRef ref(this);
  return Application::PostToCurrent([ref, m]() mutable {
    Window* w = ref.Get();
    if (!w) return;
    m.target = w;
    input::Dispatch(m);
  });
}

// The function must return soon after a stop request, since Destroy waits for it without a time
// limit. The done flag is shared with the thread, so the thread needs no access to the window
// itself.
void Window::StartWorker(std::function<void(std::stop_token)> fn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread starts, so a quick worker cannot count itself down first.
  Application::CountWorker(+1);
  std::jthread t([fn = std::move(fn), done](std::stop_token st) {
    fn(st);
    Application::CountWorker(-1);
    // Set before the wake-up post, so a loop woken by it already sees this worker as finished.
    done->store(true);
    Application::PostToCurrent([] {});  // wakes a modal loop that waits for workers
  });
  workers_.push_back({std::move(t), done});
}

std::size_t Window::RunningWorkers() const {
  // Finished workers stay in the list until Destroy, so the flags are counted, not the entries.
  return static_cast<std::size_t>(
      std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); }));
}

}  // namespace ui
