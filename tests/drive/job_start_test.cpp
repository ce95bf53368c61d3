// The job start POCPrintImage over the default machine set-up: its refusals and their status effects,
// the power-failure question, a second call during a job, the thread sets and what the start does, in
// order, before its threads.
// The read, process and write threads run as they are over an in-memory image; the others are
// stand-ins: a started job ends by itself once its action stand-in sees the others done.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane_fixture.h"
#include "drive/job/job_start_rules.h"
#include "drive/printer_codes.h"
#include "fakes/fake_garnock.h"
#include "fakes/fake_thornby.h"
#include "outside/boardsim/registers.h"
#include "support/prn_file_writer.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace {

namespace job = corvane::job;
namespace simreg = boardsim::reg;
using job::ColourForm;
using job::ThreadSet;

constexpr const char* kQuestion = "检测到上次未打印完成";

// The print-file reader notes the printer status as the common exit closes the file.
class Gate;
class Reader : public dpfakes::FakeGarnock {
 public:
  explicit Reader(CCorvanePoc& poc) : poc_(poc) {}
  // The read thread's first call of each pass; held at the gate when one is set.
  int GetHeaderKind() override;
  std::atomic<Gate*> hold{nullptr};
  std::function<void()> probe;  // runs once, on the read thread's first reader call
  void ClosePrintFile(int deleteSections) override {
    statusAtClose.push_back(poc_.POCGetPrinterStatus());
    FakeGarnock::ClosePrintFile(deleteSections);
  }
  std::vector<std::uint32_t> statusAtClose;

 private:
  CCorvanePoc& poc_;
};

// Holds every scripted stand-in body until released or until the object shuts down.
class Gate {
 public:
  void Release() { open_.store(true); }
  void Hold(CCorvanePoc& poc) {
    ++held_;
    for (int i = 0; i < 30000 && !open_.load() && poc.m_bIsExitSoft.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++passed_;
  }
  int Held() const { return held_.load(); }
  int Passed() const { return passed_.load(); }

 private:
  std::atomic<bool> open_{false};
  std::atomic<int> held_{0}, passed_{0};
};

int Reader::GetHeaderKind() {
  if (probe) std::exchange(probe, nullptr)();
  if (Gate* g = hold.load()) g->Hold(poc_);
  return FakeGarnock::GetHeaderKind();
}

constexpr const char* kJobBodies[] = {
    "DoThreadNormalPrintReadDataProcess",    "DoThreadNormalPrintReadDataProcess_OffNozzle",
    "DoThreadNormalPrintDataProcess",        "DoThreadNormalPrintDataProcess_OffNozzle",
    "DoThreadNormalPrintWriteData",          "DoThreadNormalPrintActionProcess",
    "DoThreadNormalDecryptPrintDataProcess", "DoThreadNormalPrintDataProcess_18",
    "DoThreadNormalPrintDataProcess_17",     "DoThreadNormalPrintWriteData17",
    "DoThreadTestPrintDataProcess",          "DoThreadTestPrintActionProcess"};

class JobStartTest : public corvanetest::CorvaneTest {
 protected:
  JobStartTest() : app_(std::make_unique<ui::Headless>()) {}
  ~JobStartTest() override { DestroyPoc(); }

  void SetUp() override { Fresh(false); }

  // A new object over the default machine set-up, with its board command object (and so its logger),
  // connected to the simulated board or not; the printer status 26, so that a refusal that leaves it
  // alone shows. Every job start saves the record it changed: the files go back to their defaults.
  void Fresh(bool connect) {
    DestroyPoc();
    for (const char* rel : {"Config.ini", "config"}) folder_.CopyFromDefault(rel);
    ReadConfiguration();
    if (connect)
      Connect();
    else
      ASSERT_EQ(Poc().InitDrumlin(), 1);
    auto reader = std::make_unique<Reader>(Poc());
    reader_ = reader.get();
    // The task's image, so that a started job reads and writes every pass.
    const _VUNT_Prn_Image_Info h = Header(Task());
    std::vector<std::uint8_t> image(std::size_t{h.dwHeight} * h.dwColorNum * h.dwBytesPerLine);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 252);
    reader->SetImage(h, std::move(image));
    Poc().m_pGarnock = std::move(reader);
    auto stats = std::make_unique<dpfakes::FakeThornby>();
    stats_ = stats.get();
    Poc().m_pThornby = std::move(stats);
    // The action thread's stand-in ends each job with status 1 once the other threads are done, so
    // these tests see what the start left (the thread itself: action_thread_test.cpp).
    Poc().m_StubTrace.Script("DoThreadNormalPrintActionProcess", {});
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PAGE_DONE);
    progressMark_ = LogTexts(LOG_LEVEL_PROGRESS).size();
  }

  // A 720 x 720 dpi file of 1000 x 500 pixels in the machine's four colours, 4 passes.
  static __PRINT_TASK_INFO Task(int printType = 0, std::uint32_t serial = 77) {
    __PRINT_TASK_INFO t;
    _VUNT_Prn_Image_Info h;
    h.dwXDpi = h.dwYDpi = 720;
    h.dwWidth = 1000;
    h.dwHeight = 500;
    h.dwBytesPerLine = 252;
    h.dwColorNum = 4;
    h.dwBitsPerPixel = 2;
    SetHeader(t, h);
    t.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(printType);
    t.stTaskParam.nPassMode = 4;
    t.stTaskParam.uiSerialNumber = serial;
    std::strcpy(t.stTaskParam.szPrnFilePath, "job.prn");
    return t;
  }
  static _VUNT_Prn_Image_Info Header(const __PRINT_TASK_INFO& t) {
    _VUNT_Prn_Image_Info h;
    std::memcpy(&h, t.byPrnFileHeader, sizeof h);
    return h;
  }
  static void SetHeader(__PRINT_TASK_INFO& t, const _VUNT_Prn_Image_Info& h) {
    std::memcpy(t.byPrnFileHeader, &h, sizeof h);
  }

  bool JobEnded() {
    CCorvanePoc& p = Poc();
    return p.m_bIsEndReadDataProcessThread.load() == 1 && p.m_bIsEndDataProcessThread.load() == 1 &&
           p.m_bIsEndWriteDataThread.load() == 1 && p.m_bIsEndActionProcessThread.load() == 1 &&
           p.POCGetPrinterStatus() == PRINTER_STATUS_READY && p.m_bJobActive.load() == 0;
  }
  // Starts the task and waits until its stand-in threads have ended it.
  void RunJob(__PRINT_TASK_INFO t) {
    ASSERT_EQ(Poc().POCPrintImage(&t), 1) << Poc().POCGetLastError();
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  }

  // Every job body stand-in waits at the gate, the read thread in its first reader call.
  void HoldJobBodies(Gate& gate) {
    for (const char* name : kJobBodies)
      Poc().m_StubTrace.Script(name, {0, {}, [this, &gate] { gate.Hold(Poc()); }});
    reader_->hold.store(&gate);
  }
  static std::vector<std::string> OfJobBodies(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
      for (const char* b : kJobBodies)
        if (n == b) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The job bodies that ran: the stand-ins called, the read, process and write threads by their logs.
  std::vector<std::string> JobBodiesRun() {
    std::vector<std::string> names = StubNames();
    const std::vector<std::string> logged = LogTexts(LOG_LEVEL_PROGRESS);
    for (const auto& [text, body] :
         {std::pair{"开始正常打印预读数据线程!", "DoThreadNormalPrintReadDataProcess"},
          std::pair{"开始正常打印数据处理线程!", "DoThreadNormalPrintDataProcess"},
          std::pair{"开始写数据线程!", "DoThreadNormalPrintWriteData"}})
      if (std::find(logged.begin() + static_cast<std::ptrdiff_t>(std::min(progressMark_, logged.size())),
                    logged.end(), text) != logged.end())
        names.emplace_back(body);
    return OfJobBodies(names);
  }
  // The job threads running now.
  std::vector<std::string> JobBodiesRunning() { return OfJobBodies(Poc().m_ThreadOwner.Running()); }

  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }

  ui::Application app_;
  Reader* reader_ = nullptr;
  std::size_t progressMark_ = 0;  // progress lines logged before the current object's first job
  dpfakes::FakeThornby* stats_ = nullptr;
};

// ----- Refusals.

struct Refusal {
  const char* what;
  int machineType;
  int printType;
  bool connect;
  std::function<void(CCorvanePoc&, __PRINT_TASK_INFO&)> make;
  std::uint32_t code;           // 0: the job starts
  std::uint32_t statusAtClose;  // as the common exit closes the file
  std::uint32_t statusAfter;
};

TEST_F(JobStartTest, RefusalsPostTheirCodeAndSetTheStatusByMachineType) {
  auto dpi = [](std::uint32_t x, std::uint32_t y) {
    return [=](CCorvanePoc&, __PRINT_TASK_INFO& t) {
      _VUNT_Prn_Image_Info h = Header(t);
      h.dwXDpi = x;
      h.dwYDpi = y;
      SetHeader(t, h);
    };
  };
  auto colours = [](std::uint32_t n, bool fill) {
    return [=](CCorvanePoc&, __PRINT_TASK_INFO& t) {
      _VUNT_Prn_Image_Info h = Header(t);
      h.dwColorNum = n;
      SetHeader(t, h);
      t.stTaskParam.bWhiteInkAutoFill = fill ? 1 : 0;
    };
  };
  auto grating = [](CCorvanePoc& p, __PRINT_TASK_INFO&) { p.stPocPrintParam.dwXUseGratingPrecision = 2; };
  auto yBase = [](CCorvanePoc& p, __PRINT_TASK_INFO&) {
    p.stPocPrintParam.stVersionManagerParam.wResolutionY = 0;
  };
  auto paper = [](CCorvanePoc& p, __PRINT_TASK_INFO&) {
    p.stPocPrintParam.bTestPaperWidth = 1;
    p.stPocPrintParam.uiTestPaperLeft = 10;
    p.stPocPrintParam.uiTestPaperRight = 0;
  };
  auto travel = [](CCorvanePoc& p, __PRINT_TASK_INFO&) { p.stPocPrintParam.dwMaxDistanceOfXMove = 10; };
  auto noFile = [this](CCorvanePoc&, __PRINT_TASK_INFO&) { reader_->openResult = 0; };
  auto noRing = [](CCorvanePoc& p, __PRINT_TASK_INFO&) {
    p.stPocPrintParam.nPrintDataBufPoolSizeMultiple = 0;
  };
  auto setUp = [](CCorvanePoc& p, __PRINT_TASK_INFO&) { p.stPocPrintParam.wHeadGroupNums = 0; };
  auto stencil = [](CCorvanePoc& p, __PRINT_TASK_INFO&) {
    p.stPocPrintParam.stSignalPrintParam.nSelectStencil = 0;
    p.stPocPrintParam.stSignalPrintParam.dbStencilSize[0] = 10.0;
  };
  // The second Y limit input reads 1 with no media on the rotary axis.
  auto noMedia = [this](CCorvanePoc&, __PRINT_TASK_INFO&) { Board().SetInputBits(257, 0x100, true); };
  auto none = [](CCorvanePoc&, __PRINT_TASK_INFO&) {};
  constexpr std::uint32_t kPd = PRINTER_STATUS_PAGE_DONE, kErr = PRINTER_STATUS_ERROR_STOP,
                          kRun = PRINTER_STATUS_PRINTING, kReady = PRINTER_STATUS_READY;
  const Refusal rows[] = {
      // A grating or X resolution refusal comes before type 15 sets 2.
      {"grating below 4", 0, 0, false, grating, pocerror::kXResolution, kPd, kPd},
      {"X off the grating", 15, 0, false, dpi(700, 720), pocerror::kXResolution, kPd, kReady},
      {"X off the grating", 17, 0, false, dpi(700, 720), pocerror::kXResolution, kPd, kReady},
      {"Y base 0", 0, 0, false, yBase, pocerror::kYResolution, kPd, kPd},
      {"Y off the base", 15, 0, false, dpi(720, 500), pocerror::kYResolution, kErr, kReady},
      {"Y off the base", 15, 1, false, dpi(720, 500), pocerror::kYResolution, kPd, kPd},
      {"Y off the base", 17, 0, false, dpi(720, 500), pocerror::kYResolution, kPd, kReady},
      {"colours, no white", 15, 0, false, colours(5, false), pocerror::kPlaneLayout, kRun, kReady},
      {"fill without white", 15, 0, false, colours(4, true), pocerror::kPlaneLayout, kErr, kReady},
      {"fill without white", 0, 0, false, colours(4, true), pocerror::kPlaneLayout, kPd, kPd},
      {"colours of a test print", 0, 1, false, colours(5, false), 0, 0, kReady},
      {"stencil", 6, 0, false, stencil, pocerror::kStencilWidth, kPd, kPd},
      {"paper width", 15, 0, false, paper, pocerror::kPaperWidth, kErr, kReady},
      {"paper width", 0, 0, false, paper, pocerror::kPaperWidth, kPd, kPd},
      {"X travel", 0, 0, false, travel, pocerror::kPrintWidth, kPd, kPd},
      {"X travel", 15, 0, false, travel, pocerror::kPrintWidth, kRun, kReady},
      {"print file", 0, 0, false, noFile, pocerror::kPrintFileOpen, kPd, kPd},
      {"pass-data ring", 17, 0, false, noRing, pocerror::kRingMemory, kPd, kReady},
      {"set-up refused", 0, 0, false, setUp, pocerror::kPlaneLayout, kPd, kPd},
      {"set-up refused", 15, 0, false, setUp, pocerror::kPlaneLayout, kRun, kReady},
      {"media present", 17, 0, true, none, 0, 0, kReady},
      {"no media", 17, 0, true, noMedia, pocerror::kNoMedia, kErr, kReady},
      {"no media test off type 17", 0, 0, true, noMedia, 0, 0, kReady},
  };
  for (const Refusal& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ", machine " + std::to_string(r.machineType) + ", print type " +
                 std::to_string(r.printType));
    Fresh(r.connect);
    CCorvanePoc& poc = Poc();
    poc.stPocPrintParam.nSpecialPrinterType = r.machineType;
    __PRINT_TASK_INFO t = Task(r.printType);
    r.make(poc, t);
    if (r.code == 0) {
      RunJob(t);
      EXPECT_EQ(poc.POCGetLastError(), 0u);
      EXPECT_EQ(stats_->InitCalls(), 1);
      continue;
    }
    EXPECT_EQ(poc.POCPrintImage(&t), 0);
    EXPECT_EQ(poc.POCGetLastError(), r.code);
    EXPECT_EQ(poc.m_dwJobStartError.load(), r.code);
    EXPECT_EQ(reader_->statusAtClose, std::vector<std::uint32_t>{r.statusAtClose});
    EXPECT_EQ(poc.POCGetPrinterStatus(), r.statusAfter);
    EXPECT_EQ(poc.m_bJobActive.load(), 0);
    EXPECT_EQ(stats_->InitCalls(), 0);  // the rings come before the statistics
    EXPECT_TRUE(JobBodiesRun().empty());
  }
}

TEST_F(JobStartTest, AMultipleThatIsNoBoardRingRefusesWithALogLineOnly) {
  for (int multiple : {0, -1, 32}) {
    Poc().stPocPrintParam.nHardWareMemorySizeMultiple = multiple;
    __PRINT_TASK_INFO t = Task();
    EXPECT_EQ(Poc().POCPrintImage(&t), 0) << multiple;
    EXPECT_EQ(Poc().POCGetLastError(), 0u);
    EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PAGE_DONE);
    EXPECT_TRUE(StubNames().empty()) << multiple;
  }
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "job refused: nHardWareMemorySizeMultiple 32 is no board ring (1 to 31)"));
  Poc().stPocPrintParam.nHardWareMemorySizeMultiple = 31;
  RunJob(Task());
}

TEST_F(JobStartTest, OnlyAConnectedPrinterHasItsStatusTested) {
  struct Row {
    bool connect;
    std::uint32_t status;
    bool starts;
  };
  const Row rows[] = {{true, PRINTER_STATUS_READY, true},       {true, PRINTER_STATUS_COPY_DONE, true},
                      {true, PRINTER_STATUS_PAGE_DONE, true},   {true, PRINTER_STATUS_PRINTING, false},
                      {true, PRINTER_STATUS_ERROR_STOP, false}, {false, PRINTER_STATUS_ERROR_STOP, true},
                      {false, PRINTER_STATUS_PRINTING, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.connect) + " " + std::to_string(r.status));
    Fresh(r.connect);
    Poc().POCSetPrinterStatus(r.status);
    __PRINT_TASK_INFO t = Task();
    if (r.starts) {
      RunJob(t);
      continue;
    }
    EXPECT_EQ(Poc().POCPrintImage(&t), 0);
    EXPECT_EQ(Poc().POCGetLastError(), 0u);
    EXPECT_EQ(Poc().POCGetPrinterStatus(), r.status);
    EXPECT_TRUE(StubNames().empty());
  }
}

// ----- The power-failure question.

TEST_F(JobStartTest, TheQuestionIsAskedFromStatusOneAndTwentySixNotFromTwentyTwo) {
  Poc().stPocPrintParam.nPowerFailureRecoveryPrintingMode = 1;
  struct Row {
    std::uint32_t status;
    bool asked;
  };
  for (const Row r : {Row{PRINTER_STATUS_READY, true}, Row{PRINTER_STATUS_PAGE_DONE, true},
                      Row{PRINTER_STATUS_COPY_DONE, false}}) {
    SCOPED_TRACE(r.status);
    // An unfinished job of this task, left at pass 5.
    ASSERT_EQ(Poc().POCWritePowerFailureRecoveryPrintingFileInformation(Task().stTaskParam), 1);
    ASSERT_EQ(Poc().POCWritePowerFailureRecoveryPrintingPrintInformation(5, 2, 0), 1);
    const std::size_t before = Face().MessageBoxes().size();
    if (r.asked) Face().AnswerMessageBox(ui::IDOK, kQuestion);
    Poc().POCSetPrinterStatus(r.status);
    RunJob(Task());
    EXPECT_EQ(Face().MessageBoxes().size(), before + (r.asked ? 1 : 0));
    EXPECT_EQ(Poc().m_bPowerFailureResume.load(), r.asked ? 1 : 0);
    // Resuming keeps the progress the question was about; a new job starts it at 0.
    int pass = -1, status = -1, runPaper = -1;
    ASSERT_EQ(Poc().POCReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &runPaper), 1);
    EXPECT_EQ(pass, r.asked ? 5 : 0);
    EXPECT_EQ(Poc().m_nPowerFailureResumePass.load(), r.asked ? 5 : 0);
  }
  EXPECT_TRUE(Face().Failures().empty());
}

TEST_F(JobStartTest, AnotherTaskAfterAnUnfinishedJobIsNotAskedAbout) {
  Poc().stPocPrintParam.nPowerFailureRecoveryPrintingMode = 1;
  ASSERT_EQ(Poc().POCWritePowerFailureRecoveryPrintingFileInformation(Task(0, 77).stTaskParam), 1);
  ASSERT_EQ(Poc().POCWritePowerFailureRecoveryPrintingPrintInformation(5, 2, 0), 1);
  RunJob(Task(0, 78));
  EXPECT_TRUE(Face().MessageBoxes().empty());
  EXPECT_EQ(Poc().m_bPowerFailureResume.load(), 0);
  __TASK_PARAM_TO_PRINT stored;
  ASSERT_EQ(Poc().POCReadPowerFailureRecoveryPrintingFileInformation(&stored), 1);
  EXPECT_EQ(stored.uiSerialNumber, 78u);
  int pass = -1, status = -1, runPaper = -1;
  ASSERT_EQ(Poc().POCReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &runPaper), 1);
  EXPECT_EQ(pass, 0);
  EXPECT_EQ(status, 2);
}

// ----- A running job.

TEST_F(JobStartTest, ASecondCallDuringAJobLeavesThatJobAlone) {
  Gate gate;
  HoldJobBodies(gate);
  __PRINT_TASK_INFO first = Task(0, 77);
  ASSERT_EQ(Poc().POCPrintImage(&first), 1);
  ASSERT_TRUE(Eventually([&] { return gate.Held() >= 1; }));
  const __TASK_PARAM_TO_PRINT block = Poc().stTaskParam;
  const _VUNT_Prn_Image_Info header = Poc().stPrnImageInfo;
  const std::vector<std::string> calls = StubNames();
  ASSERT_NE(Poc().stPocPrintParam.nColorChannel[0], 7);
  Poc().pChannelOrder[0] = 7;  // as the running job may have rearranged it

  __PRINT_TASK_INFO second = Task(1, 99);
  _VUNT_Prn_Image_Info h = Header(second);
  h.dwWidth = 4000;
  h.dwXDpi = 700;  // would post 10057 if the task were looked at
  SetHeader(second, h);
  EXPECT_EQ(Poc().POCPrintImage(&second), 0);
  EXPECT_EQ(Poc().POCGetLastError(), 0u);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  EXPECT_EQ(std::memcmp(&Poc().stTaskParam, &block, sizeof block), 0);
  EXPECT_EQ(std::memcmp(&Poc().stPrnImageInfo, &header, sizeof header), 0);
  EXPECT_EQ(Poc().pChannelOrder[0], 7);
  EXPECT_EQ(reader_->CountOf("ClosePrintFile"), 0);
  EXPECT_GE(StubNames().size(), calls.size());

  gate.Release();
  EXPECT_TRUE(Eventually([&] { return JobEnded(); }));
}

// ----- The thread set.

TEST_F(JobStartTest, EachJobGetsTheThreadSetOfItsRow) {
  struct Row {
    int machineType, printType, rotate;
    std::vector<std::string> bodies;  // sorted
    bool readLaunched, writeLaunched;
  };
  const std::vector<std::string> normal = {
      "DoThreadNormalPrintActionProcess", "DoThreadNormalPrintDataProcess",
      "DoThreadNormalPrintReadDataProcess", "DoThreadNormalPrintWriteData"};
  const std::vector<std::string> test = {"DoThreadNormalPrintWriteData", "DoThreadTestPrintActionProcess",
                                         "DoThreadTestPrintDataProcess"};
  const std::vector<std::string> type18 = {"DoThreadNormalPrintActionProcess",
                                           "DoThreadNormalPrintDataProcess_18",
                                           "DoThreadNormalPrintReadDataProcess"};
  const std::vector<std::string> rotary = {
      "DoThreadNormalPrintActionProcess", "DoThreadNormalPrintDataProcess_17",
      "DoThreadNormalPrintReadDataProcess", "DoThreadNormalPrintWriteData17"};
  const Row rows[] = {
      {0, 0, 0, normal, true, true},   {0, 12, 0, normal, true, true}, {0, 13, 0, normal, true, true},
      {0, 17, 0, normal, true, true},  {17, 0, 0, normal, true, true}, {0, 1, 0, test, false, true},
      {18, 0, 0, type18, true, false}, {17, 0, 1, rotary, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("machine " + std::to_string(r.machineType) + ", print type " + std::to_string(r.printType) +
                 ", rotate " + std::to_string(r.rotate));
    Fresh(false);
    CCorvanePoc& poc = Poc();
    poc.stPocPrintParam.nSpecialPrinterType = r.machineType;
    poc.stPocPrintParam.stSignalPrintParam17.nPrintMode = r.rotate;
    poc.stPocPrintParam.stSignalPrintParam17.dbObjectDiameter = 60;  // the rotated copy's width
    Gate gate;
    HoldJobBodies(gate);
    __PRINT_TASK_INFO t = Task(r.printType);
    if (r.rotate != 0) {  // the rotation reads the file itself
      const std::string path = Folder() + "/job.prn";
      _VUNT_Prn_Image_Info h = Header(t);
      h.dwMagic = prn::kMagicVunt;  // without it the file reads as another dialect, which the rotation refuses
      testsupport::PrnFileWriter(1, h).WriteWhole(path);
      std::snprintf(t.stTaskParam.szPrnFilePath, sizeof t.stTaskParam.szPrnFilePath, "%s", path.c_str());
    }
    ASSERT_EQ(poc.POCPrintImage(&t), 1) << poc.POCGetLastError();
    // Every launched thread is held (the process and write threads wait for data): its flag is 0, an
    // unlaunched one's is as it was.
    EXPECT_EQ(poc.m_bIsEndReadDataProcessThread.load(), r.readLaunched ? 0 : 1);
    EXPECT_EQ(poc.m_bIsEndWriteDataThread.load(), r.writeLaunched ? 0 : 1);
    EXPECT_EQ(poc.m_bIsEndDataProcessThread.load(), 0);
    EXPECT_EQ(poc.m_bIsEndActionProcessThread.load(), 0);
    ASSERT_TRUE(Eventually([&] { return JobBodiesRunning().size() == r.bodies.size(); }));
    EXPECT_EQ(JobBodiesRunning(), r.bodies);
    gate.Release();
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
    EXPECT_EQ(poc.POCGetLastError(), 0u);
  }
}

TEST_F(JobStartTest, NoLaunchedThreadOutlivesTheObject) {
  Gate gate;  // never released: the shutdown ends the wait
  HoldJobBodies(gate);
  __PRINT_TASK_INFO t = Task();
  ASSERT_EQ(Poc().POCPrintImage(&t), 1);
  ASSERT_TRUE(Eventually([&] { return JobBodiesRunning().size() == 4 && gate.Held() == 2; }));
  DestroyPoc();
  EXPECT_EQ(gate.Passed(), 2);
}

// ----- Before the threads.

TEST_F(JobStartTest, BeforeAnyThreadStartsTheStartActsInItsOrder) {
  Fresh(true);
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.nPowerFailureRecoveryPrintingMode = 1;
  poc.m_bFirstPassPrinted.store(1);
  std::atomic_ref<std::int32_t>(poc.m_nWriteEnable).store(0);
  // The start's board writes, in order: the pass length and the address of the print data, the print
  // state reset.
  auto boardWrites = [this] {
    std::vector<std::string> out;
    std::uint16_t low = 0;
    for (const boardsim::HostAction& a : Board().Record()) {
      if (a.kind != boardsim::HostAction::Kind::kRegisterWrite) continue;
      const std::string whole = std::to_string(std::uint32_t{a.value} << 16 | low);
      if (a.reg == simreg::kPassLength || a.reg == simreg::kReadPointer) low = a.value;
      if (a.reg == simreg::kPassLength + 1) out.push_back("length " + whole);
      if (a.reg == simreg::kReadPointer + 1) out.push_back("address " + whole);
      if (a.reg == simreg::kControl && (a.value & 0x40) != 0) out.push_back("print state reset");
    }
    return out;
  };
  // What the first job thread finds.
  struct Seen {
    std::uint32_t status = 0;
    std::int32_t writeEnable = -1, firstPass = -1;
    int pass = -1, progress = -1, nice = 99;
    std::vector<std::string> board;
  } seen;
  reader_->probe = [&] {
    seen.status = poc.POCGetPrinterStatus();
    seen.writeEnable = std::atomic_ref<std::int32_t>(poc.m_nWriteEnable).load();
    seen.firstPass = poc.m_bFirstPassPrinted.load();
    int runPaper = 0;
    poc.POCReadPowerFailureRecoveryPrintingPrintInformation(&seen.pass, &seen.progress, &runPaper);
    seen.board = boardWrites();
    errno = 0;
    seen.nice = ::getpriority(PRIO_PROCESS, 0);
  };
  RunJob(Task());
  EXPECT_EQ(seen.status, PRINTER_STATUS_PRINTING);
  EXPECT_EQ(seen.pass, 0);
  EXPECT_EQ(seen.progress, 2);
  EXPECT_EQ(seen.writeEnable, 1);
  EXPECT_EQ(seen.firstPass, 0);
  EXPECT_EQ(seen.board, (std::vector<std::string>{"length 0", "address 0", "print state reset"}));
  if (seen.nice != -10) {  // an unprivileged user: the refusal is logged and the job goes on
    EXPECT_TRUE(Eventually([&] {
      for (const std::string& text : LogTexts(LOG_LEVEL_ERROR))
        if (text.rfind("high priority refused", 0) == 0) return true;
      return false;
    }));
  }
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), 0);  // the job's end lowered it again
}

// ----- The decisions as tables.

TEST(JobStartRules, ResolutionsThatWouldDivideByZeroRefuse) {
  EXPECT_TRUE(job::XResolutionOnGrating(720, 720));
  EXPECT_TRUE(job::XResolutionOnGrating(540, 720));
  EXPECT_FALSE(job::XResolutionOnGrating(700, 720));
  for (std::uint32_t g : {0u, 2u, 3u}) EXPECT_FALSE(job::XResolutionOnGrating(720, g)) << g;
  EXPECT_TRUE(job::YResolutionFits(720, 360));
  EXPECT_TRUE(job::YResolutionFits(360, 360));
  EXPECT_FALSE(job::YResolutionFits(180, 360));  // less than once
  EXPECT_FALSE(job::YResolutionFits(500, 360));
  EXPECT_FALSE(job::YResolutionFits(720, 0));
  EXPECT_EQ(job::CopiesAlongY(10, 4, 3), 2);
  EXPECT_EQ(job::CopiesAlongY(10, 4, 0), 6);  // an across count of 0 is 1
}

TEST(JobStartRules, TheFiveColourForms) {
  struct Row {
    std::uint32_t c, m;
    bool white, fill;
    ColourForm form;
  };
  const Row rows[] = {
      {4, 3, true, false, ColourForm::kFewColours},  // c <= 4 comes before c - m
      {5, 4, true, false, ColourForm::kFits},
      {7, 4, true, false, ColourForm::kFits},
      {8, 4, true, false, ColourForm::kWhiteNoFill},
      {5, 5, true, false, ColourForm::kWhiteNoFill},
      {4, 4, true, true, ColourForm::kFits},
      {5, 4, true, true, ColourForm::kFits},
      {6, 4, true, true, ColourForm::kWhiteFill},
      {3, 4, true, true, ColourForm::kWhiteFill},
      {4, 4, false, true, ColourForm::kFillWithoutWhite},
      {4, 4, false, false, ColourForm::kFits},
      {5, 4, false, false, ColourForm::kNoWhite},
      {3, 4, false, false, ColourForm::kNoWhite},
  };
  for (const Row& r : rows)
    EXPECT_EQ(job::CheckColours(r.c, r.m, r.white, r.fill), r.form)
        << r.c << " " << r.m << " " << r.white << r.fill;
}

TEST(JobStartRules, WhichRefusalsStopWithAnError) {
  struct Row {
    std::uint32_t code;
    ColourForm form;
    bool table15, table15Test, rotary, plain;  // (15, 0), (15, 1), (17, 0), (0, 0)
  };
  const Row rows[] = {
      {pocerror::kNoMedia, ColourForm::kFits, true, true, true, true},
      {pocerror::kYResolution, ColourForm::kFits, true, false, false, false},
      {pocerror::kStencilWidth, ColourForm::kFits, true, false, false, false},
      {pocerror::kPaperWidth, ColourForm::kFits, true, false, false, false},
      {pocerror::kPlaneLayout, ColourForm::kWhiteNoFill, true, true, false, false},
      {pocerror::kPlaneLayout, ColourForm::kWhiteFill, true, true, false, false},
      {pocerror::kPlaneLayout, ColourForm::kFillWithoutWhite, true, true, false, false},
      {pocerror::kPlaneLayout, ColourForm::kFewColours, false, false, false, false},
      {pocerror::kPlaneLayout, ColourForm::kNoWhite, false, false, false, false},
      {pocerror::kXResolution, ColourForm::kFits, false, false, false, false},
      {pocerror::kPrintWidth, ColourForm::kFits, false, false, false, false},
      {pocerror::kPrintLength, ColourForm::kFits, false, false, false, false},
      {pocerror::kPrintFileOpen, ColourForm::kFits, false, false, false, false},
      {pocerror::kRingMemory, ColourForm::kFits, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(job::RefusalStopsWithError(r.code, 15, 0, r.form), r.table15);
    EXPECT_EQ(job::RefusalStopsWithError(r.code, 15, 1, r.form), r.table15Test);
    EXPECT_EQ(job::RefusalStopsWithError(r.code, 17, 0, r.form), r.rotary);
    EXPECT_EQ(job::RefusalStopsWithError(r.code, 0, 0, r.form), r.plain);
  }
  EXPECT_TRUE(job::RefusalEndsReady(15, 0));
  EXPECT_FALSE(job::RefusalEndsReady(15, 1));
  EXPECT_TRUE(job::RefusalEndsReady(17, 1));
  EXPECT_FALSE(job::RefusalEndsReady(0, 0));
}

TEST(JobStartRules, TheFirstMatchingRowChoosesTheThreadSet) {
  struct Row {
    int printType, decrypt, machine;
    bool rotate, offNozzle;
    ThreadSet set;
  };
  const Row rows[] = {
      {1, 1, 18, true, true, ThreadSet::kTest},     {16, 0, 0, false, false, ThreadSet::kTest},
      {0, 1, 18, true, true, ThreadSet::kDecrypt},  {0, 2, 18, true, true, ThreadSet::kType18},
      {0, 0, 17, true, true, ThreadSet::kRotary17}, {0, 0, 17, false, true, ThreadSet::kOffNozzle},
      {0, 0, 0, false, false, ThreadSet::kNormal},  {12, 0, 0, false, false, ThreadSet::kNormal},
      {13, 0, 0, false, false, ThreadSet::kNormal}, {17, 0, 0, false, false, ThreadSet::kNormal},
  };
  for (const Row& r : rows)
    EXPECT_EQ(job::ChooseThreadSet(r.printType, r.decrypt, r.machine, r.rotate, r.offNozzle), r.set)
        << r.printType << " " << r.decrypt << " " << r.machine << " " << r.rotate << r.offNozzle;
}

TEST(JobStartRules, WidthAndLengthChecks) {
  const double sizes[4] = {10.0, 20.0, 0, 0};
  EXPECT_TRUE(job::StencilFits(0, 9.8, sizes));
  EXPECT_FALSE(job::StencilFits(0, 9.9, sizes));  // 9.9 and the single-precision 0.1 pass 10
  EXPECT_FALSE(job::StencilFits(2, 1.0, sizes));
  EXPECT_TRUE(job::StencilFits(4, 1000.0, sizes));  // no stencil selected

  job::PaperWidth p;
  p.left = 500;
  p.right = 100;
  p.startMM = 50;
  p.neededMM = 400;
  EXPECT_TRUE(job::PaperWidthFits(p));  // 500 - 100
  p.neededMM = 401;
  EXPECT_FALSE(job::PaperWidthFits(p));
  p.left = 100;
  p.right = 500;  // edges the wrong way round leave no room
  p.neededMM = 1;
  EXPECT_FALSE(job::PaperWidthFits(p));
  p.right = 0;  // no right edge: from the start position
  p.left = 500;
  p.neededMM = 450;
  EXPECT_TRUE(job::PaperWidthFits(p));
  p.neededMM = 451;
  EXPECT_FALSE(job::PaperWidthFits(p));

  job::PrintWidth w;
  w.widthMM = 1000;
  w.acceMM = 100;
  w.xStartMM = 0;
  w.maxXMove = 1202;  // 2 x 100 + 1000, + trunc(0 + 1) + 1
  EXPECT_TRUE(job::CheckPrintWidth(w).fits);
  w.maxXMove = 1201;
  EXPECT_FALSE(job::CheckPrintWidth(w).fits);
  w.flashTank = true;  // one run-up only
  EXPECT_TRUE(job::CheckPrintWidth(w).fits);
  w.flashTank = false;
  w.xStartMM = -3000;  // a negative sum compares as a huge unsigned value
  EXPECT_FALSE(job::CheckPrintWidth(w).fits);
  w.machineType = 18;
  EXPECT_TRUE(job::CheckPrintWidth(w).fits);
  w.machineType = 17;
  w.objectDiameter = 100;  // circumference 314.16
  w.widthMM = 315;
  EXPECT_EQ(job::CheckPrintWidth(w).turnAroundMode, 2);
  EXPECT_TRUE(job::CheckPrintWidth(w).fits);
  w.widthMM = 314;
  EXPECT_EQ(job::CheckPrintWidth(w).turnAroundMode, 1);
  w.widthMM = 315;
  w.rotate = true;
  EXPECT_EQ(job::CheckPrintWidth(w).turnAroundMode, 1);

  job::PrintLength l;  // whole pulses of length and margin, plus the pass offset
  l.lengthPulses = 1000.7;
  l.marginPulses = 200.9;
  l.passOffset = 10;
  l.maxPulses = 1210;
  EXPECT_TRUE(job::PrintLengthFits(l));
  l.maxPulses = 1209.5;
  EXPECT_FALSE(job::PrintLengthFits(l));
  l.passOffset = -20;
  EXPECT_TRUE(job::PrintLengthFits(l));
}

}  // namespace
