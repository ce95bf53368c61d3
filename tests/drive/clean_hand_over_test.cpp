// The cleaning hand-over between the cleaning tool and a running printer on the simulated board: the
// tool's own CCleanShareMemory::TryAction on one side, the printer started as the main program starts
// it (its poller comes with POCInitPrinterDrive) on the other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "board_record.h"
#include "common/clean_share_memory.h"
#include "corvane_fixture.h"

namespace corvanetest {
namespace {

class HandOverTest : public CorvaneTest {
 protected:
  void SetUp() override {
    // The main program's single-instance guard: the tool tests it before a try.
    printer_ = platform::NamedMutex::Create(kCleanMainProgramMutex);
    ASSERT_TRUE(printer_);
    ReadConfiguration();
    __POC_PRINT_PARAM& c = Config();
    c.dwFreeTimePumpInk = 0;  // no idle thread moves the board meanwhile
    c.nWhiteInkMixingMode = 0;
    c.wflashFrequency = 4;  // spitting period 1250
    Poc().POCSetPocPrintParam(&panel_);
    Poc().Init();
  }

  void StartPrinter() {
    ASSERT_EQ(Poc().POCInitPrinterDrive(), 1);
    ASSERT_TRUE(Eventually([&] {
      return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY && Poc().m_bIsInitPrinterRunning.load() == 0;
    }));
    // The carriage 60 mm out, so that the homing action shows as a run.
    ASSERT_EQ(Poc().POCMotorXRunLen(0, static_cast<std::uint32_t>(Poc().POCXMMtoPulse(60)), 0, 0, 0), 0);
    ASSERT_GT(Raster(), 1000);
    Board().ClearRecord();
  }
  std::int32_t Raster() {
    std::int32_t r = -1;
    Poc().POCGetXRasterPosition(&r);
    return r;
  }
  CCleanShareMemory::TryResult TryHome() {
    return tool_.TryAction(CLEAN_ACTION_X_REPOSITION, [](__CLEAN_PRINT_CONFIG_STRUCT&) {});
  }
  __CLEAN_PRINT_CONFIG_STRUCT Shared() {
    __CLEAN_PRINT_CONFIG_STRUCT r{};
    EXPECT_TRUE(tool_.Open());
    EXPECT_TRUE(tool_.OnReadMemory(&r));
    return r;
  }
  // The process clock's ticks the carriage's runs started at, from the board's record.
  std::vector<std::uint64_t> Moves() {
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::vector<std::uint64_t> ticks;
    for (const BoardRun& r : StartedRuns(record, simreg::kMotorX)) ticks.push_back(record[r.at].tick);
    return ticks;
  }
  // Several poll cycles of the printer pass.
  static void Polls() { platform::clock::Sleep(2000); }

  std::optional<platform::NamedMutex> printer_;
  CCleanShareMemory tool_;
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t panel_ = 1;
};

// Before: a segment of zeros counted as waiting, so the first poll moved the carriage unasked; and a
// segment an earlier run left was taken over as it was.
TEST_F(HandOverTest, TheRecordStartsFreshAndMarkedDone) {
  __CLEAN_PRINT_CONFIG_STRUCT left{};
  left.nOutput = CLEAN_ACTION_X_REPOSITION;  // waiting, as an earlier run might leave it
  auto old = platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof left);
  ASSERT_TRUE(old);
  CleanShareWriteView(old->Data(), left);
  StartPrinter();
  Polls();
  EXPECT_TRUE(Moves().empty());
  const __CLEAN_PRINT_CONFIG_STRUCT r = Shared();
  EXPECT_EQ(r.nReMark, 1);
  EXPECT_EQ(r.nOutput, 0);
  // The printer's own segment, readable by its user alone.
  struct stat st {};
  const std::string segment = "/dev/shm" + platform::SharedMemoryName(kCleanPrintConfigSharedMemory);
  ASSERT_EQ(::stat(segment.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Poc().m_ThreadOwner.Running().size(), 1u);  // the poller alone
  // It goes with the printer.
  DestroyPoc();
  EXPECT_NE(::stat(segment.c_str(), &st), 0);
}

TEST_F(HandOverTest, ATriedActionRunsOnceAndIsMarkedDone) {
  StartPrinter();
  ASSERT_EQ(TryHome(), CCleanShareMemory::TryResult::Sent);
  ASSERT_TRUE(Eventually([&] { return Moves().size() == 1; }));
  ASSERT_TRUE(Eventually([&] { return Shared().nReMark == 1; }));
  EXPECT_EQ(Shared().nOutput, CLEAN_ACTION_X_REPOSITION);
  // Home, at the protection speed.
  const std::vector<BoardRun> runs = StartedRuns(Board().Record(), simreg::kMotorX);
  EXPECT_TRUE(runs.at(0).towardMin);
  EXPECT_NEAR(Raster(), 0, 10);
  EXPECT_EQ(
      runs[0].ramp,
      RampOf(runs[0].acc, static_cast<std::uint32_t>(Poc().POCXMMtoPulse(Config().dbXMoveSpeedProtection))));
  Polls();
  EXPECT_EQ(Moves().size(), 1u);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);  // no status of its own, no parking
}

TEST_F(HandOverTest, AnActionWrittenWhilePrintingRunsSoonAfterReadyAndASecondTryIsDropped) {
  StartPrinter();
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  ASSERT_EQ(TryHome(), CCleanShareMemory::TryResult::Sent);
  EXPECT_EQ(tool_.TryAction(CLEAN_ACTION_WAIT, [](auto& r) { r.dwWaitTime = 5; }),
            CCleanShareMemory::TryResult::Pending);
  EXPECT_EQ(Shared().nOutput, CLEAN_ACTION_X_REPOSITION);
  Polls();
  EXPECT_TRUE(Moves().empty());
  const std::uint64_t ready = platform::clock::TickCount64();
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  ASSERT_TRUE(Eventually([&] { return Moves().size() == 1; }));
  // One poll cycle of 500 ms, and the scaled clock's slack.
  EXPECT_LT(Moves()[0] - ready, 1000u);
  Polls();
  EXPECT_EQ(Moves().size(), 1u);
}

TEST_F(HandOverTest, NothingRunsWhileDisconnected) {
  StartPrinter();
  Poc().POCSetInitPrinterStatus(0);
  ASSERT_EQ(TryHome(), CCleanShareMemory::TryResult::Sent);
  Polls();
  EXPECT_TRUE(Moves().empty());
  EXPECT_EQ(Shared().nReMark, 0);
  Poc().POCSetInitPrinterStatus(1);
  EXPECT_TRUE(Eventually([&] { return Moves().size() == 1; }));
}

TEST_F(HandOverTest, OnlyActionKindsRunWithTheLastCleaningsFrequency) {
  StartPrinter();
  // A record of no kind a programme may hold (the tool never sends one) is marked done unrun.
  __CLEAN_PRINT_CONFIG_STRUCT odd{};
  odd.nOutput = 25;
  ASSERT_TRUE(tool_.Open());
  ASSERT_TRUE(tool_.OnWriteMemory(&odd));
  ASSERT_TRUE(Eventually([&] { return Shared().nReMark == 1; }));
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "cleaning hand-over: action kind 25 not run"));
  EXPECT_TRUE(Board().Record().empty());

  // A spitting try ends with the spitting frequency of the last cleaning asked for.
  Config().wflashFrequency = 5;  // period 625
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
  Poc().POCCleaning(2, 0, 0);  // no programme file: it parks and gives status 1 back
  ASSERT_TRUE(Eventually([&] {
    return Poc().m_CleanPrintHeadProc.IsProgrammeRunning() == 0 &&
           Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }));
  Board().ClearRecord();
  ASSERT_EQ(tool_.TryAction(CLEAN_ACTION_FLASH,
                            [](auto& r) {
                              r.nFlashTime = 20;
                              r.nMicrofrequency = 3;
                              r.nFlashGapTime = 10;
                            }),
            CCleanShareMemory::TryResult::Sent);
  ASSERT_TRUE(Eventually([&] { return Shared().nReMark == 1; }));
  std::vector<std::string> events;
  for (const BoardEvent& e : MaintenanceEvents(Board().Record())) events.push_back(e.text);
  EXPECT_EQ(events, (std::vector<std::string>{"flash(1,2500)", "flash(0,2500)", "flash(0,625)"}));
}

}  // namespace
}  // namespace corvanetest
