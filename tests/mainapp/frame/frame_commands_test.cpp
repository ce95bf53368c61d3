// The main window's machine commands on the simulated board: the ribbon's enable rules and pictures
// after an idle pass, the print button's change-ready memory, the pause toggle and the cleaning items.
#include <set>

#include "frame_fixture.h"

namespace {

using ::testing::ElementsAre;

class CommandsTest : public frametest::FrameTest {
 protected:
  void StartWithZ() {
    for (const char* key : {"nLiftingMode", "nAltimetryShowEnable", "bTestPaperWidth"})
      SetConfig("PARAMS_MOVEMENT", key, "1");
    ASSERT_TRUE(Start());
  }
  // One idle pass at the given printer status and link state.
  void PassAt(std::uint32_t status, int connected) {
    Poc().POCSetInitPrinterStatus(connected);
    Poc().POCSetPrinterStatus(status);
    Frame().UpdateCommandSources();
  }
  bool HomingDone() {
    return Poc().m_bIsXRepositionOut.load() == 1 && Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }
  ui::CommandItem& Button(int id) {
    static ui::CommandItem missing;
    ui::CommandItem* item = Frame().m_pRibbon->FindById(id);
    EXPECT_NE(item, nullptr) << id;
    return item != nullptr ? *item : missing;
  }
};

// Each button's state and picture for every printer status the rules tell apart, with and without the
// link, and the switches read in place: layout selector 2 (no cleaning while paused), no Z axis, the
// bottle set-up (no Y home), the task list on another tab (no print).
TEST_F(CommandsTest, EveryRibbonButtonFollowsItsEnableRuleAndShowsItsPicture) {
  StartWithZ();
  using Set = std::set<std::uint32_t>;
  struct Row {
    int command;
    Set on;  // statuses that enable it (connected or not)
    int picture;
  };
  const Set moveZUp{1, 13, 15, 2, 3}, moveZDown{1, 14, 15, 2, 3};
  const std::vector<Row> rows{
      {35001, {2, 3}, 2},      {35003, {1, 3}, 5},      {35004, {1, 3}, 6},      {35005, {1, 11, 15}, 7},
      {35006, {1, 12, 15}, 8}, {35007, {1, 10, 15}, 9}, {35008, {1, 9, 15}, 10}, {35009, moveZUp, 11},
      {35010, moveZDown, 12},  {35011, {1, 15}, 13},    {35012, {1, 15}, 14},    {35013, {1}, 15},
      {35014, {1}, 4},         {35029, {1}, 17},
  };
  struct Switches {
    const char* name;
    std::function<void(__POC_PRINT_PARAM&, frametest::FakeTaskList&)> set;
    std::function<Set(int command, const Set& on)> adjust;  // how the switch changes a row
  };
  const std::vector<Switches> variants{
      {"plain", [](auto&, auto&) {}, [](int, const Set& on) { return on; }},
      {"layout 2", [](auto& p, auto&) { p.stVersionManagerParam.wViewLayout = 2; },
       [](int c, const Set& on) { return c == 35003 ? Set{1} : on; }},
      {"no Z axis", [](auto& p, auto&) { p.nLiftingMode = 0; },
       [](int c, const Set& on) { return c == 35009 || c == 35010 || c == 35013 ? Set{} : on; }},
      {"bottle set-up", [](auto& p, auto&) { p.stSignalPrintParam9.nCurSpecialPrinterMode = 1; },
       [](int c, const Set& on) { return c == 35012 ? Set{} : on; }},
      {"history tab", [](auto&, auto& t) { t.activeTab = 2; }, [](int, const Set& on) { return on; }},
  };
  const std::uint32_t statuses[] = {0, 1, 2, 3, 5, 9, 10, 11, 12, 13, 14, 15, 19, 21, 24};
  for (const Switches& v : variants) {
    // Only the switches are put back: the panel's threads read other fields meanwhile.
    __POC_PRINT_PARAM& p = Config();
    const auto layout = p.stVersionManagerParam.wViewLayout;
    const auto lifting = p.nLiftingMode;
    const auto bottle = p.stSignalPrintParam9.nCurSpecialPrinterMode;
    v.set(Config(), Tasks());
    for (const int connected : {0, 1}) {
      for (const std::uint32_t s : statuses) {
        SCOPED_TRACE(std::string(v.name) + ", status " + std::to_string(s) + ", connected " +
                     std::to_string(connected));
        PassAt(s, connected);
        for (const Row& r : rows) {
          EXPECT_EQ(Button(r.command).enabled, v.adjust(r.command, r.on).count(s) == 1) << r.command;
          EXPECT_EQ(Button(r.command).smallImage, r.picture) << r.command;
          EXPECT_EQ(Button(r.command).largeImage, r.picture) << r.command;
        }
        const bool print = connected == 1 && s == 1 && Tasks().activeTab != 2;
        EXPECT_EQ(Button(35000).enabled, print);
        EXPECT_EQ(Button(35000).smallImage, 1);
        EXPECT_EQ(Button(35002).enabled, s == 2 || s == 3);
        EXPECT_TRUE(Button(32778).enabled);
      }
    }
    p.stVersionManagerParam.wViewLayout = layout;
    p.nLiftingMode = lifting;
    p.stSignalPrintParam9.nCurSpecialPrinterMode = bottle;
    Tasks().activeTab = 0;
  }
}

// A disabled command's key does nothing; an enabled one runs its command.
TEST_F(CommandsTest, AKeyOfADisabledCommandDoesNothing) {
  ASSERT_TRUE(Start());
  PassAt(PRINTER_STATUS_READY, 1);
  Face().Key(Frame(), 0, ui::VK_DELETE, ui::kCtrl);  // stop: not printing
  EXPECT_EQ(ViewCalls().Count("CancelPrinting"), 0u);
  Face().Key(Frame(), 0, 'P', ui::kCtrl);
  EXPECT_EQ(ViewCalls().Count("StartSelectedTasks"), 1u);
  Tasks().activeTab = 2;
  Face().Key(Frame(), 0, 'P', ui::kCtrl);
  EXPECT_EQ(ViewCalls().Count("StartSelectedTasks"), 1u);
  PassAt(PRINTER_STATUS_PRINTING, 1);
  Face().Key(Frame(), 0, ui::VK_DELETE, ui::kCtrl);
  EXPECT_THAT(ViewCalls().Of("CancelPrinting"), ElementsAre("CancelPrinting(1)"));
  EXPECT_TRUE(PumpUntil([&] {
    const auto texts = LogTexts(LOG_LEVEL_ERROR);
    return std::find(texts.begin(), texts.end(), "手动取消打印") != texts.end();
  }));
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
}

// The settings view hears once per change of the parameter readiness, never at start-up.
TEST_F(CommandsTest, ThePrintUpdatePassesEachChangeOfTheParameterReadinessOnce) {
  ASSERT_TRUE(Start());
  for (const std::uint32_t s : {1u, 1u, 2u, 2u, 3u, 1u, 15u, 19u, 1u}) PassAt(s, 1);
  EXPECT_THAT(views_->setView->changeReady, ElementsAre(0, 1, 0, 1));
}

// Pause shows picture 16 and the continue text at the next pass; a pause made elsewhere turns the
// button one pass later; resuming brings picture 3 and the pause text back.
TEST_F(CommandsTest, ThePauseButtonTogglesAndFollowsPausesMadeElsewhere) {
  ASSERT_TRUE(Start());
  PassAt(PRINTER_STATUS_PRINTING, 1);
  EXPECT_EQ(Button(35002).text, "暂停");
  Frame().ExecuteCommand(35002);
  EXPECT_THAT(ViewCalls().Of("PauseTask"), ElementsAre("PauseTask"));
  PassAt(PRINTER_STATUS_PAUSED, 1);
  EXPECT_EQ(Button(35002).smallImage, 16);
  EXPECT_EQ(Button(35002).text, "继续");
  Frame().ExecuteCommand(35002);
  EXPECT_THAT(ViewCalls().Of("ResumeTask"), ElementsAre("ResumeTask"));
  PassAt(PRINTER_STATUS_PRINTING, 1);
  EXPECT_EQ(Button(35002).smallImage, 3);
  EXPECT_EQ(Button(35002).text, "暂停");
  // The operator panel pauses: the state follows at the first pass, the picture at the next.
  PassAt(PRINTER_STATUS_PAUSED, 1);
  Frame().UpdateCommandSources();
  EXPECT_EQ(Button(35002).smallImage, 16);
  EXPECT_EQ(Button(35002).text, "继续");
  // Not pausable: picture and text stay.
  PassAt(PRINTER_STATUS_READY, 1);
  EXPECT_FALSE(Button(35002).enabled);
  EXPECT_EQ(Button(35002).smallImage, 16);
}

// A cleaning item sets 19 while paused, else 21, and runs the cleaning of its head and depth.
TEST_F(CommandsTest, ACleaningItemSetsItsStatusByThePauseAndCleansItsHead) {
  ASSERT_TRUE(Start(false));
  struct Case {
    std::uint32_t before;
    int command;
    std::uint32_t after;
  };
  for (const Case c : {Case{PRINTER_STATUS_PAUSED, 32803, PRINTER_STATUS_CLEANING_PAUSED},
                       Case{PRINTER_STATUS_READY, 32867, PRINTER_STATUS_CLEANING},
                       Case{PRINTER_STATUS_READY, 32816, PRINTER_STATUS_CLEANING}}) {
    SCOPED_TRACE(c.command);
    Poc().POCSetPrinterStatus(c.before);
    ASSERT_TRUE(Frame().RouteCommand(c.command));
    EXPECT_EQ(Poc().POCGetPrinterStatus(), c.after);
  }
}

// X home away from the ready position takes the Z height less the offset as the material thickness
// (never below 0) and marks it changed for the thickness edit; at the ready position it only homes.
TEST_F(CommandsTest, XHomeAwayFromReadyTakesTheZHeightAsTheMaterialThickness) {
  StartWithZ();
  struct Case {
    double zMm, offset;
    bool away;
  };
  for (const Case c : {Case{12.5, 15, true}, Case{20, 15, true}, Case{20, 15, false}}) {
    SCOPED_TRACE(c.zMm);
    ASSERT_TRUE(PumpUntil([&] { return HomingDone(); }));
    Config().dbZMarginWidth = 7;
    Frame().m_pParameterBar->FindPane(36019)->editText = "7";  // the edit writes its number at each pass
    Config().dbZMarginWidthOffset = c.offset;
    Frame().m_nZMarginChanged = 0;
    Poc().POCZMoveToPosition(c.zMm);
    Poc().POCWaitMotoStop(4, 20);
    const int moved = Poc().POCXMoveToPosition(c.away ? 100 : 0, Config().dbXMoveSpeedProtection, 5);
    Poc().POCWaitMotoStop(0, 20);
    ASSERT_EQ(Poc().POCIsCarPositionAtReady(), c.away ? 0 : 1)
        << moved << " status " << Poc().POCGetPrinterStatus();
    std::int32_t pulses = 0;
    ASSERT_EQ(Poc().POCGetCurZPositionPulse(&pulses), 1);
    const double z = Poc().POCZPulsetoMM(pulses);  // where the board's Z stopped
    ASSERT_NEAR(z, c.zMm, 1.0);
    PassAt(PRINTER_STATUS_READY, 1);
    ASSERT_TRUE(Frame().ExecuteCommand(35011));
    EXPECT_DOUBLE_EQ(Config().dbZMarginWidth, !c.away ? 7 : std::max(0.0, z - c.offset));
    EXPECT_EQ(Frame().m_nZMarginChanged, c.away ? 1 : 0);
    // The homing thread has ended before the next case moves the axes.
    ASSERT_TRUE(PumpUntil([&] { return HomingDone(); }));
  }
}

}  // namespace
