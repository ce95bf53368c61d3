// The main window's bars on their own, built on a plain frame from a machine configuration: the
// ribbon's panels, the parameter bar's elements and the rules it applies to the configuration, the
// status bar's panes from config/SISC.ini, the error bar; and how the bars paint (headless renderings,
// pixel by pixel) and how the ribbon takes the mouse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "mainapp/bars/bar_builders.h"
#include "mainapp/bars/ribbon_strip.h"
#include "mainapp/frame/main_frame.h"
#include "support/temp_program_folder.h"
#include "ui/canvas.h"
#include "ui/headless.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace barstest {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Builds the main window's bars on a headless frame and compares their panes, the parameter record
// and rendered pixels. A test first changes param_, the language file or the files in folder_,
// then calls a helper such as Ribbon() or StatusBar(), because the builders read that state while
// they build. Building can also clear switches in the record, so the tests look at param_
// afterwards as well. The rendering tests skip the builders and set up a bare bar by hand.
std::vector<int> Ids(const ui::StatusBar& bar) {
  std::vector<int> ids;
  for (const ui::Pane& p : bar.Panes()) ids.push_back(p.id);
  return ids;
}

class BarsTest : public ::testing::Test {
 protected:
  // The frame has to exist before a test adds a bar to it. The font is fixed here because
  // Context() hands it to the builders and the rendering tests measure their texts with it.
  BarsTest() {
    host_.Create();
    font_.face = "MS Sans Serif";
    font_.height = 12;
  }
  // Runs after the test body, so whatever the headless face noted during a test fails that same
  // test. It uses EXPECT because a fatal assertion returns from its function in a way a destructor
  // does not allow.
  ~BarsTest() override { EXPECT_THAT(face_.Failures(), IsEmpty()); }

  // Passes pointers to the fixture's own members, so a switch that a builder clears is cleared in
  // param_, where the test can see it.
  CBarBuildContext Context() { return {&param_, &language_, &font_, nullptr, folder_.Path().string()}; }
  // Every call adds a further ribbon to the same frame, and pause_ and continue_ are filled again
  // by the builder.
  CMFCNEWRibbonBar& Ribbon() {
    auto& bar = host_.AddBar<CMFCNEWRibbonBar>(59398, false);
    EXPECT_EQ(lumvexbars::BuildRibbon(&bar, Context(), pause_, continue_), 1);
    return bar;
  }
  CVUToolBar& ParameterBar() {
    auto& bar = host_.AddBar<CVUToolBar>(59393, false);
    EXPECT_EQ(lumvexbars::BuildParameterBar(&bar, Context()), 1);
    return bar;
  }
  // The two counters are written by the builder, so they are meaningful after this call and not
  // before. The id 59393 is the one ParameterBar() uses too; a test here builds one or the other.
  CVUToolBar& StatusBar() {
    auto& bar = host_.AddBar<CVUToolBar>(59393, true);
    EXPECT_EQ(lumvexbars::BuildStatusBar(&bar, Context(), inkFileLoaded_, inkPaneCount_), 1);
    return bar;
  }
  CVUToolBar& ErrorBar() {
    auto& bar = host_.AddBar<CVUToolBar>(34000, true);
    EXPECT_EQ(lumvexbars::BuildErrorBar(&bar, Context()), 1);
    return bar;
  }
  // Call this before building a bar: texts are taken during the build. Without it language_ has no
  // file, and the bars show their built-in Chinese texts. It returns void because ASSERT_NE needs
  // that.
  void UseLanguage(const std::string& text) {
    folder_.Write("Language/lg_chs.lgl", text);
    language_.SetFileName((folder_.Path() / "Language/lg_chs.lgl").string());
    ASSERT_NE(language_.Load(0), 0);
  }

  // Members are constructed in this order and destroyed in reverse. The application therefore
  // exists before face_ asks for the current headless face, and it outlives the frame.
  ui::Application app_;
  ui::Headless& face_ = *ui::Headless::Current();
  testsupport::TempProgramFolder folder_;
  ui::Frame host_{"Lumvex", {1280, 800}};
  __POC_PRINT_PARAM param_;
  CIniFile language_;
  ui::Font font_;
  std::string pause_, continue_;
  // Both start at -1, a value no test expects, so a builder that forgot to write them could not
  // pass for one that reported 0.
  int inkFileLoaded_ = -1, inkPaneCount_ = -1;
};

// ----- ribbon

using Button = std::tuple<int, std::string, int>;  // id, text, picture

// Flattens the first category into one list in panel order. On the way it requires that a panel
// holds exactly one button and no caption, and that the small and large picture are the same cell,
// so each ribbon case checks this too.
std::vector<Button> Buttons(CMFCNEWRibbonBar& bar) {
  std::vector<Button> out;
  for (auto& panel : bar.Categories().at(0).panels) {
    EXPECT_EQ(panel.items.size(), 1u);
    EXPECT_EQ(panel.caption, "");
    for (auto& i : panel.items) {
      EXPECT_EQ(i.smallImage, i.largeImage);
      out.emplace_back(i.id, i.text, i.largeImage);
    }
  }
  return out;
}

// The buttons as they look when no setting changes them. Cases where a setting swaps texts or
// pictures spell out their own entries. The last two share picture 17.
const Button kOpen{32778, "文件", 0}, kPrint{35000, "打印", 1}, kStop{35001, "停止", 2},
    kPause{35002, "暂停", 3}, kTest{35014, "测试", 4}, kClean{35003, "清洗", 5}, kFlash{35004, "闪喷", 6},
    kLeft{35005, "左移", 7}, kRight{35006, "右移", 8}, kFeed{35007, "进料", 9}, kRetract{35008, "退料", 10},
    kXHome{35011, "X复位", 13}, kYHome{35012, "Y复位", 14}, kZHome{35013, "Z复位", 15},
    kAltimetry{35029, "测高", 17}, kPaperWidth{36030, "测纸宽", 17};

struct RibbonCase {
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
  // otherwise dump the bytes of the struct.
  friend void PrintTo(const RibbonCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(__POC_PRINT_PARAM&)> setup;
  std::vector<Button> buttons;
  bool flat = false;
};

// Joins the fixture with a table row. GoogleTest makes a new fixture for each row, so one case's
// settings cannot leak into the next.
class RibbonTable : public BarsTest, public ::testing::WithParamInterface<RibbonCase> {};

// The setup must run before Ribbon(), which decides the panels from the record while it builds
// them.
TEST_P(RibbonTable, PanelsInOrderWithTextsAndPictures) {
  GetParam().setup(param_);
  CMFCNEWRibbonBar& bar = Ribbon();
  EXPECT_EQ(bar.Categories().size(), 1u);
  EXPECT_EQ(bar.Categories()[0].caption, "");
  EXPECT_THAT(Buttons(bar), ElementsAreArray(GetParam().buttons));
  // The large pictures are the cells of the chosen strip.
  const ui::Image strip = lumvexbars::MakeRibbonStrip(GetParam().flat);
  // A fatal check, because the lines below index into this list.
  ASSERT_EQ(bar.Categories()[0].largeImages.size(), 18u);
  EXPECT_TRUE(bar.Categories()[0].largeImages[1] == strip.StripCell(1, 32));
  // The same cell of the other strip must differ. Otherwise the match above would not show which
  // strip was chosen.
  EXPECT_FALSE(bar.Categories()[0].largeImages[1] ==
               lumvexbars::MakeRibbonStrip(!GetParam().flat).StripCell(1, 32));
  EXPECT_EQ(pause_, "暂停");
  // No button in the table carries this text: the builder hands it back beside the pause text for
  // the caller to use.
  EXPECT_EQ(continue_, "继续");
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, RibbonTable,
    ::testing::Values(
        RibbonCase{"Plain", [](auto&) {},
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract, kXHome}},
        RibbonCase{"TypeFiveStartsWithPrint", [](auto& p) { p.nSpecialPrinterType = 5; },
                   {kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract, kXHome}},
        RibbonCase{"TypeTenStartsWithPrint", [](auto& p) { p.nSpecialPrinterType = 10; },
                   {kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract, kXHome}},
        RibbonCase{"LayoutOneNoCleanGlossy", [](auto& p) { p.stVersionManagerParam.wViewLayout = 1; },
                   {kOpen, kPrint, kStop, kPause, kTest, kLeft, kRight, kFeed, kRetract, kXHome}},
        RibbonCase{"LayoutThreeFlat", [](auto& p) { p.stVersionManagerParam.wViewLayout = 3; },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract, kXHome},
                   true},
        RibbonCase{"LiftingThreeNoZ", [](auto& p) { p.nLiftingMode = 3; },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract, kXHome}},
        RibbonCase{"ZPolarityFourDownFirst",
                   [](auto& p) {
                     // A lifting mode of 2 brings the two Z buttons and the Z home button; mode 3
                     // in the case above brings none of them.
                     p.nLiftingMode = 2;
                     // With polarity 4 the first button reads down and the second up. The ids stay
                     // in place, 35009 before 35010; the text and picture are what change over.
                     p.nZMotoDirectionPol = 4;
                   },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract,
                    {35009, "下移", 12}, {35010, "上移", 11}, kXHome, kZHome}},
        RibbonCase{"ZPolarityOtherUpFirst",
                   [](auto& p) {
                     p.nLiftingMode = 1;
                     // Any polarity but 4 is meant to give this order; 2 stands for them. Now
                     // 35009 reads up with picture 11.
                     p.nZMotoDirectionPol = 2;
                   },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, kFeed, kRetract,
                    {35009, "上移", 11}, {35010, "下移", 12}, kXHome, kZHome}},
        RibbonCase{"TypeTwentyXPolarityThreeVerticalCarriage",
                   [](auto& p) {
                     // Type 20 gives the left and right buttons the pictures 9 and 10 and the feed
                     // buttons 7 and 8, the reverse of the plain ribbon. Ids, texts and order stay
                     // as they were.
                     p.nSpecialPrinterType = 20;
                     // Polarity 3 gives left picture 9 and right picture 10. The next case leaves
                     // the polarity alone and expects the two the other way round.
                     p.nXMotoDirectionPol = 3;
                   },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, {35005, "左移", 9}, {35006, "右移", 10},
                    {35007, "进料", 7}, {35008, "退料", 8}, kXHome}},
        RibbonCase{"TypeTwentyOtherPolarity", [](auto& p) { p.nSpecialPrinterType = 20; },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, {35005, "左移", 10}, {35006, "右移", 9},
                    {35007, "进料", 7}, {35008, "退料", 8}, kXHome}},
        RibbonCase{"YPolarityThree", [](auto& p) { p.nYMotoDirectionPol = 3; },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kLeft, kRight, {35007, "进料", 10},
                    {35008, "退料", 9}, kXHome}},
        RibbonCase{"EverythingOn",
                   [](auto& p) {
                     // With all the switches on, this case fixes where the optional buttons go:
                     // flash after clean, the Z pair after retract, Y home between X and Z home,
                     // and the two measuring buttons at the end.
                     p.bShowflashSwitchEnable = 1;
                     p.nLiftingMode = 1;
                     // This switch also governs the Y margin panes of the parameter bar; on the
                     // ribbon it brings the Y home button, 35012.
                     p.bYMarginWidthShowEnable = 1;
                     p.nAltimetryShowEnable = 1;
                     p.bTestPaperWidth = 1;
                   },
                   {kOpen, kPrint, kStop, kPause, kTest, kClean, kFlash, kLeft, kRight, kFeed, kRetract,
                    {35009, "上移", 11}, {35010, "下移", 12}, kXHome, kYHome, kZHome, kAltimetry, kPaperWidth}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarsTest, WithoutTheFlashRowTheFlashSwitchIsOffWhateverTheFileSaid) {
  param_.bflashSwitch = 1;
  Ribbon();
  EXPECT_EQ(param_.bflashSwitch, 0);
  // Set again because the first build has just cleared it. The second build shows the flash button
  // and must leave the switch alone.
  param_.bflashSwitch = 1;
  param_.bShowflashSwitchEnable = 1;
  Ribbon();
  EXPECT_EQ(param_.bflashSwitch, 1);
}

TEST_F(BarsTest, NoBarWindowBuildsNothingAndLeavesThePauseTextsEmpty) {
  EXPECT_EQ(lumvexbars::BuildRibbon(nullptr, Context(), pause_, continue_), 0);
  EXPECT_EQ(pause_, "");
  EXPECT_EQ(continue_, "");
  EXPECT_EQ(lumvexbars::BuildParameterBar(nullptr, Context()), 0);
  EXPECT_EQ(lumvexbars::BuildStatusBar(nullptr, Context(), inkFileLoaded_, inkPaneCount_), 0);
  // The count was -1 before, so the builder writes it even when it has no bar to fill.
  EXPECT_EQ(inkPaneCount_, 0);
  EXPECT_EQ(lumvexbars::BuildErrorBar(nullptr, Context()), 0);
}

TEST_F(BarsTest, TextsComeFromTheLanguageFileWithTheBuiltInTextForAMissingKey) {
  // Three keys are given and the print button's is left out, so 35000 has to fall back to its
  // built-in text. The ribbon and the parameter bar read the same section.
  UseLanguage(
      "[TASK_ITEM_TOOL]\nIDC_BTN_STOP = Stop\nIDC_BTN_CONTINUE = Go on\nIDC_STATIC_PRINT_SPEED = Speed:\n");
  CMFCNEWRibbonBar& ribbon = Ribbon();
  EXPECT_EQ(ribbon.FindById(35001)->text, "Stop");
  EXPECT_EQ(ribbon.FindById(35000)->text, "打印");
  EXPECT_EQ(continue_, "Go on");
  EXPECT_EQ(ParameterBar().FindPane(36015)->text, "Speed:");
}

TEST_F(BarsTest, TheRibbonOpensNoMenuAndKeepsItsHighlightInTheFilterBandUntilReset) {
  CMFCNEWRibbonBar& bar = Ribbon();
  int menus = 0;
  // The handler sits on the frame, so a count above zero would mean that the ribbon let a right
  // click through to it.
  host_.BindContextMenu([&](ui::Point) { ++menus; });
  const ui::Rect print = *bar.ItemRect(35000);
  for (const ui::Point at : {ui::Point{print.left + 5, print.top + 5}, ui::Point{2, 2}})
    ui::input::Mouse(bar, ui::MessageType::MouseUp, ui::MouseButton::Right, at);
  EXPECT_EQ(menus, 0);

  ui::input::Mouse(bar, ui::MessageType::MouseMove, ui::MouseButton::Left, {print.left + 5, print.top + 5});
  EXPECT_EQ(bar.Highlighted(), 35000);
  const ui::Rect band = bar.FilterBand();
  ASSERT_FALSE(band.IsEmpty());
  // Makes sure the point is not on a button. Only then does a highlight that stays on 35000 come
  // from the band's rule and not from an ordinary hit.
  ASSERT_EQ(bar.HitTest({print.left + 5, band.top}), 0);  // no button there
  ui::input::Mouse(bar, ui::MessageType::MouseMove, ui::MouseButton::Left, {print.left + 5, band.top});
  // A rectangle's bottom is exclusive, so this is the band's last row; the first was tried just
  // before.
  ui::input::Mouse(bar, ui::MessageType::MouseMove, ui::MouseButton::Left, {print.left + 5, band.bottom - 1});
  EXPECT_EQ(bar.Highlighted(), 35000);
  ui::input::Mouse(bar, ui::MessageType::MouseMove, ui::MouseButton::Left, {print.left + 5, print.top - 1});
  EXPECT_EQ(bar.Highlighted(), 0);  // above the buttons, outside the band
  // Lights the button again, so that ResetHover has something to clear; the move above had already
  // put the highlight out.
  ui::input::Mouse(bar, ui::MessageType::MouseMove, ui::MouseButton::Left, {print.left + 5, print.top + 5});
  bar.ResetHover();
  EXPECT_EQ(bar.Highlighted(), 0);
}

// ----- parameter bar

struct ParamCase {
  const char* name;
  friend void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(__POC_PRINT_PARAM&)> setup;
  // Gets the record as well as the bar, because several rules show up as switches that the build
  // has cleared.
  std::function<void(CVUToolBar&, __POC_PRINT_PARAM&)> check;
};

class ParameterTable : public BarsTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(ParameterTable, ElementsAndRules) {
  GetParam().setup(param_);
  CVUToolBar& bar = ParameterBar();
  GetParam().check(bar, param_);
}

// For panes a case expects to be there. If one is missing it throws, which GoogleTest reports as a
// failure of that case, where following a null pointer would end the whole run. To check that a
// pane is absent, call FindPane directly.
ui::Pane& Pane(CVUToolBar& bar, int id) {
  ui::Pane* p = bar.FindPane(id);
  if (p == nullptr) throw std::runtime_error("no pane " + std::to_string(id));
  return *p;
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, ParameterTable,
    ::testing::Values(
        ParamCase{"PlainInOrder",
                  [](auto& p) {
                    // Shown with two decimals: 12.345 becomes 12.35.
                    p.dbXMarginWidth = 12.345;
                    p.wXPrintSpeedIndex = 1;
                    // One field feeds two panes: 2 gives the label 36014 its text and selects the
                    // third entry of the list 36010.
                    p.nDirectionMode = 2;
                  },
                  [](CVUToolBar& bar, auto&) {
                    // The ids are in bar order, not in number order: 36013 stands between 36000
                    // and 36001. ElementsAre fixes the order and also rules out extra panes.
                    EXPECT_THAT(Ids(bar), ElementsAre(36000, 36013, 36001, 36002, 36004, 36014, 36005, 36006,
                                                      36008, 36015, 36009, 36016, 36010));
                    ui::Pane& margin = Pane(bar, 36000);
                    EXPECT_EQ(margin.kind, ui::PaneKind::LabeledEdit);
                    EXPECT_EQ(margin.label, "白边:");
                    EXPECT_EQ(margin.editText, "12.35");
                    EXPECT_EQ(margin.editWidth, 50);
                    EXPECT_EQ(Pane(bar, 36002).label, "");
                    EXPECT_EQ(Pane(bar, 36014).text, "双向");
                    EXPECT_EQ(Pane(bar, 36013).textColor, ui::kBlack);
                    EXPECT_THAT(Pane(bar, 36009).items, ElementsAre("低速打印", "中速打印", "高速打印"));
                    EXPECT_EQ(Pane(bar, 36009).selection, 1);
                    EXPECT_EQ(Pane(bar, 36009).width, 58);
                    EXPECT_THAT(Pane(bar, 36010).items, ElementsAre("单向向左", "单向向右", "双向打印"));
                    EXPECT_EQ(Pane(bar, 36010).selection, 2);
                    EXPECT_EQ(bar.Gradient(), true);
                    EXPECT_EQ(bar.StartColor(), ui::kWhite);
                    EXPECT_EQ(bar.EndColor(), (ui::Color{245, 245, 245}));
                  }},
        ParamCase{"SeamlessRemovesQueuePrintAndClearsBothSwitches",
                  [](auto& p) {
                    // Seamless feathering wins over queue printing. Both queue switches are set
                    // first so that the test can see them being cleared, the show switch included.
                    p.bSeamlessEclosionEnable = 1;
                    p.bQueuePrintShowEnable = 1;
                    p.bQueuePrintEnable = 1;
                  },
                  [](CVUToolBar& bar, auto& p) {
                    EXPECT_EQ(bar.FindPane(36025), nullptr);
                    EXPECT_EQ(p.bQueuePrintShowEnable, 0);
                    EXPECT_EQ(p.bQueuePrintEnable, 0);
                  }},
        ParamCase{"QueuePrintShownKeepsItsSwitch",
                  [](auto& p) {
                    p.bQueuePrintShowEnable = 1;
                    // The counterpart of the case above: while the check box is shown, the stored
                    // choice survives the build.
                    p.bQueuePrintEnable = 1;
                  },
                  [](CVUToolBar& bar, auto& p) {
                    EXPECT_EQ(Pane(bar, 36025).kind, ui::PaneKind::CheckBox);
                    EXPECT_EQ(Pane(bar, 36025).text, "列印");
                    EXPECT_EQ(p.bQueuePrintEnable, 1);
                  }},
        ParamCase{"QueuePrintHiddenClearsItsSwitch", [](auto& p) { p.bQueuePrintEnable = 1; },
                  [](CVUToolBar&, auto& p) { EXPECT_EQ(p.bQueuePrintEnable, 0); }},
        ParamCase{"YMarginHiddenClearsItsSwitch", [](auto& p) { p.bYMarginWidthEnable = 1; },
                  [](CVUToolBar& bar, auto& p) {
                    EXPECT_EQ(p.bYMarginWidthEnable, 0);
                    EXPECT_EQ(bar.FindPane(36018), nullptr);
                    EXPECT_EQ(bar.FindPane(36017), nullptr);
                  }},
        ParamCase{"YMarginShown",
                  [](auto& p) {
                    p.bYMarginWidthShowEnable = 1;
                    // Set together with the show switch, so it has to stay 1. In the case before,
                    // the show switch is missing and the same value is cleared.
                    p.bYMarginWidthEnable = 1;
                    p.dbYMarginWidth = 3;
                  },
                  [](CVUToolBar& bar, auto& p) {
                    EXPECT_EQ(p.bYMarginWidthEnable, 1);
                    EXPECT_EQ(Pane(bar, 36018).text, "Y白边");
                    EXPECT_EQ(Pane(bar, 36017).editText, "3.00");
                    // The check box and its edit go straight after the first pane, at positions 1
                    // and 2, and not at the end of the bar.
                    EXPECT_EQ(Ids(bar)[1], 36018);
                    EXPECT_EQ(Ids(bar)[2], 36017);
                  }},
        ParamCase{"WhiteInkHiddenClearsItsSwitch", [](auto& p) { p.bWhiteInkEnable = 1; },
                  [](CVUToolBar& bar, auto& p) {
                    EXPECT_EQ(p.bWhiteInkEnable, 0);
                    EXPECT_EQ(bar.FindPane(36021), nullptr);
                  }},
        ParamCase{"WhiteInkShownSelectsItsSwitch",
                  [](auto& p) {
                    p.bWhiteInkCtrlShowEnable = 1;
                    // The switch doubles as the list index: 1 selects the second entry. If the
                    // show switch were off, the build would set it to 0 as in the case above.
                    p.bWhiteInkEnable = 1;
                  },
                  [](CVUToolBar& bar, auto&) {
                    EXPECT_EQ(Pane(bar, 36022).text, "白墨");
                    EXPECT_THAT(Pane(bar, 36021).items, ElementsAre("关闭", "开启"));
                    EXPECT_EQ(Pane(bar, 36021).selection, 1);
                  }},
        ParamCase{"MoisturisingListCarriesItemData", [](auto& p) { p.bNozzleMoisturizerCtrlShowEnable = 1; },
                  [](CVUToolBar& bar, auto&) {
                    EXPECT_EQ(Pane(bar, 36024).selection, 0);
                    // The item data equals the index for both entries.
                    EXPECT_EQ(bar.ItemData(36024, 0), 0);
                    EXPECT_EQ(bar.ItemData(36024, 1), 1);
                  }},
        ParamCase{"TypeSeventeenRotaryGroup",
                  [](auto& p) {
                    p.nSpecialPrinterType = 17;
                    // The circumference is 50.8 times pi, about 159.593, shown as 159.59. With the
                    // precision of 1000 the same diameter gives 1570 counts, the figure
                    // GratingCounts is tested for below.
                    p.stSignalPrintParam17.dbObjectDiameter = 50.8;
                    p.dwXUseGratingPrecision = 1000;
                    p.stSignalPrintParam17.dbConeMinDiameter = 20;
                    p.stSignalPrintParam17.dbConeHeight = 80.5;
                  },
                  [](CVUToolBar& bar, auto&) {
                    EXPECT_EQ(Pane(bar, 36039).editText, "50.80");
                    EXPECT_EQ(Pane(bar, 36040).editText, "159.59");
                    EXPECT_EQ(Pane(bar, 36041).editText, "1570");
                    EXPECT_EQ(Pane(bar, 36041).label, "光栅:");
                    EXPECT_EQ(Pane(bar, 36044).text, "圆锥打印");
                    EXPECT_EQ(Pane(bar, 36042).editText, "20.00");
                    EXPECT_EQ(Pane(bar, 36043).editText, "80.50");
                    // Type 17 does without these panes, which the plain bar has; 36010, the
                    // direction list, is one of them.
                    for (const int absent : {36014, 36005, 36006, 36008, 36016, 36010})
                      EXPECT_EQ(bar.FindPane(absent), nullptr) << absent;
                  }},
        ParamCase{"TypeEighteenListsTwoDirections", [](auto& p) { p.nSpecialPrinterType = 18; },
                  [](CVUToolBar& bar, auto&) {
                    // The plain bar's third entry, printing in both directions, is left out for
                    // this type.
                    EXPECT_THAT(Pane(bar, 36010).items, ElementsAre("单向向左", "单向向右"));
                  }},
        ParamCase{"TypeSixStencilGroup",
                  [](auto& p) {
                    p.nSpecialPrinterType = 6;
                    // The two records hold different numbers on purpose, 2 here and 1 in the
                    // other, so the selection shows which one was read. Type 6 takes this one.
                    p.stSignalPrintParam.nSelectStencil = 2;
                    p.stSignalPrintParam8.nSelectStencil = 1;
                  },
                  [](CVUToolBar& bar, auto&) {
                    const std::vector<int> ids = Ids(bar);
                    // The group closes the bar, so the last three ids are compared, whatever
                    // stands before them.
                    EXPECT_THAT(std::vector<int>(ids.end() - 3, ids.end()), ElementsAre(36034, 36035, 36036));
                    EXPECT_THAT(Pane(bar, 36035).items, ElementsAre("小", "中", "大", "特大"));
                    EXPECT_EQ(Pane(bar, 36035).selection, 2);
                  }},
        ParamCase{"TypeEightStencilOnlyInStencilMode", [](auto& p) { p.nSpecialPrinterType = 8; },
                  [](CVUToolBar& bar, auto&) {
                    // Type 8 alone does not bring the stencil list; it needs bOpenStencilMode,
                    // which the next case sets. The motor list is there without it.
                    EXPECT_EQ(bar.FindPane(36035), nullptr);
                    EXPECT_THAT(Pane(bar, 36029).items, ElementsAre("Y1马达", "Y2马达"));
                  }},
        ParamCase{"TypeEightStencilMode",
                  [](auto& p) {
                    p.nSpecialPrinterType = 8;
                    p.stSignalPrintParam8.bOpenStencilMode = 1;
                    p.stSignalPrintParam.nSelectStencil = 2;
                    // Type 8 reads its selection from this record and must show 3. The 2 in the
                    // other record would show up if type 6's source were used.
                    p.stSignalPrintParam8.nSelectStencil = 3;
                  },
                  [](CVUToolBar& bar, auto&) { EXPECT_EQ(Pane(bar, 36035).selection, 3); }},
        ParamCase{"BottleAndDrying",
                  [](auto& p) {
                    p.nSpecialPrinterType = 14;
                    // Used directly as the index of the Y mode list, so 2 selects its third entry.
                    p.wCylinderYPrintDirection = 2;
                  },
                  [](CVUToolBar& bar, auto&) {
                    EXPECT_EQ(Pane(bar, 36037).text, "酒瓶");
                    EXPECT_EQ(Pane(bar, 36026).text, "Y模式");
                    EXPECT_EQ(Pane(bar, 36027).selection, 2);
                  }},
        ParamCase{"MediaWidthAndThickness",
                  [](auto& p) {
                    p.bTestPaperWidth = 1;
                    p.uiTestPaperLeft = 100;
                    p.uiTestPaperRight = 400;
                    p.nLiftingMode = 1;
                    p.dbZMarginWidth = 2.5;
                  },
                  [](CVUToolBar& bar, auto&) {
                    // The pane shows left minus right: 100 - 400 = -300. The sign is kept, with no
                    // absolute value taken.
                    EXPECT_EQ(Pane(bar, 36032).editText, "-300");
                    EXPECT_EQ(Pane(bar, 36033).text, "纸宽:");
                    EXPECT_EQ(Pane(bar, 36019).label, "材料厚度:");
                    // The thickness comes from dbZMarginWidth, again with two decimals.
                    EXPECT_EQ(Pane(bar, 36019).editText, "2.50");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GratingCounts, AValueOutsideThirtyTwoBitsOrNotANumberShowsZero) {
  EXPECT_EQ(lumvexbars::GratingCounts(50.8, 1000), 1570);
  EXPECT_EQ(lumvexbars::GratingCounts(-50.8, 1000), -1570);  // cut toward zero
  // The result would not fit in 32 bits. Converting such a double to an int is undefined in C++,
  // and so is converting a NaN or an infinity, so all three must be caught beforehand and give 0.
  EXPECT_EQ(lumvexbars::GratingCounts(1e12, 1000), 0);
  EXPECT_EQ(lumvexbars::GratingCounts(std::numeric_limits<double>::quiet_NaN(), 1000), 0);
  EXPECT_EQ(lumvexbars::GratingCounts(std::numeric_limits<double>::infinity(), 1000), 0);
}

// ----- status and error bars

TEST(ParseColorText, EachPartsLeadingDigitsLowEightBits) {
  // With three parts they are red, green and blue, and a fourth is ignored. With two, red is 0 and
  // they are green and blue. A single one is used for both green and blue. Of each number the low
  // eight bits count: 300 gives 44, 256 gives 0 and 257 gives 1. A part that does not start with a
  // digit, such as x or -5, gives 0.
  const std::pair<const char*, ui::Color> cases[] = {
      {"200", {0, 200, 200}},
      {"1,2", {0, 1, 2}},
      {"7,8,9x", {7, 8, 9}},
      {"255,255,255", ui::kWhite},
      {"300,256,257", {44, 0, 1}},
      {"99999999999,0,0", {255, 0, 0}},
      {"", {0, 0, 0}},
      {"x,-5,9", {0, 0, 9}},
      {"1,2,3,4", {1, 2, 3}},
  };
  for (const auto& [text, color] : cases)
    EXPECT_EQ(lumvexbars::ColorOf(CMainFrame::ParseColorText(text)), color) << text;
  // The number has red in its low byte: 1 + 2 * 256 + 3 * 65536 is 0x030201.
  EXPECT_EQ(CMainFrame::ParseColorText("1,2,3"), 0x030201u);
}

TEST_F(BarsTest, StatusBarPanesWithTheBuiltInInkSetWhenThereIsNoFile) {
  // No config/SISC.ini is written in this test, so the builder reports 0 for the file and uses its
  // own nine inks.
  param_.nInkStatusCtrlShowMode = 2;
  CVUToolBar& bar = StatusBar();
  EXPECT_EQ(inkFileLoaded_, 0);
  EXPECT_EQ(inkPaneCount_, 9);
  EXPECT_THAT(Ids(bar), ElementsAre(35018, 35016, 35017, 35019, 35020, 35021, 35022, 35023, 35024, 35025,
                                    35026, 35027, 35028, 34003));
  EXPECT_EQ(bar.FindPane(35018)->text, "打印机:脱机:");
  EXPECT_EQ(bar.FindPane(35016)->text, "x:0mm");
  EXPECT_EQ(bar.FindPane(35017)->text, "闪喷: 关");
  EXPECT_EQ(bar.FindPane(35019)->text, "墨盒状态");
  EXPECT_EQ(bar.FindPane(34003)->text, "错误信息");
  // The ink heading and the error pane sit on the right side of the bar, the flash pane does not.
  EXPECT_TRUE(bar.FindPane(35019)->right && bar.FindPane(34003)->right && !bar.FindPane(35017)->right);
  std::string names;
  // Ink panes have consecutive ids from 35020. Joining the names checks all nine and their order
  // in one comparison.
  for (int id = 35020; id <= 35028; ++id) names += bar.FindInkPane(id)->Name() + " ";
  EXPECT_EQ(names, "C M Y K LC LM LY LK W ");
  EXPECT_EQ(bar.FindInkPane(35023)->BackColor(), ui::kBlack);
  EXPECT_EQ(bar.FindInkPane(35023)->TextColor(), ui::kWhite);
  EXPECT_EQ(bar.FindInkPane(35020)->BackColor(), (ui::Color{0, 174, 239}));
  // In the built-in set the first pane has channel 1. Panes read from a file count from 0 instead,
  // as the file test below shows.
  EXPECT_EQ(bar.FindInkPane(35020)->Channel(), 1);
  EXPECT_EQ(bar.Gradient(), true);
  EXPECT_EQ(bar.StartColor(), (ui::Color{240, 240, 240}));
  EXPECT_EQ(bar.EndColor(), ui::kWhite);
}

struct InkFileCase {
  const char* name;
  friend void PrintTo(const InkFileCase& c, std::ostream* os) { *os << c.name; }
  const char* file;
  // The number of ink panes expected, which can differ from the number written in the file.
  int panes;
};

class InkFile : public BarsTest, public ::testing::WithParamInterface<InkFileCase> {};

TEST_P(InkFile, TheCountIsTakenAtMostNine) {
  // Together with the file this selects panes from config/SISC.ini; the loaded flag must then be 1
  // even if the count ends up as zero.
  param_.nInkStatusCtrlShowMode = 1;
  folder_.Write("config/SISC.ini", GetParam().file);
  CVUToolBar& bar = StatusBar();
  EXPECT_EQ(inkFileLoaded_, 1);
  EXPECT_EQ(inkPaneCount_, GetParam().panes);
  // The heading stays even with no ink pane under it.
  EXPECT_NE(bar.FindPane(35019), nullptr);
  // Tries all nine possible ids: those below the count must exist and the rest must not. With a
  // count of 8, 35027 is there and 35028 is not.
  for (int n = 0; n < 9; ++n) EXPECT_EQ(bar.FindInkPane(35020 + n) != nullptr, n < GetParam().panes) << n;
  EXPECT_EQ(Ids(bar).back(), 34003);
}

// The count is held between 0 and 9: 12 becomes 9 and -3 becomes 0. A file without the key gives
// 8, one fewer than the built-in set.
INSTANTIATE_TEST_SUITE_P(Counts, InkFile,
                         ::testing::Values(InkFileCase{"Twelve", "[INK_STATUS]\nnInkStatusCount=12\n", 9},
                                           InkFileCase{"Zero", "[INK_STATUS]\nnInkStatusCount=0\n", 0},
                                           InkFileCase{"Negative", "[INK_STATUS]\nnInkStatusCount=-3\n", 0},
                                           InkFileCase{"MissingKey", "[INK_STATUS]\n", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarsTest, InkPanesFromTheFileTakeTheirNamesAndColoursWithDefaultsForMissingKeys) {
  param_.nInkStatusCtrlShowMode = 1;
  // Three panes with fewer and fewer keys: the first has all of them, the second lacks its text
  // colour, the third has none.
  folder_.Write("config/SISC.ini",
                "[INK_STATUS]\nnInkStatusCount=3\nInkStatus_Name_0=Cy\nInkStatus_Bk_Color_0=200\n"
                "InkStatus_Text_Color_0=1,2\nInkStatus_Name_1=Ma\nInkStatus_Bk_Color_1=7,8,9x\n");
  CVUToolBar& bar = StatusBar();
  const CStatusBarInkStatusPane& c = *bar.FindInkPane(35020);
  EXPECT_EQ(c.Name(), "Cy");
  // Colours follow the short forms of ParseColorText: 200 alone fills green and blue, and 1,2
  // leaves red at 0.
  EXPECT_EQ(c.BackColor(), (ui::Color{0, 200, 200}));
  EXPECT_EQ(c.TextColor(), (ui::Color{0, 1, 2}));
  EXPECT_EQ(c.Channel(), 0);
  EXPECT_EQ(bar.FindInkPane(35021)->BackColor(), (ui::Color{7, 8, 9}));
  EXPECT_EQ(bar.FindInkPane(35021)->TextColor(), ui::kWhite);
  EXPECT_EQ(bar.FindInkPane(35022)->Name(), "");
  // A missing background gives black and a missing text colour gives white, so a pane with no keys
  // still has readable colours.
  EXPECT_EQ(bar.FindInkPane(35022)->BackColor(), ui::kBlack);
  EXPECT_EQ(bar.FindInkPane(35022)->Channel(), 2);
}

TEST_F(BarsTest, ModeZeroHasNoInkPanesAndALiftingMachineShowsAllAxes) {
  param_.nLiftingMode = 1;
  // The file asks for four panes, so their absence, heading included, comes from the mode and not
  // from a missing file.
  folder_.Write("config/SISC.ini", "[INK_STATUS]\nnInkStatusCount=4\n");
  CVUToolBar& bar = StatusBar();
  EXPECT_THAT(Ids(bar), ElementsAre(35018, 35016, 35017, 34003));
  EXPECT_EQ(inkPaneCount_, 0);
  EXPECT_EQ(bar.FindPane(35016)->text, "x:0mm y:0mm z:0mm");
}

TEST_F(BarsTest, TheErrorBarStartsWithAnEmptyMessageAndTheStatusSectionsButtonTexts) {
  // The same key stands in two sections with different texts, so the result shows which section is
  // read. The other two buttons have no key and keep their built-in texts.
  UseLanguage(
      "[PRINTER_STATUSBAR]\nIDC_BTN_ERROR_NEXT = Next\n[ERROR_STATUSBAR]\nIDC_BTN_ERROR_NEXT = not yet\n");
  CVUToolBar& bar = ErrorBar();
  // The message area is already switched on but empty, so a later text needs nothing more than
  // SetMessage.
  EXPECT_TRUE(bar.MessageShown());
  EXPECT_EQ(bar.Message(), "");
  EXPECT_THAT(Ids(bar), ElementsAre(34001, 34002, 34004));
  EXPECT_EQ(bar.FindPane(34001)->text, "前一条");
  EXPECT_EQ(bar.FindPane(34002)->text, "Next");
  EXPECT_EQ(bar.FindPane(34004)->text, "关闭");
  EXPECT_TRUE(bar.FindPane(34004)->right);
}

// ----- renderings

class Rendering : public BarsTest {
 protected:
  // A bar without any builder: colours stay at the defaults of the class, and the font is the one
  // the tests measure with.
  CVUToolBar& Bar() {
    auto& bar = host_.AddBar<CVUToolBar>(59393, true);
    bar.SetFont(font_);
    return bar;
  }
  // Right and bottom are exclusive, so {0, 0, w, 1} is exactly the first row. A count equal to the
  // area means the rectangle is filled with that one colour.
  static int Count(const ui::Image& img, const ui::Rect& r, ui::Color c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += img.Pixel(x, y) == c;
    return n;
  }
  // Gives -1 if the colour does not occur, which fails a lower bound rather than passing
  // unnoticed.
  static int RightmostOf(const ui::Image& img, ui::Color c) {
    int right = -1;
    for (int y = 0; y < img.Height(); ++y)
      for (int x = 0; x < img.Width(); ++x)
        if (img.Pixel(x, y) == c) right = std::max(right, x);
    return right;
  }
};

TEST_F(Rendering, AnUntouchedBarFillsItsColourUnderTheTwoBorderRows) {
  CVUToolBar& bar = Bar();
  const ui::Image img = ui::Headless::Render(bar);
  ASSERT_EQ(img.Height(), ui::StatusBar::kHeight);
  const int w = img.Width();
  // Row 0 is the darker border line and row 1 the lighter one; the fill starts at row 2.
  EXPECT_EQ(Count(img, {0, 0, w, 1}, {150, 150, 150}), w);
  EXPECT_EQ(Count(img, {0, 1, w, 2}, {247, 247, 247}), w);
  EXPECT_EQ(Count(img, {0, 2, w, img.Height()}, {212, 208, 200}), w * (img.Height() - 2));
  // A gradient runs from its start colour at the top to its end colour at the bottom.
  bar.SetBackColors(true, {240, 240, 240}, ui::kWhite);
  const ui::Image shaded = ui::Headless::Render(bar);
  // Row 2 is the first one below the borders. It may already be a step past 240, so the test asks
  // for at least 240 and for a brighter row halfway down.
  EXPECT_GT(shaded.Pixel(5, 2).r, 239);
  EXPECT_LT(shaded.Pixel(5, 2).r, shaded.Pixel(5, img.Height() / 2).r);
  EXPECT_EQ(shaded.Pixel(5, img.Height() - 1), ui::kWhite);
}

TEST_F(Rendering, TheMessageIsRightAlignedToTheMiddleAndALongOneRunsPastTheLeftEdge) {
  CVUToolBar& bar = Bar();
  const ui::Image plain = ui::Headless::Render(bar);
  bar.ShowMessage(true);
  bar.SetMessage("");
  // An empty message must leave the picture exactly as it was before messages were switched on.
  EXPECT_TRUE(ui::Headless::Render(bar) == plain);

  const int w = bar.ClientRect().Width();
  const std::string shortText = "Error 10030";
  const int shortWidth = ui::MeasureText(font_, shortText).cx;
  bar.SetMessage(shortText);
  ui::Image img = ui::Headless::Render(bar);
  const int right = RightmostOf(img, CVUToolBar::kMessageColor);
  EXPECT_LT(right, (w + shortWidth) / 2);
  // The text's box ends at (w + width) / 2, exclusive. In a bar of 1000 with a text of 60 that is
  // 530, so the last coloured pixel must lie between 524 and 529. The few pixels of slack allow
  // for blank space after the last glyph.
  EXPECT_GE(right, (w + shortWidth) / 2 - 6);
  EXPECT_EQ(Count(img, {0, 0, w, 4}, CVUToolBar::kMessageColor), 0);  // its top is 4 pixels down

  // A text twice as wide as the bar would reach from -w/2 to 3w/2, so it has to show at both
  // edges.
  std::string longText;
  while (ui::MeasureText(font_, longText).cx < 2 * w) longText += "W10030 ";
  bar.SetMessage(longText);
  img = ui::Headless::Render(bar);
  // Its right end, (w + width) / 2, lies beyond the bar too: cut at both edges.
  EXPECT_GT(Count(img, {0, 0, 3, img.Height()}, CVUToolBar::kMessageColor), 0);
  EXPECT_GT(Count(img, {w - 3, 0, w, img.Height()}, CVUToolBar::kMessageColor), 0);
}

TEST_F(Rendering, InkPanesShowValidNormalLackingAndNotValid) {
  CVUToolBar& bar = Bar();
  // The text colour differs from black and from the background, so a pixel count can tell a valid
  // pane's name from the black name of an invalid one.
  const ui::Color cyan{0, 174, 239}, text{10, 20, 30};
  CStatusBarInkStatusPane& ink =
      bar.AddInkPane(std::make_unique<CStatusBarInkStatusPane>(35020, "C", true, 1, cyan, text), true);
  const ui::Rect cell = *bar.PaneRect(35020);
  EXPECT_EQ(cell.Width(), CStatusBarInkStatusPane::kWidth);
  // Two pixels in from each side leave out the outer margin and the frame, so only the background
  // and the letters are counted.
  const ui::Rect inside = cell.Deflate(2);
  const auto render = [&] { return ui::Headless::Render(bar); };
  const auto text_of = [&] { return bar.FindPane(35020)->text; };

  ui::Image img = render();  // not served yet
  EXPECT_EQ(Count(img, inside, cyan), 0);
  EXPECT_GT(Count(img, inside, ui::kBlack), 0);  // the name
  // The difference is the ring one pixel wide between the two rectangles. For a cell of 50 by 20
  // it is 48 * 18 - 46 * 16 = 128, the same as 2 * 48 + 2 * 16.
  EXPECT_EQ(Count(img, cell.Deflate(1), ui::kBlack) - Count(img, inside, ui::kBlack),
            2 * (cell.Width() - 2) + 2 * (cell.Height() - 4));  // the frame
  EXPECT_EQ(text_of(), "C :Invalid");

  ink.SetValid(true);
  ink.SetState(1);
  img = render();
  EXPECT_GT(Count(img, inside, text), 0);
  // The two colours add up to the whole area, so the letters are drawn without blended edge
  // pixels.
  EXPECT_EQ(Count(img, inside, cyan) + Count(img, inside, text), inside.Width() * inside.Height());
  EXPECT_EQ(text_of(), "CNormal");

  // State 0 means the ink is lacking. The pane then alternates between bare colour and an E with
  // each ToggleBlink, starting with the bare colour.
  ink.SetState(0);
  img = render();
  EXPECT_EQ(Count(img, inside, cyan), inside.Width() * inside.Height());  // colour only
  EXPECT_EQ(text_of(), "C ink lack");
  ink.ToggleBlink();
  img = render();
  EXPECT_GT(Count(img, inside, text), 0);  // "E"
  const ui::Image e = img;
  // The blink phase is not turned back here: once the state is normal it must no longer matter.
  ink.SetState(1);
  EXPECT_FALSE(render() == e);  // the name, not the "E"
}

TEST_F(Rendering, LabelsNobodyServesAreDisabledButDrawnInTheirColour) {
  CVUToolBar& bar = Bar();
  bar.AddPane(CMFCRibbonStatusBarPaneEx::Make(36013, "Step:"));
  // Disables commands that have no handler, as for this label. The ASSERT below confirms it, since
  // otherwise the pixel checks would say nothing about a disabled pane.
  host_.UpdateCommandSources();
  ASSERT_FALSE(bar.FindPane(36013)->enabled);
  const ui::Image img = ui::Headless::Render(bar);
  const ui::Rect r = *bar.PaneRect(36013);
  // Black is the label's own text colour; the threshold asks for more than a few stray pixels, so
  // the text itself must be there.
  EXPECT_GT(Count(img, r, ui::kBlack), 10);
  EXPECT_GT(Count(img, r, {160, 160, 160}), 0);
}

}  // namespace barstest
