// The headless face: state only, no display. The default face and the one every test uses.
//
// A test drives windows by control id (or point) through the helpers below, which go through
// ui/input.h exactly as a presenter's user events do. Modal dialogs, message boxes, file dialogs and
// popup menus are answered from scripted queues; while a modal dialog waits, its loop keeps running
// posted work, worker hand-overs and timers, so a dialog that waits for a worker never deadlocks.
// Timers run on a virtual clock that moves only when the test advances it (or when a modal loop has
// nothing else to do but wait for its next timer); advancing also moves the process clock, so code
// that reads tick counts in a handler sees the same time pass.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/face.h"
#include "ui/image.h"
#include "ui/input.h"
#include "ui/menu.h"

namespace ui {

// A file dialog while a test's script runs it: the selection moves as a person's clicks move it, the
// hosted child can be reached and resized, and the script ends the dialog (or it is cancelled).
class FileDialogSession {
 public:
  explicit FileDialogSession(const FileDialogRequest& req) : req_(req) {}
  const FileDialogRequest& Request() const { return req_; }
  Dialog* Child() const { return req_.hostedChild; }
  // The selection changes to path: the request's handler runs (it may run modal dialogs), then posted
  // work and idle updates.
  void Select(const std::string& path);
  // The dialog gives its hosted child a new client size (its OnSize runs).
  void ResizeChild(Size size);
  void Accept(std::vector<std::string> paths, int filterIndex = 0);
  void Cancel() { ended_ = true, result_ = {}; }
  bool Ended() const { return ended_; }
  const FileDialogResult& Result() const { return result_; }

 private:
  const FileDialogRequest& req_;
  bool ended_ = false;
  FileDialogResult result_;
};

class Headless : public Face {
 public:
  Headless() = default;
  // The headless face of the live application, or null.
  static Headless* Current();

  // --- Face -------------------------------------------------------------------------------------------
  void WindowCreated(Window&) override { ++created_; }
  void WindowDestroyed(Window&) override { ++destroyed_; }
  void WindowChanged(Window&, Change) override { ++changes_; }
  void CursorChanged(Cursor c) override { cursor_ = c; }
  void RunModal(Dialog& dialog) override;
  int Run() override;
  std::uint64_t Now() const override { return now_; }
  int ShowMessageBox(const MessageBoxRequest& req) override;
  FileDialogResult ShowFileDialog(const FileDialogRequest& req) override;
  int TrackPopupMenu(const Menu& menu, Window* owner, Point screen) override;

  // --- time and work ------------------------------------------------------------------------------------
  // Moves virtual time forward, firing each timer at its due time, with posted work and idle updates
  // run after each firing.
  void AdvanceTime(std::uint64_t ms);
  // Runs posted work and idle updates; returns how much posted work ran.
  int Pump();
  // Pumps until pred() holds or the real-time limit passes (work posted by other threads).
  bool RunUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

  // --- scripted answers (first in, first out per kind) -------------------------------------------------
  // The next modal dialog runs `action` inside its loop (click, type, read state, advance time...).
  // A non-empty expectName must equal the dialog's Name() or caption, else a failure is recorded.
  void AnswerModal(std::function<void(Dialog&)> action, std::string expectName = {});
  // The next modal dialog gets a click on this button (IDOK, IDCANCEL or any button id).
  void AnswerModal(int buttonId, std::string expectName = {});
  void AnswerMessageBox(int result, std::string expectTextContains = {});
  // Each path is also reported as a selection change before the answer.
  void AnswerFileDialog(std::vector<std::string> paths, int filterIndex = 0);
  void CancelFileDialog();
  // The next file dialog runs `script` (selection changes, the hosted child, the answer); a script that
  // does not end the dialog cancels it.
  void AnswerFileDialog(std::function<void(FileDialogSession&)> script);
  void AnswerMenu(int commandId);  // 0 dismisses the menu
  std::size_t PendingAnswers() const;

  // --- what was shown --------------------------------------------------------------------------------------
  struct ShownBox {
    MessageBoxRequest request;
    int answer;
  };
  struct ShownMenu {
    Menu menu;
    Point screen;
    int answer;
  };
  const std::vector<ShownBox>& MessageBoxes() const { return boxes_; }
  const std::vector<FileDialogRequest>& FileDialogs() const { return files_; }
  const std::vector<ShownMenu>& Menus() const { return menus_; }
  const std::vector<std::string>& ModalsShown() const { return modals_; }
  // Unanswered dialogs and boxes, answers that did not match, ids not found. Tests expect it empty.
  const std::vector<std::string>& Failures() const { return failures_; }
  void ClearFailures() { failures_.clear(); }
  Cursor ShownCursor() const { return cursor_; }
  int ChangeCount() const { return changes_; }
  int LiveWindows() const { return created_ - destroyed_; }

  // Limits of a modal loop with no scripted answer left: virtual time it may run timers for, and real
  // time it may wait for workers.
  void SetModalTimeLimit(std::uint64_t virtualMs) { modalTimeLimit_ = virtualMs; }
  void SetWorkerWaitLimit(std::chrono::milliseconds real) { workerWaitLimit_ = real; }

  // --- painting
  // ---------------------------------------------------------------------------------------------- Paints a
  // window and its children into an image of its size, as every face paints it.
  static Image Render(Window& w);

  // --- driving by control id (searched below root; a missing id records a failure) ------------------
  Window* Control(Window& root, int id);
  bool Click(Window& root, int id);
  bool Type(Window& root, int id, std::string_view text);
  bool Retype(Window& root, int id, std::string_view text);
  bool Select(Window& root, int id, int index);                  // combo, list box or tab
  bool SelectText(Window& root, int id, std::string_view text);  // combo or list box item by text
  bool SetCheck(Window& root, int id, int state);                // clicks until the box shows `state`
  bool Key(Window& root, int id, int key, unsigned mods = kNoMods);
  bool Scroll(Window& root, int id, int code, int thumbPos = 0);
  bool ClickRow(Window& root, int id, int row, int column = 0, unsigned mods = kNoMods);
  std::string TextOf(Window& root, int id);
  // A mouse event at a point of root's client area, delivered to the window under it.
  bool MouseAt(Window& root, MessageType type, Point p, MouseButton button = MouseButton::Left,
               unsigned mods = kNoMods);
  // The pointer moves to a point of root's client area without any message (as when it leaves a
  // window faster than the window hears of it).
  void MovePointer(Window& root, Point p);

 private:
  void Fail(std::string what) { failures_.push_back(std::move(what)); }
  void StepTo(std::uint64_t t);

  struct ModalAnswer {
    std::function<void(Dialog&)> action;
    std::string expect;
  };
  struct BoxAnswer {
    int result;
    std::string expect;
  };
  struct FileAnswer {
    bool ok;
    std::vector<std::string> paths;
    int filterIndex;
    std::function<void(FileDialogSession&)> script;
  };

  std::uint64_t now_ = 0;
  std::deque<ModalAnswer> modalAnswers_;
  std::deque<BoxAnswer> boxAnswers_;
  std::deque<FileAnswer> fileAnswers_;
  std::deque<int> menuAnswers_;
  std::vector<ShownBox> boxes_;
  std::vector<FileDialogRequest> files_;
  std::vector<ShownMenu> menus_;
  std::vector<std::string> modals_;
  std::vector<std::string> failures_;
  Cursor cursor_ = Cursor::Arrow;
  int created_ = 0, destroyed_ = 0, changes_ = 0;
  std::uint64_t modalTimeLimit_ = 60 * 60 * 1000;
  std::chrono::milliseconds workerWaitLimit_ = std::chrono::seconds(30);
};

}  // namespace ui
