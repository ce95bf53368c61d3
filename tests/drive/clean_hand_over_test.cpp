// The cleaning hand-over between the cleaning tool and a running printer on the simulated board: the
// tool's own CCleanShareMemory::TryAction on one side, the printer started as the main program starts
// it (its poller comes with POCInitPrinterDrive) on the other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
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
    corvane::StubScript move;
    move.result = 1;
    move.action = [this] {
      std::lock_guard lock(m_);
      moveTicks_.push_back(platform::clock::TickCount64());
    };
    Poc().m_StubTrace.Script("POCXMoveToPosition", move);
  }

  void StartPrinter() {
    ASSERT_EQ(Poc().POCInitPrinterDrive(), 1);
    ASSERT_TRUE(Eventually([&] {
      return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY && Poc().m_bIsInitPrinterRunning.load() == 0;
    }));
    Board().ClearRecord();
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
  std::vector<std::uint64_t> Moves() {
    std::lock_guard lock(m_);
    return moveTicks_;
  }
  // Several poll cycles of the printer pass.
  static void Polls() { platform::clock::Sleep(2000); }

  std::optional<platform::NamedMutex> printer_;
  CCleanShareMemory tool_;
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t panel_ = 1;
  std::mutex m_;  // protects moveTicks_ (the poller thread adds)
  std::vector<std::uint64_t> moveTicks_;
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
  EXPECT_EQ(Poc().m_StubTrace.CallsOf("POCXMoveToPosition").at(0).args, (std::vector<double>{0, 0, 5}));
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
