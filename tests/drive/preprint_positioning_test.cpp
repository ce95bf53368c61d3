// The preparations before a job on the simulated board: the media positioning's targets and runs,
// the loader waits of the reference run, the height positioning's error, the carriage return, the
// media-width sweep over a probe span and the height measuring run.
#include <gtest/gtest.h>

#include <cmath>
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

// A run is a direction and a length in pulses. From the reference the length is the target less
// the tile, 1000 - 30 = 970. From the counter it is the distance still to go, 1000 - 400 = 600.
// Once the counter is beyond the target the direction turns round and the tile is added, 1500 -
// 1000 + 30 = 530.
TEST(PreprintRules, LocateModesTakeNegativeTargetsAsZeroAndMoveBackWhenBeyond) {
  struct Case {
    const char* name;
    bool fromCounter;
    std::int64_t target, counter, tile;
    std::uint32_t d;
    MediaRun run;
  };
  const Case cases[] = {
      {"mode 0 forward", false, 1000, 0, 0, 1, {0, 1000}},
      {"mode 0 negative target", false, -50, 0, 0, 1, {0, 0}},
      {"mode 0 lower tile off a moving target", false, 1000, 0, 30, 1, {0, 970}},
      {"mode 0 no tile off a target of 0", false, -5, 0, 30, 1, {0, 0}},
      {"mode 0 from the far end", false, 1000, 0, 0, 0, {1, 1000}},
      {"mode 3 on by what is left", true, 1000, 400, 0, 1, {0, 600}},
      {"mode 3 beyond: back by the difference", true, 1000, 1500, 0, 1, {1, 500}},
      {"mode 3 beyond plus the tile", true, 1000, 1500, 30, 1, {1, 530}},
      {"mode 3 negative target", true, -200, 300, 0, 1, {1, 300}},
      {"mode 3 counter below zero", true, 100, -40, 0, 1, {0, 140}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const MediaRun run = k.fromCounter ? LocateFromCounter(k.target, k.counter, k.d, k.tile)
                                       : LocateFromReference(k.target, k.d, k.tile);
    EXPECT_EQ(run, k.run);
  }
  // The direction changes to 0 only when the flag is set together with mode 1 or 2. The flag
  // without such a mode, or a mode without the flag, keeps direction 1.
  EXPECT_EQ(ReferenceDirection(false, 2), 1u);
  EXPECT_EQ(ReferenceDirection(true, 0), 1u);
  EXPECT_EQ(ReferenceDirection(true, 1), 0u);
  EXPECT_EQ(ReferenceDirection(true, 2), 0u);
}

TEST(PreprintRules, PaperWidthNeedsAFarEdgeBeyondTheNearOne) {
  // The offset is added to both edges and the fraction dropped: 40.2 - 5 gives 35 and 300.4 - 5
  // gives 295. The margin is taken from the whole number, 35 - 10 = 25.0 and not 25.2.
  auto w = PaperWidthOf(40.2, 300.4, -5, 10);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->right, 35u);
  EXPECT_EQ(w->left, 295u);
  EXPECT_EQ(w->margin, 25.0);
  // Here 35 - 50 would be -15, which is held at 0. The width itself stays valid.
  EXPECT_EQ(PaperWidthOf(40, 300, -5, 50)->margin, 0.0);  // never below 0
  EXPECT_FALSE(PaperWidthOf(5, 300, -5, 0));              // right 0: no media
  EXPECT_FALSE(PaperWidthOf(300, 300, 0, 0));
  EXPECT_FALSE(PaperWidthOf(300, 40, 0, 0));
  // Comparisons with NaN are false, so a test written only to reject bad edges could let it
  // through. It has to give no width.
  EXPECT_FALSE(PaperWidthOf(NAN, 40, 0, 0));
}

// Connects the simulated board and sets up a front-side job whose start line lies at 20 + 10 = 30
// mm. The tests below change single settings from this state, and their expected pulse counts
// build on these margins.
class PreprintTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    Poc().m_wZMotorLocation.store(1);
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);  // a job runs: status 1 would cancel it
    __POC_PRINT_PARAM& c = Config();
    c.nYMotoDirectionPol = 0;
    c.nZMotoDirectionPol = 0;
    c.nSpecialPrinterType = 0;
    c.bYMarginWidthShowEnable = 1;
    c.bBackPrintCtrlShowEnable = 0;
    c.nYLocateMode = 0;
    c.dbYMarginWidthOffset = 20;
    c.dbYBackPrintMarginWidthOffset = 7;
    Poc().bJobYMarginEnable = 1;
    Poc().dbJobYMargin = 10;
  }
  // Lists the runs the media motor really started since the record was last cleared. A run that
  // was only prepared does not count.
  std::vector<BoardRun> MediaRuns() { return StartedRuns(Board().Record(), simreg::kMotorY); }
  // Whole pulses for a distance in mm, cut toward zero.
  std::int64_t YM(double mm) { return static_cast<std::int64_t>(std::trunc(Poc().POCYMMtoPulse(mm, 1, 0))); }
  // The positioning as the action thread starts it, on this thread.
  void Position() {
    // The thread function expects its launcher to have set the busy flag, and clears it when done.
    // Running it on this thread means the move is over when the call returns, and clearing the
    // record first leaves only this positioning's runs in it.
    Poc().m_bYPositioningBusy.store(1);
    Board().ClearRecord();
    Poc().DoThreadYPositioning(1);
    EXPECT_EQ(Poc().m_bYPositioningBusy.load(), 0);
  }
};

TEST_F(PreprintTest, MediaPositioningRunsToTheTargetOfTheJobsSide) {
  CCorvanePoc& poc = Poc();
  const std::int64_t po = poc.POCGetPassPositionOffset(0);
  const std::int64_t shift = static_cast<std::int64_t>(poc.POCYPixeltoPulse(poc.wFirstPassShift));
  // Front side, locate mode 0: away from the reference (direction 0) by the target, +2 pulses.
  Position();
  auto runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].towardMin);
  // The 30 mm are the offset of 20 and the job's margin of 10. The pass offset and the first-pass
  // shift are added before the fraction is cut, since cutting each part alone could differ by a
  // pulse.
  const std::int64_t front = static_cast<std::int64_t>(std::trunc(poc.POCYMMtoPulse(30, 1, 0) + po - shift));
  EXPECT_EQ(runs[0].length, front + 2);

  // Back print of mode 2 counts from the far end and runs from there (direction 1); no image lines
  // and no step offset, so the front-end target is the margins less the pass offset.
  poc.dwJobLines = 0;
  Config().wStepOffsetBase = 0;
  poc.bJobBackPrint = 1;
  poc.nJobBackPrintMode = 2;
  Position();
  runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].towardMin);
  // The margins now include the back-print offset, 20 + 10 + 7 = 37 mm. The front-end target is
  // taken from the full travel, as the run starts at the far end.
  const double back = poc.POCYMMtoPulse(Config().dbMaxDistanceOfYMove, 1, 0) -
                      (poc.POCYMMtoPulse(20 + 10 + 7, 1, 0) - static_cast<double>(po));
  EXPECT_EQ(runs[0].length, static_cast<std::uint32_t>(std::trunc(back)) + 2);

  // A negative target is 0: the run carries only the board's 2 pulses.
  poc.bJobBackPrint = 0;
  poc.nJobBackPrintMode = 0;
  // The target would lie near 20 - 1000 = -980 mm.
  poc.dbJobYMargin = -1000;
  Position();
  runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length, 2u);
}

TEST_F(PreprintTest, LocateModeThreeBeyondTheTargetMovesBackByTheDifference) {
  CCorvanePoc& poc = Poc();
  Config().nYLocateMode = 3;
  const std::int64_t po = poc.POCGetPassPositionOffset(0);
  const std::int64_t shift = static_cast<std::int64_t>(poc.POCYPixeltoPulse(poc.wFirstPassShift));
  const std::int64_t target = static_cast<std::int64_t>(std::trunc(poc.POCYMMtoPulse(30, 1, 0) + po - shift));
  // The counter is set by hand, as if the media already stood 5000 pulses beyond the target. The
  // run back is then exactly that difference plus the board's 2 pulses, whatever the target is.
  ASSERT_EQ(poc.POCSetCurYPositionPulse(static_cast<std::int32_t>(target + 5000)), 1);
  Position();
  auto runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].towardMin);  // toward the reference, d = 1
  EXPECT_EQ(runs[0].length, 5000u + 2);
  // Short of the target by 700 pulses, so the same mode now runs forward by what is left.
  ASSERT_EQ(poc.POCSetCurYPositionPulse(static_cast<std::int32_t>(target - 700)), 1);
  Position();
  runs = MediaRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].towardMin);
  EXPECT_EQ(runs[0].length, 700u + 2);
  // Any other locate mode makes no start-line move.
  Config().nYLocateMode = 1;
  Position();
  EXPECT_TRUE(MediaRuns().empty());
}

TEST_F(PreprintTest, WithoutTheMarginSwitchTheBackPrintControlMovesByTheMarginAlone) {
  CCorvanePoc& poc = Poc();
  poc.bJobYMarginEnable = 0;
  Config().bBackPrintCtrlShowEnable = 1;
  struct Case {
    double margin;
    bool towardMin;
    std::uint32_t length;
  };
  // The offsets of 20 and 7 mm play no part here. A negative margin gives the same length in the
  // other direction, and a margin of 0 still starts a run that carries only the board's 2 pulses.
  for (const Case& k : {Case{3, false, static_cast<std::uint32_t>(YM(3)) + 2}, Case{0, false, 2},
                        Case{-3, true, static_cast<std::uint32_t>(YM(3)) + 2}}) {
    SCOPED_TRACE(k.margin);
    poc.dbJobYMargin = k.margin;
    Position();
    auto runs = MediaRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].towardMin, k.towardMin);
    EXPECT_EQ(runs[0].length, k.length);
  }
  // Neither switch: nothing moves.
  Config().bBackPrintCtrlShowEnable = 0;
  Position();
  EXPECT_TRUE(MediaRuns().empty());
}

TEST_F(PreprintTest, PositioningWaitsForTheReferenceRunAndCancelsOnAStop) {
  CCorvanePoc& poc = Poc();
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  // No reference run is really going on, so nothing will clear this flag. Only the cancel further
  // down can end the wait.
  poc.m_bYRepositionBeforePrintBusy.store(1);
  poc.m_bYPositioningBusy.store(1);
  std::thread t([&] { poc.DoThreadYPositioning(1); });
  platform::clock::Sleep(500);
  // EXPECT is needed while the thread runs: an ASSERT would return with the thread still joinable,
  // and destroying it in that state ends the whole process.
  EXPECT_EQ(poc.m_bYPositioningBusy.load(), 1);
  // Cleared before the cancel, so the empty list at the end shows that the cancelled positioning
  // started no media run.
  Board().ClearRecord();
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  t.join();
  EXPECT_EQ(poc.m_bYPositioningBusy.load(), 0);
  EXPECT_TRUE(MediaRuns().empty());
}

// Machine type 6 waits for the test-paper sensor before the reference run only on a later copy.
TEST_F(PreprintTest, StencilMachineWaitsForTheTestPaperOnTheSecondCopyOnly) {
  CCorvanePoc& poc = Poc();
  Config().nSpecialPrinterType = 6;
  Config().bYMarginWidthShowEnable = 0;  // the reference run itself does nothing
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  // The sensor input is off for the first copy, so returning at once proves that this copy does
  // not look at it.
  Board().SetInputBits(simreg::kInputs, 1, false);
  poc.stTaskParam.nRePrintCopys = 3;
  poc.stTaskParam.nReCurPrintTimes = 1;
  poc.m_bYRepositionBeforePrintBusy.store(1);
  poc.DoThreadYRepositionBeforePrintAndSpecialAction();
  EXPECT_EQ(poc.m_bYRepositionBeforePrintBusy.load(), 0);

  poc.stTaskParam.nReCurPrintTimes = 2;
  // The first call cleared the flag, and each call needs it set again, as its launcher would do.
  poc.m_bYRepositionBeforePrintBusy.store(1);
  std::thread t([&] { poc.DoThreadYRepositionBeforePrintAndSpecialAction(); });
  platform::clock::Sleep(1000);
  // Still busy after a second with the input off. Switching the input on is the only change made
  // before the join.
  EXPECT_EQ(poc.m_bYRepositionBeforePrintBusy.load(), 1);
  Board().SetInputBits(simreg::kInputs, 1, true);
  t.join();
  EXPECT_EQ(poc.m_bYRepositionBeforePrintBusy.load(), 0);
  EXPECT_EQ(poc.m_bYLimitWatchEnable.load(), 1);
}

TEST_F(PreprintTest, ReferenceRunHoldsZAndZeroesTheMediaAtItsReference) {
  CCorvanePoc& poc = Poc();
  Config().nYRepositionAutoMoveZMode = 1;
  poc.DoThreadYRepositionBeforePrint();
  const auto record = Board().Record();
  const auto media = StartedRuns(record, simreg::kMotorY);
  ASSERT_FALSE(media.empty());
  EXPECT_TRUE(media.back().towardMin);
  // The run has no pulse count of its own, so it is the reference and not a length that ends it.
  EXPECT_EQ(media.back().length, kEndless);
  const auto z = Runs(record, simreg::kMotorZMain);
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].length, kEndless);
  EXPECT_FALSE(z[0].started);  // held: the board starts it with the media
  std::vector<std::uint16_t> reg6;
  // Collects bit 0x200 from every write to register 6 in order. The list must be exactly on, then
  // off, so one more write to that register would fail the test even if it left the bit alone.
  for (const auto& a : record)
    if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == 6) reg6.push_back(a.value & 0x200);
  EXPECT_EQ(reg6, (std::vector<std::uint16_t>{0x200, 0}));
  // Starts at -1 so that a position that was never filled in cannot pass as the zero set at the
  // reference.
  std::int32_t y = -1;
  poc.POCGetCurYPositionPulse(&y);
  EXPECT_EQ(y, 0);
}

TEST_F(PreprintTest, AZPositioningErrorEndsTheJobWithStatusFour) {
  CCorvanePoc& poc = Poc();
  Config().nLiftingMode = 1;
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Board().SetMotorTimeScale(1000);  // a Z run that outlasts the 20 s wait
  // The Z run has to be under way before the positioning starts, because the wait for that motor
  // is what must fail. This call reports success with 0, unlike the position calls, which return
  // 1.
  ASSERT_EQ(poc.POCMotorZRunLen(0, 150000, 1000, 0, 0, 0), 0);
  poc.m_bIsZPositioning.store(1);
  poc.DoThreadZPositioning();
  EXPECT_EQ(poc.m_bIsZPositioning.load(), 0);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_ERROR_STOP);
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kMotorNotStopped);
}

TEST_F(PreprintTest, ZPositioningHomesFirstWhenAboveTheMarginAndGoesThere) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nLiftingMode = 1;
  c.dbZFlashPosition = 0;  // always homes first
  // The height to reach is the offset plus the margin, 2 + 3 = 5 mm.
  c.dbZMarginWidthOffset = 2;
  c.dbZMarginWidth = 3;
  poc.m_bIsZPositioning.store(1);
  poc.DoThreadZPositioning();
  EXPECT_EQ(poc.m_bIsZPositioning.load(), 0);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  const auto z = StartedRuns(Board().Record(), simreg::kMotorZMain);
  // First the homing run without a set length, then the run to the margin.
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[0].length, kEndless);
  // Two extra pulses are 2 / 3.47, about 0.58 mm, which the tolerance of 0.6 just covers.
  EXPECT_NEAR(poc.POCZPulsetoMM([&] {
    std::int32_t p = 0;
    poc.POCGetCurZPositionPulse(&p);
    return p;
  }()),
              5.0, 0.6);  // the board's 2 extra pulses at 3.47 pulses per mm
}

// Measures the media width from the ready state, replacing the printing status of the base
// fixture. Measure expects the printer to return to that same state afterwards.
class MediaWidthTest : public PreprintTest {
 protected:
  void SetUp() override {
    PreprintTest::SetUp();
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
    __POC_PRINT_PARAM& c = Config();
    c.dbXMoveToTestPaperSpeed = 400;
    c.dbXTestPaperAcceDistance = 5;
    c.dbTestPaperWidthStartXPosition = 0;
    c.nTestPaperOffset = -5;
    c.dbXMarginWidthOffset = 10;
    c.nInkStackType = 0;
    // The probe's span travels slowly enough that its edges are met within a fraction of a mm.
    Board().SetMotorTimeScale(5);
  }
  void Measure() {
    CCorvanePoc& poc = Poc();
    // The call starts a thread and returns while the sweep is still going on, so the measuring
    // status must already be visible. Results may be read only once no owned thread is running.
    poc.POCTestPaterWidth();
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_MEASURING_WIDTH);
    ASSERT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().empty(); }));
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  }
};

TEST_F(MediaWidthTest, BothEdgesOfTheMediaGiveItsWidthAndTheMargin) {
  CCorvanePoc& poc = Poc();
  // Slow enough that a poll of a loaded machine still meets each edge within a fraction of a mm; the
  // transits and the homing fast.
  Board().SetMotorTimeScale(50);
  Config().dbXMoveToTestPaperSpeed = 4000;
  Config().dbXMoveSpeedReposition = 2000;
  // The probe input changes at 40.4 and 300.4 mm of carriage travel. With the offset of -5 these
  // give 35 and 295, and the margin is 35 - 10 = 25. A reading anywhere from 40 up to 41 mm still
  // gives 35, which leaves room for an edge met a little late.
  Board().AddAxisInput({simreg::kHeadInputs, simreg::kPaperProbeBit, boardsim::MotorId::kX,
                        poc.POCXMMtoPulse(40.4), poc.POCXMMtoPulse(300.4)});
  Measure();
  EXPECT_EQ(Config().uiTestPaperRight, 35u);
  EXPECT_EQ(Config().uiTestPaperLeft, 295u);
  EXPECT_EQ(Config().dbXMarginWidth, 25.0);
  EXPECT_EQ(poc.POCUpdatedPrintMarginWidth(), 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  for (const char* line : {"原点右边小车当前光栅= ", "原点左边小车当前光栅= ", "终点右边小车当前光栅= ",
                           "终点左边小车当前光栅= "}) {
    bool found = false;
    // Only the start of each log line is compared, because the raster number after it depends on
    // when the poll met the edge.
    for (const std::string& t : LogTexts(1)) found = found || t.rfind(line, 0) == 0;
    EXPECT_TRUE(found) << line;
  }
}

TEST_F(MediaWidthTest, AProbeThatNeverChangesKeepsTheWidthsAndHomesTheCarriage) {
  CCorvanePoc& poc = Poc();
  // Three values no measurement here would give, so any write to them by the failed sweep shows.
  // No axis input is added, so the probe never changes.
  Config().uiTestPaperRight = 11;
  Config().uiTestPaperLeft = 22;
  Config().dbXMarginWidth = 33;
  // Moves the carriage away from its origin first. Otherwise the small raster position at the end
  // would not prove that it was homed.
  ASSERT_EQ(poc.POCXMoveToPosition(50, 0, 5), 1);
  Measure();
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kTestPaper);
  EXPECT_EQ(Config().uiTestPaperRight, 11u);
  EXPECT_EQ(Config().uiTestPaperLeft, 22u);
  EXPECT_EQ(Config().dbXMarginWidth, 33.0);
  EXPECT_EQ(poc.POCUpdatedPrintMarginWidth(), 0);
  std::int32_t raster = -1;
  poc.POCGetXRasterPosition(&raster);
  EXPECT_LT(raster, 20);
}

TEST_F(PreprintTest, HeightMeasuringLightsTheOutputAndTheMonitorSwitchesItOff) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nAltimetryShowEnable = 0;
  Board().ClearRecord();
  poc.POCAltimetry();
  // With height measuring switched off the call must not reach the board at all, not even to set
  // the output.
  EXPECT_TRUE(Board().Record().empty());

  c.nAltimetryShowEnable = 1;
  // Signal numbers count from 1 and output bits from 0, so signal 3 is bit 2 and shows in the
  // record as 1 << 2 = 0x4.
  c.stSignalParam.nAltimetrySignal = 3;  // board output 2
  c.nLiftingMode = 1;
  c.bYMarginWidthShowEnable = 0;
  for (int polarity : {0, 4}) {
    SCOPED_TRACE(polarity);
    c.nZMotoDirectionPol = polarity;
    Board().ClearRecord();
    poc.POCAltimetry();
    // The output is switched off by the monitor and not by the call itself, so the record is
    // complete only after the monitor has ended.
    ASSERT_TRUE(Eventually([&] { return poc.m_bZMonitorRunning.load() == 0; }));
    const auto record = Board().Record();
    const auto z = StartedRuns(record, simreg::kMotorZMain);
    ASSERT_FALSE(z.empty());
    EXPECT_TRUE(z.back().towardMin);  // downward on the board under both polarities
    std::vector<std::string> outputs;
    for (const BoardEvent& e : MaintenanceEvents(record)) outputs.push_back(e.text);
    // Exactly one switch-on followed by one switch-off. The record is cleared for each polarity,
    // so the events of the first round cannot count in the second.
    EXPECT_EQ(outputs, (std::vector<std::string>{"out(0x4)", "out(0x0)"}));
  }
}

TEST_F(PreprintTest, CarriageReturnOfTheLoaderMachineHandsTheNextObjectOver) {
  CCorvanePoc& poc = Poc();
  Config().nSpecialPrinterType = 1;
  Config().wBoardsType = 0x103;
  Config().nInkStackType = 0;
  poc.stTaskParam.nRePrintCopys = 3;
  poc.stTaskParam.nReCurPrintTimes = 3;
  // Starts well away from the origin so that the return has a real distance to travel.
  ASSERT_EQ(poc.POCXMoveToPosition(200, 0, 5), 1);
  poc.m_bXBackToOriginBusy.store(1);
  poc.DoThreadXBackToOrigin();
  EXPECT_EQ(poc.m_bXBackToOriginBusy.load(), 0);
  std::int32_t raster = -1;
  poc.POCGetXRasterPosition(&raster);
  EXPECT_LT(raster, 20);
  int on = 0;
  // Pump switch 4 is the output that shows the hand-over. The variable starts at 0, so the 1 has
  // to come from the call.
  poc.POCGetInkPumpSwitch(4, &on);
  EXPECT_EQ(on, 1);
}

// Without a board every preparation clears its busy flag at once, on the thread its launcher started.
TEST_F(CorvaneTest, PreparationsWithoutABoardClearTheirBusyFlags) {
  CCorvanePoc& poc = Poc();
  // Initialised without connecting a board, which is why this test uses the plain fixture:
  // PreprintTest connects one in its setup.
  ASSERT_EQ(poc.InitDrumlin(), 1);
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  poc.m_bYRepositionBeforePrintBusy.store(1);
  poc.CreateThreadYRepositionBeforePrint();
  ASSERT_TRUE(Eventually([&] { return poc.m_bYRepositionBeforePrintBusy.load() == 0; }));
  // Both launchers of the reference run share one busy flag, as do the two of the media
  // positioning. Each has to be seen cleared before it is set for the next, or a late thread could
  // clear the wrong one.
  poc.m_bYRepositionBeforePrintBusy.store(1);
  poc.CreateThreadYRepositionBeforePrintAndSpecialAction();
  ASSERT_TRUE(Eventually([&] { return poc.m_bYRepositionBeforePrintBusy.load() == 0; }));
  poc.m_bYPositioningBusy.store(1);
  poc.CreateThreadYPositioning();
  ASSERT_TRUE(Eventually([&] { return poc.m_bYPositioningBusy.load() == 0; }));
  poc.m_bYPositioningBusy.store(1);
  poc.CreateThreadYPositioningAndSpecialAction();
  ASSERT_TRUE(Eventually([&] { return poc.m_bYPositioningBusy.load() == 0; }));
  poc.m_bIsZPositioning.store(1);
  poc.CreateThreadZPositioning();
  ASSERT_TRUE(Eventually([&] { return poc.m_bIsZPositioning.load() == 0; }));
  poc.m_bXBackToOriginBusy.store(1);
  poc.CreateThreadXBackToOrigin();
  ASSERT_TRUE(Eventually([&] { return poc.m_bXBackToOriginBusy.load() == 0; }));
  // A cleared flag does not mean that its thread has ended, so the threads are waited for
  // separately before the fixture is torn down.
  EXPECT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().empty(); }));
}

}  // namespace
}  // namespace corvanetest
