// The main frame's own key and mouse handling before any window gets the message: Ctrl+Y without a
// lifting axis, the accelerators, a press on a move button of the ribbon that starts its move, the
// Ctrl+arrow and Ctrl+Page jog keys, and the releases of the move buttons that stop what the press
// started.
//
// Every wait here runs on the UI thread through the frame's wait, so posted work goes on meanwhile.
// A stop gives up when the link goes and, for a motor that never reads stopped, after 20 s (10002):
// the window must never freeze behind a motor. The jog-stop flag of the print-drive object is 0 on
// every return, or a later ink-stack wait would give up at once.
#include <array>

#include "mainapp/frame/main_frame.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t kJogPollMs = 20;
constexpr std::uint32_t kMotorCarriage = 0;
constexpr std::uint32_t kMotorMedia = 1;
constexpr std::uint32_t kMotorZ = 4;
constexpr std::uint32_t kZWaitSeconds = 20;

// The jog keys: what a Ctrl key down starts; the key up stops it (Ctrl no longer matters then).
struct JogKey {
  int key;
  bool liftingOnly;  // the Page keys: only with a lifting axis (nLiftingMode neither 0 nor 3)
  int (CCorvanePoc::*start)();
};
constexpr std::array<JogKey, 6> kJogKeys{{{ui::VK_LEFT, false, &CCorvanePoc::POCMoveToLeft},
                                          {ui::VK_RIGHT, false, &CCorvanePoc::POCMoveToRight},
                                          {ui::VK_UP, false, &CCorvanePoc::POCMoveToAhead},
                                          {ui::VK_DOWN, false, &CCorvanePoc::POCMoveToBackwards},
                                          {ui::VK_PRIOR, true, &CCorvanePoc::POCMoveToUp},
                                          {ui::VK_NEXT, true, &CCorvanePoc::POCMoveToDown}}};

// The move buttons a press starts, in the order they are looked for.
struct MoveButton {
  int command;
  int (CCorvanePoc::*start)();
};
constexpr std::array<MoveButton, 6> kMoveButtons{{{35005, &CCorvanePoc::POCMoveToLeft},
                                                  {35006, &CCorvanePoc::POCMoveToRight},
                                                  {35007, &CCorvanePoc::POCMoveToBackwards},
                                                  {35008, &CCorvanePoc::POCMoveToAhead},
                                                  {35009, &CCorvanePoc::POCMoveToUp},
                                                  {35010, &CCorvanePoc::POCMoveToDown}}};

bool LiftingAxis(const __POC_PRINT_PARAM& p) { return p.nLiftingMode != 0 && p.nLiftingMode != 3; }

int JogKeyIndex(int key) {
  for (std::size_t i = 0; i < kJogKeys.size(); ++i)
    if (kJogKeys[i].key == key) return static_cast<int>(i);
  return -1;
}

}  // namespace

void CMainFrame::BindJogAndSwitchCommands() {
  BindCommand(35005, [this] { OnReleaseCarriage(true); });
  BindCommand(35006, [this] { OnReleaseCarriage(false); });
  BindCommand(35007, [this] { OnReleaseMedia(false); });
  BindCommand(35008, [this] { OnReleaseMedia(true); });
  BindCommand(35009, [this] { OnReleaseZ(true); });
  BindCommand(35010, [this] { OnReleaseZ(false); });

  BindCommand(36025, [this] { OnQueuePrint(); });
  BindUpdate(36025, [this](ui::CommandUpdate& u) { OnUpdateQueuePrint(u); });
  BindCommand(36036, [this] { OnStencilCentered(); });
  BindUpdate(36036, [this](ui::CommandUpdate& u) { OnUpdateStencilCentered(u); });
  BindCommand(36037, [this] { OnSwitchModels(); });
  BindUpdate(36037, [this](ui::CommandUpdate& u) { OnUpdateSwitchModels(u); });
  BindCommand(36038, [this] { OnDryingMode(); });
  BindUpdate(36038, [this](ui::CommandUpdate& u) { OnUpdateDryingMode(u); });
  BindCommand(36044, [this] { OnConePrintMode(); });
  BindUpdate(36044, [this](ui::CommandUpdate& u) { OnUpdateConePrintMode(u); });
  BindCommand(36042, [this] { OnConeMinDiameter(); });
  BindUpdate(36042, [this](ui::CommandUpdate& u) { OnUpdateConeMinDiameter(u); });
  BindCommand(36043, [this] { OnConeHeight(); });
  BindUpdate(36043, [this](ui::CommandUpdate& u) { OnUpdateConeHeight(u); });

  BindCommand(32817, [this] { OnHeadStatus(); });
  BindCommand(32837, [this] { OnHorizontalCalibration(); });
  BindCommand(32838, [this] { OnVerticalCalibration(); });
  BindCommand(32842, [this] { OnDoubleHeadCalibration(); });
  BindCommand(32852, [this] { OnNozzleSpacingCalibration(); });
  BindCommand(32825, [this] { OnAdvancedSettings(); });
}

bool CMainFrame::PreTranslateMessage(const ui::Message& m) {
  if (m_pPocPrintParam == nullptr) return ui::Frame::PreTranslateMessage(m);
  const bool ctrl = (m.mods & ui::kCtrl) != 0;
  if (m.type == ui::MessageType::KeyDown && m.key == 'Y' && ctrl && m_pPocPrintParam->nLiftingMode == 0)
    return true;
  if (TranslateAccelerator(m)) return true;
  if (m.button == ui::MouseButton::Left) {
    if (m.type == ui::MessageType::MouseDown) StartHeldMove(m);
    // A release off the button that was pressed still ends its move: the ribbon sends the command
    // only for a release over it, and the carriage must not run on after the operator let go.
    if (m.type == ui::MessageType::MouseUp && m_nHeldMoveButton != 0) {
      const int held = m_nHeldMoveButton;
      m_nHeldMoveButton = 0;
      const bool overIt = m.target == m_pRibbon && m_pRibbon->HitTest(m.point) == held;
      if (!overIt) ExecuteCommand(held);
    }
  }
  if (m.type == ui::MessageType::KeyDown && ctrl && !m.repeat) OnJogKeyDown(m.key);
  if (m.type == ui::MessageType::KeyUp) OnJogKeyUp(m.key);
  return ui::Window::PreTranslateMessage(m);
}

void CMainFrame::StartHeldMove(const ui::Message& m) {
  // Only a press on the ribbon itself: a highlight left over from a hover must not start a move
  // when the operator clicks elsewhere.
  if (m_pRibbon == nullptr || m.target != m_pRibbon) return;
  for (const MoveButton& b : kMoveButtons) {
    const ui::CommandItem* item = m_pRibbon->FindById(b.command);
    if (item == nullptr || !item->enabled || m_pRibbon->Highlighted() != b.command) continue;
    m_nHeldMoveButton = b.command;
    (m_CorvanePoc.*b.start)();
    return;
  }
}

void CMainFrame::OnJogKeyDown(int nKey) {
  const int index = JogKeyIndex(nKey);
  if (index < 0) return;
  const JogKey& k = kJogKeys[static_cast<std::size_t>(index)];
  if (k.liftingOnly && !LiftingAxis(*m_pPocPrintParam)) return;
  m_nJogKeysDown |= 1u << index;
  (m_CorvanePoc.*k.start)();
}

void CMainFrame::OnJogKeyUp(int nKey) {
  const int index = JogKeyIndex(nKey);
  // Only a key whose Ctrl key down came: a plain arrow let go in a list or a field touches no motor
  // and no output (the heating output would go off during a print).
  if (index < 0 || (m_nJogKeysDown & (1u << index)) == 0) return;
  m_nJogKeysDown &= ~(1u << index);
  CCorvanePoc& poc = m_CorvanePoc;
  switch (nKey) {
    case ui::VK_LEFT:
    case ui::VK_RIGHT:
      StopCarriageJogKey(nKey == ui::VK_LEFT);
      break;
    case ui::VK_UP:
      poc.POCSetHeatingModeSW(0);
      poc.POCStopMoveToAhead();
      break;
    case ui::VK_DOWN:
      poc.POCSetHeatingModeSW(0);
      poc.POCStopMoveToBackwards();
      break;
    case ui::VK_PRIOR:
      if (LiftingAxis(*m_pPocPrintParam)) poc.POCStopMoveToUp();
      break;
    case ui::VK_NEXT:
      if (LiftingAxis(*m_pPocPrintParam)) poc.POCStopMoveToDown();
      break;
    default:
      break;
  }
}

void CMainFrame::StopCarriageJogKey(bool bLeft) {
  CCorvanePoc& poc = m_CorvanePoc;
  (bLeft ? poc.m_bStopMoveLeft : poc.m_bStopMoveRight).store(1);
  poc.m_bJogStopPending.store(1);
  const std::atomic<std::int32_t>& exit = bLeft ? poc.m_bMoveLeftExit : poc.m_bMoveRightExit;
  WaitOnUiThread([&] { return exit.load() != 0 || poc.POCGetInitPrinterStatus() == 0; }, kJogPollMs, false);
  if (bLeft)
    poc.POCStopMoveToLeft();
  else
    poc.POCStopMoveToRight();
  // Without the link the drive's stop returns before it clears the flag.
  poc.m_bJogStopPending.store(0);
}

bool CMainFrame::StopMotorUntilStopped(std::uint32_t dwMotor, int nTag) {
  CCorvanePoc& poc = m_CorvanePoc;
  const std::uint64_t start = platform::clock::TickCount64();
  bool stopped = false;
  WaitOnUiThread(
      [&] {
        if (const int r = poc.POCStopMotor(dwMotor, nTag); r != 0)
          poc.POCSetLastError(static_cast<std::uint32_t>(r));
        if (poc.POCIsMotorStop(dwMotor) != 0) return stopped = true;
        if (poc.POCGetInitPrinterStatus() == 0) return true;
        if (platform::clock::TickCount64() - start >= kMotorStopGiveUpMs) {
          poc.POCSetLastError(pocerror::kMotorNotStopped);
          return true;
        }
        return false;
      },
      kJogPollMs, false);
  return stopped;
}

void CMainFrame::SetStatusAfterMove() {
  CCorvanePoc& poc = m_CorvanePoc;
  if (poc.POCIsCarPositionAtReady() != 0)
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  else
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY_AWAY);
}

void CMainFrame::OnReleaseCarriage(bool bLeft) {
  CCorvanePoc& poc = m_CorvanePoc;
  if ((bLeft ? poc.POCIsMoveLeftStatusReady() : poc.POCIsMoveRightStatusReady()) == 0) return;
  (bLeft ? poc.m_bStopMoveLeft : poc.m_bStopMoveRight).store(1);
  poc.m_bJogStopPending.store(1);
  const std::atomic<std::int32_t>& exit = bLeft ? poc.m_bMoveLeftExit : poc.m_bMoveRightExit;
  WaitOnUiThread([&] { return exit.load() != 0 || poc.POCGetInitPrinterStatus() == 0; }, kJogPollMs, false);
  poc.m_bJogStopPending.store(0);
  if (exit.load() == 0) return;  // the link went
  if (!StopMotorUntilStopped(kMotorCarriage, 0)) return;
  if (poc.POCGetPrinterStatus() != (bLeft ? PRINTER_STATUS_MOVING_LEFT : PRINTER_STATUS_MOVING_RIGHT)) return;
  if (poc.POCIsCarPositionAtReady() != 0) poc.POCSetSuckWindSignal(0);
  SetStatusAfterMove();
}

void CMainFrame::OnReleaseMedia(bool bAhead) {
  CCorvanePoc& poc = m_CorvanePoc;
  if ((bAhead ? poc.POCIsMoveAheadStatusReady() : poc.POCIsMoveBackStatusReady()) == 0) return;
  (bAhead ? poc.m_bStopMoveAhead : poc.m_bStopMoveBackwards).store(1);
  const std::atomic<std::int32_t>& exit = bAhead ? poc.m_bMoveAheadExit : poc.m_bMoveBackwardsExit;
  WaitOnUiThread([&] { return exit.load() != 0 || poc.POCGetInitPrinterStatus() == 0; }, kJogPollMs, false);
  if (exit.load() == 0) return;
  if (!StopMotorUntilStopped(kMotorMedia, 1)) return;
  poc.POCSetHeatingModeSW(0);
  if (poc.POCGetPrinterStatus() == (bAhead ? PRINTER_STATUS_MOVING_AHEAD : PRINTER_STATUS_MOVING_BACKWARDS))
    SetStatusAfterMove();
}

void CMainFrame::OnReleaseZ(bool bUp) {
  CCorvanePoc& poc = m_CorvanePoc;
  if ((bUp ? poc.POCIsMoveUpStatusReady() : poc.POCIsMoveDownStatusReady()) == 0) return;
  if (poc.POCGetPrinterStatus() != (bUp ? PRINTER_STATUS_MOVING_UP : PRINTER_STATUS_MOVING_DOWN)) {
    poc.POCWaitMotoStop(kMotorZ, kZWaitSeconds);
    return;
  }
  if (StopMotorUntilStopped(kMotorZ, 0)) SetStatusAfterMove();
}
