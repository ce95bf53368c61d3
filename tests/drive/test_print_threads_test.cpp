// The test-print thread set: the media steps of each pattern and the carriage rules as tables; whole
// test prints through the entry operations on the simulated board (generated and test-made patterns,
// scaled clock); the data thread's records with a stand-in consuming the ring; the print command on
// records the test writes, with the board cutting a carriage run short.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_record.h"
#include "common/prn_header.h"
#include "corvane_fixture.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/test_action_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "failing_reader.h"
#include "fakes/fake_thornby.h"

namespace testprintthreads {
namespace {

namespace ta = corvane::testaction;
namespace simreg = boardsim::reg;

// ----- The rules.

// P doubles, Y pixels triple, X pixels times five, 25.4 mm is 1000: every result shows its conversion.
ta::StepUnits Units(bool rotary) {
  ta::StepUnits u;
  u.yPixel = [](double v) { return 3 * v; };
  u.xPixel = [](double v) { return 5 * v; };
  u.pixel = rotary ? u.xPixel : u.yPixel;
  u.inchPulses = [](double) { return 1000.0; };
  return u;
}

TEST(TestPrintSteps, BeforeAndAfterThePassByPattern) {
  static float pixel[33] = {};
  static std::int32_t pulse[33] = {};
  pixel[2] = 4;
  pulse[2] = 6;
  pixel[3] = 1;
  pulse[3] = 5;
  struct Row {
    const char* what;
    ta::StepInput in;
    bool rotary;
    std::optional<double> before, after;
  };
  auto in = [](int type, std::uint16_t head, int base, int passMode = 1) {
    ta::StepInput s;
    s.printType = type;
    s.headType = head;
    s.baseStep = base;
    s.passMode = passMode;
    s.colours = 4;
    s.pixelCorrection = pixel;
    s.pulseCorrection = pulse;
    return s;
  };
  ta::StepInput step = in(8, 257, 720);
  step.calibrationPasses = 1;
  ta::StepInput step3 = step;
  step3.calibrationPasses = 3;
  ta::StepInput between = in(15, 257, 720);
  between.printed = 1;
  between.mediaDistance[0] = 400;
  between.headDistance[0] = 400;
  ta::StepInput ricoh = in(1, 513, 600);
  ricoh.machineType = 17;
  ricoh.yBase = 300;
  ricoh.printed = 1;
  ricoh.headDistance[0] = 100;
  ta::StepInput quarter = in(1, 257, 720, 2);
  quarter.fourHeadSelect = true;
  ta::StepInput vertical8 = in(6, 257, 720);
  vertical8.colours = 8;
  const Row rows[] = {
      {"step pattern, one pass: a tenth short", step, false, 3 * 648.0, 3 * 648.0},
      {"step pattern, three passes: the corrections of 3", step3, false, 3 * 241.0 + 5, 3 * 241.0 + 5},
      {"between nozzles, second pass, distance 400 beyond 360", between, false, 0.0, 3 * 400.0},
      {"head vertical, base 1440", in(6, 257, 1440), false, 3 * 360.0, 3 * 360.0 - 2 * 30},
      {"head vertical, base 720, eight colours", vertical8, false, 3 * 180.0, 3 * 180.0 - 60},
      {"head vertical, head 259: an inch", in(6, 259, 720), false, 1000.0, 1000.0 - 60},
      {"head vertical, Ricoh: Y pixels even on the rotary machine", in(6, 513, 600), true, 3 * 600.0,
       5 * 600.0 - 30 - 50},
      {"head status, Ricoh on the rotary machine after its first print", ricoh, true, 5 * 600.0,
       5 * (100.0 + 600) * 300 / 600},
      {"head status, Epson four-head select: a quarter after the pass", quarter, false, 3 * 364.0 + 6,
       3 * 361.0 + 1},
      {"bidirection: no step", in(7, 257, 720), false, std::nullopt, std::nullopt},
      {"no pass count: no step", in(1, 257, 720, 0), false, std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ta::StepBeforePass(r.in, Units(r.rotary)), r.before);
    EXPECT_EQ(ta::StepAfterPass(r.in, Units(r.rotary)), r.after);
  }
}

// A test job never has a flash-tank mode (job set-up gives one to normal prints only), so the data
// thread's rule is shown on its own: any mode runs from the tank's start, whatever its value.
TEST(TestPrintSteps, APassRunsFromTheFlashTankUnderAnyMode) {
  struct Row {
    int mode;
    ta::PassSpan span;
  };
  for (const Row& r : {Row{0, {12.5, 62.5}}, Row{1, {30, 80}}, Row{2, {30, 80}}, Row{-1, {30, 80}}}) {
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(ta::TestPassSpan(r.mode, 30, 12.5, 50), r.span);
  }
}

TEST(TestPrintSteps, CarriageRulesOfThePrintCommand) {
  // 30 units short of the mark moves 31; beyond it nothing.
  EXPECT_EQ(ta::ShortRunGap(true, 1970, 1000, 1000, 0), 31);
  EXPECT_EQ(ta::ShortRunGap(true, 2001, 1000, 1000, 0), 0);
  EXPECT_EQ(ta::ShortRunGap(true, 2000, 1000, 990, 10), 1);
  EXPECT_EQ(ta::ShortRunGap(false, 1030, 2000, 1000, 0), 31);
  EXPECT_EQ(ta::ShortRunGap(false, 999, 2000, 1000, 0), 0);
  // A return to where the carriage stands: up only after a pass toward the end side without a cleaning.
  EXPECT_EQ(ta::CarriageReturn(true, false, 500, 500, 20), (ta::Return{0, 20}));
  EXPECT_EQ(ta::CarriageReturn(true, true, 500, 500, 20), (ta::Return{1, 20}));
  EXPECT_EQ(ta::CarriageReturn(false, false, 500, 500, 20), (ta::Return{1, 20}));
  EXPECT_EQ(ta::CarriageReturn(true, false, 900, 100, 20), (ta::Return{1, 820}));
  EXPECT_EQ(ta::CarriageReturn(false, false, 100, 900, 0), (ta::Return{0, 800}));
  EXPECT_EQ(ta::CleanInterval(0, 0), 1);
  EXPECT_EQ(ta::CleanInterval(2, 2), 3);
  EXPECT_EQ(ta::CleanInterval(1, 2), 1);
  // The between-nozzles patterns' fixed distances, and the media's otherwise.
  ta::DistanceInput d;
  d.printType = 15;
  d.colours = 4;
  d.media[0] = 7;
  int h[3] = {};
  ta::HeadDistances(d, h);
  EXPECT_EQ(std::vector<int>(h, h + 3), (std::vector<int>{360, 720, 1080}));
  d.headType = 260;
  ta::HeadDistances(d, h);
  EXPECT_EQ(h[2], 2400);
  d.dataMode = 3;
  ta::HeadDistances(d, h);
  EXPECT_EQ(h[0], 7);
}

// ----- Whole test prints on the simulated board.

// The printer object with its statuses in order, where the carriage stood when each was set and the
// print index of each start (status 2). Two hooks force an order: the link lost as a job reaches 6,
// and a finishing block's clear of the last error right after a thread posted its code.
class TracedTestPoc : public CCorvanePoc {
 public:
  ~TracedTestPoc() {
    m_bIsExitSoft.store(1);
    m_ThreadOwner.CloseAndJoin();
    if (clear_.valid()) clear_.wait();
  }
  int POCSetPrinterStatus(std::uint32_t status) override {
    if (board != nullptr) {
      std::lock_guard lock(m_);
      if (trace_.empty() || trace_.back() != static_cast<int>(status)) {
        trace_.push_back(static_cast<int>(status));
        carriage_.push_back(board->Read32(simreg::kMotorX + simreg::kMotorPosition));
      }
      // Set on the job start's thread, which wrote the task's index just before.
      if (status == PRINTER_STATUS_PRINTING) indexes_.push_back(stTaskParam.nReCurPrintTimes);
    }
    if (status == PRINTER_STATUS_JOB_DONE && loseLinkAtJobDone.exchange(false)) POCSetInitPrinterStatus(0);
    return CCorvanePoc::POCSetPrinterStatus(status);
  }
  std::uint32_t POCSetLastError(std::uint32_t code) override {
    if (code != 0) {
      std::lock_guard lock(m_);
      errors_.push_back(code);
    }
    const std::uint32_t previous = CCorvanePoc::POCSetLastError(code);
    std::uint32_t armed = code;
    if (code != 0 && clearAfterCode.compare_exchange_strong(armed, 0)) {
      // Another thread's finishing block clears now, before this thread's status 4 can follow; it is
      // given time to land (it must not, but nothing waits for it to be refused).
      clear_ = std::async(std::launch::async, [this] { JobClearErrorUnlessStopped(); });
      clear_.wait_for(std::chrono::milliseconds(200));
    }
    return previous;
  }
  void WaitForClear() {
    if (clear_.valid()) clear_.wait();
  }
  std::vector<int> Indexes() {
    std::lock_guard lock(m_);
    return indexes_;
  }
  std::vector<int> Trace() {
    std::lock_guard lock(m_);
    return trace_;
  }
  std::vector<std::uint32_t> Carriage() {
    std::lock_guard lock(m_);
    return carriage_;
  }
  std::vector<std::uint32_t> Errors() {
    std::lock_guard lock(m_);
    return errors_;
  }
  void ClearTrace() {
    std::lock_guard lock(m_);
    trace_.clear();
    carriage_.clear();
    errors_.clear();
    indexes_.clear();
  }
  boardsim::Board* board = nullptr;  // set before any thread runs
  std::atomic<bool> loseLinkAtJobDone{false};
  std::atomic<std::uint32_t> clearAfterCode{0};

 private:
  std::future<void> clear_;  // the forced clear; started and waited by the thread posting the code
  std::mutex m_;             // protects the four lists
  std::vector<int> trace_;
  std::vector<int> indexes_;
  std::vector<std::uint32_t> carriage_;
  std::vector<std::uint32_t> errors_;
};

class TestPrintJobTest : public corvanetest::CorvaneTest {
 protected:
  void SetUp() override {
    poc_ = &MakePoc<TracedTestPoc>();
    PrepareWholeJobs();
    Poc().m_pThornby = std::make_unique<dpfakes::FakeThornby>();
    poc_->board = &Board();
    poc_->m_bIsXRepositionOut.store(1);
    poc_->ClearTrace();
  }
  void TearDown() override {
    if (!HasFailure()) return;
    for (int level : {LOG_LEVEL_ERROR, 0x1, 0x4000})
      for (const std::string& l : LogTexts(level)) std::fprintf(stderr, "%d: %s\n", level, l.c_str());
  }
  bool Ended() {
    CCorvanePoc& p = Poc();
    return p.m_bIsEndDataProcessThread.load() == 1 && p.m_bIsEndWriteDataThread.load() == 1 &&
           p.m_bIsEndActionProcessThread.load() == 1 && p.POCGetPrinterStatus() == PRINTER_STATUS_READY &&
           p.m_bJobActive.load() == 0;
  }
  // A test-made pattern's header and its image as a reader serves it (line-major colour rows).
  struct Pattern {
    _VUNT_Prn_Image_Info header;
    std::vector<std::uint8_t> image;
  };
  // A test-made pattern of the machine's colours in SpecialPRN/, each colour its own bytes (fill_'s
  // when set).
  Pattern WritePattern(const std::string& name, std::uint32_t width, std::uint32_t lines,
                       std::uint32_t bits = 2, std::uint32_t xDpi = 720) {
    _VUNT_Prn_Image_Info h;
    h.dwMagic = prn::kMagicVunt;
    h.dwXDpi = xDpi;
    h.dwYDpi = 720;
    h.dwWidth = width;
    h.dwHeight = lines;
    h.dwColorNum = Config().wColorNumber;
    h.dwBitsPerPixel = bits;
    h.dwBytesPerLine = (width * bits + 7) / 8;
    std::string bytes(prn::kLargestHeader, '\0');
    bytes.resize(prn::EncodeHeader(1, h, reinterpret_cast<std::uint8_t*>(bytes.data())));
    const std::size_t headerBytes = bytes.size();
    for (std::uint32_t y = 0; y < lines; ++y)
      for (std::uint32_t c = 0; c < h.dwColorNum; ++c)
        bytes.append(h.dwBytesPerLine, static_cast<char>(c < fill_.size() ? fill_[c] : 0x11 * (c + 1)));
    folder_.Write("SpecialPRN/" + name, bytes);
    return {h,
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(headerBytes), bytes.end())};
  }
  std::size_t Logs(int level, const std::string& text) { return CountLog(level, text); }
  // The rotary machine with a 20 mm object: the media axis turns it without end, and fires a pass's
  // columns only as it turns.
  void RotaryMachine() {
    Config().nSpecialPrinterType = kRotaryMachine;
    Config().stSignalPrintParam17.dbObjectDiameter = 20;
    Board().SetLimits(boardsim::MotorId::kY, boardsim::MotorLimits{0, 0, 0, false});
    Board().SetMotorTimeScale(1.0);
  }

  TracedTestPoc* poc_ = nullptr;
  std::vector<std::uint8_t> fill_;
};

constexpr const char* kHeadStatus = "HeadStatus_EPSON_DX5_R80016u_2g_4c.prn";

TEST_F(TestPrintJobTest, HeadStatusPrintsBeginEveryPassAndEndThenHomesAndIsReady) {
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.POCPrintHeadStatus(), 1);
  ASSERT_NE(poc.m_pTestPrintTask, nullptr);
  EXPECT_STREQ(poc.m_pTestPrintTask->szTaskName, kHeadStatus);
  ASSERT_TRUE(Eventually([&] { return Ended(); }));
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 6, 1}));
  EXPECT_TRUE(poc_->Errors().empty());
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  // Homed before the printer is handed back.
  ASSERT_EQ(poc_->Carriage().size(), 3u);
  EXPECT_EQ(poc_->Carriage().back(), 0u);
  EXPECT_GT(poc.nTotalPasses.load(), 1);
  ASSERT_TRUE(WaitForLog(0x4000, "结束测试打印运动线程!"));
  EXPECT_EQ(poc.m_nPrintedPass.load(), poc.nTotalPasses.load());
  EXPECT_EQ(poc.m_nPassesWritten.load(), poc.nTotalPasses.load());  // one block per pass
  EXPECT_EQ(Logs(0x1, "DoThreadTestPrintActionProcess COMMAND_BEGIN!"), 1u);
  EXPECT_EQ(Logs(0x1, "DoThreadTestPrintActionProcess COMMAND_PRINT!"),
            static_cast<std::size_t>(poc.nTotalPasses.load()));
  EXPECT_EQ(Logs(0x1, "DoThreadTestPrintActionProcess COMMAND_END!"), 1u);
  EXPECT_EQ(Logs(0x4000, "结束测试打印数据处理线程!"), 1u);
  EXPECT_EQ(Logs(0x4000, "结束测试打印运动线程!"), 1u);
  EXPECT_GT(poc.m_ullPrintedDataBytes.load(), 0u);
  EXPECT_EQ(poc.m_bFirstPassPrinted.load(), 1);
  EXPECT_EQ(static_cast<dpfakes::FakeThornby&>(*poc.m_pThornby).LastPassCount(), poc.nTotalPasses.load());
}

TEST_F(TestPrintJobTest, ACancelMidPatternEndsReadyAfterHomingWithNoError) {
  CCorvanePoc& poc = Poc();
  WritePattern(kHeadStatus, 720, 2400);
  ASSERT_EQ(poc.POCPrintHeadStatus(), 1);
  ASSERT_TRUE(Eventually([&] { return poc.m_nPrintedPass.load() >= 1; }));
  ASSERT_LT(poc.m_nPrintedPass.load(), poc.nTotalPasses.load());
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  ASSERT_TRUE(Eventually([&] { return Ended(); }));
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 5, 1}));
  EXPECT_TRUE(poc_->Errors().empty());
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc_->Carriage().back(), 0u);
}

// The rotary machine prints its calibrations once per index, from the generated patterns: each print
// starts (2) only after the one before has handed the printer back (1), as the trace's order shows.
TEST_F(TestPrintJobTest, RotaryMachinePrintsEachIndexOnceTheOneBeforeEndedReady) {
  CCorvanePoc& poc = Poc();
  RotaryMachine();
  struct Row {
    const char* what;
    std::uint16_t headType;
    int (*op)(CCorvanePoc&);
    int prints;
  };
  const Row rows[] = {
      {"head status, Epson", 257, [](CCorvanePoc& p) { return p.POCPrintHeadStatus(); }, 4},
      {"head status, Ricoh", 513, [](CCorvanePoc& p) { return p.POCPrintHeadStatus(); }, 1},
      {"head vertical", 257, [](CCorvanePoc& p) { return p.POCPrintHeadVerticalCalibration(); }, 4},
      {"bidirection", 257, [](CCorvanePoc& p) { return p.POCPrintBidirectionCalibation(); }, 3},
      {"step", 257, [](CCorvanePoc& p) { return p.POCPrintStepCalibration(3); }, 1},
      {"circumference", 257, [](CCorvanePoc& p) { return p.POCPrintCircumferenceCalibration(); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    poc_->ClearTrace();
    Config().stVersionManagerParam.wHeadType = row.headType;
    EXPECT_EQ(row.op(poc), 1);
    ASSERT_TRUE(Eventually([&] { return Ended(); }));
    std::vector<int> trace, indexes;
    for (int k = 1; k <= row.prints; ++k) {
      trace.insert(trace.end(), {2, 6, 1});
      indexes.push_back(k);
    }
    EXPECT_EQ(poc_->Trace(), trace);
    EXPECT_EQ(poc_->Indexes(), indexes);
    EXPECT_EQ(poc_->Errors(), std::vector<std::uint32_t>{});
  }
  EXPECT_EQ(poc.m_nCalibrationPassCount, 3);
}

// A link lost while the first print ends: the entry operation gives the caller back at once and
// starts none of the other three, saying so.
TEST_F(TestPrintJobTest, ALinkLostBetweenRotaryPrintsStartsNoMore) {
  CCorvanePoc& poc = Poc();
  RotaryMachine();
  poc_->loseLinkAtJobDone.store(true);
  EXPECT_EQ(poc.POCPrintHeadStatus(), 1);
  ASSERT_TRUE(Eventually([&] { return Ended(); }));
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 6, 1}));
  EXPECT_EQ(poc_->Indexes(), (std::vector<int>{1}));
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, std::string("test print ") + kHeadStatus + ": prints 2 to 4 not started"));
}

// The object turns but the board fires nothing: the rotary pass's wait for its columns still ends on
// a cancel (5, then 1, no error), and on a lost link.
TEST_F(TestPrintJobTest, ARotaryPassWhoseColumnsNeverComeEndsOnACancelOrALostLink) {
  CCorvanePoc& poc = Poc();
  RotaryMachine();
  Config().stVersionManagerParam.wHeadType = 513;  // one print
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "lost link");
    poc_->ClearTrace();
    const std::size_t passes = Logs(0x1, "DoThreadTestPrintActionProcess COMMAND_PRINT!");
    Board().InjectFault(boardsim::Fault::kNoColumns, 1);
    ASSERT_EQ(poc.POCPrintHeadStatus(), 1);
    ASSERT_TRUE(WaitForLog(0x1, "DoThreadTestPrintActionProcess COMMAND_PRINT!", passes + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pass waits for its columns
    ASSERT_EQ(poc.m_nPrintedPass.load(), 0);
    if (cancel)
      poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    else
      poc.POCSetInitPrinterStatus(0);
    ASSERT_TRUE(Eventually([&] { return Ended(); }));
    EXPECT_EQ(poc_->Trace().back(), 1);
    if (cancel) {
      EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 5, 1}));
      EXPECT_EQ(poc.POCGetLastError(), 0u);
    }
  }
}

// The board write holds blocks back from the ring's last 8 MiB until the first pass has printed: the
// test print must say so, or such a pattern waits for ever.
TEST_F(TestPrintJobTest, APatternLongerThanTheBoardRingLessEightMiBPrintsToItsEnd) {
  CCorvanePoc& poc = Poc();
  // Five passes of some 26 MB: one bit per pixel keeps the pattern file near 25 MB.
  WritePattern("long.prn", 34000, 1500, 1);
  __PRINT_TASK_INFO task;
  _VUNT_Prn_Image_Info h;
  {
    std::ifstream f(std::filesystem::path(Folder()) / "SpecialPRN" / "long.prn", std::ios::binary);
    std::uint8_t bytes[prn::kLargestHeader] = {};
    f.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    h = prn::ConvertHeader(1, bytes);
  }
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
  task.dwPrnFileSize = static_cast<std::uint32_t>(
      std::filesystem::file_size(std::filesystem::path(Folder()) / "SpecialPRN" / "long.prn"));
  task.stTaskParam.ptdPrintType = PTD_HEAD_STATUS;
  task.stTaskParam.nPassMode = 16;
  task.stTaskParam.dwRealPrintRight = h.dwWidth;
  task.stTaskParam.dwRealPrintBottom = h.dwHeight;
  std::snprintf(task.stTaskParam.szPrnFilePath, sizeof task.stTaskParam.szPrnFilePath, "%s",
                (std::filesystem::path(Folder()) / "SpecialPRN" / "long.prn").c_str());
  ASSERT_EQ(poc.POCPrintImage(&task), 1) << poc.POCGetLastError();
  ASSERT_TRUE(Eventually([&] { return Ended(); }));
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 6, 1}));
  EXPECT_TRUE(poc_->Errors().empty());
  EXPECT_GT(poc.m_ullPrintedDataBytes.load(), (128ull << 20) - corvane::job::kHoldBackBytes);
  EXPECT_EQ(poc.m_nPrintedPass.load(), poc.nTotalPasses.load());
}

// ----- The data thread's records, a stand-in of the action thread consuming them.

class TestDataThreadTest : public TestPrintJobTest {
 protected:
  void SetUp() override {
    TestPrintJobTest::SetUp();
    Poc().m_StubTrace.Script("DoThreadTestPrintActionProcess", {0, {}, [this] { Consume(); }});
  }
  void Consume() {
    CCorvanePoc& poc = Poc();
    std::vector<std::int32_t> shifts(poc.stPocPrintParam.stVersionManagerParam.dwChannelCount);
    for (;;) {
      __PARAMS_PASS_INFO r;
      r.nChannelShift = shifts.data();
      if (poc.POCReadPassParamBlock(&r, &poc.m_bIsEndDataProcessThread) != corvane::job::RingRead::kRead)
        return;
      r.nChannelShift = nullptr;
      {
        std::lock_guard lock(m_);
        records_.push_back(r);
      }
      if (r.nCommand == COMMAND_PRINT) {
        while (poc.m_nPassesWritten.load() <= poc.m_nPrintedPass.load() &&
               poc.m_bIsEndWriteDataThread.load() == 0)
          std::this_thread::yield();
        poc.m_nPrintedPass.fetch_add(1);
        poc.m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(r.nDataLength) + 16);
      }
      if (r.nCommand == COMMAND_END) return;
    }
  }
  std::vector<__PARAMS_PASS_INFO> Records() {
    std::lock_guard lock(m_);
    return records_;
  }
  // beforeStart sees the pattern once it is written, before the job starts.
  std::vector<__PARAMS_PASS_INFO> RunPattern(std::uint32_t width, std::uint32_t lines, std::uint32_t bits = 2,
                                             __PRINT_TYPE_DEFINED type = PTD_HEAD_STATUS,
                                             const std::function<void(Pattern)>& beforeStart = {}) {
    {
      std::lock_guard lock(m_);
      records_.clear();
    }
    Pattern pattern = WritePattern("pattern.prn", width, lines, bits);
    if (beforeStart) beforeStart(std::move(pattern));
    EXPECT_EQ(Poc().POCPrintTask("pattern.prn", type, 1, 1), 1);
    EXPECT_TRUE(Eventually([&] { return Ended(); }));
    return Records();
  }
  std::mutex m_;  // protects records_
  std::vector<__PARAMS_PASS_INFO> records_;
};

std::vector<int> Commands(const std::vector<__PARAMS_PASS_INFO>& records) {
  std::vector<int> out;
  for (const __PARAMS_PASS_INFO& r : records) out.push_back(r.nCommand);
  return out;
}

TEST_F(TestDataThreadTest, AOnePassPatternIsBeginOnePrintEnd) {
  const auto records = RunPattern(256, 8);
  EXPECT_EQ(Commands(records), (std::vector<int>{COMMAND_BEGIN, COMMAND_PRINT, COMMAND_END}));
  ASSERT_EQ(records.size(), 3u);
  const __PARAMS_PASS_INFO& p = records[1];
  EXPECT_EQ(p.nPassIndex, 1);
  EXPECT_EQ(p.bYMove, 1);
  EXPECT_EQ(p.nPrintColor, 1);
  EXPECT_EQ(p.bContinuePass, 0);
  EXPECT_EQ(p.nFireLen % 4, 0u);
  EXPECT_EQ(p.dwBoardAddress, 0);
  EXPECT_GT(p.nDataLength, 0);
  EXPECT_TRUE(poc_->Errors().empty());
}

// The head-horizontal pattern prints both ways (direction mode 2), the head-status pattern one way.
TEST_F(TestDataThreadTest, DirectionModeTwoAlternatesEveryOtherModeKeepsOneDirection) {
  for (const auto& [type, mode] : {std::pair{PTD_HEAD_HORIZONTAL, 2}, std::pair{PTD_HEAD_STATUS, 1}}) {
    SCOPED_TRACE(mode);
    const auto records = RunPattern(256, 1200, 2, type);
    std::vector<int> directions, oneWay, jobModes;
    for (const __PARAMS_PASS_INFO& r : records) {
      if (r.nCommand != COMMAND_PRINT) continue;
      directions.push_back(r.wDirection);
      oneWay.push_back(r.bOneDirection);
      jobModes.push_back(r.nJobDirectionMode);
    }
    ASSERT_GE(directions.size(), 3u);
    EXPECT_EQ(jobModes, std::vector<int>(jobModes.size(), mode));
    for (std::size_t i = 1; i < directions.size(); ++i) {
      if (mode == 2) {
        EXPECT_NE(directions[i], directions[i - 1]) << i;
      } else {
        EXPECT_EQ(directions[i], directions[0]) << i;
      }
    }
    if (mode != 2) {
      EXPECT_EQ(oneWay, std::vector<int>(oneWay.size(), 1));
    }
  }
}

// A 1-bit pattern reaches the board as the 2-bit pattern of the same dots, each at level 1 (the
// transformation mode 0).
TEST_F(TestDataThreadTest, AOneBitPatternIsWidenedForTwoBitHeads) {
  ASSERT_EQ(Config().stVersionManagerParam.wBitsPerDot, 2);
  ASSERT_EQ(Config().nBitTransformationMode, 0);
  auto blocks = [this](const std::vector<__PARAMS_PASS_INFO>& records) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const __PARAMS_PASS_INFO& r : records)
      if (r.nCommand == COMMAND_PRINT)
        out.push_back(Board().RingBytes(static_cast<std::uint32_t>(r.dwBoardAddress),
                                        static_cast<std::size_t>(r.nDataLength)));
    return out;
  };
  // Colour c's bytes are 0x11 * (c + 1): one nibble's dots twice over.
  const auto narrow = blocks(RunPattern(256, 8, 1));
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_NE(std::count(narrow[0].begin(), narrow[0].end(), 0), static_cast<std::ptrdiff_t>(narrow[0].size()));
  fill_ = {0x01, 0x04, 0x05, 0x10};  // nibbles 1 to 4 at two bits a dot
  EXPECT_EQ(blocks(RunPattern(256, 8, 2)), narrow);
  fill_ = {0x03, 0x0C, 0x0F, 0x30};  // the same dots at level 3: not what the widening gives
  EXPECT_NE(blocks(RunPattern(256, 8, 2)), narrow);
  EXPECT_TRUE(poc_->Errors().empty());
}

// Failed reads count over the whole job, not per pass: six, each in a pass of its own, are retried
// and the pattern prints every pass; the seventh posts 10036 once and ends the job.
TEST_F(TestDataThreadTest, SixFailedReadsOverTheJobAreRetriedTheSeventhEndsItWith10036) {
  constexpr std::uint32_t kWidth = 256, kLines = 4800, kLineRead = 10014;
  corvanetest::FailingReader* reader = nullptr;
  auto serve = [&](int failures, int every) {
    return [&reader, this, failures, every](Pattern p) {
      auto r = std::make_unique<corvanetest::FailingReader>();
      r->SetImage(p.header, std::move(p.image));
      r->failReads.store(failures);
      r->failEvery.store(every);
      reader = r.get();
      Poc().m_pGarnock = std::move(r);
    };
  };
  auto prints = [](const std::vector<__PARAMS_PASS_INFO>& records) {
    std::vector<int> out;
    for (const __PARAMS_PASS_INFO& r : records)
      if (r.nCommand == COMMAND_PRINT) out.push_back(r.nPassIndex);
    return out;
  };
  const auto clean = prints(RunPattern(kWidth, kLines, 2, PTD_HEAD_STATUS, serve(0, 0)));
  ASSERT_GE(clean.size(), 8u);
  ASSERT_EQ(clean.size(), static_cast<std::size_t>(Poc().nTotalPasses.load()));
  // Seven failures spaced over the job's rows, each gap longer than a pass: every retry reads its
  // pass whole, so no pass sees more than one failure.
  const int every = reader->RowsRead() / 8;
  ASSERT_GT(every, reader->RowsRead() / static_cast<int>(clean.size()));

  poc_->ClearTrace();
  const auto six = prints(RunPattern(kWidth, kLines, 2, PTD_HEAD_STATUS, serve(6, every)));
  EXPECT_EQ(reader->failReads.load(), 0) << "all six failed";
  EXPECT_EQ(six, clean);
  // Each failed row posts the line-read code; none posts the timeout.
  EXPECT_EQ(poc_->Errors(), std::vector<std::uint32_t>(6, kLineRead));
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 1}));

  poc_->ClearTrace();
  const auto records = RunPattern(kWidth, kLines, 2, PTD_HEAD_STATUS, serve(7, every));
  EXPECT_EQ(reader->failReads.load(), 0);
  std::vector<std::uint32_t> errors(7, kLineRead);
  errors.push_back(pocerror::kPrintFileDataTimeout);
  EXPECT_EQ(poc_->Errors(), errors);
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 4, 1}));
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records.back().nCommand, COMMAND_END);
  const auto seven = prints(records);
  ASSERT_LT(seven.size(), clean.size());
  EXPECT_EQ(seven,
            std::vector<int>(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(seven.size())));
}

// ----- The print command on records the test writes.

class TestPrintCommandTest : public TestPrintJobTest {
 protected:
  void SetUp() override {
    TestPrintJobTest::SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.dbXRunLenAddByPassRight = 2;  // the carriage starts before the pass
    c.dbXRunLenAddByPassLeft = 0;
    c.bIsPrintEndAutoRunPaper = 0;
    c.bAutoCleanEnable = 0;
    c.nInkStackType = 0;
    Poc().dbUVLeftDistance = Poc().dbUVRightDistance = 0;
    Poc().byXDpiDivisor = 1;
    Poc().stTaskParam.ptdPrintType = PTD_HEAD_STATUS;
    Poc().stTaskParam.nPassMode = 1;
  }
  void Start(int totalPasses) {
    CCorvanePoc& p = Poc();
    ASSERT_EQ(p.m_PassParamPool.Init(corvane::job::kPassRecordRingBytes), 1);
    p.m_bIsEndDataProcessThread.store(0);
    p.nTotalPasses.store(totalPasses);
    p.m_nPassesWritten.store(1000);
    p.m_ullPrintedDataBytes.store(0);
    std::atomic_ref<float>(p.stPocPrintParam.fPrintProgress).store(0);
    p.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    p.CreateThreadTestPrintActionProcess();
  }
  void Feed(__PARAMS_PASS_INFO r) {
    std::vector<std::int32_t> shifts(Config().stVersionManagerParam.dwChannelCount, 0);
    r.nChannelShift = shifts.data();
    ASSERT_EQ(Poc().POCWritePassParamBlock(&r, corvane::job::kPassRecordRingBytes), 1);
  }
  __PARAMS_PASS_INFO Print(int pass, std::int32_t start, std::uint32_t columns) {
    __PARAMS_PASS_INFO r;
    r.nCommand = COMMAND_PRINT;
    r.nPassIndex = pass;
    r.wDirection = 1;
    r.nJobDirectionMode = 1;
    r.nDataStartOptic = start;
    r.nFireLen = columns;
    r.nPrintOriginPulse = r.nRunOriginPulse = Poc().POCXOptictoPulse(start);
    r.nPrintEndPulse = r.nRunEndPulse = Poc().POCXOptictoPulse(start + static_cast<std::int32_t>(columns));
    r.nDataLength = 4096;
    r.bOneDirection = 1;
    r.bYMove = 1;
    return r;
  }
  void Run(const std::vector<__PARAMS_PASS_INFO>& records, int totalPasses) {
    Start(totalPasses);
    __PARAMS_PASS_INFO begin;
    begin.nCommand = COMMAND_BEGIN;
    begin.nJobDirectionMode = 1;
    begin.nPrintOriginPulse = records.front().nPrintOriginPulse;
    begin.nPrintEndPulse = records.front().nPrintEndPulse;
    Feed(begin);
    for (const __PARAMS_PASS_INFO& r : records) Feed(r);
    __PARAMS_PASS_INFO end;
    end.nCommand = COMMAND_END;
    Feed(end);
    Poc().m_bIsEndDataProcessThread.store(1);
    ASSERT_TRUE(Eventually([&] { return Ended(); }));
  }
  std::vector<corvanetest::BoardRun> XRuns() {
    return corvanetest::StartedRuns(Board().Record(), simreg::kMotorX);
  }
  // The raster the command read when the carriage stood short of the pass.
  std::vector<int> ShortRasters() {
    std::vector<int> out;
    for (const std::string& l : LogTexts(0x1))
      if (l.rfind("错误打印光栅 = ", 0) == 0)
        out.push_back(std::stoi(l.substr(std::strlen("错误打印光栅 = "))));
    return out;
  }
};

// A run 30 units short is carried on by what it lacks; the column counter then decides: the whole
// pass (the pass and its bytes count) or a counter short again (10007, nothing more printed).
TEST_F(TestPrintCommandTest, AShortRunIsMovedOnAndTheCounterDecides) {
  struct Row {
    const char* what;
    std::uint32_t cuts;
    std::vector<std::uint32_t> errors;
    std::uint64_t bytes;
    int printed;
  };
  for (const Row& row :
       {Row{"carried on to the end", 1, {}, 2 * (4096 + 16), 2}, Row{"cut again", 2, {10007}, 0, 0}}) {
    SCOPED_TRACE(row.what);
    Board().ClearRecord();
    poc_->ClearTrace();
    Board().InjectFault(boardsim::Fault::kShortRun, row.cuts);
    const std::int32_t start = 2000;
    const std::uint32_t columns = 1000;
    Run({Print(1, start, columns), Print(2, start, columns)}, 2);
    EXPECT_EQ(poc_->Errors(), row.errors);
    EXPECT_EQ(Poc().m_ullPrintedDataBytes.load(), row.bytes);
    EXPECT_EQ(Poc().m_nPrintedPass.load(), row.printed);
    // The raster mark reaches the log a little after the job's end.
    ASSERT_TRUE(Eventually([&] { return !ShortRasters().empty(); }));
    const std::vector<int> rasters = ShortRasters();
    // The mark: the pass's start and its columns (no lamp margin, no dot repeat).
    const std::int64_t gap = start + columns - rasters.back() + 1;
    EXPECT_GE(gap, 30);
    EXPECT_LE(gap, 32);
    bool moved = false;
    for (const corvanetest::BoardRun& r : XRuns())
      moved |=
          !r.towardMin &&
          r.length ==
              corvane::motion::RunLength(
                  static_cast<std::uint32_t>(Poc().POCXOptictoPulse(static_cast<std::int32_t>(gap))), false);
    EXPECT_TRUE(moved) << "moved on by the gap";
    EXPECT_EQ(poc_->Trace().back(), 1);
  }
}

// A finishing block of another thread clears the last error right after the code is posted: the
// code still reaches the job's end, since its status 4 comes with it.
TEST_F(TestPrintCommandTest, ACarriageBeyondThePassStartEndsWith10006) {
  __PARAMS_PASS_INFO r = Print(1, 2000, 500);
  r.nDataStartOptic = 100;  // the carriage stands at about 1990
  poc_->clearAfterCode.store(10006);
  Run({r}, 1);
  poc_->WaitForClear();
  EXPECT_EQ(poc_->clearAfterCode.load(), 0u) << "the clear was forced";
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10006}));
  EXPECT_EQ(poc_->Trace(), (std::vector<int>{2, 4, 1}));
  EXPECT_EQ(Poc().POCGetLastError(), 10006u);
  EXPECT_EQ(Poc().m_nPrintedPass.load(), 0);
}

// The bidirection pattern prints at the job's print speed and never steps the media; every other
// pattern prints at the test speed and steps between its passes.
TEST_F(TestPrintCommandTest, BidirectionPrintsAtThePrintSpeedWithoutMediaSteps) {
  __POC_PRINT_PARAM& c = Config();
  c.dbXMoveSpeedTest = 100;
  std::fill(std::begin(c.dbXMoveSpeed), std::end(c.dbXMoveSpeed), 300.0);
  std::vector<std::size_t> mediaRuns;
  for (__PRINT_TYPE_DEFINED type : {PTD_HEAD_STATUS, PTD_BIDIRECTION}) {
    SCOPED_TRACE(type);
    Board().ClearRecord();
    Poc().stTaskParam.ptdPrintType = type;
    Run({Print(1, 2000, 500), Print(2, 2000, 500)}, 2);
    mediaRuns.push_back(corvanetest::StartedRuns(Board().Record(), simreg::kMotorY).size());
  }
  // The one step between the two passes is all that differs.
  EXPECT_EQ(mediaRuns[0], mediaRuns[1] + 1);
  // Each printing move's speed, in the order of the passes (the lines reach the log a little later).
  auto speeds = [this] {
    std::vector<unsigned> out;
    for (const std::string& l : LogTexts(0x1)) {
      unsigned dir = 0, speed = 0, run = 0;
      if (std::sscanf(l.c_str(), "终点：nRunDir = %X，speed = %X,RunLength = %X", &dir, &speed, &run) == 3)
        out.push_back(speed);
    }
    return out;
  };
  ASSERT_TRUE(Eventually([&] { return speeds().size() >= 4; }));
  const auto test = static_cast<unsigned>(Poc().POCXMMtoPulse(100));
  const auto print = static_cast<unsigned>(Poc().POCXMMtoPulse(300));
  EXPECT_EQ(speeds(), (std::vector<unsigned>{test, test, print, print}));
}

// The pass that reaches 100 % steps no media, cleans nothing and makes no return, but its statistics
// are counted.
TEST_F(TestPrintCommandTest, AtOneHundredPercentOnlyTheStatisticsCallRemains) {
  const __PARAMS_PASS_INFO first = Print(1, 2000, 500);
  Run({first, Print(2, 2000, 500)}, 2);
  EXPECT_TRUE(poc_->Errors().empty());
  // The return after a pass toward the end side: back over the pass and the run-ups.
  const std::uint32_t back = corvane::motion::RunLength(
      static_cast<std::uint32_t>(first.nPrintEndPulse - first.nRunOriginPulse + Poc().POCXMMtoPulse(2)),
      false);
  std::size_t returns = 0;
  for (const corvanetest::BoardRun& r : XRuns()) returns += r.towardMin && r.length == back;
  EXPECT_EQ(returns, 1u) << "after the first pass only";
  EXPECT_EQ(Poc().m_nPrintedPass.load(), 2);
  EXPECT_EQ(static_cast<dpfakes::FakeThornby&>(*Poc().m_pThornby).LastPassCount(), 2);
}

}  // namespace
}  // namespace testprintthreads
