// The inputs a job needs at power-up, and the print engine: arming a pass, counting columns while the
// carriage runs, the end signal, the pass checks and the read pointer moving past the printed data.
#include <gtest/gtest.h>

#include "outside/boardsim/board.h"
#include "sim_host.h"

namespace {

using boardsim::Board;
using boardsim::BoardConfig;
namespace reg = boardsim::reg;
using simtest::FrozenClock;

class Print : public FrozenClock {};

TEST_F(Print, PowerUpInputsLetAJobRun) {
  BoardConfig c;
  c.powerUpDelayMs = 500;
  Board b(c);
  struct Expect {
    std::uint16_t reg, mask, value;
    const char* why;
  };
  const Expect table[] = {
      {reg::kBoardKind, 0xFFFF, 0x0102, "a board kind the start-up accepts"},
      {reg::kInfo, 0x0C00, 0x0C00, "Y limit inputs read as they are"},
      {reg::kInputs, 0x41F1, 0, "paper present, no limits, no missing ink"},
      {reg::kInkAlarm, 0x0001, 1, "no ink alarm (active when clear)"},
      {reg::kAntiCollision, 0x0001, 0, "no collision"},
      {reg::kDotParam, 0x00C0, 0x00C0, "ink states read as they are"},
      {reg::kHeadInputs, 0x01FF, 0, "no channel lacks ink"},
      {reg::kLocation, 0x0020, 0x0020, "Z motor on the main board"},
      {reg::kGratingState, 0x0001, 0, "no grating value taken yet"},
  };
  for (const Expect& e : table) EXPECT_EQ(b.Read16(e.reg) & e.mask, e.value) << e.reg << ": " << e.why;
  EXPECT_NE(b.Read16(reg::kState) & 0xF, 0) << "busy while powering up";
  Advance(500);
  EXPECT_EQ(b.Read16(reg::kState) & 0xF, 0);
  Advance(3000);
  EXPECT_EQ(b.Read16(reg::kSystemTime), 3);
  // Host writes leave what the board drives alone.
  b.Write16(reg::kInfo, 0x8080);
  EXPECT_EQ(b.Read16(reg::kInfo), 0x8C80);
  b.Write16(reg::kInkAlarm, 0);
  EXPECT_EQ(b.Read16(reg::kInkAlarm), 1);
  // Inputs are the test's to set.
  b.SetInput(reg::kHeadTemperature + 2, 0x0321);
  b.SetInputBits(reg::kInputs, 1u << 14, true);
  EXPECT_EQ(b.Read16(reg::kHeadTemperature + 2), 0x0321);
  EXPECT_EQ(b.Read16(reg::kInputs), 1u << 14);
}

TEST_F(Print, AnArmedPassPrintsDuringTheXRun) {
  Board b;
  const auto pass = simtest::Pattern(1000);
  b.Write32(reg::kWritePointer, 0);
  std::size_t taken = 0;
  ASSERT_EQ(b.BulkOut(pass.data(), pass.size(), taken), boardsim::BulkResult::kTaken);

  simtest::Pulse(b, reg::kControl, 1u << 6);  // reset print state
  EXPECT_TRUE(b.Read16(reg::kState) & 0x10);
  b.Write32(reg::kPassColumns, 500);
  b.Write32(reg::kPassLength, 1000);  // SetPrintDataAddress: 45 = length, then 34 = address
  b.Write32(reg::kReadPointer, 0);
  b.Write16(reg::kControl, 1);  // start signal
  EXPECT_EQ(b.Read32(reg::kDdrLength), 1000u);
  EXPECT_EQ(b.Read32(reg::kDdrSum), simtest::HostSum(pass));
  EXPECT_EQ(b.Read32(reg::kOpticalLength), b.Read32(reg::kDdrLength));
  EXPECT_EQ(b.Read32(reg::kOpticalSum), b.Read32(reg::kDdrSum));

  simtest::MotorRun(b, reg::kMotorX, false, 10000, 1000, 20000);
  Advance(250);
  EXPECT_NEAR(b.Read32(reg::kColumnsPrinted), 250.0, 1.0);
  EXPECT_TRUE(b.Read16(reg::kState) & 0x10) << "no end signal while printing";
  EXPECT_EQ(b.Read32(reg::kReadPointer), 0u);
  Advance(251);
  EXPECT_EQ(b.Read32(reg::kColumnsPrinted), 500u);
  EXPECT_FALSE(b.Read16(reg::kState) & 0x10) << "end signal";
  EXPECT_EQ(b.Read32(reg::kReadPointer), 1000u) << "read pointer past the pass";

  // Resetting the print state clears the counter and takes the end signal away again.
  simtest::Pulse(b, reg::kHeadControl, 1u << 6);
  EXPECT_EQ(b.Read32(reg::kColumnsPrinted), 0u);
  EXPECT_TRUE(b.Read16(reg::kState) & 0x10);
}

// A pass whose carriage run is cut short fires only the columns the run passed over: at a limit, on a
// stop, and none at all while a fault holds the counter.
TEST_F(Print, ACutRunFiresOnlyTheColumnsItCovered) {
  struct Case {
    const char* name;
    std::uint32_t length;  // the carriage starts 4000 pulses from home and runs toward it
    bool stopHalfway;
    bool noColumns;
    std::uint32_t columns;
  };
  for (const Case& c :
       {Case{"whole run", 2000, false, false, 800}, Case{"limit after half", 8000, false, false, 400},
        Case{"stopped after a quarter", 2000, true, false, 200},
        Case{"fault: nothing fired", 2000, false, true, 0}}) {
    SCOPED_TRACE(c.name);
    Board b;
    simtest::MotorRun(b, reg::kMotorX, false, 4000, 1000, 20000);
    Advance(1000);
    if (c.noColumns) b.InjectFault(boardsim::Fault::kNoColumns);
    simtest::Pulse(b, reg::kControl, 1u << 6);
    b.Write32(reg::kPassColumns, 800);
    b.Write16(reg::kControl, 1);
    simtest::MotorRun(b, reg::kMotorX, true, c.length, 1000, 20000);
    if (c.stopHalfway) {
      Advance(25);  // 500 of 2000 pulses
      simtest::Pulse(b, reg::kMotorX, 1u << 1);
    }
    Advance(1000);
    EXPECT_FALSE(b.Read16(reg::kState) & 0x10) << "the pass has ended";
    EXPECT_NEAR(b.Read32(reg::kColumnsPrinted), c.columns, 1.0);
  }
  // The fault holds one pass only.
  Board b;
  b.SetMotorTimeScale(0);
  b.InjectFault(boardsim::Fault::kNoColumns);
  for (const std::uint32_t expected : {0u, 50u}) {
    simtest::Pulse(b, reg::kControl, 1u << 6);
    b.Write32(reg::kPassColumns, 50);
    b.Write16(reg::kControl, 0);
    b.Write16(reg::kControl, 1);
    simtest::MotorRun(b, reg::kMotorX, false, 100, 1000, 10000);
    EXPECT_EQ(b.Read32(reg::kColumnsPrinted), expected);
  }
}

// A run cut short keeps the pass armed with its end signal down; the next carriage run carries it on
// and fires the rest, or, cut again, leaves the counter short.
TEST_F(Print, AShortRunLeavesThePassOpenForTheRunThatCarriesItOn) {
  for (const std::uint32_t cuts : {1u, 2u}) {
    SCOPED_TRACE(cuts);
    BoardConfig c;
    c.xGearRate = 2.0;
    c.shortRunRaster = 30;
    Board b(c);
    b.SetMotorTimeScale(0);
    b.InjectFault(boardsim::Fault::kShortRun, cuts);
    simtest::Pulse(b, reg::kControl, 1u << 6);
    b.Write32(reg::kPassColumns, 1000);
    b.Write16(reg::kControl, 1);
    simtest::MotorRun(b, reg::kMotorX, false, 2000, 1000, 20000);
    EXPECT_EQ(b.Read32(reg::kMotorX + reg::kMotorPosition), 1940u) << "60 pulses, 30 raster units, short";
    EXPECT_TRUE(b.Read16(reg::kState) & 0x10) << "no end signal";
    EXPECT_EQ(b.Read32(reg::kColumnsPrinted), 970u);
    simtest::MotorRun(b, reg::kMotorX, false, 62, 1000, 20000);
    if (cuts == 1) {
      EXPECT_FALSE(b.Read16(reg::kState) & 0x10);
      EXPECT_EQ(b.Read32(reg::kColumnsPrinted), 1000u);
    } else {
      EXPECT_EQ(b.Read32(reg::kMotorX + reg::kMotorPosition), 1942u);
      EXPECT_TRUE(b.Read16(reg::kState) & 0x10);
      EXPECT_LT(b.Read32(reg::kColumnsPrinted), 1000u);
    }
  }
}

TEST_F(Print, AutoAdvanceStartsTheHeldYRunAtThePassEnd) {
  Board b;
  b.SetMotorTimeScale(0);
  simtest::Pulse(b, reg::kControl, 1u << 6);
  b.Write32(reg::kPassColumns, 10);
  // The media run is loaded with the hold flag: block written, start bit left alone.
  b.Write16(reg::kMotorY, 0);  // direction 0: away from the reference, the counter goes up
  b.Write16(reg::kMotorY + 1, 1000);
  b.Write32(reg::kMotorY + 2, simtest::Ramp(1000, 10000));
  b.Write32(reg::kMotorY + 4, 700);
  b.Write16(reg::kControl, 1 | (1u << 4));
  EXPECT_EQ(b.Read32(reg::kMotorY + reg::kMotorPosition), 1000u);
  simtest::MotorRun(b, reg::kMotorX, false, 100, 1000, 10000);
  EXPECT_EQ(b.Read32(reg::kColumnsPrinted), 10u);
  EXPECT_EQ(b.Read32(reg::kMotorY + reg::kMotorPosition), 1700u);
}

TEST_F(Print, TurnAroundPassRidesOnTheRotationStartedFromTheCarriageRun) {
  BoardConfig c;
  c.xGearRate = 2.0;
  c.limits[static_cast<std::size_t>(boardsim::MotorId::kY)].enabled = false;
  Board b(c);
  b.Write16(reg::kTurnAroundMode, 1);
  simtest::Pulse(b, reg::kControl, 1u << 6);
  b.Write32(reg::kPassColumns, 1000);
  b.Write16(reg::kMotorY + 1, 1000);
  b.Write32(reg::kMotorY + 2, simtest::Ramp(1000, 10000));
  b.Write32(reg::kMotorY + 4, reg::kEndless);
  b.Write16(reg::kMotorY, 0);
  b.Write16(reg::kMotorY, 1u << 4);  // start from the X raster
  b.Write16(reg::kControl, 1);
  EXPECT_EQ(b.Read16(reg::kMotorY + reg::kMotorState) & 7, 0) << "held until the carriage moves";
  simtest::MotorRun(b, reg::kMotorX, false, 1000, 1000, 10000);
  Advance(100);
  EXPECT_EQ(b.Read16(reg::kMotorY + reg::kMotorState) & 7, 1);
  EXPECT_NEAR(b.Read32(reg::kColumnsPrinted), 500.0, 1.0) << "columns follow the rotation, not the carriage";
  EXPECT_TRUE(b.Read16(reg::kState) & 0x10) << "the carriage run ending does not end the pass";
  simtest::Pulse(b, reg::kMotorY, 1u << 3);  // second stop
  EXPECT_FALSE(b.Read16(reg::kState) & 0x10);
}

TEST_F(Print, GratingValueIsTakenOnTheTriggersRisingEdge) {
  Board b;
  b.Write32(reg::kGratingValue, 1234);
  b.Write16(reg::kGratingTrigger, 0);
  EXPECT_EQ(b.Read16(reg::kGratingState) & 1, 0);
  b.Write16(reg::kGratingTrigger, 1);
  EXPECT_EQ(b.Read16(reg::kGratingState) & 1, 1);
  b.Write32(reg::kGratingValue, 99);  // a new value waits for the next trigger
  EXPECT_EQ(b.Read16(reg::kGratingState) & 1, 0);
}

}  // namespace
