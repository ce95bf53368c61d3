// posix_spawn of detached programs, and the reaper that collects their exit statuses.
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/last_error.h"
#include "platform/program_folder.h"

// Starts a program with posix_spawn and hands its pid to one process-wide reaper, whose background
// thread polls waitpid until the child is collected. StartProgram turns a name into a file with
// ProgramFile and goes through StartDetached, which registers a pid only after a successful spawn.
// The reaper's thread begins with the first registered pid and is joined when the static reaper is
// destroyed.
extern char** environ;

namespace platform {
namespace {

// Collects the exit statuses of the programs this process started, so that none lingers as a zombie.
// Real time on purpose: the process clock may be scaled or stopped by tests.
class Reaper {
 public:
  ~Reaper() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // Joined with the mutex released, because Run needs it to see stop_ and leave. Children still
    // running are not waited for.
    if (thread_.joinable()) thread_.join();
  }

  void Add(pid_t pid) {
    {
      std::lock_guard lock(mutex_);
      pids_.push_back(pid);
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      std::erase_if(pids_, [](pid_t pid) {
        // Asks for each pid by itself, so children started by other code keep their statuses. A
        // running child gives 0 and stays listed; ECHILD means nothing is left to collect, and
        // keeping that pid would poll for ever.
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
      });
      if (pids_.empty()) {
        wake_.wait(lock, [this] { return stop_ || !pids_.empty(); });
      } else {
        // A child's exit does not signal wake_, so the list is polled. The predicate ignores new
        // pids, which wait for the next round, at most about 200 ms away.
        wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; });
      }
    }
  }

  std::mutex mutex_;  // protects pids_, stop_ and the start of thread_
  std::condition_variable wake_;
  std::vector<pid_t> pids_;
  bool stop_ = false;
  std::thread thread_;
};

Reaper& TheReaper() {
  static Reaper reaper;
  return reaper;
}

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::filesystem::path ProgramFile(std::string_view exeName) {
  std::string name = ToNativeSeparators(exeName);
  // "Log.EXE" becomes "Log", while a bare ".exe" has just four characters and is kept.
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".exe") name.resize(name.size() - 4);
  }
  return ProgramPath(name);
}

std::optional<pid_t> StartDetached(const std::filesystem::path& program,
                                   const std::vector<std::string>& args) {
  // F_OK tests existence alone; a missing execute permission shows up in posix_spawn.
  if (::access(program.c_str(), F_OK) != 0) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  SpawnSetup setup;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked mask and ignored signals would otherwise survive the exec. Both settings take effect
  // only through the flags set below.
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argvStore;
  argvStore.reserve(args.size() + 1);
  argvStore.push_back(program.string());
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argvStore, so it must be complete by now and stay unchanged until the
  // spawn returns.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  // posix_spawn returns its error code, so errno is not consulted.
  if (rc != 0) {
    SetLastError(static_cast<std::uint32_t>(rc));
    return std::nullopt;
  }
  TheReaper().Add(pid);
  return pid;
}

std::optional<pid_t> StartProgram(std::string_view exeName, const std::vector<std::string>& args) {
  return StartDetached(ProgramFile(exeName), args);
}

}  // namespace platform
