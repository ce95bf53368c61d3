// The keypad panel on the simulated board: the start words and the printer's wait for them, writing
// them again after a pulled cable, the key word (held keys, keys that act once, one key replacing
// another), the settings merged both ways by printer status, the margin key, adjust mode and its
// indices, ink loading, the calibration words and a failed read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "panel_fixture.h"

namespace paneltest {
namespace {

using ::testing::ElementsAre;

using KeypadTest = PanelTest;

TEST_F(KeypadTest, StartWordsAreWrittenOnceTheBoardConnectsAndOnlyThenIsThePrinterReady) {
  PanelPoc& poc = Prepare(1, [](PanelPoc& p) {
    __POC_PRINT_PARAM& c = p.stPocPrintParam;
    c.nDirectionMode = 2;
    c.wXPrintSpeedIndex = 1;
    c.nColorBarPosition = 2;
    c.bflashSwitch = 1;
    c.wEclosionDstPercent = 40;
    c.dbXMarginWidth = 10.0;
  });
  FailPanelReads(3);  // the first three contacts find no panel
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  Panel().InitFenwold(&poc, &poc.stPocPrintParam);
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(poc.ReadyWithPanel(), 1);
  EXPECT_EQ(PanelWritten(), 1);
  EXPECT_TRUE(WaitForLog(CFenwoldProc::kLogLevel, "初始化控制面板，读取控制面板失败", 3));
  EXPECT_TRUE(WaitForLog(CFenwoldProc::kLogLevel, "初始化控制面板，写控制面板成功 m_bInitFenwold = 1"));
  EXPECT_EQ(CountLog(CFenwoldProc::kLogLevel, "初始化控制面板，写控制面板成功 m_bInitFenwold = 1"), 1u);

  // Direction 2, speed 1, colour bar 2, flash on, feathering 40; the margin's raster in tens,
  // truncated in the start words and rounded up by the cycles after.
  ASSERT_TRUE(WaitCycles());
  const std::int32_t raster = poc.POCXMMtoOptic(10.0);
  ASSERT_NE(raster % 10, 0);
  EXPECT_EQ(PanelWrites(1).front(), 0x2866);
  const std::vector<std::uint16_t> margins = PanelWrites(2);
  ASSERT_GE(margins.size(), 2u);
  EXPECT_EQ(margins[0], raster / 10);
  EXPECT_EQ(margins[1], raster / 10 + 1);
  EXPECT_EQ(PanelWrites(0).front(), 0);
  EXPECT_EQ(PanelWrites(3).front(), 0);
}

TEST_F(KeypadTest, APulledAndReturnedCableWritesTheStartWordsAgainUnasked) {
  PanelPoc& poc = StartUp(1);
  Board().PullCable();
  MainSeesBoardGone();
  ASSERT_TRUE(Eventually([&] { return PanelWritten() == 0; }));
  Board().ReturnCable();
  // The main program brings the printer back; the panel is not called.
  ASSERT_EQ(poc.POCInitPrinter(), 1);
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(PanelWritten(), 1);
  EXPECT_TRUE(WaitForLog(CFenwoldProc::kLogLevel, "初始化控制面板，写控制面板成功 m_bInitFenwold = 1", 2));
  ASSERT_TRUE(WaitCycles());
}

// The keys change only once the jog's run is on the board: a stop requested before the jog thread
// gets to its run ends the thread without one.
TEST_F(KeypadTest, HeldDirectionKeysRunOnceAndStopOnceAndAReplacedKeyStopsFirst) {
  PanelPoc& poc = StartUp(1);
  const auto away = [&] {
    ASSERT_EQ(poc.POCXMoveToPosition(100, 0, 5), 1);
    Board().ClearRecord();
  };
  away();
  Board().PressKey(0x01);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("left") == 1; }));
  ASSERT_TRUE(WaitCycles(4));
  EXPECT_THAT(CarriageMoves(), ElementsAre("left"));
  EXPECT_EQ(Status(), PRINTER_STATUS_MOVING_LEFT);
  EXPECT_EQ(Board().PanelWord(3) >> 8, 0x01);  // a held key stays in the word
  Board().ReleaseKey();
  ASSERT_TRUE(WaitCycles(3));
  EXPECT_THAT(CarriageMoves(), ElementsAre("left", "stop"));
  EXPECT_EQ(Status(), PRINTER_STATUS_READY);  // the jog ran home

  away();
  Board().PressKey(0x01);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("left") == 1; }));
  Board().PressKey(0x02);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("right") == 1; }));
  Board().ReleaseKey();
  ASSERT_TRUE(WaitCycles());
  EXPECT_THAT(CarriageMoves(), ElementsAre("left", "stop", "right", "stop"));
  EXPECT_EQ(Status(), PRINTER_STATUS_READY_AWAY);
}

TEST_F(KeypadTest, ThePauseKeyTwicePausesAndResumesOncePerPress) {
  PanelPoc& poc = StartUp(1);
  SetStatus(PRINTER_STATUS_PRINTING);
  poc.ClearStatuses();
  Board().PressKey(0x20);
  ASSERT_TRUE(WaitCycles(4));
  EXPECT_EQ(Board().PanelWord(3) >> 8, 0);  // handed back as 0: the press acted once
  EXPECT_EQ(Status(), PRINTER_STATUS_PAUSED);
  Board().PressKey(0x20);
  ASSERT_TRUE(WaitCycles(4));
  EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{PRINTER_STATUS_PAUSED, PRINTER_STATUS_PRINTING}));
}

// Outside a job an edit on the panel goes into the record with its mark, taken once; in statuses 2, 22
// and 26 it is undone on the panel and no mark is raised.
TEST_F(KeypadTest, SettingEditsAreTakenOutsideAJobAndUndoneWhileOneRuns) {
  struct Case {
    const char* name;
    std::uint16_t mask;
    int shift;
    int taken, refused;  // the panel values tried
    std::function<int(__POC_PRINT_PARAM&)> field;
    int (CFenwoldProc::*listen)();
  };
  const Case cases[] = {
      {"direction", 0x0003, 0, 2, 1, [](auto& c) { return int(Shared(c.nDirectionMode).load()); },
       &CFenwoldProc::ListenPrintDirectionBeModify},
      {"speed", 0x000C, 2, 1, 0, [](auto& c) { return int(Shared(c.wXPrintSpeedIndex).load()); },
       &CFenwoldProc::ListenPrintSpeedBeModify},
      {"colour bar", 0x0030, 4, 2, 1, [](auto& c) { return int(Shared(c.nColorBarPosition).load()); },
       &CFenwoldProc::ListenPrintColorBarPositionBeModify},
      {"feathering", 0x7F00, 8, 50, 20, [](auto& c) { return int(Shared(c.wEclosionDstPercent).load()); },
       &CFenwoldProc::ListenPrintEclosionBeModify},
  };
  StartUp(1, [](PanelPoc& p) {
    __POC_PRINT_PARAM& c = p.stPocPrintParam;
    c.nDirectionMode = 0;
    c.wXPrintSpeedIndex = 2;
    c.nColorBarPosition = 0;
    c.wEclosionDstPercent = 0;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStatus(PRINTER_STATUS_READY);
    Board().EditPanelWord(1, c.mask, static_cast<std::uint16_t>(c.taken << c.shift));
    ASSERT_TRUE(WaitCycles());
    EXPECT_EQ(c.field(Config()), c.taken);
    EXPECT_EQ((Panel().*c.listen)(), 1);
    EXPECT_EQ((Panel().*c.listen)(), 0);
    for (const std::uint32_t status :
         {PRINTER_STATUS_PRINTING, PRINTER_STATUS_COPY_DONE, PRINTER_STATUS_PAGE_DONE}) {
      SCOPED_TRACE(status);
      SetStatus(status);
      Board().EditPanelWord(1, c.mask, static_cast<std::uint16_t>(c.refused << c.shift));
      ASSERT_TRUE(WaitCycles());
      EXPECT_EQ(c.field(Config()), c.taken);
      EXPECT_EQ((Board().PanelWord(1) & c.mask) >> c.shift, c.taken);
      EXPECT_EQ((Panel().*c.listen)(), 0);
    }
  }
}

TEST_F(KeypadTest, TheFlashBitIsTheOperatorsInAnyStatus) {
  PanelPoc& poc = StartUp(1, [](PanelPoc& p) {
    p.stPocPrintParam.bflashSwitch = 0;
    p.stPocPrintParam.bShowflashSwitchEnable = 1;
  });
  const auto flashing = [&poc] {
    int on = -1;
    poc.POCGetFlashSwitchStatus(&on);
    return on;
  };
  SetStatus(PRINTER_STATUS_PRINTING);
  Board().EditPanelWord(1, 0x40, 0x40);
  ASSERT_TRUE(WaitCycles());
  EXPECT_EQ(Shared(Config().bflashSwitch).load(), 1);
  EXPECT_EQ(flashing(), 0);  // a job's spitting is the job's: only the setting is taken
  SetStatus(PRINTER_STATUS_READY);
  Board().EditPanelWord(1, 0x40, 0);
  ASSERT_TRUE(WaitCycles());
  EXPECT_EQ(Shared(Config().bflashSwitch).load(), 0);
  Board().EditPanelWord(1, 0x40, 0x40);
  ASSERT_TRUE(WaitCycles());
  EXPECT_EQ(Shared(Config().bflashSwitch).load(), 1);
  EXPECT_EQ(flashing(), 1);
}

TEST_F(KeypadTest, RecordValuesThePanelCannotShowAreShownAsTheirNearest) {
  StartUp(1);
  Shared(Config().nDirectionMode).store(3);
  Shared(Config().wXPrintSpeedIndex).store(5);
  ASSERT_TRUE(WaitCycles());
  EXPECT_EQ(Board().PanelWord(1) & 0x3, 0);
  EXPECT_EQ((Board().PanelWord(1) >> 2) & 0x3, 2);
  EXPECT_EQ(Shared(Config().nDirectionMode).load(), 3);  // the record keeps its own value
  EXPECT_EQ(Shared(Config().wXPrintSpeedIndex).load(), 5);
}

TEST_F(KeypadTest, TheMarginKeyTakesTheCarriagePositionAndNeverGivesANegativeMargin) {
  struct Case {
    double panelOffset, marginOffset;
    double expected;  // beyond the carriage's own position
  };
  PanelPoc& poc = StartUp(1);
  const auto place = [&] {
    EXPECT_EQ(poc.POCXMoveToPosition(100, 0, 5), 1);
    std::int32_t raster = 0;
    EXPECT_EQ(poc.POCGetXRasterPosition(&raster), 1);
    return raster * 25.4 / Config().dwXUseGratingPrecision;
  };
  const double carriage = place();
  ASSERT_GT(carriage, 50.0);
  for (const Case& c : {Case{30.0, 10.0, 20.0}, Case{0.0, carriage + 50.0, -carriage}}) {
    SCOPED_TRACE(c.marginOffset);
    ASSERT_DOUBLE_EQ(place(), carriage);
    poc.ClearStatuses();
    Shared(Config().dbFenwoldXMarginWidthOffset).store(c.panelOffset);
    Shared(Config().dbXMarginWidthOffset).store(c.marginOffset);
    Tap(0x06);
    EXPECT_DOUBLE_EQ(Shared(Config().dbXMarginWidth).load(), carriage + c.expected);
    EXPECT_EQ(Panel().ListenPrintMarginWidth(), 1);
    EXPECT_EQ(Panel().ListenPrintMarginWidth(), 0);
    // Then the carriage goes home once, showing it.
    ASSERT_TRUE(Eventually([&] { return poc.m_bIsXRepositionOut.load() == 1; }));
    EXPECT_EQ(std::ranges::count(poc.Statuses(), PRINTER_STATUS_X_REPOSITION), 1);
    EXPECT_EQ(poc.POCIsCarPositionAtReady(), 1);
  }
}

std::vector<std::uint8_t> RecordBytes(const __POC_PRINT_PARAM& c) {
  std::vector<std::uint8_t> out(sizeof c);
  std::memcpy(out.data(), &c, sizeof c);
  return out;
}

// Keys 1 to 4 in adjust mode correct the running job's bidirectional and step values; outside a job
// they move nothing, though their release still stops.
TEST_F(KeypadTest, AdjustModeCorrectsTheRunningJobOnlyAndWordsSixAndSevenCarryIt) {
  PanelPoc& poc = StartUp(1, [](PanelPoc& p) {
    p.stPocPrintParam.nDirectionMode = 2;  // bidirectional micro-adjustment allowed
    p.stPocPrintParam.wXPrintSpeedIndex = 1;
    p.stTaskParam.nPassMode = 4;
  });
  const int row = poc.POCGetHorCombinPrintXDPI();
  ASSERT_LT(row, 6);
  std::int16_t& bi = Config().nBiDirection[row][1];
  std::int32_t& step = Config().nPassStepOffset[4];
  const std::int16_t bi0 = Shared(bi).load();
  const std::int32_t step0 = Shared(step).load();
  Tap(0x76);
  EXPECT_EQ(Panel().m_bAdjustMode.load(), 1);

  const std::vector<std::uint8_t> before = RecordBytes(Config());
  Tap(0x01);
  Tap(0x03);
  EXPECT_EQ(RecordBytes(Config()), before);
  EXPECT_TRUE(CarriageMoves().empty());
  EXPECT_TRUE(corvanetest::StartedRuns(Board().Record(), boardsim::reg::kMotorY).empty());
  // Jogs started elsewhere: the keys start nothing, their releases stop them.
  ASSERT_EQ(poc.POCMoveToLeft(), 1);
  ASSERT_TRUE(Eventually([&] { return poc.m_bMoveLeftExit.load() == 1; }));
  Tap(0x01);
  EXPECT_THAT(CarriageMoves(), ElementsAre("left", "stop"));
  EXPECT_EQ(Status(), PRINTER_STATUS_READY);
  poc.POCMoveToAhead();
  ASSERT_TRUE(Eventually([&] { return poc.m_bMoveAheadExit.load() == 1; }));
  ASSERT_EQ(Status(), PRINTER_STATUS_MOVING_AHEAD);
  Tap(0x03);
  EXPECT_EQ(corvanetest::StartedRuns(Board().Record(), boardsim::reg::kMotorY).size(), 1u);
  EXPECT_EQ(Status(), PRINTER_STATUS_READY);

  SetStatus(PRINTER_STATUS_PAUSED);
  Tap(0x01);
  Tap(0x01);
  Tap(0x02);
  Tap(0x03);
  Tap(0x04);
  Tap(0x04);
  EXPECT_EQ(Shared(bi).load(), bi0 + 1);
  EXPECT_EQ(Shared(step).load(), step0 - 1);
  Board().ClearRecord();
  ASSERT_TRUE(WaitCycles());
  EXPECT_EQ(PanelWrites(6).back(), static_cast<std::uint16_t>(bi0 + 1));
  EXPECT_EQ(PanelWrites(7).back(), static_cast<std::uint16_t>(step0 - 1));

  SetStatus(PRINTER_STATUS_READY);
  Board().ClearRecord();
  Tap(0x77);  // adjust mode off: the key moves again
  Board().PressKey(0x01);
  EXPECT_TRUE(Eventually([&] { return CarriageMoves("left") == 1; }));
  Board().ReleaseKey();
  ASSERT_TRUE(WaitCycles());
  EXPECT_THAT(CarriageMoves(), ElementsAre("left", "stop"));
  EXPECT_EQ(Shared(bi).load(), bi0 + 1);
}

// A speed index beyond the three speeds (or a pass mode beyond the 33 entries) would reach into other
// fields of the record: the key does nothing and the word is not written.
TEST_F(KeypadTest, AdjustIndicesOutsideTheirArraysChangeNothing) {
  struct Case {
    const char* name;
    int passMode;
    std::uint16_t speed;
    std::uint8_t key;
    std::uint16_t skippedWord;
  };
  for (const Case& c : {Case{"speed index 5", 4, 5, 0x01, 6}, Case{"pass mode 40", 40, 1, 0x03, 7}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DestroyPanel());
    panel_ = std::make_unique<CFenwoldProc>();
    StartUp(1, [&c](PanelPoc& p) {
      p.stPocPrintParam.nDirectionMode = 2;
      p.stPocPrintParam.wXPrintSpeedIndex = c.speed;
      p.stTaskParam.nPassMode = c.passMode;
    });
    Tap(0x76);
    SetStatus(PRINTER_STATUS_PAUSED);
    ASSERT_TRUE(WaitCycles());
    const std::vector<std::uint8_t> before = RecordBytes(Config());
    Board().ClearRecord();
    Tap(c.key);
    Tap(c.key);
    EXPECT_EQ(RecordBytes(Config()), before);
    EXPECT_TRUE(PanelWrites(c.skippedWord).empty());
    EXPECT_FALSE(PanelWrites(c.skippedWord == 6 ? 7 : 6).empty());
  }
}

TEST_F(KeypadTest, InkLoadingStartsOnlyWhenReadyOrPausedAndItsEndRestoresThePause) {
  PanelPoc& poc = StartUp(1);
  ASSERT_EQ(poc.POCIsCarPositionAtReady(), 1);
  SetStatus(PRINTER_STATUS_PRINTING);
  Tap(0x51);
  EXPECT_EQ(Status(), PRINTER_STATUS_PRINTING);
  EXPECT_EQ(poc.POCGetFillInkMode(), 0);

  SetStatus(PRINTER_STATUS_PAUSED);
  poc.ClearStatuses();
  Tap(0x51);
  EXPECT_EQ(Status(), PRINTER_STATUS_LOADING_INK);
  EXPECT_EQ(poc.POCGetFillInkMode(), 1);
  EXPECT_EQ(poc.nStatusBeforeManualAction.load(), PRINTER_STATUS_PAUSED);
  EXPECT_EQ(poc.nFillInkHead.load(), 0);
  Tap(0x50);
  EXPECT_EQ(Status(), PRINTER_STATUS_PAUSED);
  EXPECT_EQ(poc.POCGetFillInkMode(), 0);
  // The loading's own status, the panel's, the stop's ready, the pause put back.
  EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{23, 23, 1, 3}));
}

TEST_F(KeypadTest, CalibrationWordsAreWrittenOnlyWhileAJobRuns) {
  PanelPoc& poc = StartUp(1, [](PanelPoc& p) {
    p.stPocPrintParam.wXPrintSpeedIndex = 0;
    p.stTaskParam.nPassMode = 4;
  });
  const int row = poc.POCGetHorCombinPrintXDPI();
  Shared(Config().nBiDirection[row][0]).store(7);
  Shared(Config().nPassStepOffset[4]).store(-3);
  for (const std::uint32_t status : {1u, 2u, 3u, 16u, 19u, 20u, 21u, 22u, 23u, 26u}) {
    SCOPED_TRACE(status);
    SetStatus(status);
    ASSERT_TRUE(WaitCycles());
    Board().ClearRecord();
    ASSERT_TRUE(WaitCycles());
    const bool job = status == 2 || status == 3 || status == 19 || status == 20;
    const std::vector<std::uint16_t> bi = PanelWrites(6), step = PanelWrites(7);
    EXPECT_EQ(!bi.empty(), job);
    EXPECT_EQ(!step.empty(), job);
    if (!job) continue;
    EXPECT_EQ(bi.back(), 7);
    EXPECT_EQ(step.back(), 0xFFFD);
  }
}

// A failed read ends the cycle: a cleared buffer must not read as the held key released.
TEST_F(KeypadTest, AFailedReadSkipsTheWholeCycle) {
  StartUp(1);
  Board().PressKey(0x01);
  ASSERT_TRUE(Eventually([&] { return CarriageMoves("left") == 1; }));
  // In real time a cycle lasts far longer than the polls below.
  platform::clock::SetScale(1.0);
  FailPanelReads(3);
  const std::uint64_t cycles = Board().PanelCycles();
  ASSERT_TRUE(Eventually([&] { return Board().PendingFaults(boardsim::Fault::kPanelReadFail) == 0; }));
  EXPECT_LE(Board().PanelCycles(), cycles + 1);  // only the cycle that had read before
  platform::clock::SetScale(kClockScale);
  ASSERT_TRUE(WaitCycles());
  EXPECT_THAT(CarriageMoves(), ElementsAre("left"));
}

}  // namespace
}  // namespace paneltest
