/*
 * Each test drives the power-failure calls on real files in a temporary program folder, with a
 * fake driver for the printer state and a headless face that answers message boxes. Two files work
 * together: the job file holds the task block, and the progress file holds the pass, the print
 * status and the paper flag. The check at a job start compares both with the new task, asks the
 * user where that applies, and leaves its answer in the driver's resume flag and resume pass. Only
 * after that may the job file be overwritten, because the check needs the serial number stored by
 * the previous job.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/atomic_file.h"
#include "common/text_codec.h"
#include "config_fixture.h"
#include "drive/config_file_keys.h"
#include "drive/corvane_config.h"
#include "fakes/fake_driver.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace {

using machinecfg::KeyDef;
using machinecfg::Type;

// The members are destroyed in reverse order, so cfg_, which is given a pointer into the driver's
// print parameters, goes before dp_, and the temporary folder goes last.
class PowerFailureTest : public ::testing::Test {
 protected:
  PowerFailureTest()
      : app_(std::make_unique<ui::Headless>()),
        dp_(std::make_unique<dpfakes::FakeDriver<CDataProcessing>>()) {
    cfg_.PCFSetPrintParam(&dp_->stPocPrintParam);
    folder_.Write("Language/lgcfg.cfg", "");
    std::filesystem::create_directories(folder_ / "config");
    std::string lang, name;
    int show = 0;
    // This read gives cfg_ its program folder. A config object that has not done it fails its
    // power-failure reads and writes with 0, as WritesReportFailures shows.
    EXPECT_EQ(cfg_.PCFReadMirrow(folder_.Path().string(), lang, name, show), 1);
    dp_->stPocPrintParam.nPowerFailureRecoveryPrintingMode = 1;
  }
  // The hook is shared by the whole process, so one left set by a test would make later tests'
  // file writes fail.
  ~PowerFailureTest() override { atomicfile::SetBeforeRenameHookForTests(nullptr); }

  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }
  bool Exists(const char* rel) const { return std::filesystem::exists(folder_ / rel); }
  std::string ReadText(const char* rel) const {
    std::ifstream in(folder_ / rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The job start as the job-start issue plays it (previous status not 22).
  void StartJob(std::uint32_t serial, int answer = 0) {
    // The ASSERT macros in this helper and in PrintPass leave only the helper, not the calling
    // test, which runs on after a failed write.
    task_.stTaskParam.uiSerialNumber = serial;
    if (answer != 0) Face().AnswerMessageBox(answer, "检测到上次未打印完成");
    corvaneconfig::POCPowerFailureRecoveryPrintingCheck(cfg_, *dp_, &task_, nullptr);
    // The write calls also look at the driver's own task block, where a test-print type makes them
    // skip the file, so it has to hold the new task before they run.
    dp_->stTaskParam = task_.stTaskParam;
    ASSERT_EQ(
        corvaneconfig::POCWritePowerFailureRecoveryPrintingFileInformation(cfg_, *dp_, dp_->stTaskParam), 1);
    if (!dp_->m_bPowerFailureResume.load()) {
      // Pass 0 with status 2 marks a job that has begun and is not complete. Without this write
      // the pass of the job before would stay in the file beside the new serial number.
      ASSERT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(cfg_, *dp_, 0, 2, 0), 1);
    }
  }
  void PrintPass(int pass, int status = 2) {
    ASSERT_EQ(
        corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(cfg_, *dp_, pass, status, 0), 1);
  }
  // The result of the read is dropped. A read that fills in nothing shows up as -1 in the fields.
  cfgkeys::PrintProgress Progress() {
    cfgkeys::PrintProgress p{-1, -1, -1};
    cfg_.PCFReadPowerFailureRecoveryPrintingPrintInformation(&p.nPassNum, &p.nPrintStatus, &p.bRunPaper);
    return p;
  }

  testsupport::TempProgramFolder folder_;
  ui::Application app_;
  std::unique_ptr<dpfakes::FakeDriver<CDataProcessing>> dp_;
  CPrintConfigFile cfg_;
  __PRINT_TASK_INFO task_;
};

// Gives element i of key k a value made from the running number n, chosen where a wrong width or
// sign would show: bytes from 200 to 249, 16-bit values above 65000, negative signed values and
// unsigned values with the top bit set. The quarter fractions of the doubles are exact in binary,
// so a bytewise comparison is fair.
void SetBlockDistinct(__TASK_PARAM_TO_PRINT& b, const KeyDef& k, std::uint32_t i, int n) {
  void* at = machinecfg::ElementAddress(&b, k, i);
  switch (k.type) {
    case Type::U8:
      *static_cast<std::uint8_t*>(at) = static_cast<std::uint8_t>(200 + n % 50);
      break;
    case Type::U16:
      *static_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(65000 + n);
      break;
    case Type::I32:
      *static_cast<std::int32_t*>(at) = -100 - n;
      break;
    case Type::U32:
      *static_cast<std::uint32_t*>(at) = 0x90000000u + static_cast<std::uint32_t>(n);
      break;
    case Type::F64:
      *static_cast<double*>(at) = n + 0.75;
      break;
    case Type::Text:
      // The path has backslashes, a space and characters of several bytes, which all have to come
      // back unchanged.
      std::strcpy(static_cast<char*>(at), "D:\\任务\\瓶子 01.prn");
      break;
    default:
      // FAIL returns from this function only. A key of a new type needs its own case here before
      // the round trip covers it.
      FAIL() << k.name;
  }
}

TEST_F(PowerFailureTest, JobFileKeepsEveryStoredField) {
  __TASK_PARAM_TO_PRINT block;
  int n = 0;
  for (const KeyDef& k : cfgkeys::JobFileSection().keys)
    for (std::uint32_t i = 0; i < k.count; ++i) SetBlockDistinct(block, k, i, ++n);
  // Set after the loop so that it replaces the distinct value. The file shows -1 as 65535, its low
  // 16 bits, and the comparison below still expects the same bytes back.
  block.nPointMode = -1;
  ASSERT_EQ(cfg_.PCFWritePowerFailureRecoveryPrintingFileInformation(block), 1);
  const std::string text = ReadText("config/PFRPFI.sp");
  EXPECT_NE(text.find("nPointMode=65535\n"), std::string::npos);
  // The serial number is the first key, so n is 1 and the value 0x90000001. Read as a signed
  // 32-bit number that is 2415919105 - 4294967296 = -1879048191. Both searches also fix the
  // spacing around the equals sign, which differs between the two keys.
  EXPECT_NE(text.find("uiSerialNumber = -1879048191\n"), std::string::npos);

  // The fields that are not stored keep what the caller's block held.
  __TASK_PARAM_TO_PRINT back;
  back.bWhiteInkBackPrint2 = 5;
  back.wColorInkRepeatCount = 6;
  back.dbYMarginWidth2 = 7;
  back.dwSingleStationCycleCount = 8;
  ASSERT_EQ(cfg_.PCFReadPowerFailureRecoveryPrintingFileInformation(&back), 1);
  for (const KeyDef& k : cfgkeys::JobFileSection().keys)
    for (std::uint32_t i = 0; i < k.count; ++i)
      EXPECT_EQ(std::memcmp(machinecfg::ElementAddress(&back, k, i), machinecfg::ElementAddress(&block, k, i),
                            machinecfg::ElementSize(k.type)),
                0)
          << machinecfg::KeyName(k, i);
  EXPECT_EQ(back.bWhiteInkBackPrint2, 5);
  EXPECT_EQ(back.wColorInkRepeatCount, 6);
  EXPECT_DOUBLE_EQ(back.dbYMarginWidth2, 7);
  EXPECT_EQ(back.dwSingleStationCycleCount, 8u);
}

TEST_F(PowerFailureTest, MissingKeysAndLongPaths) {
  // The character takes 3 bytes in UTF-8, so the loop stops at 100 characters and exactly 300
  // bytes.
  std::string chinese;
  while (chinese.size() < 300) chinese += "瓶";
  folder_.Write("config/PFRPFI.sp", "[TASK_PARAM_TO_PRINT]\nszPrnFilePath=" + chinese + "\nnPassMode=8\n");
  __TASK_PARAM_TO_PRINT back;  // defaults: dwLinePerBlock 256, nSaveInkIndex 100, nPrintNum 1
  ASSERT_EQ(cfg_.PCFReadPowerFailureRecoveryPrintingFileInformation(&back), 1);
  EXPECT_EQ(back.nPassMode, 8);
  // A key missing from the file reads as 0 and replaces the block's default. Only fields that have
  // no key at all keep their old value.
  EXPECT_EQ(back.nPrintNum, 0);
  EXPECT_EQ(back.dwLinePerBlock, 0u);
  EXPECT_EQ(back.nSaveInkIndex[9], 0);
  // 259 bytes at most, cut between characters.
  const std::string stored(back.szPrnFilePath);
  // 259 / 3 leaves 86 whole characters, and 86 * 3 = 258. A cut at byte 259 would leave a broken
  // character at the end.
  EXPECT_EQ(stored.size(), 258u);
  EXPECT_TRUE(textcodec::IsValidUtf8(stored));
  folder_.Write("config/PFRPFI.sp", "[TASK_PARAM_TO_PRINT]\nszPrnFilePath=" + std::string(400, 'a') + "\n");
  ASSERT_EQ(cfg_.PCFReadPowerFailureRecoveryPrintingFileInformation(&back), 1);
  EXPECT_EQ(std::string(back.szPrnFilePath), std::string(259, 'a'));
  // A progress file without nPrintStatus reads status 0.
  folder_.Write("config/PFRPPI.sp", "[TASK_PARAM_TO_PRINT]\nnPassNum=12\n");
  const auto p = Progress();
  EXPECT_EQ(p.nPassNum, 12);
  EXPECT_EQ(p.nPrintStatus, 0);
}

TEST_F(PowerFailureTest, ModeZeroTouchesNoFile) {
  dp_->stPocPrintParam.nPowerFailureRecoveryPrintingMode = 0;
  __TASK_PARAM_TO_PRINT block;
  // The nines show whether a call that returns 0 has still written to its outputs.
  int pass = 9, status = 9, run = 9;
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingFileInformation(cfg_, *dp_, block), 0);
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(cfg_, *dp_, 1, 2, 0), 0);
  folder_.Write("config/PFRPPI.sp", "[TASK_PARAM_TO_PRINT]\nnPassNum=4\nnPrintStatus=2\n");
  EXPECT_EQ(
      corvaneconfig::POCReadPowerFailureRecoveryPrintingPrintInformation(cfg_, *dp_, &pass, &status, &run),
      0);
  EXPECT_EQ(corvaneconfig::POCReadPowerFailureRecoveryPrintingFileInformation(cfg_, *dp_, &block), 0);
  corvaneconfig::POCPowerFailureRecoveryPrintingInit(cfg_, *dp_, &pass, &status, &run, &block);
  EXPECT_EQ(pass, 9);
  // A resume flag left over from an earlier job has to be cleared by the check even while the mode
  // is off.
  dp_->m_bPowerFailureResume = 1;
  corvaneconfig::POCPowerFailureRecoveryPrintingCheck(cfg_, *dp_, &task_, nullptr);
  EXPECT_EQ(dp_->m_bPowerFailureResume.load(), 0);
  EXPECT_FALSE(Exists("config/PFRPFI.sp"));
  // A test print writes nothing and reports success.
  dp_->stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(1);
  // The mode is still 0 here, yet the result is 1: the test-print type is decided before the mode.
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingFileInformation(cfg_, *dp_, block), 1);
  dp_->stPocPrintParam.nPowerFailureRecoveryPrintingMode = 1;
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(cfg_, *dp_, 1, 2, 0), 1);
  EXPECT_FALSE(Exists("config/PFRPFI.sp"));
  EXPECT_TRUE(Face().MessageBoxes().empty());
}

TEST_F(PowerFailureTest, WhenTheQuestionIsAsked) {
  // The question depends on a progress file, equal serial numbers and a status other than 6. A
  // missing status reads as 0 and is therefore asked about, and so is status 5.
  struct {
    const char* what;
    const char* progress;  // null: no progress file
    std::uint32_t stored, task;
    int answer;  // 0: not asked
    int resumePass;
  } cases[] = {
      {"completed", "nPassNum=40\nnPrintStatus=6\n", 7, 7, 0, 0},
      {"another serial", "nPassNum=40\nnPrintStatus=2\n", 7, 8, 0, 0},
      {"no progress file", nullptr, 7, 7, 0, 0},
      {"missing status", "nPassNum=40\n", 7, 7, ui::IDOK, 40},
      {"OK", "nPassNum=23\nnPrintStatus=2\n", 7, 7, ui::IDOK, 23},
      {"Cancel", "nPassNum=23\nnPrintStatus=5\n", 7, 7, ui::IDCANCEL, 0},
  };
  std::size_t asked = 0;
  for (const auto& c : cases) {
    // Removes what the previous case wrote, so that the case with a null progress really finds no
    // file.
    std::filesystem::remove(folder_ / "config/PFRPPI.sp");
    if (c.progress) folder_.Write("config/PFRPPI.sp", std::string("[TASK_PARAM_TO_PRINT]\n") + c.progress);
    folder_.Write("config/PFRPFI.sp",
                  "[TASK_PARAM_TO_PRINT]\nuiSerialNumber=" + std::to_string(c.stored) + "\n");
    task_.stTaskParam.uiSerialNumber = c.task;
    if (c.answer) Face().AnswerMessageBox(c.answer, "检测到上次未打印完成，是否继续上次打印");
    // Stale values from an imagined earlier job. Each case has to overwrite them, so 99 must
    // become either the stored pass or 0.
    dp_->m_bPowerFailureResume = 1;
    dp_->m_nPowerFailureResumePass = 99;
    dp_->m_bJumpWhiteMoveXPending = 0;
    corvaneconfig::POCPowerFailureRecoveryPrintingCheck(cfg_, *dp_, &task_, nullptr);
    if (c.answer) ++asked;
    // The face keeps its message boxes across the cases, so the count is compared with a running
    // total.
    EXPECT_EQ(Face().MessageBoxes().size(), asked) << c.what;
    const bool ok = c.answer == ui::IDOK;
    EXPECT_EQ(dp_->m_bPowerFailureResume.load(), ok ? 1 : 0) << c.what;
    EXPECT_EQ(dp_->m_nPowerFailureResumePass.load(), c.resumePass) << c.what;
    EXPECT_EQ(dp_->m_bJumpWhiteMoveXPending.load(), ok ? 1 : 0) << c.what;
  }
  EXPECT_EQ(Face().MessageBoxes().back().request.style, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
  EXPECT_TRUE(Face().Failures().empty());
}

TEST_F(PowerFailureTest, QuestionTextFromTheLanguageFile) {
  folder_.Write("config/PFRPPI.sp", "[TASK_PARAM_TO_PRINT]\nnPassNum=3\nnPrintStatus=2\n");
  // Serial 0 equals that of the fixture's untouched task. With any other number the question would
  // not come up.
  folder_.Write("config/PFRPFI.sp", "[TASK_PARAM_TO_PRINT]\nuiSerialNumber=0\n");
  folder_.Write("Language/lg_en.lgl",
                "[CORVANE_POC]\nstrPowerFailureRecoveryPrintingPrint=Resume the last job?\n");
  CIniFile language;
  language.SetFileName((folder_ / "Language/lg_en.lgl").string());
  ASSERT_TRUE(language.Load(0));
  Face().AnswerMessageBox(ui::IDCANCEL, "Resume the last job?");
  corvaneconfig::POCPowerFailureRecoveryPrintingCheck(cfg_, *dp_, &task_, &language);
  folder_.Write("Language/lg_en.lgl", "[CORVANE_POC]\n");
  // The language object keeps what it loaded, so the changed file has to be loaded again. With the
  // key gone, the built-in question is used.
  ASSERT_TRUE(language.Load(0));
  Face().AnswerMessageBox(ui::IDCANCEL, corvaneconfig::kPowerFailureQuestion);
  corvaneconfig::POCPowerFailureRecoveryPrintingCheck(cfg_, *dp_, &task_, &language);
  EXPECT_EQ(Face().MessageBoxes().size(), 2u);
  EXPECT_TRUE(Face().Failures().empty());
}

// The job start checks, then writes the new block, then (unless resuming) clears the progress.
TEST_F(PowerFailureTest, JobStartOrder) {
  StartJob(100);
  for (int pass : {1, 2, 37}) PrintPass(pass);
  // Job 100 is cancelled at pass 37; another task starts and is not asked.
  StartJob(200);
  EXPECT_TRUE(Face().MessageBoxes().empty());
  EXPECT_EQ(Progress().nPassNum, 0);  // a cut-off of job 200 never resumes at job 100's pass
  PrintPass(3);

  // Power cut. At start-up the main program re-creates job 200 from the files.
  int pass = 0, status = 6, run = 0;
  __TASK_PARAM_TO_PRINT stored;
  corvaneconfig::POCPowerFailureRecoveryPrintingInit(cfg_, *dp_, &pass, &status, &run, &stored);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(pass, 3);
  EXPECT_EQ(stored.uiSerialNumber, 200u);
  StartJob(stored.uiSerialNumber, ui::IDOK);
  EXPECT_EQ(Face().MessageBoxes().size(), 1u);
  EXPECT_EQ(dp_->m_bPowerFailureResume.load(), 1);
  EXPECT_EQ(dp_->m_nPowerFailureResumePass.load(), 3);
  EXPECT_EQ(Progress().nPassNum, 3);  // resuming keeps the stored pass
  PrintPass(4);
  // Status 6 marks the job as completed, which is why the last start below asks nothing although
  // the serial number is again 200.
  PrintPass(9, 6);
  dp_->m_bPowerFailureResume = 0;
  // A completed job is not asked about again.
  StartJob(200);
  EXPECT_EQ(Face().MessageBoxes().size(), 1u);
  EXPECT_EQ(dp_->m_bPowerFailureResume.load(), 0);
  EXPECT_TRUE(Face().Failures().empty());
}

TEST_F(PowerFailureTest, WritesReportFailures) {
  CPrintConfigFile fresh;  // no program folder kept
  __TASK_PARAM_TO_PRINT block;
  int pass = 0, status = 0, run = 0;
  EXPECT_EQ(fresh.PCFWritePowerFailureRecoveryPrintingFileInformation(block), 0);
  EXPECT_EQ(fresh.PCFWritePowerFailureRecoveryPrintingPrintInformation(1, 2, 0), 0);
  EXPECT_EQ(fresh.PCFReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &run), 0);
  EXPECT_FALSE(Exists("config/PFRPPI.sp"));
  // The hook runs between writing the temporary file and renaming it. Returning false makes the
  // write fail, and the real file must not appear.
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(cfg_, *dp_, 1, 2, 0), 0);
  EXPECT_EQ(corvaneconfig::POCWritePowerFailureRecoveryPrintingFileInformation(cfg_, *dp_, block), 0);
  EXPECT_FALSE(Exists("config/PFRPPI.sp"));
}

}  // namespace
