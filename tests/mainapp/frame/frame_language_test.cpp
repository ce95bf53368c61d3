// The language switch: the choice stored in lgcfg.cfg for the next start, and the re-labelling of the
// ribbon, the parameter, status and error bars the frame built at its start.
#include "frame_fixture.h"

namespace {

using frametest::FrameTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class LanguageTest : public FrameTest {
 protected:
  LanguageTest() {
    // The tests change the machine after the start, which the operator panel's thread reads: a
    // machine without the panel.
    SetMachine("nOpenPanelEnable", "0");
    folder_.Write(
        "Language/lg_enu.lgl",
        "[LANGUAGE_CONFIG]\nstrLanguageName = English\nstrLanguage = enu\n"
        "[TASK_ITEM_TOOL]\nIDC_BTN_STOP = Stop\nIDC_BTN_PAUSE = Pause\nIDC_BTN_CONTINUE = Continue\n"
        "IDC_BTN_X_REPOSITION = X home\nIDC_BTN_Y_REPOSITION = Y home\nIDC_CB_PRINT_SPEED_SLOW = "
        "Slow\nIDC_EDIT_LEAVE_ORIGIN_WIDTH = "
        "Margin:\n"
        "IDC_CB_NOZZLE_MOISTURIZER_OPEN = On\n"
        "[PRINTER_STATUSBAR]\nID_STATUSBAR_PRINTER_STATUS_LINK = Printer: linked\n"
        "IDC_BTN_ERROR_NEXT = not this one\nIDC_BTN_ERROR_SHOW = Errors\n"
        "[ERROR_STATUSBAR]\nIDC_BTN_ERROR_NEXT = Next\n"
        "[ERROR_INFORMATION]\nstrErrorCode = Code:\n");
  }
  // Marks the ribbon's buttons, to see which the switch re-labels.
  void MarkButtons() {
    for (auto& panel : Frame().m_pRibbon->Categories().at(0).panels)
      for (auto& item : panel.items) item.text = "orig";
  }
  std::string Button(int id) { return Frame().m_pRibbon->FindById(id, false)->text; }
  ui::Pane& Param(int id) { return *Frame().m_pParameterBar->FindPane(id); }
  std::string StoredLanguage() {
    CIniFile choice;
    choice.SetFileName((folder_ / "Language/lgcfg.cfg").string());
    choice.Load(0);
    return choice.GetString("CONFIG_CFG", "strLanguage", "<none>");
  }
};

TEST_F(LanguageTest, ASwitchRelabelsEveryGroupStoresTheCodeAndTheNextStartUsesIt) {
  SetMachine("bNozzleMoisturizerCtrlShowEnable", "1");
  ASSERT_TRUE(Start());
  ASSERT_EQ(Config().nLiftingMode, 0);
  MarkButtons();
  Config().wXPrintSpeedIndex = 2;
  Config().nDirectionMode = 0;
  Frame().m_pParameterBar->FindPane(36009)->selection = 0;
  Frame().m_pParameterBar->FindPane(36024)->selection = 1;
  ViewCalls().Clear();
  Frame().OnLanguageSelected("English");

  std::ifstream lgcfg(folder_ / "Language/lgcfg.cfg");
  const std::string text((std::istreambuf_iterator<char>(lgcfg)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("strLanguage = enu\n"));
  EXPECT_EQ(Button(35000), "打印");  // the file lacks the key
  EXPECT_EQ(Button(35001), "Stop");
  EXPECT_EQ(Button(35002), "Pause");
  EXPECT_EQ(Frame().m_strContinueText, "Continue");
  EXPECT_EQ(Button(35011), "X home");
  EXPECT_EQ(Button(35012), "orig");  // only X home is re-labelled on a machine without a Z axis
  EXPECT_EQ(Param(36000).label, "Margin:");
  EXPECT_THAT(Param(36009).items, ElementsAre("Slow", "中速打印", "高速打印"));
  EXPECT_EQ(Param(36009).selection, 2);  // the configured speed, not the one shown before
  EXPECT_EQ(Param(36010).selection, 0);
  EXPECT_THAT(Param(36024).items, ElementsAre("关闭", "On"));
  EXPECT_EQ(Param(36024).selection, 1);  // kept
  EXPECT_EQ(Frame().m_pParameterBar->ItemData(36024, 1), 1);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "Printer: linked");
  EXPECT_EQ(PaneText(CMainFrame::ID_BTN_ERROR_SHOW), "Errors");
  EXPECT_EQ(Frame().m_pErrorBar->FindPane(CMainFrame::ID_BTN_ERROR_NEXT)->text, "Next");
  EXPECT_THAT(ViewCalls().All(),
              ElementsAre("TaskList::ApplyLanguage", "SetView::ApplyLanguage", "StatusView::ApplyLanguage"));
  // The error labels keep the start-up language.
  EXPECT_EQ(Frame().m_ErrorShowList.m_strCodeLabel, "错误代码:");

  frame_.reset();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().m_strLanguage, "enu");
  EXPECT_THAT(Frame().m_LanguageIniFile.FileName(), ::testing::EndsWith("Language/lg_enu.lgl"));
  EXPECT_EQ(Frame().m_ErrorShowList.m_strCodeLabel, "Code:");
  // At a start the error bar's buttons read the status bar's section.
  EXPECT_EQ(Frame().m_pErrorBar->FindPane(CMainFrame::ID_BTN_ERROR_NEXT)->text, "not this one");
  EXPECT_EQ(Button(35001), "Stop");
}

TEST_F(LanguageTest, WhileOfflineThePositionPaneAsksForTheLinkAndTypeEighteenKeepsTwoDirections) {
  ASSERT_TRUE(Start(false));
  Config().nSpecialPrinterType = 18;
  Frame().OnLanguageSelected("English");
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_POSITION), "小车位置:9999mm");
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:脱机");
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_FLASH_JET), "闪喷: 关");
  EXPECT_THAT(Param(36010).items, ElementsAre("单向向左", "单向向右"));
}

TEST_F(LanguageTest, AnUnknownNameChangesNothingAndAnUnsafeCodeFallsBack) {
  ASSERT_TRUE(Start(false));
  MarkButtons();
  Frame().OnLanguageSelected("Klingon");
  EXPECT_EQ(StoredLanguage(), "chs");
  EXPECT_EQ(Button(35001), "orig");

  folder_.Write("Language/lg_bad.lgl",
                "[LANGUAGE_CONFIG]\nstrLanguageName = Bad\nstrLanguage = ../../etc/x\n");
  Frame().OnLanguageSelected("Bad");
  EXPECT_EQ(StoredLanguage(), "chs");
  EXPECT_EQ(Frame().m_strLanguage, "chs");
  EXPECT_THAT(Frame().m_LanguageIniFile.FileName(), ::testing::EndsWith("Language/lg_chs.lgl"));
  EXPECT_EQ(Button(35001), "停止");
}

struct RibbonCase {
  const char* name;
  friend void PrintTo(const RibbonCase& c, std::ostream* os) { *os << c.name; }
  int machine;
  int lifting;
  std::vector<int> relabelled;  // of 35009 to 35013
};

class RibbonByMachine : public LanguageTest, public ::testing::WithParamInterface<RibbonCase> {};

TEST_P(RibbonByMachine, OnlyTheMachinesButtonsAreRelabelled) {
  // Every button of the table exists; the configuration the switch reads is changed afterwards.
  SetConfig("PARAMS_MOVEMENT", "nLiftingMode", "1");
  SetConfig("PARAMS_MOVEMENT", "nAltimetryShowEnable", "1");
  ASSERT_TRUE(Start(false));
  MarkButtons();
  Config().nSpecialPrinterType = GetParam().machine;
  Config().nLiftingMode = GetParam().lifting;
  Config().nAltimetryShowEnable = 0;
  Frame().OnLanguageSelected("English");
  std::vector<int> relabelled;
  for (int id = 35009; id <= 35013; ++id)
    if (Button(id) != "orig") relabelled.push_back(id);
  EXPECT_EQ(relabelled, GetParam().relabelled);
  EXPECT_EQ(Button(35029), "orig");
}

INSTANTIATE_TEST_SUITE_P(Machines, RibbonByMachine,
                         ::testing::Values(RibbonCase{"NoZAxis", 0, 0, {35011}},
                                           RibbonCase{"ZAxis", 0, 1, {35009, 35010, 35011, 35012, 35013}},
                                           RibbonCase{"LiftingThree", 0, 3, {35011, 35012}},
                                           RibbonCase{"TypeOne", 1, 2, {35011, 35012}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
