// Shared pieces of the log server's suites: reading a log file back, and a program folder in which the
// real Sablet runs beside stand-ins for the main program (log_writer_helper), with the test process as
// the reaper of every server its children start.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/log_memory.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "support/temp_program_folder.h"

extern char** environ;

namespace sablettest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Empty when the file cannot be read, also when it goes while being read (a /proc entry of a process
// that just ended fails its read, which the stream reports by throwing).
inline std::string ReadBytes(const fs::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// The lines of a log file: every write is "\r\n" and then inverted bytes, turned back here. A file
// that does not decode gives a line "<undecodable>".
inline std::vector<std::string> DecodeLog(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n') {
    std::size_t j = i + 2;
    std::string line;
    while (j < bytes.size() && !(bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n')) {
      line += static_cast<char>(~static_cast<unsigned char>(bytes[j]));
      ++j;
    }
    lines.push_back(std::move(line));
    i = j;
  }
  if (i != bytes.size()) lines.push_back("<undecodable>");
  return lines;
}

// "2024年03月05日07:08:09 text" -> text, or nullopt when the prefix is not of that form.
inline std::optional<std::string> TextOfLine(const std::string& line) {
  static const std::regex prefix("^[0-9]{4}年[0-9]{2}月[0-9]{2}日[0-9]{2}:[0-9]{2}:[0-9]{2} ");
  std::smatch m;
  if (!std::regex_search(line, m, prefix)) return std::nullopt;
  return line.substr(static_cast<std::size_t>(m.length(0)));
}

inline std::optional<std::uint64_t> FreeMiB(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize / 0x100000;
}

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A program folder with the built Sablet in it, an IPC namespace of the test's own, and the test
// process as the subreaper of the servers its children start.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server writes nothing with 499 MiB or less free: the records would seem lost.
    const auto free = FreeMiB(folder_.Path());
    if (!free || *free < 500) {
      GTEST_SKIP() << "the log server writes only with more than 499 MiB free; "
                   << (free ? std::to_string(*free) + " MiB" : std::string("no figure")) << " free in "
                   << folder_.Path();
    }
    platform::SetIpcNamespace("sablet-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    namespaced_ = true;
    fs::create_symlink(SABLET_PROGRAM, folder_ / "Sablet");
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void TearDown() override {
    // Skipped before it had a namespace of its own: nothing of the user's shared set is touched.
    if (!namespaced_) return;
    main_.reset();
    // A server left running ends on a close request; then every child is collected.
    for (pid_t pid : ChildrenNamed("Sablet")) ::kill(pid, SIGTERM);
    ReapAll(30s);
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    if (auto f = platform::RuntimeFolder()) fs::remove_all(*f);
    platform::ClearIpcNamespace();
  }

  // Starts a program of ours with the test's environment; stderr to a file of the folder when given.
  pid_t Spawn(const std::string& program, std::vector<std::string> args, const char* stderrFile = nullptr) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = stderrFile != nullptr ? (folder_ / stderrFile).string() : std::string();
    if (stderrFile != nullptr) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << program;
    return rc == 0 ? pid : -1;
  }
  pid_t StartServer(const char* stderrFile = nullptr) {
    return Spawn((folder_ / "Sablet").string(), {}, stderrFile);
  }
  // A stand-in logging process: log_writer_helper tag level count 1 options...
  pid_t StartWriter(const std::string& tag, int count, std::vector<std::string> options) {
    std::vector<std::string> args = {tag, "1", std::to_string(count), "1"};
    args.insert(args.end(), options.begin(), options.end());
    return Spawn(LOG_WRITER_HELPER, args);
  }

  // The exit code of a child (128 + signal when killed), or -1 when it did not end in time.
  static int WaitExit(pid_t pid, std::chrono::milliseconds limit = 120s) {
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Collects every child until none is left; their exit codes in order of ending.
  static std::vector<int> ReapAll(std::chrono::milliseconds limit = 120s) {
    std::vector<int> codes;
    WaitUntil(
        [&] {
          int status = 0;
          const pid_t r = ::waitpid(-1, &status, WNOHANG);
          if (r > 0) codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
          return r < 0 && errno == ECHILD;
        },
        limit);
    return codes;
  }
  // Children of this process (servers handed to it when their starter ended) by command name.
  static std::vector<pid_t> ChildrenNamed(const std::string& comm) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = ReadBytes(e.path() / "stat");
      const auto open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
      const pid_t ppid = static_cast<pid_t>(std::atoi(stat.c_str() + stat.find(' ', close + 3) + 1));
      if (ppid == ::getpid() && stat.substr(open + 1, close - open - 1) == comm) {
        pids.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
      }
    }
    return pids;
  }

  static bool ServerUp() {
    return platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME) &&
           platform::SharedMemory::Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::Read).has_value();
  }
  static bool ServerGone() {
    return !platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME) &&
           !platform::SharedMemory::Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::Read);
  }

  // The test stands in for the main program itself.
  void HoldMain() {
    main_ = platform::NamedMutex::Create("Lumvex");
    ASSERT_TRUE(main_);
  }
  void DropMain() { main_.reset(); }

  std::vector<std::string> Lines(const std::string& file) const {
    return DecodeLog(ReadBytes(folder_ / "Log" / file));
  }
  std::string LogItSelf() const { return ReadBytes(folder_ / "Log/logItSelf.txt"); }

  // Every record "<tag>-<nnnnn>" of the given files, by tag, in the order of each file; a line of
  // another form fails the test.
  std::map<std::string, std::vector<std::vector<int>>> RecordsByTag(
      const std::vector<std::string>& files) const {
    std::map<std::string, std::vector<std::vector<int>>> out;
    for (std::size_t f = 0; f < files.size(); ++f) {
      for (const std::string& line : Lines(files[f])) {
        const auto text = TextOfLine(line);
        const auto dash = text ? text->rfind('-') : std::string::npos;
        if (!text || dash == std::string::npos) {
          ADD_FAILURE() << files[f] << ": " << line;
          continue;
        }
        auto& perFile = out[text->substr(0, dash)];
        perFile.resize(files.size());
        perFile[f].push_back(std::atoi(text->c_str() + dash + 1));
      }
    }
    return out;
  }
  // Each of the tag's records 0..count-1 once, and in order within each file.
  static void ExpectEachOnceInOrder(const std::string& tag, const std::vector<std::vector<int>>& perFile,
                                    int count) {
    std::vector<int> seen(static_cast<std::size_t>(count), 0);
    for (const auto& indices : perFile) {
      for (std::size_t i = 0; i < indices.size(); ++i) {
        ASSERT_TRUE(indices[i] >= 0 && indices[i] < count) << tag << " " << indices[i];
        ++seen[static_cast<std::size_t>(indices[i])];
        if (i > 0) {
          ASSERT_LT(indices[i - 1], indices[i]) << tag;
        }
      }
    }
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], 1) << tag << "-" << i;
  }

  testsupport::TempProgramFolder folder_;
  std::optional<platform::NamedMutex> main_;
  bool namespaced_ = false;
};

}  // namespace sablettest
