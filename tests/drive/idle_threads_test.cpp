// The idle-time maintenance of the printer object: the once-a-second rules as tables, and the threads
// on the simulated board and the scaled clock (idle spitting and the idle programme, idle pumping,
// white-ink mixing, covering the heads, head protection, the moisturiser, spitting before print),
// with their ends at the shutdown and at a lost link.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "board_record.h"
#include "clean_programme_fixture.h"
#include "corvane_fixture.h"
#include "drive/maintenance/idle_rules.h"
#include "maintenance_trace.h"

namespace corvanetest {
namespace {

namespace idle = corvane::idle;

// ----- The rules, second by second.

// The second (from 1) at which each of the first `times` dues falls, within `limit` seconds.
std::vector<std::uint32_t> FlashDues(double hours, bool spittingMode, bool alreadySpitting, int times,
                                     std::uint32_t limit = 4000) {
  idle::FreeTimeFlashState s;
  std::vector<std::uint32_t> dues;
  for (std::uint32_t t = 1; t <= limit && static_cast<int>(dues.size()) < times; ++t)
    if (idle::FreeTimeFlashSecond(s, true, spittingMode, alreadySpitting,
                                  idle::FreeTimeFlashDueSeconds(hours)))
      dues.push_back(t);
  return dues;
}

TEST(IdleRules, IdleSpittingFallsDueAfterItsReadyTime) {
  EXPECT_EQ(FlashDues(0.005, true, false, 2), (std::vector<std::uint32_t>{36, 72}));
  EXPECT_EQ(FlashDues(0.5, true, false, 2), (std::vector<std::uint32_t>{1800, 3600}));
  EXPECT_EQ(FlashDues(0.02, false, true, 1),
            (std::vector<std::uint32_t>{72}));           // a programme: spitting no matter
  EXPECT_TRUE(FlashDues(0.005, true, true, 1).empty());  // the heads already spit
  EXPECT_FALSE(idle::FreeTimeFlashEnabled(0.0005, 1));
  EXPECT_FALSE(idle::FreeTimeFlashEnabled(0.005, 0));
  EXPECT_TRUE(idle::FreeTimeFlashEnabled(0.001, 1));
  // A second outside status 1 starts the count again.
  idle::FreeTimeFlashState s;
  for (int t = 0; t < 35; ++t) idle::FreeTimeFlashSecond(s, true, true, false, 36);
  idle::FreeTimeFlashSecond(s, false, true, false, 36);
  for (int t = 0; t < 35; ++t) EXPECT_FALSE(idle::FreeTimeFlashSecond(s, true, true, false, 36));
  EXPECT_TRUE(idle::FreeTimeFlashSecond(s, true, true, false, 36));
}

struct PumpRun {
  std::vector<std::pair<std::uint32_t, idle::PumpAction>> actions;  // second, action
};
// Runs the pumping rule for `seconds`, with the inputs changed by `at` each second.
PumpRun RunPump(std::uint32_t seconds, const std::function<void(std::uint32_t, idle::PumpInputs&)>& at) {
  idle::PumpState s;
  PumpRun run;
  for (std::uint32_t t = 1; t <= seconds; ++t) {
    idle::PumpInputs in;
    in.bFlashSwitch = true;
    in.status = PRINTER_STATUS_READY;
    in.dwPumpTimeMs = 5000;
    in.dwIntervalMs = idle::PumpIntervalMs(3000);
    if (at) at(t, in);
    const idle::PumpAction a = idle::PumpSecond(s, in);
    if (a != idle::PumpAction::kNone) run.actions.emplace_back(t, a);
  }
  return run;
}

TEST(IdleRules, IdlePumpsRunTheirTimeAfterTheirInterval) {
  using A = idle::PumpAction;
  using Actions = std::vector<std::pair<std::uint32_t, A>>;
  EXPECT_EQ(idle::PumpIntervalMs(3000), 10000u);
  EXPECT_EQ(idle::PumpIntervalMs(20000), 20000u);
  // 10 s idle, then five 1 s cycles of pumping, and again.
  EXPECT_EQ(RunPump(40, {}).actions,
            (Actions{{10, A::kOn}, {15, A::kOff}, {25, A::kOn}, {30, A::kOff}, {40, A::kOn}}));
  // Loading ink restarts the count every second; printing and cleaning hold it.
  EXPECT_TRUE(
      RunPump(40, [](std::uint32_t, auto& in) { in.status = PRINTER_STATUS_LOADING_INK; }).actions.empty());
  EXPECT_TRUE(
      RunPump(40, [](std::uint32_t, auto& in) { in.status = PRINTER_STATUS_PRINTING; }).actions.empty());
  EXPECT_EQ(RunPump(20, [](std::uint32_t t, auto& in) { in.status = t <= 5 ? PRINTER_STATUS_CLEANING : 1u; })
                .actions,
            (Actions{{10, A::kOn}, {15, A::kOff}}));
  // Before: a spitting switch cleared (the heads covered) while pumping left the pumps on for ever.
  EXPECT_EQ(RunPump(40, [](std::uint32_t t, auto& in) { in.bFlashSwitch = t < 12; }).actions,
            (Actions{{10, A::kOn}, {12, A::kOff}}));
}

TEST(IdleRules, MixingRunsItsWorkTimeThenRestsItsInterval) {
  idle::MixState s = idle::MixStart(60);
  std::vector<std::pair<int, bool>> switches;
  for (int t = 1; t <= 90; ++t) {
    const idle::MixAction a = idle::MixSecond(s, 10, 60);
    if (a != idle::MixAction::kNone) switches.emplace_back(t, a == idle::MixAction::kOn);
  }
  EXPECT_EQ(switches, (std::vector<std::pair<int, bool>>{{1, true}, {12, false}, {72, true}, {83, false}}));
}

TEST(IdleRules, HeadProtectionActsAfterUninterruptedReadyTime) {
  EXPECT_EQ(idle::ProtectLimitMs(5000), 10000u);
  const std::uint32_t limit = idle::ProtectLimitMs(5000);
  // Seconds from 1 at tick 1000 t; a status set at second `changedAt`; the status not 1 at `awayAt`.
  const auto firstAct = [limit](int changedAt, int awayAt) {
    idle::ProtectState s;
    bool isProtected = true;
    for (int t = 1; t <= 60; ++t) {
      bool changed = t == 1 || t == changedAt;
      const std::uint32_t status = t == awayAt ? PRINTER_STATUS_PRINTING : PRINTER_STATUS_READY;
      if (idle::ProtectSecond(s, static_cast<std::uint32_t>(1000 * t), status, &changed, &isProtected,
                              limit)) {
        EXPECT_FALSE(changed);
        return t;
      }
    }
    return 0;
  };
  EXPECT_EQ(firstAct(0, 0), 13);   // armed a second after the start-up's status set, then more than 10 s
  EXPECT_EQ(firstAct(6, 0), 18);   // any status set, even to 1 again, restarts it
  EXPECT_EQ(firstAct(0, 20), 13);  // it had acted before
  EXPECT_EQ(firstAct(0, 8), 20);
  idle::ProtectState s;
  bool changed = false, isProtected = true;
  idle::ProtectSecond(s, 5000, PRINTER_STATUS_PRINTING, &changed, &isProtected, limit);
  EXPECT_FALSE(isProtected);  // a new ready period may act again
}

TEST(IdleRules, SpittingBeforePrintOnlyWithinOneMillimetre) {
  for (const auto& [mm, at] : std::vector<std::pair<double, bool>>{
           {40.0, true}, {39.01, true}, {40.99, true}, {41.0, false}, {39.0, false}, {0.0, false}})
    EXPECT_EQ(idle::AtFlashPosition(mm, 40), at) << mm;
}

// ----- The threads on the board.

class IdleTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    __POC_PRINT_PARAM& c = Config();
    c.wUsableHeadNumber = 16;
    c.nEpson4HSelectMode = 0;
    c.wflashFrequency = 4;                                                 // period 1250
    for (std::uint32_t i = 0; i < 4; ++i) c.uOpenCleanInkPump[i] = i + 1;  // outputs 0 to 3
    c.uiMaxDistanceOfInkstackMove = 100;
    c.uiInkstackMoveUpFlashPosition = 30;
    c.uiInkstackMoveUpProtectHead = 20;
    c.nZMotoDirectionPol = 0;
    const std::int64_t up =
        Board().Config().limits[static_cast<std::size_t>(boardsim::MotorId::kInkStack)].start;
    Board().SetLimits(boardsim::MotorId::kInkStack, {up - 100, up, up, true});
    trace_.emplace(Poc(), Board());
  }
  void TearDown() override { DestroyPoc(); }

  // Texts of the board events, with their ticks.
  struct Timed {
    std::string text;
    std::uint64_t tick;
  };
  std::vector<Timed> TimedEvents() {
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::vector<Timed> out;
    for (const BoardEvent& e : MaintenanceEvents(record)) out.push_back({e.text, record[e.at].tick});
    return out;
  }
  std::vector<std::uint64_t> TicksOf(const std::string& text) {
    std::vector<std::uint64_t> ticks;
    for (const Timed& t : TimedEvents())
      if (t.text == text) ticks.push_back(t.tick);
    return ticks;
  }
  void PlaceCarriage(std::int32_t raster) {
    const auto pulses = static_cast<std::uint32_t>(raster * Board().Config().xGearRate);
    Poc().POCMotorXRunLen(1, 0xFFFFFFFF, 0, 0, 0);  // to the origin first
    ASSERT_EQ(Poc().POCMotorXRunLen(0, pulses, 0, 0, 0), 0u);
    std::int32_t at = 0;
    ASSERT_EQ(Poc().POCGetXRasterPosition(&at), 1);
    ASSERT_NEAR(at, raster, 2);
    trace_->Clear();
  }
  bool Runs(const char* name) {
    const auto names = Poc().m_ThreadOwner.Running();
    return std::count(names.begin(), names.end(), name) > 0;
  }
  // Ends the threads as the shutdown does and waits until none runs.
  bool EndThreads() {
    Poc().m_bIsExitSoft.store(1);
    return Eventually([&] { return Poc().m_ThreadOwner.Running().empty(); });
  }

  std::optional<MaintenanceTrace> trace_;
};

// The ratio of a measured virtual interval to its nominal length: the scaled clock runs a little
// slow under load, never fast.
::testing::AssertionResult Around(std::uint64_t measured, std::uint64_t nominal) {
  if (measured >= nominal && measured <= nominal + nominal / 4) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << measured << " ms, nominal " << nominal << " ms";
}

TEST_F(IdleTest, IdleSpittingEveryThirtySixSecondsOfReady) {
  __POC_PRINT_PARAM& c = Config();
  c.dbFreeTimeFlash = 0.005;
  c.bFreeCleanEnale = 1;
  c.byCleaningMode = 0;
  c.nInkStackType = 0;
  c.uiFlashPoPosition = 40;
  c.dbXMoveSpeedProtection = 50;
  c.dwFreeFlashTime = 1;
  c.wflashEachTimeBeforePrint = 250;
  c.wflashFrequencyBeforePrint = 3;  // period 2500
  const std::uint64_t start = platform::clock::TickCount64();
  Poc().CreateThreadFreeTimeFlash();
  EXPECT_EQ(Poc().m_bIsEndFreeTimeFlashThread.load(), 0);
  ASSERT_TRUE(Eventually([&] { return trace_->Moves().size() >= 4; }));
  const std::vector<std::uint64_t> moves = trace_->MoveTicks();
  EXPECT_TRUE(Around(moves[0] - start, 36000));
  // The next count starts after the way back: spitting 1 s, pumps 1 s and 0.5 s.
  EXPECT_TRUE(Around(moves[2] - moves[1], 36000));
  const Trace t = trace_->Events();
  const std::string on = "flash(1,2500)", off = "flash(0,2500)";
  EXPECT_EQ(Trace(t.begin(), t.begin() + 14), (Trace{"x(40,50)", on, off, on, off, on, off, "out(0x1)",
                                                     "out(0x3)", on, off, "out(0x2)", "out(0x0)", "x(0,50)"}))
      << Show(t);
  ASSERT_TRUE(EndThreads());
  EXPECT_EQ(Poc().m_bIsEndFreeTimeFlashThread.load(), 1);
}

TEST_F(IdleTest, IdleProgrammeOrPumpsOnlyAndHeadCountsWithoutProgramme) {
  __POC_PRINT_PARAM& c = Config();
  c.dbFreeTimeFlash = 0.005;
  c.bFreeCleanEnale = 1;
  c.nInkStackType = 0;
  c.uiFlashPoPosition = 40;
  c.dbXMoveSpeedProtection = 50;
  c.byCleaningMode = 1;
  c.wCleaningTimeMode = 0;
  WriteProgramme(folder_.Path(), "config/chac.c", 1, 0, 2, MakeProgramme({1}, {{9, 0, 1}}));  // output 2
  Poc().CreateThreadFreeTimeFlash();
  ASSERT_TRUE(Eventually([&] { return Poc().m_CleanPrintHeadProc.ProgrammesStarted() == 1; }));
  ASSERT_TRUE(Eventually([&] {
    return Poc().m_CleanPrintHeadProc.IsProgrammeRunning() == 0 &&
           Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }));
  // To the station, status 21 and the programme, its actions in order. The way back is the idle
  // thread's own, counted apart from the programme's events.
  const Trace t = trace_->Events();
  const std::string back = "x(0,50)";
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0], "x(40,50)") << Show(t);
  EXPECT_EQ(std::count(t.begin(), t.end(), back), 1) << Show(t);
  Trace programme;
  std::copy_if(t.begin() + 1, t.end(), std::back_inserter(programme),
               [&](const std::string& e) { return e != back; });
  programme.resize(std::min<std::size_t>(programme.size(), 3));
  EXPECT_EQ(programme, (Trace{"flash(0,1250)", "out(0x4)", "flash(0,1250)"})) << Show(t);
  ASSERT_TRUE(EndThreads());

  // Before: status 21 with no programme and nothing to end it.
  trace_->Clear();
  Poc().m_bIsExitSoft.store(0);
  c.wUsableHeadNumber = 12;
  Poc().CreateThreadFreeTimeFlash();
  const std::string line = "idle cleaning: wUsableHeadNumber 12 has no programme head, nothing started";
  ASSERT_TRUE(WaitForLog(LOG_LEVEL_ERROR, line));
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_TRUE(trace_->Events().empty());
  ASSERT_TRUE(EndThreads());

  // Before: a spitting time of 0 divided by zero. The pumps still run.
  trace_->Clear();
  Poc().m_bIsExitSoft.store(0);
  Poc().POCSetInkPumpSwitch(2, 0);  // the programme's output
  c.wUsableHeadNumber = 16;
  c.byCleaningMode = 0;
  c.wflashEachTimeBeforePrint = 0;
  Poc().CreateThreadFreeTimeFlash();
  ASSERT_TRUE(Eventually([&] { return trace_->Moves().size() >= 2; }));
  EXPECT_EQ(trace_->Events(), (Trace{"x(40,50)", "out(0x1)", "out(0x3)", "out(0x2)", "out(0x0)", "x(0,50)"}))
      << Show(trace_->Events());
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "idle spitting: wflashEachTimeBeforePrint 0, no spitting, pumps only"));
  EXPECT_EQ(CountLog(LOG_LEVEL_ERROR, line), 1u);
}

TEST_F(IdleTest, IdlePumpsRunFiveSecondsAfterTenAndStartOnce) {
  __POC_PRINT_PARAM& c = Config();
  c.bflashSwitch = 1;
  c.dwFreeTimePumpInk = 3000;  // taken as 10 s
  c.dwFreePumpInkTime = 5000;
  const std::uint64_t start = platform::clock::TickCount64();
  Poc().CreateThreadFreeTimePumpInk();
  // Before: a second start ran a second thread beside the first.
  Poc().CreateThreadFreeTimePumpInk();
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "DoThreadFreeTimePumpInk: the previous one still runs, not started again"));
  ASSERT_TRUE(Eventually([&] { return TicksOf("out(0x0)").size() >= 1; }));
  const std::vector<std::uint64_t> on = TicksOf("out(0x1)"), off = TicksOf("out(0x2)");
  ASSERT_FALSE(on.empty());
  ASSERT_FALSE(off.empty());
  EXPECT_TRUE(Around(on[0] - start, 10000));
  EXPECT_TRUE(Around(off[0] - on[0], 5000));
  const std::vector<std::string> running = Poc().m_ThreadOwner.Running();
  EXPECT_EQ(std::count(running.begin(), running.end(), "DoThreadFreeTimePumpInk"), 1);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "空闲时间抽墨 开墨泵!"));
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "空闲时间抽墨 关墨泵!"));
  // Loading ink holds the pumps off.
  Poc().POCSetPrinterStatus(PRINTER_STATUS_LOADING_INK);
  trace_->Clear();
  platform::clock::Sleep(15000);
  EXPECT_TRUE(TimedEvents().empty());
}

TEST_F(IdleTest, WhiteInkMixingRunsElevenSecondsThenRestsSixty) {
  __POC_PRINT_PARAM& c = Config();
  c.nWhiteInkMixingWorkTime = 10;
  c.nWhiteInkMixingIntervalTime = 60;
  c.nWhiteInkMixingSignal = 10;  // output 9
  const std::uint64_t start = platform::clock::TickCount64();
  Poc().CreateThreadWhiteInkMixing();
  // Before: a quick reconnection started a second mixing thread beside the first.
  Poc().CreateThreadWhiteInkMixing();
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "DoThreadWhiteInkMixing: the previous one still runs, not started again"));
  ASSERT_TRUE(Eventually([&] { return TicksOf("out(0x200)").size() >= 2; }));
  const std::vector<std::uint64_t> on = TicksOf("out(0x200)"), off = TicksOf("out(0x0)");
  ASSERT_FALSE(off.empty());
  // After its one-second wait, not after a rest: a loaded machine may start the thread late, so the
  // bound is half the rest rather than the next second.
  EXPECT_GE(on[0] - start, 1000u);
  EXPECT_LT(on[0] - start, 30000u);
  EXPECT_TRUE(Around(off[0] - on[0], 11000));
  EXPECT_TRUE(Around(on[1] - off[0], 60000));
  ASSERT_TRUE(EndThreads());
  EXPECT_EQ(Board().Read16(simreg::kOutputs) & 0x200, 0);  // off at the end
  EXPECT_EQ(Poc().m_bIsEndThreadWhiteInkMixing.load(), 1);
}

TEST_F(IdleTest, TheInkStackCoversTheHeadsAfterTheCarriageRested) {
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 1;
  c.uiFlashPoPosition = 0;  // ready at 0 mm
  c.dwTimeInkstackMoveUp = 3000;
  c.bflashSwitch = 1;
  Poc().POCSetFlashSwitch(1, 4);
  Poc().m_bInkStackDown.store(1);
  trace_->Clear();
  const std::uint64_t start = platform::clock::TickCount64();
  Poc().m_dwInkStackTick.store(platform::clock::TickCount());  // the rest starts now
  Poc().m_bIsOpenInkStackStatus.store(1);
  Poc().CreateThreadInkStackStatus();
  ASSERT_TRUE(Eventually([&] { return Poc().m_bInkStackProtect.load() == 1; }));
  std::vector<std::string> texts;
  for (const Timed& t : TimedEvents()) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"flash(0,1250)", "out(0x1)", "out(0x3)", "out(0x2)", "out(0x0)",
                                             "ink(1,102)", "ink(0,22)"}));
  EXPECT_GE(TimedEvents().at(0).tick - start, 3000u);
  EXPECT_EQ(std::atomic_ref<std::int32_t>(c.bflashSwitch).load(), 0);
  EXPECT_EQ(Poc().m_bFlashSwitch.load(), 1);  // to restore later
  EXPECT_EQ(Poc().m_bInkStackDown.load(), 0);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "自动保湿 关墨泵!"));
  ASSERT_TRUE(EndThreads());
  EXPECT_EQ(Poc().m_bIsOpenInkStackStatus.load(), 0);
}

TEST_F(IdleTest, HeadProtectionActsAfterTenSecondsOfUnchangedReady) {
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 1;
  c.nFreeTimeProtectHead = 5000;  // taken as 10 s
  c.bShowflashSwitchEnable = 0;
  Poc().POCSetFlashSwitch(1, 4);
  trace_->Clear();
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  Poc().m_bIsOpenProtectHead.store(1);
  Poc().CreateThreadProtectHead();
  platform::clock::Sleep(6000);
  const std::uint64_t restarted = platform::clock::TickCount64();
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);  // a status set restarts the timing
  ASSERT_TRUE(Eventually([&] { return Poc().m_bHeadProtected.load() == 1; }));
  ASSERT_TRUE(Eventually([&] { return TimedEvents().size() >= 7; }));
  const std::vector<Timed> events = TimedEvents();
  std::vector<std::string> texts;
  for (const Timed& t : events) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"flash(0,1250)", "ink(1,102)", "out(0x1)", "out(0x3)",
                                             "out(0x2)", "out(0x0)", "ink(0,22)"}));
  EXPECT_GE(events[0].tick - restarted, 10000u);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "喷头保湿 开墨泵!"));
  // Once per ready period.
  trace_->Clear();
  platform::clock::Sleep(12000);
  EXPECT_TRUE(TimedEvents().empty());
  ASSERT_TRUE(EndThreads());
  EXPECT_EQ(Poc().m_bIsOpenProtectHead.load(), 0);
}

TEST_F(IdleTest, TheMoisturiserCoversAtTwentyFourAndUncoversToReady) {
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 1;
  c.nLiftingMode = 1;  // the heads' height moves by the difference: 5 mm is 17 pulses, 2 added
  c.dbNozzleMoisturizerZPosition = 5;
  c.dbNozzleMoisturizerXPosition = 30;
  c.bShowflashSwitchEnable = 1;
  Poc().m_bFlashSwitch.store(1);
  EXPECT_EQ(Poc().POCIsKeepWetStatusReady(), 1);
  ASSERT_EQ(Poc().POCNozzleMoisturizer(1), 1);
  ASSERT_TRUE(Eventually([&] { return Poc().POCIsThreadNozzleMoisturizerOut() == 1; }));
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_MOISTURIZING);
  EXPECT_EQ(Poc().POCIsKeepWetStatusReady(), 0);
  EXPECT_EQ(trace_->Events(),
            (Trace{"flash(0,1250)", "ink(1,102)", "z(0,19)", "x(30,200)", "z(1,4294967295)", "ink(0,22)"}))
      << Show(trace_->Events());

  trace_->Clear();
  ASSERT_EQ(Poc().POCNozzleMoisturizer(0), 1);
  ASSERT_TRUE(Eventually([&] { return Poc().POCIsThreadNozzleMoisturizerOut() == 1; }));
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(trace_->Events(),
            (Trace{"ink(1,102)", "z(0,4294967295)", "x(0,200)", "flash(1,1250)", "z(1,4294967295)"}))
      << Show(trace_->Events());
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束喷头保湿线程!", 2));

  Poc().POCSetInitPrinterStatus(0);
  EXPECT_EQ(Poc().POCNozzleMoisturizer(1), 0);
}

TEST_F(IdleTest, MachineTypeSeventeenRefusesZAwayFromReady) {
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 0;
  c.dbNozzleMoisturizerZPosition = 5;
  c.dbNozzleMoisturizerXPosition = 100;  // the cover keeps the carriage away from its ready position
  c.nLiftingMode = 1;
  c.dbZFlashPosition = 2;
  c.nIsFlashBeforePrintMode = 1;
  c.uiFlashPoPosition = 40;
  Poc().stTaskParam.nReCurPrintTimes = 1;
  PlaceCarriage(3000);
  c.nSpecialPrinterType = 17;  // its raster comes from the motor's pulses: still far from 40 mm
  ASSERT_EQ(Poc().POCNozzleMoisturizer(1), 1);
  ASSERT_TRUE(Eventually([&] { return Poc().POCIsThreadNozzleMoisturizerOut() == 1; }));
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_MOISTURIZING);
  // The heads go to their height (a move by the difference is not refused), but the run that covers
  // them is not made.
  const Trace cover = trace_->Events();
  EXPECT_EQ(std::count(cover.begin(), cover.end(), "z(0,19)"), 1) << Show(cover);
  for (const std::string& e : cover) EXPECT_EQ(e.rfind("z(1,", 0), std::string::npos) << Show(cover);
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "machine type 17: the carriage is away from its ready position, no Z run"));

  trace_->Clear();
  EXPECT_EQ(Poc().POCFlashBeforePrint(), static_cast<int>(pocerror::kZRefused));
  for (const std::string& e : trace_->Events()) EXPECT_EQ(e.rfind("flash(1", 0), std::string::npos) << e;
  // The thread posts it and is no longer busy.
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Poc().m_bFlashBeforePrintBusy.store(1);
  Poc().CreateThreadFlashBeforePrint();
  ASSERT_TRUE(Eventually([&] { return Poc().m_bFlashBeforePrintBusy.load() == 0; }));
  EXPECT_EQ(Poc().POCGetLastError(), pocerror::kZRefused);
}

TEST_F(IdleTest, SpittingBeforePrintOnlyAtTheSpittingPosition) {
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 0;
  c.nIsFlashBeforePrintMode = 1;
  c.uiFlashPoPosition = 40;
  c.dbXMoveSpeedReposition = 100;
  c.wflashTimesBeforePrint = 3;
  c.wflashEachTimeBeforePrint = 100;
  c.wflashFrequencyBeforePrint = 3;  // period 2500
  const std::string on = "flash(1,2500)", off = "flash(0,2500)";
  const Trace spitting = {"out(0x1)", "out(0x3)", on, off, on, off, on, off, "out(0x2)", "out(0x0)"};
  const auto with = [](Trace head, const Trace& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    std::int32_t raster;
    bool blocked;  // the far limit switch at 35 mm: the carriage cannot reach the position
    Trace expected;
  };
  // 720 raster counts per inch: 1134 is 40.0 mm, 1176 is 41.5 mm, 850 is 30 mm.
  const boardsim::BoardConfig& board = Board().Config();
  const boardsim::MotorLimits free = board.limits[static_cast<std::size_t>(boardsim::MotorId::kX)];
  for (const Case& k :
       {Case{1134, false, spitting}, Case{1176, false, with({"x(40,100)"}, spitting)}, Case{850, true, {}}}) {
    SCOPED_TRACE(k.raster);
    PlaceCarriage(k.raster);
    boardsim::MotorLimits limits = free;
    if (k.blocked) limits.max = static_cast<std::int64_t>(35 / 25.4 * 720 * board.xGearRate);
    Board().SetLimits(boardsim::MotorId::kX, limits);
    EXPECT_EQ(Poc().POCFlashBeforePrint(), 0);
    Trace t = trace_->Events();
    if (k.blocked) {
      // The move gives up at the switch; whatever it ran, nothing else reached the board.
      ASSERT_FALSE(t.empty());
      for (const std::string& e : t) EXPECT_EQ(e.rfind("x(", 0), 0u) << Show(t);
      t.clear();
    }
    EXPECT_EQ(t, k.expected) << Show(trace_->Events());
  }
  Board().SetLimits(boardsim::MotorId::kX, free);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "不在闪喷位，不开打印前闪喷!"));
  // The thread waits for the carriage's homing and ends the job's way on a cancel.
  Poc().m_bXBackToOriginBusy.store(1);
  Poc().m_bSkipFlashBeforePrint.store(1);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  Poc().m_bFlashBeforePrintBusy.store(1);
  Poc().CreateThreadFlashBeforePrint();
  ASSERT_TRUE(Eventually([&] { return Poc().m_bFlashBeforePrintBusy.load() == 0; }));
  // The cancel clean-up ran: it clears the begin command's spitting skip.
  EXPECT_EQ(Poc().m_bSkipFlashBeforePrint.load(), 0);
}

TEST_F(IdleTest, EveryThreadEndsAtTheShutdownAndThreeAlsoOnALostLink) {
  __POC_PRINT_PARAM& c = Config();
  c.dbFreeTimeFlash = 0.5;
  c.bFreeCleanEnale = 1;
  c.dwFreeTimePumpInk = 10000;
  c.nInkStackType = 1;
  c.nFreeTimeProtectHead = 60000;
  Poc().CreateThreadFreeTimeFlash();
  Poc().CreateThreadFreeTimePumpInk();
  Poc().CreateThreadWhiteInkMixing();
  Poc().m_bIsOpenInkStackStatus.store(1);
  Poc().CreateThreadInkStackStatus();
  Poc().m_bIsOpenProtectHead.store(1);
  Poc().CreateThreadProtectHead();
  ASSERT_EQ(Poc().m_ThreadOwner.Running().size(), 5u);
  Poc().POCSetInitPrinterStatus(0);
  EXPECT_TRUE(Eventually([&] {
    return Poc().m_bIsEndFreeTimeFlashThread.load() == 1 && Poc().m_bIsEndFreeTimePumpInkThread.load() == 1 &&
           Poc().m_bIsEndThreadWhiteInkMixing.load() == 1;
  }));
  // A thread sets its flag just before it returns.
  EXPECT_TRUE(Eventually([&] {
    return Poc().m_ThreadOwner.Running() ==
           std::vector<std::string>{"DoThreadInkStackStatus", "DoThreadProtectHead"};
  }));
  const std::uint64_t shutdown = platform::clock::TickCount64();
  ASSERT_TRUE(EndThreads());
  // Within a second or two of the flag; the scaled clock runs on while a loaded machine lags.
  EXPECT_LT(platform::clock::TickCount64() - shutdown, 5000u);
  EXPECT_EQ(Poc().m_bIsOpenInkStackStatus.load(), 0);
  EXPECT_EQ(Poc().m_bIsOpenProtectHead.load(), 0);
}

}  // namespace
}  // namespace corvanetest
