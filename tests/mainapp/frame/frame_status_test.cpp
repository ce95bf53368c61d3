// Timer 1032: the status panes, the panel's marks, the test paper and the ink check during a print,
// and the network-port link. The board's inputs come from the simulated board; the position, flash
// and ink readings are stand-ins of the motion and head-maintenance operations scripted here until
// those operations land.
#include "common/locale_free.h"
#include "frame_fixture.h"

namespace {

using frametest::FrameTest;
using ::testing::IsEmpty;

class StatusTest : public FrameTest {
 protected:
  void Script(const std::string& name, int result, std::vector<std::int32_t> outs) {
    corvane::StubScript s;
    s.result = result;
    s.outs = std::move(outs);
    Poc().m_StubTrace.Script(name, s);
  }
  bool Has(std::uint32_t code) { return CountOf(code) > 0; }
  long CountOf(std::uint32_t code) {
    const auto e = Errors();
    return std::count(e.begin(), e.end(), code);
  }
};

TEST_F(StatusTest, ConnectedTheLinkAndFlashPanesFollowTheBoardAndAShortBreakTouchesNothing) {
  ASSERT_TRUE(Start());
  AddStatusPanes();
  Tick(1000);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:连接");
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_FLASH_JET), "闪喷:关");
  Script("POCGetFlashSwitchStatus", 1, {1});
  Tick(1000);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_FLASH_JET), "闪喷:开");

  for (const int id : {CMainFrame::ID_PANE_LINK, CMainFrame::ID_PANE_POSITION, CMainFrame::ID_PANE_FLASH_JET})
    Frame().m_pStatusBar->SetPaneText(id, "kept");
  Poc().POCSetUSBStatus(2);
  const std::size_t reads = StubCalls("POCGetXRasterPosition");
  Tick(3000);
  for (const int id : {CMainFrame::ID_PANE_LINK, CMainFrame::ID_PANE_POSITION, CMainFrame::ID_PANE_FLASH_JET})
    EXPECT_EQ(PaneText(id), "kept");
  EXPECT_EQ(StubCalls("POCGetXRasterPosition"), reads);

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
  std::function<std::string(CCorvanePoc&)> expected;
};

class PositionPane : public StatusTest, public ::testing::WithParamInterface<PositionCase> {};

std::string Mm(double v) { return localefree::FormatFixed(v, 2); }

TEST_P(PositionPane, ShowsEachAxisThatApplies) {
  ASSERT_TRUE(Start());
  AddStatusPanes();
  Config().dwXUseGratingPrecision = 1000;
  Config().dwXGratingPrecision = 500;
  Script("POCGetXRasterPosition", 1, {2000});
  Script("POCGetCurYPositionPulse", 1, {4000});
  Script("POCGetYRasterPosition", 1, {600});
  Script("POCGetCurZPositionPulse", 1, {300});
  Config().bYMarginWidthShowEnable = 0;
  Config().nLiftingMode = 0;
  GetParam().setup(Config(), Poc());
  Tick(1000);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_POSITION), GetParam().expected(Poc()));
}

INSTANTIATE_TEST_SUITE_P(
    Axes, PositionPane,
    ::testing::Values(
        PositionCase{"XOnly", [](auto&, auto&) {}, [](auto&) { return "x:50.80mm "; }},
        PositionCase{"XOnTheGratingOfType17", [](auto& p, auto&) { p.nSpecialPrinterType = 17; },
                     [](auto&) { return "x:101.60mm "; }},
        PositionCase{
            "YFromThePulses",
            [](auto& p, auto&) {
              p.bYMarginWidthShowEnable = 1;
              p.nYLocateMode = 0;
            },
            [](CCorvanePoc& poc) { return "x:50.80mm  | y:" + Mm(poc.POCYPulsetoMM(4000, 0)) + "mm "; }},
        PositionCase{"YFromTheGrating",
                     [](auto& p, auto&) {
                       p.bYMarginWidthShowEnable = 1;
                       p.nYLocateMode = 2;
                     },
                     [](CCorvanePoc& poc) { return "x:50.80mm  | y:" + Mm(poc.POCYOptictoMM(600)) + "mm "; }},
        PositionCase{
            "YOfTheBottle",
            [](auto& p, CCorvanePoc& poc) {
              p.bYMarginWidthShowEnable = 1;
              p.nYLocateMode = 3;
              p.nSpecialPrinterType = 9;
              p.stSignalPrintParam9.nCurSpecialPrinterMode = 1;
              poc.m_dwTabletBottleLen.store(8000);
            },
            [](CCorvanePoc& poc) { return "x:50.80mm  | y:" + Mm(poc.POCYPulsetoMM(8000, 1)) + "mm "; }},
        PositionCase{"ZKeptInTheConfiguration", [](auto& p, auto&) { p.nLiftingMode = 1; },
                     [](CCorvanePoc& poc) {
                       EXPECT_DOUBLE_EQ(poc.stPocPrintParam.dbZCurrent, poc.POCZPulsetoMM(300));
                       return "x:50.80mm  | z:" + Mm(poc.POCZPulsetoMM(300)) + "mm";
                     }},
        PositionCase{"FailedReadsShowZero",
                     [](auto& p, CCorvanePoc& poc) {
                       p.nLiftingMode = 2;
                       poc.m_StubTrace.ClearScripts();
                     },
                     [](auto&) { return "x:0.00mm  | z:0.00mm"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, PanelChangesRefreshTheSettingsPagesOneKindPerTick) {
  ASSERT_TRUE(Start());
  ViewCalls().Clear();
  Frame().m_FenwoldProc.m_bColorBarPositionModified = 1;
  Frame().m_FenwoldProc.m_bEclosionModified = 1;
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
  ASSERT_TRUE(Start());
  AddStatusPanes(4);
  Config().nInkStatusCtrlShowMode = 2;
  Script("POCGetInkAlarmStatus", 1, {0});
  Script("POCGetInkStatus", 1, {0x4});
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
  const long before = CountOf(10031);
  Tick(2000);
  EXPECT_EQ(CountOf(10031), before + 2);
  // The lack ends: normal at once.
  Script("POCGetInkStatus", 1, {0});
  Tick(1000);
  EXPECT_EQ(bar.FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 2)->State(), 1);
}

TEST_F(StatusTest, ChannelEightShowsItsLackWithoutAnErrorAndModeOneNeedsTheAlarm) {
  ASSERT_TRUE(Start());
  AddStatusPanes(9);
  Config().nInkStatusCtrlShowMode = 2;
  Script("POCGetInkAlarmStatus", 1, {1});
  Script("POCGetInkStatus", 1, {0x100});
  Tick(10000);
  EXPECT_EQ(Frame().m_pStatusBar->FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 8)->State(), 0);
  EXPECT_FALSE(Has(10031));

  // Mode 1 with the alarm input at 0: no channel ever lacks.
  Config().nInkStatusCtrlShowMode = 1;
  Script("POCGetInkAlarmStatus", 1, {0});
  Script("POCGetInkStatus", 1, {0x1FF});
  Tick(12000);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(Frame().m_pStatusBar->FindInkPane(CMainFrame::ID_PANE_INK_FIRST + i)->State(), 1);
  EXPECT_FALSE(Has(10031));
}

TEST_F(StatusTest, ANetworkPortWithoutLinkInitialisesThePrinterEverySecond) {
  SetMachine("nCommunicationType", "1");
  frame_ = std::make_unique<CMainFrame>(views_);
  corvane::StubScript up;
  up.result = 1;
  up.action = [this] { Poc().POCSetInitPrinterStatus(1); };  // no board command library: no link reported
  Poc().m_StubTrace.Script("POCInitPrinterDrive", up);
  ASSERT_TRUE(Frame().Create());
  AddStatusPanes();
  Tick(3000);
  EXPECT_EQ(StubCalls("POCInitPrinter"), 3u);
  EXPECT_EQ(Frame().m_FenwoldProc.m_nReinitCount.load(), 3);  // keypad machine
  EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 0);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:脱机");
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

}  // namespace
