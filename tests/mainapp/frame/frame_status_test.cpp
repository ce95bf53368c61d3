// Timer 1032: the status panes, the panel's marks, the test paper and the ink check during a print,
// and the network-port link. Positions, the flash switch, the ink inputs and the test paper are what
// the simulated board reads.
#include "common/locale_free.h"
#include "frame_fixture.h"
#include "outside/boardsim/registers.h"

namespace {

using frametest::FrameTest;
using ::testing::IsEmpty;

namespace simreg = boardsim::reg;

class StatusTest : public FrameTest {
 protected:
  // The X position reads the carriage latched since the board's record was cleared.
  std::size_t XReads() {
    std::size_t n = 0;
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == simreg::kLatch &&
          (a.value & 1) != 0)
        ++n;
    return n;
  }
  // The ink inputs of the head board (read as wired): a set bit is a lacking channel.
  void SetInk(std::uint16_t lacking) {
    Board().SetInputBits(simreg::kHeadInputs, 0x1FF, false);
    Board().SetInputBits(simreg::kHeadInputs, lacking, true);
  }
  void SetInkAlarm(bool on) { Board().SetInputBits(simreg::kInkAlarm, 1, !on); }  // active low
  bool Has(std::uint32_t code) { return CountOf(code) > 0; }
  long CountOf(std::uint32_t code) {
    const auto e = Errors();
    return std::count(e.begin(), e.end(), code);
  }
};

TEST_F(StatusTest, ConnectedTheLinkAndFlashPanesFollowTheBoardAndAShortBreakTouchesNothing) {
  ASSERT_TRUE(Start());
  Tick(1000);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:连接");
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_FLASH_JET), "闪喷:关");
  Board().Write16(simreg::kHeadControl, 1);  // flash jetting on
  Tick(1000);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_FLASH_JET), "闪喷:开");

  Board().ClearRecord();
  Tick(1000);
  EXPECT_GT(XReads(), 0u);
  for (const int id : {CMainFrame::ID_PANE_LINK, CMainFrame::ID_PANE_POSITION, CMainFrame::ID_PANE_FLASH_JET})
    Frame().m_pStatusBar->SetPaneText(id, "kept");
  Poc().POCSetUSBStatus(2);
  Board().ClearRecord();
  Tick(3000);
  for (const int id : {CMainFrame::ID_PANE_LINK, CMainFrame::ID_PANE_POSITION, CMainFrame::ID_PANE_FLASH_JET})
    EXPECT_EQ(PaneText(id), "kept");
  EXPECT_EQ(XReads(), 0u);

  Poc().POCSetUSBStatus(1);
  Poc().POCSetInitPrinterStatus(0);
  Tick(1000);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:脱机");
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_POSITION), "kept");  // only read while connected
}

struct PositionCase {
  const char* name;
  friend void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(__POC_PRINT_PARAM&, CCorvanePoc&)> setup;
  std::function<std::string(CCorvanePoc&, std::int32_t)> expected;  // given the X raster read
};

class PositionPane : public StatusTest, public ::testing::WithParamInterface<PositionCase> {
 protected:
  // The cases change the machine after the start, which the operator panel's thread reads: a machine
  // without the panel.
  PositionPane() { SetMachine("nOpenPanelEnable", "0"); }
};

std::string Mm(double v) { return localefree::FormatFixed(v, 2); }

TEST_P(PositionPane, ShowsEachAxisThatApplies) {
  ASSERT_TRUE(Start());
  Config().dwXUseGratingPrecision = 1000;
  Config().dwXGratingPrecision = 500;
  // The carriage about 2000 raster units out, the Y and Z counters and the Y grating preset.
  Config().bYMarginWidthShowEnable = 0;
  Config().nLiftingMode = 0;
  GetParam().setup(Config(), Poc());
  const double gear = Board().Config().xGearRate;
  const auto out = static_cast<std::uint32_t>(std::lround(2000 * gear));
  std::int32_t home = 0;
  ASSERT_TRUE(Poc().POCGetXRasterPosition(&home));
  ASSERT_EQ(Poc().POCMotorXRunLen(0, out - 2, 0, 0, 0), 0);  // away from home
  ASSERT_EQ(Poc().POCSetCurYPositionPulse(4000), 1);
  ASSERT_EQ(Poc().POCSetYRasterPosition(600), 1);
  ASSERT_EQ(Poc().POCSetCurZPositionPulse(300), 1);
  Tick(1000);
  std::int32_t raster = 0;
  ASSERT_TRUE(Poc().POCGetXRasterPosition(&raster));
  ASSERT_NE(raster, home);  // type 17 counts the motor's pulses in its own units
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_POSITION), GetParam().expected(Poc(), raster));
}

std::string X(std::int32_t raster, double precision) { return "x:" + Mm(raster / precision * 25.4) + "mm "; }

INSTANTIATE_TEST_SUITE_P(
    Axes, PositionPane,
    ::testing::Values(
        PositionCase{"XOnly", [](auto&, auto&) {}, [](auto&, std::int32_t x) { return X(x, 1000); }},
        PositionCase{"XOnTheGratingOfType17", [](auto& p, auto&) { p.nSpecialPrinterType = 17; },
                     [](auto&, std::int32_t x) { return X(x, 500); }},
        PositionCase{"YFromThePulses",
                     [](auto& p, auto&) {
                       p.bYMarginWidthShowEnable = 1;
                       p.nYLocateMode = 0;
                     },
                     [](CCorvanePoc& poc, std::int32_t x) {
                       return X(x, 1000) + " | y:" + Mm(poc.POCYPulsetoMM(4000, 0)) + "mm ";
                     }},
        PositionCase{"YFromTheGrating",
                     [](auto& p, auto&) {
                       p.bYMarginWidthShowEnable = 1;
                       p.nYLocateMode = 2;
                     },
                     [](CCorvanePoc& poc, std::int32_t x) {
                       return X(x, 1000) + " | y:" + Mm(poc.POCYOptictoMM(600)) + "mm ";
                     }},
        PositionCase{"YOfTheBottle",
                     [](auto& p, CCorvanePoc& poc) {
                       p.bYMarginWidthShowEnable = 1;
                       p.nYLocateMode = 3;
                       p.nSpecialPrinterType = 9;
                       p.stSignalPrintParam9.nCurSpecialPrinterMode = 1;
                       poc.m_dwTabletBottleLen.store(8000);
                     },
                     [](CCorvanePoc& poc, std::int32_t x) {
                       return X(x, 1000) + " | y:" + Mm(poc.POCYPulsetoMM(8000, 1)) + "mm ";
                     }},
        PositionCase{"ZKeptInTheConfiguration", [](auto& p, auto&) { p.nLiftingMode = 1; },
                     [](CCorvanePoc& poc, std::int32_t x) {
                       EXPECT_DOUBLE_EQ(poc.stPocPrintParam.dbZCurrent, poc.POCZPulsetoMM(300));
                       return X(x, 1000) + " | z:" + Mm(poc.POCZPulsetoMM(300)) + "mm";
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A board that stops answering: every axis reads 0.
TEST_F(StatusTest, FailedPositionReadsShowZero) {
  ASSERT_TRUE(Start());
  Config().nLiftingMode = 2;
  Config().bYMarginWidthShowEnable = 0;
  Board().InjectFault(boardsim::Fault::kControlFail, 1000000);
  Tick(1000);
  while (Board().ConsumeFault(boardsim::Fault::kControlFail)) {
  }
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_POSITION), "x:0.00mm  | z:0.00mm");
}

TEST_F(StatusTest, PanelChangesRefreshTheSettingsPagesOneKindPerTick) {
  ASSERT_TRUE(Start());
  ViewCalls().Clear();
  Frame().m_FenwoldProc.m_bColorBarPositionModify = 1;
  Frame().m_FenwoldProc.m_bEclosionModify = 1;
  Tick(1000);
  EXPECT_EQ(ViewCalls().Count("RefreshPlugin"), 1u);
  Tick(1000);
  EXPECT_EQ(ViewCalls().Count("RefreshPlugin"), 2u);
  Tick(1000);
  EXPECT_EQ(ViewCalls().Count("RefreshPlugin"), 2u);
}

struct PaperCase {
  int polarity;
  bool input;
  bool missing;
};

class TestPaper : public StatusTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(TestPaper, MissingPaperByPolarityPostsTheErrorAndPausesThePrint) {
  const PaperCase& c = GetParam();
  ASSERT_TRUE(Start());
  Config().bTestPaperEnable = 1;
  Config().bTestPaperPolarity = c.polarity;
  Board().SetInputBits(257, 0x1, c.input);
  // As the real list's pause leaves the printer: the pause button's update follows the status.
  Tasks().onPause = [this] { Poc().POCSetPrinterStatus(PRINTER_STATUS_PAUSED); };
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Tick(1000);
  EXPECT_EQ(Has(10030), c.missing);
  EXPECT_EQ(ViewCalls().Count("PauseTask"), c.missing ? 1u : 0u);
  EXPECT_EQ(Frame().m_nPauseToggle, c.missing ? 1 : 0);
  // Not printing: not looked at.
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  Tick(1000);
  EXPECT_EQ(ViewCalls().Count("PauseTask"), c.missing ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Polarity, TestPaper,
                         ::testing::Values(PaperCase{0, true, true}, PaperCase{0, false, false},
                                           PaperCase{1, false, true}, PaperCase{1, true, false}));

TEST_F(StatusTest, AChannelLacksInkOnTheTenthTickThenTheErrorRepeatsAndThePrintPauses) {
  UseInkPanes();
  ASSERT_TRUE(Start());
  ASSERT_EQ(Frame().m_nInkPaneCount, 9);
  SetInkAlarm(false);
  SetInk(0x4);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  CVUToolBar& bar = *Frame().m_pStatusBar;
  for (int tick = 1; tick <= 9; ++tick) {
    Tick(1000);
    ASSERT_EQ(bar.FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 2)->State(), 1) << tick;
  }
  EXPECT_FALSE(Has(10031));
  EXPECT_TRUE(bar.FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 2)->Valid());
  Tick(1000);
  EXPECT_EQ(bar.FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 2)->State(), 0);
  EXPECT_EQ(bar.FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 1)->State(), 1);
  EXPECT_TRUE(Has(10031));
  EXPECT_EQ(ViewCalls().Count("PauseTask"), 1u);
  // The lacking pane blinks: its colour with the "E", then its colour alone, a second each.
  const ui::Rect cell = *bar.PaneRect(CMainFrame::ID_PANE_INK_FIRST + 2);
  const auto pane = [&] { return ui::Headless::Render(bar).Crop(cell); };
  const ui::Image first = pane();
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_INK_FIRST + 2), "Y ink lack");
  const long before = CountOf(10031);
  Tick(1000);
  const ui::Image second = pane();
  EXPECT_FALSE(first == second);
  Tick(1000);
  EXPECT_TRUE(pane() == first);
  EXPECT_EQ(CountOf(10031), before + 2);
  // The lack ends: normal at once.
  SetInk(0);
  Tick(1000);
  EXPECT_EQ(bar.FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 2)->State(), 1);
}

TEST_F(StatusTest, ChannelEightShowsItsLackWithoutAnErrorAndModeOneNeedsTheAlarm) {
  UseInkPanes();
  ASSERT_TRUE(Start());
  SetInkAlarm(true);
  SetInk(0x100);
  Tick(10000);
  EXPECT_EQ(Frame().m_pStatusBar->FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 8)->State(), 0);
  EXPECT_FALSE(Has(10031));

  // Mode 1 with the alarm input at 0: no channel ever lacks.
  Config().nInkStatusCtrlShowMode = 1;
  SetInkAlarm(false);
  SetInk(0x1FF);
  Tick(12000);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(Frame().m_pStatusBar->FindInkPane(CMainFrame::ID_PANE_INK_FIRST + i)->State(), 1);
  EXPECT_FALSE(Has(10031));
}

// The board transport opens USB boards only, whose network-port link always reads 1: a machine
// switched to the network port keeps its connection, and a connected flag found 0 is set again.
TEST_F(StatusTest, OnTheNetworkPortALinkedBoardIsConnectedWithoutAnotherInitialisation) {
  ASSERT_TRUE(Start());
  Config().nCommunicationType = 1;
  const std::size_t initialisations = Initialisations();
  const std::size_t reinit = PanelReinits();
  Poc().POCSetInitPrinterStatus(0);
  Tick(3000);
  EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 1);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(Initialisations(), initialisations);
  EXPECT_EQ(PanelReinits(), reinit);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:连接");
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

}  // namespace
