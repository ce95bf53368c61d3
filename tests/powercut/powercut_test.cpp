// Power cuts: a child program rewrites one file of the system through its own writer, two versions in
// turn, and is killed (SIGKILL) at random moments; after every kill the system's reader must find the
// file whole, as the old or the new version. The seed is printed; PC_POWERCUT_SEED repeats a run and
// PC_POWERCUT_KILLS sets the kills per file (100; 20 under a sanitizer). What killed writes leave behind is
// counted and printed: the temporary files ".<name>.tmp-XXXXXX" of writes cut before their rename.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "platform/clock.h"
#include "powercut/powercut_writers.h"
#include "support/temp_program_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// Starts the child; returns its pid after it has said it is rewriting, or -1.
pid_t StartChild(const std::string& kind) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string path = POWERCUT_CHILD;
  char* argv[] = {path.data(), const_cast<char*>(kind.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char ready = 0;
  const bool said = rc == 0 && ::read(pipeFds[0], &ready, 1) == 1 && ready == 'r';
  ::close(pipeFds[0]);
  if (rc != 0) return -1;
  if (!said) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

int LeftBehind(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
  }
  return n;
}

class PowerCut : public testing::TestWithParam<std::string> {};

TEST_P(PowerCut, EveryKillLeavesTheOldOrTheNewFile) {
  const std::string kind = GetParam();
  testsupport::TempProgramFolder folder;
  powercut::Prepare(kind);
  const fs::path file = powercut::FileOf(kind);
  std::string versions[2];
  std::uint32_t writeMs = 4;
  if (kind != "log") {
    // A file's first write lays it out (keys added as "k=v"), every later one keeps that layout: the
    // versions are taken from later writes, as the child's are.
    powercut::WriteVersion(kind, 0);
    for (int v : {1, 0}) {
      const std::uint64_t begin = platform::clock::TickCount64();
      powercut::WriteVersion(kind, v);
      writeMs = std::max<std::uint32_t>(writeMs,
                                        static_cast<std::uint32_t>(platform::clock::TickCount64() - begin));
      versions[v] = Slurp(file);
      ASSERT_GE(powercut::ReadVersion(kind), 0) << "version " << v << " does not read back";
    }
    ASSERT_NE(versions[0], versions[1]);
  }
  const unsigned seed = static_cast<unsigned>(
      EnvInt("PC_POWERCUT_SEED", static_cast<int>(std::random_device{}() & 0x7FFFFFFF)));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Each start of the child costs a second under a sanitizer: these trees check the paths, the normal
  // tree's hundred kills per file the outcome.
  constexpr int kDefaultKills = 20;
#else
  constexpr int kDefaultKills = 100;
#endif
  const int kills = EnvInt("PC_POWERCUT_KILLS", kDefaultKills);
  std::cout << "power cut " << kind << ": seed " << seed << ", " << kills << " kills\n";
  std::mt19937 rng(seed);
  // Kills spread over a few rewrites, so that they land in writes of both versions.
  std::uniform_int_distribution<int> delayMs(0, static_cast<int>(3 * writeMs));
  int seen[2] = {0, 0};
  for (int k = 0; k < kills; ++k) {
    const pid_t pid = StartChild(kind);
    ASSERT_GT(pid, 0) << "the writer did not start (kill " << k << ", seed " << seed << ")";
    platform::clock::Sleep(static_cast<std::uint32_t>(delayMs(rng)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const int read = powercut::ReadVersion(kind);
    // The log grows with every run of the child; a fresh file every 20 kills keeps the checks short.
    if (kind == "log" && k % 20 == 19) fs::remove(file);
    ASSERT_GE(read, 0) << kind << " is broken after kill " << k << " (seed " << seed << ")";
    if (kind != "log") {
      const std::string bytes = Slurp(file);
      ASSERT_TRUE(bytes == versions[0] || bytes == versions[1])
          << kind << " is neither version after kill " << k << " (seed " << seed << ")";
      ++seen[bytes == versions[1] ? 1 : 0];
    }
  }
  const int left = LeftBehind(folder.Path());
  std::cout << "power cut " << kind << ": old/new " << seen[0] << "/" << seen[1] << ", " << left
            << " temporary files left behind";
  if (kind == "log") std::cout << ", " << powercut::CutLogLines() << " line checks found a line cut short";
  std::cout << "\n";
  RecordProperty("left_behind", left);
}

INSTANTIATE_TEST_SUITE_P(Files, PowerCut, testing::ValuesIn(powercut::Kinds()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
