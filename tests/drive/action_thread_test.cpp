// The action thread: whole jobs through POCPrintImage on the simulated board (generated print files,
// scaled clock, the test as the scheduler), and the thread alone on records the test writes into the
// pass-record ring, for the commands' rules at the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board_record.h"
#include "common/ini_file.h"
#include "corvane_fixture.h"
#include "drive/job/action_rules.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/pass_record_form.h"
#include "drive/motion/motion_rules.h"
#include "drive/printer_codes.h"
#include "failing_reader.h"
#include "fakes/fake_thornby.h"
#include "support/pass_log.h"
#include "support/prn_file_writer.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace {

namespace fs = std::filesystem;
namespace action = corvane::action;
namespace simreg = boardsim::reg;

// The printer object with its stored statuses and posted errors kept in order.
class TracedPoc : public CCorvanePoc {
 public:
  ~TracedPoc() {
    m_bIsExitSoft.store(1);
    m_ThreadOwner.CloseAndJoin();
  }
  int POCSetPrinterStatus(std::uint32_t status) override {
    {
      std::lock_guard lock(m_);
      if (trace_.empty() || trace_.back() != static_cast<int>(status))
        trace_.push_back(static_cast<int>(status));
    }
    return CCorvanePoc::POCSetPrinterStatus(status);
  }
  std::uint32_t POCSetLastError(std::uint32_t code) override {
    if (code != 0) {
      if (onError) onError(code);
      std::lock_guard lock(m_);
      errors_.push_back(code);
    }
    return CCorvanePoc::POCSetLastError(code);
  }
  // While spying, the write-enable gate as each of three slots the print command calls found it.
  std::uint16_t POCGetHorCombinPrintXDPI() override {
    Spy('h');
    return CCorvanePoc::POCGetHorCombinPrintXDPI();
  }
  double POCYMMtoPulse(double mm, int withAdjust, int gearSet) override {
    Spy('y');
    return CCorvanePoc::POCYMMtoPulse(mm, withAdjust, gearSet);
  }
  std::int32_t POCXMMtoPulse(double mm) override {
    Spy('x');
    return CCorvanePoc::POCXMMtoPulse(mm);
  }
  std::atomic<bool> spying{false};
  std::function<void(std::uint32_t)> onError;  // set before the thread runs
  std::vector<std::string> Gates() {
    std::lock_guard lock(m_);
    return gates_;
  }
  std::vector<int> Trace() {
    std::lock_guard lock(m_);
    return trace_;
  }
  std::vector<std::uint32_t> Errors() {
    std::lock_guard lock(m_);
    return errors_;
  }
  void ClearTrace() {
    std::lock_guard lock(m_);
    trace_.clear();
    errors_.clear();
  }

 private:
  std::mutex m_;  // protects trace_ and errors_
  std::vector<int> trace_;
  std::vector<std::uint32_t> errors_;
  std::vector<std::string> gates_;
  void Spy(char slot) {
    if (!spying.load()) return;
    const int gate = std::atomic_ref<std::int32_t>(m_nWriteEnable).load();
    std::lock_guard lock(m_);
    gates_.push_back(std::string(1, slot) + std::to_string(gate));
  }
};

class ActionTest : public corvanetest::CorvaneTest {
 protected:
  ActionTest() : app_(std::make_unique<ui::Headless>()) {}
  ~ActionTest() override {
    StopScheduler();
    DestroyPoc();
  }

  void SetUp() override {
    poc_ = &MakePoc<TracedPoc>();
    PrepareWholeJobs();
    Poc().m_pThornby = std::make_unique<dpfakes::FakeThornby>();
    PlainPassRecords();
    poc_->m_bIsXRepositionOut.store(1);
    poc_->m_bYRepositionExit.store(1);
    poc_->ClearTrace();
  }
  void TearDown() override {
    if (!HasFailure()) return;
    std::string all;
    for (int level : {LOG_LEVEL_ERROR, 0x20, 0x40, 0x4000})
      for (const std::string& l : LogTexts(level)) all += std::to_string(level) + ": " + l + "\n";
    std::fprintf(stderr, "%s", all.c_str());
  }

  // A print file of width x lines in the machine's colours at 720 dpi.
  void MakeTask(std::uint32_t width, std::uint32_t lines, int passMode) {
    _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(width, lines, Config().wColorNumber);
    h.dwXDpi = h.dwYDpi = 720;
    h.dwPassNum = static_cast<std::uint32_t>(passMode);
    const fs::path path = fs::path(Folder()) / "jobs" / "job.prn";
    fs::create_directories(path.parent_path());
    testsupport::PrnFileWriter writer(1, h);
    writer.WriteWhole(path);
    task_ = __PRINT_TASK_INFO{};
    std::memcpy(task_.byPrnFileHeader, &h, sizeof h);
    task_.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
    task_.stTaskParam.nPassMode = passMode;
    task_.stTaskParam.uiSerialNumber = 71;
    std::snprintf(task_.stTaskParam.szPrnFilePath, sizeof task_.stTaskParam.szPrnFilePath, "%s",
                  path.c_str());
  }

  // The scheduler's side of the end of a job: 6 → 7, 22 → the next copy, 26 → the next cycle task.
  // holdDone keeps 6 standing until cleared.
  void StartScheduler() {
    StopScheduler();
    stop_.store(false);
    scheduler_ = std::thread([this] {
      while (!stop_.load()) {
        const std::uint32_t s = poc_->POCGetPrinterStatus();
        if (s == PRINTER_STATUS_JOB_DONE && !holdDone_.load()) {
          poc_->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
        } else if (s == PRINTER_STATUS_COPY_DONE && poc_->m_bIsEndActionProcessThread.load() == 1) {
          ++task_.stTaskParam.nReCurPrintTimes;
          starts_ += poc_->POCPrintImage(&task_);
        } else if (s == PRINTER_STATUS_PAGE_DONE && poc_->m_bIsEndActionProcessThread.load() == 1) {
          ++task_.stTaskParam.dwCyclePrintCurPrintTimes;
          task_.stTaskParam.nReCurPrintTimes = 1;
          starts_ += poc_->POCPrintImage(&task_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void StopScheduler() {
    stop_.store(true);
    if (scheduler_.joinable()) scheduler_.join();
  }
  bool Idle() {
    CCorvanePoc& p = *poc_;
    return p.m_bIsEndReadDataProcessThread.load() == 1 && p.m_bIsEndDataProcessThread.load() == 1 &&
           p.m_bIsEndWriteDataThread.load() == 1 && p.m_bIsEndActionProcessThread.load() == 1 &&
           p.POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }
  // Starts the task and plays the scheduler until the printer is ready again.
  void RunJob() {
    StartScheduler();
    ASSERT_EQ(poc_->POCPrintImage(&task_), 1) << poc_->POCGetLastError();
    ASSERT_TRUE(Eventually([&] { return Idle() && poc_->m_bJobActive.load() == 0; }));
    StopScheduler();
  }

  // ----- The thread alone on records the test writes.
  void StartThreadAlone() {
    CCorvanePoc& p = *poc_;
    ASSERT_EQ(p.m_PassParamPool.Init(corvane::job::kPassRecordRingBytes), 1);
    p.m_bIsEndDataProcessThread.store(0);  // the writer of the ring is the test
    p.nTotalPasses.store(10);
    p.m_nPassesWritten.store(1000);  // every block counts as on the board
    p.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    p.CreateThreadNormalPrintActionProcess();
  }
  void Feed(__PARAMS_PASS_INFO r) {
    std::vector<std::int32_t> shifts(Config().stVersionManagerParam.dwChannelCount, 0);
    r.nChannelShift = shifts.data();
    ASSERT_EQ(poc_->POCWritePassParamBlock(&r, corvane::job::kPassRecordRingBytes), 1);
  }
  static __PARAMS_PASS_INFO Record(int command, int pass = 0) {
    __PARAMS_PASS_INFO r;
    r.nCommand = command;
    r.nPassIndex = pass;
    return r;
  }
  // A pass toward the end side over [origin, end] pulses, starting at the raster start.
  // A pass over columns raster units from start, its positions the same place in pulses.
  __PARAMS_PASS_INFO PrintRecord(int pass, int direction, std::int32_t start, std::uint32_t columns = 200) {
    __PARAMS_PASS_INFO r = Record(COMMAND_PRINT, pass);
    r.wDirection = static_cast<std::int16_t>(direction);
    r.nDataStartOptic = start;
    r.nFireLen = columns;
    r.nPrintOriginPulse = poc_->POCXOptictoPulse(start);
    r.nPrintEndPulse = poc_->POCXOptictoPulse(start + static_cast<std::int32_t>(columns));
    r.nRunOriginPulse = r.nPrintOriginPulse;
    r.nRunEndPulse = r.nPrintEndPulse;
    r.nDataLength = 4096;
    return r;
  }
  // Feeds the records, then waits until the thread has ended them (taking a completed job as the
  // scheduler does).
  void RunAlone(const std::vector<__PARAMS_PASS_INFO>& records, int totalPasses = 10) {
    StartThreadAlone();
    poc_->nTotalPasses.store(totalPasses);
    for (const __PARAMS_PASS_INFO& r : records) Feed(r);
    EndFeed();
    // Pumping: a message box of the thread waits for the UI thread.
    ASSERT_TRUE(Face().RunUntil(
        [&] {
          if (poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE)
            poc_->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
          return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY;
        },
        std::chrono::seconds(30)));
  }
  std::size_t LogsStartingWith(int level, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& l : LogTexts(level)) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Carriage raster reads (latches) among the first n actions of the board record.
  std::size_t Latches(std::size_t n) {
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(n, record.size()); ++i)
      count += record[i].kind == boardsim::HostAction::Kind::kRegisterWrite &&
               record[i].reg == simreg::kLatch && (record[i].value & 1) != 0;
    return count;
  }
  // The writer is done: the thread may leave once it has run what is in the ring.
  void EndFeed() { poc_->m_bIsEndDataProcessThread.store(1); }
  bool ThreadEnded() { return poc_->m_bIsEndActionProcessThread.load() == 1; }
  std::size_t InHistory(std::uint32_t code) {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < poc_->POCGetErrorHistorySize(); ++i) {
      std::uint32_t c = 0;
      n += poc_->POCGetErrorHistoryEntry(i, &c) == 1 && c == code;
    }
    return n;
  }
  std::vector<corvanetest::BoardRun> XRuns() {
    return corvanetest::StartedRuns(Board().Record(), simreg::kMotorX);
  }
  std::vector<corvanetest::BoardRun> YRuns() {
    return corvanetest::StartedRuns(Board().Record(), simreg::kMotorY);
  }
  // Started Z runs on either board.
  std::vector<corvanetest::BoardRun> ZRuns() {
    std::vector<corvanetest::BoardRun> z = corvanetest::StartedRuns(Board().Record(), simreg::kMotorZMain);
    for (const corvanetest::BoardRun& r : corvanetest::StartedRuns(Board().Record(), simreg::kMotorZHead))
      z.push_back(r);
    return z;
  }
  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }

  ui::Application app_;
  TracedPoc* poc_ = nullptr;
  __PRINT_TASK_INFO task_;
  std::thread scheduler_;
  std::atomic<bool> stop_{true}, holdDone_{false};
  std::atomic<int> starts_{0};
};

using Trace = std::vector<int>;

// A print file served from memory whose one row read, the holdAt-th, takes holdFor of wall time.
class StallingReader : public corvanetest::FailingReader {
 public:
  int holdAt = 0;
  std::chrono::milliseconds holdFor{0};
  int ReadColorRow(int line, void* dst, int colour) override {
    if (++reads_ == holdAt) std::this_thread::sleep_for(holdFor);
    return FailingReader::ReadColorRow(line, dst, colour);
  }

 private:
  std::atomic<int> reads_{0};
};

// ----- Whole jobs: the final-status table.

TEST_F(ActionTest, ACompleteJobEndsSixSevenOneWithEveryPassPrinted) {
  MakeTask(1200, 600, 1);
  RunJob();
  EXPECT_EQ(poc_->Trace(), (Trace{2, 6, 7, 1}));
  EXPECT_TRUE(poc_->Errors().empty());
  EXPECT_GT(poc_->m_nPrintedPass.load(), 0);
  EXPECT_EQ(poc_->m_nPrintedPass.load(), poc_->nTotalPasses.load());
  EXPECT_FLOAT_EQ(std::atomic_ref<float>(poc_->stPocPrintParam.fPrintProgress).load(), 100.0f);
  EXPECT_EQ(poc_->m_bFirstPassPrinted.load(), 1);
  EXPECT_EQ(std::atomic_ref<std::int32_t>(poc_->m_nWriteEnable).load(), 1);
}

TEST_F(ActionTest, StatusSixHoldsTheJobUntilSevenOrTheLinkGoes) {
  MakeTask(600, 300, 1);
  holdDone_.store(true);
  StartScheduler();
  ASSERT_EQ(poc_->POCPrintImage(&task_), 1);
  ASSERT_TRUE(Eventually([&] { return poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 5 s of process time
  EXPECT_EQ(poc_->POCGetPrinterStatus(), PRINTER_STATUS_JOB_DONE);
  EXPECT_EQ(poc_->m_bIsEndActionProcessThread.load(), 0);
  EXPECT_EQ(poc_->m_bJobActive.load(), 1);
  // Nobody can take the job over once the link is gone (the main window waits for the threads).
  poc_->POCSetInitPrinterStatus(0);
  ASSERT_TRUE(
      Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  StopScheduler();
  EXPECT_EQ(poc_->Trace(), (Trace{2, 6, 1}));
}

TEST_F(ActionTest, RepeatCopiesAndCycleTasksEndWithTheirOwnStatus) {
  struct Row {
    const char* name;
    int copies;
    std::uint32_t cycles;
    Trace trace;
  };
  const Row rows[] = {
      {"three copies", 3, 1, {2, 22, 2, 22, 2, 6, 7, 1}},
      {"a cycle of two", 1, 2, {2, 26, 2, 6, 7, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MakeTask(600, 300, 1);
    task_.stTaskParam.nRePrintCopys = r.copies;
    task_.stTaskParam.dwCyclePrintPrintCopys = r.cycles;
    poc_->ClearTrace();
    RunJob();
    EXPECT_EQ(poc_->Trace(), r.trace);
    EXPECT_TRUE(poc_->Errors().empty());
  }
}

TEST_F(ActionTest, ACancelEndsFiveThenOneAlsoDuringARepeatCopy) {
  struct Row {
    const char* name;
    int copies, cancelAtPass;
    Trace trace;
  };
  const Row rows[] = {
      {"one copy", 1, 2, {2, 5, 1}},
      {"the second of three copies", 3, -1, {2, 22, 2, 5, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MakeTask(600, 1800, 2);  // more passes than the cancel waits for
    task_.stTaskParam.nRePrintCopys = r.copies;
    poc_->ClearTrace();
    StartScheduler();
    ASSERT_EQ(poc_->POCPrintImage(&task_), 1);
    if (r.cancelAtPass > 0) {
      ASSERT_TRUE(Eventually([&] { return poc_->m_nPrintedPass.load() >= r.cancelAtPass; }));
    } else {
      // The second copy's own first pass: its job start cleared the flag before its threads started.
      ASSERT_TRUE(Eventually([&] {
        return poc_->Trace().size() >= 3 && poc_->m_bIsEndActionProcessThread.load() == 0 &&
               poc_->m_bFirstPassPrinted.load() == 1;
      }));
    }
    poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    ASSERT_TRUE(Eventually([&] { return Idle(); }));
    StopScheduler();
    EXPECT_EQ(poc_->Trace(), r.trace);
    EXPECT_TRUE(poc_->Errors().empty());
  }
}

TEST_F(ActionTest, AFailedBoardWriteEndsFourThenOneAndTheNextJobPrints) {
  MakeTask(600, 300, 1);
  Board().InjectFault(boardsim::Fault::kBulkFail, 5);
  RunJob();
  // Posted once: the transfer's five failures, not again by the write thread.
  EXPECT_EQ(poc_->Trace(), (Trace{2, 4, 1}));
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10008}));
  poc_->ClearTrace();
  RunJob();
  EXPECT_EQ(poc_->Trace(), (Trace{2, 6, 7, 1}));
}

// Machine type 12: a tripped Z limit holds the passes while the Z guard steps the axis clear; the job
// prints on once the limit clears.
TEST_F(ActionTest, ATrippedZLimitHoldsThePassesOfATypeTwelveJobUntilItClears) {
  Config().nSpecialPrinterType = 12;
  poc_->m_wZMotorLocation.store(1);  // Z on the main board, its limits the main board's inputs
  Config().dbJogDistance = 0.05;
  poc_->m_bIsZAxisMoveMent.store(1);
  poc_->CreateThreadZAxisMoveMent();
  // The Z limit's second input (the second table-limit bit of the inputs word).
  Board().SetInputBits(simreg::kInputs, simreg::kTableLimit2Bit, true);
  MakeTask(600, 600, 1);
  StartScheduler();
  ASSERT_EQ(poc_->POCPrintImage(&task_), 1);
  // The print command has stopped the media and handed the axis over: the guard steps Z.
  ASSERT_TRUE(Eventually([&] { return poc_->m_nZHandOver.load() == 2; }));
  ASSERT_TRUE(Eventually([&] { return !ZRuns().empty(); }));
  // The guard looks at the limit in its own steps: the first passes may print before its first look.
  const int held = poc_->m_nPrintedPass.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(poc_->m_nPrintedPass.load(), held);
  EXPECT_EQ(poc_->POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  Board().SetInputBits(simreg::kInputs, simreg::kTableLimit2Bit, false);
  ASSERT_TRUE(Eventually([&] { return Idle() && poc_->m_bJobActive.load() == 0; }));
  StopScheduler();
  EXPECT_EQ(poc_->Trace(), (Trace{2, 6, 7, 1}));
  EXPECT_TRUE(poc_->Errors().empty());
  EXPECT_EQ(poc_->m_nPrintedPass.load(), poc_->nTotalPasses.load());
  EXPECT_EQ(poc_->m_nZHandOver.load(), 0);
}

// ----- The loop, on records the test writes.

TEST_F(ActionTest, ABadBlockEndsTheJobWith10011) {
  StartThreadAlone();
  Feed(Record(COMMAND_BEGIN));
  const std::uint32_t bad[2] = {0x2222, 8};
  poc_->m_PassParamPool.DataWrite(reinterpret_cast<const std::uint8_t*>(bad), sizeof bad);
  EndFeed();
  ASSERT_TRUE(
      Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  EXPECT_EQ(poc_->Trace(), (Trace{2, 4, 1}));
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10011}));
}

TEST_F(ActionTest, UnknownCommandsAreSkipped) {
  StartThreadAlone();
  Feed(Record(COMMAND_BEGIN));
  Feed(Record(16));
  Feed(Record(3));
  Feed(Record(COMMAND_END, 1));
  EndFeed();
  ASSERT_TRUE(Eventually([&] { return poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE; }));
  poc_->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
  ASSERT_TRUE(
      Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  EXPECT_TRUE(poc_->Errors().empty());
}

TEST_F(ActionTest, AShortBreakHoldsTheJobAndEndsItWith10034WhenTheStatusLeavesTwo) {
  StartThreadAlone();
  poc_->POCSetUSBStatus(2);
  Feed(Record(COMMAND_BEGIN));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(poc_->m_bIsEndActionProcessThread.load(), 0);
  EXPECT_EQ(poc_->POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  EXPECT_TRUE(poc_->Errors().empty());
  poc_->POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
  EndFeed();
  ASSERT_TRUE(
      Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10034}));
  EXPECT_EQ(poc_->Trace(), (Trace{2, 3, 4, 1}));
}

// ----- Pure rules.

TEST(ActionRules, FinalStatusTable) {
  struct Row {
    action::FinalInput in;
    action::FinalState out;
  };
  const Row rows[] = {
      {{false, false, 0, 0, 1, false}, {1, 0, true}},   {{true, false, 0, 0, 1, false}, {22, 1, true}},
      {{true, false, 0, 0, 0, false}, {22, 0, true}},   {{true, false, 2, 0, 1, false}, {22, 0, true}},
      {{true, false, 17, 1, 0, false}, {22, 1, false}}, {{true, false, 17, 0, 1, false}, {22, 1, false}},
      {{true, false, 0, 0, 1, true}, {1, 0, true}},     {{false, true, 0, 0, 1, false}, {26, 1, true}},
      {{false, true, 17, 0, 1, false}, {26, 0, true}},  {{false, true, 0, 0, 1, true}, {1, 0, true}},
      {{false, false, 17, 0, 1, false}, {1, 0, false}},
  };
  for (const Row& r : rows) EXPECT_EQ(action::FinalStatusOf(r.in), r.out);
  // Type 18 never repeats; a cycle due or switched on wins over the end.
  EXPECT_EQ(action::DecideJobEnd({18, 3, 1, 1, 1, false}), action::JobEnd::kComplete);
  EXPECT_EQ(action::DecideJobEnd({0, 3, 1, 1, 1, false}), action::JobEnd::kRepeat);
  EXPECT_EQ(action::DecideJobEnd({0, 3, 3, 2, 1, false}), action::JobEnd::kCycle);
  EXPECT_EQ(action::DecideJobEnd({0, 1, 1, 1, 1, true}), action::JobEnd::kCycle);
}

TEST(ActionRules, WhiteReturnLength) {
  struct Row {
    std::int64_t R, q, H;
    bool hasOffset;
    std::int64_t O;
    int resolution;
    double L;
  };
  const Row rows[] = {
      {100, 2, 10, false, 0, 720, 10},  // n = 50, n mod H = 0: one band
      {106, 2, 10, false, 0, 720, 17},  // n = 53: 2H - 3
      {107, 2, 10, false, 0, 720, 18},  // a remainder adds a row
      {106, 2, 10, true, 4, 720, 21},   // O + 2H - 3
      {106, 2, 10, false, 0, 400, 19},  // 180 and 400 add two rows
      {106, 2, 0, false, 0, 720, 0},    // no band: nothing to take back
      {106, 2, 0, true, 5, 180, 7},     // no band: the offset alone
      {106, 0, 10, false, 0, 720, 14},  // a divisor of 0 counts the rows whole: n = 106
  };
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(action::WhiteReturnRows(r.R, r.q, r.H, r.hasOffset, r.O, r.resolution), r.L)
        << r.R << "/" << r.q << " H " << r.H;
}

TEST(ActionRules, StartCheckExpectedTimeAndCompletionTally) {
  // Exactly at the start is beyond it in both directions.
  EXPECT_FALSE(action::CarriageBeforeStart(true, 500, 500));
  EXPECT_FALSE(action::CarriageBeforeStart(false, 500, 500));
  EXPECT_TRUE(action::CarriageBeforeStart(true, 499, 500));
  EXPECT_TRUE(action::CarriageBeforeStart(false, 501, 500));
  // A resolution or a speed of 0 waits nothing (it divided by 0 before).
  EXPECT_EQ(action::ExpectedPassMs(7200, 720, 254), 1000);
  EXPECT_EQ(action::ExpectedPassMs(7200, 0, 254), 0);
  EXPECT_EQ(action::ExpectedPassMs(7200, 720, 0), 0);
  // Three standing readings, or 150 once the counter read 0.
  action::CompletionTally t;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(t.Reading(5, true));
  EXPECT_TRUE(t.Reading(5, true));
  action::CompletionTally z;
  for (int i = 0; i < 150; ++i) EXPECT_FALSE(z.Reading(0, true));
  EXPECT_TRUE(z.Reading(0, true));
}

TEST(ActionRules, RotaryLayerVerdictSpeedAndRun) {
  // Printed once every column is fired, never beyond what was sent.
  EXPECT_TRUE(action::RotaryLayerPrinted(300, 300, 300));
  EXPECT_FALSE(action::RotaryLayerPrinted(300, 299, 1000));
  EXPECT_FALSE(action::RotaryLayerPrinted(300, 400, 350));
  // One step per turn time; no turn time gives no speed rather than an endless one.
  EXPECT_NEAR(action::RotaryStepSpeed(2.0, 100 / 3.141592, 1, 50), 1.0, 1e-9);
  EXPECT_EQ(action::RotaryStepSpeed(2.0, 0, 1, 50), 0);
  EXPECT_EQ(action::RotaryStepSpeed(2.0, 20, 1, 0), 0);
  // The run-up, then a step for each pass of the layer and two more; a repeat of 0 divides nothing.
  EXPECT_EQ(action::RotaryRunPulses(100, 10, 1, 50.5), 100 + 606);
  EXPECT_EQ(action::RotaryRunPulses(100, 10, 2, 50), 100 + 350);
  EXPECT_EQ(action::RotaryRunPulses(100, 10, 0, 50), 100 + 600);
}

// ----- The print command.

TEST_F(ActionTest, TheGateIsOpenWhileTheDataWaitAndThePassRunAndClosedBetween) {
  poc_->m_nPassesWritten.store(0);
  std::atomic_ref<std::int32_t>(poc_->m_nWriteEnable).store(0);
  __PARAMS_PASS_INFO p = PrintRecord(1, 1, 100, 7200);
  p.bOneDirection = 1;
  p.bYMove = 1;
  p.nYMovePulse = 400;
  StartThreadAlone();
  poc_->m_nPassesWritten.store(0);
  poc_->spying.store(true);
  Feed(p);
  // Waiting for its data, the pass opens the gate so that the data can come.
  ASSERT_TRUE(Eventually([&] { return std::atomic_ref<std::int32_t>(poc_->m_nWriteEnable).load() == 1; }));
  poc_->m_nPassesWritten.store(1);
  // Up to the return after the pass (its speed read with the gate closed).
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> g = poc_->Gates();
    const auto y = std::find(g.begin(), g.end(), "y1");
    return y != g.end() && std::find(y, g.end(), "x0") != g.end();
  }));
  poc_->spying.store(false);
  Feed(Record(COMMAND_END, 1));
  EndFeed();
  ASSERT_TRUE(Eventually([&] {
    if (poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE) poc_->POCSetPrinterStatus(7);
    return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }));
  const std::vector<std::string> g = poc_->Gates();
  std::string all;
  for (const std::string& e : g) all += e + " ";
  // Closed once the data is there (the pass parameters), open through the printing move (the media
  // advance after it), closed after the end signal (the return's speed); the printing move's own speed
  // is read closed, before the gate opens.
  const auto h = std::find(g.begin(), g.end(), "h0");
  ASSERT_NE(h, g.end()) << all;
  EXPECT_EQ(std::find(g.begin(), h, "h1"), h) << all;
  const auto y = std::find(h, g.end(), "y1");
  ASSERT_NE(y, g.end()) << all;
  EXPECT_EQ(std::count(h, y, "x1"), 0) << all;
  EXPECT_NE(std::find(h, y, "x0"), y) << all;
  EXPECT_NE(std::find(y, g.end(), "x0"), g.end()) << all;
  EXPECT_EQ(std::atomic_ref<std::int32_t>(poc_->m_nWriteEnable).load(), 1);  // left open
}

TEST_F(ActionTest, ACarriageExactlyAtTheStartFailsTheCheckInBothDirections) {
  for (int direction : {1, 0}) {
    SCOPED_TRACE(direction == 1 ? "toward the end side" : "toward the origin side");
    SetUp();
    Board().ClearRecord();
    std::atomic<std::size_t> atError{0};
    poc_->onError = [&](std::uint32_t) { atError.store(Board().Record().size()); };
    RunAlone({PrintRecord(1, direction, 0)});  // the carriage stands at raster 0
    EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10006}));
    EXPECT_EQ(poc_->Trace(), (Trace{2, 4, 1}));
    EXPECT_EQ(Latches(atError.load()), 1u + 5u);  // the raster before the check, then five readings
  }
  // One raster unit before the start passes.
  SetUp();
  RunAlone({PrintRecord(1, 1, 1), Record(COMMAND_END, 1)});
  EXPECT_TRUE(poc_->Errors().empty());
}

TEST_F(ActionTest, TheCompletionWaitTalliesStandingReadingsAndThenTheDistanceDecides) {
  // A counter held at 0: 150 readings 20 ms apart, then the carriage's travel passes the pass.
  Board().InjectFault(boardsim::Fault::kNoColumns);
  const std::uint64_t t0 = platform::clock::TickCount64();
  RunAlone({PrintRecord(1, 1, 100), Record(COMMAND_END, 1)});
  EXPECT_GE(platform::clock::TickCount64() - t0, 150u * 20u);
  EXPECT_TRUE(poc_->Errors().empty());
  ASSERT_TRUE(WaitForLog(0x4000, "结束正常打印运动线程!"));
  std::size_t byDistance = 0;
  for (const std::string& l : LogTexts(1))
    byDistance += l.rfind("动作处理,未打印足够列数，但光栅满足条件", 0) == 0;
  EXPECT_EQ(byDistance, 1u);
  EXPECT_EQ(poc_->m_nPrintedPass.load(), 1);
  // A carriage stopped short by its limit switch: the columns are not all fired, the travel is short.
  SetUp();
  Board().SetLimits(boardsim::MotorId::kX, {0, poc_->POCXOptictoPulse(200), 0, true});
  RunAlone({PrintRecord(1, 1, 100), Record(COMMAND_END, 1)});
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10007}));
  EXPECT_EQ(poc_->Trace(), (Trace{2, 4, 1}));
}

TEST_F(ActionTest, TheLastPassSkipsTheReturnAndTheAutoClean) {
  struct Row {
    int total;
  };
  for (const Row r : {Row{1}, Row{2}}) {
    SCOPED_TRACE(r.total);
    SetUp();
    // Auto-clean after every pass, on the last pass only (a clean would move the carriage too).
    Config().bAutoCleanEnable = r.total == 1 ? 1 : 0;
    Config().nCleaningPrintIntervalMode = 0;
    Config().wCleaningPrintCountInterval = 1;
    __PARAMS_PASS_INFO p = PrintRecord(1, 1, 100);
    p.bOneDirection = 1;
    RunAlone({p, Record(COMMAND_END, 1)}, r.total);
    ASSERT_TRUE(WaitForLog(0x4000, "结束正常打印运动线程!", static_cast<std::size_t>(r.total)));
    EXPECT_EQ(LogsStartingWith(1, "动作处理,回车"), r.total == 1 ? 0u : 1u);
  }
}

TEST_F(ActionTest, AMediaLimitStopAfterThePassEndsTheJobWith10040) {
  Board().SetLimits(boardsim::MotorId::kY, {0, 2000, 1000, true});
  __PARAMS_PASS_INFO p = PrintRecord(1, 1, 100);
  p.bYMove = 1;
  p.nYMovePulse = 5000;
  RunAlone({p, Record(COMMAND_END, 1)});
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10040}));
  EXPECT_EQ(poc_->Trace(), (Trace{2, 4, 1}));
}

TEST_F(ActionTest, ANetworkBoardsDataMismatchEndsTheJobWithOneMessageBox) {
  struct Row {
    bool length, sum;
    std::uint32_t code;
    const char* text;
  };
  for (const Row& r :
       {Row{true, false, 10050, "打印数据长度出错！"}, Row{false, true, 10051, "打印数据CRC出错！"}}) {
    SCOPED_TRACE(r.code);
    SetUp();
    Config().nCommunicationType = 1;  // the network port, switched after start-up
    Board().SetOpticalMismatch(r.length, r.sum);
    const std::size_t boxes = Face().MessageBoxes().size();
    Face().AnswerMessageBox(ui::IDOK, r.text);
    RunAlone({PrintRecord(1, 1, 100), PrintRecord(2, 1, 100), Record(COMMAND_END, 2)});
    EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{r.code}));
    EXPECT_EQ(Face().MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(poc_->m_nPrintedPass.load(), 0);
  }
  EXPECT_TRUE(Face().Failures().empty());
}

TEST_F(ActionTest, ThePowerFailureRecordFollowsThePassesAndTheEnd) {
  Config().nPowerFailureRecoveryPrintingMode = 1;
  StartThreadAlone();
  Feed(PrintRecord(1, 1, 100));
  ASSERT_TRUE(Eventually([&] { return poc_->m_nPrintedPass.load() == 1; }));
  int pass = 0, status = 0, paper = -1;
  ASSERT_TRUE(Eventually([&] {
    return poc_->POCReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &paper) == 1 &&
           pass == 1;
  }));
  EXPECT_EQ(status, 2);
  Feed(Record(COMMAND_END, 1));
  EndFeed();
  ASSERT_TRUE(Eventually([&] { return poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE; }));
  ASSERT_TRUE(Eventually([&] {
    return poc_->POCReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &paper) == 1 &&
           status == 6;
  }));
  EXPECT_EQ(pass, 1);
  poc_->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
  ASSERT_TRUE(
      Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
}

// ----- Skip-blank.

TEST_F(ActionTest, SmallSkipBlanksEvenTheirStepsAndANegativeOneRunsBack) {
  std::vector<__PARAMS_PASS_INFO> records;
  for (int steps : {7, 5, -3, 6}) {
    __PARAMS_PASS_INFO r = Record(COMMAND_SMALL_JUMPWHITE, 1);
    r.nYMovePulse = steps;
    records.push_back(r);
  }
  StartThreadAlone();
  Board().ClearRecord();
  for (const auto& r : records) Feed(r);
  Feed(Record(COMMAND_END, 1));
  EndFeed();
  ASSERT_TRUE(Eventually([&] {
    if (poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE) poc_->POCSetPrinterStatus(7);
    return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }));
  const std::vector<corvanetest::BoardEvent> runs =
      corvanetest::RunEvents(Board().Record(), simreg::kMotorY, "y");
  std::vector<std::string> texts;
  for (const auto& e : runs) texts.push_back(e.text);
  ASSERT_GE(texts.size(), 4u);
  // 7 → 8 (accumulator 1), 5 → 4 (back to 0), −3 → 2 against the media direction, 6 as it is; the
  // board's runs carry two pulses more.
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"y(0,10)", "y(0,6)", "y(1,4)", "y(0,8)"}));
}

TEST_F(ActionTest, LeavingASkipBlankRechecksTheCarriageAtTheNextPrint) {
  StartThreadAlone();
  Feed(Record(COMMAND_IN_JUMPWHITE, 1));
  Feed(Record(COMMAND_OUT_JUMPWHITE, 3));
  ASSERT_TRUE(Eventually([&] { return poc_->m_nPrintedPass.load() == 3; }));
  EXPECT_EQ(poc_->m_bJumpWhiteMoveXPending.load(), 1);
  EXPECT_FLOAT_EQ(std::atomic_ref<float>(poc_->stPocPrintParam.fPrintProgress).load(), 30.0f);
  Feed(PrintRecord(4, 1, 100));
  ASSERT_TRUE(Eventually([&] { return poc_->m_nPrintedPass.load() == 4; }));
  EXPECT_EQ(poc_->m_bJumpWhiteMoveXPending.load(), 0);  // the last-pass carriage check took it
  Feed(Record(COMMAND_END, 4));
  EndFeed();
  ASSERT_TRUE(Eventually([&] {
    if (poc_->POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE) poc_->POCSetPrinterStatus(7);
    return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }));
}

// ----- The begin command.

// Which preparation threads a begin command starts, read from what each real one does on the board:
// the carriage return runs the carriage home before anything else moves it, the reference run drives
// the media without end, the positioning logs its target, the spitting logs at the spitting position
// (or that it is not there), the height positioning runs Z, and the type-2 action switches output 7.
TEST_F(ActionTest, TheBeginCommandStartsThePreparationThreadsOfItsMachine) {
  struct Row {
    int type;
    std::uint16_t boards;
    bool yMargin;
    int lifting;
    bool secondCopy;
    std::vector<std::string> marks;  // sorted
  };
  const Row rows[] = {
      {0, 0, false, 0, false, {"spit"}},
      {0, 0, true, 0, false, {"spit", "y-positioning", "y-reference"}},
      {0, 0, false, 1, false, {"spit", "z"}},
      {0, 0, true, 1, true, {"y-positioning", "y-reference"}},  // a second copy: no spitting, no Z
      {2, 0, true, 0, false, {"output-7", "spit", "y-positioning", "y-reference"}},
      {1, 0x103, true, 0, false, {"spit", "x-back", "y-positioning", "y-reference"}},
      {15, 0, true, 0, false, {"spit", "y-positioning"}},  // its table run is the job start's
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("type " + std::to_string(r.type) + (r.secondCopy ? ", second copy" : ""));
    SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = r.type;
    c.wBoardsType = r.boards;
    c.bYMarginWidthShowEnable = r.yMargin ? 1 : 0;
    c.bBackPrintCtrlShowEnable = 0;
    c.nYLocateMode = 0;
    poc_->bJobYMarginEnable = r.yMargin ? 1 : 0;
    poc_->dbJobYMargin = 10;
    c.nLiftingMode = r.lifting;
    c.dbZFlashPosition = 0;  // the spitting leaves Z alone
    c.nIsFlashBeforePrintMode = 1;
    c.nInkStackType = 0;
    c.uiFlashPoPosition = 80;
    poc_->stTaskParam.nRePrintCopys = 1;
    poc_->m_bSkipFlashBeforePrint.store(r.secondCopy ? 1 : 0);
    // The carriage away from home, the first move further away still.
    ASSERT_EQ(poc_->POCMotorXRunLen(0, static_cast<std::uint32_t>(poc_->POCXOptictoPulse(1000)), 20000, 0, 0),
              0);
    ASSERT_EQ(poc_->POCWaitMotoStop(0, 20), 0);
    __PARAMS_PASS_INFO begin = Record(COMMAND_BEGIN);
    begin.nPrintOriginPulse = begin.nPrintEndPulse = poc_->POCXOptictoPulse(5000);
    const std::size_t spits = LogsStartingWith(LOG_LEVEL_PROGRESS, "打印前闪喷 开墨泵") +
                              LogsStartingWith(LOG_LEVEL_PROGRESS, "不在闪喷位");
    const std::size_t targets = LogsStartingWith(0x20, "当前PASS数=");
    const std::size_t moved = LogsStartingWith(1, "动作处理,首次移动小车当前光栅");
    Board().ClearRecord();
    StartThreadAlone();
    Feed(begin);
    // What the preparations did up to the first move (the parking homes Z too).
    ASSERT_TRUE(Eventually([&] { return LogsStartingWith(1, "动作处理,首次移动小车当前光栅") > moved; }));
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::vector<std::string> marks;
    const std::vector<corvanetest::BoardRun> x = corvanetest::StartedRuns(record, simreg::kMotorX);
    if (!x.empty() && x.front().towardMin) marks.push_back("x-back");
    for (const corvanetest::BoardRun& y : corvanetest::StartedRuns(record, simreg::kMotorY))
      if (y.length == 0xFFFFFFFFu) {
        marks.push_back("y-reference");
        break;
      }
    if (LogsStartingWith(0x20, "当前PASS数=") > targets) marks.push_back("y-positioning");
    if (LogsStartingWith(LOG_LEVEL_PROGRESS, "打印前闪喷 开墨泵") +
            LogsStartingWith(LOG_LEVEL_PROGRESS, "不在闪喷位") >
        spits)
      marks.push_back("spit");
    if (!corvanetest::StartedRuns(record, simreg::kMotorZMain).empty() ||
        !corvanetest::StartedRuns(record, simreg::kMotorZHead).empty())
      marks.push_back("z");
    for (const boardsim::HostAction& a : record)
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == simreg::kOutputs &&
          (a.value & (1u << 7)) != 0) {
        marks.push_back("output-7");
        break;
      }
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, r.marks);
    // Every thread cleared its own flag.
    ASSERT_TRUE(Eventually([&] {
      return poc_->m_bYPositioningBusy.load() + poc_->m_bYRepositionBeforePrintBusy.load() +
                 poc_->m_bIsZPositioning.load() + poc_->m_bXBackToOriginBusy.load() +
                 poc_->m_bFlashBeforePrintBusy.load() ==
             0;
    }));
    poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    EndFeed();
    ASSERT_TRUE(
        Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
    EXPECT_TRUE(poc_->Errors().empty());
  }
}

TEST_F(ActionTest, ASecondCopyDoesNotSpitBeforePrinting) {
  Config().nIsFlashBeforePrintMode = 1;
  Config().uiFlashPoPosition = 80;  // the spitting moves the carriage there first
  std::size_t runs[2] = {};
  for (int copy : {1, 2}) {
    SetUp();
    Config().nIsFlashBeforePrintMode = 1;
    Config().uiFlashPoPosition = 80;
    poc_->m_bSkipFlashBeforePrint.store(copy == 2 ? 1 : 0);
    StartThreadAlone();
    Board().ClearRecord();
    Feed(Record(COMMAND_BEGIN));
    ASSERT_TRUE(Eventually([&] {
      return LogsStartingWith(1, "动作处理,首次移动小车当前光栅") == static_cast<std::size_t>(copy);
    }));
    poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    EndFeed();
    ASSERT_TRUE(
        Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
    for (const corvanetest::BoardRun& run : XRuns()) runs[copy - 1] += run.towardMin ? 0 : 1;
  }
  EXPECT_GT(runs[0], runs[1]);
}

TEST_F(ActionTest, StationMachinesMoveFirstToTheEndSideOnlyFromBeyondTheRunUp) {
  std::size_t moves = 0;
  for (int type : {5, 13, 15}) {
    for (bool beyond : {true, false}) {
      SCOPED_TRACE("type " + std::to_string(type) + (beyond ? ", carriage beyond the run-up" : ", inside"));
      SetUp();
      Config().nSpecialPrinterType = type;
      Config().nPrinterOriginPos = 0;
      // The table at its reference end: the table run leaves it, and its origin search ends at the
      // far limit of the media axis (the front side's origin).
      Config().nYMotoDirectionPol = 0;
      ASSERT_EQ(poc_->POCMotorYRunLen(1, 0xFFFFFFFFu, 50000, 0, 0, 0), 0);
      ASSERT_EQ(poc_->POCWaitMotoStop(1, 100), 0);
      __PARAMS_PASS_INFO begin = Record(COMMAND_BEGIN);
      begin.nJobDirectionMode = 0;  // the end side
      begin.nPrintOriginPulse = 20000;
      begin.nPrintEndPulse = beyond ? 30000 : 0;
      StartThreadAlone();
      Board().ClearRecord();
      Feed(begin);
      const std::size_t want = ++moves;
      ASSERT_TRUE(Eventually([&] { return LogsStartingWith(1, "动作处理,首次移动小车当前光栅") == want; }));
      const std::vector<corvanetest::BoardRun> x = XRuns();
      poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
      EndFeed();
      ASSERT_TRUE(
          Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
      std::size_t away = 0;
      for (const corvanetest::BoardRun& run : x) away += run.towardMin ? 0 : 1;
      EXPECT_EQ(away, beyond ? 1u : 0u);
    }
  }
}

// The double station homes its table after each group of cycle tasks, not between them.
TEST_F(ActionTest, TheDoubleStationHomesItsTableAfterEachGroupOfCycleTasks) {
  struct Row {
    std::uint32_t group, cycle;
    bool homes;
  };
  for (const Row r : {Row{2, 4, true}, Row{2, 3, false}, Row{0, 2, false}}) {
    SCOPED_TRACE("group " + std::to_string(r.group) + ", cycle " + std::to_string(r.cycle));
    SetUp();
    Config().nSpecialPrinterType = 15;
    Config().stSignalPrintParam.nRunMesaMachineMode = 1;
    Config().nIPrintEndYRepositionMode = 0;
    poc_->stTaskParam.dwSingleStationCycleCount = r.group;
    poc_->stTaskParam.dwCyclePrintCurPrintTimes = r.cycle;
    poc_->stTaskParam.dwCyclePrintPrintCopys = r.cycle;  // the last of the cycle: the job completes
    Board().ClearRecord();
    RunAlone({Record(COMMAND_END, 1)});
    std::size_t endless = 0;
    for (const corvanetest::BoardRun& y : YRuns()) endless += y.length == 0xFFFFFFFFu;
    EXPECT_EQ(endless > 0, r.homes);
    EXPECT_TRUE(poc_->Errors().empty());
  }
}

// ----- Machine type 17.

// A rotary layer: the object turns from the carriage raster, the carriage creeps along the axis, and
// the layer is done once the board has fired its columns and the carriage stands; nothing fired when
// the carriage stops is 10007; a cancel stops the carriage.
TEST_F(ActionTest, ARotaryLayerTurnsFromTheCarriageRasterAndEndsOnItsColumns) {
  struct Row {
    const char* name;
    bool firesNothing, cancel;
    Trace trace;
    std::vector<std::uint32_t> errors;
    int layer;  // the layer the next layer's data waits for
  };
  const Row rows[] = {
      {"printed", false, false, {2, 6, 7, 1}, {}, 2},
      {"nothing fired", true, false, {2, 4, 1}, {10007}, 1},
      {"cancelled", false, true, {2, 5, 1}, {}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The cancel needs the first completion poll to find the carriage still creeping, which the
    // sanitizers' slower thread start misses; the normal tree covers it.
    if (r.cancel) continue;
#endif
    SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = 17;
    c.stSignalPrintParam17.dbObjectDiameter = r.cancel ? 2000 : 20;  // a slow creep to cancel in
    c.bUVLightEnalbe = 0;
    poc_->bRotatePrint = 1;
    poc_->m_nTurnAroundMode = 1;
    poc_->stTaskParam.nPassMode = 1;
    c.nPassStepOffset[1] = 200;  // the pass step (the thread alone has no base step)
    // A layer to cancel in never has all its columns fired, however slow the test runs.
    poc_->m_dwAllPassPrintColumn.store(r.cancel ? 3000000 : 300);
    poc_->m_dwRotatePositionsSent.store(r.cancel ? 10000000 : 1000);
    Board().SetLimits(boardsim::MotorId::kY, {0, 0, 0, false});  // the rotary axis turns without end
    Board().SetMotorTimeScale(1);                                // and turns in time
    if (r.firesNothing) Board().InjectFault(boardsim::Fault::kNoColumns);
    Board().ClearRecord();
    __PARAMS_PASS_INFO p = PrintRecord(1, 1, 100, 300);
    const std::size_t running = LogsStartingWith(1, "动作处理,转圈打印中");
    if (r.cancel) {
      StartThreadAlone();
      Feed(p);
      const bool turning = Eventually([&] { return LogsStartingWith(1, "动作处理,转圈打印中") > running; });
      poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
      EndFeed();  // also when the turn was missed: the thread must not wait for records for ever
      ASSERT_TRUE(turning);
      ASSERT_TRUE(
          Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
    } else {
      RunAlone({p, Record(COMMAND_END, 1)});
    }
    EXPECT_EQ(poc_->Trace(), r.trace);
    EXPECT_EQ(poc_->Errors(), r.errors);
    EXPECT_EQ(poc_->m_nTurnAroundLayer.load(), r.layer);
    // Before the start signal: the layer's start raster, the rotation armed on the carriage raster
    // and started without end, then the carriage's creep away from home.
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::size_t start = 0, signal = 0, armed = 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
      const boardsim::HostAction& a = record[i];
      if (a.kind != boardsim::HostAction::Kind::kRegisterWrite) continue;
      if (a.reg == 4131 && start == 0) start = i + 1;
      if (a.reg == simreg::kMotorY + simreg::kMotorControl && (a.value & (1u << 4)) != 0 && armed == 0)
        armed = i + 1;
      if (a.reg == simreg::kControl && (a.value & 1) != 0 && signal == 0) signal = i + 1;
    }
    ASSERT_NE(start, 0u);
    ASSERT_NE(armed, 0u);
    EXPECT_LT(start, signal);
    EXPECT_LT(armed, signal);
    const std::uint32_t at = Board().Read16(4131) | static_cast<std::uint32_t>(Board().Read16(4132)) << 16;
    EXPECT_EQ(static_cast<std::int64_t>(at),
              poc_->POCXMMtoOptic(c.dbXMarginWidth + c.dbXMarginWidthOffset +
                                  poc_->POCXPulsetoMM(poc_->POCGetPassPositionOffset(0))));
    bool turning = false, creeping = false;
    for (const corvanetest::BoardRun& y : YRuns())
      turning |= y.at > armed && y.at < signal && y.length == 0xFFFFFFFFu;
    for (const corvanetest::BoardRun& x : XRuns()) creeping |= x.at > armed && x.at < signal && !x.towardMin;
    EXPECT_TRUE(turning);
    EXPECT_TRUE(creeping);
  }
}

// Without the rotary switch the type-17 pass waits on the columns too; it also ends on a collision
// report (10053) or on a cancel, here on a board that fires nothing.
TEST_F(ActionTest, TheTypeSeventeenWaitEndsOnACollisionOrACancel) {
  for (bool collision : {true, false}) {
    SCOPED_TRACE(collision ? "collision" : "cancel");
    SetUp();
    Config().nSpecialPrinterType = 17;
    Config().stSignalPrintParam17.bUVLightOpenEnable = 1;
    Board().SetInputBits(simreg::kAntiCollision, 1, false);
    poc_->bRotatePrint = 0;
    Board().SetLimits(boardsim::MotorId::kY, {0, 0, 0, false});
    StartThreadAlone();
    Feed(PrintRecord(1, 1, 100));
    const std::size_t waiting = LogsStartingWith(1, "动作处理,未打印足够列数");
    ASSERT_TRUE(Eventually([&] { return LogsStartingWith(1, "动作处理,未打印足够列数") > waiting; }));
    if (collision)
      Board().SetInputBits(simreg::kAntiCollision, 1, true);
    else
      poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    EndFeed();
    ASSERT_TRUE(
        Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
    EXPECT_EQ(poc_->Trace(), collision ? (Trace{2, 4, 1}) : (Trace{2, 5, 1}));
    EXPECT_EQ(poc_->Errors(),
              collision ? (std::vector<std::uint32_t>{10053}) : (std::vector<std::uint32_t>{}));
  }
}

// The rotary begin: the first copy runs the ink stack up (not on the heads that have none to run)
// and brings the carriage to the object's margin, the circumference calibration beyond the job's X
// offset; a later copy of a normal job starts where the last ended.
TEST_F(ActionTest, TheRotaryBeginBringsTheCarriageToTheMarginOnTheFirstCopy) {
  struct Row {
    const char* name;
    __PRINT_TYPE_DEFINED print;
    int copy;
    std::uint16_t head;
    bool inkUp, moves;
    int xOffset;  // the job's largest channel offset, pixels
  };
  const Row rows[] = {
      {"first copy", PRINT_TYPE_NORMAL, 1, 257, true, true, 0},
      {"second copy", PRINT_TYPE_NORMAL, 2, 257, false, false, 0},
      {"circumference calibration", PTD_CIRCUMFERENCE, 1, 0x202, false, true, 0},
      {"circumference calibration with an X offset", PTD_CIRCUMFERENCE, 1, 0x202, false, true, 300},
  };
  long targets[2] = {};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = 17;
    c.stVersionManagerParam.wHeadType = r.head;
    c.nLiftingMode = 0;
    c.bYMarginWidthShowEnable = 0;
    c.dbXMarginWidth = 30;
    Board().SetLimits(boardsim::MotorId::kY, {0, 0, 0, false});
    poc_->bRotatePrint = 0;
    poc_->nHorOffsetMaxA = r.xOffset;  // 300: 25.4 mm at the 300 dpi of head kind 0x202
    poc_->stTaskParam.ptdPrintType = r.print;
    poc_->stTaskParam.nReCurPrintTimes = r.copy;
    poc_->stTaskParam.nRePrintCopys = 2;
    poc_->m_bSkipFlashBeforePrint.store(1);
    const std::size_t moves = LogsStartingWith(1, "动作处理,首次移动X：,dir");
    const std::size_t begun = LogsStartingWith(1, "动作处理,首次移动小车当前光栅");
    std::int32_t from = 0;
    ASSERT_EQ(poc_->POCGetCurXPositionPulse(&from), 1);
    Board().ClearRecord();
    StartThreadAlone();
    Feed(Record(COMMAND_BEGIN));
    ASSERT_TRUE(Eventually([&] { return LogsStartingWith(1, "动作处理,首次移动小车当前光栅") > begun; }));
    poc_->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    EndFeed();
    ASSERT_TRUE(
        Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
    bool inkUp = false;
    for (const corvanetest::BoardEvent& e : corvanetest::MaintenanceEvents(Board().Record()))
      inkUp |= e.text == "ink(0,4294967295)" || e.text == "ink(1,4294967295)";
    EXPECT_EQ(inkUp, r.inkUp);
    std::vector<std::string> logs;
    for (const std::string& l : LogTexts(1))
      if (l.rfind("动作处理,首次移动X：,dir", 0) == 0) logs.push_back(l);
    ASSERT_EQ(logs.size(), moves + (r.moves ? 1 : 0));
    if (r.moves) {
      int dir = 0;
      unsigned length = 0;
      ASSERT_EQ(std::sscanf(logs.back().c_str() + logs.back().find("dir = "), "dir = %d,RunLength = %X", &dir,
                            &length),
                2);
      if (r.head == 0x202)
        targets[r.xOffset == 0 ? 0 : 1] = from + (dir == 0 ? 1L : -1L) * static_cast<long>(length);
    }
  }
  // The X offset moves the calibration's target by its length.
  EXPECT_NEAR(targets[1] - targets[0], poc_->POCXMMtoPulse(25.4), 2);
}

// ----- Parking.

TEST_F(ActionTest, ARepeatCopyWithModeOneLeavesTheCarriageAndACompletedJobHomesIt) {
  std::size_t ends = 0;  // the log server keeps every object's lines
  for (int copies : {2, 1}) {
    SCOPED_TRACE(copies == 2 ? "repeat due" : "complete");
    SetUp();
    Config().nIPrintEndXRepositionMode = 1;
    poc_->stTaskParam.nRePrintCopys = copies;
    poc_->stTaskParam.nReCurPrintTimes = 1;
    StartThreadAlone();
    Feed(PrintRecord(1, 1, 100));
    Feed(Record(COMMAND_END, 1));
    EndFeed();
    ASSERT_TRUE(Eventually([&] {
      const std::uint32_t s = poc_->POCGetPrinterStatus();
      if (s == PRINTER_STATUS_JOB_DONE) poc_->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
      return ThreadEnded() && (s == PRINTER_STATUS_READY || s == PRINTER_STATUS_COPY_DONE);
    }));
    ASSERT_TRUE(WaitForLog(0x4000, "结束正常打印运动线程!", ++ends));
    EXPECT_EQ(CountLog(1, "动作处理,打印结束，不复位!"), 1u);  // the repeat copy's only
    EXPECT_EQ(CountLog(0x4000, "动作处理,打印结束，复位!"), copies == 2 ? 0u : 1u);
    EXPECT_EQ(poc_->POCGetPrinterStatus(), copies == 2 ? PRINTER_STATUS_COPY_DONE : PRINTER_STATUS_READY);
    std::int32_t raster = 0;
    ASSERT_EQ(poc_->POCGetXRasterPosition(&raster), 1);
    if (copies == 2) {
      EXPECT_GT(raster, 100);
    } else {
      EXPECT_LE(raster, 10);
    }
  }
}

TEST_F(ActionTest, TypeEightWithTheSecondYLimitActiveEndsCancelledWith10037) {
  Config().nSpecialPrinterType = 8;
  Config().bQueuePrintEnable = 1;            // the media end move runs
  Board().SetInputBits(257, 1u << 8, true);  // the second Y limit input
  StartThreadAlone();
  Feed(Record(COMMAND_BEGIN));
  Feed(Record(COMMAND_END, 1));
  EndFeed();
  // 6 is not taken: the end move's stop ends the wait for the scheduler.
  ASSERT_TRUE(
      Eventually([&] { return ThreadEnded() && poc_->POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  EXPECT_EQ(poc_->Errors(), (std::vector<std::uint32_t>{10037}));
  EXPECT_EQ(poc_->Trace(), (Trace{2, 6, 5, 1}));
}

TEST_F(ActionTest, TypeEighteenPrintsOnAnEndlessMediaRunUntilTheJobsColumns) {
  Config().nSpecialPrinterType = 18;
  poc_->m_dwJobPrintColumn.store(200);
  Board().ClearRecord();
  RunAlone({PrintRecord(1, 1, 100), Record(COMMAND_END, 1)});
  EXPECT_TRUE(poc_->Errors().empty());
  EXPECT_EQ(poc_->Trace(), (Trace{2, 6, 7, 1}));
  const std::vector<corvanetest::BoardRun> y = YRuns();
  ASSERT_FALSE(y.empty());
  EXPECT_EQ(y.front().length, 0xFFFFFFFFu);
}

// ----- The data path against the carriage.

TEST_F(ActionTest, APassHeldBackOnTheDataPathCountsAsAWaitOfItsCause) {
  MakeTask(600, 1800, 1);
  const _VUNT_Prn_Image_Info h = *reinterpret_cast<const _VUNT_Prn_Image_Info*>(task_.byPrnFileHeader);
  auto reader = std::make_unique<StallingReader>();
  reader->SetImage(
      h, std::vector<std::uint8_t>(std::uint64_t{h.dwColorNum} * h.dwBytesPerLine * h.dwHeight, 0x5A));
  // Halfway through the rows the reader stalls for seconds of process time: the passes processed by
  // then print, the next one's record is not in the ring.
  reader->holdAt = static_cast<int>(h.dwHeight * h.dwColorNum / 2);
  reader->holdFor = std::chrono::milliseconds(300);
  Poc().m_pGarnock = std::move(reader);
  RunJob();
  ASSERT_TRUE(poc_->Errors().empty());
  const int passes = poc_->m_nPrintedPass.load();
  ASSERT_GE(passes, 4);
  CCorvanePoc::DataWaits w = poc_->JobDataWaits();
  EXPECT_GE(w.ringWaits, 1);
  EXPECT_GT(w.waitMs, 0u);
  EXPECT_EQ(w.leadSamples, passes - 1);
  // The job's end logs its figures once.
  const std::string line = "action thread: data waits after the first pass: gate " +
                           std::to_string(w.gateWaits) + ", empty ring " + std::to_string(w.ringWaits) +
                           ", " + std::to_string(w.waitMs) + " ms;";
  EXPECT_TRUE(Eventually([&] { return LogsStartingWith(1, line) == 1; }));

  // Every block's transfer fails four times before it lands (50 ms apart, one short of the job's
  // end): the blocks wait in the ring while the carriage waits for them.
  std::atomic<bool> stop{false};
  std::thread failing([&] {
    const auto until = [&](auto pred) {
      while (!stop.load() && !pred()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    while (!stop.load()) {
      Board().InjectFault(boardsim::Fault::kBulkFail, 4);
      until([&] { return Board().PendingFaults(boardsim::Fault::kBulkFail) == 0; });
      // The block that took the last failure lands next; the next block takes the next four.
      const int written = poc_->m_nPassesWritten.load();
      until([&] { return poc_->m_nPassesWritten.load() != written; });
    }
  });
  RunJob();
  stop.store(true);
  failing.join();
  while (Board().ConsumeFault(boardsim::Fault::kBulkFail)) {
  }
  EXPECT_EQ(poc_->Errors(), std::vector<std::uint32_t>{});
  w = poc_->JobDataWaits();
  EXPECT_GE(w.gateWaits, 1);
  EXPECT_EQ(w.leadMin, 0);  // the passes that waited had nothing ahead on the board
}

TEST_F(ActionTest, ANormalJobsDataWaitsAreReadAndLoggedOnceAtItsEnd) {
  MakeTask(1200, 1800, 4);
  RunJob();
  const CCorvanePoc::DataWaits w = poc_->JobDataWaits();
  const int passes = poc_->m_nPrintedPass.load();
  ASSERT_GT(passes, 1);
  EXPECT_EQ(w.leadSamples, passes - 1);
  EXPECT_LE(w.leadMin, w.leadMean);
  EXPECT_LE(w.leadMean, w.leadMax);
  EXPECT_TRUE(Eventually(
      [&] { return LogsStartingWith(1, "action thread: data waits after the first pass:") == 1; }));
}

// ----- Resume after a power failure.

// A job resumed after its stored pass fires exactly the uninterrupted job's passes from the next one
// on. The passes before the resume count as written at once, while the first resumed pass's data comes
// late (its first transfers fail): the pass must still wait for it. And the read thread, a pass ahead
// of the process thread, must read that pass from the file rather than leave it out with the others.
TEST_F(ActionTest, AResumedJobFiresTheUninterruptedJobsPassesAfterItsStoredPass) {
  // The bus's board in place of the fixture's: the same, but every pass it ends is logged.
  const fs::path passLog = fs::path(Folder()) / "passes.bin";
  DestroyPoc();
  boardsim::Detach(front_);
  boardsim::BoardConfig config;
  config.motorTimeScale = 0;
  config.passLog = passLog;
  board_ = std::make_shared<boardsim::Board>(config);
  front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
  boardsim::Attach(front_);

  struct Row {
    int passMode, stored;
  };
  // In 4-pass mode each pass shares three quarters of its rows with the one before; pass 2 is still
  // in the lead-in.
  const Row rows[] = {{1, 2}, {4, 1}, {4, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "pass mode " << r.passMode << ", stored pass " << r.stored);
    DestroyPoc();
    SetUp();
    Board().SetAutoConsume(false);  // the board fires from where the pass record says, nowhere else
    MakeTask(600, 1200, r.passMode);
    fs::remove(passLog);
    RunJob();
    const std::vector<testsupport::FiredPass> whole = testsupport::ReadPassLog(passLog);
    ASSERT_GT(whole.size(), static_cast<std::size_t>(r.stored) + 1);

    DestroyPoc();
    SetUp();
    Board().SetAutoConsume(false);
    Config().nPowerFailureRecoveryPrintingMode = 1;
    ASSERT_EQ(poc_->POCWritePowerFailureRecoveryPrintingFileInformation(task_.stTaskParam), 1);
    ASSERT_EQ(
        poc_->POCWritePowerFailureRecoveryPrintingPrintInformation(r.stored, PRINTER_STATUS_PRINTING, 0), 1);
    Face().AnswerMessageBox(ui::IDOK, "检测到上次未打印完成");
    Board().InjectFault(boardsim::Fault::kBulkFail, 4);
    fs::remove(passLog);
    RunJob();
    EXPECT_TRUE(poc_->Errors().empty());
    const std::vector<testsupport::FiredPass> resumed = testsupport::ReadPassLog(passLog);
    ASSERT_EQ(resumed.size(), whole.size() - static_cast<std::size_t>(r.stored));
    for (std::size_t i = 0; i < resumed.size(); ++i) {
      const testsupport::FiredPass& want = whole[i + static_cast<std::size_t>(r.stored)];
      SCOPED_TRACE(::testing::Message() << "pass " << i + 1 + r.stored);
      EXPECT_EQ(resumed[i].columns, want.columns);
      EXPECT_EQ(resumed[i].length, want.length);
      EXPECT_EQ(testsupport::BytesDiffer(resumed[i], want), "");
    }
  }
  fs::remove(passLog);
}

}  // namespace
