// The main window's menu buttons and machine commands on the simulated board: the cleaning and test
// menus by the usable head count (re-labelled, at the pointer), the spitting toggle's moves around the
// spitting switch, height measuring and the advanced settings behind the engineer password.
#include "drive/board_record.h"
#include "mainapp/frame/lumvex_app.h"
#include "settings_views.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class MenusTest : public frametest::FrameTest {
 protected:
  MenusTest() {
    views = std::make_shared<frametest::SettingsViews>();
    views_ = views;
    CLumvexApp().PreLoadState();  // the application's context menus
  }
  // A new frame on a changed configuration file (the old frame writes its own back as it goes).
  bool Restart(const char* section, const char* key, const char* value, bool connect = true) {
    frame_.reset();
    SetConfig(section, key, value);
    return Start(connect);
  }
  // The items of a shown menu as "id:text" (a popup as "[text]" before its items).
  static std::vector<std::string> Items(const ui::Menu& menu) {
    std::vector<std::string> out;
    for (const ui::MenuItem& i : menu.Items()) {
      if (i.popup) {
        out.push_back("[" + i.text + "]");
        for (const std::string& sub : Items(*i.popup)) out.push_back(sub);
      } else {
        out.push_back(std::to_string(i.id) + ":" + i.text);
      }
    }
    return out;
  }
  std::size_t MenusShown() { return Face().Menus().size(); }
  std::shared_ptr<frametest::SettingsViews> views;
};

// 24 heads: menu 365 with four heads and "all" in both depths, texts from the language file, at the
// pointer, kept re-labelled; 16 heads: menu 329; 8: menu 330, whose items clean head 0; 12: no menu.
TEST_F(MenusTest, TheCleaningButtonOpensTheMenuOfTheHeadCount) {
  WriteKey(folder_ / "Language" / "lg_chs.lgl", "TASK_ITEM_TOOL", "ID_POP_CLEAN_ALL_HEAD", "All heads");
  WriteKey(folder_ / "Language" / "lg_chs.lgl", "TASK_ITEM_TOOL", "IDR_MENU_STRONG_CLEAN", "Strong");
  struct Case {
    const char* heads;
    std::vector<std::string> items;  // empty: no menu
    int menu;
  };
  const std::vector<Case> cases{
      {"24",
       {"[普通]", "32797:喷头1", "32799:喷头2", "32865:喷头3", "32866:喷头4", "32867:All heads", "[Strong]",
        "32803:喷头1", "32805:喷头2", "32868:喷头3", "32869:喷头4", "32870:All heads"},
       365},
      {"16",
       {"[普通]", "32797:喷头1", "32799:喷头2", "32801:双头", "[Strong]", "32803:喷头1", "32805:喷头2",
        "32807:双头"},
       329},
      {"8", {"32815:普通", "32816:Strong"}, 330},
      {"12", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heads);
    // Without the link a chosen cleaning only sets its status.
    ASSERT_TRUE(Restart("PARAM_NOZZLE_HEAD", "wUsableHeadNumber", c.heads, false));
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
    Frame().UpdateCommandSources();
    ui::Application::Current()->SetPointerPos({321, 123});
    const std::size_t before = MenusShown();
    if (c.items.empty()) {
      ASSERT_TRUE(Frame().ExecuteCommand(35003));
      EXPECT_EQ(MenusShown(), before);
      continue;
    }
    Face().AnswerMenu(c.menu == 330 ? 32816 : 0);
    ASSERT_TRUE(Frame().ExecuteCommand(35003));
    ASSERT_EQ(MenusShown(), before + 1);
    const ui::Headless::ShownMenu& shown = Face().Menus().back();
    EXPECT_EQ(Items(shown.menu), c.items);
    EXPECT_EQ(shown.screen, (ui::Point{321, 123}));
    EXPECT_EQ(Items(*ui::Application::Current()->Menus().Load(c.menu)), c.items);
    if (c.menu == 330) {
      EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_CLEANING);
    }
    // Paused with the carriage away from its ready place (the link is down): no menu.
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
    ASSERT_TRUE(Frame().RouteCommand(35003));
    EXPECT_EQ(MenusShown(), before + 1);
  }
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

// The test menu only when ready and for the station heads: 32 heads menu 359, 16 menu 358, else 331.
TEST_F(MenusTest, TheTestButtonOpensTheMenuOfTheHeadCount) {
  struct Case {
    const char* heads;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases{
      {"32", {"32817:喷头状态", "32837:水平校准", "32838:垂直校准", "32852:喷头间距校准"}},
      {"16", {"32817:喷头状态", "32837:水平校准", "32838:垂直校准", "32842:双头校准"}},
      {"8", {"32817:喷头状态", "32837:水平校准", "32838:垂直校准"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heads);
    ASSERT_TRUE(Restart("PARAM_NOZZLE_HEAD", "wUsableHeadNumber", c.heads, false));
    ASSERT_EQ(Config().stVersionManagerParam.wHeadType, 257);
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
    const std::size_t before = MenusShown();
    Face().AnswerMenu(0);
    ASSERT_TRUE(Frame().ExecuteCommand(35014));
    ASSERT_EQ(MenusShown(), before + 1);
    EXPECT_EQ(Items(Face().Menus().back().menu), c.items);
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY_AWAY);
    Frame().RouteCommand(35014);
    Config().stVersionManagerParam.wHeadType = 1;  // no station head
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
    Frame().RouteCommand(35014);
    EXPECT_EQ(MenusShown(), before + 1);
  }
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

// An EPSON head over an ink stack: on lowers the stack, raises it to the spitting place, moves Z and
// only then spits, logging nothing; off stops spitting, runs the pumps for 2 s between the two log
// texts, lowers the stack and raises it to its protective height.
TEST_F(MenusTest, SpittingOverTheInkStackStartsAtItsPlaceAndStopsBeforeTheStackReturns) {
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, const char*>>{{"nInkStackType", "1"},
                                                        {"nLiftingMode", "1"},
                                                        {"uiInkstackMoveUpFlashPosition", "20000"},
                                                        {"uiInkstackMoveUpProtectHead", "30000"},
                                                        {"dbZFlashPosition", "5"}})
    SetConfig("PARAMS_MOVEMENT", key, value);
  SetMachine("dwFreeTimePumpInk", "0");  // no idle pumping among the moves
  ASSERT_TRUE(Start());
  ASSERT_EQ(Config().stVersionManagerParam.wHeadType, 257);
  ASSERT_EQ(Config().bShowflashSwitchEnable, 1);
  const auto events = [&] {
    const auto record = Board().Record();
    std::vector<corvanetest::BoardEvent> all = corvanetest::MaintenanceEvents(record);
    for (const std::uint16_t z : {corvanetest::simreg::kMotorZMain, corvanetest::simreg::kMotorZHead})
      for (const auto& e : corvanetest::RunEvents(record, z, "z")) all.push_back(e);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    std::vector<std::string> texts;  // the pumps' outputs left out
    for (const auto& e : all)
      if (e.text.rfind("out(", 0) != 0)
        texts.push_back(e.text.rfind("flash(", 0) == 0 ? e.text.substr(0, 8)
                                                       : e.text.substr(0, e.text.find('(')));
    return texts;
  };
  // The length of the last ink-stack run: the up move's travel (the board adds its own margin).
  const auto lastInkLength = [&] {
    std::string last;
    for (const auto& e : corvanetest::MaintenanceEvents(Board().Record()))
      if (e.text.rfind("ink(", 0) == 0) last = e.text;
    return std::stod(last.substr(last.find(',') + 1));
  };
  const auto pumpTexts = [&] {
    std::vector<std::string> out;
    for (const std::string& text : LogTexts(0x4000))
      if (text.find("单击闪喷") != std::string::npos) out.push_back(text);
    return out;
  };

  Board().ClearRecord();
  ASSERT_TRUE(Frame().ExecuteCommand(35004));
  EXPECT_THAT(events(), ElementsAre("ink", "ink", "z", "flash(1,"));
  EXPECT_NEAR(lastInkLength(), 20000, 10);
  EXPECT_EQ(Config().bflashSwitch, 1);
  EXPECT_EQ(Poc().m_bFlashSwitch.load(), 1);
  EXPECT_EQ(Poc().m_bInkStackDown.load(), 1);
  EXPECT_EQ(Poc().m_bInkStackProtect.load(), 0);
  EXPECT_THAT(pumpTexts(), IsEmpty());

  Board().ClearRecord();
  const std::uint64_t before = platform::clock::TickCount64();
  ASSERT_TRUE(Frame().ExecuteCommand(35004));
  EXPECT_GE(platform::clock::TickCount64() - before, 2000u);
  EXPECT_THAT(events(), ElementsAre("flash(0,", "ink", "ink", "z"));
  EXPECT_NEAR(lastInkLength(), 30000, 10);
  EXPECT_TRUE(PumpUntil([&] { return pumpTexts().size() == 2; }));
  EXPECT_THAT(pumpTexts(), ElementsAre("单击闪喷 开墨泵!", "单击闪喷 关墨泵!"));
  EXPECT_EQ(Config().bflashSwitch, 0);
  EXPECT_EQ(Poc().m_bFlashSwitch.load(), 0);
  EXPECT_EQ(Poc().m_bInkStackDown.load(), 0);
  EXPECT_EQ(Poc().m_bInkStackProtect.load(), 1);

  // Without the switch shown, the button only switches spitting off, whatever the board's state.
  std::atomic_ref<std::int32_t>(Config().bShowflashSwitchEnable).store(0);
  Board().Write16(corvanetest::simreg::kHeadControl, 1);
  Board().ClearRecord();
  ASSERT_TRUE(Frame().ExecuteCommand(35004));
  EXPECT_THAT(events(), ElementsAre("flash(0,"));
  EXPECT_EQ(Config().bflashSwitch, 0);
}

// With the thickness edit, the measured Z height plus its end offset becomes the thickness and is
// shown; without it the command only measures.
TEST_F(MenusTest, HeightMeasuringTakesTheThicknessOnlyWhereTheBarShowsIt) {
  SetConfig("PARAMS_MOVEMENT", "nAltimetryShowEnable", "1");
  SetConfig("PARAMS_MOVEMENT", "dbAltimetryEndZOffset", "2");
  for (const char* lifting : {"1", "0"}) {
    SCOPED_TRACE(lifting);
    ASSERT_TRUE(Restart("PARAMS_MOVEMENT", "nLiftingMode", lifting));
    const bool edit = Frame().m_pParameterBar->FindPane(36019) != nullptr;
    ASSERT_EQ(edit, lifting[0] == '1');
    std::atomic_ref<double>(Config().dbZMarginWidth).store(7);
    Config().dbZCurrent = 9;
    Board().ClearRecord();
    Frame().UpdateCommandSources();
    ASSERT_TRUE(Frame().ExecuteCommand(35029));
    EXPECT_FALSE(Board().Record().empty());  // it measured
    if (edit) {
      std::int32_t pulses = 0;
      ASSERT_EQ(Poc().POCGetCurZPositionPulse(&pulses), 1);
      const double mm = Poc().POCZPulsetoMM(pulses);
      EXPECT_DOUBLE_EQ(Config().dbZCurrent, mm);
      EXPECT_DOUBLE_EQ(Config().dbZMarginWidth, mm + 2);
      EXPECT_EQ(Frame().m_pParameterBar->FindPane(36019)->editText,
                localefree::FormatFixed(Config().dbZMarginWidth, 2));
    } else {
      EXPECT_DOUBLE_EQ(Config().dbZMarginWidth, 7);
      EXPECT_DOUBLE_EQ(Config().dbZCurrent, 9);
    }
    ASSERT_TRUE(PumpUntil([&] { return Poc().m_bZMonitorRunning.load() == 0; }));
  }
}

// A wrong engineer password opens nothing and changes no task; the right one (Ctrl+T) opens the advanced
// settings and, in a decrypt mode, sets every task's white repeat and lets the pages edit. The
// password reaches the settings plug-in and no log line.
TEST_F(MenusTest, AdvancedSettingsOpenOnlyBehindTheEngineerPassword) {
  folder_.Write("system/ASPW.bat", "[ADVANCED_SETTINGS]\nstrPassword = s3cret-Pw\n");
  SetMachine("nDecryptMode", "1");
  ASSERT_TRUE(Start());
  frametest::SettingsSetView& settings = *views->settings;
  const auto engineer = [&] {
    std::vector<std::string> out;
    for (const std::string& c : ViewCalls().All())
      if (c.rfind("CheckEngineer", 0) == 0 || c.rfind("ShowAdvanced", 0) == 0 ||
          c.rfind("EnableEditing", 0) == 0 || c.rfind("SetAllTasks", 0) == 0)
        out.push_back(c);
    return out;
  };
  settings.passwordAnswer = 0;
  ASSERT_TRUE(Frame().ExecuteCommand(32825));
  EXPECT_THAT(engineer(), ElementsAre("CheckEngineerPassword"));
  settings.passwordAnswer = 1;
  ViewCalls().Clear();
  Face().Key(Frame(), 0, 'T', ui::kCtrl);
  EXPECT_THAT(engineer(), ElementsAre("CheckEngineerPassword", "ShowAdvancedSettings",
                                      "SetAllTasksWhiteInkRepeatCount(1)", "EnableEditing(1)"));
  EXPECT_THAT(settings.passwordsChecked, ElementsAre("s3cret-Pw", "s3cret-Pw"));
  frame_.reset();
  for (const auto& [level, text] : log_.Lines()) EXPECT_THAT(text, Not(HasSubstr("s3cret")));
}

}  // namespace
