// Starting programs of the program folder detached.
#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/last_error.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// Polls up to 500 times, 10 ms apart, so it gives up after about 5 seconds. An existing but empty
// file counts as not ready.
bool WaitForFile(const fs::path& p) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(p) && fs::file_size(p) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProcessStart, StartsAProgramOfTheProgramFolderInItsOwnSession) {
  testsupport::TempProgramFolder folder;
  // Reports its arguments, whether its session differs from ours, and its stdin.
  folder.Write("Sablet",
               "#!/bin/sh\n"
               "out=\"$(dirname \"$0\")/ran.txt\"\n"
               "args=\"$*\"\n"
               "set -- $(cat /proc/$$/stat)\n"
               "sid=$6\n"
               "[ \"$sid\" = \"$$\" ] && s=own || s=shared\n"
               "printf '%s|%s|%s\\n' \"$args\" \"$s\" \"$(readlink /proc/$$/fd/0)\" > \"$out.tmp\"\n"
               "mv \"$out.tmp\" \"$out\"\n");
  fs::permissions(folder / "Sablet", fs::perms::owner_all);

  // The ".exe" ending is dropped in either case, which lets Windows-style program names find the
  // file "Sablet".
  EXPECT_EQ(platform::ProgramFile("Sablet.exe"), folder / "Sablet");
  EXPECT_EQ(platform::ProgramFile("Sablet.EXE"), folder / "Sablet");
  auto pid = platform::StartProgram("Sablet.exe", {"-a", "two words"});
  ASSERT_TRUE(pid) << platform::LastError();
  // The program is detached, so its result is awaited through the file. The script writes a
  // temporary file and renames it, so ran.txt is complete as soon as it appears.
  ASSERT_TRUE(WaitForFile(folder / "ran.txt"));
  // The sixth field of /proc/<pid>/stat is the session id; "own" means it equals the script's pid,
  // so the program leads a new session. Its standard input must be /dev/null and not the caller's.
  EXPECT_EQ(Slurp(folder / "ran.txt"), "-a two words|own|/dev/null\n");
}

// The caller gets the reason for a failed start directly, although the program would have run
// detached.
TEST(ProcessStart, MissingOrNonExecutableProgramsFailWithTheReason) {
  testsupport::TempProgramFolder folder;
  EXPECT_FALSE(platform::StartProgram("Sablet.exe"));
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(ENOENT));

  folder.Write("Sablet", "#!/bin/sh\n");
  // Without an execute bit the file cannot be run even by root, so EACCES does not depend on the
  // user running the test.
  fs::permissions(folder / "Sablet", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(platform::StartProgram("Sablet"));
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EACCES));
}

}  // namespace
