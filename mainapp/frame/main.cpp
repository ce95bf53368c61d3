// The main program Lumvex: its windows through Qt when there is a display, else headless on the
// console. SIGINT and SIGTERM ask the main window to close, as its close box does.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "mainapp/frame/console_face.h"
#include "mainapp/frame/lumvex_app.h"
#include "ui/application.h"
#include "ui/qt/choose_face.h"

namespace {

// Waits for the close signals on a thread of its own (they are blocked everywhere else) and posts the
// close request to the UI thread.
class CloseSignals {
 public:
  CloseSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  void Start() {
    thread_ = std::thread([this] {
      const timespec step{0, 200 * 1000 * 1000};
      while (!stop_.load()) {
        if (sigtimedwait(&set_, nullptr, &step) < 0) continue;
        ui::Application::PostToCurrent([] {
          if (ui::Application* app = ui::Application::Current())
            if (ui::Window* main = app->MainWindow()) main->OnClose();
        });
      }
    });
  }
  ~CloseSignals() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  sigset_t set_;
  std::atomic<bool> stop_{false};  // set by main, read by the signal thread
  std::thread thread_;
};

bool Forced(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CloseSignals signals;  // before any thread, so that every thread inherits the mask
  std::unique_ptr<ui::Face> face;
  const bool forced = Forced(argc, argv, "--headless");
  if (ui::qt::DisplayAvailable() && !forced) {
    face = ui::qt::ChooseFace(argc, argv);
  } else {
    std::fputs(forced ? "Lumvex: running headless (messages on stderr; Ctrl+C closes it).\n"
                      : "Lumvex: no display, so running headless (messages on stderr; Ctrl+C closes it).\n",
               stderr);
    face = std::make_unique<CConsoleFace>();
  }
  ui::Application app(std::move(face));
  signals.Start();
  CLumvexApp theApp;
  return theApp.Run();
}
