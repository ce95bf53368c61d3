// The moves around the passes and to stored positions on the simulated board: the media advance of a
// pass, the carriage, media, bottle and height moves, the type-17 height refusal, and polls that end
// when the cable is pulled.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/motion/motion_rules.h"

namespace corvanetest {
namespace {

class PositioningTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    Poc().m_wZMotorLocation.store(1);  // Z on the main board
  }
  std::vector<BoardRun> Started(std::uint16_t base) { return StartedRuns(Board().Record(), base); }
  std::int32_t Raster() {
    std::int32_t r = -1;
    Poc().POCGetXRasterPosition(&r);
    return r;
  }
  std::int32_t YCounter() {
    std::int32_t y = -1;
    Poc().POCGetCurYPositionPulse(&y);
    return y;
  }
  std::int32_t ZCounter() {
    std::int32_t z = -1;
    Poc().POCGetCurZPositionPulse(&z);
    return z;
  }
  // Runs the call on a thread and fails the test when it has not ended after 20 s of wall time.
  template <typename F>
  int Bounded(F call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "still polling";
      Board().ReturnCable();
    }
    return done.get();
  }
};

TEST(MotionRules, CarriageMoveToleranceByGratingAndMachine) {
  using corvane::motion::XMoveTolerance;
  EXPECT_EQ(XMoveTolerance(720, 0), 10);
  EXPECT_EQ(XMoveTolerance(1440, 0), 20);
  EXPECT_EQ(XMoveTolerance(1000, 0), 10.0 * 1000 / 720);
  EXPECT_EQ(XMoveTolerance(1440, 16), 1);
}

TEST_F(PositioningTest, CarriageMoveRetriesAtMostAsOftenAsAskedAndKeepsItsTolerance) {
  CCorvanePoc& poc = Poc();
  // The travel ends at 1600 mm: 1700 mm is never reached, retries 5 make 6 moves.
  EXPECT_EQ(poc.POCXMoveToPosition(1700, 0, 5), 0);
  EXPECT_EQ(Started(simreg::kMotorX).size(), 6u);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCXMoveToPosition(100, 0, 5), 1);
  EXPECT_EQ(Started(simreg::kMotorX).size(), 1u);
  EXPECT_NEAR(Raster(), poc.POCXMMtoOptic(100), 10);

  // From where it stands: within 10 raster units nothing moves, 15 away it moves (machine type 16:
  // 2 away already moves).
  struct Case {
    int type;
    int offset;
    std::size_t moves;
  };
  for (const Case& k : std::vector<Case>{{0, 5, 0}, {0, 15, 1}, {16, 0, 0}, {16, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << ", " << k.offset << " off");
    Config().nSpecialPrinterType = k.type;
    const double mm = (Raster() + k.offset + 0.5) * 25.4 / 720;
    Board().ClearRecord();
    EXPECT_EQ(poc.POCXMoveToPosition(mm, 0, 5), 1);
    EXPECT_EQ(Started(simreg::kMotorX).size(), k.moves);
  }
  poc.POCSetInitPrinterStatus(0);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCXMoveToPosition(500, 0, 5), 1);
  EXPECT_TRUE(Started(simreg::kMotorX).empty());
}

TEST_F(PositioningTest, MediaAdvanceOfAPass) {
  CCorvanePoc& poc = Poc();
  poc.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
  int odd = 0;
  const auto advance = [&](std::int32_t steps, int runPaper = 1, int mode = 0) {
    Board().ClearRecord();
    return poc.POCPrintRunPaper(mode, 0, steps, nullptr, runPaper, 0, &odd, 0);
  };
  // The step table replaces counts below 1000 only.
  poc.m_plMoveYStepPulse = std::make_unique<std::int32_t[]>(1000);
  for (int i = 0; i < 1000; ++i) poc.m_plMoveYStepPulse[i] = 4000 + i;
  poc.m_bMoveYStepPulseValid = 1;
  struct Case {
    std::int32_t steps;
    std::uint32_t length;  // as loaded: the board's two pulses added
  };
  for (const Case& k : std::vector<Case>{{999, 4999 + 2}, {1000, 1000 + 2}, {0, 4000 + 2}}) {
    EXPECT_EQ(advance(k.steps), 0);
    const std::vector<BoardRun> runs = Started(simreg::kMotorY);
    ASSERT_EQ(runs.size(), 1u) << k.steps;
    EXPECT_EQ(runs[0].length, k.length) << k.steps;
  }
  // Negative steps run the other way.
  advance(-1000);
  ASSERT_EQ(Started(simreg::kMotorY).size(), 1u);
  EXPECT_TRUE(Started(simreg::kMotorY)[0].towardMin);
  // The mode is the run's hold flag: loaded, not started.
  advance(1000, 1, 1);
  EXPECT_TRUE(Started(simreg::kMotorY).empty());
  EXPECT_EQ(Runs(Board().Record(), simreg::kMotorY).size(), 1u);
  // No advance without bYMove or once the job is complete.
  advance(1000, 0);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorY).empty());
  Config().fPrintProgress = 100;
  advance(1000);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorY).empty());
  // Machine type 17 advances along its axis with the carriage motor and counts the steps.
  Config().fPrintProgress = 0;
  Config().nSpecialPrinterType = 17;
  poc.bRotatePrint = 0;
  poc.m_llRotateXStepCount.store(0);
  advance(999);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorY).empty());
  ASSERT_EQ(Started(simreg::kMotorX).size(), 1u);
  EXPECT_EQ(Started(simreg::kMotorX)[0].length, 4999u + 2);  // the step table holds for it too
  EXPECT_EQ(poc.m_llRotateXStepCount.load(), 4999);
}

TEST_F(PositioningTest, MediaMoveByLocateModeWithItsAccelerationHeld) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  const double perMM = poc.POCYMMtoPulse(1, 1, 0);
  // Mode 0 goes to the rear reference, first away from it when it stands within the acceleration
  // (150 mm), then out to the target.
  c.nYLocateMode = 0;
  EXPECT_EQ(poc.POCYMoveToPosition(300), 1);
  std::vector<BoardRun> runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(runs[0].towardMin);
  EXPECT_TRUE(runs[1].towardMin);
  EXPECT_FALSE(runs[2].towardMin);
  EXPECT_NEAR(YCounter(), 300 * perMM, 3);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCYMoveToPosition(50), 1);
  runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].towardMin);
  EXPECT_FALSE(runs[1].towardMin);
  EXPECT_NEAR(YCounter(), 50 * perMM, 3);

  // Mode 3 moves by the difference from the counter; a too short acceleration is raised to 256
  // pulses in the record first, a too long one held at 0x8000.
  c.nYLocateMode = 3;
  ASSERT_EQ(poc.POCSetCurYPositionPulse(10000), 1);
  c.dbYAcceDistance = 0.1;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCYMoveToPosition(50), 1);
  EXPECT_NEAR(c.dbYAcceDistance * perMM, 256, 1e-6);
  runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].towardMin);
  EXPECT_EQ(runs[0].length, static_cast<std::uint32_t>(50 * perMM) - 10000 + 2);
  c.dbYAcceDistance = 200;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCYMoveToPosition(10), 1);
  EXPECT_NEAR(c.dbYAcceDistance * perMM, 0x8000, 1e-6);
  runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].towardMin);
}

TEST_F(PositioningTest, BottleMoveRepeatsUntilWithinATenthOfAMillimetre) {
  CCorvanePoc& poc = Poc();
  Config().nYLocateMode = 3;
  ASSERT_EQ(poc.POCSetCurYPositionPulse(1000), 1);
  const double perMM = poc.POCYMMtoPulse(1, 1, 1);
  struct Case {
    double mm;
    std::size_t moves;
  };
  // 2000 mm lie beyond the media's travel: every move ends at the limit.
  for (const Case& k : std::vector<Case>{{100, 1}, {100, 0}, {2000, 5}}) {
    SCOPED_TRACE(k.mm);
    Board().ClearRecord();
    EXPECT_EQ(poc.POCWineBottleYMoveToPosition(k.mm, 1, 0), 1);
    EXPECT_EQ(Started(simreg::kMotorY).size(), k.moves);
    EXPECT_EQ(poc.m_nBottleYPulse.load(), YCounter());
  }
  EXPECT_LT(YCounter(), 2000 * perMM);
}

TEST_F(PositioningTest, HeightMoveByLiftingModeAndTheType17Refusal) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.dbZMotorGearRate = 100;
  c.dbMaxDistanceOfZMove = 50;
  // Mode 1 moves by the difference, either way.
  c.nLiftingMode = 1;
  EXPECT_EQ(poc.POCZMoveToPosition(5), 0);
  EXPECT_NEAR(ZCounter(), 500, 2);
  EXPECT_EQ(poc.POCZMoveToPosition(2), 0);
  EXPECT_NEAR(ZCounter(), 200, 2);
  std::vector<BoardRun> runs = Started(simreg::kMotorZMain);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].towardMin);
  EXPECT_TRUE(runs[1].towardMin);
  // Mode 2 homes over the whole travel, zeroes the counter and goes out from there.
  c.nLiftingMode = 2;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCZMoveToPosition(3), 0);
  runs = Started(simreg::kMotorZMain);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].towardMin);
  EXPECT_EQ(runs[0].length, 5000u + 2);
  EXPECT_FALSE(runs[1].towardMin);
  EXPECT_EQ(runs[1].length, 300u + 2);
  // Other modes have no height axis to move.
  c.nLiftingMode = 0;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCZMoveToPosition(10), 0);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorZMain).empty());

  // Machine type 17 keeps its height while the carriage is away from its ready position.
  c.nSpecialPrinterType = 17;
  c.nLiftingMode = 2;
  ASSERT_EQ(poc.POCXMoveToPosition(100, 0, 5), 1);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCZMoveToPosition(3), 10054);
  c.nLiftingMode = 1;
  c.dbZFlashPosition = 0;  // the Z move before a print would home first
  EXPECT_EQ(poc.POCMoveZBeforePrint(), 10054);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorZMain).empty());
  ASSERT_EQ(poc.POCXMoveToPosition(0, 0, 5), 1);
  EXPECT_EQ(poc.POCMoveZBeforePrint(), 0);
}

// Before a print the media goes to the job's margin: in locate mode 0 from the rear reference, in
// mode 3 by the counter's difference; both end at the same place. A back-printed white mode 2 counts
// from the media's far end.
TEST_F(PositioningTest, MediaBeforePrintGoesToTheMarginInEitherLocateMode) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.bYMarginWidthShowEnable = 1;
  c.dbYMarginWidthOffset = 20;
  poc.bJobYMarginEnable = 1;
  poc.dbJobYMargin = 5;
  const std::int32_t target =
      static_cast<std::int32_t>(poc.POCYMMtoPulse(25, 1, 0)) + poc.POCGetPassPositionOffset(0);
  c.nYLocateMode = 0;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCMovePaperBeforePrint(), 1);
  const std::vector<BoardRun> runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].towardMin);
  EXPECT_EQ(runs[0].length, 0xFFFFFFFFu);
  EXPECT_FALSE(runs[1].towardMin);
  EXPECT_EQ(runs[1].length, static_cast<std::uint32_t>(target) + 2);

  c.nYLocateMode = 3;
  ASSERT_EQ(poc.POCSetCurYPositionPulse(target + 5000), 1);
  EXPECT_EQ(poc.POCMovePaperBeforePrint(), 1);
  EXPECT_NEAR(YCounter(), target, 2);
  poc.bJobBackPrint = 1;
  poc.nJobBackPrintMode = 2;
  EXPECT_EQ(poc.POCMovePaperBeforePrint(), 1);
  EXPECT_NEAR(YCounter(), static_cast<std::int32_t>(poc.POCYMMtoPulse(c.dbMaxDistanceOfYMove, 1, 0)) - target,
              2);
  // Other modes, or no margin: nothing moves.
  c.nYLocateMode = 1;
  EXPECT_EQ(poc.POCMovePaperBeforePrint(), 0);
  c.nYLocateMode = 3;
  poc.bJobYMarginEnable = 0;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCMovePaperBeforePrint(), 0);
  EXPECT_TRUE(Started(simreg::kMotorY).empty());
}

// After a media return the carriage starts the next pass from beyond its run-up: it moves only when
// it stands inside the run-up of the side it leaves from. Positions in X pulses.
TEST_F(PositioningTest, CarriageStartAfterAMediaReturnClearsTheRunUp) {
  CCorvanePoc& poc = Poc();
  struct Case {
    int machineType;
    std::uint16_t direction;
    int origin, end;  // from where the carriage stands
    std::int32_t lOrigin, lEnd;
    std::uint32_t length;  // 0: no move
    bool towardMin;
  };
  const std::vector<Case> cases = {
      // Toward the origin side: origin - lOrigin lies 20 short of the carriage.
      {0, 1, 30, 0, 50, 0, 20, true},
      {0, 1, 500, 0, 50, 0, 0, false},
      // Toward the end side: end + lEnd lies 300 beyond it.
      {0, 0, 0, 200, 0, 100, 300, false},
      {0, 0, 0, -500, 0, 100, 0, false},
      {17, 0, 0, 200, 0, 100, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.machineType << " direction " << k.direction << " length "
                                    << k.length);
    Config().nSpecialPrinterType = k.machineType;
    ASSERT_EQ(poc.POCXMoveToPosition(100, 0, 5), 1);
    const std::int32_t g = static_cast<std::int32_t>(poc.POCXOptictoPulse(Raster()));
    poc.m_bJumpWhiteMoveXPending.store(1);
    Board().ClearRecord();
    poc.POCLastPassJumpWhiteMoveX(k.direction, g + k.origin, g + k.end, k.lOrigin, k.lEnd, 0);
    EXPECT_EQ(poc.m_bJumpWhiteMoveXPending.load(), 0);
    const std::vector<BoardRun> runs = Started(simreg::kMotorX);
    if (k.length == 0) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].towardMin, k.towardMin);
    EXPECT_EQ(runs[0].length, k.length + 2);
  }
}

// The pass position offset: the rows of one pass's share of the heads, with the first-pass shift of
// a normal print, in media pulses; on the rotary machine in carriage pulses.
TEST_F(PositioningTest, PassPositionOffsetByHeadGroupsAndShift) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  poc.wJobNozzles = 181;
  poc.wHeadsPerColor = 2;
  poc.stTaskParam.nPassMode = 4;
  poc.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
  struct Case {
    int machineType;
    std::uint16_t groups;
    int shift;  // first-pass shift rows, 0: none
    double rows;
  };
  const std::vector<Case> cases = {
      {0, 2, 0, 45 + 1},          // 362 / 2 = 181 rows: 45 per pass, 1 left
      {0, 4, 0, 22 + 2},          // a quarter: 90 rows
      {0, 3, 0, 90 + 2},          // all 362 rows
      {0, 2, 8, 45 + 1 + 8 - 2},  // the shift less its per-pass share
      {17, 2, 0, 45 + 1},         // axis 0 of a print type 0 job: carriage pulses of the rows
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.machineType << " groups " << k.groups << " shift "
                                    << k.shift);
    c.nSpecialPrinterType = k.machineType;
    c.wHeadGroupNums = k.groups;
    poc.bFirstPassEclosion = k.shift != 0 ? 1 : 0;
    poc.wFirstPassShift = static_cast<std::uint16_t>(k.shift);
    const double pulses = k.machineType == 17 ? poc.POCXPixeltoPulse(k.rows) : poc.POCYPixeltoPulse(k.rows);
    ASSERT_GT(pulses, k.rows);
    EXPECT_EQ(poc.POCGetPassPositionOffset(0), static_cast<std::int32_t>(pulses));
  }
}

// The double-supply media motor is chosen by one output (signals 1 to 10); the media-width measuring
// starts only from the ready states.
TEST_F(PositioningTest, DoubleSupplyMotorChoiceAndTheMediaWidthStart) {
  CCorvanePoc& poc = Poc();
  std::int32_t& signal = Config().stSignalPrintParam8.nDoubleSupplyYMotoChoose;
  signal = 3;
  EXPECT_EQ(poc.POCSetDoubleSupplyYMotoChoose(1), 1);
  EXPECT_EQ(poc.POCGetDoubleSupplyYMotoChoose(), 1);
  EXPECT_EQ(poc.POCSetDoubleSupplyYMotoChoose(0), 1);
  EXPECT_EQ(poc.POCGetDoubleSupplyYMotoChoose(), 0);
  ASSERT_EQ(poc.POCSetDoubleSupplyYMotoChoose(1), 1);
  signal = 11;
  EXPECT_EQ(poc.POCGetDoubleSupplyYMotoChoose(), 0);
  poc.m_bIsUpdatedDoubleSupplyYMotoChoose.store(1);
  EXPECT_EQ(poc.POCUpdataDoubleSupplyYMotoChoose(), 1);
  EXPECT_EQ(poc.POCUpdataDoubleSupplyYMotoChoose(), 0);

  for (const std::uint32_t status : {PRINTER_STATUS_PRINTING, PRINTER_STATUS_READY_AWAY}) {
    SCOPED_TRACE(status);
    poc.POCSetPrinterStatus(status);
    poc.POCTestPaterWidth();
    const bool starts = status == PRINTER_STATUS_READY_AWAY;
    EXPECT_EQ(poc.POCGetPrinterStatus(), starts ? PRINTER_STATUS_MEASURING_WIDTH : status);
    // Without a probe span the sweep finds no media.
    EXPECT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().empty(); }));
    EXPECT_EQ(poc.POCGetLastError(), starts ? pocerror::kTestPaper : 0u);
  }
  poc.POCSetInitPrinterStatus(0);
  EXPECT_EQ(poc.POCSetDoubleSupplyYMotoChoose(1), 0);
  EXPECT_EQ(poc.POCGetDoubleSupplyYMotoChoose(), 0);
}

// Table machines drive the table to the limit of the print side, then position the media; a far
// limit at the start or both limits during the run are the table's error.
TEST_F(PositioningTest, TableMachineRunsItsTableToTheLimitOfThePrintSide) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nSpecialPrinterType = 5;
  c.dbYMarginWidthOffset = 10;
  constexpr std::uint16_t kNear = 1u << 5, kFar = 1u << 6;  // the first and second limit inputs
  struct Case {
    const char* name;
    std::uint16_t atStart;
    std::uint16_t later;  // set 300 ms after the start (0: nothing changes)
    std::uint32_t status;
    int result;
    bool positioned;
  };
  const std::vector<Case> cases = {
      {"at the near limit: positions at once", kNear, 0, PRINTER_STATUS_PRINTING, 0, true},
      {"far limit at the start", kFar, 0, PRINTER_STATUS_PRINTING, 10029, false},
      {"runs until the near limit", 0, kNear, PRINTER_STATUS_PRINTING, 0, true},
      {"both limits during the run", 0, kNear | kFar, PRINTER_STATUS_PRINTING, 10029, false},
      {"a cancel ends the run", 0, 0, PRINTER_STATUS_CANCEL, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Board().SetInputBits(simreg::kInputs, kNear | kFar, false);
    Board().SetInputBits(simreg::kInputs, k.atStart, true);
    poc.POCSetPrinterStatus(k.status);
    Board().ClearRecord();
    std::thread later([&] {
      if (k.later == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Board().SetInputBits(simreg::kInputs, k.later, true);
    });
    EXPECT_EQ(Bounded([&] { return poc.POCBeforePrintSpecialAction(); }), k.result);
    later.join();
    EXPECT_EQ(!Started(simreg::kMotorY).empty(), k.positioned);
  }
  Board().SetInputBits(simreg::kInputs, kNear | kFar, false);
}

// The loaders of types 1, 3 and 10 pump until the object is there; a stop status gives the load up
// with the pump off.
TEST_F(PositioningTest, LoaderPumpsUntilTheObjectIsThereOrTheJobStops) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nSpecialPrinterType = 1;
  c.wBoardsType = 0x103;
  poc.stTaskParam.nRePrintCopys = 3;
  poc.stTaskParam.nReCurPrintTimes = 1;
  constexpr std::uint16_t kTestPaper = 1u << 0, kMissingInk = 1u << 14;
  const auto pump = [&](int output) {
    int on = -1;
    EXPECT_EQ(poc.m_pDrumlin->GetOutputSwitch(output, &on), 1);
    return on;
  };
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  EXPECT_EQ(Bounded([&] { return poc.POCBeforePrintSpecialAction(); }), 0);
  EXPECT_EQ(pump(4), 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Board().SetInputBits(simreg::kInputs, kTestPaper | kMissingInk, true);
  EXPECT_EQ(Bounded([&] { return poc.POCBeforePrintSpecialAction(); }), 1);
  EXPECT_EQ(pump(4), 0);
  Board().SetInputBits(simreg::kInputs, kTestPaper | kMissingInk, false);
  // Machine type 2 switches its pump on and goes on.
  c.nSpecialPrinterType = 2;
  EXPECT_EQ(poc.POCBeforePrintSpecialAction(), 0);
  EXPECT_EQ(pump(7), 1);
}

// Without the board every poll would read the motor as running for ever; each ends instead.
TEST_F(PositioningTest, APulledCableEndsEveryPoll) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nYLocateMode = 0;
  c.bYMarginWidthShowEnable = 1;
  poc.bJobYMarginEnable = 1;
  Board().PullCable();
  EXPECT_EQ(Bounded([&] { return poc.POCYMoveToPosition(50); }), 0);
  EXPECT_EQ(Bounded([&] { return poc.POCMovePaperBeforePrint(); }), 0);
  EXPECT_EQ(Bounded([&] { return poc.POCYMoveEndPosition(); }), 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_MOVING_AHEAD);
  EXPECT_EQ(Bounded([&] { return poc.POCStopMoveToAhead(); }), 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  EXPECT_EQ(Bounded([&] {
              poc.m_bMoveLeftExit.store(0);  // as while a jog thread runs
              const int r = poc.POCStopMoveToLeft();
              poc.m_bMoveLeftExit.store(1);
              return r;
            }),
            0);
  EXPECT_EQ(poc.m_bJogStopPending.load(), 0);
  Board().ReturnCable();

  // A media homing whose board goes away during its run ends, so the job end's wait for it ends.
  ASSERT_EQ(poc.POCYMoveToPosition(1500), 1);
  Board().SetMotorTimeScale(1.0);
  Board().ClearRecord();
  ASSERT_EQ(poc.POCYReposition(0, 0), 1);
  ASSERT_TRUE(Eventually([&] { return !Started(simreg::kMotorY).empty(); }));
  Board().PullCable();
  EXPECT_TRUE(Eventually([&] { return poc.m_bYRepositionExit.load() == 1; }));
  Board().ReturnCable();
}

}  // namespace
}  // namespace corvanetest
