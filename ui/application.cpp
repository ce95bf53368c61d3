// Message queue, blocking calls from workers, timers, top-level windows and focus.
#include "ui/application.h"

#include <algorithm>

#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/headless.h"

namespace ui {

namespace {
// Threads other than the UI thread reach the application only under gLifeMutex, which the destructor
// takes to unpublish it: a worker never posts into an application that is going away.
std::mutex gLifeMutex;  // protects the publication of gCurrent and every post into the queue
std::atomic<Application*> gCurrent{nullptr};
std::atomic<std::size_t> gWorkers{0};  // written by worker wrappers, read by modal loops
}  // namespace

Application::Application(std::unique_ptr<Face> face)
    : face_(face ? std::move(face) : std::make_unique<Headless>()), uiThread_(std::this_thread::get_id()) {
  std::lock_guard life(gLifeMutex);
  gCurrent.store(this);
}

Application::~Application() {
  // Windows first (their workers may still post), then the queue.
  while (!adopted_.empty()) {
    std::unique_ptr<Window> w = std::move(adopted_.back());
    adopted_.pop_back();
    w.reset();
  }
  RunPosted();
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard life(gLifeMutex);
    if (gCurrent.load() == this) gCurrent.store(nullptr);
    std::lock_guard lock(queueMutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  dropped.clear();  // releases workers blocked in Invoke
  queueCv_.notify_all();
}

Application* Application::Current() { return gCurrent.load(); }

std::size_t Application::RunningWorkers() const { return gWorkers.load(); }

void Application::CountWorker(int delta) {
  if (delta > 0)
    gWorkers.fetch_add(static_cast<std::size_t>(delta));
  else
    gWorkers.fetch_sub(static_cast<std::size_t>(-delta));
}

bool Application::CallerIsUiThread() {
  std::lock_guard life(gLifeMutex);
  Application* app = gCurrent.load();
  return app && app->IsUiThread();
}

bool Application::PostLocked(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMutex_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
  }
  queueCv_.notify_all();
  face_->Wake();
  return true;
}

bool Application::Post(std::function<void()> fn) {
  std::lock_guard life(gLifeMutex);
  if (gCurrent.load() != this) return false;
  return PostLocked(std::move(fn));
}

bool Application::PostToCurrent(std::function<void()> fn) {
  std::lock_guard life(gLifeMutex);
  Application* app = gCurrent.load();
  return app && app->PostLocked(std::move(fn));
}

namespace {
// Shared between a worker blocked in Invoke and the posted call; the call marks it done when it runs,
// and when it is dropped without running (the application ended), so the worker never waits forever.
struct CallState {
  std::mutex mutex;  // protects done and ran
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
};
struct CallFinisher {
  std::shared_ptr<CallState> state;
  ~CallFinisher() {
    if (!state) return;
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->cv.notify_all();
  }
};
}  // namespace

bool Application::Invoke(const std::function<void()>& fn) { return InvokeOnUi(fn); }

bool Application::InvokeOnUi(const std::function<void()>& fn) {
  Application* app = nullptr;
  bool onUi = false;
  {
    std::lock_guard life(gLifeMutex);
    app = gCurrent.load();
    if (!app) return false;
    onUi = app->IsUiThread();
  }
  // The application ends on the UI thread, so it cannot go away under a call made there.
  if (onUi) {
    fn();
    return true;
  }
  auto state = std::make_shared<CallState>();
  auto finisher = std::make_shared<CallFinisher>();
  finisher->state = state;
  const bool queued = PostToCurrent([finisher, &fn]() mutable {
    fn();
    {
      std::lock_guard lock(finisher->state->mutex);
      finisher->state->ran = true;
    }
    finisher.reset();
  });
  finisher.reset();
  if (!queued) return false;
  std::unique_lock lock(state->mutex);
  state->cv.wait(lock, [&] { return state->done; });
  return state->ran;
}

int Application::RunPosted() {
  int count = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++count;
  }
  return count;
}

bool Application::WaitForPosted(std::chrono::milliseconds timeout) {
  std::unique_lock lock(queueMutex_);
  return queueCv_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; }) && !queue_.empty();
}

void Application::Idle() {
  const std::vector<Window*> tops = topLevels_;
  for (Window* w : tops) {
    if (std::find(topLevels_.begin(), topLevels_.end(), w) == topLevels_.end()) continue;
    if (!w->IsVisible()) continue;
    if (auto* f = dynamic_cast<Frame*>(w)) f->UpdateCommandSources();
  }
}

void Application::Quit(int code) {
  quit_ = true;
  exitCode_ = code;
  face_->Quit(code);
}

// --- timers ------------------------------------------------------------------------------------------------

bool Application::SetTimer(Window& w, int id, unsigned periodMs) {
  if (periodMs == 0) periodMs = 1;
  // Setting an existing timer again restarts it with the new period, as windows' timers do.
  timers_[{&w, id}] = Timer{WindowRef(&w), periodMs, Now() + periodMs};
  face_->TimersChanged();
  return true;
}

void Application::KillTimer(Window& w, int id) {
  if (timers_.erase({&w, id})) face_->TimersChanged();
}

void Application::KillTimers(Window& w) {
  bool any = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.window == &w) {
      it = timers_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) face_->TimersChanged();
}

bool Application::HasTimer(const Window& w, int id) const { return timers_.count({&w, id}) > 0; }

std::optional<std::uint64_t> Application::NextTimerDue() const {
  std::optional<std::uint64_t> best;
  for (const auto& [key, t] : timers_)
    if (!t.firing && (!best || t.due < *best)) best = t.due;
  return best;
}

int Application::FireDueTimers() {
  int fired = 0;
  for (;;) {
    const std::uint64_t now = Now();
    auto pick = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (!it->second.firing && it->second.due <= now &&
          (pick == timers_.end() || it->second.due < pick->second.due))
        pick = it;
    if (pick == timers_.end()) break;
    const TimerKey key = pick->first;
    Timer& t = pick->second;
    Window* w = t.window.Get();
    if (!w) {
      timers_.erase(pick);
      continue;
    }
    // Next due time; a timer that fell far behind fires once and starts over, it does not catch up.
    t.due += t.period;
    if (t.due <= now) t.due = now + t.period;
    t.firing = true;
    w->OnTimer(key.id);
    ++fired;
    auto again = timers_.find(key);
    // Still the same timer (not killed or set again by its handler): a handler that ran a modal loop
    // may have let its period pass several times; it fires once and starts over from now.
    if (again != timers_.end() && again->second.firing) {
      again->second.firing = false;
      const std::uint64_t after = Now();
      if (again->second.due <= after) again->second.due = after + again->second.period;
    }
  }
  return fired;
}

// --- windows -----------------------------------------------------------------------------------------------

void Application::AddTopLevel(Window* w) {
  if (std::find(topLevels_.begin(), topLevels_.end(), w) == topLevels_.end()) topLevels_.push_back(w);
}

void Application::RemoveTopLevel(Window* w) {
  topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
}

void Application::WindowGone(Window* w) {
  RemoveTopLevel(w);
  if (focus_.Get() == w) focus_ = WindowRef();
}

Window& Application::Adopt(std::unique_ptr<Window> w) {
  adopted_.push_back(std::move(w));
  return *adopted_.back();
}

void Application::Release(Window& w) {
  auto it = std::find_if(adopted_.begin(), adopted_.end(), [&](auto& p) { return p.get() == &w; });
  if (it == adopted_.end()) return;
  // Destroyed after the current message, since the caller may still be inside one of its handlers.
  std::shared_ptr<Window> keep(std::move(*it));
  adopted_.erase(it);
  Post([keep] {});
}

void Application::SetFocus(Window* w) {
  Window* old = focus_.Get();
  if (old == w) return;
  focus_ = WindowRef(w);
  if (old)
    old->SendNotify([&] {
      Notification n;
      n.id = old->Id();
      n.code = Notify::KillFocus;
      n.from = old;
      return n;
    }());
  if (w && focus_.Get() == w) {
    Notification n;
    n.id = w->Id();
    n.code = Notify::SetFocus;
    n.from = w;
    w->SendNotify(n);
  }
}

void Application::PopModal(Dialog* d) {
  modal_.erase(std::remove(modal_.begin(), modal_.end(), d), modal_.end());
}

void Application::SetCursor(Cursor c) {
  const Cursor before = CurrentCursor();
  cursor_ = c;
  if (CurrentCursor() != before) face_->CursorChanged(CurrentCursor());
}

Point Application::CursorPos() const {
  if (const std::optional<Point> p = face_->PointerPos()) return *p;
  return pointer_;
}

void Application::BeginWaitCursor() {
  const Cursor before = CurrentCursor();
  ++waitCursors_;
  if (CurrentCursor() != before) face_->CursorChanged(CurrentCursor());
}

void Application::EndWaitCursor() {
  const Cursor before = CurrentCursor();
  if (waitCursors_ > 0) --waitCursors_;
  if (CurrentCursor() != before) face_->CursorChanged(CurrentCursor());
}

WaitCursor::WaitCursor() {
  if (Application* app = Application::Current()) app->BeginWaitCursor();
}
WaitCursor::~WaitCursor() {
  if (Application* app = Application::Current()) app->EndWaitCursor();
}

}  // namespace ui
