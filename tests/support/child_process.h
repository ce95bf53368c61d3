// Programs of the system run by a test as processes of their own, and the wall-clock waits on them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Starts the program with the arguments; its stdout and stderr are appended to output (thrown away
// when output is empty). The child dies with the thread that started it. Its id, or -1 when it could
// not be started.
pid_t SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& output = {});
// Runs the program to its end: its exit code, or -1 when it did not exit normally.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& output = {});
// Kills the child (SIGKILL) and reaps it; pid becomes -1. Nothing happens for a pid of -1.
void KillProgram(pid_t& pid);

// Waits in 20 ms steps of wall time until pred holds; false when it still does not after seconds.
template <typename Pred>
bool WallWait(Pred pred, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace testsupport
