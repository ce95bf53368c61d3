// The watcher threads on the simulated board: the table limit watcher's drive bit, the media limit
// inputs as hold-to-move buttons, the type-12 Z guard's hand-over, and the end of every watcher at
// the shutdown.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/preprint_rules.h"

namespace corvanetest {
namespace {

using namespace corvane::motion;

constexpr std::uint16_t kYLimitFirst = 1u << 7, kYLimitSecond = 1u << 8;
// With Z on the main board its limit inputs are the main board's limit inputs.
constexpr std::uint16_t kZLimitSecond = simreg::kTableLimit2Bit;

TEST(WatcherRules, TableDriveBitLimitMarksAndGuardSteps) {
  // The limit ahead in the media's direction; check mode 1 counts an input reading 0 as active.
  EXPECT_EQ(TableDriveBit(true, false, false, 1), 1);
  EXPECT_EQ(TableDriveBit(true, false, false, 0), 0);
  EXPECT_EQ(TableDriveBit(false, true, false, 0), 1);
  EXPECT_EQ(TableDriveBit(false, false, true, 1), 1);
  EXPECT_EQ(TableDriveBit(true, true, true, 0), 0);

  // Both inputs held, then released: the ahead move stops in one cycle, the backwards move in the next.
  LimitMoveMarks m;
  EXPECT_EQ(LimitMoveStep(m, true, false), LimitMoveAction::kAhead);
  EXPECT_EQ(LimitMoveStep(m, true, true), LimitMoveAction::kBoth);
  EXPECT_EQ(LimitMoveStep(m, false, false), LimitMoveAction::kStopAhead);
  EXPECT_EQ(LimitMoveStep(m, false, false), LimitMoveAction::kStopBackwards);
  EXPECT_EQ(LimitMoveStep(m, false, false), LimitMoveAction::kNone);
  EXPECT_EQ(LimitMoveStep(m, false, true), LimitMoveAction::kBackwards);
  EXPECT_EQ(LimitMoveStep(m, false, false), LimitMoveAction::kStopBackwards);

  for (const auto& [jog, step] : std::vector<std::pair<double, double>>{
           {0.05, 0.1}, {0.09, 0.1}, {0.5, 0.5}, {1.0, 1.0}, {3.0, 1.0}, {-1, 0.1}})
    EXPECT_EQ(ZGuardStep(jog), step) << jog;
}

class WatchersTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    Poc().m_wZMotorLocation.store(1);
    Config().nYMotoDirectionPol = 0;
  }
  std::uint16_t Reg4() { return Board().Read16(4); }
  void ShutDownAndJoin() {
    Poc().m_bIsExitSoft.store(1);
    EXPECT_TRUE(Eventually([&] { return Poc().m_ThreadOwner.Running().empty(); }));
  }
};

TEST_F(WatchersTest, TableLimitWatcherSteersTheDriveBitByTheMediaDirection) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nRunMesaMachineXlimitCheckMode = 1;  // inputs reading 0 are active
  poc.m_bIsYLimitSwitchCheck.store(1);
  poc.CreateYLimitSwitchCheck();
  ASSERT_TRUE(Eventually([&] { return (Reg4() & kTableDriveBit) != 0; }));

  c.nRunMesaMachineXlimitCheckMode = 0;
  ASSERT_TRUE(Eventually([&] { return (Reg4() & kTableDriveBit) == 0; }));
  // The first input leads on media runs of direction 1, the second on direction 0.
  Board().SetInputBits(simreg::kInputs, simreg::kTableLimit1Bit, true);
  ASSERT_EQ(poc.POCMotorYRunLen(1, 10, 1000, 0, 0, 0), 0);
  ASSERT_TRUE(Eventually([&] { return (Reg4() & kTableDriveBit) != 0; }));
  ASSERT_EQ(poc.POCMotorYRunLen(0, 10, 1000, 0, 0, 0), 0);
  ASSERT_TRUE(Eventually([&] { return (Reg4() & kTableDriveBit) == 0; }));

  // With the watch disabled the bit is left alone.
  poc.m_bYLimitWatchEnable.store(0);
  platform::clock::Sleep(2000);  // a cycle that read the flag before ends first
  Board().ClearRecord();
  Board().SetInputBits(simreg::kInputs, simreg::kTableLimit2Bit, true);
  platform::clock::Sleep(1500);
  for (const boardsim::HostAction& a : Board().Record())
    EXPECT_FALSE(a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == 4);
  ShutDownAndJoin();
  EXPECT_EQ(poc.m_bIsYLimitSwitchCheck.load(), 0);
}

TEST_F(WatchersTest, MediaLimitInputsMoveTheMediaWhileHeldAndOnlyWhenIdle) {
  CCorvanePoc& poc = Poc();
  Config().nLimitMovingYMotorMode = 1;
  Board().SetMotorTimeScale(1000);  // the media keeps running while the input is held
  poc.m_bIsLimitMovingYMotor.store(1);
  poc.CreateThreadLimitMovingYMotor();
  Board().SetInputBits(simreg::kInputs, kYLimitFirst, true);
  ASSERT_TRUE(Eventually([&] { return poc.POCGetPrinterStatus() == PRINTER_STATUS_MOVING_AHEAD; }));
  EXPECT_EQ(poc.POCIsMotorStop(1), 0);
  Board().SetInputBits(simreg::kInputs, kYLimitFirst, false);
  ASSERT_TRUE(Eventually([&] { return poc.POCGetPrinterStatus() == PRINTER_STATUS_READY; }));
  EXPECT_TRUE(Eventually([&] { return poc.POCIsMotorStop(1) == 1; }));

  // While printing a held input moves nothing.
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Board().ClearRecord();
  Board().SetInputBits(simreg::kInputs, kYLimitSecond, true);
  platform::clock::Sleep(1000);
  EXPECT_TRUE(StartedRuns(Board().Record(), simreg::kMotorY).empty());
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  ShutDownAndJoin();
  EXPECT_EQ(poc.m_bIsLimitMovingYMotor.load(), 0);
}

TEST_F(WatchersTest, ZGuardHandsTheAxisOverWhileItsLimitIsTripped) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nSpecialPrinterType = 12;
  c.dbJogDistance = 0.05;  // steps of 0.1 mm
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  poc.m_bIsZAxisMoveMent.store(1);
  poc.CreateThreadZAxisMoveMent();
  platform::clock::Sleep(1200);
  EXPECT_EQ(poc.m_nZHandOver.load(), 0);
  Board().SetInputBits(simreg::kInputs, kZLimitSecond, true);
  ASSERT_TRUE(Eventually([&] { return poc.m_nZHandOver.load() == 1; }));
  // Until the action thread grants the axis nothing moves.
  Board().ClearRecord();
  platform::clock::Sleep(1000);
  EXPECT_TRUE(StartedRuns(Board().Record(), simreg::kMotorZMain).empty());
  EXPECT_EQ(poc.m_nZHandOver.load(), 1);
  poc.m_nZHandOver.store(2);
  ASSERT_TRUE(Eventually([&] { return StartedRuns(Board().Record(), simreg::kMotorZMain).size() >= 2; }));
  const std::uint32_t step = corvane::motion::PulsesOf(0.1 * c.dbZMotorGearRate) + 2;
  for (const BoardRun& r : StartedRuns(Board().Record(), simreg::kMotorZMain)) EXPECT_EQ(r.length, step);
  EXPECT_EQ(poc.m_nZHandOver.load(), 2);
  Board().SetInputBits(simreg::kInputs, kZLimitSecond, false);
  ASSERT_TRUE(Eventually([&] { return poc.m_nZHandOver.load() == 0; }));
  ShutDownAndJoin();
  EXPECT_EQ(poc.m_bIsZAxisMoveMent.load(), 0);
}

// Started by the initialisation on their machines, the watchers live until the shutdown and are
// joined by it.
TEST_F(WatchersTest, EveryWatcherEndsAtTheShutdownAndIsJoined) {
  CCorvanePoc& poc = Poc();
  Config().nLimitMovingYMotorMode = 1;
  for (std::atomic<std::int32_t>* flag :
       {&poc.m_bIsYLimitSwitchCheck, &poc.m_bIsLimitMovingYMotor, &poc.m_bIsZAxisMoveMent})
    flag->store(1);
  poc.CreateYLimitSwitchCheck();
  poc.CreateThreadLimitMovingYMotor();
  poc.CreateThreadZAxisMoveMent();
  ASSERT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().size() == 3; }));
  poc.POCFreeCorvanePoc();
  EXPECT_TRUE(poc.m_ThreadOwner.Running().empty());
  EXPECT_EQ(poc.m_bIsYLimitSwitchCheck.load(), 0);
  EXPECT_EQ(poc.m_bIsLimitMovingYMotor.load(), 0);
  EXPECT_EQ(poc.m_bIsZAxisMoveMent.load(), 0);
  EXPECT_TRUE(WaitForLog(0x4000, "结束跑台机限位检测线程!"));
  EXPECT_TRUE(WaitForLog(0x4000, "结束Y轴限位移动线程!"));
}

}  // namespace
}  // namespace corvanetest
