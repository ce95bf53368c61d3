// Headless face: virtual clock, scripted answers and the modal loop that keeps work and timers going.
#include "ui/headless.h"

#include "platform/clock.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/dialog.h"
#include "ui/services.h"

namespace ui {

// Runs windows without a display: helpers send input to a control and then pump posted work, while
// dialogs, boxes, file dialogs and menus take their answers from one queue per kind. Virtual time
// lives in now_ and moves forward only through StepTo, which AdvanceTime, RunModal and Run call
// before they fire timers. Missing or mismatched answers do not throw; they are added to the
// failure list and the caller still gets a result. Box, file and menu answers must be queued
// before the call that shows them, because those calls look in the queue once and return.
Headless* Headless::Current() {
  Application* app = Application::Current();
  return app ? dynamic_cast<Headless*>(&app->GetFace()) : nullptr;
}

// --- time and work
// -------------------------------------------------------------------------------------------

void Headless::StepTo(std::uint64_t t) {
  // A target at or before now_ is ignored, so time never runs backwards and the unsigned
  // difference below cannot wrap. Going from 100 to 130 moves the process clock by 30.
  if (t <= now_) return;
  platform::clock::Advance(t - now_);
  now_ = t;
}

int Headless::Pump() {
  Application* app = Application::Current();
  if (!app) return 0;
  int total = 0;
  // Repeats until a round runs nothing, so work posted by other work is done before Idle. Rounds
  // of 2, 1 and 0 return 3.
  for (int n; (n = app->RunPosted()) > 0;) total += n;
  app->Idle();
  return total;
}

void Headless::AdvanceTime(std::uint64_t ms) {
  Application* app = Application::Current();
  // Fixed before any handler runs. If a handler advances time past this point itself, the final
  // StepTo does nothing.
  const std::uint64_t target = now_ + ms;
  Pump();
  while (app) {
    // Asked again each round, since the handlers just run may have set or stopped timers. With
    // now_ at 100 and ms 50, timers due at 120 and 150 fire and one due at 151 stays.
    const auto due = app->NextTimerDue();
    if (!due || *due > target) break;
    StepTo(std::max(*due, now_));
    app->FireDueTimers();
    Pump();
  }
  StepTo(target);
  Pump();
}

// The limit is real time and virtual time is not stepped here, so this waits for other threads and
// not for timers. The predicate is tested before the limit, hence at least once even with a limit
// of zero.
bool Headless::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  Application* app = Application::Current();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Pump();
    if (pred()) return true;
    if (!app || std::chrono::steady_clock::now() >= end) return false;
    app->WaitForPosted(std::chrono::milliseconds(5));
  }
}

// Each round takes the first source that has something: posted work, a scripted answer, running
// workers, then timers. When none is left, the dialog is cancelled so that the caller gets control
// back.
void Headless::RunModal(Dialog& dialog) {
  Application* app = Application::Current();
  // Kept as a copy, because the failure texts below need it whatever the handlers do to the
  // dialog.
  const std::string name = dialog.Name().empty() ? dialog.Caption() : dialog.Name();
  modals_.push_back(name);
  // Both limits count from this dialog's own start, so a nested dialog gets a fresh allowance.
  const std::uint64_t startVirtual = now_;
  const auto startReal = std::chrono::steady_clock::now();
  const WindowRef ref(&dialog);
  while (ref.Get() && !dialog.ModalEnded()) {
    if (Pump() > 0) continue;
    // The idle updates in Pump may have ended the dialog; without this test it would use up an
    // answer meant for the next one.
    if (dialog.ModalEnded()) break;
    if (!modalAnswers_.empty()) {
      // Taken off the queue before it runs, because the action may open another modal dialog whose
      // loop takes the next answer. A wrong name is recorded, but the action still runs.
      ModalAnswer a = std::move(modalAnswers_.front());
      modalAnswers_.pop_front();
      if (!a.expect.empty() && a.expect != dialog.Name() && a.expect != dialog.Caption())
        Fail("modal answer for \"" + a.expect + "\" given to \"" + name + "\"");
      a.action(dialog);
      // An answer need not end the dialog. If it stays open, the next queued answer goes to it
      // too.
      continue;
    }
    if (app->RunningWorkers() > 0) {
      // Workers run in real time, so their limit uses the steady clock and not now_.
      if (std::chrono::steady_clock::now() - startReal > workerWaitLimit_) {
        Fail("modal dialog \"" + name + "\" still waiting for its workers");
        dialog.EndDialog(IDCANCEL);
        break;
      }
      if (app->WaitForPosted(std::chrono::milliseconds(1))) continue;
      // Workers are busy and nothing is posted: let virtual time reach the next timer that polls them.
      if (auto due = app->NextTimerDue()) {
        StepTo(std::max(*due, now_));
        app->FireDueTimers();
      }
      continue;
    }
    // The first test lets overdue timers through and keeps the unsigned subtraction from wrapping.
    // With the default limit of 3600000 and a start at 1000, a timer due at 3601000 still fires
    // and one due at 3601001 does not.
    if (auto due = app->NextTimerDue();
        due && (*due <= startVirtual || *due - startVirtual <= modalTimeLimit_)) {
      StepTo(std::max(*due, now_));
      app->FireDueTimers();
      continue;
    }
    Fail("modal dialog \"" + name + "\" has no scripted answer");
    dialog.EndDialog(IDCANCEL);
  }
}

// Uses the order of RunModal, but without answers or limits. While workers are busy it only waits
// for posts and does not step to the next timer.
int Headless::Run() {
  Application* app = Application::Current();
  while (app && !app->QuitRequested()) {
    if (Pump() > 0) continue;
    if (app->RunningWorkers() > 0) {
      app->WaitForPosted(std::chrono::milliseconds(1));
      continue;
    }
    auto due = app->NextTimerDue();
    if (!due) break;  // nothing left that could ever happen
    StepTo(std::max(*due, now_));
    app->FireDueTimers();
  }
  return app ? app->ExitCode() : 0;
}

// --- services ---------------------------------------------------------------------------------------------

int Headless::ShowMessageBox(const MessageBoxRequest& req) {
  // Stays the answer when nothing is scripted, so the caller continues after the recorded failure.
  int answer = DefaultMessageBoxAnswer(req.style);
  if (boxAnswers_.empty()) {
    Fail("message box without a scripted answer: " + req.text);
  } else {
    BoxAnswer a = boxAnswers_.front();
    boxAnswers_.pop_front();
    // The expected text is a substring, and an empty one accepts any box. On a mismatch the
    // scripted result is still returned.
    if (!a.expect.empty() && req.text.find(a.expect) == std::string::npos)
      Fail("message box \"" + req.text + "\" does not contain \"" + a.expect + "\"");
    answer = a.result;
  }
  boxes_.push_back({req, answer});
  return answer;
}

FileDialogResult Headless::ShowFileDialog(const FileDialogRequest& req) {
  files_.push_back(req);
  // The kept copy drops the handler, which may refer to objects that are gone when the list is
  // read later. The calls below use req, which still has it.
  files_.back().onSelectionChanged = nullptr;
  if (fileAnswers_.empty()) {
    Fail("file dialog without a scripted answer: " + req.title);
    return {};
  }
  FileAnswer a = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  // A script decides the result alone; the other fields of the answer are then not read. The
  // session refers to req and must not outlive this call.
  if (a.script) {
    FileDialogSession session(req);
    a.script(session);
    return session.Result();
  }
  // A cancelled answer reports no selection change.
  if (a.ok && req.onSelectionChanged)
    for (const std::string& p : a.paths) req.onSelectionChanged(p);
  FileDialogResult r;
  r.ok = a.ok;
  r.paths = std::move(a.paths);
  r.filterIndex = a.filterIndex;
  return r;
}

// An empty queue dismisses the menu with 0 and records no failure, unlike boxes and file dialogs.
int Headless::TrackPopupMenu(const Menu& menu, Window*, Point screen) {
  int answer = 0;
  if (!menuAnswers_.empty()) {
    answer = menuAnswers_.front();
    menuAnswers_.pop_front();
  }
  menus_.push_back({menu, screen, answer});
  return answer;
}

// --- scripts
// ------------------------------------------------------------------------------------------------

void Headless::AnswerModal(std::function<void(Dialog&)> action, std::string expectName) {
  modalAnswers_.push_back({std::move(action), std::move(expectName)});
}

// Queues a closure that RunModal calls later, so the button is looked up when the dialog is
// running and not now.
void Headless::AnswerModal(int buttonId, std::string expectName) {
  AnswerModal(
      [this, buttonId](Dialog& d) {
        Window* b = d.Find(buttonId);
        if (b && input::Click(*b)) return;
        // No such button (or it is disabled): the dialog gets the command, as a key would send it.
        if (!b && (buttonId == IDOK || buttonId == IDCANCEL)) {
          d.RouteCommand(buttonId);
          return;
        }
        Fail("modal answer: button " + std::to_string(buttonId) + " not clickable");
        d.EndDialog(IDCANCEL);
      },
      std::move(expectName));
}

void Headless::AnswerMessageBox(int result, std::string expectTextContains) {
  boxAnswers_.push_back({result, std::move(expectTextContains)});
}

void Headless::AnswerFileDialog(std::vector<std::string> paths, int filterIndex) {
  fileAnswers_.push_back({true, std::move(paths), filterIndex, nullptr});
}

void Headless::CancelFileDialog() { fileAnswers_.push_back({false, {}, 0, nullptr}); }

void Headless::AnswerFileDialog(std::function<void(FileDialogSession&)> script) {
  fileAnswers_.push_back({true, {}, 0, std::move(script)});
}

void FileDialogSession::Select(const std::string& path) {
  if (req_.onSelectionChanged) req_.onSelectionChanged(path);
  if (Headless* face = Headless::Current()) face->Pump();
}

void FileDialogSession::ResizeChild(Size size) {
  if (Dialog* d = req_.hostedChild) d->Move(Rect::FromSize(0, 0, size.cx, size.cy));
  if (Headless* face = Headless::Current()) face->Pump();
}

// Records the answer without stopping the script, so a later Accept or Cancel replaces it.
void FileDialogSession::Accept(std::vector<std::string> paths, int filterIndex) {
  ended_ = true;
  result_.ok = true;
  result_.paths = std::move(paths);
  result_.filterIndex = filterIndex;
}

void Headless::AnswerMenu(int commandId) { menuAnswers_.push_back(commandId); }

// Zero after a test means that every scripted answer was used.
std::size_t Headless::PendingAnswers() const {
  return modalAnswers_.size() + boxAnswers_.size() + fileAnswers_.size() + menuAnswers_.size();
}

// --- painting and driving
// ---------------------------------------------------------------------------------------

Image Headless::Render(Window& w) {
  Image img(w.WindowRect().Width(), w.WindowRect().Height(), w.Background());
  Canvas canvas(img);
  w.PaintTree(canvas);
  return img;
}

// Records the missing id itself, so callers only test for null and need not report it again.
Window* Headless::Control(Window& root, int id) {
  Window* w = root.Find(id);
  if (!w) Fail("no control " + std::to_string(id) + " in \"" + root.Text() + "\"");
  return w;
}

bool Headless::Click(Window& root, int id) {
  Window* w = Control(root, id);
  const bool ok = w && input::Click(*w);
  if (w && !ok) Fail("control " + std::to_string(id) + " does not take the click");
  // The result is already held in ok, so the window is not touched again after handlers have run.
  Pump();
  return ok;
}

bool Headless::Type(Window& root, int id, std::string_view text) {
  Window* w = Control(root, id);
  const bool ok = w && input::Type(*w, text);
  Pump();
  return ok;
}

// A control that is not an Edit gives false without a recorded failure.
bool Headless::Retype(Window& root, int id, std::string_view text) {
  auto* e = dynamic_cast<Edit*>(Control(root, id));
  const bool ok = e && input::Retype(*e, text);
  Pump();
  return ok;
}

bool Headless::Select(Window& root, int id, int index) {
  Window* w = Control(root, id);
  bool ok = false;
  if (auto* c = dynamic_cast<ComboBox*>(w))
    ok = input::Select(*c, index);
  else if (auto* l = dynamic_cast<ListBox*>(w))
    ok = input::Select(*l, index);
  else if (auto* t = dynamic_cast<TabControl*>(w))
    ok = input::Select(*t, index);
  Pump();
  return ok;
}

bool Headless::SelectText(Window& root, int id, std::string_view text) {
  Window* w = Control(root, id);
  int index = -1;
  if (auto* c = dynamic_cast<ComboBox*>(w))
    index = c->FindStringExact(-1, text);
  else if (auto* l = dynamic_cast<ListBox*>(w))
    index = l->FindStringExact(-1, text);
  if (index < 0) {
    // A missing control was already recorded by Control, so only a missing item is added here.
    if (w) Fail("control " + std::to_string(id) + " has no item \"" + std::string(text) + "\"");
    return false;
  }
  return Select(root, id, index);
}

bool Headless::SetCheck(Window& root, int id, int state) {
  Window* w = Control(root, id);
  auto current = [&] {
    if (auto* c = dynamic_cast<CheckBox*>(w)) return c->GetCheck();
    if (auto* r = dynamic_cast<RadioButton*>(w)) return r->GetCheck();
    return -1;
  };
  // Reads the state again before each click. A box stepping through 0, 1 and 2 needs two clicks
  // from 0 to 2; three clicks bound the loop if the state is never reached.
  for (int i = 0; i < 3 && w && current() != state; ++i)
    if (!input::Click(*w)) break;
  Pump();
  return w && current() == state;
}

bool Headless::Key(Window& root, int id, int key, unsigned mods) {
  // Id 0 sends the key to root itself.
  Window* w = id == 0 ? &root : Control(root, id);
  const bool ok = w && input::Key(*w, key, mods);
  Pump();
  return ok;
}

bool Headless::Scroll(Window& root, int id, int code, int thumbPos) {
  auto* s = dynamic_cast<Slider*>(Control(root, id));
  const bool ok = s && input::Scroll(*s, code, thumbPos);
  Pump();
  return ok;
}

bool Headless::ClickRow(Window& root, int id, int row, int column, unsigned mods) {
  auto* l = dynamic_cast<ListView*>(Control(root, id));
  const bool ok = l && input::ClickRow(*l, row, column, mods);
  Pump();
  return ok;
}

void Headless::MovePointer(Window& root, Point p) {
  if (Application* app = Application::Current()) app->SetPointerPos(root.ClientToScreen(p));
}

bool Headless::MouseAt(Window& root, MessageType type, Point p, MouseButton button, unsigned mods) {
  Window& target = input::WindowAt(root, p);
  // Converts the point through screen coordinates, since the target expects its own. If the
  // target's client area starts at (10, 20) in root's, (15, 25) becomes (5, 5).
  const bool ok = input::Mouse(target, type, button, target.ScreenToClient(root.ClientToScreen(p)), mods);
  Pump();
  return ok;
}

std::string Headless::TextOf(Window& root, int id) {
  Window* w = Control(root, id);
  return w ? w->Text() : std::string();
}

}  // namespace ui
