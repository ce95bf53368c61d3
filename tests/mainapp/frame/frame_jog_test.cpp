// The main frame's jog keys, held move buttons and their releases, the machine switches and the
// advanced settings, on the simulated board: the carriage moves while a key or button is held and
// stops at its release, the stops never leave the jog-stop flag set or freeze the window.
#include <thread>

#include "frame_fixture.h"
#include "platform/clock.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class JogTest : public frametest::FrameTest {
 protected:
  // The tests change the machine after the start, which the operator panel's thread reads: a
  // machine without the panel.
  JogTest() { SetMachine("nOpenPanelEnable", "0"); }
  void StartWithZ() {
    SetConfig("PARAMS_MOVEMENT", "nLiftingMode", "1");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return HomingDone(); }));
  }
  bool HomingDone() {
    return Poc().m_bIsXRepositionOut.load() == 1 && Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY;
  }
  std::int32_t X() {
    std::int32_t pulses = 0;
    Poc().POCGetCurXPositionPulse(&pulses);
    return pulses;
  }
  // The carriage stands away from home, and the board's runs take their time from now on (a jog
  // from there lasts about a second of wall time).
  void AwayFromHome() {
    ASSERT_TRUE(PumpUntil([&] { return HomingDone(); }));
    Poc().POCXMoveToPosition(600, Config().dbXMoveSpeedProtection, 5);
    Poc().POCWaitMotoStop(0, 20);
    ASSERT_EQ(Poc().POCIsCarPositionAtReady(), 0);
    Board().SetMotorTimeScale(20);
  }
  bool CarriageRuns() { return Poc().POCIsMotorStop(0) == 0; }
  void Press(int button, bool down, ui::Point offset = {5, 5}) {
    const ui::Rect r = *Frame().m_pRibbon->ItemRect(button);
    ui::input::Mouse(*Frame().m_pRibbon, down ? ui::MessageType::MouseDown : ui::MessageType::MouseUp,
                     ui::MouseButton::Left, {r.left + offset.x, r.top + offset.y});
  }
  std::uint32_t Status() { return Poc().POCGetPrinterStatus(); }
  void EndRuns() {
    Board().SetMotorTimeScale(0);
    Poc().POCStopMotor(0, 0);
    Poc().POCWaitMotoStop(0, 20);
  }
};

// Ctrl+Left held moves the carriage toward home; letting the arrow go after Ctrl stops it where it
// is; the held key's repeats start nothing new.
TEST_F(JogTest, CtrlLeftHeldMovesTheCarriageAndItsReleaseStopsIt) {
  ASSERT_TRUE(Start());
  AwayFromHome();
  const std::int32_t from = X();
  ASSERT_TRUE(ui::input::KeyDown(Frame(), ui::VK_LEFT, ui::kCtrl));
  ASSERT_TRUE(PumpUntil([&] { return CarriageRuns() && X() < from; }));
  EXPECT_EQ(Status(), PRINTER_STATUS_MOVING_LEFT);
  ui::input::KeyDown(Frame(), ui::VK_LEFT, ui::kCtrl, true);
  ui::input::KeyUp(Frame(), ui::VK_LEFT);  // Ctrl was let go first
  EXPECT_FALSE(CarriageRuns());
  const std::int32_t at = X();
  EXPECT_GT(at, 0);
  EXPECT_LT(at, from);
  EXPECT_EQ(Status(), PRINTER_STATUS_READY_AWAY);
  EXPECT_EQ(Poc().m_bJogStopPending.load(), 0);
  // A plain arrow let go (in a list, a field) stops nothing and starts nothing.
  ui::input::Key(Frame(), ui::VK_LEFT);
  EXPECT_EQ(X(), at);
  EndRuns();
}

// The Page keys move Z only on a machine with a lifting axis; Ctrl+Y without one is no Y home.
TEST_F(JogTest, PageKeysAndCtrlYFollowTheLiftingAxis) {
  StartWithZ();
  const auto yHomes = [&] {
    const auto texts = LogTexts(LOG_LEVEL_PROGRESS);
    return std::count(texts.begin(), texts.end(), "开始Y复位线程!");
  };
  for (const int lifting : {0, 3, 1}) {
    SCOPED_TRACE(lifting);
    Config().nLiftingMode = lifting;
    ui::input::KeyDown(Frame(), ui::VK_PRIOR, ui::kCtrl);
    EXPECT_EQ(Status(), lifting == 1 ? PRINTER_STATUS_MOVING_UP : PRINTER_STATUS_READY);
    ui::input::KeyUp(Frame(), ui::VK_PRIOR, ui::kCtrl);
    EXPECT_EQ(Status(), PRINTER_STATUS_READY);
    Poc().POCWaitMotoStop(4, 20);
  }
  const auto before = yHomes();
  Config().nLiftingMode = 0;
  Face().Key(Frame(), 0, 'Y', ui::kCtrl);
  EXPECT_FALSE(PumpUntil([&] { return yHomes() > before; }, std::chrono::milliseconds(300)));
  Config().nLiftingMode = 1;
  Face().Key(Frame(), 0, 'Y', ui::kCtrl);
  EXPECT_TRUE(PumpUntil([&] { return yHomes() > before && Poc().m_bYRepositionExit.load() == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return Status() == PRINTER_STATUS_READY; }));
}

// A press on "左移" starts the move before the button's command; the release over it stops it, and
// a release off the button (the pointer slid away) stops it too: home at once, so status 1.
TEST_F(JogTest, APressOnAMoveButtonStartsItsMoveAndTheReleaseStopsIt) {
  ASSERT_TRUE(Start());
  AwayFromHome();
  Press(35005, true);
  ASSERT_TRUE(PumpUntil([&] { return CarriageRuns(); }));
  EXPECT_EQ(Status(), PRINTER_STATUS_MOVING_LEFT);
  Press(35005, false);
  EXPECT_FALSE(CarriageRuns());
  EXPECT_EQ(Status(), PRINTER_STATUS_READY_AWAY);

  Board().SetMotorTimeScale(0);  // the jog reaches home as it starts
  Press(35005, true);
  ASSERT_TRUE(PumpUntil([&] { return Poc().m_bMoveLeftExit.load() == 1 && Status() == 11; }));
  Press(35005, false, {5 - ui::CommandBar::kButtonWidth, 5});
  EXPECT_EQ(Status(), PRINTER_STATUS_READY);
  EXPECT_EQ(Poc().POCIsCarPositionAtReady(), 1);
}

// The cable is pulled while Ctrl+Left is held and its jog thread still waits for Z to go down: the
// key's release returns as the frame takes the link loss, with the jog-stop flag 0; once the board is
// back and ready, an ink-stack wait runs until the stack stops (a flag left at 1 cut it short with
// 10002). A button release without the link returns at once too, its flag 0, the status left.
TEST_F(JogTest, ALinkLostDuringAJogLeavesNoStopPending) {
  StartWithZ();
  Poc().POCZMoveToPosition(10);
  Poc().POCWaitMotoStop(4, 20);
  Board().SetMotorTimeScale(1000);  // the jog thread's Z run down from there lasts
  ASSERT_TRUE(ui::input::KeyDown(Frame(), ui::VK_LEFT, ui::kCtrl));
  ASSERT_TRUE(
      PumpUntil([&] { return Status() == PRINTER_STATUS_MOVING_LEFT && Poc().POCIsMotorStop(4) == 0; }));
  ASSERT_EQ(Poc().m_bMoveLeftExit.load(), 0);
  std::thread puller([&] {
    frametest::Eventually([&] { return Poc().m_bJogStopPending.load() == 1; });
    Board().PullCable();
  });
  const std::uint64_t t0 = platform::clock::TickCount64();
  ui::input::KeyUp(Frame(), ui::VK_LEFT);
  const std::uint64_t waited = platform::clock::TickCount64() - t0;
  puller.join();
  EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 0);
  EXPECT_EQ(Poc().m_bJogStopPending.load(), 0);
  EXPECT_LT(waited, 20000u);

  const std::size_t initialisations = Initialisations();
  Board().SetMotorTimeScale(0);
  Board().ReturnCable();
  ASSERT_TRUE(PumpUntil([&] { return Initialisations() > initialisations; }));
  ASSERT_TRUE(WaitReady());
  Board().SetMotorTimeScale(20);
  // Away from the end stop it stands at, whichever that is.
  for (const std::uint32_t direction : {1u, 0u})
    if (Poc().POCMotorInkStackRunLen(direction, 20000, 0, 0) == 0 && Poc().POCIsMotorStop(2) == 0) break;
  ASSERT_EQ(Poc().POCIsMotorStop(2), 0);
  EXPECT_EQ(Poc().POCWaitMotoStop(2, 200), 0u);
  EXPECT_EQ(Poc().POCIsMotorStop(2), 1);
  Board().SetMotorTimeScale(0);

  Poc().POCSetInitPrinterStatus(0);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_MOVING_LEFT);
  ASSERT_TRUE(Frame().ExecuteCommand(35005));
  EXPECT_EQ(Poc().m_bJogStopPending.load(), 0);
  EXPECT_EQ(Status(), PRINTER_STATUS_MOVING_LEFT);
  Poc().POCSetInitPrinterStatus(1);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
}

// A carriage that never reads stopped (its stop requests fail on the board): the release gives up
// after 20 s of process time with 10002 instead of freezing the window, and leaves the status.
TEST_F(JogTest, AMotorThatNeverStopsEndsTheReleaseAfterTwentySeconds) {
  ASSERT_TRUE(Start());
  AwayFromHome();
  Board().SetMotorTimeScale(1000);
  Press(35005, true);
  ASSERT_TRUE(PumpUntil([&] { return CarriageRuns() && Poc().m_bMoveLeftExit.load() == 1; }));
  Board().InjectFault(boardsim::Fault::kRegisterWriteFail, 1000000);
  const std::uint64_t t0 = platform::clock::TickCount64();
  Press(35005, false);
  const std::uint64_t waited = platform::clock::TickCount64() - t0;
  while (Board().ConsumeFault(boardsim::Fault::kRegisterWriteFail)) {
  }
  EXPECT_GE(waited, 20000u);
  EXPECT_LT(waited, 40000u);
  EXPECT_THAT(Errors(), ::testing::Contains(10002u));
  EXPECT_EQ(Status(), PRINTER_STATUS_MOVING_LEFT);
  EXPECT_EQ(Poc().m_bJogStopPending.load(), 0);
  EndRuns();
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY_AWAY);
}

// "进料" released while the printer is ready (its move was refused): the media motor is still
// stopped and the heating output goes off; the status stays 1.
TEST_F(JogTest, AMediaReleaseAtReadyStillStopsTheMotorAndTheHeating) {
  ASSERT_TRUE(Start());
  Config().nHeatingMode = 1;
  Config().stSignalParam.nHeatingSignal = 3;
  Poc().POCSetSingleInkPumpSwitch(3, 1);
  int on = 0;
  Poc().POCGetInkPumpSwitch(2, &on);
  ASSERT_EQ(on, 1);
  ASSERT_TRUE(Frame().ExecuteCommand(35007));
  EXPECT_TRUE(PumpUntil([&] {
    const auto texts = LogTexts(0x20);
    return std::find(texts.begin(), texts.end(), "停止Y马达1") != texts.end();
  }));
  Poc().POCGetInkPumpSwitch(2, &on);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(Status(), PRINTER_STATUS_READY);
}

// The switches flip their fields and the check marks follow the fields; the bottle set-up tells the
// settings pages on the bottle machines only, and a refused switch keeps the mode.
TEST_F(JogTest, SwitchesFlipTheirFieldsAndTheirCheckMarksFollow) {
  SetMachine("bQueuePrintShowEnable", "1");
  ASSERT_TRUE(Start());
  __POC_PRINT_PARAM& p = Config();
  const auto checked = [&](int id) {
    ui::CommandUpdate u;
    u.id = id;
    Frame().RouteUpdate(u);
    return u.checked.value_or(-1);
  };
  struct Case {
    int machine, command;
    std::int32_t* field;
  };
  for (const Case c :
       {Case{0, 36025, &p.bQueuePrintEnable}, Case{6, 36036, &p.stSignalPrintParam.bIsStencilCentered},
        Case{8, 36036, &p.stSignalPrintParam8.bIsStencilCentered},
        Case{5, 36038, &p.stSignalPrintParam.bDryingEnable},
        Case{17, 36044, &p.stSignalPrintParam17.nShapeTypePrintMode}}) {
    SCOPED_TRACE(c.command);
    p.nSpecialPrinterType = c.machine;
    for (const std::int32_t expect : {1, 0}) {
      ASSERT_TRUE(Frame().ExecuteCommand(c.command));
      EXPECT_EQ(*c.field, expect);
      EXPECT_EQ(checked(c.command), expect);
    }
    *c.field = 1;  // set elsewhere (the settings pages): the mark follows
    EXPECT_EQ(checked(c.command), 1);
    *c.field = 0;
  }
  p.nSpecialPrinterType = 0;
  p.bQueuePrintEnable = 1;
  Frame().UpdateCommandSources();
  EXPECT_EQ(Frame().m_pParameterBar->FindPane(36025)->checked, 1);
  p.bQueuePrintEnable = 0;

  // Cone printing is machine type 17's only.
  ASSERT_TRUE(Frame().ExecuteCommand(36044));
  EXPECT_EQ(p.stSignalPrintParam17.nShapeTypePrintMode, 0);

  p.stSignalPrintParam9.nCloseNozzleOptiondefault = 3;
  struct Bottle {
    int machine;
    std::uint32_t status;
    std::int32_t mode;
    std::vector<std::string> pages;
  };
  for (const Bottle& b :
       {Bottle{9, PRINTER_STATUS_READY, 1, {"SelectCloseNozzleOption(3)", "SelectMedia(1)"}},
        Bottle{9, PRINTER_STATUS_READY, 0, {"SelectCloseNozzleOption(0)", "SelectMedia(0)"}},
        Bottle{4, PRINTER_STATUS_READY, 1, {}},
        Bottle{14, PRINTER_STATUS_PRINTING, 1, {"SelectCloseNozzleOption(3)", "SelectMedia(1)"}}}) {
    SCOPED_TRACE(std::to_string(b.machine) + " " + std::to_string(b.mode));
    p.nSpecialPrinterType = b.machine;
    Poc().POCSetPrinterStatus(b.status);
    ViewCalls().Clear();
    ASSERT_TRUE(Frame().ExecuteCommand(36037));
    EXPECT_EQ(p.stSignalPrintParam9.nCurSpecialPrinterMode, b.mode);
    EXPECT_EQ(checked(36037), b.mode);
    std::vector<std::string> pages = ViewCalls().Of("Select");
    EXPECT_EQ(pages, b.pages);
  }
  p.nSpecialPrinterType = 0;
  p.stSignalPrintParam9.nCurSpecialPrinterMode = 0;
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
}

// Ctrl+T: a refused password opens nothing and changes no task; an accepted one opens the advanced
// settings, and with the decrypt mode sets every task's white repeat and the editing. The password
// reaches the settings plug-in and no log line.
TEST_F(JogTest, CtrlTOpensTheAdvancedSettingsOnlyBehindThePassword) {
  {
    std::ofstream out(folder_ / "system" / "ASPW.bat");
    out << "[ADVANCED_SETTINGS]\nstrPassword=k7Qz9\n";
  }
  ASSERT_TRUE(Start());
  auto& set = *views_->setView;
  struct Case {
    int right, decrypt;
    std::vector<std::string> calls;
  };
  for (const Case& c :
       {Case{0, 1, {"CheckEngineerPassword"}}, Case{1, 0, {"CheckEngineerPassword", "ShowAdvancedSettings"}},
        Case{1,
             1,
             {"CheckEngineerPassword", "ShowAdvancedSettings", "SetAllTasksWhiteInkRepeatCount(1)",
              "EnableEditing(1)"}}}) {
    SCOPED_TRACE(std::to_string(c.right) + " " + std::to_string(c.decrypt));
    set.passwordRight = c.right;
    Config().nDecryptMode = c.decrypt;
    ViewCalls().Clear();
    Face().Key(Frame(), 0, 'T', ui::kCtrl);
    EXPECT_EQ(ViewCalls().All(), c.calls);
    EXPECT_EQ(set.passwordGiven, "k7Qz9");
  }
  Config().nDecryptMode = 0;
  for (const int level : {LOG_LEVEL_ERROR, LOG_LEVEL_PROGRESS, 0x20})
    for (const std::string& line : LogTexts(level)) EXPECT_EQ(line.find("k7Qz9"), std::string::npos) << line;
}

// The cone's sizes on machine type 17: a number above 0 is taken at the edit's commit, 0, a negative
// number or a text that is no finite number is ignored; the edits are on with cone printing, and
// show the size again when the drive reports a change.
TEST_F(JogTest, ConeSizesTakeOnlyNumbersAboveZero) {
  ASSERT_TRUE(Start());
  // The rotary machine's two edits, as its parameter bar has them.
  Config().nSpecialPrinterType = kRotaryMachine;
  auto& bar = *Frame().m_pParameterBar;
  for (const int id : {36042, 36043}) bar.AddPane({.id = id, .kind = ui::PaneKind::LabeledEdit, .width = 0});
  __PARAMS_SIGNAL_PRINT_PARAM_17& r = Config().stSignalPrintParam17;
  r.dbConeMinDiameter = 40;
  for (const auto& [text, expect] : std::vector<std::pair<std::string, double>>{
           {"0", 40}, {"-1", 40}, {"inf", 40}, {"nan", 40}, {"12.5", 12.5}, {"abc", 12.5}}) {
    SCOPED_TRACE(text);
    r.nShapeTypePrintMode = 1;
    Frame().UpdateCommandSources();
    ASSERT_TRUE(bar.FindPane(36042)->enabled);
    bar.FindPane(36042)->editText.clear();
    const double before = r.dbConeMinDiameter;
    ui::input::TypePane(bar, 36042, text);
    EXPECT_EQ(r.dbConeMinDiameter, before);  // typing alone takes nothing
    ASSERT_TRUE(ui::input::CommitPane(bar, 36042));
    EXPECT_EQ(r.dbConeMinDiameter, expect);
  }
  r.dbConeHeight = 80;
  bar.FindPane(36043)->editText = "-3";
  ui::input::CommitPane(bar, 36043);
  EXPECT_EQ(r.dbConeHeight, 80);
  r.nShapeTypePrintMode = 0;
  Frame().UpdateCommandSources();
  EXPECT_FALSE(bar.FindPane(36042)->enabled);
  EXPECT_FALSE(bar.FindPane(36043)->enabled);
  Poc().POCSetUpdatedConeHeight(1);
  Frame().UpdateCommandSources();
  EXPECT_EQ(bar.FindPane(36043)->editText, "80.00");
  EXPECT_EQ(bar.FindPane(36042)->editText, "abc");  // no change reported: the text stays
  Config().nSpecialPrinterType = 0;
}

// Each item of the test menus asks the drive for its pattern; a printer that is not ready refuses
// each with 10021.
TEST_F(JogTest, EachCalibrationItemAsksForItsPattern) {
  ASSERT_TRUE(Start());
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
  for (const int command : {32817, 32837, 32838, 32842, 32852}) {
    SCOPED_TRACE(command);
    const std::size_t before = Errors().size();
    ASSERT_TRUE(Frame().ExecuteCommand(command));
    ASSERT_EQ(Errors().size(), before + 1);
    EXPECT_EQ(Errors().back(), 10021u);
  }
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
}

}  // namespace
