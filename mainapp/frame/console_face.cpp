// The main program's face without a display (see console_face.h).
#include "mainapp/frame/console_face.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/services.h"

namespace {
constexpr std::uint64_t kLongestWaitMs = 50;
}

std::uint64_t CConsoleFace::Now() const { return platform::clock::TickCount64(); }

void CConsoleFace::Step() {
  ui::Application* app = ui::Application::Current();
  if (app == nullptr) return;
  app->RunPosted();
  app->FireDueTimers();
  app->Idle();
  std::uint64_t wait = kLongestWaitMs;
  // A timer that is already due gives a wait of 0, so the next pass fires it without sleeping. One
  // due in 20 ms gives 20, and one due in 400 ms is held to the 50 ms cap.
  if (const auto due = app->NextTimerDue()) {
    const std::uint64_t now = Now();
    wait = *due > now ? std::min(*due - now, wait) : 0;
  }
  // The wait counts milliseconds of the process clock, so it is divided by the clock's scale to
  // get real ones: 50 at a scale of 10 becomes 5. The cast truncates, and a result below 1 ms
  // skips the wait.
  const double scale = platform::clock::Scale();
  const auto real = std::chrono::milliseconds(static_cast<long long>(static_cast<double>(wait) / scale));
  if (real.count() > 0) app->WaitForPosted(real);
}

int CConsoleFace::Run() {
  // Without an application there is no loop to run, and the exit code is 0.
  ui::Application* app = ui::Application::Current();
  while (app != nullptr && !app->QuitRequested()) Step();
  return app != nullptr ? app->ExitCode() : 0;
}

void CConsoleFace::RunModal(ui::Dialog& dialog) {
  std::fprintf(stderr, "Lumvex: no display for the dialog \"%s\"; cancelled.\n", dialog.Caption().c_str());
  dialog.EndDialog(ui::IDCANCEL);
}

int CConsoleFace::ShowMessageBox(const ui::MessageBoxRequest& request) {
  const int answer = ui::DefaultMessageBoxAnswer(request.style);
  std::fprintf(stderr, "Lumvex: %s\n", request.text.c_str());
  return answer;
}

ui::FileDialogResult CConsoleFace::ShowFileDialog(const ui::FileDialogRequest&) { return {}; }

int CConsoleFace::TrackPopupMenu(const ui::Menu&, ui::Window*, ui::Point) { return 0; }
