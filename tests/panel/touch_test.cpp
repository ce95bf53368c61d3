// The touch screen on the simulated board: a held code asks for its action on every read step while
// the printer allows it, a change of code releases the old one first, pause and resume by status,
// cleaning by channel count, and the printer status shown once a second.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "clean_programme_fixture.h"
#include "panel_fixture.h"

namespace paneltest {
namespace {

using TouchTest = PanelTest;

// Each ask starts a new jog once the last one's run has ended, so a held code gives run after run.
TEST_F(TouchTest, AHeldMoveIsAskedForOnEveryStepWhileAllowedAndItsReleaseStopsOnce) {
  StartUp(2);
  SetStatus(PRINTER_STATUS_PRINTING);  // no jog while a job prints
  Board().TouchKey(5);
  ASSERT_TRUE(WaitTouchSteps(4));
  EXPECT_TRUE(CarriageMoves().empty());

  SetStatus(PRINTER_STATUS_READY);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("left") >= 3; }));
  EXPECT_EQ(CarriageMoves("stop"), 0u);
  Board().ReleaseTouchKey();
  ASSERT_TRUE(WaitTouchSteps(4));
  const std::vector<std::string> moves = CarriageMoves();
  EXPECT_EQ(CarriageMoves("stop"), 1u);
  EXPECT_EQ(moves.back(), "stop");
  EXPECT_EQ(Status(), PRINTER_STATUS_READY);
}

TEST_F(TouchTest, ChangingLeftToRightStopsLeftBeforeRightIsAskedFor) {
  StartUp(2);
  Board().TouchKey(5);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("left") >= 1; }));
  Board().TouchKey(6);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("right") >= 1; }));
  Board().ReleaseTouchKey();
  ASSERT_TRUE(WaitTouchSteps(2));
  const std::vector<std::string> moves = CarriageMoves();
  const auto stop = std::find(moves.begin(), moves.end(), "stop");
  ASSERT_NE(stop, moves.end());
  EXPECT_EQ(std::count(moves.begin(), stop, "right"), 0);
  EXPECT_EQ(std::count(stop, moves.end(), "left"), 0);
  EXPECT_EQ(std::count(stop, moves.end(), "stop"), 2);  // left's, then right's at the release
}

TEST_F(TouchTest, ResumeActsOnlyOnAPauseAndPauseOnlyWhilePrinting) {
  struct Case {
    std::uint32_t status;
    std::uint16_t code;
    std::uint32_t after;
  };
  StartUp(2);
  for (const Case& c : {Case{2, 10, 2}, Case{3, 11, 3}, Case{3, 10, 2}, Case{2, 11, 3}}) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << ", code " << c.code);
    SetStatus(c.status);
    Board().TouchKey(c.code);
    ASSERT_TRUE(WaitTouchSteps(3));
    Board().ReleaseTouchKey();
    ASSERT_TRUE(WaitTouchSteps(2));
    EXPECT_EQ(Status(), c.after);
  }
}

// Each head index of the cleaning file has its own programme, told apart by the motor its one action
// waits for (100 + the index); 16 channels make menu head 2 (heads 1 and 2) file head 2.
TEST_F(TouchTest, CleaningOnAPausedJobWithSixteenChannelsCleansHeadsOneAndTwo) {
  for (int h = 0; h <= 5; ++h)
    corvanetest::WriteProgramme(
        folder_.Path(), "config/chac.c", 0, 0, h,
        corvanetest::MakeProgramme({1}, {{CLEAN_ACTION_WAIT_MOTOR_STOP, 0, 100 + h}}));
  // Outlives the test body: the observer runs on the printer object's cleaning thread.
  static std::atomic<int> firstMotor;
  firstMotor.store(-1);
  PanelPoc& poc = StartUp(2, [](PanelPoc& p) {
    p.stPocPrintParam.wUsableHeadNumber = 16;
    p.stPocPrintParam.nCleanFileChoose = 7;  // no such file: config/chac.c
    p.m_CleanPrintHeadProc.SetActionObserver([](const CCleanPrintHeadProc::ActionReport& r) {
      int none = -1;
      firstMotor.compare_exchange_strong(none, r.action->nWaitMotorStop);
    });
  });
  SetStatus(PRINTER_STATUS_PAUSED);
  poc.ClearStatuses();
  Board().TouchKey(8);
  ASSERT_TRUE(Eventually([&] { return poc.m_CleanPrintHeadProc.ProgrammesStarted() > 0; }));
  Board().ReleaseTouchKey();
  ASSERT_TRUE(WaitTouchSteps(2));
  ASSERT_TRUE(Eventually([&] { return poc.m_CleanPrintHeadProc.IsProgrammeRunning() == 0; }));
  EXPECT_EQ(poc.Statuses().front(), PRINTER_STATUS_CLEANING_PAUSED);
  EXPECT_EQ(firstMotor.load(), 102);
}

// The status thread writes register 304 once a second of process time; the read steps meanwhile go on
// every 80 ms, so the period is the status thread's own.
TEST_F(TouchTest, TheScreenGetsThePrinterStatusOnceASecond) {
  StartUp(2);
  SetStatus(PRINTER_STATUS_CLEANING);
  Board().ClearRecord();
  std::vector<boardsim::HostAction> writes;
  ASSERT_TRUE(Eventually([&] {
    writes.clear();
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == boardsim::reg::kScreenStatus)
        writes.push_back(a);
    return writes.size() >= 4;
  }));
  std::vector<std::uint64_t> gaps;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].value, PRINTER_STATUS_CLEANING);
    if (i > 0) gaps.push_back(writes[i].tick - writes[i - 1].tick);
  }
  std::sort(gaps.begin(), gaps.end());
  EXPECT_GE(gaps.front(), CFenwoldProc::kStatusPeriodMs);
  EXPECT_LT(gaps[gaps.size() / 2], CFenwoldProc::kStatusRetryMs);
  EXPECT_EQ(Board().ScreenStatus(), PRINTER_STATUS_CLEANING);
}

}  // namespace
}  // namespace paneltest
