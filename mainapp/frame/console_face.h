// The face the main program runs on without a display: no window is shown, timers fire on the process
// clock as it passes, posted work runs at once, message boxes go to stderr and take their safe answer,
// and a modal dialog (nobody could answer it) is cancelled at once. The window layer's headless face
// is for tests: it jumps its virtual time from timer to timer.
#pragma once

#include <cstdint>

#include "ui/face.h"

class CConsoleFace : public ui::Face {
 public:
  void RunModal(ui::Dialog& dialog) override;
  int Run() override;
  std::uint64_t Now() const override;
  int ShowMessageBox(const ui::MessageBoxRequest& request) override;
  ui::FileDialogResult ShowFileDialog(const ui::FileDialogRequest& request) override;
  int TrackPopupMenu(const ui::Menu& menu, ui::Window* owner, ui::Point screen) override;

 private:
  // Runs posted work and due timers, then waits for work or the next timer (at most 50 ms).
  void Step();
};
