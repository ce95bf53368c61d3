// Power-failure recovery end to end: the main program runs as its own process on a simulated board, takes
// a job from its mailslot and is killed (SIGKILL) while the job prints; the frame started again on the
// same program folder comes back with its history and the interrupted task, and printing the task asks
// whether to continue from the stored pass. Observed through the files and statuses the job pipeline
// keeps, so that it holds whichever action thread runs the job.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "drive/config_file_io.h"
#include "frame_fixture.h"
#include "mainapp/tasklist/history_file.h"
#include "support/prn_file_writer.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

class RecoveryEndToEnd : public frametest::FrameTest {
 protected:
  RecoveryEndToEnd() {
    views = std::make_shared<frametest::RealTaskList>();
    views_ = views;
    folder_.CopyFromDefault("SpecialPRN");
  }
  ~RecoveryEndToEnd() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }

  pid_t Spawn(const fs::path& program, std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      std::string path = program.string();
      argv.push_back(path.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 1), ::dup2(devnull, 2);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    return pid;
  }
  int Run(const fs::path& program, std::vector<std::string> args) {
    const pid_t pid = Spawn(program, std::move(args));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  template <typename Pred>
  static bool WallWait(Pred pred, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::shared_ptr<frametest::RealTaskList> views;
  pid_t child_ = -1;
};

TEST_F(RecoveryEndToEnd, AKilledLumvexComesBackWithItsHistoryAndTheTaskAndResumesFromTheStoredPass) {
#ifndef PC_HAVE_LUMVEX
  GTEST_SKIP() << "this tree builds no main program (no Qt)";
#endif
  SetMachine("nPowerFailureRecoveryPrintingMode", "1");
  SetMachine("bAutoRIPPrintTask", "1");
  SetMachine("nNetworkPrinting", "1");
  folder_.Write("config/boardsim.ini", "[BoardSim]\nUsb=3.0\nMotorTimeScale=0\nClockScale=20\n");
  __PRINT_TASK_INFO earlier;
  std::snprintf(earlier.szTaskName, sizeof earlier.szTaskName, "earlier.prn");
  const std::vector<const __PRINT_TASK_INFO*> history{&earlier, &earlier};
  ASSERT_TRUE(tasklist::WriteHistoryFile(folder_ / "Record/RecordHistory.bat", history));
  _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(7200, 2000, 4);
  h.dwYDpi = 720;
  const fs::path job = folder_ / "jobs/cut.prn";
  fs::create_directories(job.parent_path());
  testsupport::PrnFileWriter(1, h).WriteWhole(job);

  const fs::path bin = testsupport::DefaultProgramFolder();
  child_ = Spawn(bin / "Lumvex", {"--headless"});
  ASSERT_GT(child_, 0);
  // The mailslot is there once the program is up; a whole file (kind 0) is listed at once.
  ASSERT_TRUE(WallWait([&] { return Run(bin / "jobsend", {job.string()}) == 0; }, 60));
  const fs::path jobFile = folder_ / "config/PFRPFI.sp", progressFile = folder_ / "config/PFRPPI.sp";
  __TASK_PARAM_TO_PRINT stored;
  cfgkeys::PrintProgress progress;
  ASSERT_TRUE(WallWait(
      [&] {
        return cfgfile::ReadJobFile(jobFile, stored) == 1 &&
               std::string(stored.szPrnFilePath) == job.string() &&
               cfgfile::ReadProgressFile(progressFile, progress) == 1 &&
               progress.nPrintStatus == PRINTER_STATUS_PRINTING;
      },
      60))
      << "the job did not start";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few passes, where the board takes them
  ::kill(child_, SIGKILL);
  ::waitpid(child_, nullptr, 0);
  child_ = -1;
  ASSERT_EQ(cfgfile::ReadProgressFile(progressFile, progress), 1);
  ASSERT_EQ(cfgfile::ReadJobFile(jobFile, stored), 1);
  ASSERT_NE(progress.nPrintStatus, PRINTER_STATUS_JOB_DONE) << "the job ended before the kill";

  // The second start, in this process, on the board attached here.
  fs::remove(folder_ / "config/boardsim.ini");
  ASSERT_TRUE(Start());
  CPrintTaskListForm& list = *views->real;
  EXPECT_EQ(list.HistoryTasks().size(), 2u) << "the history survived the kill";
  ASSERT_EQ(list.PrintTasks().size(), 1u) << "the interrupted task is back";
  EXPECT_EQ(list.PrintTasks()[0]->stTaskParam.uiSerialNumber, stored.uiSerialNumber);
  EXPECT_EQ(std::string(list.PrintTasks()[0]->stTaskParam.szPrnFilePath), job.string());

  Face().AnswerMessageBox(ui::IDOK, "检测到上次未打印完成");
  ASSERT_EQ(list.StartSelectedTasks(), 1);
  ASSERT_TRUE(PumpUntil([&] {
    Tick(500);
    return Poc().m_bPowerFailureResume.load() == 1;
  })) << "the resume question was asked and answered";
  EXPECT_EQ(Poc().m_nPowerFailureResumePass.load(), progress.nPassNum);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
}

}  // namespace
