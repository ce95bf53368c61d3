// A lost USB link: handled at once on each device change (no hot-plug handling), or by the reconnect
// thread, which rides out a short break and cancels after about three seconds. The cable is pulled on
// the simulated board, whose device then leaves the USB device list and whose device-change events
// reach the frame; the printer's initialisation and reconnection are the print-drive object's own.
#include <atomic>

#include "frame_fixture.h"
#include "platform/device_events.h"

namespace {

using frametest::FrameTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LinkTest : public FrameTest {
 protected:
  ~LinkTest() override {
    if (jobEnd_.joinable()) jobEnd_.join();
  }
  // A job runs: its action, process and write threads have not ended.
  void RunJob(std::uint32_t status) {
    Poc().POCSetPrinterStatus(status);
    for (auto* f : {&Poc().m_bIsEndActionProcessThread, &Poc().m_bIsEndDataProcessThread,
                    &Poc().m_bIsEndWriteDataThread})
      f->store(0);
  }
  // The job threads end a moment after they saw the cancel.
  void EndJobSoon() {
    jobEnd_ = std::thread([this] {
      platform::clock::Sleep(300);
      EndJob(PRINTER_STATUS_READY);
    });
  }
  void EndJob(std::uint32_t status) {
    Poc().POCSetPrinterStatus(status);
    for (auto* f : {&Poc().m_bIsEndActionProcessThread, &Poc().m_bIsEndDataProcessThread,
                    &Poc().m_bIsEndWriteDataThread})
      f->store(1);
  }
  // The board's returns the reconnect thread served (each is logged before the reconnection or the
  // initialisation).
  std::size_t Reconnections() {
    const auto texts = LogTexts(LOG_LEVEL_ERROR);
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "，重连"));
  }
  std::thread jobEnd_;
};

TEST_F(LinkTest, DirectlyAPulledCableCancelsThePrintAndTheReturnInitialisesThePrinter) {
  ASSERT_TRUE(Start());
  RunJob(PRINTER_STATUS_PRINTING);
  Tasks().onCancel = [this] {
    Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    EndJobSoon();
  };
  ViewCalls().Clear();
  Board().PullCable();
  ASSERT_TRUE(PumpUntil([&] { return ViewCalls().Count("RunTaskStateMachine") > 0; }));
  EXPECT_EQ(ViewCalls().All().front(), "CancelPrinting(0)");
  EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 0);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_OFFLINE);
  EXPECT_EQ(PaneText(CMainFrame::ID_PANE_LINK), "打印机:脱机");

  const std::size_t reinit = PanelReinits();
  const std::size_t initialisations = Initialisations();
  Board().ReturnCable();
  ASSERT_TRUE(PumpUntil([&] { return Initialisations() > initialisations; }));
  EXPECT_TRUE(WaitReady());
  // Keypad machine; the log client hands its lines over on its own thread.
  EXPECT_TRUE(frametest::Eventually([&] { return PanelReinits() == reinit + 1; }));
  EXPECT_THAT(ViewCalls().OffUiThread(), IsEmpty());
}

// The action thread of a finished job (status 6) waits for the scheduler's 7, which only the task
// list's tick gives: the UI thread's wait runs that tick meanwhile instead of blocking it.
TEST_F(LinkTest, DirectlyAJobAtItsEndStillEndsWhileTheUiThreadWaits) {
  ASSERT_TRUE(Start());
  RunJob(PRINTER_STATUS_JOB_DONE);
  Tasks().onTick = [this] {
    if (Poc().POCGetPrinterStatus() == PRINTER_STATUS_JOB_DONE)
      Poc().POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
  };
  std::atomic<bool> stop{false};
  std::thread action([&] {
    while (!stop && Poc().POCGetPrinterStatus() != PRINTER_STATUS_JOB_DONE_SEEN) platform::clock::Sleep(50);
    EndJob(PRINTER_STATUS_READY);
  });
  Board().PullCable();
  const bool ended = PumpUntil([&] { return Poc().POCGetPrinterStatus() == PRINTER_STATUS_OFFLINE; });
  stop = true;
  action.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ViewCalls().Count("CancelPrinting"), 0u);  // not printing: nothing to cancel
}

TEST_F(LinkTest, AnotherDevicesArrivalChangesNothing) {
  for (const char* mode : {"0", "1"}) {
    SetMachine("nReconnectOfflineMode", mode);
    ASSERT_TRUE(Start());
    const std::size_t initialisations = Initialisations();
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    Board().ClearRecord();
    platform::PublishDeviceEvent(platform::kDeviceArrival, "USB Keyboard");
    Face().Pump();
    platform::clock::Sleep(500);  // ten reconnect cycles
    Face().Pump();
    EXPECT_EQ(Initialisations(), initialisations) << mode;
    EXPECT_EQ(Reconnections(), 0u) << mode;
    // The board still sees the status timer's polls; an initialisation or a reconnection would show
    // in the counts above.
    EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING) << mode;
    EXPECT_EQ(Poc().POCGetUSBStatus(), 1) << mode;
    EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 1) << mode;
    EXPECT_EQ(ViewCalls().Count("CancelPrinting"), 0u) << mode;
    frame_.reset();
  }
}

class ReconnectTest : public LinkTest {
 protected:
  ReconnectTest() { SetMachine("nReconnectOfflineMode", "1"); }
};

TEST_F(ReconnectTest, ATwoSecondPullIsAShortBreakAndThePrintGoesOn) {
  ASSERT_TRUE(Start());
  const std::size_t initialisations = Initialisations();
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Board().PullCable();
  ASSERT_TRUE(PumpUntil([&] { return Poc().POCGetUSBStatus() == 2; }));
  EXPECT_TRUE(Poc().POCIsShortBreak());
  platform::clock::Sleep(2000);
  Board().ReturnCable();
  ASSERT_TRUE(PumpUntil([&] { return Poc().POCGetUSBStatus() == 1; }));
  EXPECT_TRUE(frametest::Eventually([&] { return Reconnections() == 1; }));
  EXPECT_EQ(Initialisations(), initialisations);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
  EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 1);
  EXPECT_EQ(ViewCalls().Count("CancelPrinting"), 0u);
  EXPECT_EQ(Poc().m_bIsUSBBreak.load(), 1);  // for the action thread to see
}

TEST_F(ReconnectTest, APullBeyondThreeSecondsCancelsThePrintAndTheReturnInitialisesThePrinter) {
  ASSERT_TRUE(Start());
  RunJob(PRINTER_STATUS_PRINTING);
  Tasks().onCancel = [this] {
    Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    EndJobSoon();
  };
  ViewCalls().Clear();
  const std::uint64_t pulled = platform::clock::TickCount64();
  Board().PullCable();
  ASSERT_TRUE(PumpUntil(
      [&] { return ViewCalls().Count("RunTaskStateMachine") > 0 && Poc().POCGetUSBStatus() == 0; }));
  EXPECT_GE(platform::clock::TickCount64() - pulled, 2950u);  // 59 cycles of short break first
  EXPECT_THAT(ViewCalls().All(), ElementsAre("CancelPrinting(0)", "RunTaskStateMachine"));
  EXPECT_THAT(ViewCalls().OffUiThread(), IsEmpty());  // the thread asked the UI thread to run them
  EXPECT_EQ(Poc().POCGetInitPrinterStatus(), 0);
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_OFFLINE);
  EXPECT_TRUE(frametest::Eventually([&] {
    const auto t = LogTexts(LOG_LEVEL_ERROR);
    return std::find(t.begin(), t.end(), "USB断开连接重连取消打印") != t.end();
  }));

  const std::size_t initialisations = Initialisations();
  Board().ReturnCable();
  ASSERT_TRUE(PumpUntil([&] { return Initialisations() > initialisations; }));
  EXPECT_TRUE(WaitReady());
}

}  // namespace
