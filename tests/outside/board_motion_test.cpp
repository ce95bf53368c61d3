// Motor blocks on the process clock: run time from the ramp, position, pulses, state bits, limits.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "outside/boardsim/board.h"
#include "sim_host.h"

namespace {

using boardsim::Board;
using boardsim::BoardConfig;
using boardsim::MotorId;
namespace reg = boardsim::reg;
using simtest::FrozenClock;

class Motion : public FrozenClock {};

constexpr std::uint16_t kX = reg::kMotorX;

TEST_F(Motion, XRunTakesTheTimeItsSpeedGivesAndUpdatesPositionPulsesAndState) {
  Board b;
  // 10000 pulses at 20000 pulses/s: half a second. Direction 0 moves the carriage away from home.
  simtest::MotorRun(b, kX, false, 10000, 1000, 20000);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState) & 7, 1);
  Advance(250);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState) & 7, 1);
  EXPECT_NEAR(b.Read32(kX + reg::kMotorPulses), 5000.0, 2.0);
  EXPECT_NEAR(b.Read32(kX + reg::kMotorPosition), 5000.0, 2.0);
  Advance(249);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState) & 7, 1) << "ended before its time";
  Advance(2);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState), 0) << "stopped, and not at a limit";
  EXPECT_EQ(b.Read32(kX + reg::kMotorPulses), 10000u);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPosition), 10000u);

  // Direction 1 goes toward home; a bounded run there counts down.
  simtest::MotorRun(b, kX, true, 4000, 1000, 20000);
  Advance(201);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPosition), 6000u);
}

TEST_F(Motion, EndlessRunsStopAtTheirLimitWithStateBit3) {
  Board b;
  simtest::MotorRun(b, kX, false, 10000, 1000, 20000);
  Advance(1000);
  simtest::MotorRun(b, kX, true, reg::kEndless, 1000, 20000);  // homing
  Advance(499);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState) & 7, 1);
  Advance(2);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState), 8);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPosition), 0u);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPulses), 10000u);
  // Starting into the limit it stands on ends at once, still at the limit; a later normal run clears bit 3.
  simtest::MotorRun(b, kX, true, reg::kEndless, 1000, 20000);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState), 8);
  simtest::MotorRun(b, kX, false, 100, 1000, 20000);
  Advance(10);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState), 0);
}

TEST_F(Motion, ZLimitInputsFollowTheZPositionAndYLimitsCanBeTurnedOff) {
  BoardConfig c;
  c.limits[static_cast<std::size_t>(MotorId::kZMain)] = {0, 1000, 0, true};
  Board b(c);
  EXPECT_TRUE(b.Read16(reg::kHeadInputs) & reg::kZLimitMinBit) << "at its reference at power-up";
  simtest::MotorRun(b, reg::kMotorZMain, false, reg::kEndless, 1000, 10000);  // away from the reference
  Advance(50);
  EXPECT_EQ(b.Read16(reg::kHeadInputs) & (reg::kZLimitMinBit | reg::kZLimitMaxBit), 0);
  Advance(60);
  EXPECT_EQ(b.Read16(reg::kMotorZMain + reg::kMotorState), 8);
  EXPECT_TRUE(b.Read16(reg::kHeadInputs) & reg::kZLimitMaxBit);

  // A rotary media axis turns without end until the second stop.
  b.SetLimits(MotorId::kY, {0, 0, 0, false});
  simtest::MotorRun(b, reg::kMotorY, true, reg::kEndless, 1000, 10000);
  Advance(10000);
  EXPECT_EQ(b.Read16(reg::kMotorY + reg::kMotorState) & 7, 1);
  simtest::Pulse(b, reg::kMotorY, 1u << 3);
  EXPECT_EQ(b.Read16(reg::kMotorY + reg::kMotorState), 0);
  EXPECT_NEAR(b.Read32(reg::kMotorY + reg::kMotorPulses), 100000.0, 2.0);
}

TEST_F(Motion, StopAndPresetAndInstantScale) {
  Board b;
  simtest::MotorRun(b, kX, false, reg::kEndless, 1000, 10000);
  Advance(100);
  simtest::Pulse(b, kX, 1u << 1);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState), 0);
  const std::uint32_t stoppedAt = b.Read32(kX + reg::kMotorPosition);
  EXPECT_NEAR(stoppedAt, 1000.0, 2.0);
  Advance(100);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPosition), stoppedAt);

  b.Write32(reg::kMotorY + reg::kMotorPosition, 5000);  // the host presets a position counter
  EXPECT_EQ(b.Read32(reg::kMotorY + reg::kMotorPosition), 5000u);

  b.SetMotorTimeScale(0);  // runs end at once
  simtest::MotorRun(b, kX, false, 3000, 1000, 10);
  EXPECT_EQ(b.Read16(kX + reg::kMotorState), 0);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPosition), stoppedAt + 3000);
}

// One rule for every axis: direction bit set runs toward the min limit (the counter goes down), clear
// toward the max limit. The host reaches its references with direction 1.
TEST_F(Motion, EveryAxisRunsTowardItsMinLimitWithTheDirectionBitSet) {
  struct Axis {
    MotorId id;
    std::uint16_t base;
  };
  for (const Axis a :
       {Axis{MotorId::kX, reg::kMotorX}, Axis{MotorId::kY, reg::kMotorY},
        Axis{MotorId::kInkStack, reg::kMotorInkStack}, Axis{MotorId::kScraper, reg::kMotorScraper},
        Axis{MotorId::kZMain, reg::kMotorZMain}, Axis{MotorId::kZHead, reg::kMotorZHead}}) {
    SCOPED_TRACE(a.base);
    BoardConfig c;
    c.motorTimeScale = 0;
    c.limits[static_cast<std::size_t>(a.id)] = {0, 10000, 5000, true};
    Board b(c);
    simtest::MotorRun(b, a.base, true, 1000, 1000, 10000);
    EXPECT_EQ(b.Read32(a.base + reg::kMotorPosition), 4000u);
    simtest::MotorRun(b, a.base, false, 3000, 1000, 10000);
    EXPECT_EQ(b.Read32(a.base + reg::kMotorPosition), 7000u);
    simtest::MotorRun(b, a.base, true, reg::kEndless, 1000, 10000);
    EXPECT_EQ(b.Read16(a.base + reg::kMotorState), 8) << "the reference run ends at the min limit";
    EXPECT_EQ(b.Read32(a.base + reg::kMotorPosition), 0u);
  }
}

// The host presets the Y and Z counters (171, 219, 4235) after its reference runs: the counter takes
// the value, the axis stays where it is and meets its limits there.
TEST_F(Motion, APresetMovesTheCounterNotTheAxis) {
  for (const std::uint16_t base : {reg::kMotorY, reg::kMotorZMain, reg::kMotorZHead}) {
    SCOPED_TRACE(base);
    BoardConfig c;
    c.motorTimeScale = 0;
    for (auto& l : c.limits) l = {0, 10000, 3000, true};
    Board b(c);
    b.Write32(base + reg::kMotorPosition, 0);
    EXPECT_EQ(b.Read32(base + reg::kMotorPosition), 0u);
    simtest::MotorRun(b, base, false, 500, 1000, 10000);
    EXPECT_EQ(b.Read32(base + reg::kMotorPosition), 500u);
    simtest::MotorRun(b, base, true, reg::kEndless, 1000, 10000);
    EXPECT_EQ(b.Read16(base + reg::kMotorState), 8);
    EXPECT_EQ(b.Read32(base + reg::kMotorPulses), 3500u) << "the limit is where the axis is, not the counter";
    EXPECT_EQ(static_cast<std::int32_t>(b.Read32(base + reg::kMotorPosition)), -3000);
  }
  // A preset while the axis runs leaves the run alone.
  BoardConfig c;
  c.limits[static_cast<std::size_t>(MotorId::kY)] = {0, 100000, 1000, true};
  Board b(c);
  simtest::MotorRun(b, reg::kMotorY, false, 2000, 1000, 10000);
  Advance(100);
  b.Write32(reg::kMotorY + reg::kMotorPosition, 50);
  Advance(101);
  EXPECT_EQ(b.Read16(reg::kMotorY + reg::kMotorState), 0);
  EXPECT_EQ(b.Read32(reg::kMotorY + reg::kMotorPulses), 2000u);
  EXPECT_NEAR(b.Read32(reg::kMotorY + reg::kMotorPosition), 1050.0, 2.0);
}

// The defaults follow the default machine set-up: the X travel and gear, 1800 mm of media, an ink stack
// that stands up at power-up and meets its lower limit within the full lowering of 50000 pulses.
TEST_F(Motion, DefaultAxesAgreeWithTheDefaultMachineSetUp) {
  Board b;
  b.SetMotorTimeScale(0);
  simtest::MotorRun(b, kX, false, reg::kEndless, 1000, 10000);
  EXPECT_EQ(b.Read32(kX + reg::kMotorPosition), static_cast<std::uint32_t>(45360 * 3.47379));
  simtest::MotorRun(b, reg::kMotorY, false, reg::kEndless, 1000, 10000);
  EXPECT_EQ(b.Read32(reg::kMotorY + reg::kMotorPosition), static_cast<std::uint32_t>(1800 * 380.228137));
  EXPECT_TRUE(b.Read16(reg::kInputs) & reg::kYLimitMaxBit);
  simtest::MotorRun(b, reg::kMotorInkStack, true, 50000, 512, 5000);
  EXPECT_EQ(b.Read16(reg::kMotorInkStack + reg::kMotorState), 8);
  EXPECT_LT(b.Read32(reg::kMotorInkStack + reg::kMotorPulses), 50000u);
  simtest::MotorRun(b, reg::kMotorInkStack, false, 100, 512, 5000);
  EXPECT_EQ(b.Read16(reg::kMotorInkStack + reg::kMotorState), 0);
}

// Inputs that follow an axis: active while the axis stands inside its span, both ends included.
TEST_F(Motion, AxisInputsFollowTheirAxis) {
  BoardConfig c;
  c.motorTimeScale = 0;
  c.axisInputs.push_back({reg::kHeadInputs, reg::kPaperProbeBit, MotorId::kX, 1000, 2000});
  Board b(c);
  b.AddAxisInput({reg::kInputs, reg::kTableLimit1Bit, MotorId::kY, 0, 1000});
  b.AddAxisInput({reg::kInputs, reg::kTableLimit2Bit, MotorId::kY, 5000, 6000});
  const auto probe = [&] { return (b.Read16(reg::kHeadInputs) & reg::kPaperProbeBit) != 0; };
  const auto tables = [&] { return b.Read16(reg::kInputs) & (reg::kTableLimit1Bit | reg::kTableLimit2Bit); };
  EXPECT_FALSE(probe());
  EXPECT_EQ(tables(), reg::kTableLimit1Bit) << "Y starts at 1000";
  for (const auto& [pulses, over] :
       std::vector<std::pair<std::uint32_t, bool>>{{999, false}, {1, true}, {1000, true}, {1, false}}) {
    simtest::MotorRun(b, kX, false, pulses, 1000, 10000);
    EXPECT_EQ(probe(), over) << b.Read32(kX + reg::kMotorPosition);
  }
  simtest::MotorRun(b, reg::kMotorY, false, 4500, 1000, 10000);
  EXPECT_EQ(tables(), reg::kTableLimit2Bit);
  b.SetInputBits(reg::kInputs, reg::kTableLimit1Bit, true);  // a test-set bit adds to the axis's
  EXPECT_EQ(tables(), reg::kTableLimit1Bit | reg::kTableLimit2Bit);
  b.SetInputBits(reg::kInputs, reg::kTableLimit1Bit, false);
  b.ClearAxisInputs();
  EXPECT_EQ(tables(), 0);
}

TEST_F(Motion, CarriageRasterIsLatchedFromThePulsePosition) {
  BoardConfig c;
  c.xGearRate = 2.5;
  Board b(c);
  simtest::MotorRun(b, kX, false, 25000, 1000, 50000);
  Advance(1000);
  EXPECT_EQ(b.Read32(reg::kXRaster), 0u) << "not latched yet";
  simtest::Pulse(b, reg::kLatch, 1);
  EXPECT_EQ(b.Read32(reg::kXRaster), 10000u);
}

TEST_F(Motion, TheMotionRecordSumsTheMovingTimeOnceAndTheCarriagesStandstillsBetweenRuns) {
  Board b;
  Advance(100);
  b.ClearMotion();
  // X 500 ms; 300 ms later X 250 ms with a Y run of 1 s from its start; a stop cuts a last X run.
  simtest::MotorRun(b, kX, false, 10000, 1000, 20000);
  Advance(800);
  simtest::MotorRun(b, kX, false, 5000, 1000, 20000);
  simtest::MotorRun(b, reg::kMotorY, false, 10000, 1000, 10000);
  Advance(1200);
  simtest::MotorRun(b, kX, true, 10000, 1000, 20000);
  Advance(100);
  simtest::Pulse(b, kX, 1u << 1);
  Advance(1000);
  const boardsim::MotionRecord r = b.Motion();
  EXPECT_NEAR(r.movingMs, 500 + 1000 + 100, 2);
  EXPECT_EQ(r.runs, 4u);
  EXPECT_EQ(r.carriageRuns, 3u);
  EXPECT_NEAR(r.carriageRunMs, 500 + 250 + 100, 2);
  EXPECT_NEAR(r.carriageIdleMs, 300 + 950, 2);
  EXPECT_NEAR(r.longestCarriageIdleMs, 950, 2);
  // A run under way counts up to the present; a cleared record starts from nothing.
  simtest::MotorRun(b, kX, false, 10000, 1000, 20000);
  Advance(100);
  EXPECT_NEAR(b.Motion().movingMs, 1700, 2);
  b.ClearMotion();
  Advance(100);
  EXPECT_NEAR(b.Motion().carriageRunMs, 100, 2);
  EXPECT_EQ(b.Motion().carriageIdleMs, 0);
}

}  // namespace
