// Ink supply, ink stack and spitting of the printer object on the simulated board: spitting periods,
// the clean pumps of each head, loading ink, the ink stack's lowering and the ink-pressure controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"

namespace corvanetest {
namespace {

// Runs the printer object against the simulated board and compares what the board recorded with
// exact event texts. The set-up connects and gives every test the same four pump signals and the
// same full ink-stack travel. A test then adjusts the configuration, makes its calls and reads
// either the recorded sequence of events or the present level of the output register. Record and
// outputs both carry over between calls, so loops that need a fresh start reset them before each
// case.
class InkSupplyTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
    __POC_PRINT_PARAM& c = Config();
    // Signal numbers count from 1 and output bits from 0, so signals 1 to 4 appear below as 0x1,
    // 0x2, 0x4 and 0x8.
    for (int i = 0; i < 4; ++i) c.uOpenCleanInkPump[i] = static_cast<std::uint32_t>(i + 1);  // outputs 0..3
    // A lowering by this whole distance is the one that seeks the lower limit; a shorter one is a
    // single run.
    c.uiMaxDistanceOfInkstackMove = 50000;
  }
  // Covers everything since the last ClearRecord. A test that does not clear first relies on the
  // set-up leaving no maintenance events behind.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const BoardEvent& e : MaintenanceEvents(Board().Record())) out.push_back(e.text);
    return out;
  }
  std::uint16_t Outputs() { return Board().Read16(simreg::kOutputs); }
};

TEST_F(InkSupplyTest, SpittingFrequencyCodesGiveTheirPeriods) {
  CCorvanePoc& poc = Poc();
  struct Case {
    std::uint16_t code;
    const char* event;
  };
  // Codes 0, 3 and 13 fit 20000 halved once per code with the fraction dropped: 20000 / 8 is 2500
  // and 20000 / 8192 gives 2. Code 14 leaves that pattern, and 65535 still sends the switch-on,
  // with period 0.
  for (const Case& k : {Case{0, "flash(1,20000)"}, Case{3, "flash(1,2500)"}, Case{13, "flash(1,2)"},
                        Case{14, "flash(1,714)"}, Case{65535, "flash(1,0)"}}) {
    SCOPED_TRACE(k.code);
    Board().ClearRecord();
    poc.POCSetFlashSwitch(1, k.code);
    EXPECT_EQ(Events(), std::vector<std::string>{k.event});
  }
  // The last code in the loop had period 0, so the status follows the switch and not the period.
  int on = 0;
  poc.POCGetFlashSwitchStatus(&on);
  EXPECT_EQ(on, 1);
  poc.POCSetFlashSwitch(0, 3);
  poc.POCGetFlashSwitchStatus(&on);
  EXPECT_EQ(on, 0);
}

TEST_F(InkSupplyTest, PumpTablesSwitchTheCleanPumpsOfTheirHeads) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  struct HeadCase {
    std::uint32_t head;
    std::uint16_t outputs;
  };
  // Index 2 drives the pumps of 0 and 1 together (0x1 | 0x2 = 0x3) and index 5 all four. Index 6
  // drives none, yet the call still returns 1.
  for (const HeadCase& k : {HeadCase{0, 0x1}, HeadCase{1, 0x2}, HeadCase{2, 0x3}, HeadCase{3, 0x4},
                            HeadCase{4, 0x8}, HeadCase{5, 0xF}, HeadCase{6, 0x0}}) {
    SCOPED_TRACE(testing::Message() << "head index " << k.head);
    // Switching one pump keeps the other bits of the register, so outputs left from the previous
    // case would add to this one.
    Board().Write16(simreg::kOutputs, 0);
    EXPECT_EQ(poc.POCSetInkPumpSw(k.head, 1), 1);
    EXPECT_EQ(Outputs(), k.outputs);
  }
  struct HeadsCase {
    std::uint16_t usable;
    std::int32_t select;
    std::uint16_t outputs;
  };
  // With 16 heads, mode 0 takes both of the first two pumps, mode 1 the first and mode 2 the
  // second. With 32 heads mode 1 still gives all four, and a count of 12 matches no pump.
  for (const HeadsCase& k :
       {HeadsCase{8, 0, 0x1}, HeadsCase{8, 2, 0x2}, HeadsCase{16, 0, 0x3}, HeadsCase{16, 1, 0x1},
        HeadsCase{16, 2, 0x2}, HeadsCase{24, 0, 0xF}, HeadsCase{32, 1, 0xF}, HeadsCase{12, 0, 0x0}}) {
    SCOPED_TRACE(testing::Message() << k.usable << " heads, select mode " << k.select);
    c.wUsableHeadNumber = k.usable;
    c.nEpson4HSelectMode = k.select;
    Board().Write16(simreg::kOutputs, 0);
    EXPECT_EQ(poc.POCSetCleanPump(1), 1);
    EXPECT_EQ(Outputs(), k.outputs);
    poc.POCSetCleanPump(0);
    EXPECT_EQ(Outputs(), 0);
  }
  // Signal 0 means no output; there are ten.
  Board().ClearRecord();
  // A signal outside 1 to 10 also returns 1, so the result does not tell whether an output was
  // switched.
  EXPECT_EQ(poc.POCSetSingleInkPumpSwitch(0, 1), 1);
  EXPECT_EQ(poc.POCSetSingleInkPumpSwitch(11, 1), 1);
  EXPECT_TRUE(Events().empty());
  poc.POCSetSingleInkPumpSwitch(10, 1);
  EXPECT_EQ(Outputs(), 0x200);
}

TEST_F(InkSupplyTest, LoadingInkUncoversTheHeadsAndRunsTheirPumps) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nInkStackType = 1;
  c.wflashFrequency = 3;
  c.bShowflashSwitchEnable = 1;
  c.uiInkstackMoveUpProtectHead = 3000;
  c.uiInkstackMoveUpFlashPosition = 1000;
  c.bNozzleMoisturizerCtrlShowEnable = 0;
  c.stVersionManagerParam.wViewLayout = 0;
  c.nLiftingMode = 0;

  EXPECT_EQ(poc.POCStartLoadInk(2, 0), 1);
  // Spitting stops before the stack moves, and the pumps start only once it has gone fully down
  // and come back up by the protecting height. Each run is the distance plus 2: 50000 becomes
  // 50002.
  EXPECT_EQ(Events(), (std::vector<std::string>{"flash(0,2500)", "ink(1,50002)", "ink(0,3002)", "out(0x1)",
                                                "out(0x3)"}));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_LOADING_INK);
  EXPECT_EQ(poc.m_bInkStackDown.load(), 1);

  Board().ClearRecord();
  EXPECT_EQ(poc.POCStopLoadInk(2, 1), 1);
  // The pumps go off one at a time, 0x3 to 0x2 to 0, before the stack moves; spitting returns
  // last, when the stack is at its spitting height.
  EXPECT_EQ(Events(), (std::vector<std::string>{"out(0x2)", "out(0x0)", "ink(1,50002)", "ink(0,1002)",
                                                "flash(1,2500)"}));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_TRUE(StubNames().empty());
}

TEST_F(InkSupplyTest, AFullLoweringEndsAtTheLimitOrGivesUpAfterSixAttempts) {
  CCorvanePoc& poc = Poc();
  // A partial lowering runs once and waits for nothing.
  EXPECT_EQ(poc.POCInkStackMoveDown(1000, 0, 0), 1);
  EXPECT_EQ(Events(), std::vector<std::string>{"ink(1,1002)"});
  EXPECT_EQ(poc.m_bInkStackDown.load(), 0);

  Board().ClearRecord();
  EXPECT_EQ(poc.POCInkStackMoveDown(50000, 0, 0), 1);
  EXPECT_EQ(Events(), std::vector<std::string>{"ink(1,50002)"});
  EXPECT_EQ(poc.m_bInkStackDown.load(), 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);

  // The stack stands at 0; its lower limit now lies beyond six full travels.
  Board().SetLimits(boardsim::MotorId::kInkStack, {-1000000, 40000, 0, true});
  Board().ClearRecord();
  EXPECT_EQ(poc.POCInkStackMoveDown(50000, 0, 0), 1);
  // Six runs of 50002 make 300012, still short of the limit at -1000000. The call returns 1 all
  // the same; only the flag and the last error show the failure.
  EXPECT_EQ(Events(), std::vector<std::string>(6, "ink(1,50002)"));
  EXPECT_EQ(poc.m_bInkStackDown.load(), 0);
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kMotorNotStopped);

  // A jog stop ends it after the first run, and is taken.
  poc.m_bJogStopPending.store(1);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCInkStackMoveDown(50000, 0, 0), 1);
  // The limit is still out of reach here, so the single run is due to the jog stop alone.
  EXPECT_EQ(Events(), std::vector<std::string>{"ink(1,50002)"});
  EXPECT_EQ(poc.m_bJogStopPending.load(), 0);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
}

TEST_F(InkSupplyTest, TheRotaryMachineMovesItsInkStackBetweenHeadHeights) {
  CCorvanePoc& poc = Poc();
  __PARAMS_SIGNAL_PRINT_PARAM_17& s = Config().stSignalPrintParam17;
  s.dwHeadLeaveOriginWidth1 = 1000;
  s.dwHeadLeaveOriginWidth2 = 2000;
  s.dwHeadLeaveOriginWidth3 = 3000;
  struct Case {
    std::uint16_t headType;
    int from, to;
    std::vector<std::string> events;
  };
  // The run is the difference of the two heights plus 2, with position 0 at height 0: from 3 to 1
  // is 3000 - 1000 + 2 = 2002, downwards (1). Equal positions and head types 513 and 514 give no
  // run.
  const std::vector<Case> cases = {
      {257, 0, 2, {"ink(0,2002)"}},
      {257, 3, 1, {"ink(1,2002)"}},
      {257, 1, 3, {"ink(0,2002)"}},
      {257, 3, 3, {}},
      {513, 0, 2, {}},
      {514, 3, 1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "head type " << k.headType << " from " << k.from << " to " << k.to);
    Config().stVersionManagerParam.wHeadType = k.headType;
    Board().ClearRecord();
    poc.POC17MotorInkStackRun(k.from, k.to);
    EXPECT_EQ(Events(), k.events);
  }
}

TEST_F(InkSupplyTest, EachPushReachesItsSideOfTheController) {
  // Four different rest pressures let the readings show which channel went back to rest.
  folder_.Write("config/Tamsel.ini",
                "[Tamsel]\nControllerPort=0\nPushPressure=50\nRestPressure0=1\nRestPressure1=2\n"
                "RestPressure2=3\nRestPressure3=4\n");
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.POC_ZELQ_Init_Comm(), 1);
  ASSERT_EQ(poc.POC_ZELQ_Open_Comm(), 1);
  EXPECT_EQ(poc.POC_ZELQ_LineConnectionJudgment(), 1);
  struct Case {
    const char* what;
    int (CCorvanePoc::*push)();
    std::vector<float> pressures;
  };
  // The order matters: B follows A, so its 1 and 2 prove that pushing one side returns the other
  // to rest, and cancel follows a push on all four channels.
  for (const Case& k : {Case{"A", &CCorvanePoc::POC_ZELQ_PushInkA, {50, 50, 3, 4}},
                        Case{"B", &CCorvanePoc::POC_ZELQ_PushInkB, {1, 2, 50, 50}},
                        Case{"both", &CCorvanePoc::POC_ZELQ_PushInkBoth, {50, 50, 50, 50}},
                        Case{"cancel", &CCorvanePoc::POC_ZELQ_PushInkCancel, {1, 2, 3, 4}}}) {
    SCOPED_TRACE(k.what);
    // The inner parentheses are required, as a call binds tighter than the member pointer
    // operator.
    EXPECT_EQ((poc.*k.push)(), 1);
    std::vector<float> p(4);
    ASSERT_EQ(poc.POC_ZELQ_GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]), 1);
    EXPECT_EQ(p, k.pressures);
  }
}

TEST_F(InkSupplyTest, WithoutAConnectionNothingReachesTheBoard) {
  CCorvanePoc& poc = Poc();
  Config().nInkStackType = 1;
  poc.POCSetInitPrinterStatus(0);
  Board().ClearRecord();
  // Starts at a value that is no switch state, to show that the failing getter still writes 0.
  int on = 7;
  EXPECT_EQ(poc.POCSetFlashSwitch(1, 3), 0);
  EXPECT_EQ(poc.POCGetFlashSwitchStatus(&on), 0);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(poc.POCSetCleanPump(1), 0);
  EXPECT_EQ(poc.POCSetInkPumpSw(0, 1), 0);
  EXPECT_EQ(poc.POCSetSingleInkPumpSwitch(1, 1), 0);
  EXPECT_EQ(poc.POCStartLoadInk(0, 0), 0);
  // Unlike the calls above, the stack moves return 1 without a connection, so their result cannot
  // reveal a lost link.
  EXPECT_EQ(poc.POCInkStackMoveDown(50000, 0, 0), 1);
  EXPECT_EQ(poc.POCInkStackMoveUp(1000, 0, 0), 1);
  std::uint16_t bits = 0;
  EXPECT_EQ(poc.POCGetInkStatus(&bits), 0);
  // Checks the raw record, so a register write that is no maintenance event would fail here too.
  EXPECT_TRUE(Board().Record().empty());
  EXPECT_TRUE(StubNames().empty());
  // The refused loading must not leave its status behind.
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

}  // namespace
}  // namespace corvanetest
