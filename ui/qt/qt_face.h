// The Qt face: shows the window model with Qt 6 Widgets and feeds what a person does back through
// ui/input.h. The model keeps every rule; this face only mirrors state (model changes are applied with
// the widgets' signals blocked) and reports user actions.
//
// The header needs no Qt include: programs that only choose the face do not build against Qt. Tests
// and code that reach into the widgets include ui/qt/widgets.h instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/face.h"

class QWidget;

namespace ui::qt {

class Presenter;

class QtFace : public Face {
 public:
  // Starts Qt on this thread (the UI thread) unless a QApplication already runs; argc and argv are
  // kept for the life of the process, as Qt requires.
  QtFace(int& argc, char** argv);
  QtFace();  // no command line
  ~QtFace() override;

  // The Qt face of the live application, or null.
  static QtFace* Current();

  // --- Face ---------------------------------------------------------------------------------------
  void WindowCreated(Window& w) override;
  void WindowDestroyed(Window& w) override;
  void WindowChanged(Window& w, Change c) override;
  void CursorChanged(Cursor c) override;
  void RunModal(Dialog& dialog) override;
  void ModalEnded(Dialog& dialog) override;
  int Run() override;
  void Quit(int code) override;
  void Wake() override;
  void TimersChanged() override;
  std::uint64_t Now() const override;
  int ShowMessageBox(const MessageBoxRequest& req) override;
  FileDialogResult ShowFileDialog(const FileDialogRequest& req) override;
  int TrackPopupMenu(const Menu& menu, Window* owner, Point screen) override;
  // The pointer from Qt, mapped through the top-level window under it (else the main window).
  std::optional<Point> PointerPos() const override;
  // Every format Qt reads (JPEG, BMP, PNG, ...); BMP files Qt cannot read go to the model's reader.
  Image LoadImageFile(const std::string& path) const override;

  // --- for tests and tools ------------------------------------------------------------------------
  // The widget that shows a window (null when it is not created), and the window a widget shows.
  QWidget* WidgetOf(const Window& w) const;
  Window* WindowOf(const QWidget* widget) const;
  // Applies deferred list contents, lays out and shows new top-level windows.
  void Flush();
  // Runs Qt's events (posted work, timers, deferred updates) for about `ms` real milliseconds.
  void ProcessEvents(int ms = 0);
  // The next modal dialog runs `action` once its window is shown, inside its loop (first in, first out).
  void WhenModalShown(std::function<void(Dialog&)> action);
  // Every message box, file dialog or popup menu this face opens is passed to `hook` once shown (a test
  // answers it by clicking); no hook: a person answers.
  void SetDialogHook(std::function<void(QWidget&)> hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::qt
