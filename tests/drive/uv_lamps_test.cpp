// The board-switched UV lamps: the switch positions of both calculations, the lamp choice of a move
// and what reaches the board's lamp registers, the right lamp's own pair, and the curing passes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/job/uv_light_range_manager.h"
#include "drive/motion/motor_rules.h"

namespace corvanetest {
namespace {

constexpr std::uint16_t kLeftOn = 288, kLeftOff = 290, kRightOn = 292, kRightOff = 294, kControl = 298;

// Lamp geometry at 720 per inch: shine range 10 mm (283), lamp to nozzle 20 mm (566), lamp to lamp
// 50 mm (1417); 150 ms of delay at 200 mm/s are 30 mm (850); 1000 columns at factor 1; head offset 30.
__POC_PRINT_PARAM LampGeometry() {
  __POC_PRINT_PARAM c;
  c.dwXUseGratingPrecision = 720;
  c.dwUVLightShineRange = 10;
  c.dwDistanceBetweenLeftUVLightToNozzle = 20;
  c.dwDistanceBetweenLeftUVLightToRightUVLight = 50;
  c.dwUVLightDelayTime = 150;
  return c;
}

TEST(UVLightRange, BothCalculationsByLayoutAndDirectionClampedAtZero) {
  struct Case {
    std::uint8_t layout;
    std::int16_t direction;
    bool printing;
    std::int32_t start;
    std::uint32_t leftOn, leftOff, rightOn, rightOff;
  };
  const std::vector<Case> cases = {
      {0, 0, true, 5000, 5163, 6699, 3746, 5282},
      {0, 0, false, 5000, 3463, 4999, 2046, 3582},
      {0, 1, true, 5000, 4463, 5999, 3046, 4582},
      {0, 1, false, 5000, 6163, 7699, 4746, 6282},
      {1, 0, true, 5000, 4001, 5537, 5418, 6954},
      {1, 0, false, 5000, 2301, 3837, 3718, 5254},
      {1, 1, true, 5000, 3301, 4837, 4718, 6254},
      {1, 1, false, 5000, 5001, 6537, 6418, 7954},
      // Below 0: sent as 0, and the right lamp is shifted from what was sent.
      {0, 0, false, 100, 0, 99, 0, 0},
      {1, 0, true, 100, 0, 637, 1417, 2054},
  };
  const __POC_PRINT_PARAM c = LampGeometry();
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int(k.layout) << " direction " << k.direction
                                    << (k.printing ? " printing" : " return") << " from " << k.start);
    CUVLightRangeManager m;
    m.UV_InitUVLightRangeManager(k.layout, 0);
    __PARAMS_PASS_INFO pass;
    pass.nDataStartOptic = k.start;
    pass.nFireLen = 1000;
    pass.wDirection = k.direction;
    const int r = k.printing ? m.UV_CalcLightSwitchPosition(pass, &c, 0, 200, 1, 0, 0, 30, 0)
                             : m.UV_CalcLightSwitchPositionReTurn(pass, &c, 0, 200, 1, 0, 0, 30, 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(m.UV_GetLeftLightOnPos(), k.leftOn);
    EXPECT_EQ(m.UV_GetLeftLightOffPos(), k.leftOff);
    EXPECT_EQ(m.UV_GetRightLightOnPos(), k.rightOn);
    EXPECT_EQ(m.UV_GetRightLightOffPos(), k.rightOff);
  }
}

TEST(UVLightRange, FirstSupplyOffsetWidthFactorsAndUnknownValues) {
  __POC_PRINT_PARAM c = LampGeometry();
  c.dwUVLightDelayTime = 0;
  CUVLightRangeManager m;
  __PARAMS_PASS_INFO pass;
  pass.nDataStartOptic = 5000;
  pass.nFireLen = 1000;
  pass.wDirection = 1;
  // Layout 0 toward the end side: off = S + LN + R + W; factor 4 quadruples W, factor 2 doubles it.
  for (const auto& [factor, off] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {1, 5000 + 566 + 283 + 1000}, {4, 5000 + 566 + 283 + 4000}, {3, 5000 + 566 + 283 + 2000}}) {
    m.UV_CalcLightSwitchPosition(pass, &c, 0, 0, factor, 0, 0, 0, 0);
    EXPECT_EQ(m.UV_GetLeftLightOffPos(), off) << factor;
  }
  m.SetfirstSupplyZeropiexl(400, 1);
  m.UV_CalcLightSwitchPosition(pass, &c, 0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(m.UV_GetLeftLightOffPos(), 5400u + 566 + 283 + 1000);
  // Another direction, another layout: the positions stay.
  pass.wDirection = 2;
  m.UV_CalcLightSwitchPosition(pass, &c, 0, 0, 1, 0, 0, 0, 0);
  pass.wDirection = 0;
  m.UV_InitUVLightRangeManager(2, 0);
  m.UV_CalcLightSwitchPosition(pass, &c, 0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(m.UV_GetLeftLightOffPos(), 5400u + 566 + 283 + 1000);
  // A grating too coarse to divide gives no width rather than a division by zero.
  c.dwXUseGratingPrecision = 2;
  m.UV_InitUVLightRangeManager(0, 0);
  pass.wDirection = 1;
  m.SetfirstSupplyZeropiexl(0, 0);
  m.UV_CalcLightSwitchPosition(pass, &c, 0, 0, 4, 0, 0, 0, 0);
  EXPECT_EQ(m.UV_GetLeftLightOffPos(), 5001u);  // LN is 1 raster unit, R 0
  EXPECT_EQ(m.UV_XMMtoOptic(25.4), 2);
  EXPECT_DOUBLE_EQ(m.UV_XOptictoMM(4), 50.8);
}

class UVLampsTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    __POC_PRINT_PARAM& c = Config();
    c.bUVLightEnalbe = 1;
    c.nPrinterOriginPos = 0;
    c.bWhiteAndColorOpenLeftLight = c.bWhiteAndColorOpenRightLight = 1;
    c.bVarnishOpenLeftLight = c.bVarnishOpenRightLight = 1;
    c.bMoveToLeftOpenLeftLight = c.bMoveToLeftOpenRightLight = 0;
    c.bMoveToRightOpenLeftLight = c.bMoveToRightOpenRightLight = 0;
    // One calculation's positions: left 5283/5849, right 3866/4432.
    const __POC_PRINT_PARAM g = LampGeometry();
    __PARAMS_PASS_INFO pass;
    pass.nDataStartOptic = 5000;
    pass.wDirection = 1;
    c.dwXUseGratingPrecision = 720;
    Poc().m_UVLightRangeManager.UV_CalcLightSwitchPosition(pass, &g, 0, 0, 1, 0, 0, 0, 0);
  }
  std::uint32_t Lamps() { return Board().Read16(kControl) & 0x7; }
  std::vector<std::uint32_t> Positions() {
    return {Board().Read32(kLeftOn), Board().Read32(kLeftOff), Board().Read32(kRightOn),
            Board().Read32(kRightOff)};
  }
};

TEST_F(UVLampsTest, AMoveLightsOnlyTheLampsItsDirectionAndLayerAllow) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  const CUVLightRangeManager& m = poc.m_UVLightRangeManager;
  const std::uint32_t lOn = m.UV_GetLeftLightOnPos(), lOff = m.UV_GetLeftLightOffPos();
  const std::uint32_t rOn = m.UV_GetRightLightOnPos(), rOff = m.UV_GetRightLightOffPos();
  constexpr std::uint32_t kUnused = 0x8FFFFFFF;

  // Only the left lamp on moves to the left: a move right (direction 0 with home on the left)
  // switches both lamps off and sends no positions.
  c.bMoveToLeftOpenLeftLight = 1;
  ASSERT_EQ(poc.m_pDrumlin->SetUVLightEnable(1, 1, 1), 1);
  Board().ClearRecord();
  poc.POCOpenUVLightChoose(0, 1);
  EXPECT_EQ(Lamps(), 0u);
  for (const boardsim::HostAction& a : Board().Record()) EXPECT_NE(a.reg, kLeftOn);
  // Moving left it lights the left lamp alone.
  poc.POCOpenUVLightChoose(1, 1);
  EXPECT_EQ(Lamps(), 0x3u);
  EXPECT_EQ(Positions(), (std::vector<std::uint32_t>{lOn, lOff, kUnused, kUnused}));
  EXPECT_TRUE(WaitForLog(1, "左灯开的位置:" + std::to_string(lOn) + ",左灯关的位置:" + std::to_string(lOff) +
                                ",右灯开的位置:" + std::to_string(kUnused) +
                                ",右灯关的位置:" + std::to_string(kUnused) + "."));
  // With the home on the right, direction 0 goes left; the layer gate closes the right lamp for
  // varnish, both stay for white and colour.
  c.nPrinterOriginPos = 1;
  c.bMoveToLeftOpenRightLight = 1;
  c.bVarnishOpenRightLight = 0;
  poc.POCOpenUVLightChoose(0, 2);
  EXPECT_EQ(Lamps(), 0x3u);
  poc.POCOpenUVLightChoose(0, 3);
  EXPECT_EQ(Lamps(), 0x7u);
  EXPECT_EQ(Positions(), (std::vector<std::uint32_t>{lOn, lOff, rOn, rOff}));
  c.bVarnishOpenLeftLight = 0;
  poc.POCOpenUVLightChoose(0, 2);
  EXPECT_EQ(Lamps(), 0u);
  // Without board-switched lamps nothing is touched.
  c.bUVLightEnalbe = 0;
  ASSERT_EQ(poc.m_pDrumlin->SetUVLightEnable(1, 1, 1), 1);
  poc.POCOpenUVLightChoose(0, 3);
  EXPECT_EQ(Lamps(), 0x7u);
}

TEST_F(UVLampsTest, EachLampPairGoesToItsOwnRegisters) {
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCSetUVLightSwitch(1, 2, 3, 4), 1);
  EXPECT_EQ(poc.POCSetRightUVLightSwitch(30, 40), 1);
  EXPECT_EQ(Positions(), (std::vector<std::uint32_t>{1, 2, 30, 40}));
  EXPECT_EQ(poc.POCSetLeftUVLightSwitch(10, 20), 1);
  EXPECT_EQ(Positions(), (std::vector<std::uint32_t>{10, 20, 30, 40}));
  poc.POCSetInitPrinterStatus(0);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCSetRightUVLightSwitch(5, 6), 0);
  EXPECT_EQ(poc.POCSetLeftUVLightSwitch(5, 6), 0);
  EXPECT_EQ(poc.POCSetUVLightSwitch(5, 6, 7, 8), 0);
  EXPECT_TRUE(Board().Record().empty());
}

// The curing passes after the last pass: a media step of 100 pixels at 360 dpi (2682 pulses), the
// carriage between 0 and 200 mm.
class CuringTest : public UVLampsTest {
 protected:
  void SetUp() override {
    UVLampsTest::SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.wStepOffsetBase = 100;
    c.bUVWhiteOrColorMoveYMode = 0;
    c.dbXRunLenAddByPassLeft = c.dbXRunLenAddByPassRight = 0;
    c.bIsPrintEndWaitMoveY = 1;
    Poc().wNozzleDPI = 360;
    Poc().stTaskParam.nPassMode = 1;
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  }
  int Cure() { return Poc().POCPrintFinishUVHot(0, Poc().POCXMMtoPulse(200), 1, 0); }
  std::size_t MediaSteps() { return StartedRuns(Board().Record(), simreg::kMotorY).size(); }
};

TEST_F(CuringTest, PassesCoverTheCuringDistanceInMediaSteps) {
  struct Case {
    double distanceMM;
    std::size_t passes;
  };
  // 1 mm is less than one step; 2682 pulses are 7.05 mm, so 15 mm take three.
  for (const Case& k : std::vector<Case>{{1, 1}, {0, 0}, {15, 3}}) {
    SCOPED_TRACE(k.distanceMM);
    Config().dbUVLightPrintEndMoveYdistance = k.distanceMM;
    Board().ClearRecord();
    EXPECT_EQ(Cure(), 1);
    EXPECT_EQ(MediaSteps(), k.passes);
    const std::vector<BoardRun> x = StartedRuns(Board().Record(), simreg::kMotorX);
    ASSERT_EQ(x.size(), k.passes);
    // The side flag starts at the pass direction (to the end side) and flips every pass.
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i].towardMin, i % 2 == 1) << i;
  }
  // A step of 0 cures nothing instead of dividing by zero.
  Poc().wNozzleDPI = 0;
  Config().dbUVLightPrintEndMoveYdistance = 15;
  Board().ClearRecord();
  EXPECT_EQ(Cure(), 1);
  EXPECT_EQ(MediaSteps(), 0u);
}

TEST_F(CuringTest, ACancelDuringTheCuringPassesEndsThemWithTheCleanUp) {
  CCorvanePoc& poc = Poc();
  Config().dbUVLightPrintEndMoveYdistance = 100;  // 15 passes
  Board().SetMotorTimeScale(1.0);
  poc.m_bSkipFlashBeforePrint.store(1);
  std::thread canceller([&] {
    Eventually([&] { return !StartedRuns(Board().Record(), simreg::kMotorX).empty(); });
    poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  });
  EXPECT_EQ(Cure(), 0);
  canceller.join();
  EXPECT_LT(MediaSteps(), 15u);
  EXPECT_EQ(poc.m_bSkipFlashBeforePrint.load(), 0);
}

}  // namespace
}  // namespace corvanetest
