// Motor blocks on the process clock: run time from the ramp, position, pulses, state bits, limits.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(b.Read16(reg::kHeadInputs) & reg::kZLimitHomeBit);
  simtest::MotorRun(b, reg::kMotorZMain, true, reg::kEndless, 1000, 10000);  // down
  Advance(50);
  EXPECT_EQ(b.Read16(reg::kHeadInputs) & (reg::kZLimitHomeBit | reg::kZLimitBottomBit), 0);
  Advance(60);
  EXPECT_EQ(b.Read16(reg::kMotorZMain + reg::kMotorState), 8);
  EXPECT_TRUE(b.Read16(reg::kHeadInputs) & reg::kZLimitBottomBit);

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

}  // namespace
