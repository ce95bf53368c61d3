// The power-failure files under a hard kill: a child process writes the job file and the progress file
// in a loop through the real operations, as the job start and the action thread do, and is killed
// (SIGKILL) at many moments. Both files must always read whole, with every key, holding the values of
// one complete write; a temporary file a kill leaves behind must do no harm; and a restart must offer
// to resume from the stored pass.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "config_fixture.h"
#include "drive/config_file_keys.h"
#include "drive/corvane_config.h"
#include "fakes/fake_driver.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace {

namespace fs = std::filesystem;

// Every stored field of write i depends on i.
__TASK_PARAM_TO_PRINT BlockOf(std::uint32_t i) {
  __TASK_PARAM_TO_PRINT b;
  b.uiSerialNumber = i;
  std::snprintf(b.szPrnFilePath, sizeof b.szPrnFilePath, "D:\\打印\\job_%u.prn", i);
  b.nPassMode = static_cast<std::int32_t>(i % 97);
  b.nPrintNum = static_cast<std::int32_t>(i % 13) + 1;
  b.dbXMarginWidth = i * 0.5;
  b.wWhiteInkType = static_cast<std::uint16_t>(i % 6);
  b.nSaveInkIndex[9] = static_cast<std::int32_t>(i % 100);
  b.dwRealPrintRight = i * 3;
  return b;
}

struct Printer {
  Printer() : dp(std::make_unique<dpfakes::FakeDriver<CDataProcessing>>()) {
    cfg.PCFSetPrintParam(&dp->stPocPrintParam);
    std::string lang, name;
    int show = 0;
    cfg.PCFReadMirrow(platform::ProgramFolder().string(), lang, name, show);
    dp->stPocPrintParam.nPowerFailureRecoveryPrintingMode = 1;
  }
  std::unique_ptr<dpfakes::FakeDriver<CDataProcessing>> dp;
  CPrintConfigFile cfg;
};

// The child: job start and printed passes, as fast as the files allow, until it is killed (or, should
// the test be gone, for at most 60 s).
[[noreturn]] void RunWriter(std::uint32_t first) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  Printer printer;
  const std::uint64_t until = platform::clock::TickCount64() + 60000;
  for (std::uint32_t i = first; platform::clock::TickCount64() < until; ++i) {
    printer.dp->stTaskParam = BlockOf(i);
    corvaneconfig::POCWritePowerFailureRecoveryPrintingFileInformation(printer.cfg, *printer.dp, BlockOf(i));
    corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(printer.cfg, *printer.dp,
                                                                        static_cast<int>(i), 2, 0);
  }
  ::_exit(0);
}

std::set<std::string> KeysIn(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::set<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // the mark of a file beyond ASCII
    if (!line.empty() && line[0] != '[') keys.insert(line.substr(0, line.find_first_of(" =")));
  }
  return keys;
}

std::set<std::string> TableKeys(const machinecfg::SectionDef& s) {
  std::set<std::string> keys;
  for (const auto& k : s.keys)
    for (std::uint32_t i = 0; i < k.count; ++i) keys.insert(machinecfg::KeyName(k, i));
  return keys;
}

// The pass the progress file holds, -1 while there is none.
std::int64_t PassWritten(const fs::path& file) {
  CIniFile ini;
  ini.SetFileName(file.string());
  if (!ini.Load(0)) return -1;
  return ini.GetInt("TASK_PARAM_TO_PRINT", "nPassNum", -1);
}

int Leftovers(const fs::path& config) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(config))
    n += e.path().filename().string().find(".tmp-") != std::string::npos;
  return n;
}

TEST(PowerFailureKill, FilesSurviveAKillAtAnyMoment) {
  testsupport::TempProgramFolder folder;
  folder.Write("Language/lgcfg.cfg", "");
  fs::create_directories(folder / "config");
  const fs::path job = folder / "config/PFRPFI.sp";
  const fs::path progress = folder / "config/PFRPPI.sp";
  const std::set<std::string> jobKeys = TableKeys(cfgkeys::JobFileSection());
  const std::set<std::string> progressKeys = TableKeys(cfgkeys::ProgressFileSection());

  std::mt19937 rng(24);
  std::uniform_int_distribution<int> delayMs(0, 25);
  std::uint32_t next = 1;
  int leftovers = 0;
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunWriter(next);
    // Kill it at a random moment once it is in its loop.
    for (int waited = 0; PassWritten(progress) < static_cast<std::int64_t>(next) && waited < 20000; ++waited)
      platform::clock::Sleep(1);
    platform::clock::Sleep(static_cast<std::uint32_t>(delayMs(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    // Whole files with every key, and the values of one complete write.
    ASSERT_EQ(KeysIn(job), jobKeys) << "round " << round;
    ASSERT_EQ(KeysIn(progress), progressKeys) << "round " << round;
    Printer reader;
    __TASK_PARAM_TO_PRINT got;
    ASSERT_EQ(reader.cfg.PCFReadPowerFailureRecoveryPrintingFileInformation(&got), 1);
    const __TASK_PARAM_TO_PRINT expected = BlockOf(got.uiSerialNumber);
    for (const auto& k : cfgkeys::JobFileSection().keys)
      for (std::uint32_t i = 0; i < k.count; ++i)
        ASSERT_EQ(std::memcmp(machinecfg::ElementAddress(&got, k, i),
                              machinecfg::ElementAddress(const_cast<__TASK_PARAM_TO_PRINT*>(&expected), k, i),
                              machinecfg::ElementSize(k.type)),
                  0)
            << "round " << round << " " << machinecfg::KeyName(k, i);
    int pass = -1, printStatus = -1, runPaper = -1;
    ASSERT_EQ(reader.cfg.PCFReadPowerFailureRecoveryPrintingPrintInformation(&pass, &printStatus, &runPaper),
              1);
    EXPECT_EQ(printStatus, 2);
    EXPECT_EQ(runPaper, 0);
    // The progress file is written after the job file: it names the job's pass or one or two before.
    const std::int64_t behind = static_cast<std::int64_t>(got.uiSerialNumber) - pass;
    EXPECT_TRUE(behind >= 0 && behind <= 2)
        << "round " << round << " serial " << got.uiSerialNumber << " pass " << pass;
    leftovers = Leftovers(folder / "config");
    next = got.uiSerialNumber + 1;
  }

  // A restart: the main program re-creates the task from the files and its start offers to resume.
  ui::Application app(std::make_unique<ui::Headless>());
  auto& face = static_cast<ui::Headless&>(app.GetFace());
  Printer restarted;
  int pass = 0, status = 6, runPaper = 0;
  __TASK_PARAM_TO_PRINT stored;
  corvaneconfig::POCPowerFailureRecoveryPrintingInit(restarted.cfg, *restarted.dp, &pass, &status, &runPaper,
                                                     &stored);
  ASSERT_EQ(status, 2);
  __PRINT_TASK_INFO task;
  task.stTaskParam = stored;
  face.AnswerMessageBox(ui::IDOK, corvaneconfig::kPowerFailureQuestion);
  corvaneconfig::POCPowerFailureRecoveryPrintingCheck(restarted.cfg, *restarted.dp, &task, nullptr);
  EXPECT_EQ(restarted.dp->m_bPowerFailureResume.load(), 1);
  EXPECT_EQ(restarted.dp->m_nPowerFailureResumePass.load(), pass);
  EXPECT_TRUE(face.Failures().empty());
  // Whatever temporary files the kills left do not stop the next writes.
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(restarted.cfg, *restarted.dp,
                                                                                pass + 1, 2, 0),
            1);
  std::printf("kill test: %d kills, %u writes, %d temporary files left behind\n", kRounds, next - 1,
              leftovers);
}

}  // namespace
