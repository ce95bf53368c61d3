// Resume after a power failure, the whole system: Lumvex --headless as a process of its own takes a
// sample job from its mailslot and is killed (SIGKILL) while the job prints; the main frame started
// again on the same program folder (in this process, the test playing the operator) comes back with
// its history and the interrupted task, prints it with the resume question answered OK, and the board
// then fires only the passes after the recorded one: the recorded passes of the first run and those of
// the second are, byte for byte, the job printed once without a break.
#include <chrono>
#include <string>
#include <vector>

#include "drive/config_file_io.h"
#include "frame_fixture.h"
#include "mainapp/tasklist/history_file.h"
#include "support/child_process.h"
#include "support/lone_job.h"
#include "support/temp_program_folder.h"
#include "system_scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kResumeSample = "samples/bottle_label.prn";
// Each run's board logs the passes it ends; the motors finish at once.
constexpr const char* kResumeBoard = "[BoardSim]\nUsb=3.0\nMotorTimeScale=0\nPassLog=1\nKeepMemories=0\n";

class ResumeAfterPowerFailure : private systemtest::ScratchTmpDir, public frametest::FrameTest {
 protected:
  ResumeAfterPowerFailure() {
    views = std::make_shared<frametest::RealTaskList>();
    views_ = views;
    folder_.CopyFromDefault("SpecialPRN");
  }
  ~ResumeAfterPowerFailure() override { testsupport::KillProgram(child_); }

  std::string Output() const {
    std::ifstream in(folder_ / "output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::shared_ptr<frametest::RealTaskList> views;
  pid_t child_ = -1;
};

TEST_F(ResumeAfterPowerFailure, AKilledLumvexComesBackWithTheTaskAndTheBoardFiresOnlyThePassesLeft) {
#ifndef PC_HAVE_LUMVEX
  GTEST_SKIP() << "this tree builds no main program (no Qt)";
#endif
  SetMachine("nPowerFailureRecoveryPrintingMode", "1");
  SetMachine("bAutoRIPPrintTask", "1");
  SetMachine("nNetworkPrinting", "1");
  folder_.Write("config/boardsim.ini", std::string(kResumeBoard) + "ClockScale=20\n");
  __PRINT_TASK_INFO earlier;
  std::snprintf(earlier.szTaskName, sizeof earlier.szTaskName, "earlier.prn");
  const std::vector<const __PRINT_TASK_INFO*> history{&earlier, &earlier};
  ASSERT_TRUE(tasklist::WriteHistoryFile(folder_ / "Record/RecordHistory.bat", history));
  const fs::path bin = testsupport::DefaultProgramFolder();
  ASSERT_TRUE(fs::exists(bin / kResumeSample)) << "the build writes the samples";
  const fs::path job = folder_ / kResumeSample;
  fs::create_directories(job.parent_path());
  fs::create_symlink(bin / kResumeSample, job);

  const fs::path output = folder_ / "output.txt";
  child_ = testsupport::SpawnProgram(bin / "Lumvex", {"--headless"}, output);
  ASSERT_GT(child_, 0);
  // The mailslot is there once the program is up; a whole file is listed and printed at once.
  ASSERT_TRUE(testsupport::WallWait(
      [&] { return testsupport::RunProgram(bin / "jobsend", {job.string()}, output) == 0; }, 60))
      << Output();
  const fs::path jobFile = folder_ / "config/PFRPFI.sp", progressFile = folder_ / "config/PFRPPI.sp";
  const fs::path passLog = folder_ / "config/boardsim.passes";
  __TASK_PARAM_TO_PRINT stored;
  cfgkeys::PrintProgress progress;
  // Killed in pass k > 2. The progress file follows the board by at most the pass it is firing, which
  // the program never heard of and prints again.
  ASSERT_TRUE(testsupport::WallWait(
      [&] {
        return cfgfile::ReadProgressFile(progressFile, progress) == 1 &&
               progress.nPrintStatus == PRINTER_STATUS_PRINTING && progress.nPassNum >= 2;
      },
      90))
      << "the job never reached its third pass\n"
      << Output();
  testsupport::KillProgram(child_);
  ASSERT_EQ(cfgfile::ReadJobFile(jobFile, stored), 1);
  ASSERT_EQ(cfgfile::ReadProgressFile(progressFile, progress), 1);
  ASSERT_EQ(progress.nPrintStatus, PRINTER_STATUS_PRINTING) << "the job ended before the kill";
  EXPECT_EQ(std::string(stored.szPrnFilePath), job.string());
  const std::vector<testsupport::FiredPass> first = testsupport::ReadPassLog(passLog);
  const auto recorded = static_cast<std::size_t>(progress.nPassNum);
  ASSERT_TRUE(first.size() == recorded || first.size() == recorded + 1)
      << first.size() << " passes fired, " << recorded << " recorded";
  fs::remove(passLog);

  // The second start, in this process, on a board of the same kind that the folder selects.
  boardsim::Detach(front_);
  folder_.Write("config/boardsim.ini", std::string(kResumeBoard) + "Enabled=1\n");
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
  ASSERT_TRUE(PumpUntil(
      [&] {
        Tick(500);
        return list.HistoryTasks().size() == 3u && list.PrintTasks().empty() &&
               Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY;
      },
      std::chrono::seconds(120)))
      << "the resumed job never ended; status " << Poc().POCGetPrinterStatus();
  EXPECT_EQ(list.HistoryTasks().back()->nTaskState, TASK_DONE);
  EXPECT_TRUE(Errors().empty());
  frame_.reset();
  const std::vector<testsupport::FiredPass> second = testsupport::ReadPassLog(passLog);
  fs::remove(passLog);

  // The job printed once without a break, by the print-drive library alone.
  ASSERT_TRUE(testsupport::PrintAlone(folder_.Path(), stored));
  const std::vector<testsupport::FiredPass> alone = testsupport::ReadPassLog(passLog);
  fs::remove(passLog);
  ASSERT_EQ(recorded + second.size(), alone.size()) << "resumed after pass " << recorded;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "pass " << i + 1 << "; resumed after pass " << recorded);
    const testsupport::FiredPass& fired = i < recorded ? first[i] : second[i - recorded];
    EXPECT_EQ(fired.columns, alone[i].columns);
    EXPECT_EQ(fired.length, alone[i].length);
    EXPECT_EQ(testsupport::BytesDiffer(fired, alone[i]), "");
  }
  // A pass fired but not recorded before the kill was whole.
  if (first.size() > recorded) {
    EXPECT_EQ(testsupport::BytesDiffer(first.back(), alone[recorded]), "");
  }
}

}  // namespace
