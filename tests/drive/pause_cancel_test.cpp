// Pause, resume and the cancel clean-up on the simulated board: where the pause parks the carriage and
// the ink stack by the spitting state, when it lifts the heads, that the resume comes back to the kept
// raster, and the clean-up's outputs by machine type.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"

namespace corvanetest {
namespace {

class PauseTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    CCorvanePoc& poc = Poc();
    poc.m_wZMotorLocation.store(1);
    __POC_PRINT_PARAM& c = Config();
    c.uiFlashPoPosition = 50;
    c.bShowflashSwitchEnable = 1;
    c.nInkStackType = 1;
    c.uiMaxDistanceOfInkstackMove = 100;
    c.uiInkstackMoveUpFlashPosition = 20;
    c.uiInkstackMoveUpProtectHead = 30;
    // The stack stands up; a full lowering reaches its lower limit.
    const std::int64_t up =
        Board().Config().limits[static_cast<std::size_t>(boardsim::MotorId::kInkStack)].start;
    Board().SetLimits(boardsim::MotorId::kInkStack, {up - 100, up, up, true});
    poc.POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
  }
  std::int32_t Raster() {
    std::int32_t r = -1;
    Poc().POCGetXRasterPosition(&r);
    return r;
  }
  std::vector<BoardRun> Started(std::uint16_t base) { return StartedRuns(Board().Record(), base); }
};

TEST_F(PauseTest, ParksBySpittingStateAndResumesAtTheKeptRaster) {
  struct Case {
    int spitting;
    double parkMM;
    std::uint32_t stackRaise;  // as loaded, with the board's two pulses
    int down, protect;
  };
  CCorvanePoc& poc = Poc();
  for (const Case& k : std::vector<Case>{{1, 50, 22, 1, 0}, {0, 0, 32, 0, 1}}) {
    SCOPED_TRACE(k.spitting ? "spitting on" : "spitting off");
    Config().bflashSwitch = k.spitting;
    ASSERT_EQ(poc.POCXMoveToPosition(300, 0, 5), 1);
    const std::int32_t kept = Raster();
    Board().ClearRecord();
    EXPECT_EQ(poc.POCPausePrint(), 1);
    EXPECT_EQ(poc.m_nPauseXRaster.load(), kept);
    EXPECT_NEAR(Raster(), poc.POCXMMtoOptic(k.parkMM), 10);
    // Spitting off passes the station on the way home.
    EXPECT_EQ(Started(simreg::kMotorX).size(), k.spitting ? 1u : 2u);
    const std::vector<BoardRun> stack = Started(simreg::kMotorInkStack);
    ASSERT_FALSE(stack.empty());
    EXPECT_FALSE(stack.back().towardMin);
    EXPECT_EQ(stack.back().length, k.stackRaise);
    EXPECT_EQ(poc.m_bInkStackDown.load(), k.down);
    EXPECT_EQ(poc.m_bInkStackProtect.load(), k.protect);

    poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    EXPECT_EQ(poc.POCResumePrint(), 1);
    EXPECT_LT(std::abs(Raster() - kept), 10);
    EXPECT_EQ(poc.m_bInkStackDown.load(), 1);
    poc.POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
  }
}

TEST_F(PauseTest, LiftsTheHeadsOnlyAboveAHundredthOfAMillimetre) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 0;
  c.nLiftingMode = 1;
  c.dbZMotorGearRate = 100;
  struct Case {
    int machineType;
    std::int32_t counter;
    int result;
    bool lifted;
  };
  // Type 17 keeps its height while the carriage stands away from its ready position: a spitting
  // station beyond the travel leaves it at the travel's end.
  for (const Case& k : std::vector<Case>{{0, 1, 1, false}, {0, 2, 1, true}, {17, 2, 10054, false}}) {
    SCOPED_TRACE(testing::Message() << "type " << k.machineType << ", counter " << k.counter);
    c.nSpecialPrinterType = k.machineType;
    c.uiFlashPoPosition = k.machineType == 17 ? 2000 : 50;
    c.bflashSwitch = k.machineType == 17 ? 1 : 0;
    ASSERT_EQ(poc.POCSetCurZPositionPulse(k.counter), 1);
    Board().ClearRecord();
    EXPECT_EQ(poc.POCPausePrint(), k.result);
    EXPECT_EQ(!Started(simreg::kMotorZMain).empty(), k.lifted);
    std::int32_t z = -1;
    ASSERT_EQ(poc.POCGetCurZPositionPulse(&z), 1);
    EXPECT_EQ(z, k.lifted ? 0 : k.counter);
  }
}

TEST_F(PauseTest, CancelCleanUpByMachineType) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.stSignalPrintParam.bShowDryingCtrlShowEnable = 1;
  c.stSignalPrintParam.bDryingEnable = 1;
  c.stSignalPrintParam.nPositivePrintDryingSignal = 2;  // outputs 1 and 2
  c.stSignalPrintParam.nReversePrintDryingSignal = 3;
  c.stSignalPrintParam9.nSwitchingMotoSignalMode = 1;
  c.stSignalPrintParam9.nSwitchingMotoSignal2 = 6;  // outputs 5 to 8
  c.stSignalPrintParam9.nSwitchingMotoSignal3 = 7;
  c.stSignalPrintParam9.nSwitchingMotoSignal4 = 8;
  c.stSignalPrintParam9.nSwitchingMotoSignal5 = 9;
  c.stSignalPrintParam17.bUVLightOpenEnable = 1;
  c.stSignalPrintParam17.nUVLightSignal = 10;  // output 9
  struct Case {
    int machineType;
    std::uint16_t cleared;  // outputs switched off, of all ten on
  };
  const std::vector<Case> cases = {{2, 1u << 7}, {11, 1u << 4}, {5, 0x6}, {13, 0x6}, {9, 0x1E0},
                                   {14, 0x1E0},  {17, 1u << 9}, {0, 0},   {8, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.machineType);
    c.nSpecialPrinterType = k.machineType;
    for (int o = 0; o < 10; ++o) ASSERT_EQ(poc.m_pDrumlin->SetOutputSwitch(o, 1), 1);
    poc.m_bSkipFlashBeforePrint.store(1);
    poc.POCCallBackCancelPrinting();
    std::uint16_t on = 0;
    for (int o = 0; o < 10; ++o) {
      int state = 0;
      ASSERT_EQ(poc.m_pDrumlin->GetOutputSwitch(o, &state), 1);
      if (state != 0) on = static_cast<std::uint16_t>(on | 1u << o);
    }
    EXPECT_EQ(on, 0x3FF & ~k.cleared);
    EXPECT_EQ(poc.m_bSkipFlashBeforePrint.load(), 0);
  }
  // Type 11 first waits for a running media homing, which switches output 4 itself.
  c.nSpecialPrinterType = 11;
  poc.m_bYRepositionExit.store(0);
  // Read the clock before the thread starts: under a sanitizer its start can take milliseconds.
  const std::uint64_t before = platform::clock::TickCount64();
  std::thread homingEnds([&] {
    platform::clock::Sleep(500);
    poc.m_bYRepositionExit.store(1);
  });
  poc.POCCallBackCancelPrinting();
  EXPECT_GE(platform::clock::TickCount64() - before, 500u);
  homingEnds.join();
}

}  // namespace
}  // namespace corvanetest
