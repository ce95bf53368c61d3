// The hand moves and the homing on the simulated board: carriage jogs (refusals, run table,
// tolerance, second press, release), media and height jogs, the table moves to the ends, carriage,
// media and height homing, and the media's end position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/motion/motion_rules.h"

namespace corvanetest {
namespace {

constexpr int kThreadLog = 0x4000;

class JogTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    Poc().m_wZMotorLocation.store(1);  // Z on the main board
    __POC_PRINT_PARAM& c = Config();
    c.dbXMoveSpeedProtection = 50;  // the two jog speeds tell apart in the ramp word
    c.dbXMoveSpeedWhenReady = 200;
  }
  std::vector<BoardRun> Started(std::uint16_t base) { return StartedRuns(Board().Record(), base); }
  std::int32_t Raster() {
    std::int32_t r = -1;
    Poc().POCGetXRasterPosition(&r);
    return r;
  }
  // The carriage at mm from home, the record cleared.
  void PlaceX(double mm) {
    ASSERT_EQ(Poc().POCXMoveToPosition(mm, 0, 5), 1);
    Board().ClearRecord();
  }
  std::uint32_t RampAt(const BoardRun& run, double speedMM) {
    return RampOf(run.acc, static_cast<std::uint32_t>(Poc().POCXMMtoPulse(speedMM)));
  }
  // A jog press and its thread's end; then the key's release.
  int Jog(bool left) {
    CCorvanePoc& poc = Poc();
    const int r = left ? poc.POCMoveToLeft() : poc.POCMoveToRight();
    EXPECT_TRUE(Eventually([&] { return (left ? poc.m_bMoveLeftExit : poc.m_bMoveRightExit).load() == 1; }));
    return r;
  }
  void Release(bool left) { EXPECT_EQ(left ? Poc().POCStopMoveToLeft() : Poc().POCStopMoveToRight(), 0); }
};

TEST(MotionRules, JogTolerancesAndHeightSteps) {
  using namespace corvane::motion;
  EXPECT_EQ(LeftJogTolerance(720), 30);
  EXPECT_EQ(LeftJogTolerance(1440), 60);
  EXPECT_EQ(LeftJogTolerance(1000), 30);
  for (const auto& [set, step] : std::vector<std::pair<double, double>>{
           {0.05, 0.1}, {0.09, 0.1}, {0.5, 0.5}, {1.0, 1.0}, {2.5, 1.0}, {-1, 0.1}})
    EXPECT_EQ(JogHeightStep(set), step) << set;
}

TEST_F(JogTest, CarriageJogsAreRefusedByWholeInchesOfRoomAndByStatus) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.uiFlashPoPosition = 30;
  struct Case {
    int origin;
    bool left;
    double atMM;
    std::uint32_t status;
    int accepted;
  };
  // 1.5 inches count as one (25.4 mm < 30 mm); 55 mm count as two, room enough.
  const std::vector<Case> cases = {
      {0, true, 38.1, PRINTER_STATUS_READY, 0},  {0, true, 55, PRINTER_STATUS_READY_AWAY, 1},
      {1, false, 38.1, PRINTER_STATUS_READY, 0}, {1, false, 55, PRINTER_STATUS_MOVING_RIGHT, 1},
      {0, true, 55, PRINTER_STATUS_PRINTING, 0}, {0, false, 55, PRINTER_STATUS_MOVING_LEFT, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << k.origin << (k.left ? " left" : " right") << " at "
                                    << k.atMM << " status " << k.status);
    c.nPrinterOriginPos = k.origin;
    PlaceX(k.atMM);
    poc.POCSetPrinterStatus(k.status);
    EXPECT_EQ(Jog(k.left), k.accepted);
    EXPECT_EQ(Started(simreg::kMotorX).size(), static_cast<std::size_t>(k.accepted));
    if (k.accepted == 0) {
      EXPECT_EQ(poc.POCGetPrinterStatus(), k.status);
    }
    Release(k.left);
  }
}

TEST_F(JogTest, CarriageJogRunTableTowardAndAwayFromHome) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nPrinterOriginPos = 0;
  const std::int64_t MD = poc.POCXMMtoPulse(c.dwMaxDistanceOfXMove), ML = poc.POCXMMtoPulse(100);
  struct Case {
    const char* name;
    std::uint32_t protect;
    bool left;
    double atMM;
    std::int64_t length;  // -1: from P(p), see below
    bool protection;
    bool towardMin;
  };
  const std::vector<Case> cases = {
      {"L 0 away: the full travel", 0, false, 100, MD, false, false},
      {"L 0 home: the whole way home", 0, true, 100, -1, false, true},
      {"inside the zone toward home: nothing", 100, true, 50, 0, true, true},
      {"inside the zone away: to its edge", 100, false, 50, -2, true, false},
      {"beyond the zone away: to the travel's end", 100, false, 200, -3, false, false},
      {"beyond the zone toward home: to its edge", 100, true, 200, -4, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.uiXProtectPosition = k.protect;
    PlaceX(k.atMM);
    const std::int64_t Pp = poc.POCXOptictoPulse(Raster());
    const std::int64_t length = k.length == -1   ? Pp
                                : k.length == -2 ? ML - Pp
                                : k.length == -3 ? MD - Pp
                                : k.length == -4 ? Pp - ML
                                                 : k.length;
    EXPECT_EQ(Jog(k.left), 1);
    const std::vector<BoardRun> runs = Started(simreg::kMotorX);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].towardMin, k.towardMin);
    EXPECT_EQ(runs[0].length, static_cast<std::uint32_t>(length == 0 ? 0 : length + 2));
    EXPECT_EQ(runs[0].ramp, RampAt(runs[0], k.protection ? 50 : 200));
    Release(k.left);
  }
}

// The left jog's tolerance scales with the grating, the right jog's stays 30: from 45 raster units
// short of the protect limit at 1440 per inch, the left jog away from home runs at the ready speed,
// the right one at the protection speed.
TEST_F(JogTest, LeftJogToleranceIsSixtyAtA1440Grating) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.dwXUseGratingPrecision = 1440;
  c.uiXProtectPosition = 100;
  const std::int32_t OL = poc.POCXMMtoOptic(100);
  const auto place = [&] {
    ASSERT_EQ(poc.POCMotorXRunLen(1, 0xFFFFFFFF, 0, 0, 0), 0);
    ASSERT_EQ(poc.POCMotorXRunLen(0, static_cast<std::uint32_t>(poc.POCXOptictoPulse(OL - 45)) - 2, 0, 0, 0),
              0);
    ASSERT_GT(OL - Raster(), 30);
    ASSERT_LE(OL - Raster(), 60);
    Board().ClearRecord();
  };
  for (const auto& [left, protection] : std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}) {
    SCOPED_TRACE(left ? "left" : "right");
    c.nPrinterOriginPos = left ? 1 : 0;  // both away from home
    place();
    EXPECT_EQ(Jog(left), 1);
    const std::vector<BoardRun> runs = Started(simreg::kMotorX);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ramp, RampAt(runs[0], protection ? 50 : 200));
    Release(left);
  }
}

TEST_F(JogTest, ASecondPressWhileTheJogThreadRunsStartsNothing) {
  CCorvanePoc& poc = Poc();
  Config().nInkStackType = 1;  // the thread first lowers the stack over its whole travel
  PlaceX(100);
  Board().SetMotorTimeScale(1.0);
  EXPECT_EQ(poc.POCMoveToLeft(), 1);
  ASSERT_TRUE(WaitForLog(kThreadLog, "开始左移线程!"));
  ASSERT_EQ(poc.m_bMoveLeftExit.load(), 0);
  EXPECT_EQ(poc.POCMoveToLeft(), 1);
  ASSERT_TRUE(Eventually([&] { return poc.m_bMoveLeftExit.load() == 1; }));
  EXPECT_EQ(CountLog(kThreadLog, "开始左移线程!"), 1u);
  EXPECT_EQ(Started(simreg::kMotorX).size(), 1u);
  Release(true);
}

TEST_F(JogTest, ReleaseStopsTheCarriageAndShowsWhereItStands) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nSuckWindMode = 1;
  c.stSignalParam.nSuckWindSignal = 2;  // output 1
  const auto suction = [&] {
    int on = 0;
    EXPECT_EQ(poc.m_pDrumlin->GetOutputSwitch(1, &on), 1);
    return on;
  };
  // Left from 100 mm runs home: ready, suction off. Right runs away: 15, suction stays on.
  PlaceX(100);
  Jog(true);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_MOVING_LEFT);
  EXPECT_EQ(suction(), 1);
  Release(true);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(suction(), 0);
  Jog(false);
  Release(false);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY_AWAY);
  EXPECT_EQ(suction(), 1);
  // A release with no jog of its own leaves the status.
  Release(true);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY_AWAY);
  EXPECT_EQ(poc.m_bJogStopPending.load(), 0);
}

TEST_F(JogTest, MediaJogDirectionByLiftingModeAndPolarity) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  struct Case {
    int lifting, polarity;
    bool ahead, towardMin;  // as the board runs it: polarity 1 turns the run
  };
  const std::vector<Case> cases = {{1, 2, true, true},  {2, 0, true, false},  {0, 2, true, false},
                                   {0, 0, true, true},  {0, 0, false, false}, {2, 2, false, false},
                                   {1, 3, false, true}, {0, 1, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "lifting " << k.lifting << " polarity " << k.polarity
                                    << (k.ahead ? " ahead" : " backwards"));
    c.nLiftingMode = k.lifting;
    c.nYMotoDirectionPol = k.polarity;
    Board().ClearRecord();
    EXPECT_EQ(k.ahead ? poc.POCMoveToAhead() : poc.POCMoveToBackwards(), 0);
    ASSERT_TRUE(
        Eventually([&] { return (k.ahead ? poc.m_bMoveAheadExit : poc.m_bMoveBackwardsExit).load() == 1; }));
    const std::vector<BoardRun> runs = Started(simreg::kMotorY);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].towardMin, k.towardMin);
    EXPECT_EQ(poc.POCGetPrinterStatus(),
              k.ahead ? PRINTER_STATUS_MOVING_AHEAD : PRINTER_STATUS_MOVING_BACKWARDS);
    EXPECT_EQ(k.ahead ? poc.POCStopMoveToAhead() : poc.POCStopMoveToBackwards(), 0);
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);  // the carriage stands at home
    // Released again: the status is no longer the move's.
    EXPECT_EQ(k.ahead ? poc.POCStopMoveToAhead() : poc.POCStopMoveToBackwards(), 1);
  }
}

TEST_F(JogTest, HeightJogsFullTravelOrOneStepWhilePrinting) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.dbZMotorGearRate = 100;
  c.dbMaxDistanceOfZMove = 50;
  c.nLiftingMode = 1;
  const auto zRun = [&](auto jog) {
    Board().ClearRecord();
    const int r = jog();
    EXPECT_EQ(r, 0);
    const std::vector<BoardRun> runs = Started(simreg::kMotorZMain);
    return runs.empty() ? BoardRun{} : runs[0];
  };
  // While printing (or paused) one step of the jog distance, held to 0.1 .. 1 mm; no status change.
  for (const auto& [status, set, pulses] :
       std::vector<std::tuple<std::uint32_t, double, std::uint32_t>>{{PRINTER_STATUS_PRINTING, 0.05, 10},
                                                                     {PRINTER_STATUS_PRINTING, 2.5, 100},
                                                                     {PRINTER_STATUS_PAUSED, 0.5, 50}}) {
    SCOPED_TRACE(set);
    c.dbJogDistance = set;
    poc.POCSetPrinterStatus(status);
    const BoardRun up = zRun([&] { return poc.POCMoveToUp(); });
    EXPECT_FALSE(up.towardMin);
    EXPECT_EQ(up.length, pulses + 2);
    EXPECT_EQ(poc.POCGetPrinterStatus(), status);
  }
  // From ready the whole travel, shown until released.
  poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  EXPECT_EQ(zRun([&] { return poc.POCMoveToUp(); }).length, 5000u + 2);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_MOVING_UP);
  EXPECT_EQ(poc.POCStopMoveToUp(), 0);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);

  // Down away from the ready position stops at the margin offset (2 mm): from 5 mm by 3 mm, from
  // 1.5 mm not at all, the status kept.
  c.dbZMarginWidthOffset = 2;
  PlaceX(100);
  poc.POCSetPrinterStatus(PRINTER_STATUS_READY_AWAY);
  ASSERT_EQ(poc.POCSetCurZPositionPulse(150), 1);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCMoveToDown(), 0);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorZMain).empty());
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY_AWAY);
  ASSERT_EQ(poc.POCSetCurZPositionPulse(500), 1);
  const BoardRun down = zRun([&] { return poc.POCMoveToDown(); });
  EXPECT_TRUE(down.towardMin);
  EXPECT_EQ(down.length, 300u + 2);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_MOVING_DOWN);
  EXPECT_EQ(poc.POCStopMoveToDown(), 0);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY_AWAY);
}

TEST_F(JogTest, TableMoveToAnEndRunsTheMediaAndRestoresTheLimitWatch) {
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCYMoveToAhead(), 0);
  ASSERT_TRUE(WaitForLog(kThreadLog, "结束前一码线程!"));
  const std::vector<BoardRun> runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].towardMin);  // the ahead direction of the jog table
  EXPECT_EQ(runs[0].length,
            static_cast<std::uint32_t>(poc.POCYMMtoPulse(Config().dbMaxDistanceOfYMove, 1, 0)) + 2);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(poc.m_bYLimitWatchEnable.load(), 1);
  EXPECT_EQ(poc.m_bYMoveAheadExit.load(), 1);
  // Refused from a status other than ready or its own: no thread.
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  EXPECT_EQ(poc.POCYMoveToBackwards(), 0);
  EXPECT_EQ(CountLog(kThreadLog, "开始后一码线程!"), 0u);
}

// ----- Homing.

TEST_F(JogTest, CarriageHomingShowsItsStatusOnlyWhenAskedAndRefusesWhileTheCarriageMoves) {
  CCorvanePoc& poc = Poc();
  PlaceX(1500);
  Board().SetMotorTimeScale(1.0);
  EXPECT_EQ(poc.POCReposition(0), 1);
  ASSERT_TRUE(Eventually([&] { return !Started(simreg::kMotorX).empty(); }));
  EXPECT_EQ(poc.POCReposition(0), 10004);
  EXPECT_EQ(poc.m_bIsXRepositionOut.load(), 0);  // the running homing still shows
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  ASSERT_TRUE(Eventually([&] { return poc.m_bIsXRepositionOut.load() == 1; }));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_LT(Raster(), 10);

  Board().SetMotorTimeScale(0);
  PlaceX(1500);
  Board().SetMotorTimeScale(1.0);
  EXPECT_EQ(poc.POCReposition(1), 1);
  EXPECT_TRUE(Eventually([&] { return poc.POCGetPrinterStatus() == PRINTER_STATUS_X_REPOSITION; }));
  EXPECT_EQ(poc.POCReposition(1), 0);
  ASSERT_TRUE(Eventually([&] { return poc.m_bIsXRepositionOut.load() == 1; }));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

TEST_F(JogTest, CarriageHomingBySpittingStateAndInkStack) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.uiFlashPoPosition = 50;
  c.nLiftingMode = 1;
  c.dbZMotorGearRate = 100;
  c.dbMaxDistanceOfZMove = 50;
  c.dbZFlashPosition = 3;
  c.uiInkstackMoveUpProtectHead = 30;
  const std::int64_t up =
      Board().Config().limits[static_cast<std::size_t>(boardsim::MotorId::kInkStack)].start;
  struct Case {
    const char* name;
    int spitting, inkStack;
    double endMM;
    const char* log;
    std::int32_t z;  // Z counter afterwards
  };
  const std::vector<Case> cases = {
      {"spitting on: to the station, heads to the spitting height", 1, 0, 50,
       "开着闪喷,划靠复位马达X开始运动!", 300 + 2},
      {"spitting off: through the station home", 0, 0, 0, "关闭闪喷,划靠复位,马达X开始运动!", 0},
      // Away from its ready position with the stack lowered, the heads keep their height.
      {"ink stack: to the station, stack to its protective height", 0, 1, 50, nullptr, 1000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.nInkStackType = k.inkStack;
    Board().SetLimits(boardsim::MotorId::kInkStack, {up - c.uiMaxDistanceOfInkstackMove, up, up, true});
    ASSERT_EQ(poc.POCSetFlashSwitch(k.spitting, c.wflashFrequency), 1);
    PlaceX(300);
    const std::int32_t from = Raster();
    ASSERT_EQ(poc.POCSetCurZPositionPulse(1000), 1);
    EXPECT_EQ(poc.POCReposition(1), 1);
    ASSERT_TRUE(Eventually([&] { return poc.m_bIsXRepositionOut.load() == 1; }));
    EXPECT_NEAR(Raster(), poc.POCXMMtoOptic(k.endMM), 10);
    // The log reaches the test's server a little after the thread has ended.
    if (k.log != nullptr) {
      EXPECT_TRUE(WaitForLog(kThreadLog, k.log));
    }
    std::int32_t z = -1;
    ASSERT_EQ(poc.POCGetCurZPositionPulse(&z), 1);
    EXPECT_EQ(z, k.z);
    if (k.inkStack != 0) {
      const std::vector<BoardRun> stack = Started(simreg::kMotorInkStack);
      ASSERT_EQ(stack.size(), 2u);
      EXPECT_TRUE(stack[0].towardMin);
      EXPECT_FALSE(stack[1].towardMin);
      EXPECT_EQ(stack[1].length, 30u + 2);
      EXPECT_EQ(poc.m_bInkStackProtect.load(), 1);
    } else if (k.spitting == 0) {
      // Through the station at the homing speed, the last stretch at the protection speed.
      const std::vector<BoardRun> x = Started(simreg::kMotorX);
      ASSERT_EQ(x.size(), 2u);
      EXPECT_EQ(x[0].ramp, RampAt(x[0], c.dbXMoveSpeedReposition));
      EXPECT_EQ(x[1].ramp, RampAt(x[1], 50));
      EXPECT_TRUE(
          WaitForLog(kThreadLog, "当前光栅值" + std::to_string(from) + ",划靠复位到闪喷位,马达X开始运动!"));
    }
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  }
}

TEST_F(JogTest, InitialisationHomingRestoresSpittingAndKeepsType17Heights) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.uiFlashPoPosition = 50;
  c.bShowflashSwitchEnable = 1;
  c.bflashSwitch = 1;
  c.nLiftingMode = 1;
  c.dbZMotorGearRate = 100;
  c.dbMaxDistanceOfZMove = 50;
  const auto spitting = [&] {
    int on = -1;
    poc.POCGetFlashSwitchStatus(&on);
    return on;
  };
  PlaceX(300);
  poc.POCSetPrinterStatus(PRINTER_STATUS_INITIALISING);
  EXPECT_EQ(poc.POCInitPrintReposition(), 1);
  EXPECT_NEAR(Raster(), poc.POCXMMtoOptic(50), 10);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(spitting(), 1);
  EXPECT_EQ(poc.m_bIsXRepositionOut.load(), 1);
  EXPECT_TRUE(WaitForLog(kThreadLog, "开始初始化打印机复位!"));

  // Type 17 with the board's spitting off: the station is not its ready position, so the height
  // stays and the initialisation is told.
  c.nSpecialPrinterType = 17;
  ASSERT_EQ(poc.POCSetFlashSwitch(0, c.wflashFrequency), 1);
  ASSERT_EQ(poc.POCSetCurZPositionPulse(700), 1);
  PlaceX(300);
  poc.POCSetPrinterStatus(PRINTER_STATUS_INITIALISING);
  EXPECT_EQ(poc.POCInitPrintReposition(), 10054);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_TRUE(Started(simreg::kMotorZMain).empty());
}

class MediaHomingTest : public JogTest {
 protected:
  // One media homing to its end; the board's Y runs (all started) and output 4 switches in order.
  std::vector<std::string> Home(int show, int mode) {
    CCorvanePoc& poc = Poc();
    Board().ClearRecord();
    EXPECT_EQ(poc.POCYReposition(show, mode), 1);
    EXPECT_TRUE(Eventually([&] { return poc.m_bYRepositionExit.load() == 1; }));
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::vector<BoardEvent> events;
    for (const BoardRun& r : StartedRuns(record, simreg::kMotorY))
      events.push_back(
          {r.at, std::string(r.towardMin ? "y(1" : "y(0") + (r.length == 0xFFFFFFFF ? ",end)" : ")")});
    for (const BoardEvent& e : MaintenanceEvents(record))
      if (e.text.rfind("out(", 0) == 0) events.push_back(e);
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    std::vector<std::string> out;
    for (const BoardEvent& e : events) out.push_back(e.text);
    return out;
  }
  std::int32_t YCounter() {
    std::int32_t y = -1;
    Poc().POCGetCurYPositionPulse(&y);
    return y;
  }
};

TEST_F(MediaHomingTest, DirectionAndStatusByMode) {
  CCorvanePoc& poc = Poc();
  // (1, 1) homes in direction 0 and shows 17, then 1 with the carriage home, 15 with it away.
  Board().SetMotorTimeScale(1.0);
  EXPECT_EQ(poc.POCYReposition(1, 1), 1);
  EXPECT_TRUE(Eventually([&] { return poc.POCGetPrinterStatus() == PRINTER_STATUS_Y_REPOSITION; }));
  EXPECT_EQ(poc.POCYReposition(1, 1), 0);
  ASSERT_TRUE(Eventually([&] { return poc.m_bYRepositionExit.load() == 1; }));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  Board().SetMotorTimeScale(0);
  EXPECT_EQ(Home(1, 1), (std::vector<std::string>{"y(0,end)"}));
  PlaceX(100);
  EXPECT_EQ(Home(1, 0), (std::vector<std::string>{"y(1,end)"}));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY_AWAY);
  // Without showing it the status stays.
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Home(0, 0);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);

  // (0, 2) exposes: out to the print's end, output 4 (bit 6 of the outputs word) on, home and back
  // to the end, output 4 off.
  Config().dbPrinterBoardLength = 500;
  EXPECT_EQ(Home(0, 2), (std::vector<std::string>{"y(0)", "out(0x40)", "y(1,end)", "y(0,end)", "out(0x0)"}));
  EXPECT_TRUE(WaitForLog(kThreadLog, "开启曝光!"));
  EXPECT_TRUE(WaitForLog(kThreadLog, "关闭曝光!"));
  // With locate mode 3 the same call only homes, in direction 1.
  Config().nYLocateMode = 3;
  EXPECT_EQ(Home(0, 2), (std::vector<std::string>{"y(1,end)"}));
}

TEST_F(MediaHomingTest, TheCounterIsZeroedOnlyByAHomingOfTheInitialisation) {
  CCorvanePoc& poc = Poc();
  struct Case {
    int initialising, locate;
    bool zeroed;
  };
  for (const Case& k : std::vector<Case>{{1, 0, true}, {0, 0, false}, {1, 3, false}}) {
    SCOPED_TRACE(testing::Message() << "init " << k.initialising << " locate " << k.locate);
    Config().nYLocateMode = k.locate;
    poc.m_bIsInitPrinterRunning.store(k.initialising);
    ASSERT_EQ(poc.POCSetCurYPositionPulse(99999), 1);
    Home(0, 0);
    EXPECT_EQ(YCounter() == 0, k.zeroed) << YCounter();
  }
  poc.m_bIsInitPrinterRunning.store(0);
}

TEST_F(MediaHomingTest, EndPositionRunsToTheEndStopOrLooksOnce) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  // Other locate modes do not run: they only look whether the media stands at the stop.
  c.nYLocateMode = 3;
  EXPECT_EQ(poc.POCYMoveEndPosition(), 0);
  EXPECT_TRUE(Runs(Board().Record(), simreg::kMotorY).empty());
  // On the scraping block the limit is read from that block.
  c.nYLocateMode = 0;
  c.nMotoYUseMode = 1;
  EXPECT_EQ(poc.POCYMoveEndPosition(), 1);
  EXPECT_EQ(Started(simreg::kMotorScraper).size(), 1u);
  c.nMotoYUseMode = 0;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCYMoveEndPosition(), 1);
  const std::vector<BoardRun> runs = Started(simreg::kMotorY);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].towardMin);
  EXPECT_EQ(runs[0].length, 0xFFFFFFFFu);
  poc.POCSetInitPrinterStatus(0);
  EXPECT_EQ(poc.POCYMoveEndPosition(), 0);
}

TEST_F(JogTest, HeightHomingZeroesTheCounterAndRefusesAsItMust) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.dbZMotorGearRate = 100;
  ASSERT_EQ(poc.POCSetCurZPositionPulse(5000), 1);
  EXPECT_EQ(poc.POCZReposition(), 1);
  ASSERT_TRUE(WaitForLog(kThreadLog, "结束Z轴复位线程!"));
  std::int32_t z = -1;
  ASSERT_EQ(poc.POCGetCurZPositionPulse(&z), 1);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  const std::vector<BoardRun> runs = Started(simreg::kMotorZMain);
  ASSERT_FALSE(runs.empty());
  EXPECT_TRUE(runs.back().towardMin);
  EXPECT_EQ(runs.back().length, 0xFFFFFFFFu);

  poc.POCSetPrinterStatus(PRINTER_STATUS_Z_REPOSITION);
  EXPECT_EQ(poc.POCZReposition(), 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  c.nSpecialPrinterType = 17;
  PlaceX(100);
  EXPECT_EQ(poc.POCZReposition(), 10054);
  Board().SetMotorTimeScale(1.0);
  c.nSpecialPrinterType = 0;
  ASSERT_EQ(poc.POCMotorZRunLen(0, 100000, 0, 0, 0, 0), 0);
  EXPECT_EQ(poc.POCZReposition(), 10004);
  poc.POCStopMotor(4, 0);
}

}  // namespace
}  // namespace corvanetest
