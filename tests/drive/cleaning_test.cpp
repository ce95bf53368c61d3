// The cleaning engine and the printer object's cleanings on the simulated board: programmes from
// fixture files in the test's program folder, their run order with stage and percentage, every
// action kind as it reached the board, the parking after a programme, the
// file and head choice, the automatic cleaning between copies, and the faults the engine guards
// against (a second cleaning under a running one, an exception, a spitting action that never ends,
// head counts without a programme, an automatic cleaning that waits for ever).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board_record.h"
#include "clean_programme_fixture.h"
#include "corvane_fixture.h"
#include "drive/maintenance/clean_rules.h"
#include "maintenance_trace.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace corvanetest {
namespace {

// What the observer saw of one executed action.
struct Seen {
  int k, during, after, progress, kind, distance, code;
  bool operator==(const Seen&) const = default;
};

constexpr std::uint16_t kEngineFreq = 4;  // spitting period 1250
const std::string kEngineFlashOff = "flash(0,1250)";

class CleaningTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    __POC_PRINT_PARAM& c = Config();
    c.wUsableHeadNumber = 16;
    c.nEpson4HSelectMode = 0;
    c.wflashFrequency = kEngineFreq;
    for (std::uint32_t i = 0; i < 4; ++i) c.uOpenCleanInkPump[i] = i + 1;  // outputs 0 to 3
    c.nYMotoDirectionPol = 0;
    c.nZMotoDirectionPol = 0;
    c.nCleanFileChoose = 7;
    c.uiFlashPoPosition = 40;
    Poc().m_CleanPrintHeadProc.SetActionObserver([this](const CCleanPrintHeadProc::ActionReport& r) {
      std::lock_guard lock(m_);
      seen_.push_back({r.k, r.stageDuring, r.stageAfter, r.progress, r.action->nOutput,
                       r.action->nRunDistance, r.action->nWaitMotorStop});
      if (onAction_) onAction_(r);
    });
    trace_.emplace(Poc(), Board());
  }
  // The object's threads use the members below: they end first.
  void TearDown() override { DestroyPoc(); }

  void Programme(int m, int d, int h, const CCleanProgramme& p, const std::string& file = "config/chac.c") {
    WriteProgramme(folder_.Path(), file, m, d, h, p);
  }
  // Sets the status, starts the cleaning and waits until its thread has ended.
  void Clean(std::uint32_t status, int head, int mode = 0, int depth = 0) {
    Poc().POCSetPrinterStatus(status);
    ASSERT_EQ(Poc().POCCleaning(head, mode, depth), 1);
    ASSERT_TRUE(Eventually([&] { return Poc().m_CleanPrintHeadProc.IsProgrammeRunning() == 0; }));
  }
  std::vector<Seen> SeenActions() {
    std::lock_guard lock(m_);
    return seen_;
  }
  std::vector<int> SeenKs() {
    std::vector<int> ks;
    for (const Seen& s : SeenActions()) ks.push_back(s.k);
    return ks;
  }
  void Forget() {
    {
      std::lock_guard lock(m_);
      seen_.clear();
    }
    trace_->Clear();
  }

  Trace Timeline() { return trace_->Events(); }

  // Moves the carriage to a raster position with a real carriage run (the board follows at once).
  void PlaceCarriage(std::int32_t raster) {
    if (raster == 0) return Forget();
    const auto pulses = static_cast<std::uint32_t>(raster * Board().Config().xGearRate);
    ASSERT_EQ(Poc().POCMotorXRunLen(0, pulses, 0, 0, 0), 0u);
    std::int32_t at = 0;
    ASSERT_EQ(Poc().POCGetXRasterPosition(&at), 1);
    ASSERT_NEAR(at, raster, 2);
    Forget();
  }

  void OnAction(std::function<void(const CCleanPrintHeadProc::ActionReport&)> fn) {
    std::lock_guard lock(m_);
    onAction_ = std::move(fn);
  }

  std::mutex m_;  // protects the two below (the observer runs on the cleaning thread)
  std::vector<Seen> seen_;
  std::function<void(const CCleanPrintHeadProc::ActionReport&)> onAction_;
  std::optional<MaintenanceTrace> trace_;
};

// ----- The run order, as a table.

TEST(CleanRunOrder, PumpingBlockRepeatsStagesAndPercentages) {
  using corvane::clean::RunOrder;
  using corvane::clean::RunStep;
  const auto ks = [](const std::vector<RunStep>& steps) {
    std::vector<int> out;
    for (const RunStep& s : steps) out.push_back(s.k);
    return out;
  };
  // Pumping block: an output, the repeat wait; then one waste action.
  for (const auto& [times, expected] : std::vector<std::pair<int, std::vector<int>>>{
           {3, {0, 1, 0, 1, 0, 1, 2}}, {1, {0, 1, 2}}, {0, {0, 1, 2}}}) {
    SCOPED_TRACE(times);
    const auto steps =
        RunOrder(MakeProgramme({2, 1}, {{7, 0, 1}, {CLEAN_ACTION_WAIT, 13, 0, times}, {8, 0, 1}}));
    EXPECT_EQ(ks(steps), expected);
    // Each run of the pumping block starts at stage 0.
    for (const RunStep& s : steps) EXPECT_TRUE(s.k != 0 || s.stageDuring == 0);
    EXPECT_EQ(steps.back().stageAfter, 3);
  }
  // Stages block by block; the pump wait (nSameID 14) shows 2 and keeps it; a wait keeps its stage.
  const auto steps = RunOrder(MakeProgramme(
      {3, 1, 1, 1, 1},
      {{7, 0, 1}, {CLEAN_ACTION_WAIT, 14}, {CLEAN_ACTION_WAIT}, {8}, {9}, {CLEAN_ACTION_FLASH}, {10}}));
  std::vector<std::pair<int, int>> stages;
  std::vector<int> progress;
  for (const RunStep& s : steps) {
    stages.emplace_back(s.stageDuring, s.stageAfter);
    progress.push_back(s.progress);
  }
  EXPECT_EQ(stages,
            (std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {2, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}));
  EXPECT_EQ(progress, (std::vector<int>{0, 14, 28, 42, 57, 71, 85}));
  EXPECT_TRUE(RunOrder(CCleanProgramme{}).empty());
}

TEST(CleanRules, StatusesHeadsMotorsAndOutputs) {
  using namespace corvane::clean;
  for (const auto& [before, after] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {19, 3}, {20, 2}, {21, 1}, {1, 1}, {2, 2}, {4, 4}, {24, 24}})
    EXPECT_EQ(StatusAfterCleaning(before), after) << before;
  struct HeadCase {
    std::uint16_t heads;
    int menu, file;
  };
  for (const HeadCase& c : {HeadCase{24, 4, 3}, HeadCase{24, 5, 4}, HeadCase{24, 1, 1}, HeadCase{24, 2, 2},
                            HeadCase{32, 3, 2}, HeadCase{16, 2, 2}, HeadCase{16, 5, 5}, HeadCase{8, 0, 0}})
    EXPECT_EQ(ProgrammeHead(c.heads, c.menu), c.file) << c.heads << "/" << c.menu;
  EXPECT_EQ(WaitMotorOf(2), 4u);
  EXPECT_EQ(WaitMotorOf(3), 2u);
  EXPECT_EQ(WaitMotorOf(5), std::nullopt);
  EXPECT_EQ(OutputOfKind(5), 8);
  EXPECT_EQ(OutputOfKind(14), 7);
  EXPECT_EQ(OutputOfKind(15), std::nullopt);
  // A negative record value is no run at all, never the board's endless one.
  EXPECT_EQ(RecordLength(-1), 0u);
  EXPECT_EQ(RecordLength(12.9), 12u);
}

// ----- Programmes on the board.

TEST_F(CleaningTest, EveryKindRunsInItsBlockWithStageAndPercentage) {
  __POC_PRINT_PARAM& c = Config();
  c.nSuckWindMode = 1;
  c.stSignalParam.nSuckWindSignal = 5;  // output 4: register bit 0x40
  Programme(0, 0, 2,
            MakeProgramme({2, 1, 1, 1, 9}, {
                                               {CLEAN_ACTION_MOTOR_INKSTACK, 0, 500, 1000, 1, 200},
                                               {CLEAN_ACTION_WAIT, 14, 100},
                                               {5, 0, 1},  // output 8
                                               {CLEAN_ACTION_MOTOR_SCRAPING, 0, 300, 800, 0, 100},
                                               {CLEAN_ACTION_FLASH, 0, 40, 3, 10},
                                               {CLEAN_ACTION_WAIT_MOTOR_STOP, 0, 3},
                                               {CLEAN_ACTION_MOTOR_X, 0, 50, 30},
                                               {CLEAN_ACTION_MOTOR_Y, 0, 20, 10, 1, 5},
                                               {CLEAN_ACTION_MOTOR_Z, 0, 2, 10, 0, 1},
                                               {CLEAN_ACTION_X_REPOSITION},
                                               {6, 0, 1},   // output 9
                                               {14, 0, 1},  // output 7
                                               {10, 0, 1},  // output 3
                                               {19, 0, 1},  // no such kind
                                           }));
  Clean(PRINTER_STATUS_CLEANING, 2);

  std::vector<int> ks, after, progress;
  for (const Seen& s : SeenActions()) {
    ks.push_back(s.k);
    after.push_back(s.after);
    progress.push_back(s.progress);
  }
  EXPECT_EQ(ks, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(after, (std::vector<int>{1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6}));
  EXPECT_EQ(progress, (std::vector<int>{0, 7, 14, 21, 28, 35, 42, 50, 57, 64, 71, 78, 85, 92}));
  EXPECT_EQ(Poc().m_nCleanProgress.load(), 100);
  EXPECT_EQ(Poc().m_byPrintProgress.load(), 6);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);

  // Y: 20 mm, 10 mm/s and 5 mm at 380.228137 pulses per mm; Z: 2 mm at 3.47379 pulses per mm. The
  // carriage at 50 mm and 30 mm/s, then home at 200 mm/s (the protection speed a speed of 0 stands
  // for); the parking finds it home already and moves nothing.
  const Trace trace = Timeline();
  EXPECT_EQ(trace, (Trace{kEngineFlashOff, "ink(1,502)", "out(0x100)", "scraper(0,302)", "flash(1,2500)",
                          "flash(0,2500)", "flash(1,2500)", "flash(0,2500)", kEngineFlashOff, "out(0x140)",
                          "x(50,30)", "out(0x100)", "y(1,7606)", "z(0,8)", "x(0,200)", "out(0x300)",
                          "out(0x380)", "out(0x388)", kEngineFlashOff}))
      << Show(trace);
  const auto y = StartedRuns(Board().Record(), simreg::kMotorY);
  ASSERT_EQ(y.size(), 1u);
  EXPECT_EQ(y[0].acc, 1901);  // 5 mm in pulses, cut to 16 bits
}

TEST_F(CleaningTest, EachCleaningStatusIsGivenBackAndOthersRunNothing) {
  Programme(0, 0, 2, MakeProgramme({1}, {{7, 0, 1}}));
  for (const auto& [before, after] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {PRINTER_STATUS_CLEANING, PRINTER_STATUS_READY},
           {PRINTER_STATUS_CLEANING_PAUSED, PRINTER_STATUS_PAUSED},
           {PRINTER_STATUS_AUTO_CLEANING, PRINTER_STATUS_PRINTING},
           {PRINTER_STATUS_READY, PRINTER_STATUS_READY},
           {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PRINTING},
           {PRINTER_STATUS_ERROR_STOP, PRINTER_STATUS_ERROR_STOP}}) {
    SCOPED_TRACE(before);
    Forget();
    Board().Write16(simreg::kOutputs, 0);
    Board().ClearRecord();
    Clean(before, 2);
    EXPECT_EQ(Poc().POCGetPrinterStatus(), after);
    const bool runs = corvane::clean::IsCleaningStatus(before);
    EXPECT_EQ(SeenActions().size(), runs ? 1u : 0u);
    EXPECT_EQ(Timeline().empty(), !runs) << Show(Timeline());
  }
}

TEST_F(CleaningTest, PumpingRepeatsAndTheSpittingPositionReachTheBoard) {
  // Pumping: carriage to the spitting position (nSameID 1), the repeat wait; waste: the stack down.
  Programme(
      0, 0, 2,
      MakeProgramme({2, 1}, {{CLEAN_ACTION_MOTOR_X, 1, 0, 20}, {CLEAN_ACTION_WAIT, 13, 10, 3}, {7, 0, 1}}));
  Clean(PRINTER_STATUS_CLEANING, 2);
  EXPECT_EQ(SeenKs(), (std::vector<int>{0, 1, 0, 1, 0, 1, 2}));
  std::vector<int> during;
  for (const Seen& s : SeenActions())
    if (s.k == 0) during.push_back(s.during);
  EXPECT_EQ(during, (std::vector<int>{0, 0, 0}));
  // The carriage reaches the spitting position at the action's speed on the first run (the repeats
  // find it there), and the parking takes it home.
  EXPECT_EQ(trace_->Moves(), (Trace{"x(40,20)", "x(0,200)"})) << Show(trace_->Moves());
}

TEST_F(CleaningTest, TheNumberedFileComesFirstThenTheCommonOne) {
  const CCleanProgramme numbered = MakeProgramme({1}, {{CLEAN_ACTION_WAIT_MOTOR_STOP, 0, 107}});
  const CCleanProgramme common = MakeProgramme({1}, {{CLEAN_ACTION_WAIT_MOTOR_STOP, 0, 100}});
  Programme(0, 1, 2, numbered, "config/chac/chac_7.c");
  Programme(0, 1, 2, common);
  Clean(PRINTER_STATUS_CLEANING, 2, 0, 1);
  ASSERT_EQ(SeenActions().size(), 1u);
  EXPECT_EQ(SeenActions()[0].code, 107);

  Forget();
  std::filesystem::remove(folder_ / "config/chac/chac_7.c");
  Clean(PRINTER_STATUS_CLEANING, 2, 0, 1);
  ASSERT_EQ(SeenActions().size(), 1u);
  EXPECT_EQ(SeenActions()[0].code, 100);
  EXPECT_EQ(Poc().POCGetLastError(), 0u);

  // Neither: 10019 at the call, and the empty programme still parks and gives the status back.
  PlaceCarriage(500);  // short of the park position: the parking takes it home
  std::filesystem::remove(folder_ / "config/chac.c");
  Clean(PRINTER_STATUS_CLEANING_PAUSED, 2, 0, 1);
  EXPECT_TRUE(SeenActions().empty());
  EXPECT_EQ(Poc().POCGetLastError(), pocerror::kCleaningFile);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PAUSED);
  EXPECT_EQ(Timeline(), (Trace{kEngineFlashOff, kEngineFlashOff, "x(0,200)"})) << Show(Timeline());
}

TEST_F(CleaningTest, MenuHeadsLoadTheFilesHeadIndex) {
  // Each head index of the file has its own programme, told apart by a wait-motor code of 100 + h.
  for (int h = 0; h <= 5; ++h)
    Programme(0, 0, h, MakeProgramme({1}, {{CLEAN_ACTION_WAIT_MOTOR_STOP, 0, 100 + h}}));
  struct Case {
    std::uint16_t heads;
    int menu, file;
  };
  for (const Case& c : {Case{24, 4, 3}, Case{24, 5, 4}, Case{24, 1, 1}, Case{32, 3, 2}, Case{8, 0, 0},
                        Case{16, 1, 1}, Case{16, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.heads << " heads, menu head " << c.menu);
    Config().wUsableHeadNumber = c.heads;
    Forget();
    Clean(PRINTER_STATUS_CLEANING, c.menu);
    ASSERT_EQ(SeenActions().size(), 1u);
    EXPECT_EQ(SeenActions()[0].code, 100 + c.file);
  }
}

TEST_F(CleaningTest, ParkingRestoresSpittingOrCoversTheHeads) {
  struct Case {
    const char* name;
    int restore;  // m_bFlashSwitchState
    int inkStack, lifting;
    std::int32_t raster;  // where the carriage stands
    Trace expected;
    std::int32_t down, protect;
  };
  // Ink stack: a full lowering of 100 meets the lower limit; the heights 30 (spitting) and 20 (cover).
  // Z runs as the board saw them: out to 2.5 mm, then back home.
  const std::vector<Case> cases = {
      {"spitting, no ink stack: to the spitting position and spit there",
       1,
       0,
       0,
       0,
       {"flash(1,1250)", "x(40,200)"},
       1,
       0},
      {"spitting, ink stack, Z: Z to the spitting height, stack to its spitting height",
       1,
       1,
       1,
       0,
       {"z(0,10)", "ink(1,102)", "ink(0,32)", "flash(1,1250)"},
       0,
       1},
      {"no spitting, ink stack, Z: Z home, the heads covered",
       0,
       1,
       1,
       0,
       {"z(1,12)", kEngineFlashOff, "ink(1,102)", "ink(0,22)"},
       1,
       0},
      {"no spitting, carriage beyond the park position: there first, then home",
       0,
       0,
       0,
       30000,
       {kEngineFlashOff, "x(40,200)", "x(0,200)"},
       1,
       0},
      {"no spitting, carriage short of it: home", 0, 0, 0, 500, {kEngineFlashOff, "x(0,200)"}, 1, 0},
  };
  __POC_PRINT_PARAM& c = Config();
  c.uiMaxDistanceOfInkstackMove = 100;
  c.uiInkstackMoveUpFlashPosition = 30;
  c.uiInkstackMoveUpProtectHead = 20;
  c.dbZFlashPosition = 2.5;
  const std::int64_t up =
      Board().Config().limits[static_cast<std::size_t>(boardsim::MotorId::kInkStack)].start;
  Board().SetLimits(boardsim::MotorId::kInkStack, {up - 100, up, up, true});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.nInkStackType = k.inkStack;
    c.nLiftingMode = k.lifting;
    Poc().m_bFlashSwitch.store(k.restore);
    Poc().m_bInkStackProtect.store(0);
    PlaceCarriage(k.raster);
    Clean(PRINTER_STATUS_CLEANING, 2);  // no programme: parking only
    const Trace t = Timeline();
    EXPECT_EQ(Trace(t.begin() + 1, t.end()), k.expected) << Show(t);
    EXPECT_EQ(Poc().m_bInkStackDown.load(), k.down);
    EXPECT_EQ(Poc().m_bInkStackProtect.load(), k.protect);
    EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
    Poc().POCMotorXRunLen(1, 0xFFFFFFFF, 0, 0, 0);  // back home for the next case
  }
}

// ----- Faults the engine guards against.

// Before: a second cleaning reloaded the action array under the running one.
TEST_F(CleaningTest, ASecondCleaningWaitsAndRunsOnlyInACleaningStatus) {
  Programme(0, 0, 2, MakeProgramme({3}, {{7, 0, 1}, {CLEAN_ACTION_WAIT, 0, 2000}, {8, 0, 1}}));
  Programme(0, 0, 1, MakeProgramme({1}, {{CLEAN_ACTION_WAIT_MOTOR_STOP, 0, 101}}));
  CCorvanePoc& poc = Poc();
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  OnAction([waiting](const CCleanPrintHeadProc::ActionReport& r) {
    if (r.k == 0) waiting->store(true);
  });
  poc.POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
  poc.POCCleaning(2, 0, 0);
  ASSERT_TRUE(Eventually([&] { return waiting->load(); }));
  poc.POCCleaning(1, 0, 0);  // while the first waits
  ASSERT_TRUE(Eventually([&] { return poc.m_CleanPrintHeadProc.IsProgrammeRunning() == 0; }));
  EXPECT_EQ(SeenKs(), (std::vector<int>{0, 1, 2}));  // the first ran whole, the second found status 1
  EXPECT_EQ(poc.m_CleanPrintHeadProc.ProgrammesStarted(), 2u);
  std::vector<int> kinds;
  for (const Seen& s : SeenActions()) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<int>{7, CLEAN_ACTION_WAIT, 8}));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

// Before: the status stayed 21 after an exception on the cleaning thread.
TEST_F(CleaningTest, AnExceptionGivesTheStatusBackAndIsShown) {
  ui::Application app(std::make_unique<ui::Headless>());
  auto& face = static_cast<ui::Headless&>(app.GetFace());
  face.AnswerMessageBox(ui::IDOK, "CCleanPrintHeadProc Exception!");
  Programme(0, 0, 2, MakeProgramme({2}, {{7, 0, 1}, {8, 0, 1}}));
  OnAction([](const CCleanPrintHeadProc::ActionReport&) { throw std::runtime_error("fault"); });
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
  Poc().POCCleaning(2, 0, 0);
  EXPECT_TRUE(face.RunUntil([&] { return !face.MessageBoxes().empty(); }));
  EXPECT_TRUE(Eventually([&] { return Poc().m_CleanPrintHeadProc.IsProgrammeRunning() == 0; }));
  EXPECT_EQ(face.MessageBoxes().size(), 1u);
  EXPECT_TRUE(face.Failures().empty());
  EXPECT_EQ(SeenKs(), (std::vector<int>{0}));
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

// Before: a spitting action with no gap never ended.
TEST_F(CleaningTest, SpittingWithoutAGapIsSkipped) {
  Programme(0, 0, 2,
            MakeProgramme({2}, {{CLEAN_ACTION_FLASH, 0, 1000, 3, 0}, {CLEAN_ACTION_FLASH, 0, 1000, 3, -5}}));
  Clean(PRINTER_STATUS_CLEANING, 2);
  EXPECT_EQ(SeenKs(), (std::vector<int>{0, 1}));
  for (const std::string& e : Timeline()) EXPECT_EQ(e.rfind("flash(1", 0), std::string::npos) << e;
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "spitting action: nFlashGapTime 0, nFlashTime 1000: not spat"));
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

TEST_F(CleaningTest, DisconnectedStartsNothing) {
  Programme(0, 0, 2, MakeProgramme({1}, {{7, 0, 1}}));
  Poc().POCSetInitPrinterStatus(0);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
  EXPECT_EQ(Poc().POCCleaning(2, 0, 0), 1);
  EXPECT_EQ(Poc().m_CleanPrintHeadProc.ProgrammesStarted(), 0u);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_CLEANING);
}

// ----- The automatic cleaning between copies.

class AutoCleanTest : public CleaningTest {
 protected:
  void SetUp() override {
    CleaningTest::SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.dbXMoveSpeedReposition = 100;
    c.wFlashCleanFrequency = 2;  // period 5000
    c.dwFreeFlashTime = 1;
    c.nCleaningPrintIntervalMode = 0;
    PlaceCarriage(7200);  // 10 inches: 254 mm
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  }
};

TEST_F(AutoCleanTest, SpittingModeSpitsAtTheStationAndReturns) {
  Config().byCleaningMode = 0;
  EXPECT_EQ(Poc().POCAutoCleanPrinting(), 1);
  EXPECT_EQ(Timeline(), (Trace{"x(40,100)", "flash(1,5000)", "out(0x1)", "out(0x3)", "flash(0,5000)",
                               "out(0x2)", "out(0x0)", "x(254,100)"}))
      << Show(Timeline());
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);

  // Counted in copies: no return move.
  Forget();
  Config().nCleaningPrintIntervalMode = 1;
  Poc().POCAutoCleanPrinting();
  EXPECT_EQ(Timeline().back(), "out(0x0)");
}

TEST_F(AutoCleanTest, ProgrammeModeRunsModeOneAndWaitsForStatusTwo) {
  __POC_PRINT_PARAM& c = Config();
  c.byCleaningMode = 1;
  c.wCleaningTimeMode = 1;                              // strong: depth 1
  Programme(1, 1, 2, MakeProgramme({1}, {{9, 0, 1}}));  // 16 heads: both, file head 2
  EXPECT_EQ(Poc().POCAutoCleanPrinting(), 1);
  EXPECT_EQ(SeenActions().size(), 1u);
  // The parking finds the carriage at the park position, where the station move left it: home only.
  EXPECT_EQ(Timeline(),
            (Trace{"x(40,100)", kEngineFlashOff, "out(0x4)", kEngineFlashOff, "x(0,200)", "x(254,100)"}))
      << Show(Timeline());
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
}

// Before: status 20 without a programme held the job for ever.
TEST_F(AutoCleanTest, AHeadCountWithoutProgrammeStartsNothing) {
  Config().byCleaningMode = 1;
  Config().wUsableHeadNumber = 12;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Poc().POCAutoCleanPrinting(), 1);
  EXPECT_EQ(Poc().m_CleanPrintHeadProc.ProgrammesStarted(), 0u);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  const std::string line = "automatic cleaning: wUsableHeadNumber 12 has no programme head, nothing started";
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, line));
  EXPECT_EQ(CountLog(LOG_LEVEL_ERROR, line), 1u);
}

// Before: a write failure (status 4) during the cleaning kept the action thread waiting for ever.
TEST_F(AutoCleanTest, TheWaitEndsOnAStopOrTheShutdown) {
  Config().byCleaningMode = 1;
  Programme(1, 0, 2, MakeProgramme({1}, {{CLEAN_ACTION_WAIT, 0, 600000}}));  // ten minutes
  for (const bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "status 4");
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    auto done = std::async(std::launch::async, [this] { return Poc().POCAutoCleanPrinting(); });
    ASSERT_TRUE(Eventually([&] { return Poc().POCGetPrinterStatus() == PRINTER_STATUS_AUTO_CLEANING; }));
    if (shutdown)
      Poc().m_bIsExitSoft.store(1);
    else
      Poc().POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), 1);
    // The shutdown stops the programme too; the stop leaves it to the next cleaning.
    if (!shutdown) {
      Poc().m_bIsExitSoft.store(1);
      ASSERT_TRUE(Eventually([&] { return Poc().m_CleanPrintHeadProc.IsProgrammeRunning() == 0; }));
      Poc().m_bIsExitSoft.store(0);
    }
  }
  EXPECT_TRUE(Eventually([&] { return Poc().m_CleanPrintHeadProc.IsProgrammeRunning() == 0; }));
}

}  // namespace
}  // namespace corvanetest
