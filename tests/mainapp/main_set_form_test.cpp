// The settings view's tab strip over the recording plug-in behind the real binding: which tabs exist,
// the strict click ranges, the hover that follows the pointer on the timer, a task row's click, the
// language switch, and ShowMenu with every repaint.
#include "views_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainSetFormTest : public viewstest::ViewsTest {
 protected:
  CMainSetForm& Strip(int machineType) {
    param_->nSpecialPrinterType = machineType;
    CMainSetForm& set = *Row().set;
    Face().Render(set);  // the first erase applies the fonts and paints the strip
    Rec().calls.clear();
    return set;
  }
  void Click(CMainSetForm& set, ui::Point p) {
    ui::input::Mouse(set, ui::MessageType::MouseDown, ui::MouseButton::Left, p);
    ui::input::Mouse(set, ui::MessageType::MouseUp, ui::MouseButton::Left, p);
  }
};

TEST_F(MainSetFormTest, PagesAreMadeInTheViewBelowTheStrip) {
  param_->nSpecialPrinterType = 0;
  CMainSetForm& set = *Row().set;
  ASSERT_TRUE(set.HasPlugin());
  using quorltest::Ptr;
  EXPECT_THAT(Rec().calls,
              ElementsAre("1 CreatePages(" + Ptr(&set) + ",0," + Ptr(param_.get()) + "," + Ptr(&font_) +
                              ",0,40,600,500," + Ptr(&language_) + ",80,30,520,500)",
                          "6 SetHostCallback(0,0)"));
  EXPECT_EQ(set.TabRect(0), (ui::Rect{80, 0, 160, 40}));
  EXPECT_EQ(set.TabRect(2), (ui::Rect{240, 0, 320, 40}));
  EXPECT_TRUE(set.TabRect(3).IsEmpty());
  EXPECT_EQ(set.NormalCaption(1).Text(), "参数设置");  // built-in captions without a language file
  EXPECT_EQ(set.SelectedCaption(1).WindowRect(), (ui::Rect{160, 0, 240, 40}));
}

// Clicks on the strip: strict ranges on both axes, tab 3 only on machine type 16, and one repaint
// (one ShowMenu with the then selected tab) for every click, also one that selects nothing.
TEST_F(MainSetFormTest, ClicksSelectOnlyStrictlyInsideATab) {
  struct Case {
    int machineType;
    ui::Point at;
    int selected;  // after the click, starting from tab 1
  };
  for (const Case& c :
       {Case{0, {120, 20}, 0}, Case{0, {160, 20}, 1}, Case{0, {319, 39}, 2}, Case{0, {239, 39}, 1},
        Case{0, {240, 20}, 1}, Case{0, {120, 0}, 1}, Case{0, {120, 40}, 1}, Case{0, {350, 20}, 1},
        Case{0, {80, 20}, 1}, Case{16, {350, 20}, 3}, Case{16, {400, 20}, 1}}) {
    CMainSetForm& set = Strip(c.machineType);
    Click(set, {200, 20});
    ASSERT_EQ(set.SelectedTab(), 1);
    Rec().calls.clear();
    Click(set, c.at);
    EXPECT_EQ(set.SelectedTab(), c.selected) << c.machineType << " " << c.at.x << "," << c.at.y;
    EXPECT_THAT(Rec().calls, ElementsAre("5 ShowMenu(" + std::to_string(c.selected) + ")"));
    EXPECT_TRUE(set.SelectedCaption(c.selected).IsVisible());
    EXPECT_FALSE(set.NormalCaption(c.selected).IsVisible());
    EXPECT_EQ(set.SelectedCaption(c.selected).BkColor(), CMainSetForm::kSelectedBack);
    EXPECT_EQ(set.SelectedCaption(c.selected).TextColor(), CMainSetForm::kSelectedText);
    // Captions 1305 and 1306 show only on type 16.
    EXPECT_EQ(set.NormalCaption(3).IsVisible() || set.SelectedCaption(3).IsVisible(), c.machineType == 16);
  }
}

TEST_F(MainSetFormTest, HoverLeavesWithinOneTickAfterThePointerLeaves) {
  CMainSetForm& set = Strip(0);
  Face().MouseAt(set, ui::MessageType::MouseMove, {200, 20});
  EXPECT_EQ(set.HoveredTab(), 1);
  EXPECT_EQ(set.NormalCaption(1).BkColor(), CMainSetForm::kHoveredBack);
  EXPECT_EQ(set.NormalCaption(2).BkColor(), CMainSetForm::kOtherBack);
  // Half-open: the right edge of tab 1 is tab 2's.
  Face().MouseAt(set, ui::MessageType::MouseMove, {240, 20});
  EXPECT_EQ(set.HoveredTab(), 2);
  Face().MouseAt(set, ui::MessageType::MouseMove, {200, 39});
  EXPECT_EQ(set.HoveredTab(), 1);
  Rec().calls.clear();

  // The pointer leaves the view without a message: the next 200 ms tick finds it gone.
  Face().MovePointer(set, {300, 300});
  Face().AdvanceTime(CMainSetForm::kTabHoverPeriodMs);
  EXPECT_EQ(set.HoveredTab(), 0);
  EXPECT_EQ(set.NormalCaption(1).BkColor(), CMainSetForm::kOtherBack);
  EXPECT_THAT(Rec().calls, ElementsAre("5 ShowMenu(0)"));
  // Ticks that find nothing changed paint nothing.
  Face().AdvanceTime(5 * CMainSetForm::kTabHoverPeriodMs);
  EXPECT_THAT(Rec().calls, ElementsAre("5 ShowMenu(0)"));
}

TEST_F(MainSetFormTest, ARowClickBringsTheTaskTabFirst) {
  CMainSetForm& set = Strip(0);
  Click(set, {300, 20});
  ASSERT_EQ(set.SelectedTab(), 2);
  Rec().calls.clear();
  EXPECT_EQ(set.OnTaskClicked(0, 0), 1);  // the plug-in's slot has no result: done
  EXPECT_EQ(set.SelectedTab(), 0);
  EXPECT_EQ(set.HoveredTab(), 0);
  EXPECT_THAT(Rec().calls, ElementsAre("5 ShowMenu(0)", "11 NotifyTaskClicked(0)"));
  Rec().calls.clear();
  set.OnTaskClicked(0, 0);  // already in front: no repaint
  EXPECT_THAT(Rec().calls, ElementsAre("11 NotifyTaskClicked(0)"));
}

TEST_F(MainSetFormTest, ALanguageSwitchRecaptionsAndRefreshesThePages) {
  param_->nSpecialPrinterType = 16;
  CMainSetForm& set = *Row().set;
  EXPECT_EQ(set.NormalCaption(3).Text(), "特殊操作");
  UseLanguage(
      "[MAIN_SET_FORM]\nIDC_STATIC_MAIN_SET_ATTRIBUTE=Task\nIDC_STATIC_MAIN_SET_PARAM=Parameters\n"
      "IDC_STATIC_MAIN_SET_VOLTAGE=Heads\nIDC_STATIC_SPECIAL_OPERATION=Special\n");
  Rec().calls.clear();
  set.ApplyLanguage();
  for (int tab = 0; tab < 4; ++tab) EXPECT_EQ(set.NormalCaption(tab).Text(), set.SelectedCaption(tab).Text());
  EXPECT_EQ(set.NormalCaption(0).Text(), "Task");
  EXPECT_EQ(set.SelectedCaption(3).Text(), "Special");
  EXPECT_THAT(Rec().calls, ElementsAre("2 RefreshPages()"));
}

TEST_F(MainSetFormTest, TheViewDeletesThePluginObjectOnce) {
  Row();
  ASSERT_EQ(Rec().objects, 1);
  row_.reset();
  EXPECT_EQ(Rec().objects, 0);
  EXPECT_EQ(Rec().Calls(0).size(), 1u);
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

}  // namespace
