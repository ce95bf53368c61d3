// Motor calibration: the three accounts as rules and on the object, the moves' refusal outside the
// ready state, the carriage's grating measurement and the media's travel to its far limit on the
// simulated board.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/motion/preprint_rules.h"

namespace corvanetest {
namespace {

using namespace corvane::motion;

TEST(CalibrationRules, AccountsRefuseMeasurementsThatGiveNoRate) {
  const auto x = XAccountOf(10000, 100, 720);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->mmRate, 100.0);
  ASSERT_TRUE(x->gearRate);
  EXPECT_NEAR(*x->gearRate, 100 / 28.3464576, 1e-9);
  EXPECT_NEAR(*x->gearRate, 3.5278, 1e-4);
  EXPECT_FALSE(XAccountOf(10000, 0, 720));
  EXPECT_FALSE(XAccountOf(10000, -3, 720));
  EXPECT_FALSE(XAccountOf(100, 100, 720));            // a ratio of 1
  EXPECT_FALSE(XAccountOf(10000, 100, 0)->gearRate);  // no grating: no rate per raster unit

  EXPECT_EQ(*YAccountOf(3802.9, 10), 380.2);  // the nominal pulses truncated first
  EXPECT_FALSE(YAccountOf(5, 10));
  EXPECT_FALSE(YAccountOf(5000, 0));

  EXPECT_EQ(*ZAccountOf(100, 10, 5), 200.0);
  EXPECT_EQ(*ZAccountOf(100, 1, 500), 0.2);  // no lower bound
  EXPECT_FALSE(ZAccountOf(100, 10, 0));
}

class CalibrationTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    Poc().m_wZMotorLocation.store(1);
    __POC_PRINT_PARAM& c = Config();
    c.nInkStackType = 0;
    c.nLiftingMode = 0;
    c.nYMotoDirectionPol = 0;
    c.nZMotoDirectionPol = 0;
  }
};

TEST_F(CalibrationTest, AccountsWriteTheRatesTheyShould) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.dwXUseGratingPrecision = 720;
  const double gear = c.dbXMotorGearRate, mmRate = c.dbXMotorMMRate;
  double p = -1;
  EXPECT_EQ(poc.POCXMotorCalibrationXAccount(100, 0, &p), 1);
  EXPECT_EQ(p, -1);
  EXPECT_EQ(c.dbXMotorGearRate, gear);
  EXPECT_EQ(c.dbXMotorMMRate, mmRate);

  const double nominal = poc.POCXMMtoPulse(100);
  EXPECT_EQ(poc.POCXMotorCalibrationXAccount(100, 95, nullptr), 1);
  EXPECT_DOUBLE_EQ(c.dbXMotorGearRate, nominal / 95 / (720 * 0.03937008));
  EXPECT_EQ(c.dbXMotorMMRate, mmRate);
  const double again = poc.POCXMMtoPulse(100);  // the nominal pulses follow the new gear rate
  EXPECT_EQ(poc.POCXMotorCalibrationXAccount(100, 95, &p), 1);
  EXPECT_DOUBLE_EQ(p, again / 95);
  EXPECT_DOUBLE_EQ(c.dbXMotorMMRate, again / 95);
  // A grating of 0 would store an infinite rate: the gear rate stays.
  const double kept = c.dbXMotorGearRate;
  c.dwXUseGratingPrecision = 0;
  EXPECT_EQ(poc.POCXMotorCalibrationXAccount(100, 50, nullptr), 1);
  EXPECT_EQ(c.dbXMotorGearRate, kept);

  c.dbZMotorGearRate = 100;
  EXPECT_EQ(poc.POCZMotorCalibrationZAccount(10, 5, &p), 1);
  EXPECT_EQ(c.dbZMotorGearRate, 200.0);
  EXPECT_EQ(p, 200.0);

  // Bottle machine 14 in its special mode with synchronised rates: the second rate is written, then
  // the unchanged first rate copied over it.
  c.nSpecialPrinterType = 14;
  c.stSignalPrintParam9.nCurSpecialPrinterMode = 1;
  c.stSignalPrintParam9.bSynchronizeYRate = 1;
  c.dbYMotorGearRate = 300;
  c.dbYAdjustMotorGearRate = 0.5;
  EXPECT_EQ(poc.POCYMotorCalibrationYAccount(100, 90, &p), 1);
  EXPECT_GT(p, 1);
  EXPECT_EQ(c.dbYMotorGearRate, 300.0);
  EXPECT_EQ(c.dbYMotorGearRate2, 300.0);
  EXPECT_EQ(c.dbYAdjustMotorGearRate2, 0.5);
  // The rotary machine's object rate follows the media rate.
  c.nSpecialPrinterType = 17;
  EXPECT_EQ(poc.POCYMotorCalibrationYAccount(100, 90, &p), 1);
  EXPECT_EQ(c.dbYMotorGearRate, p);
  EXPECT_EQ(c.dbYAdjustMotorGearRate, 0.0);
  EXPECT_EQ(c.stSignalPrintParam17.dbObjectGearRate, p);
}

TEST_F(CalibrationTest, MovesRefuseOutsideTheReadyStateAndMoveOtherwise) {
  CCorvanePoc& poc = Poc();
  const std::vector<std::pair<const char*, std::function<int()>>> moves = {
      {"X", [&] { return poc.POCXMotorCalibrationMoveX(10); }},
      {"Y", [&] { return poc.POCYMotorCalibrationMoveY(10); }},
      {"Z", [&] { return poc.POCZMotorCalibrationMoveZ(10); }},
      {"X automatic",
       [&] {
         double r = 0;
         return poc.POCXMotorCalibration(1000, &r);
       }},
  };
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Board().ClearRecord();
  for (const auto& [name, move] : moves) EXPECT_EQ(move(), 0) << name;
  EXPECT_TRUE(Board().Record().empty());
  EXPECT_EQ(poc.POCGetLastError(), 0u);

  poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  EXPECT_EQ(poc.POCZMotorCalibrationMoveZ(10), 1);
  const auto z = StartedRuns(Board().Record(), simreg::kMotorZMain);
  ASSERT_EQ(z.size(), 1u);
  EXPECT_FALSE(z[0].towardMin);
  EXPECT_EQ(z[0].length, PulsesOf(Config().dbZMotorGearRate * 10) + 2);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCYMotorCalibrationMoveY(10), 1);
  const auto y = StartedRuns(Board().Record(), simreg::kMotorY);
  ASSERT_EQ(y.size(), 1u);
  EXPECT_EQ(y[0].length, PulsesOf(poc.POCYMMtoPulse(10, 0, 0)) + 2);
}

TEST_F(CalibrationTest, TheCarriageCalibrationFindsTheBoardsGearRate) {
  CCorvanePoc& poc = Poc();
  double rate = 0;
  EXPECT_EQ(poc.POCXMotorCalibration(20000, &rate), 1);
  EXPECT_NEAR(rate, Board().Config().xGearRate, 0.01);
  EXPECT_EQ(Config().dbXMotorGearRate, rate);
}

TEST_F(CalibrationTest, TheMediaTravelIsTheRunToTheFarLimitAndAnUnreachableLimitIsGivenUp) {
  CCorvanePoc& poc = Poc();
  const __POC_PRINT_PARAM& c = Config();
  double mm = -1;
  EXPECT_EQ(poc.POCMaxDistanceOfYmove(&mm), 1);
  const boardsim::MotorLimits& y = Board().Config().limits[1];
  EXPECT_NEAR(mm, static_cast<double>(y.max - y.min) / (c.dbYMotorGearRate + c.dbYAdjustMotorGearRate), 0.1);

  // The far limit wired the other way round never reads 1 at the far end.
  Board().SetInputBits(4, 1u << 11, false);
  mm = -1;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCMaxDistanceOfYmove(&mm), 1);
  EXPECT_EQ(mm, -1);
  std::size_t farRuns = 0;
  for (const BoardRun& r : StartedRuns(Board().Record(), simreg::kMotorY))
    farRuns += !r.towardMin && r.length == kEndless;
  EXPECT_EQ(farRuns, static_cast<std::size_t>(CCorvanePoc::kMaxYTravelRuns));
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "POCMaxDistanceOfYmove: the far limit not reached in 5 runs, given up"));
}

}  // namespace
}  // namespace corvanetest
