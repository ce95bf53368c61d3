// The orderly shutdown POCFreeCorvanePoc over the simulated board: the parking table row by row as the
// board saw it, the flash-off panel bit, the UV lamps and the board outputs, the
// waits for the idle flash thread, the closing cleaning and the worker threads' flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board_record.h"
#include "clean_programme_fixture.h"
#include "corvane_fixture.h"
#include "drive/shutdown_parking.h"

namespace corvanetest {
namespace {

// The parking as it happened: what reached the board (spitting,
// ink-stack runs, outputs, carriage and height runs "x(dir)", "z(dir)"), in one order.
using Trace = std::vector<std::string>;

std::string Show(const Trace& trace) {
  std::string s;
  for (const std::string& t : trace) s += t + " ";
  return s;
}

class ShutdownTest : public CorvaneTest {
 protected:
  // A connected object on the default configuration with nothing parked by default.
  CCorvanePoc& Ready() {
    ReadConfiguration();
    Connect();
    return Poc();
  }

  // Runs the shutdown; when it is still running after 20 s of wall time the test fails and the waits
  // are released (status 1, every flag as at the threads' end) so that the test can end.
  bool FreeWithGuard() {
    CCorvanePoc& poc = Poc();
    auto done = std::async(std::launch::async, [&poc] { poc.POCFreeCorvanePoc(); });
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    ADD_FAILURE() << "the shutdown waits for ever";
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
    poc.m_bIsEndFreeTimeFlashThread.store(1);
    done.wait();
    return false;
  }

  // The carriage out of home by 60 mm and the heads raised by 5 pulses, so that every park move shows
  // (the board keeps its axes from row to row: each goes to its reference first).
  void PlaceAxes() {
    CCorvanePoc& poc = Poc();
    ASSERT_EQ(poc.POCMotorXRunLen(1, 0xFFFFFFFF, 0, 0, 0), 0);
    ASSERT_EQ(poc.POCMotorXRunLen(0, static_cast<std::uint32_t>(poc.POCXMMtoPulse(60)), 0, 0, 0), 0);
    ASSERT_EQ(poc.POCMotorZRunLen(1, 0xFFFFFFFF, 0, 0, 0, 0), 0);
    ASSERT_EQ(poc.POCMotorZRunLen(0, 3, 0, 0, 0, 0), 0);
    Board().ClearRecord();
  }

  static std::vector<BoardEvent> Events(const std::vector<boardsim::HostAction>& record) {
    std::vector<BoardEvent> events = MaintenanceEvents(record);
    for (const auto& [base, axis] : {std::pair{simreg::kMotorX, "x"}, std::pair{simreg::kMotorZMain, "z"},
                                     std::pair{simreg::kMotorZHead, "z"}})
      for (const BoardRun& r : StartedRuns(record, base))
        events.push_back({r.at, std::string(axis) + (r.towardMin ? "(1)" : "(0)")});
    std::stable_sort(events.begin(), events.end(),
                     [](const BoardEvent& a, const BoardEvent& b) { return a.at < b.at; });
    return events;
  }

  Trace ParkingTrace() {
    Trace out;
    for (const BoardEvent& e : Events(Board().Record())) out.push_back(e.text);
    return out;
  }

  // Where in the board's record the homing began: its ink-stack lowering (none: npos). After a
  // cleaning, whose parking lowers the stack too, it is the last lowering.
  std::size_t HomingStart(bool afterCleaning = false) {
    std::size_t at = std::string::npos;
    for (const BoardEvent& e : MaintenanceEvents(Board().Record()))
      if (e.text.rfind("ink(1,", 0) == 0) {
        at = e.at;
        if (!afterCleaning) break;
      }
    return at;
  }

  // The closing cleaning's programmes of the file's heads 1, 2 and 4 (mode 0, depth 0): each switches
  // an output of its own on (4, 5, 6: register bits 0x40, 0x20, 0x10), so the trace shows which ran;
  // the shutdown's last step switches it off again.
  void ClosingProgrammes() {
    for (const auto& [head, kind] : std::vector<std::pair<int, int>>{{1, 11}, {2, 12}, {4, 13}})
      WriteProgramme(folder_.Path(), "config/chac.c", 0, 0, head,
                     MakeProgramme({0, 0, 0, 0, 1}, {{kind, 0, 1}}));
  }
};

struct RowCase {
  const char* name;
  std::function<void(__POC_PRINT_PARAM&)> setUp;
  Trace expected;
  std::uint32_t statusAfter;
  bool flashOff;  // bit 0x40 of panel word 2 cleared
  int pumpLines;  // 0 none, 1 the parking pump's lines, 2 the flash pump's lines
  bool pumpsOnBefore = false;
};

constexpr std::uint16_t kFreq = 3;  // a period of 2500
constexpr double kDown = 100, kUp = 30;

// Heads 1 and 2 (the 16 heads of the default set-up) pump through outputs 0 and 1.
void InkStack(__POC_PRINT_PARAM& p, int type, int mode) {
  p.nInkStackType = type;
  p.nCloseSoftWareActionMode = mode;
  p.uiMaxDistanceOfInkstackMove = static_cast<std::uint32_t>(kDown);
  p.uiInkstackMoveUpProtectHead = static_cast<std::uint32_t>(kUp);
  p.wflashFrequency = kFreq;
  for (std::uint32_t i = 0; i < 4; ++i) p.uOpenCleanInkPump[i] = i + 1;
}

TEST_F(ShutdownTest, ParksRowByRowAsTheTableSays) {
  // From 60 mm out and 5 pulses up: home and height 0 lie toward the minimum, 120 mm and 2.5 mm beyond.
  const std::string x0 = "x(1)", z0 = "z(1)";
  const std::string flashOff = "flash(0,2500)";
  // Runs carry the board's two pulses; the full lowering meets the lower limit at once.
  const std::string down = "ink(1,102)", up = "ink(0,32)";
  // The homing thread with an ink stack and spitting off: stack down, carriage home, stack to its
  // protective height; it shows status 1 at its end.
  const Trace home = {down, x0, up};
  const auto with = [](Trace head, const Trace& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::string pumpOn[] = {"out(0x1)", "out(0x3)"}, pumpOff[] = {"out(0x2)", "out(0x0)"};
  const std::vector<RowCase> cases = {
      {"moisturiser shown: not parked",
       [](auto& p) {
         InkStack(p, 1, 2);
         p.bNozzleMoisturizerCtrlShowEnable = 1;
       },
       {},
       PRINTER_STATUS_READY,
       false,
       0},
      {"layout 1: homing only",
       [](auto& p) {
         InkStack(p, 1, 2);
         p.stVersionManagerParam.wViewLayout = 1;
       },
       home, PRINTER_STATUS_READY, false, 0},
      {"ink 0, mode 1: no cleaning, so no wait",
       [](auto& p) {
         InkStack(p, 0, 1);
         p.nLiftingMode = 1;
       },
       {pumpOff[0], pumpOff[1], x0, z0},
       PRINTER_STATUS_CLEANING,
       false,
       0,
       true},
      {"ink 0, mode 2 without a Z axis",
       [](auto& p) { InkStack(p, 0, 2); },
       {x0},
       PRINTER_STATUS_READY,
       false,
       0},
      {"ink 0, other mode: flash position first",
       [](auto& p) {
         InkStack(p, 0, 0);
         p.bflashSwitch = 1;
         p.uiFlashPoPosition = 120;
         p.nLiftingMode = 1;
         p.dbZFlashPosition = 2.5;
       },
       {flashOff, "x(0)", "z(0)", pumpOn[0], pumpOn[1], pumpOff[0], pumpOff[1], x0, z0},
       PRINTER_STATUS_READY,
       true,
       1},
      {"ink 0, other mode, protect position set: pumps where the carriage stands",
       [](auto& p) {
         InkStack(p, 0, 0);
         p.uiXProtectPosition = 40;
         p.uiFlashPoPosition = 120;
       },
       {pumpOn[0], pumpOn[1], pumpOff[0], pumpOff[1], x0},
       PRINTER_STATUS_READY,
       false,
       1},
      {"ink 1, mode 1, flash on, 16 heads: selection 2, then the ink stack",
       [](auto& p) {
         InkStack(p, 1, 1);
         p.bflashSwitch = 1;
         p.nLiftingMode = 1;
         p.wUsableHeadNumber = 16;
         p.nEpson4HSelectMode = 0;
       },
       // The cleaning's parking has taken the heads home already: the second Z move runs nothing.
       {flashOff, "out(0x20)", z0, flashOff, down, up, down, x0, up, "out(0x0)"},
       PRINTER_STATUS_READY,
       false,
       0},
      {"ink 1, mode 1, flash off, 8 heads in select mode 2: selection 1, then homing",
       [](auto& p) {
         InkStack(p, 1, 1);
         p.wUsableHeadNumber = 8;
         p.nEpson4HSelectMode = 2;
       },
       with({flashOff, "out(0x40)", flashOff, down, up}, with(home, {"out(0x0)"})), PRINTER_STATUS_READY,
       false, 0},
      {"ink 1, mode 1, 12 heads: no cleaning to start",
       [](auto& p) {
         InkStack(p, 1, 1);
         p.wUsableHeadNumber = 12;
       },
       home, PRINTER_STATUS_READY, false, 0},
      {"ink 1, mode 2 on a bottle machine in set-up 2: no Z",
       [](auto& p) {
         InkStack(p, 1, 2);
         p.nLiftingMode = 1;
         p.nSpecialPrinterType = kBottleMachine2;
         p.stSignalPrintParam9.nCurSpecialPrinterMode = 1;
       },
       {flashOff, down, x0, up},
       PRINTER_STATUS_READY,
       true,
       0},
      {"ink 1, other mode: pumps with the flash lines, guarded Z",
       [](auto& p) {
         InkStack(p, 1, 0);
         p.nLiftingMode = 1;
       },
       {flashOff, down, x0, pumpOn[0], pumpOn[1], pumpOff[0], pumpOff[1], z0, up},
       PRINTER_STATUS_READY,
       true,
       2},
      {"ink 2, mode 1, 32 heads: selection 5, then homing",
       [](auto& p) {
         InkStack(p, 2, 1);
         p.wUsableHeadNumber = 32;
         p.nEpson4HSelectMode = 2;
       },
       with({flashOff, "out(0x10)", flashOff, down, up}, with(home, {"out(0x0)"})), PRINTER_STATUS_READY,
       false, 0},
      {"ink 2, other mode: homing", [](auto& p) { InkStack(p, 2, 0); }, home, PRINTER_STATUS_READY, false, 0},
  };
  ClosingProgrammes();
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCorvanePoc& poc = Ready();
    c.setUp(poc.stPocPrintParam);
    Board().SetPanelWord(2, 0xFFFF);
    // The stack stands up at its power-up height; a full lowering of kDown reaches its lower limit.
    const std::int64_t up =
        Board().Config().limits[static_cast<std::size_t>(boardsim::MotorId::kInkStack)].start;
    Board().SetLimits(boardsim::MotorId::kInkStack, {up - static_cast<std::int64_t>(kDown), up, up, true});
    if (c.pumpsOnBefore) {
      ASSERT_EQ(poc.m_pDrumlin->SetOutputSwitch(0, 1), 1);
      ASSERT_EQ(poc.m_pDrumlin->SetOutputSwitch(1, 1), 1);
      Board().ClearRecord();
    }
    PlaceAxes();
    ASSERT_TRUE(FreeWithGuard());
    const Trace trace = ParkingTrace();
    EXPECT_EQ(trace, c.expected) << Show(trace);
    EXPECT_EQ(poc.POCGetPrinterStatus(), c.statusAfter);
    EXPECT_EQ(Board().PanelWord(2), c.flashOff ? 0xFFBF : 0xFFFF);
    EXPECT_EQ(poc.m_bIsExitSoft.load(), 1);
    if (c.pumpLines != 0) {
      const bool flash = c.pumpLines == 2;
      EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, flash ? "关软件开着闪喷 开墨泵!" : "关软件开墨泵!"));
      EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, flash ? "关软件关闭闪喷 关墨泵!" : "关软件 关墨泵!"));
    }
    DestroyPoc();
  }
}

TEST_F(ShutdownTest, ClosingCleaningSelectionTable) {
  struct Case {
    std::uint16_t heads;
    int mode;
    std::optional<int> selection;
  };
  for (const Case& c : std::vector<Case>{{8, 1, 0},
                                         {8, 2, 1},
                                         {8, 0, 0},
                                         {16, 1, 0},
                                         {16, 2, 1},
                                         {16, 3, 2},
                                         {24, 1, 5},
                                         {32, 0, 5},
                                         {4, 1, std::nullopt}})
    EXPECT_EQ(corvane::park::ClosingCleaningSelection(c.heads, c.mode), c.selection)
        << c.heads << "/" << c.mode;
}

// A closing cleaning that really starts runs whole (the shutdown flag does not stop it) and is waited
// for until it sets status 1, or until its programme ends without doing so.
TEST_F(ShutdownTest, WaitsForAStartedClosingCleaningUntilReadyOrEnded) {
  // Head 2 of the file (16 heads, both): a 3 s wait.
  WriteProgramme(folder_.Path(), "config/chac.c", 0, 0, 2,
                 MakeProgramme({1}, {{CLEAN_ACTION_WAIT, 0, 3000}}));
  for (const bool setsReady : {true, false}) {
    SCOPED_TRACE(setsReady ? "ends with status 1" : "ends without status 1");
    CCorvanePoc& poc = Ready();
    InkStack(poc.stPocPrintParam, 2, 1);
    poc.stPocPrintParam.wUsableHeadNumber = 16;
    // How far the board's record had come when the programme's wait had run.
    auto endedAt = std::make_shared<std::atomic<std::size_t>>(std::string::npos);
    auto waitedFor = std::make_shared<std::atomic<bool>>(false);
    auto startTick = std::make_shared<std::atomic<std::uint64_t>>(0);
    poc.m_CleanPrintHeadProc.SetActionObserver(
        [this, &poc, endedAt, waitedFor, startTick, setsReady](const CCleanPrintHeadProc::ActionReport&) {
          waitedFor->store(platform::clock::TickCount64() - startTick->load() >= 3000);
          endedAt->store(Board().Record().size());
          // A status set meanwhile stays: the cleaning ends without giving status 1.
          if (!setsReady) poc.POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
        });
    startTick->store(platform::clock::TickCount64());
    ASSERT_TRUE(FreeWithGuard());
    // Homing follows the wait: by then the cleaning must have ended.
    EXPECT_TRUE(waitedFor->load());
    ASSERT_NE(endedAt->load(), std::string::npos);
    const std::size_t homing = HomingStart(true);
    ASSERT_NE(homing, std::string::npos);
    EXPECT_GE(homing, endedAt->load());
    EXPECT_EQ(poc.m_CleanPrintHeadProc.ProgrammesStarted(), 1u);
    EXPECT_EQ(poc.m_CleanPrintHeadProc.IsProgrammeRunning(), 0);
    // The homing ends at status 1 either way.
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
    DestroyPoc();
  }
}

TEST_F(ShutdownTest, LampsAndOutputsGoOffAsTheMachineTypeSays) {
  struct Case {
    const char* name;
    int machineType;
    bool connected;
    std::vector<int> keptOn;  // outputs still on afterwards
    bool lampsOff;
  };
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<Case> cases = {
      {"type 0", 0, true, {}, true},
      {"type 8 keeps output 4", 8, true, {4}, true},
      {"type 9 keeps all", 9, true, all, true},
      {"type 14 keeps all", 14, true, all, true},
      {"disconnected: nothing switched", 0, false, all, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCorvanePoc& poc = Ready();
    poc.stPocPrintParam.nSpecialPrinterType = c.machineType;
    poc.stPocPrintParam.bUVLightEnalbe = 1;
    InkStack(poc.stPocPrintParam, 2, 0);
    for (int output : all) ASSERT_EQ(poc.m_pDrumlin->SetOutputSwitch(output, 1), 1);
    ASSERT_EQ(poc.m_pDrumlin->SetUVLightEnable(1, 1, 1), 1);
    ASSERT_EQ(Board().Read16(298) & 0x7, 0x7);
    if (!c.connected) poc.POCSetInitPrinterStatus(0);
    ASSERT_TRUE(FreeWithGuard());
    std::vector<int> on;
    for (int output : all) {
      int state = 0;
      ASSERT_EQ(poc.m_pDrumlin->GetOutputSwitch(output, &state), 1);
      if (state != 0) on.push_back(output);
    }
    EXPECT_EQ(on, c.keptOn);
    EXPECT_EQ(Board().Read16(298) & 0x7, c.lampsOff ? 0 : 0x7);
    EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "关软件关所有墨泵!"));
    DestroyPoc();
  }
}

// Step 2 waits for the idle flash thread only when idle flashing is configured; step 6 always does.
TEST_F(ShutdownTest, WaitsForTheIdleFlashThreadBeforeParkingOnlyWhenItRuns) {
  for (const double freeTimeFlash : {0.001, 0.5}) {
    SCOPED_TRACE(freeTimeFlash);
    CCorvanePoc& poc = Ready();
    InkStack(poc.stPocPrintParam, 2, 0);  // parks by homing only
    poc.stPocPrintParam.dbFreeTimeFlash = freeTimeFlash;
    poc.m_bIsEndFreeTimeFlashThread.store(0);
    // How far the board's record had come when the idle flash thread ended.
    auto endedAt = std::make_shared<std::atomic<std::size_t>>(std::string::npos);
    const bool waitsFirst = freeTimeFlash > 0.001;
    ASSERT_TRUE(poc.m_ThreadOwner.Start("idle flash", [this, &poc, endedAt, waitsFirst] {
      while (poc.m_bIsExitSoft.load() == 0) platform::clock::Sleep(10);
      // Without idle flashing the shutdown parks first; the flag follows (hang guard 20 s).
      for (int i = 0; !waitsFirst && HomingStart() == std::string::npos && i < 20000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      endedAt->store(Board().Record().size());
      poc.m_bIsEndFreeTimeFlashThread.store(1);
    }));
    ASSERT_TRUE(FreeWithGuard());
    const std::size_t homing = HomingStart();
    ASSERT_NE(homing, std::string::npos);
    EXPECT_EQ(homing > endedAt->load(), waitsFirst);
    DestroyPoc();
  }
}

// Step 6 holds until every flag shows its thread ended, logging the flags on channel 1 meanwhile, and
// joins every owned thread, also one that set no flag. The fake threads end once the test has seen
// the flag lines, so the lines show both flags still pending.
TEST_F(ShutdownTest, WaitsForEveryThreadFlagAndJoinsTheOwnedThreads) {
  CCorvanePoc& poc = Ready();
  InkStack(poc.stPocPrintParam, 2, 0);
  poc.m_bIsOpenProtectHead.store(1);
  poc.m_bIsEndActionProcessThread.store(0);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto fakeFlagThread = [&poc, release](std::atomic<std::int32_t>* flag, std::int32_t endValue) {
    return [&poc, release, flag, endValue] {
      while (poc.m_bIsExitSoft.load() == 0) platform::clock::Sleep(20);
      for (int i = 0; !release->load() && i < 20000; ++i)  // hang guard: 20 s of wall time
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      flag->store(endValue);
    };
  };
  ASSERT_TRUE(poc.m_ThreadOwner.Start("protect head", fakeFlagThread(&poc.m_bIsOpenProtectHead, 0)));
  ASSERT_TRUE(poc.m_ThreadOwner.Start("action", fakeFlagThread(&poc.m_bIsEndActionProcessThread, 1)));
  auto socketReturned = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(poc.m_ThreadOwner.Start("socket", [&poc, socketReturned] {
    while (poc.m_bIsExitSoft.load() == 0) platform::clock::Sleep(20);
    platform::clock::Sleep(2000);
    socketReturned->store(true);
  }));
  const std::string pending =
      "m_bIsOpenInkStackStatus=0 m_bIsOpenProtectHead=1 m_bIsXRepositionOut=1 "
      "m_bIsEndFreeTimePumpInkThread=1 m_bIsEndActionProcessThread=0 m_bIsEndDataProcessThread=1";
  const std::string rest =
      "m_bIsEndWriteDataThread=1 m_bIsEndThreadWhiteInkMixing=1 m_bIsEndReadDataProcessThread=1 "
      "m_bIsLimitMovingYMotor=0 m_bIsEndFreeTimeFlashThread=1";
  std::atomic<bool> sawLines{false};
  std::thread watcher([&] {
    sawLines.store(WaitForLog(LOG_LEVEL_ERROR, pending) && WaitForLog(LOG_LEVEL_ERROR, rest));
    release->store(true);
  });
  const bool freed = FreeWithGuard();
  watcher.join();
  ASSERT_TRUE(freed);
  EXPECT_TRUE(sawLines.load());
  EXPECT_TRUE(socketReturned->load());
  EXPECT_EQ(poc.m_ThreadOwner.Count(), 0u);
  EXPECT_TRUE(poc.m_ThreadOwner.IsClosed());
  EXPECT_EQ(poc.m_bIsOpenProtectHead.load(), 0);
  EXPECT_EQ(poc.m_bIsEndActionProcessThread.load(), 1);
}

}  // namespace
}  // namespace corvanetest
