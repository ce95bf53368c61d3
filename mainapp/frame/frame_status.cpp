// The status timer (panes, test paper, ink, network-port link) and the handling of a lost USB link:
// at once on each device change, or through the reconnect thread when hot-plug handling is configured
// (see main_frame.h).
#include <string>

#include "common/locale_free.h"
#include "common/log_client.h"
#include "mainapp/frame/board_presence.h"
#include "mainapp/frame/language_texts.h"
#include "mainapp/frame/main_frame.h"
#include "platform/clock.h"
#include "ui/application.h"

namespace {

// Two flows meet here. The periodic tick reads the drive, refreshes the status panes and pauses
// the job when paper or ink runs out. A device change goes either straight through a board check
// on the message, or into a recorded event that the worker loop picks up on its next cycle. Both
// flows steer by the drive's init status, which stands for a live link: it is dropped before the
// job threads are awaited, and the offline status follows once that wait is over.
constexpr std::uint32_t kJobThreadStepMs = 20;
// Nine bits, channels 0 to 8; the mask removes them all together when the alarm does not confirm a
// lack.
constexpr std::uint16_t kInkLackChannelBits = 0x1FF;
constexpr int kInkErrorChannels = 8;  // channel 8 is shown but raises no error

// A paused job counts as printing here, so a link lost during a pause cancels that job too.
bool Printing(std::uint32_t status) {
  return status == PRINTER_STATUS_PRINTING || status == PRINTER_STATUS_PAUSED;
}

}  // namespace

// ----- Timer 1032.

void CMainFrame::OnStatusTimer() {
  CCorvanePoc& poc = m_CorvanePoc;
  if (poc.POCIsShortBreak()) return;  // the reconnect thread owns the link meanwhile
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  // Only the network port is revived from the timer. While its connection status is not 1, each
  // tick that gets this far starts the init again.
  if (p.nCommunicationType == 1) {
    if (poc.POCGetNetworkPortConnectionStatus() != 1) {
      if (poc.POCGetInitPrinterStatus() != 0) poc.POCSetInitPrinterStatus(0);
      if (p.nOpenPanelEnable == 1) m_FenwoldProc.InitFenwold();
      poc.POCInitPrinter();
    } else if (poc.POCGetInitPrinterStatus() == 0) {
      poc.POCSetInitPrinterStatus(1);
    }
  }
  // Read again because the network branch above may just have changed it; the panes then show the
  // state of this tick.
  if (poc.POCGetInitPrinterStatus() != 0) {
    UpdateLinkPane(1);
    UpdatePositionPane();
    UpdateFlashJetPane();
    CheckTestPaper();
    UpdateInkStatusPanes();
  } else {
    UpdateLinkPane(0);
    UpdateFlashJetPane();
  }
  PostStatusBarLayout();
}

void CMainFrame::UpdateLinkPane(int bConnected) {
  if (m_pStatusBar == nullptr || m_pStatusBar->FindPane(ID_PANE_LINK) == nullptr) return;
  const char* key = bConnected ? "ID_STATUSBAR_PRINTER_STATUS_LINK" : "ID_STATUSBAR_PRINTER_STATUS_OFFLINE";
  m_pStatusBar->SetPaneText(ID_PANE_LINK, LanguageText("PRINTER_STATUSBAR", key));
}

void CMainFrame::UpdatePositionPane() {
  if (m_pStatusBar == nullptr || m_pStatusBar->FindPane(ID_PANE_POSITION) == nullptr) return;
  CCorvanePoc& poc = m_CorvanePoc;
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  // A position that cannot be read stays 0 and is shown as 0.00 rather than leaving an old value
  // on the bar.
  double x = 0, y = 0, z = 0;
  std::int32_t raster = 0;
  if (poc.POCGetXRasterPosition(&raster)) {
    const std::uint32_t precision =
        p.nSpecialPrinterType == 17 ? p.dwXGratingPrecision : p.dwXUseGratingPrecision;
    // The raster count is divided by counts per inch and turned into millimetres: a raster of 7200
    // at precision 720 is 10 inches, so x is 254.00. A precision of 0 would divide by zero and
    // leaves x at 0.
    if (precision != 0) x = raster / static_cast<double>(precision) * 25.4;
  }
  const bool showY = p.bYMarginWidthShowEnable != 0;
  if (showY) {
    // The locate mode picks the source of y: 0 and 3 use motor pulses, 1 and 2 the raster
    // position. Another mode still shows y, but as 0.00.
    const int mode = p.nYLocateMode;
    if (mode == 0 || mode == 3) {
      std::int32_t pulses = 0;
      const bool bottle = p.stSignalPrintParam9.nCurSpecialPrinterMode == 1 &&
                          (p.nSpecialPrinterType == 9 || p.nSpecialPrinterType == 14) && mode == 3;
      // In the bottle set-up the pane shows the bottle length in place of the current y position,
      // and the conversion gets 1 instead of 0 as its second argument.
      if (bottle)
        y = poc.POCYPulsetoMM(static_cast<std::int32_t>(poc.POCGetTabletBottleLen()), 1);
      else if (poc.POCGetCurYPositionPulse(&pulses))
        y = poc.POCYPulsetoMM(pulses, 0);
    } else if (mode == 1 || mode == 2) {
      std::int32_t position = 0;
      if (poc.POCGetYRasterPosition(&position)) y = poc.POCYOptictoMM(position);
    }
  }
  const bool showZ = p.nLiftingMode > 0 && p.nLiftingMode != 3;
  if (showZ) {
    std::int32_t pulses = 0;
    if (poc.POCGetCurZPositionPulse(&pulses)) {
      z = poc.POCZPulsetoMM(pulses);
      // The parameter block gets the height as well, but only after a successful read, so a failed
      // one keeps the last known value there.
      p.dbZCurrent = z;
    }
  }
  std::string text = "x:" + localefree::FormatFixed(x, 2) + "mm ";
  if (showY) text += " | y:" + localefree::FormatFixed(y, 2) + "mm ";
  if (showZ) text += " | z:" + localefree::FormatFixed(z, 2) + "mm";
  m_pStatusBar->SetPaneText(ID_PANE_POSITION, text);
}

void CMainFrame::UpdateFlashJetPane() {
  int state = 0;
  // Read before the pane is looked up; a failed read is shown as off, whatever state holds.
  const int read = m_CorvanePoc.POCGetFlashSwitchStatus(&state);
  if (m_pStatusBar != nullptr && m_pStatusBar->FindPane(ID_PANE_FLASH_JET) != nullptr) {
    const std::string text =
        read != 0 && state != 0
            ? LanguageText("PRINTER_STATUSBAR", "ID_STATUSBAR_FLASH_JET_OPEN")
            : m_LanguageIniFile.GetString("PRINTER_STATUSBAR", "ID_STATUSBAR_FLASH_JET_CLOSE",
                                          lumvextexts::kFlashJetOffTimerText);
    m_pStatusBar->SetPaneText(ID_PANE_FLASH_JET, text);
  }
  // Take-and-clear: an eclosion change that comes with a colour-bar change is taken next tick.
  const bool changed = m_FenwoldProc.ListenPrintColorBarPositionBeModify() != 0 ||
                       m_FenwoldProc.ListenPrintEclosionBeModify() != 0;
  if (changed && m_pSetView != nullptr) m_pSetView->RefreshPlugin();
}

void CMainFrame::CheckTestPaper() {
  CCorvanePoc& poc = m_CorvanePoc;
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  if (poc.POCGetInitPrinterStatus() == 0 || p.bTestPaperEnable == 0 ||
      poc.POCGetPrinterStatus() != PRINTER_STATUS_PRINTING)
    return;
  int input = 0;
  poc.POCGetTestPaperStatus(&input);
  // Polarity names the input level that means paper is present: with polarity 0 an input of 1 is
  // missing paper, with polarity 1 an input of 0 is. Other values never report a lack.
  const bool missing = (input == 1 && p.bTestPaperPolarity == 0) || (input == 0 && p.bTestPaperPolarity == 1);
  if (!missing) return;
  poc.POCSetLastError(pocerror::kNoMedia);
  m_nPauseToggle = 1;
  if (m_pTaskList != nullptr) m_pTaskList->PauseTask();
}

// Returns 1 for normal and 0 for lacking. The bit must be set on kInkLackTicks calls in a row: the
// calls before the last of these still return 1. One call with the bit clear starts the count
// again, so a flickering sensor does not stop a print.
int CMainFrame::CountInkLack(int nChannel, std::uint16_t wBits) {
  int& counter = m_nInkLack[nChannel];
  if ((wBits >> nChannel) & 1)
    counter = counter < kInkLackTicks ? counter + 1 : kInkLackTicks;
  else
    counter = 0;
  return counter < kInkLackTicks ? 1 : 0;
}

void CMainFrame::UpdateInkStatusPanes() {
  CCorvanePoc& poc = m_CorvanePoc;
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  if (poc.POCGetInitPrinterStatus() == 0 || p.nInkStatusCtrlShowMode == 0 || m_pStatusBar == nullptr) return;
  int alarm = 0;
  std::uint16_t bits = 0;
  poc.POCGetInkAlarmStatus(&alarm);
  poc.POCGetInkStatus(&bits);
  // In mode 1 the channel bits count only along with the alarm. Without it bits 0 to 8 are
  // cleared, for example 0x0105 becomes 0, which also resets the counters below.
  if (p.nInkStatusCtrlShowMode == 1 && alarm == 0) bits &= static_cast<std::uint16_t>(~kInkLackChannelBits);
  bool lacking = false;
  const int panes = std::min(m_nInkPaneCount, kInkPanes);
  for (int i = 0; i < panes; ++i) {
    CStatusBarInkStatusPane* pane = m_pStatusBar->FindInkPane(ID_PANE_INK_FIRST + i);
    // A channel without a pane is passed over whole: its counter stands still and it cannot raise
    // the error.
    if (pane == nullptr) continue;
    const int normal = CountInkLack(i, bits);
    pane->SetState(normal);
    pane->SetValid(true);
    pane->ToggleBlink();
    if (!normal && i < kInkErrorChannels) lacking = true;
  }
  if (!lacking) return;
  // The error is set on each tick that finds a lack, printing or not; the pause below needs a
  // running print.
  poc.POCSetLastError(pocerror::kInkAlarm);
  if (poc.POCGetPrinterStatus() == PRINTER_STATUS_PRINTING) {
    m_nPauseToggle = 1;
    if (m_pTaskList != nullptr) m_pTaskList->PauseTask();
  }
}

// ----- Device changes.

bool CMainFrame::DirectDeviceHandling() const {
  // True only for communication type 0 with the reconnect mode off. Otherwise a device message is
  // merely recorded for the reconnect cycle.
  return m_pPocPrintParam != nullptr && m_pPocPrintParam->nCommunicationType == 0 &&
         m_pPocPrintParam->nReconnectOfflineMode == 0;
}

void CMainFrame::OnDeviceMessage(int nEvent) {
  if (m_pPocPrintParam == nullptr) return;
  if (DirectDeviceHandling()) HandleDeviceChangeDirect();
  OnDeviceChange(nEvent);
}

void CMainFrame::HandleDeviceChangeDirect() {
  // The waits below run posted work, which may hold further device changes: those are served once
  // more when this one is done.
  if (m_bInDirectHandling) {
    m_bDirectHandlingAgain = true;
    return;
  }
  m_bInDirectHandling = true;
  CCorvanePoc& poc = m_CorvanePoc;
  do {
    // Cleared at the start of a pass, not at its end, so a change that arrives during this pass's
    // waits survives and causes another pass.
    m_bDirectHandlingAgain = false;
    if (!IsBoardDevicePresent()) {
      if (poc.POCGetInitPrinterStatus() != 0) {
        // Has to come before the printer status is set to offline below, since that status tells
        // whether there is a print to cancel.
        if (Printing(poc.POCGetPrinterStatus()) && m_pTaskList != nullptr) m_pTaskList->CancelPrinting(0);
        poc.POCSetInitPrinterStatus(0);
        WaitOnUiThread([this] { return JobThreadsEnded(); }, kJobThreadStepMs, true);
        // Run once after the job threads have ended, so the task list can act on their end before
        // the printer goes offline.
        if (m_pTaskList != nullptr) m_pTaskList->RunTaskStateMachine();
        poc.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
        UpdateLinkPane(0);
        PostStatusBarLayout();
      } else {
        poc.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
      }
    } else if (poc.POCGetInitPrinterStatus() == 0) {
      if (m_pPocPrintParam->nOpenPanelEnable == 1) m_FenwoldProc.InitFenwold();
      poc.POCInitPrinter();
    }
  } while (m_bDirectHandlingAgain);
  m_bInDirectHandling = false;
}

int CMainFrame::OnDeviceChange(int nEvent) {
  // Removal of some other device is dropped while the board is still present. An arrival is
  // recorded unchecked, and the reconnect cycle looks for the board itself.
  const bool record = nEvent == platform::kDeviceArrival ||
                      (nEvent == platform::kDeviceRemoveComplete && !IsBoardDevicePresent());
  if (record) {
    // The code first, so that a reader that sees the flag sees its event.
    m_nLastDeviceEvent.store(nEvent);
    m_bDeviceEventPending.store(1);
  }
  return 1;
}

void CMainFrame::StartHotPlugWatch() {
  StartWorker([this](std::stop_token stop) { ReconnectThread(stop); });
}

void CMainFrame::ReconnectThread(std::stop_token stop) {
  // Kept outside the loop because the count of cycles without the board has to carry over from one
  // call to the next.
  int cycle = 0;
  while (!stop.stop_requested()) {
    ReconnectCycle(cycle, stop);
    platform::clock::Sleep(kReconnectCycleMs);
  }
}

void CMainFrame::RunOnUiThread(const std::function<void()>& fn) { ui::Application::InvokeOnUi(fn); }

void CMainFrame::ReconnectCycle(int& nCycle, std::stop_token stop) {
  CCorvanePoc& poc = m_CorvanePoc;
  const int last = m_nLastDeviceEvent.load();
  const bool pending = m_bDeviceEventPending.load() != 0;
  const bool arrival = last == platform::kDeviceArrival;
  const bool linked = poc.POCGetInitPrinterStatus() != 0 && poc.POCGetUSBStatus() == 1;
  // There is work while an event is pending. After an arrival there is also work as long as the
  // link is not up, even with the flag cleared, so a failed init is tried again.
  if (!pending && !(arrival && !linked)) return;
  const bool panel = m_pPocPrintParam->nOpenPanelEnable == 1;

  if (arrival && IsBoardDevicePresent()) {
    if (poc.POCGetInitPrinterStatus() != 0 && poc.POCGetUSBStatus() != 2) {
      // Another device came, the board never went: served, so the device list is not read every cycle.
      m_bDeviceEventPending.store(0);
      return;
    }
    WriteLog(LOG_LEVEL_ERROR, "，重连");
    // A board that is back before the count runs out gets the short reconnection, which leaves the
    // job alone. After that, or when nothing was initialised, a full init is needed.
    if (nCycle >= kReconnectCycles || poc.POCGetInitPrinterStatus() == 0) {
      // The full init waits for a running init to finish and for the offline status, which the
      // removal path below sets last. The event stays pending, so a later cycle tries again.
      if (poc.m_bIsInitPrinterRunning.load() != 0 || poc.POCGetPrinterStatus() != PRINTER_STATUS_OFFLINE)
        return;
      if (panel) m_FenwoldProc.InitFenwold();
      poc.POCInitPrinter();
      nCycle = 0;
      m_bDeviceEventPending.store(0);
    } else {
      if (poc.m_bIsInitPrinterRunning.load() != 0) return;
      if (panel) m_FenwoldProc.InitFenwold();
      // On failure flag and count both stay as they are, and the next cycle repeats the attempt.
      if (poc.POCReconnectionPrinter() == 1) {
        m_bDeviceEventPending.store(0);
        poc.POCSetUSBStatus(1);
        nCycle = 0;
      }
    }
    return;
  }

  // The count stops at the limit. Cycles before the limit only mark the link as waiting; the one
  // that reaches it gives the link up and goes on to the cancel below.
  if (nCycle < kReconnectCycles) ++nCycle;
  if (nCycle < kReconnectCycles) {
    poc.POCSetUSBStatus(2);  // board writes of a running print keep retrying meanwhile
    return;
  }
  if (poc.POCGetInitPrinterStatus() != 0) {
    if (Printing(poc.POCGetPrinterStatus())) {
      RunOnUiThread([this] {
        if (m_pTaskList != nullptr) m_pTaskList->CancelPrinting(0);
      });
      WriteLog(LOG_LEVEL_ERROR, "USB断开连接重连取消打印");
    }
    // Dropped before the wait for the job threads, as in the direct path. A stop request also ends
    // that wait, so shutdown does not hang on a job.
    poc.POCSetInitPrinterStatus(0);
    while (!JobThreadsEnded() && !stop.stop_requested()) platform::clock::Sleep(kJobThreadStepMs);
    RunOnUiThread([this] {
      if (m_pTaskList != nullptr) m_pTaskList->RunTaskStateMachine();
    });
  } else {
    poc.POCSetInitPrinterStatus(0);
  }
  poc.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
  // After a removal the cycle goes idle until the next event. After an arrival without the board
  // the flag stays, so a board that appears a little later is still found.
  if (!arrival) m_bDeviceEventPending.store(0);
  poc.POCSetUSBStatus(0);
}
