// The motor primitives of the printer object through the board library on the simulated board: what
// each run loads into its motor block, the refusals and their codes, waits, the height output of
// watched Z runs, run counts and positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

namespace corvanetest {
namespace {

using corvane::motion::kEndless;
using corvane::motion::RunLength;

// Fixture for runs against a connected simulated board with its configuration loaded. The tests
// start runs through the printer object and then look in the board's record, so they compare what
// reached the motor block and not what the object believes it sent.
class MotorPrimitivesTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    // With 0 here POCMotorZRunLen loads the head board's block instead, and the tests that look at
    // kMotorZMain would find no run. Set last, so it holds whatever the two calls before it left
    // there.
    Poc().m_wZMotorLocation.store(1);  // as the start-up reads it from the board: Z on the main board
  }
  // Works on the record since the last ClearRecord, so a test that expects exactly one run must
  // clear first if the same motor has already run.
  std::vector<BoardRun> Started(std::uint16_t base) { return StartedRuns(Board().Record(), base); }
  // Looks for register writes alone; actions of another kind do not count, so a refusal may still
  // ask the board for its state.
  bool NoBoardWrites() {
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite) return false;
    return true;
  }
  // Keeps the board's motors running for a while: every run lasts its real time.
  void SlowMotors() { Board().SetMotorTimeScale(1.0); }
  // The watched run's monitor ran on its thread and ended the watch with the run.
  void ExpectMonitorRan() {
    // The monitor has its own thread and can outlive the run call, so both checks wait instead of
    // looking once: first for the running flag to fall, then for the closing log line.
    EXPECT_TRUE(Eventually([&] { return Poc().m_bZMonitorRunning.load() == 0; }));
    EXPECT_TRUE(WaitForLog(0x4000, "结束Z轴测高线程!"));
  }
};

// With the second argument true a bounded length grows by 2 pulses and is held at 0xFFFFFFFE,
// while kEndless passes through unchanged. With false the length is kept as given.
TEST(MotorRules, BoundedLengthsGetTwoPulsesWithoutBecomingEndless) {
  EXPECT_EQ(RunLength(0, false), 0u);
  EXPECT_EQ(RunLength(0, true), 2u);
  EXPECT_EQ(RunLength(kEndless, true), kEndless);
  EXPECT_EQ(RunLength(0xFFFFFFFCu, true), 0xFFFFFFFEu);
  // 0xFFFFFFFD + 2 would be 0xFFFFFFFF, so the sum is held one below it. The line above is the
  // last length that still gets its full 2 pulses.
  EXPECT_EQ(RunLength(0xFFFFFFFDu, true), 0xFFFFFFFEu);
  EXPECT_EQ(RunLength(0xFFFFFFFEu, false), 0xFFFFFFFEu);
  // The ramp word is 16 bits wide: 70000 reduced modulo 65536 would be 4464, a far shorter ramp,
  // so the value is clamped to the range 0 to 65535.
  EXPECT_EQ(corvane::motion::Ramp16(70000.0), 65535);
  EXPECT_EQ(corvane::motion::Ramp16(-1.0), 0);
}

// What each primitive loads: direction, length, acceleration word, and the ramp word the board
// library derives from acceleration and speed (so a wrong speed shows there).
TEST_F(MotorPrimitivesTest, EachRunLoadsItsBlockWithTheConfiguredDefaults) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  // The expected defaults are worked out from the loaded configuration, so the test holds for
  // other configured distances and speeds. X and Y go through the printer object's unit
  // conversion; Z is multiplied by its gear rate directly.
  const auto xAcc = static_cast<std::uint16_t>(poc.POCXMMtoPulse(c.dbXAcceDistance));
  const auto xSpeed = static_cast<std::uint32_t>(poc.POCXMMtoPulse(c.dbXMoveSpeedProtection));
  const auto yAcc = static_cast<std::uint16_t>(poc.POCYMMtoPulse(c.dbYAcceDistance, 1, 0));
  const auto ySpeed = static_cast<std::uint32_t>(poc.POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
  const auto zAcc = static_cast<std::uint16_t>(c.dbZAcceDistance * c.dbZMotorGearRate);
  const auto zSpeed = static_cast<std::uint32_t>(c.dbZMoveSpeed * c.dbZMotorGearRate);
  // A ramp of 256 is the lower bound to which a too short distance is rewritten. A configured ramp
  // at or below it could not be told from that bound, and the table would prove nothing about
  // defaults.
  ASSERT_GT(xAcc, 256);
  ASSERT_GT(yAcc, 256);

  // One run and the block it should load. setUp changes the configuration just before the run; the
  // fields from base on are the expected outcome.
  struct Case {
    const char* what;
    std::function<void(__POC_PRINT_PARAM&)> setUp;
    std::function<int(CCorvanePoc&)> run;
    std::uint16_t base;
    bool towardMin;
    std::uint32_t length;
    std::uint16_t acc;
    // Not read back directly. It enters the comparison through RampOf, together with acc.
    std::uint32_t speed;
  };
  const auto none = [](__POC_PRINT_PARAM&) {};
  // X takes the configured ramp for 0, 256 and 65535 and keeps 257 and 65534; Y already takes it
  // at 40000. X length 0 stays 0, but the other motors turn 0 into 2 pulses. Other bounded lengths
  // gain 2, so 100 loads 102 and 0xFFFFFFFD loads 0xFFFFFFFE. A speed of 0 takes the configured or
  // built-in one. Direction 1 is toward the minimum unless the polarity flips it: 1 does for Y, 4
  // does for Z.
  const std::vector<Case> cases = {
      {"X length 0 stays 0", none, [](CCorvanePoc& p) { return p.POCMotorXRunLen(0, 0, 3000, 0, 0); },
       simreg::kMotorX, false, 0, xAcc, 3000},
      {"X ramp 256 takes the configured one", none,
       [](CCorvanePoc& p) { return p.POCMotorXRunLen(1, 100, 3000, 256, 0); }, simreg::kMotorX, true, 102,
       xAcc, 3000},
      {"X ramp 257 kept, endless kept", none,
       [](CCorvanePoc& p) { return p.POCMotorXRunLen(0, kEndless, 3000, 257, 0); }, simreg::kMotorX, false,
       kEndless, 257, 3000},
      {"X ramp 65534 kept, speed 0 configured", none,
       [](CCorvanePoc& p) { return p.POCMotorXRunLen(1, 0xFFFFFFFDu, 0, 65534, 0); }, simreg::kMotorX, true,
       0xFFFFFFFEu, 65534, xSpeed},
      {"X ramp 65535 takes the configured one", none,
       [](CCorvanePoc& p) { return p.POCMotorXRunLen(0, 0xFFFFFFFEu, 3000, 65535, 0); }, simreg::kMotorX,
       false, 0xFFFFFFFEu, xAcc, 3000},
      {"Y length 0 sends 2, ramp 40000 configured", none,
       [](CCorvanePoc& p) { return p.POCMotorYRunLen(0, 0, 0, 40000, 0, 0); }, simreg::kMotorY, false, 2,
       yAcc, ySpeed},
      {"Y polarity 1 flips", [](__POC_PRINT_PARAM& p) { p.nYMotoDirectionPol = 1; },
       [](CCorvanePoc& p) { return p.POCMotorYRunLen(0, 10, 2000, 300, 0, 0); }, simreg::kMotorY, true, 12,
       300, 2000},
      {"Y polarity 2 does not", [](__POC_PRINT_PARAM& p) { p.nYMotoDirectionPol = 2; },
       [](CCorvanePoc& p) { return p.POCMotorYRunLen(0, 10, 2000, 300, 0, 0); }, simreg::kMotorY, false, 12,
       300, 2000},
      {"media on the scraping block", [](__POC_PRINT_PARAM& p) { p.nMotoYUseMode = 1; },
       [](CCorvanePoc& p) { return p.POCMotorYRunLen(1, 10, 2000, 300, 0, 0); }, simreg::kMotorScraper, true,
       12, 300, 2000},
      {"Z defaults", none, [](CCorvanePoc& p) { return p.POCMotorZRunLen(0, 0, 0, 0, 0, 0); },
       simreg::kMotorZMain, false, 2, zAcc, zSpeed},
      {"Z polarity 4 flips", [](__POC_PRINT_PARAM& p) { p.nZMotoDirectionPol = 4; },
       [](CCorvanePoc& p) { return p.POCMotorZRunLen(1, 10, 2000, 300, 0, 0); }, simreg::kMotorZMain, false,
       12, 300, 2000},
      {"Z polarity 3 does not", [](__POC_PRINT_PARAM& p) { p.nZMotoDirectionPol = 3; },
       [](CCorvanePoc& p) { return p.POCMotorZRunLen(1, 10, 2000, 300, 0, 0); }, simreg::kMotorZMain, true,
       12, 300, 2000},
      {"ink stack defaults", none, [](CCorvanePoc& p) { return p.POCMotorInkStackRunLen(1, 0, 0, 0); },
       simreg::kMotorInkStack, true, 2, 512, 5000},
      {"scraper defaults", none, [](CCorvanePoc& p) { return p.POCMotorScrapingRunLen(0, 7, 0, 0); },
       simreg::kMotorScraper, false, 9, 512, 5000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The cases share one live configuration, so the polarities and the Y block choice go back to
    // 0 first; otherwise the flipped direction of one case would leak into the next.
    c.nYMotoDirectionPol = 0;
    c.nZMotoDirectionPol = 0;
    c.nMotoYUseMode = 0;
    k.setUp(c);
    Board().ClearRecord();
    ASSERT_EQ(k.run(poc), 0);
    const std::vector<BoardRun> runs = Started(k.base);
    // Stops the test before runs[0] is read from an empty list, and also catches a run that was
    // loaded twice.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].towardMin, k.towardMin);
    EXPECT_EQ(runs[0].length, k.length);
    EXPECT_EQ(runs[0].acc, k.acc);
    // The only check of the speed: with the acceleration word already compared, a ramp that
    // differs here points to the wrong speed.
    EXPECT_EQ(runs[0].ramp, RampOf(k.acc, k.speed));
  }
}

// Shows that the Z polarity acts in two places: on the direction when a run is loaded and on the
// sign when the position is read.
TEST_F(MotorPrimitivesTest, ZRampSaturatesAndPolarityFourNegatesThePositionRead) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.dbZAcceDistance = 100000;  // far beyond the 16-bit word
  c.nZMotoDirectionPol = 4;
  // Ramp 0 takes the configured distance, which is too large and ends at 65535. The length becomes
  // 998 + 2 = 1000, and polarity 4 turns direction 1 away from the minimum.
  ASSERT_EQ(poc.POCMotorZRunLen(1, 998, 2000, 0, 0, 0), 0);
  const std::vector<BoardRun> runs = Started(simreg::kMotorZMain);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].acc, 65535);
  EXPECT_FALSE(runs[0].towardMin);  // up from the reference: the counter reads 1000
  std::int32_t pulses = 0;
  ASSERT_EQ(poc.POCGetCurZPositionPulse(&pulses), 1);
  EXPECT_EQ(pulses, -1000);
  // Nothing moves between the two reads. The sign changes with the polarity alone, so the board's
  // counter itself stays at 1000.
  c.nZMotoDirectionPol = 0;
  ASSERT_EQ(poc.POCGetCurZPositionPulse(&pulses), 1);
  EXPECT_EQ(pulses, 1000);

  // The head board's Z block when the motor sits there.
  poc.m_wZMotorLocation.store(0);
  Board().ClearRecord();
  ASSERT_EQ(poc.POCMotorZRunLen(0, 10, 2000, 300, 0, 0), 0);
  EXPECT_EQ(Started(simreg::kMotorZHead).size(), 1u);
  // The run must load one block or the other; loading both would move a motor that this setting
  // does not address.
  EXPECT_TRUE(Started(simreg::kMotorZMain).empty());
}

// A distance outside what the ramp word takes is rewritten in the configuration, and the file keeps
// the rewritten value.
TEST_F(MotorPrimitivesTest, AClampedAccelerationDistanceStaysRewritten) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  struct Case {
    const char* what;
    // Points into the live configuration, so the loop can set the distance before the run and read
    // back what the run made of it.
    double* distance;
    double set;
    std::function<int()> run;
    std::uint16_t base;
    std::uint16_t acc;
    double rewritten;
  };
  // 0.1 mm falls below 256 pulses and is raised to it; 5000 mm is cut to 65535, or to 32768 for
  // the second Y distance. The order matters for the file check at the end: X above runs after X
  // below, so 65535 is the X value that gets saved.
  const std::vector<Case> cases = {
      {"X below", &c.dbXAcceDistance, 0.1, [&] { return poc.POCMotorXRunLen(0, 10, 3000, 0, 0); },
       simreg::kMotorX, 256, poc.POCXPulsetoMM(256)},
      {"X above", &c.dbXAcceDistance, 5000, [&] { return poc.POCMotorXRunLen(0, 10, 3000, 0, 0); },
       simreg::kMotorX, 65535, poc.POCXPulsetoMM(65535)},
      {"Y below", &c.dbYAcceDistance, 0.1, [&] { return poc.POCMotorYRunLen(0, 10, 3000, 0, 0, 0); },
       simreg::kMotorY, 256, poc.POCYPulsetoMM(256, 0)},
      {"bottle Y above", &c.dbYAcceDistance2, 5000,
       [&] {
         // Type 9 in mode 1 makes the Y run use dbYAcceDistance2 with its own upper bound. The
         // type is put back before returning, so the steps after the loop run with type 0.
         c.nSpecialPrinterType = 9;
         c.stSignalPrintParam9.nCurSpecialPrinterMode = 1;
         const int r = poc.POCMotorYRunLen(0, 10, 3000, 0, 0, 0);
         c.nSpecialPrinterType = 0;
         return r;
       },
       simreg::kMotorY, 32768, poc.POCYPulsetoMM(32768, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    *k.distance = k.set;
    Board().ClearRecord();
    ASSERT_EQ(k.run(), 0);
    const std::vector<BoardRun> runs = Started(k.base);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].acc, k.acc);
    // The run writes the clamped distance back in millimetres, so the next run starts from a value
    // that already fits.
    EXPECT_DOUBLE_EQ(*k.distance, k.rewritten);
  }
  std::string name;
  int show = 0;
  std::string language;
  // Supplies the configuration name that the write and the read below both use.
  ASSERT_EQ(poc.POCReadMirrow(Folder(), language, name, show), 1);
  ASSERT_EQ(poc.POCWriteConfigIni(Folder(), name), 1);
  // Cleared in memory first, so the values compared below can come only from the file. The
  // tolerance leaves room for rounding on the way through it.
  c.dbXAcceDistance = c.dbYAcceDistance = c.dbYAcceDistance2 = 0;
  ASSERT_EQ(poc.POCReadConfigIni(Folder(), name), 1);
  EXPECT_NEAR(c.dbXAcceDistance, poc.POCXPulsetoMM(65535), 1e-6);
  EXPECT_NEAR(c.dbYAcceDistance, poc.POCYPulsetoMM(256, 0), 1e-6);
  EXPECT_NEAR(c.dbYAcceDistance2, poc.POCYPulsetoMM(32768, 0), 1e-6);
}

// The busy check is per motor and is tried on X and the ink stack. The refusal goes back as the
// return value and is not posted as an error.
TEST_F(MotorPrimitivesTest, ARunOfAMovingMotorIsRefusedWithNothingSent) {
  CCorvanePoc& poc = Poc();
  SlowMotors();
  // Long, slow runs at real time, so both motors are still moving when the second runs are asked
  // for.
  ASSERT_EQ(poc.POCMotorXRunLen(0, 100000, 100, 300, 0), 0);
  ASSERT_EQ(poc.POCMotorInkStackRunLen(1, 30000, 100, 300), 0);
  // Drops the writes of the two accepted runs; what NoBoardWrites sees afterwards belongs to the
  // refusals.
  Board().ClearRecord();
  EXPECT_EQ(poc.POCMotorXRunLen(0, 10, 3000, 300, 0), static_cast<int>(pocerror::kMotorBusy));
  EXPECT_EQ(poc.POCMotorInkStackRunLen(1, 10, 3000, 300), static_cast<int>(pocerror::kMotorBusy));
  EXPECT_TRUE(NoBoardWrites());
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  // Motor 0 is X and motor 2 the ink stack; both are still moving here.
  poc.POCStopMotor(0, 0);
  poc.POCStopMotor(2, 0);
}

// The refusal needs both conditions, a stop at the limit and an active collision input. The last
// step takes the input away and keeps the limit stop.
TEST_F(MotorPrimitivesTest, ACarriageRunAfterALimitStopWithTheCollisionInputIsRefused) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.bUVLightEnalbe = 1;
  ASSERT_EQ(poc.POCMotorXRunLen(1, 100, 3000, 300, 0), 0);  // from home toward home: stops at the limit
  ASSERT_EQ(poc.POCIsMotorStopForLimit(0), 1);
  // Lamps are switched on before the refusal, so the cleared low three bits of register 298 below
  // can be put down to it.
  poc.POCSetUVLightEnable(1, 1, 1);
  Board().SetInputBits(simreg::kAntiCollision, 1, true);
  Board().ClearRecord();
  const std::size_t history = poc.POCGetErrorHistorySize();

  EXPECT_EQ(poc.POCMotorXRunLen(0, 100, 3000, 300, 0), static_cast<int>(pocerror::kMotorRun));
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorX).empty());
  EXPECT_EQ(Board().Read16(298) & 7, 0);  // lamps off
  // The carriage run posts its refusal as well as returning it: one more entry in the history, and
  // the code as the last error.
  EXPECT_EQ(poc.POCGetErrorHistorySize(), history + 1);
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kMotorRun);

  // The media run of machine type 17 checks the input too, and leaves the posting to its caller.
  c.nSpecialPrinterType = 17;
  EXPECT_EQ(poc.POCMotorYRunLen(0, 100, 3000, 300, 0, 0), static_cast<int>(pocerror::kMotorRun));
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorY).empty());
  // The carriage's error was read above and does not come back here, so 0 means that the media run
  // posted nothing of its own.
  EXPECT_EQ(poc.POCGetLastError(), 0u);

  // Without the collision input the carriage moves off its limit.
  Board().SetInputBits(simreg::kAntiCollision, 1, false);
  EXPECT_EQ(poc.POCMotorXRunLen(0, 100, 3000, 300, 0), 0);
  EXPECT_EQ(Started(simreg::kMotorX).size(), 1u);
}

TEST_F(MotorPrimitivesTest, ARefusedWriteGivesTheRunException) {
  CCorvanePoc& poc = Poc();
  // Far more failures than two runs use up, so a repeated write would fail as well.
  Board().InjectFault(boardsim::Fault::kRegisterWriteFail, 1000);
  EXPECT_EQ(poc.POCMotorXRunLen(0, 100, 3000, 300, 0), static_cast<int>(pocerror::kMotorRunException));
  EXPECT_EQ(poc.POCMotorZRunLen(0, 100, 3000, 300, 0, 0), static_cast<int>(pocerror::kMotorRunException));
  // Uses up the failures that are left; otherwise the last run of the test would be refused too.
  // That run then succeeds without a new connection.
  while (Board().ConsumeFault(boardsim::Fault::kRegisterWriteFail)) {
  }
  EXPECT_TRUE(Started(simreg::kMotorX).empty());
  EXPECT_EQ(poc.POCMotorXRunLen(0, 100, 3000, 300, 0), 0);
}

TEST_F(MotorPrimitivesTest, AWaitThatRunsOutStopsTheMotorAndAJogStopEndsAnInkStackWait) {
  CCorvanePoc& poc = Poc();
  SlowMotors();
  ASSERT_EQ(poc.POCMotorXRunLen(0, 100000, 100, 300, 0), 0);
  std::uint64_t start = platform::clock::TickCount64();
  // The limit is in seconds: 1 means at least 1000 ms pass before the wait gives up. It then stops
  // the motor itself, which the next check shows.
  EXPECT_EQ(poc.POCWaitMotoStop(0, 1), static_cast<int>(pocerror::kMotorNotStopped));
  EXPECT_GE(platform::clock::TickCount64() - start, 1000u);
  EXPECT_EQ(poc.POCIsMotorStop(0), 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);  // returned, not posted

  // A pending jog stop ends an ink-stack wait at once, and only that one.
  poc.m_bJogStopPending.store(1);
  ASSERT_EQ(poc.POCMotorInkStackRunLen(1, 30000, 100, 300), 0);
  start = platform::clock::TickCount64();
  // The limit is 100 seconds, so a return within one second can only come from the pending jog
  // stop. The motor is stopped here too.
  EXPECT_EQ(poc.POCWaitMotoStop(2, 100), static_cast<int>(pocerror::kMotorNotStopped));
  EXPECT_LT(platform::clock::TickCount64() - start, 1000u);
  EXPECT_EQ(poc.POCIsMotorStop(2), 1);
  // The jog flag is still set, yet the wait on X uses its full second.
  ASSERT_EQ(poc.POCMotorXRunLen(0, 100000, 100, 300, 0), 0);
  start = platform::clock::TickCount64();
  EXPECT_EQ(poc.POCWaitMotoStop(0, 1), static_cast<int>(pocerror::kMotorNotStopped));
  EXPECT_GE(platform::clock::TickCount64() - start, 1000u);

  // A run that ends in time.
  Board().SetMotorTimeScale(0);
  // X can start again because the wait that ran out has stopped it. At scale 0 the run is over at
  // once, and the wait returns 0.
  ASSERT_EQ(poc.POCMotorXRunLen(1, 100, 3000, 300, 0), 0);
  EXPECT_EQ(poc.POCWaitMotoStop(0, 1), 0);
}

TEST_F(MotorPrimitivesTest, WithoutAConnectionNothingReachesTheBoard) {
  CCorvanePoc& poc = Poc();
  SlowMotors();
  // The motor really is moving when the connection is dropped, so the answers below cannot be
  // right by chance from an idle board.
  ASSERT_EQ(poc.POCMotorXRunLen(0, 100000, 100, 300, 0), 0);
  poc.POCSetInitPrinterStatus(0);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCIsMotorStop(0), 0);
  EXPECT_EQ(poc.POCIsMotorStopForLimit(0), 0);
  const std::uint64_t start = platform::clock::TickCount64();
  // Returns 0 at once although the limit is 100 seconds and the motor still runs. Without a
  // connection 0 does not mean that the motor stopped.
  EXPECT_EQ(poc.POCWaitMotoStop(0, 100), 0);
  EXPECT_LT(platform::clock::TickCount64() - start, 1000u);
  // The runs report success although nothing is sent; a caller that has to know must check the
  // connection itself.
  EXPECT_EQ(poc.POCMotorXRunLen(0, 10, 3000, 300, 0), 0);
  EXPECT_EQ(poc.POCMotorYRunLen(0, 10, 3000, 300, 0, 0), 0);
  EXPECT_EQ(poc.POCMotorZRunLen(1, 10, 3000, 300, 1, 0), 0);
  // The 7 shows the difference between the two reads: the run count leaves its output alone, the
  // raster position sets it to 0.
  std::uint32_t count = 7;
  EXPECT_EQ(poc.POCMotorXGetRunCount(&count), 0);
  EXPECT_EQ(count, 7u);
  std::int32_t raster = 7;
  EXPECT_EQ(poc.POCGetXRasterPosition(&raster), 0);
  EXPECT_EQ(raster, 0);
  EXPECT_TRUE(Board().Record().empty());
  EXPECT_TRUE(StubNames().empty());
}

// A watched run downward on the board lights the height output before it starts and hands the run
// to the Z monitor; the polarity decides the board's direction, and so whether it is watched.
TEST_F(MotorPrimitivesTest, AWatchedDownwardZRunLightsTheHeightOutputFirst) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  // Signal 3 is output 2, and bit 2 is 0x4, the value expected in the event text below.
  c.stSignalParam.nAltimetrySignal = 3;  // board output 2: bit 2
  c.nAltimetryShowEnable = 0;
  struct Case {
    std::int32_t polarity;
    std::uint32_t direction;
    int monitor;
    bool watched;
  };
  // Watched means that the run goes toward the minimum on the board and the argument is 1.
  // Polarities 1 and 4 invert, 0 and 2 do not: with polarity 4, direction 0 goes down and is
  // watched, while direction 1 goes up and is not.
  for (const Case& k : {Case{0, 1, 1, true}, Case{0, 0, 1, false}, Case{0, 1, 0, false}, Case{4, 1, 1, false},
                        Case{4, 0, 1, true}, Case{1, 0, 1, true}, Case{2, 1, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "polarity " << k.polarity << " direction " << k.direction
                                    << " monitor " << k.monitor);
    c.nZMotoDirectionPol = k.polarity;
    // Switches output 2 off, so that lighting it shows as a change in this case too. Done before
    // ClearRecord, so this write is not counted.
    poc.POCSetInkPumpSwitch(2, 0);
    Board().ClearRecord();
    poc.m_StubTrace.ClearCalls();
    ASSERT_EQ(poc.POCMotorZRunLen(k.direction, 10, 2000, 300, k.monitor, 0), 0);
    // One copy serves both the events and the search below, so their positions can be compared.
    const std::vector<boardsim::HostAction> record = Board().Record();
    const std::vector<BoardEvent> events = MaintenanceEvents(record);
    ASSERT_EQ(StartedRuns(record, simreg::kMotorZMain).size(), 1u);
    const bool down = StartedRuns(record, simreg::kMotorZMain)[0].towardMin;
    EXPECT_EQ(down, (k.direction == 1) != corvane::motion::ZPolarityInverts(k.polarity));
    // Checks the table itself: the hand-written watched column has to agree with the direction the
    // board was given.
    EXPECT_EQ(k.watched, down && k.monitor == 1);
    if (!k.watched) {
      EXPECT_TRUE(events.empty());
      EXPECT_TRUE(StubNames().empty());
      EXPECT_EQ(poc.m_bZMonitorRunning.load(), 0);
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "out(0x4)");
    // Finds the first write into the 16 registers of the Z block. The output must come earlier in
    // the record, or the motor would move before the height output is lit.
    std::size_t load = record.size();
    for (std::size_t i = 0; i < record.size(); ++i)
      if (record[i].kind == boardsim::HostAction::Kind::kRegisterWrite &&
          record[i].reg >= simreg::kMotorZMain && record[i].reg < simreg::kMotorZMain + 16) {
        load = i;
        break;
      }
    EXPECT_LT(events[0].at, load);
    // Waits for this monitor to end before the next case, whose Z run would otherwise be held up
    // by it.
    ExpectMonitorRan();
  }
  // nAltimetryShowEnable watches without the argument.
  c.nZMotoDirectionPol = 0;
  c.nAltimetryShowEnable = 1;
  poc.m_StubTrace.ClearCalls();
  ASSERT_EQ(poc.POCMotorZRunLen(1, 10, 2000, 300, 0, 0), 0);
  ExpectMonitorRan();
}

TEST_F(MotorPrimitivesTest, AZRunWaitsForTheMonitorOfThePreviousOne) {
  CCorvanePoc& poc = Poc();
  // Set by hand in place of a real monitor, so the test decides when the wait ends.
  poc.m_bZMonitorRunning.store(1);
  int result = -1;
  // The call blocks while the flag is set, so it runs on a second thread. The result is read after
  // join, when that thread has finished writing it.
  std::thread run([&] { result = poc.POCMotorZRunLen(0, 10, 2000, 300, 0, 0); });
  // Half a second in which a run that did not wait would have reached the board.
  platform::clock::Sleep(500);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorZMain).empty());
  poc.m_bZMonitorRunning.store(0);
  run.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Started(simreg::kMotorZMain).size(), 1u);

  // Shutting down ends the wait without a run.
  poc.m_bZMonitorRunning.store(1);
  std::thread refused([&] { result = poc.POCMotorZRunLen(0, 10, 2000, 300, 0, 0); });
  poc.m_bIsExitSoft.store(1);
  refused.join();
  // The result still held 0 from the first run, so this code comes from the second call, which
  // gave up its wait.
  EXPECT_EQ(result, static_cast<int>(pocerror::kMotorBusy));
  poc.m_bIsExitSoft.store(0);
  poc.m_bZMonitorRunning.store(0);
}

TEST_F(MotorPrimitivesTest, RunCountsAndPositions) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  // Five different lengths, so a count read from the wrong block shows up. Each count is 2 above
  // the length asked for, for example 1000 gives 1002.
  ASSERT_EQ(poc.POCMotorXRunLen(0, 1000, 3000, 300, 0), 0);
  ASSERT_EQ(poc.POCMotorYRunLen(0, 300, 3000, 300, 0, 0), 0);
  ASSERT_EQ(poc.POCMotorScrapingRunLen(0, 500, 3000, 300), 0);
  ASSERT_EQ(poc.POCMotorInkStackRunLen(1, 700, 3000, 300), 0);
  ASSERT_EQ(poc.POCMotorZRunLen(0, 900, 3000, 300, 0, 0), 0);
  std::uint32_t x = 0, y = 0, scraper = 0, ink = 0, z = 0;
  EXPECT_EQ(poc.POCMotorXGetRunCount(&x), 0);
  poc.POCMotorYGetRunCount(&y);
  poc.POCMotorScrapingGetRunCount(&scraper);
  poc.POCMotorInkStackGetRunCount(&ink);
  poc.POCMotorZGetRunCount(&z);
  EXPECT_EQ(std::vector<std::uint32_t>({x, y, scraper, ink, z}),
            std::vector<std::uint32_t>({1002, 302, 502, 702, 902}));
  c.nMotoYUseMode = 1;  // the media on the scraping block counts there
  // The same call now reads the scraper's block: 500 + 2 = 502, in place of the 302 of the Y
  // block.
  poc.POCMotorYGetRunCount(&y);
  EXPECT_EQ(y, 502u);

  std::int32_t pulses = 0;
  // The position calls return 1 for success, while the run calls above return 0. The X position
  // matches its run count because that run went away from the minimum.
  EXPECT_EQ(poc.POCSetCurYPositionPulse(5000), 1);
  EXPECT_EQ(poc.POCGetCurYPositionPulse(&pulses), 1);
  EXPECT_EQ(pulses, 5000);
  EXPECT_EQ(poc.POCGetCurXPositionPulse(&pulses), 1);
  EXPECT_EQ(pulses, 1002);
}

// With the Z motor on the head board its limits come from the head board's inputs.
TEST_F(CorvaneTest, ZLimitStatusFollowsTheHeadBoardsZ) {
  // The fixture's board has its Z on the main board, so it is replaced. The old one is detached
  // and the new one attached before Connect, so that the connection is made to the new board.
  boardsim::Detach(front_);
  boardsim::BoardConfig config;
  config.motorTimeScale = 0;
  config.zOnMainBoard = false;
  board_ = std::make_shared<boardsim::Board>(config);
  front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
  boardsim::Attach(front_);
  ReadConfiguration();
  Connect();
  CCorvanePoc& poc = Poc();
  poc.m_wZMotorLocation.store(0);
  // Neither status can be 9, so both outputs must have been written by the call.
  std::uint8_t first = 9, second = 9;
  ASSERT_EQ(poc.POCGetZLimitStatus(&first, &second), 1);
  EXPECT_EQ(first, 1);  // at its reference at power-up
  EXPECT_EQ(second, 0);
  // An endless run away from the reference goes on until a limit stops it; at time scale 0 that
  // has happened when the status is read. The run back below swaps the two flags again.
  ASSERT_EQ(poc.POCMotorZRunLen(0, kEndless, 3000, 300, 0, 0), 0);
  ASSERT_EQ(poc.POCGetZLimitStatus(&first, &second), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(poc.POCIsMotorStopForLimit(4), 1);
  ASSERT_EQ(poc.POCMotorZRunLen(1, kEndless, 3000, 300, 0, 0), 0);
  ASSERT_EQ(poc.POCGetZLimitStatus(&first, &second), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace corvanetest
