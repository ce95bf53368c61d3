// The whole system from the outside: Lumvex --headless as a process of its own in a program folder of
// the test's own, on the simulated board (process clock scaled, every pass it fires logged), with the
// log server its loggers start; a sample job handed in through the mailslot sender prints to done.
// The passes the board fired are then checked against the same job run here by the print-drive
// library alone, from the job record the main program stored at the job's start, on a board of its
// own: the route through the mailslot, the task list and the scheduler must hand the board exactly
// the job side's passes, none lost, none twice.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drive/config_file_io.h"
#include "mainapp/tasklist/history_file.h"
#include "platform/named_mutex.h"
#include "statistics/ravelin_result_file.h"
#include "support/child_process.h"
#include "support/lone_job.h"
#include "support/temp_program_folder.h"
#include "system_files.h"
#include "system_scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSample = "samples/bottle_label.prn";
constexpr const char* kBoardSim =
    "[BoardSim]\nUsb=3.0\nMotorTimeScale=0\nClockScale=20\nPassLog=1\nKeepMemories=0\n";

using systemtest::LogText;
using systemtest::SetKey;
using testsupport::FiredPass;
using testsupport::ReadPassLog;
using testsupport::WallWait;

// Every file below the folders a run writes to (and the samples), with size and time, to tell whether
// anything was written there.
std::set<std::string> Snapshot(const fs::path& bin) {
  std::set<std::string> files;
  std::error_code ec;
  for (const char* sub : {"samples", "Log", "Record", "config", "temp"})
    for (auto it = fs::recursive_directory_iterator(bin / sub, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec))
        files.insert(it->path().string() + " " + std::to_string(it->file_size(ec)) + " " +
                     std::to_string(it->last_write_time(ec).time_since_epoch().count()));
  return files;
}

class WholeSystem : private systemtest::ScratchTmpDir, public ::testing::Test {
 protected:
  WholeSystem() {
    folder_ = std::make_unique<testsupport::TempProgramFolder>();
    platform::SetIpcNamespace("system-" + std::to_string(::getpid()));
  }
  ~WholeSystem() override {
    testsupport::KillProgram(child_);
    platform::ClearIpcNamespace();
    folder_.reset();
  }

  const testsupport::TempProgramFolder& Folder() const { return *folder_; }
  // What the child programs wrote on their consoles, for the failure messages.
  std::string Output() const {
    std::ifstream in(Folder() / "output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path Bin() const { return testsupport::DefaultProgramFolder(); }

  pid_t Spawn(const fs::path& program, const std::vector<std::string>& args) {
    return testsupport::SpawnProgram(program, args, Folder() / "output.txt");
  }
  int Run(const fs::path& program, const std::vector<std::string>& args) {
    return testsupport::RunProgram(program, args, Folder() / "output.txt");
  }

  // The program folder of the default machine with job intake on, received jobs printed at once, the
  // job record kept for a power failure, the log server beside the main program, and the sample under
  // samples/ (a link: nothing written to it).
  void PrepareFolder() {
    for (const char* rel : {"Config.ini", "Language", "config", "system", "SpecialPRN", "Template"})
      Folder().CopyFromDefault(rel);
    // No job of a person's earlier run: empty statistics, no history, no interrupted job.
    Folder().Write("Record/RavelinResult.bin", "");
    for (const char* rel : {"config/PFRPFI.sp", "config/PFRPPI.sp"}) fs::remove(Folder() / rel);
    SetKey(Folder() / "Config.ini", "nNetworkPrinting", "1");
    SetKey(Folder() / "Config.ini", "bAutoRIPPrintTask", "1");
    SetKey(Folder() / "Config.ini", "nPowerFailureRecoveryPrintingMode", "1");  // the job record kept
    Folder().Write("config/boardsim.ini", kBoardSim);
    fs::create_symlink(Bin() / "Sablet", Folder() / "Sablet");
    fs::create_directories(Folder() / "samples");
    fs::create_symlink(Bin() / kSample, Folder() / kSample);
  }

  std::unique_ptr<testsupport::TempProgramFolder> folder_;
  pid_t child_ = -1;
};

TEST_F(WholeSystem, ASampleHandedInThroughTheMailslotPrintsToDoneAndTheBoardFiresTheJobSidesPasses) {
#ifndef PC_HAVE_LUMVEX
  GTEST_SKIP() << "this tree builds no main program (no Qt)";
#endif
  ASSERT_TRUE(fs::exists(Bin() / kSample)) << "the build writes the samples";
  PrepareFolder();
  const std::set<std::string> before = Snapshot(Bin());  // the default folder's own data
  const fs::path job = Folder() / kSample;
  child_ = Spawn(Bin() / "Lumvex", {"--headless"});
  ASSERT_GT(child_, 0);
  ASSERT_TRUE(WallWait([&] { return Run(Bin() / "jobsend", {job.string()}) == 0; }, 60))
      << "the mailslot never opened";

  std::vector<__PRINT_TASK_INFO> history;
  ASSERT_TRUE(WallWait(
      [&] {
        return tasklist::ReadHistoryFile(Folder() / "Record/RecordHistory.bat", history) &&
               history.size() == 1 && history[0].nTaskState == TASK_DONE;
      },
      150))
      << "the task never reached the history as done\n"
      << Output();
  EXPECT_EQ(std::string(history[0].stTaskParam.szPrnFilePath), job.string());
  __TASK_PARAM_TO_PRINT stored;
  ASSERT_EQ(cfgfile::ReadJobFile(Folder() / "config/PFRPFI.sp", stored), 1);

  // Closed as its close box closes it once the printer is back at ready.
  ASSERT_TRUE(WallWait(
      [&] {
        ::kill(child_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 25; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(40)))
          if (::waitpid(child_, &status, WNOHANG) == child_)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return false;
      },
      60))
      << "Lumvex did not close cleanly\n"
      << Output();
  child_ = -1;

  const std::vector<FiredPass> fired = ReadPassLog(Folder() / "config/boardsim.passes");
  ASSERT_FALSE(fired.empty()) << Output();

  // The log server writes what it holds as it ends, about a second after the main program.
  EXPECT_TRUE(WallWait([] { return !platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME); }, 30));
  // The statistics counted the job; the log files hold its lines.
  const ravelin::ResultFileRead result = ravelin::ReadResultFile(Folder() / "Record/RavelinResult.bin");
  ravelin::RavelinResult totals;
  ASSERT_EQ(ravelin::ParseRavelinResult(result.bytes, &totals), ravelin::ResultStatus::Ok);
  EXPECT_GT(ravelin::TableSum(totals.tables), 0.0);
  const std::string log = LogText(Folder() / "Log/log.txt");
  EXPECT_NE(log.find("DoThreadNormalPrintActionProcess COMMAND_END"), std::string::npos);
  EXPECT_NE(LogText(Folder() / "Log/datalog.txt").find("End DoThreadNormalPrintActionProcess"),
            std::string::npos);
  EXPECT_EQ(Snapshot(Bin()), before) << "something was written outside the program folder";

  // The same job by the print-drive library alone, on a fresh board of this process.
  fs::rename(Folder() / "config/boardsim.passes", Folder() / "config/lumvex.passes");
  ASSERT_TRUE(testsupport::PrintAlone(Folder().Path(), stored));
  const std::vector<FiredPass> alone = ReadPassLog(Folder() / "config/boardsim.passes");
  ASSERT_EQ(alone.size(), fired.size());
  for (std::size_t i = 0; i < fired.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "pass " << i + 1);
    EXPECT_EQ(fired[i].address, alone[i].address);
    EXPECT_EQ(fired[i].columns, alone[i].columns);
    EXPECT_TRUE(fired[i].bytes == alone[i].bytes);
  }
}

}  // namespace
