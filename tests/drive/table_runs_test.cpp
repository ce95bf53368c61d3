// The table runs on the simulated board: the table's end switches are inputs that follow the media
// axis (XO near its reference, XE near its far end), the media limits are the axis's own limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/motion/motor_rules.h"
#include "drive/motion/preprint_rules.h"

namespace corvanetest {
namespace {

using namespace corvane::motion;


TEST(TableRules, InputsFollowTheSideAndCheckModeOneInvertsTheTableLimits) {
  struct Case {
    bool back, invert;
    std::uint8_t xo, xe, yo, ye;
    bool A, F, Ys, Yo;
  };
  const Case cases[] = {
      {false, false, 1, 0, 0, 1, true, false, true, false},
      {true, false, 1, 0, 0, 1, false, true, false, true},
      {false, true, 1, 0, 0, 0, false, true, false, false},  // reading 0 is active
      {true, true, 0, 0, 1, 0, true, true, true, false},
  };
  for (const Case& k : cases) {
    const TableInputs in = TableInputsOf(k.back, k.xo, k.xe, k.yo, k.ye, k.invert);
    EXPECT_EQ(in.A, k.A);
    EXPECT_EQ(in.F, k.F);
    EXPECT_EQ(in.Ys, k.Ys);
    EXPECT_EQ(in.Yo, k.Yo);
  }
}

class TableRunTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    __POC_PRINT_PARAM& c = Config();
    c.nYMotoDirectionPol = 0;
    c.nRunMesaMachineXlimitCheckMode = 0;
    c.nSpecialPrinterType = 5;
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  }
  // A table switch active while the media axis stands within [from, to] pulses.
  void TableSwitch(std::uint16_t bit, std::int64_t from, std::int64_t to) {
    Board().AddAxisInput({simreg::kInputs, bit, boardsim::MotorId::kY, from, to});
  }
  std::vector<std::uint16_t> DriveBits() {
    std::vector<std::uint16_t> out;
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == 4)
        out.push_back(a.value & kTableDriveBit);
    return out;
  }
  std::vector<BoardRun> MediaRuns() { return StartedRuns(Board().Record(), simreg::kMotorY); }
};

TEST_F(TableRunTest, AFarEndActiveAtTheStartFailsTheJobWithoutMoving) {
  CCorvanePoc& poc = Poc();
  TableSwitch(simreg::kTableLimit2Bit, 0, 5000);  // XE, where the media stands (1000)
  poc.POCRunMesaMachineDouble();
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kPrintLength);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_ERROR_STOP);
  EXPECT_TRUE(MediaRuns().empty());
  EXPECT_EQ(poc.m_bYLimitWatchEnable.load(), 0);  // its caller enables it again
}

TEST_F(TableRunTest, ATableStandingFreeGoesStraightToTheOriginSearch) {
  CCorvanePoc& poc = Poc();
  poc.bJobBackPrint = 0;
  poc.POCRunMesaMachineDouble();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  const auto runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].towardMin);  // front side: direction 0
  EXPECT_EQ(runs[0].length, kEndless);
  EXPECT_EQ(DriveBits(), (std::vector<std::uint16_t>{kTableDriveBit, 0}));
  EXPECT_TRUE(WaitForLog(0x20, "找原点!"));
}

TEST_F(TableRunTest, TheDoubleStationSwitchesPageAtTheFarEndAndRetriesWithThatPagesSide) {
  CCorvanePoc& poc = Poc();
  Config().nSpecialPrinterType = 15;
  Config().stSignalPrintParam.nRunMesaMachineMode = 0;
  poc.stTaskParam.nPropertyPage = 1;
  poc.stTaskParam.bWhiteInkBackPrint = 0;
  poc.stTaskParam.bWhiteInkBackPrint2 = 1;
  TableSwitch(simreg::kTableLimit2Bit, 500, 5000);  // XE: page 1's far end, page 2's start
  poc.POCRunMesaMachineSingle();
  EXPECT_EQ(poc.POCGetPropertyPage(), 2);
  EXPECT_EQ(poc.POCUpdataPropertyPage(), 1);
  EXPECT_EQ(poc.bJobBackPrint, 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  const auto runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].towardMin);  // back side: direction 1, toward the table's other origin
  EXPECT_EQ(DriveBits().back(), 0);
}

TEST_F(TableRunTest, ACancelStopsTheMediaQuietly) {
  CCorvanePoc& poc = Poc();
  Board().SetMotorTimeScale(1000);
  std::thread run([&] { poc.POCRunMesaMachineDouble(); });
  ASSERT_TRUE(Eventually([&] { return !MediaRuns().empty(); }));
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  run.join();
  EXPECT_EQ(poc.POCIsMotorStop(1), 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_CANCEL);
}

}  // namespace
}  // namespace corvanetest
