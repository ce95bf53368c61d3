// The parameter bar's handlers on the simulated board, one case per row: the margin edits written at
// each idle pass, the offset tables of the running job (also with indices outside them), the rotary
// machine's diameter, the lists that follow the panel and the printer, moisturising, and the machines
// whose margins only the library sets.
#include <cmath>
#include <cstring>
#include <set>

#include "outside/boardsim/registers.h"
#include "settings_views.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class ParamBarTest;
struct ParamBarCase {
  const char* name;
  std::vector<std::array<const char*, 3>> config;  // section, key, value before the start
  std::function<void(ParamBarTest&)> run;
};

class ParamBarTest : public frametest::FrameTest, public ::testing::WithParamInterface<ParamBarCase> {
 protected:
  ParamBarTest() {
    views = std::make_shared<frametest::SettingsViews>();
    views_ = views;
  }
  ~ParamBarTest() override {
    if (frame_) Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  }

 public:
  using FrameTest::Board;
  using FrameTest::Config;
  using FrameTest::Frame;
  using FrameTest::Poc;
  using FrameTest::PumpUntil;
  using FrameTest::ViewCalls;
  ui::Pane& Element(int id) {
    static ui::Pane missing;
    ui::Pane* pane = Frame().m_pParameterBar->FindPane(id);
    EXPECT_NE(pane, nullptr) << id;
    return pane != nullptr ? *pane : missing;
  }
  std::string Text(int id) { return Element(id).editText; }
  bool Enabled(int id) { return Element(id).enabled; }
  // A person types the whole text into an emptied edit; it commits at once.
  void Type(int id, const std::string& text) {
    Element(id).editText.clear();
    Frame().m_pParameterBar->UserType(id, text);
    Frame().m_pParameterBar->UserCommit(id);
  }
  void Pick(int id, int item) { Frame().m_pParameterBar->UserSelect(id, item); }
  void Pass() { Frame().UpdateCommandSources(); }
  void At(std::uint32_t status) {
    Poc().POCSetPrinterStatus(status);
    Pass();
  }
  std::size_t Refreshes() { return ViewCalls().Count("RefreshPlugin"); }
  std::size_t LogCount(int level, const std::string& text) {
    const auto texts = LogTexts(level);
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
  }
  template <class T>
  static std::atomic_ref<T> Shared(T& field) {
    return std::atomic_ref<T>(field);
  }

  std::shared_ptr<frametest::SettingsViews> views;
};

TEST_P(ParamBarTest, Case) {
  for (const auto& [section, key, value] : GetParam().config) SetConfig(section, key, value);
  // The special machines' parameter files, with their defaults.
  for (const char* file : {"config/SpPAM.sp", "config/SpPAM_17.sp"}) folder_.Write(file, "; defaults\n");
  ASSERT_TRUE(Start());
  GetParam().run(*this);
}

void XMarginReadsZeroFromTheNextPassWhileTheTextStays(ParamBarTest& t) {
  auto margin = ParamBarTest::Shared(t.Config().dbXMarginWidth);
  // Locale-free, the leading number only; what is not finite reads as 0; negative is 0.
  const std::vector<std::pair<const char*, double>> reads{{"-3", 0},  {"2.5mm", 2.5}, {"1,5", 1},
                                                          {"inf", 0}, {"nan", 0},     {"1e400", 0}};
  for (const auto& [typed, value] : reads) {
    SCOPED_TRACE(typed);
    t.Type(36000, typed);
    EXPECT_DOUBLE_EQ(margin.load(), value);
    t.Pass();
    EXPECT_DOUBLE_EQ(margin.load(), value);
    EXPECT_EQ(t.Text(36000), typed);
  }
  EXPECT_THAT(t.ViewCalls().Of("SetXMarginWidth"), Contains("SetXMarginWidth(0.00)"));
  // Changed by the library: shown at the next pass, and no longer overwritten by the old text.
  margin.store(4.5);
  t.Poc().POCSetUpdatedPrintMarginWidth(1);
  t.Pass();
  EXPECT_EQ(t.Text(36000), "4.50");
  t.Pass();
  EXPECT_DOUBLE_EQ(margin.load(), 4.5);
  // The panel's mark counts too.
  margin.store(6);
  t.Frame().m_FenwoldProc.m_bMarginWidthModify.store(1);
  t.Pass();
  EXPECT_EQ(t.Text(36000), "6.00");
}

void YMarginKeepsItsSignWhileOffAndIsClampedWhenOn(ParamBarTest& t) {
  __POC_PRINT_PARAM& p = t.Config();
  auto margin = ParamBarTest::Shared(p.dbYMarginWidth);
  ASSERT_EQ(p.bYMarginWidthEnable, 0);
  t.views->editable->canEdit = 1;  // the edit is on only for the selected task
  t.Pass();
  EXPECT_TRUE(t.Enabled(36017));
  t.Type(36017, "-3");
  EXPECT_DOUBLE_EQ(margin.load(), -3);
  t.Pass();
  EXPECT_DOUBLE_EQ(margin.load(), -3);
  EXPECT_THAT(t.ViewCalls().Of("SetYMarginWidth("), ElementsAre("SetYMarginWidth(-3.00)"));
  // Switched on (the plug-in told), a negative margin is 0.
  t.Frame().m_pParameterBar->UserClick(36018);
  EXPECT_EQ(p.bYMarginWidthEnable, 1);
  EXPECT_THAT(t.ViewCalls().Of("SetYMarginWidthEnable"), ElementsAre("SetYMarginWidthEnable(1)"));
  t.Type(36017, "-3");
  EXPECT_DOUBLE_EQ(margin.load(), 0);
  t.Pass();
  EXPECT_EQ(t.Element(36018).checked, 1);
  // No task to edit: the edit follows the switch and writes its clamped number at each pass.
  t.views->editable->canEdit = 0;
  t.Element(36017).editText = "2.25";
  t.Pass();
  EXPECT_TRUE(t.Enabled(36017));
  EXPECT_DOUBLE_EQ(margin.load(), 2.25);
  t.Frame().m_pParameterBar->UserClick(36018);
  t.Element(36017).editText = "-1";
  t.Pass();
  EXPECT_FALSE(t.Enabled(36017));
  EXPECT_EQ(t.Element(36018).checked, 0);
  EXPECT_DOUBLE_EQ(margin.load(), 0);
}

void StepOffsetFollowsTheJobsPassMode(ParamBarTest& t) {
  auto& table = t.Config().nPassStepOffset;
  ParamBarTest::Shared(t.Poc().stTaskParam.nPassMode).store(4);
  const int before = table[4];
  t.At(PRINTER_STATUS_PRINTING);
  EXPECT_TRUE(t.Enabled(36001));
  EXPECT_TRUE(t.Enabled(36002));
  ASSERT_TRUE(t.Frame().ExecuteCommand(36001));
  EXPECT_EQ(table[4], before + 1);
  EXPECT_EQ(t.Refreshes(), 1u);
  t.Pass();
  EXPECT_EQ(t.Text(36002), std::to_string(before + 1));
  t.At(PRINTER_STATUS_CLEANING_PAUSED);  // cleaning during the print: the edit still shows it
  EXPECT_EQ(t.Text(36002), std::to_string(before + 1));
  t.At(PRINTER_STATUS_PAUSED);
  ASSERT_TRUE(t.Frame().ExecuteCommand(36004));
  EXPECT_EQ(table[4], before);
  // Outside a job: "0", disabled, and the buttons change nothing.
  t.At(PRINTER_STATUS_READY);
  EXPECT_EQ(t.Text(36002), "0");
  EXPECT_FALSE(t.Enabled(36002));
  EXPECT_FALSE(t.Frame().ExecuteCommand(36001));
  t.Frame().RouteCommand(36001);
  EXPECT_EQ(table[4], before);
  // A pass mode outside the table (it comes from the job) changes nothing and shows 0.
  const std::vector<std::int32_t> copy(std::begin(table), std::end(table));
  // Stored while no job runs, as a job start stores it; the panel thread may read it meanwhile.
  t.At(PRINTER_STATUS_READY);
  ParamBarTest::Shared(t.Poc().stTaskParam.nPassMode).store(33);
  t.At(PRINTER_STATUS_PRINTING);
  t.Frame().ExecuteCommand(36001);
  t.At(PRINTER_STATUS_READY);
  ParamBarTest::Shared(t.Poc().stTaskParam.nPassMode).store(-1);
  t.At(PRINTER_STATUS_PRINTING);
  t.Frame().ExecuteCommand(36004);
  t.Pass();
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), std::begin(table)));
  EXPECT_EQ(t.Text(36002), "0");
  EXPECT_EQ(t.Refreshes(), 2u);
}

void BidirectionOffsetOnlyWhilePrintingBothWays(ParamBarTest& t) {
  __POC_PRINT_PARAM& p = t.Config();
  const int factor = t.Poc().POCGetHorCombinPrintXDPI();
  ASSERT_LT(factor, 6);
  const int speed = ParamBarTest::Shared(p.wXPrintSpeedIndex).load();
  std::int16_t& entry = p.nBiDirection[factor][speed];
  const std::int16_t before = entry;
  ParamBarTest::Shared(p.nDirectionMode).store(0);
  t.At(PRINTER_STATUS_PRINTING);
  EXPECT_FALSE(t.Enabled(36005));
  EXPECT_FALSE(t.Enabled(36006));
  EXPECT_EQ(t.Text(36006), "0");
  EXPECT_FALSE(t.Frame().ExecuteCommand(36005));
  ParamBarTest::Shared(p.nDirectionMode).store(2);
  t.Pass();
  EXPECT_TRUE(t.Enabled(36005));
  ASSERT_TRUE(t.Frame().ExecuteCommand(36005));
  ASSERT_TRUE(t.Frame().ExecuteCommand(36005));
  ASSERT_TRUE(t.Frame().ExecuteCommand(36008));
  EXPECT_EQ(entry, before + 1);
  t.Pass();
  EXPECT_EQ(t.Text(36006), std::to_string(before + 1));
  // A speed index outside the table's three columns changes nothing and shows 0.
  ParamBarTest::Shared(p.wXPrintSpeedIndex).store(3);
  std::int16_t copy[6][3];
  std::memcpy(copy, p.nBiDirection, sizeof copy);
  t.Frame().ExecuteCommand(36005);
  t.Pass();
  EXPECT_EQ(std::memcmp(copy, p.nBiDirection, sizeof copy), 0);
  EXPECT_EQ(t.Text(36006), "0");
  ParamBarTest::Shared(p.wXPrintSpeedIndex).store(static_cast<std::uint16_t>(speed));
  ParamBarTest::Shared(p.nDirectionMode).store(0);
}

void DiameterOfTheRotaryObject(ParamBarTest& t) {
  __PARAMS_SIGNAL_PRINT_PARAM_17& r = t.Config().stSignalPrintParam17;
  r.dwObjectRoundPulse = 16000;
  const auto gratingWrites = [&] {
    std::size_t n = 0;
    for (const boardsim::HostAction& a : t.Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == boardsim::reg::kGratingValue) ++n;
    return n;
  };
  t.Board().ClearRecord();
  t.Type(36039, "50.8");
  EXPECT_DOUBLE_EQ(r.dbObjectDiameter, 50.8);
  EXPECT_EQ(t.Text(36040), "159.59");
  EXPECT_EQ(t.Text(36041), "1570");
  EXPECT_EQ(r.dwObjectRoundOptic, 1570u);
  EXPECT_NEAR(r.dbObjectGearRate, 100.25, 0.01);
  EXPECT_DOUBLE_EQ(t.Config().dbYMotorGearRate, r.dbObjectGearRate);
  EXPECT_EQ(t.Board().Read32(boardsim::reg::kGratingValue), 1570u);
  const std::size_t written = gratingWrites();
  EXPECT_GT(written, 0u);
  // Not greater than 0, not finite, or counts beyond 32 bits: ignored.
  for (const char* typed : {"0", "-2", "inf", "nan", "abc", "1e12"}) {
    SCOPED_TRACE(typed);
    t.Type(36039, typed);
    EXPECT_DOUBLE_EQ(r.dbObjectDiameter, 50.8);
    EXPECT_EQ(r.dwObjectRoundOptic, 1570u);
    EXPECT_EQ(t.Text(36041), "1570");
  }
  EXPECT_EQ(gratingWrites(), written);
  // Changed by the plug-in: shown with its figures at the next pass, the driver not told.
  r.dbObjectDiameter = 25.4;
  t.Poc().POCSetUpdatedObjectDiameter(1);
  t.Pass();
  EXPECT_EQ(t.Text(36039), "25.40");
  EXPECT_EQ(t.Text(36040), "79.80");
  EXPECT_EQ(t.Text(36041), "785");
  EXPECT_TRUE(t.Enabled(36039));
  EXPECT_EQ(gratingWrites(), written);
}

void ListsFollowThePanelAndThePrinter(ParamBarTest& t) {
  __POC_PRINT_PARAM& p = t.Config();
  // Picks write their fields; speed refreshes the plug-in, direction does not.
  t.Pick(36009, 2);
  EXPECT_EQ(ParamBarTest::Shared(p.wXPrintSpeedIndex).load(), 2);
  EXPECT_EQ(t.Refreshes(), 1u);
  t.Pick(36010, 1);
  EXPECT_EQ(ParamBarTest::Shared(p.nDirectionMode).load(), 1);
  EXPECT_EQ(t.Refreshes(), 1u);
  // A speed changed on the panel, or by the plug-in's calibration, is selected at the next pass.
  ParamBarTest::Shared(p.wXPrintSpeedIndex).store(0);
  t.Pass();
  EXPECT_EQ(t.Element(36009).selection, 2);
  t.Frame().m_FenwoldProc.m_bSpeedModify.store(1);
  t.Pass();
  EXPECT_EQ(t.Element(36009).selection, 0);
  ParamBarTest::Shared(p.wXPrintSpeedIndex).store(1);
  t.views->settings->calibrationChanged = 1;
  t.Pass();
  EXPECT_EQ(t.Element(36009).selection, 1);
  ParamBarTest::Shared(p.nDirectionMode).store(2);
  t.Frame().m_FenwoldProc.m_bDirectionModify.store(1);
  t.Pass();
  EXPECT_EQ(t.Element(36010).selection, 2);
  // The direction list is off while printing, cleaning and in the other busy states.
  const std::set<std::uint32_t> on{0, 1, 8, 9, 10, 11, 12, 15, 16};
  for (const std::uint32_t s : {0u, 1u, 2u, 3u, 8u, 9u, 12u, 13u, 15u, 16u, 19u, 20u, 21u, 24u}) {
    t.At(s);
    EXPECT_EQ(t.Enabled(36010), on.count(s) == 1) << s;
  }
  ParamBarTest::Shared(p.nDirectionMode).store(0);
}

void MediaWidthShowsTheLastMeasure(ParamBarTest& t) {
  t.Config().uiTestPaperLeft = 1200;
  t.Config().uiTestPaperRight = 400;
  t.Pass();
  EXPECT_EQ(t.Text(36032), "800");
  EXPECT_FALSE(t.Enabled(36032));
}

void MoisturisingStartsOnlyReadyAtTheReadyPlaceAndEndsOnlyWhileMoisturising(ParamBarTest& t) {
  const char* started = "开始喷头保湿线程!";
  const auto threadEnded = [&] {
    return t.PumpUntil([&] { return t.Poc().POCIsThreadNozzleMoisturizerOut() == 1; });
  };
  ASSERT_EQ(t.Poc().POCIsKeepWetStatusReady(), 1);
  t.Pass();
  EXPECT_EQ(t.Element(36024).checked, 0);
  t.Pick(36024, 0);  // off while not moisturising
  t.At(PRINTER_STATUS_READY_AWAY);
  t.Pick(36024, 1);  // on away from ready
  EXPECT_EQ(t.LogCount(LOG_LEVEL_PROGRESS, started), 0u);
  t.At(PRINTER_STATUS_READY);
  t.Pick(36024, 1);
  ASSERT_TRUE(threadEnded());
  EXPECT_TRUE(t.PumpUntil([&] { return t.LogCount(LOG_LEVEL_PROGRESS, started) == 1; }));
  ASSERT_EQ(t.Poc().POCGetPrinterStatus(), 24u);
  t.Pass();
  EXPECT_TRUE(t.Enabled(36024));
  EXPECT_EQ(t.Element(36024).checked, 1);
  t.Pick(36024, 0);
  ASSERT_TRUE(threadEnded());
  EXPECT_TRUE(t.PumpUntil([&] { return t.LogCount(LOG_LEVEL_PROGRESS, started) == 2; }));
  EXPECT_NE(t.Poc().POCGetPrinterStatus(), 24u);
}

void MarginsOfTheLibraryAreShownButNotEdited(ParamBarTest& t) {
  __POC_PRINT_PARAM& p = t.Config();
  auto x = ParamBarTest::Shared(p.dbXMarginWidth);
  auto y = ParamBarTest::Shared(p.dbYMarginWidth);
  x.store(7);
  y.store(3);
  t.Element(36000).editText = "9";
  t.Pass();
  EXPECT_FALSE(t.Enabled(36000));
  EXPECT_FALSE(t.Enabled(36018));
  EXPECT_FALSE(t.Enabled(36017));
  EXPECT_DOUBLE_EQ(x.load(), 7);  // the typed text is not taken
  t.Poc().POCSetUpdatedPrintMarginWidth(1);
  t.Poc().m_nUpdatedPrintYMarginWidth.store(1);
  t.Pass();
  EXPECT_EQ(t.Text(36000), "7.00");
  EXPECT_EQ(t.Text(36017), "3.00");
}

// X home away from the ready position with Z at 12.5 mm and an offset of 15: the thickness edit shows
// 0 at the next pass; then typed thickness is taken at the commit and at each pass, never below 0.
void ThicknessShowsWhatXHomeTook(ParamBarTest& t) {
  ASSERT_TRUE(t.PumpUntil([&] { return t.Poc().m_bIsXRepositionOut.load() == 1; }));
  t.Config().dbZMarginWidthOffset = 15;
  t.Poc().POCZMoveToPosition(12.5);
  t.Poc().POCWaitMotoStop(4, 20);
  t.Poc().POCXMoveToPosition(100, t.Config().dbXMoveSpeedProtection, 5);
  t.Poc().POCWaitMotoStop(0, 20);
  ASSERT_EQ(t.Poc().POCIsCarPositionAtReady(), 0);
  t.At(PRINTER_STATUS_READY);
  ASSERT_TRUE(t.Frame().ExecuteCommand(35011));
  t.Pass();
  EXPECT_EQ(t.Text(36019), "0.00");
  EXPECT_EQ(t.Frame().m_nZMarginChanged, 0);
  ASSERT_TRUE(t.PumpUntil([&] {
    return t.Poc().m_bIsXRepositionOut.load() == 1 && t.Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }));
  auto thickness = ParamBarTest::Shared(t.Config().dbZMarginWidth);
  t.Type(36019, "-3");
  EXPECT_DOUBLE_EQ(thickness.load(), 0);
  t.Element(36019).editText = "4.5";
  t.Pass();
  EXPECT_DOUBLE_EQ(thickness.load(), 4.5);
}

const char* const kPrint = "PARAMS_PRINT";
const char* const kMovement = "PARAMS_MOVEMENT";

INSTANTIATE_TEST_SUITE_P(
    Handlers, ParamBarTest,
    ::testing::Values(
        ParamBarCase{"XMarginMinusThree", {}, XMarginReadsZeroFromTheNextPassWhileTheTextStays},
        ParamBarCase{"YMarginMinusThree",
                     {{kPrint, "nDifferentLeaveOriginWidthMode", "1"},
                      {kPrint, "bBackPrintCtrlShowEnable", "1"},
                      {kPrint, "bYMarginWidthEnable", "0"}},
                     YMarginKeepsItsSignWhileOffAndIsClampedWhenOn},
        ParamBarCase{"StepPlusInPassModeFour", {}, StepOffsetFollowsTheJobsPassMode},
        ParamBarCase{"BidirectionOffOneWay", {}, BidirectionOffsetOnlyWhilePrintingBothWays},
        ParamBarCase{"RotaryDiameter",
                     {{kPrint, "nSpecialPrinterType", "17"}, {kMovement, "dwXUseGratingPrecision", "1000"}},
                     DiameterOfTheRotaryObject},
        ParamBarCase{"ListsFollowPanelAndPrinter", {}, ListsFollowThePanelAndThePrinter},
        ParamBarCase{"MediaWidth", {{kMovement, "bTestPaperWidth", "1"}}, MediaWidthShowsTheLastMeasure},
        ParamBarCase{"Moisturising",
                     {{kPrint, "bNozzleMoisturizerCtrlShowEnable", "1"}},
                     MoisturisingStartsOnlyReadyAtTheReadyPlaceAndEndsOnlyWhileMoisturising},
        ParamBarCase{"TypeFiveMargins",
                     {{kPrint, "nSpecialPrinterType", "5"}},
                     MarginsOfTheLibraryAreShownButNotEdited},
        ParamBarCase{"TypeTenMargins",
                     {{kPrint, "nSpecialPrinterType", "10"}},
                     MarginsOfTheLibraryAreShownButNotEdited},
        ParamBarCase{"TypeFifteenMargins",
                     {{kPrint, "nSpecialPrinterType", "15"}},
                     MarginsOfTheLibraryAreShownButNotEdited},
        ParamBarCase{"ThicknessAfterXHome", {{kMovement, "nLiftingMode", "1"}}, ThicknessShowsWhatXHomeTook}),
    [](const ::testing::TestParamInfo<ParamBarCase>& info) { return std::string(info.param.name); });

}  // namespace
