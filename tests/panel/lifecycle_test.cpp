// The panel object's life: types without a panel, destroying an object never started, and destroying
// it while a key handler waits (for a move worker, or for the carriage before a cancel), with the
// board pulled or still there.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "panel_fixture.h"

namespace paneltest {
namespace {

using LifecycleTest = PanelTest;

TEST_F(LifecycleTest, TypesWithoutAPanelStartNoThreadAndTheirDispatchAnswersOne) {
  Connect();
  for (const int type : {0, 3}) {
    SCOPED_TRACE(type);
    panel_ = std::make_unique<CFenwoldProc>();
    Config().nOpenPanelEnable = type;
    CFenwoldProc& panel = Panel();
    panel.InitFenwold(&Poc(), &Config());
    EXPECT_EQ(panel.m_bReadThreadExit.load(), 1);
    EXPECT_EQ(panel.m_bStatusThreadExit.load(), 1);
    EXPECT_EQ(panel._ProcessingCurKeyCodeDown(0x0100), 1);
    EXPECT_EQ(panel._ProcessingLastKeyCodeUp(0x0100), 1);
    EXPECT_EQ(panel._FenwoldWriteInitData(), 1);
    EXPECT_TRUE(Poc().m_StubTrace.Calls().empty());
    EXPECT_TRUE(CarriageMoves().empty());

    Shared(panel.m_bInitFenwold).store(1);
    const std::size_t lines = CountLog(CFenwoldProc::kLogLevel, "重连设置，控制面板");
    panel.InitFenwold();
    if (type == 0) {
      EXPECT_EQ(PanelWritten(), 1);
    } else {
      EXPECT_EQ(PanelWritten(), 0);
      EXPECT_TRUE(WaitForLog(CFenwoldProc::kLogLevel, "重连设置，控制面板", lines + 1));
    }
  }
  EXPECT_TRUE(PanelWrites(0).empty());

  Poc().POCSetInitPrinterStatus(0);
  EXPECT_EQ(Panel()._ProcessingCurKeyCodeDown(0x0100), 0);
  EXPECT_EQ(Panel()._FenwoldWriteInitData(), 0);
}

TEST_F(LifecycleTest, DestroyingAnObjectNeverStartedReturnsAtOnce) { EXPECT_TRUE(DestroyPanel()); }

// Before, these waits looked at nothing but their condition: a pulled cable held the read thread, and
// the destructor waited for it without end.
TEST_F(LifecycleTest, DestroyingWhileAKeyHandlerWaitsReturnsAndAbandonsTheKey) {
  struct Case {
    const char* name;
    bool cancel;  // else the left key's release
    bool pulled;
  };
  for (const Case& c : {Case{"left release, pulled board", false, true}, Case{"left release", false, false},
                        Case{"cancel, pulled board", true, true}, Case{"cancel", true, false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DestroyPanel());
    panel_ = std::make_unique<CFenwoldProc>();
    PanelPoc& poc = StartUp(1);
    if (c.cancel) {
      // The carriage away from its ready position: a paused job's cancel waits for it.
      ASSERT_EQ(poc.POCMotorXRunLen(0, static_cast<std::uint32_t>(poc.POCXMMtoPulse(100.0)), 0, 0, 0), 0);
      ASSERT_EQ(poc.POCIsCarPositionAtReady(), 0);
      SetStatus(PRINTER_STATUS_PAUSED);
      Board().PressKey(0x21);
      ASSERT_TRUE(WaitForLog(CFenwoldProc::kCancelLogLevel, "控制面板取消打印"));
    } else {
      poc.m_bMoveLeftExit.store(0);  // a move worker that never ends
      Board().PressKey(0x01);
      ASSERT_TRUE(WaitCycles());
      Board().ReleaseKey();
      ASSERT_TRUE(Eventually([&] { return poc.m_bJogStopPending.load() == 1; }));
    }
    if (c.pulled) {
      Board().PullCable();
      MainSeesBoardGone();
      // The wait ended: the read thread polls on and sees the board gone.
      ASSERT_TRUE(Eventually([&] { return PanelWritten() == 0; }));
    }
    // Had the release gone on to the stop, the stop would wait for the worker as well.
    ASSERT_TRUE(DestroyPanel());
    EXPECT_EQ(poc.m_bJogStopPending.load(), 0);  // no stop left pending for other waits to see
    EXPECT_NE(Status(), PRINTER_STATUS_CANCEL);
    if (c.pulled) Board().ReturnCable();
  }
}

}  // namespace
}  // namespace paneltest
