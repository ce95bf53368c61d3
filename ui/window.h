// The window model: every window, dialog and control is a Window with an id, a parent, a rectangle,
// a text, a font, enabled and visible state and children found by id. The model owns the rules of
// notification, command routing, timers and painting; a face (headless or a toolkit presenter) only
// shows the state and feeds user actions back through ui/input.h.
//
// Everything here runs on the UI thread, except Post() and the worker threads a window starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ui/command.h"
#include "ui/types.h"

namespace ui {

class Canvas;
class Window;

enum class Kind {
  Window,
  View,
  Frame,
  Dialog,
  PropertySheet,
  PropertyPage,
  Static,
  GroupBox,
  Picture,
  Button,
  CheckBox,
  RadioButton,
  Edit,
  ComboBox,
  ListBox,
  ListView,
  Tab,
  Slider,
  Spin,
  Progress,
  CommandBar,
  StatusBar,
  Splitter,
};

// What changed, for the face.
enum class Change { Text, Geometry, Visible, Enabled, Font, Content, Selection, Style, Redraw };

// A notification from a control to its parent (and first to the control itself, as a reflection).
struct Notification {
  int id = 0;
  Notify code = Notify::Clicked;
  Window* from = nullptr;
  int row = -1;     // list rows, tab or combo indices
  int column = -1;  // report list column
  Point point{};    // client coordinates of `from`
  int scrollCode = 0;
  int pos = 0;                          // slider/spin position after the change
  int delta = 0;                        // spin step; a DeltaPos handler may change it
  unsigned oldState = 0, newState = 0;  // report list item states
  bool veto = false;                    // SelChanging / DeltaPos handlers set it to refuse
};

enum class MessageType { KeyDown, KeyUp, Char, MouseDown, MouseUp, MouseMove, MouseDoubleClick };

// A key or mouse message; points are client coordinates of `target`.
struct Message {
  MessageType type = MessageType::KeyDown;
  int key = 0;  // virtual key, or the character for Char
  unsigned mods = kNoMods;
  MouseButton button = MouseButton::Left;
  Point point{};
  Window* target = nullptr;
  // A key down the face repeats while the key is held (a held key gives one key up, at its release).
  bool repeat = false;
};

// A reference that knows whether its window still exists (UI thread only).
class WindowRef {
 public:
  WindowRef() = default;
  explicit WindowRef(Window* w);
  Window* Get() const { return life_.expired() ? nullptr : window_; }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  Window* window_ = nullptr;
  std::weak_ptr<void> life_;
};

class Window {
 public:
  explicit Window(Kind kind = Kind::Window);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Kind GetKind() const { return kind_; }
  int Id() const { return id_; }
  void SetId(int id) { id_ = id; }
  // A short name for tests and logs (a dialog's class or resource name).
  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  // --- tree ---------------------------------------------------------------------------------------
  Window* Parent() const { return parent_; }
  const std::vector<Window*>& Children() const { return children_; }
  // Creates an owned child.
  template <class T, class... Args>
  T& Add(int id, const Rect& rect, Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *child;
    Adopt(std::move(child), id, rect);
    return ref;
  }
  // Takes ownership of a child built elsewhere (a subclassed control).
  Window& Adopt(std::unique_ptr<Window> child, int id, const Rect& rect);
  // Places a window the caller keeps (a control that is a member of its dialog) as a child.
  Window& Attach(Window& child, int id, const Rect& rect);
  void Detach();                // leaves the parent; an owned child is destroyed
  Window* Child(int id) const;  // direct children only
  Window* Find(int id) const;   // direct children first, then deeper
  template <class T>
  T* Get(int id) const {
    return dynamic_cast<T*>(Find(id));
  }
  Window& TopLevel();  // the nearest ancestor without a parent (or itself)
  bool IsDescendantOf(const Window& w) const;

  // --- state --------------------------------------------------------------------------------------
  virtual std::string Text() const { return text_; }
  virtual void SetText(std::string text);
  Rect WindowRect() const { return rect_; }  // in the parent's client coordinates (screen for top-level)
  Rect ClientRect() const { return {0, 0, rect_.Width(), rect_.Height()}; }
  void Move(const Rect& r);
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;
  const Font& GetFont() const;  // own font, else the parent's, else the default
  void SetFont(const Font& f);
  bool HasOwnFont() const { return font_.has_value(); }
  void Enable(bool on = true);
  bool IsEnabled() const { return enabled_; }
  void Show(bool on = true);
  bool IsVisible() const { return visible_; }
  bool IsShown() const;  // visible and every ancestor visible
  // Whether user input may reach this window: shown, enabled up the tree and not behind a modal dialog.
  bool AcceptsInput() const;
  void SetFocus();
  bool HasFocus() const;
  void Invalidate();
  // Asks for a repaint of part of the client area; faces repaint at least that part.
  void InvalidateRect(const Rect& area);
  // The area the last Invalidate or InvalidateRect asked for (the whole client area for Invalidate).
  const Rect& LastInvalidated() const { return lastInvalid_; }
  // Small style bits every kind may use (e.g. WS_GROUP for radio groups, tab stops).
  bool GroupStart() const { return group_; }
  void SetGroupStart(bool on) { group_ = on; }
  bool IsCreated() const { return created_; }

  // --- handlers bound by the owner ------------------------------------------------------------------
  using NotifyHandler = std::function<void(Notification&)>;
  using Action = std::function<void()>;
  void BindNotify(int id, Notify code, NotifyHandler fn);
  void BindClicked(int id, Action fn);
  void BindDoubleClicked(int id, Action fn);
  void BindChange(int id, Action fn);
  void BindSelChange(int id, Action fn);
  void BindKillFocus(int id, Action fn);
  void BindScroll(int id, NotifyHandler fn);
  // Reflected notifications run on the control itself before its parent sees them; a reflected
  // handler that returns true keeps the notification from the parent.
  void BindReflect(Notify code, std::function<bool(Notification&)> fn);
  void BindCommand(int id, Action fn);
  void BindCommandRange(int first, int last, std::function<void(int)> fn);
  void BindUpdate(int id, std::function<void(CommandUpdate&)> fn);
  void BindUpdateRange(int first, int last, std::function<void(CommandUpdate&)> fn);
  void BindTimer(std::function<void(int)> fn) { timerHandler_ = std::move(fn); }
  void BindPaint(std::function<void(Canvas&)> fn);
  void BindMouse(std::function<void(const Message&)> fn) { mouseHandler_ = std::move(fn); }
  void BindKey(std::function<bool(const Message&)> fn) { keyHandler_ = std::move(fn); }
  void BindPreTranslate(std::function<bool(const Message&)> fn) { preTranslate_ = std::move(fn); }
  void BindContextMenu(std::function<void(Point)> fn) { contextMenu_ = std::move(fn); }
  void BindSize(Action fn) { sizeHandler_ = std::move(fn); }
  void BindDestroy(Action fn) { destroyHandler_ = std::move(fn); }

  // --- overridable hooks (defaults call the bound handlers) -----------------------------------------
  virtual void OnTimer(int id);
  virtual void OnPaint(Canvas& canvas);
  virtual void OnMouse(const Message& m);
  virtual bool OnKeyDown(const Message& m);  // true = handled
  virtual bool OnKeyUp(const Message& m);
  virtual bool OnChar(const Message& m);
  // Runs for every key and mouse message of this window and of its descendants, innermost first,
  // before the message is handled; true eats it.
  virtual bool PreTranslateMessage(const Message& m);
  virtual void OnContextMenu(Point screen);
  virtual bool OnNotifyReflect(Notification& n);
  virtual Cursor OnSetCursor(Point client);
  virtual void OnSize();
  virtual void OnDestroy();
  // Close box; the default destroys a top-level window (a dialog cancels instead).
  virtual void OnClose();
  virtual bool RouteCommand(int id);           // true when a handler ran
  virtual bool RouteUpdate(CommandUpdate& u);  // true when an update handler ran
  virtual bool HasCommandHandler(int id) const;
  // A person's click on the window itself (input::Click): the controls that have a click of their
  // own act on it and answer true; every other window answers false.
  virtual bool OnUserClick() { return false; }
  // Painting: own content, then children. Owner-drawn windows are painted by the model in every face.
  bool OwnerDrawn() const { return ownerDrawn_ || paintHandler_ != nullptr; }
  void SetOwnerDrawn(bool on) { ownerDrawn_ = on; }
  void PaintTree(Canvas& canvas);
  Color Background() const { return background_; }
  void SetBackground(Color c);

  // --- notifications out ----------------------------------------------------------------------------
  // Sends a notification to this control's reflection and then its parent's handlers. Safe against
  // handlers that change or destroy the control: a repeat of the same code raised from inside its own
  // handler runs after that handler returns. Returns the notification as the handlers left it (veto,
  // delta); a deferred repeat comes back unchanged.
  Notification SendNotify(Notification n);

  // --- timers, posting, workers ----------------------------------------------------------------------
  bool SetTimer(int id, unsigned periodMs);
  void KillTimer(int id);
  // Runs fn later on the UI thread, unless the window is gone by then. Any thread.
  bool Post(std::function<void()> fn);
  // Posts a key or mouse message to this window; it is dispatched as if it had arrived from the user.
  bool PostMessage(Message m);
  // Starts a thread the window owns; it is asked to stop and joined when the window is destroyed.
  void StartWorker(std::function<void(std::stop_token)> fn);
  std::size_t RunningWorkers() const;

  // Ends the window: workers stopped and joined, timers killed, OnDestroy, children destroyed.
  // Derived classes whose workers use their members call it from their own destructor.
  void Destroy();

 protected:
  void NotifyFace(Change what);
  void MarkCreated();  // enters the window into its face; called by Create paths
  Notification MakeNotification(Notify code) const;
  std::weak_ptr<void> Life() const { return life_; }

 private:
  friend class Application;
  friend class WindowRef;
  struct NotifyBinding {
    int id;
    Notify code;
    NotifyHandler fn;
  };
  struct CommandBinding {
    int first, last;
    std::function<void(int)> fn;
  };
  struct UpdateBinding {
    int first, last;
    std::function<void(CommandUpdate&)> fn;
  };
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  bool DispatchToParent(Notification& n);
  void RemoveChild(Window* child);

  Kind kind_;
  int id_ = 0;
  std::string name_;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  std::vector<std::unique_ptr<Window>> owned_;
  std::string text_;
  Rect rect_{};
  std::optional<Font> font_;
  bool enabled_ = true;
  bool visible_ = true;
  bool group_ = false;
  bool created_ = false;
  bool ownerDrawn_ = false;
  bool destroying_ = false;
  Color background_{240, 240, 240};
  Rect lastInvalid_{};
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

  std::vector<NotifyBinding> notifyBindings_;
  std::vector<std::pair<Notify, std::function<bool(Notification&)>>> reflectBindings_;
  std::vector<CommandBinding> commandBindings_;
  std::vector<UpdateBinding> updateBindings_;
  std::function<void(int)> timerHandler_;
  std::function<void(Canvas&)> paintHandler_;
  std::function<void(const Message&)> mouseHandler_;
  std::function<bool(const Message&)> keyHandler_;
  std::function<bool(const Message&)> preTranslate_;
  std::function<void(Point)> contextMenu_;
  Action sizeHandler_;
  Action destroyHandler_;

  // Notification codes being dispatched from this window, and repeats raised meanwhile.
  std::vector<Notify> dispatching_;
  std::deque<Notification> deferred_;

  std::vector<Worker> workers_;
};

}  // namespace ui
