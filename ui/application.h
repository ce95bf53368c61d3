// The application object of the UI thread: its message queue (posting from any thread, blocking
// calls from workers), its timers, its top-level windows, focus, cursor, the modal-dialog stack and the
// face that shows it all. One per process at a time; the thread that creates it is the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ui/face.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace ui {

class Dialog;

class Application {
 public:
  // No face given: the headless face.
  explicit Application(std::unique_ptr<Face> face = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The live application, or null (plug-ins used without a UI).
  static Application* Current();

  Face& GetFace() { return *face_; }
  bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // --- message queue ------------------------------------------------------------------------------
  // Queues fn for the UI thread. Any thread; false once the application is shutting down.
  bool Post(std::function<void()> fn);
  // Runs fn on the UI thread and waits for it (at once when called on the UI thread). False when the
  // application went away before fn could run.
  bool Invoke(const std::function<void()>& fn);
  // The same for the live application, safe from threads that do not know whether it still exists.
  static bool PostToCurrent(std::function<void()> fn);
  static bool InvokeOnUi(const std::function<void()>& fn);
  static bool CallerIsUiThread();
  static void CountWorker(int delta);  // window worker threads, process-wide
  // UI thread: runs posted work in order, including work posted meanwhile; returns how many ran.
  int RunPosted();
  // Waits (real time) until work is posted or the timeout passes; true when work is waiting.
  bool WaitForPosted(std::chrono::milliseconds timeout);
  // Runs the update handlers of every shown top-level window (what the loop does when idle).
  void Idle();
  int Run() { return face_->Run(); }
  void Quit(int code = 0);
  bool QuitRequested() const { return quit_; }
  int ExitCode() const { return exitCode_; }

  // --- timers (on the face's clock) -----------------------------------------------------------------
  bool SetTimer(Window& w, int id, unsigned periodMs);
  void KillTimer(Window& w, int id);
  void KillTimers(Window& w);
  bool HasTimer(const Window& w, int id) const;
  std::optional<std::uint64_t> NextTimerDue() const;
  // Fires every timer due at the face's current time, earliest first; returns how many fired. A timer
  // whose handler is still running (it opened a modal dialog) is not fired again meanwhile.
  int FireDueTimers();
  std::uint64_t Now() const { return face_->Now(); }

  // --- windows --------------------------------------------------------------------------------------
  const std::vector<Window*>& TopLevels() const { return topLevels_; }
  Window* MainWindow() const { return mainWindow_.Get(); }
  void SetMainWindow(Window* w) { mainWindow_ = WindowRef(w); }
  // Keeps a heap-made top-level window until it is closed or the application ends.
  Window& Adopt(std::unique_ptr<Window> w);
  void Release(Window& w);  // destroys an adopted window
  Window* Focus() const { return focus_.Get(); }
  void SetFocus(Window* w);

  // --- modal dialogs ----------------------------------------------------------------------------------
  Dialog* ActiveModal() const { return modal_.empty() ? nullptr : modal_.back(); }
  const std::vector<Dialog*>& ModalStack() const { return modal_; }

  // --- cursor -----------------------------------------------------------------------------------------
  Cursor CurrentCursor() const { return waitCursors_ > 0 ? Cursor::Wait : cursor_; }
  void SetCursor(Cursor c);
  void BeginWaitCursor();
  void EndWaitCursor();
  // The pointer's position in screen coordinates: what the face reports, else the last position a
  // mouse message or SetPointerPos gave (the pointer can leave a window without a message).
  Point CursorPos() const;
  void SetPointerPos(Point screen) { pointer_ = screen; }

  // --- menus --------------------------------------------------------------------------------------------
  MenuRegistry& Menus() { return menus_; }

  // Worker threads of all windows still running (the headless modal loop waits for them).
  std::size_t RunningWorkers() const;

 private:
  friend class Window;
  friend class Dialog;
  void AddTopLevel(Window* w);
  void RemoveTopLevel(Window* w);
  void WindowGone(Window* w);
  void PushModal(Dialog* d) { modal_.push_back(d); }
  void PopModal(Dialog* d);
  bool PostLocked(std::function<void()> fn);  // the caller holds the life lock

  struct TimerKey {
    const Window* window;
    int id;
    auto operator<=>(const TimerKey&) const = default;
  };
  struct Timer {
    WindowRef window;
    unsigned period;
    std::uint64_t due;
    bool firing = false;
  };

  std::unique_ptr<Face> face_;
  std::thread::id uiThread_;

  std::mutex queueMutex_;  // protects queue_ and closed_
  std::condition_variable queueCv_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;

  std::map<TimerKey, Timer> timers_;
  std::vector<Window*> topLevels_;
  std::vector<std::unique_ptr<Window>> adopted_;
  WindowRef mainWindow_;
  WindowRef focus_;
  std::vector<Dialog*> modal_;
  Cursor cursor_ = Cursor::Arrow;
  int waitCursors_ = 0;
  Point pointer_{};
  MenuRegistry menus_;
  bool quit_ = false;
  int exitCode_ = 0;
};

// Shows the hourglass for as long as it lives.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace ui
