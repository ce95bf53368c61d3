// The main window's machine commands: the ribbon buttons' handlers and their updates (enabling and
// pictures after each idle pass), the task list's context menu, the cleaning and test menus, the
// spitting toggle, height measuring and the advanced settings.
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/log_client.h"
#include "mainapp/bars/bar_builders.h"
#include "mainapp/frame/language_texts.h"
#include "mainapp/frame/main_frame.h"
#include "mainapp/preview/dialog_open_file_preview.h"
#include "platform/clock.h"
#include "ui/application.h"

namespace {

constexpr std::uint32_t kFileAddGapMs = 50;
constexpr unsigned kOpenFileFlags = 0x80046;

// Pictures of the strip the update handlers set.
enum : int {
  kPicturePrint = 1,
  kPictureStop = 2,
  kPicturePause = 3,
  kPictureTest = 4,
  kPictureClean = 5,
  kPictureFlash = 6,
  kPictureZUp = 11,
  kPictureZDown = 12,
  kPictureXHome = 13,
  kPictureYHome = 14,
  kPictureZHome = 15,
  kPictureContinue = 16,
  kPictureMeasure = 17,
};

bool ZAxis(const __POC_PRINT_PARAM& p) { return p.nLiftingMode == 1 || p.nLiftingMode == 2; }
// With these two values the Z buttons exchange their up and down pictures; their commands and
// enable rules stay the same.
bool ZSwapped(const __POC_PRINT_PARAM& p) { return p.nZMotoDirectionPol == 3 || p.nZMotoDirectionPol == 4; }

struct CleanItem {
  int command, head, depth;
};
// The head value is a selector, not a count. By the item texts further down, 0, 1, 3 and 4 go with
// heads 1 to 4, 2 with the two-head items and 5 with the all-head items. The last two rows reach
// the same cleanings as 32797 and 32803, from the one-head menu.
constexpr std::array<CleanItem, 14> kCleanItems{{{32797, 0, 0},
                                                 {32799, 1, 0},
                                                 {32865, 3, 0},
                                                 {32866, 4, 0},
                                                 {32867, 5, 0},
                                                 {32801, 2, 0},
                                                 {32803, 0, 1},
                                                 {32805, 1, 1},
                                                 {32868, 3, 1},
                                                 {32869, 4, 1},
                                                 {32870, 5, 1},
                                                 {32807, 2, 1},
                                                 {32815, 0, 0},
                                                 {32816, 0, 1}}};

// Motor selectors for WaitMotorOnUiThread, which hands them on unchanged to the stop test and the
// stop command.
constexpr std::uint32_t kMotorCarriage = 0;
constexpr std::uint32_t kMotorMedia = 1;
constexpr std::uint32_t kMotorInkStack = 2;
constexpr std::uint32_t kMotorZ = 4;
constexpr std::uint32_t kHomeWaitSeconds = 20;
constexpr std::uint32_t kInkStackWaitSeconds = 20;
constexpr std::uint32_t kCarriageWaitSeconds = 30;
constexpr std::uint32_t kAltimetryWaitSeconds = 100;
constexpr std::uint32_t kAltimetrySettleMs = 200;
constexpr std::uint32_t kPumpRunMs = 2000;
constexpr int kCarriageMoveTries = 5;
constexpr std::uint16_t kFlashOffFrequency = 65535;
constexpr std::uint32_t kMotorWaitStepMs = 20;
constexpr int kThicknessEdit = 36019;
constexpr int kDriverLogLevel = 0x4000;

// Menus of the cleaning and test buttons, and the language keys of their items.
constexpr int kMenuCleanFourHeads = 365, kMenuCleanTwoHeads = 329, kMenuCleanOneHead = 330;
constexpr int kMenuTestFourHeads = 359, kMenuTestTwoHeads = 358, kMenuTestOneHead = 331;
constexpr const char* kToolSection = "TASK_ITEM_TOOL";
constexpr const char* kNormalCleanKey = "IDR_MENU_NORMAL_CLEAN";
constexpr const char* kStrongCleanKey = "IDR_MENU_STRONG_CLEAN";
struct ItemText {
  int command;
  const char* key;
};
// Items that a menu lacks are skipped: 329 has no third and fourth head, 365 no "both heads".
constexpr ItemText kCleanTexts[] = {
    {32797, "ID_POP_CLEAN_HEAD1"},    {32803, "ID_POP_CLEAN_HEAD1"},    {32799, "ID_POP_CLEAN_HEAD2"},
    {32805, "ID_POP_CLEAN_HEAD2"},    {32865, "ID_POP_CLEAN_HEAD3"},    {32868, "ID_POP_CLEAN_HEAD3"},
    {32866, "ID_POP_CLEAN_HEAD4"},    {32869, "ID_POP_CLEAN_HEAD4"},    {32867, "ID_POP_CLEAN_ALL_HEAD"},
    {32870, "ID_POP_CLEAN_ALL_HEAD"}, {32801, "ID_POP_CLEAN_TWO_HEAD"}, {32807, "ID_POP_CLEAN_TWO_HEAD"},
    {32815, kNormalCleanKey},         {32816, kStrongCleanKey},
};
// One table serves the three test menus, with the same skipping of absent items as for cleaning.
constexpr ItemText kTestTexts[] = {
    {32817, "ID_POP_HEAD_STATUS"},
    {32837, "ID_POP_HEAD_HORIZONTAL_CALIBRATION"},
    {32838, "ID_POP_HEAD_VERTICAL_CALIBRATION"},
    {32852, "ID_POP_FOUR_HEAD_NOZZLES_ADJUST"},
    {32842, "ID_POP_DOUBLE_HEAD_CALIBRATION"},
};

// The EPSON and RICOH heads, which spit over the ink stack or at the carriage's spitting place.
bool StationHead(std::uint16_t wHeadType) {
  return wHeadType == 257 || wHeadType == 259 || wHeadType == 260 || wHeadType == 513 || wHeadType == 514;
}

// Re-labels the registered menu from the language file (the texts stay for later showings) and shows
// it at the pointer for the frame; the chosen item's command comes back to the frame.
void ShowMenuAtPointer(ui::Frame& owner, int nMenu, bool bSubMenuTexts, std::span<const ItemText> items,
                       const std::function<std::string(const char*)>& text) {
  ui::Application* app = ui::Application::Current();
  if (app == nullptr) return;
  // An unregistered menu number ends here with nothing shown.
  std::optional<ui::Menu> menu = app->Menus().Load(nMenu);
  if (!menu) return;
  // These two items are found by position because the table below reaches items by command number
  // only. The caller passes false for a menu whose first two items are not the normal and strong
  // headings.
  if (bSubMenuTexts) {
    if (ui::MenuItem* normal = menu->ItemAt(0)) normal->text = text(kNormalCleanKey);
    if (ui::MenuItem* strong = menu->ItemAt(1)) strong->text = text(kStrongCleanKey);
  }
  for (const ItemText& item : items)
    if (menu->FindItem(item.command) != nullptr) menu->SetText(item.command, text(item.key));
  // The texts were changed in the loaded menu, so it is registered again under its number before
  // it is shown.
  app->Menus().Register(nMenu, *menu);
  menu->TrackPopup(owner, app->CursorPos());
}

// Maps the usable head number to a cleaning menu: 32 and 24 share the four-head one. Other values
// give no menu, and the cleaning button then does nothing.
std::optional<int> CleaningMenuOf(std::uint16_t wUsableHeadNumber) {
  switch (wUsableHeadNumber) {
    case 32:
    case 24:
      return kMenuCleanFourHeads;
    case 16:
      return kMenuCleanTwoHeads;
    case 8:
      return kMenuCleanOneHead;
    default:
      return std::nullopt;
  }
}

}  // namespace

void CMainFrame::BindMachineCommands() {
  CCorvanePoc& poc = m_CorvanePoc;
  // The handlers made here outlive this call. They hold a reference to the printer object, which
  // is a member of the frame, but copy local helpers such as this one.
  const auto status = [&poc] { return poc.POCGetPrinterStatus(); };

  // Buttons whose update is an enable rule and a fixed or configured picture.
  struct Rule {
    int command;
    std::function<bool()> enabled;
    std::function<int()> picture;
  };
  const auto fixed = [](int n) { return [n] { return n; }; };
  // The four direction pictures are worked out from the print parameters at each update, so a
  // changed setting shows at the next pass without binding again.
  const auto move = [this](int index) {
    return [this, index] {
      int pics[4];
      lumvexbars::MovePictures(*m_pPocPrintParam, pics);
      return pics[index];
    };
  };
  // Each row gives a command, its enable rule and its picture. The rules run on every update pass,
  // so they should only query state and never start a machine action. Print and pause are bound
  // apart because their updates also keep memory between passes.
  const std::vector<Rule> rules{
      {35001, [&poc] { return poc.POCIsStopPrintStatusReady() != 0; }, fixed(kPictureStop)},
      {35003, [&poc] { return poc.POCIsWashStatusReady() != 0; }, fixed(kPictureClean)},
      {35004, [&poc] { return poc.POCIsFlashJetStatusReady() != 0; }, fixed(kPictureFlash)},
      {35005, [&poc] { return poc.POCIsMoveLeftStatusReady() != 0; }, move(0)},
      {35006, [&poc] { return poc.POCIsMoveRightStatusReady() != 0; }, move(1)},
      {35007, [&poc] { return poc.POCIsMoveBackStatusReady() != 0; }, move(2)},
      {35008, [&poc] { return poc.POCIsMoveAheadStatusReady() != 0; }, move(3)},
      {35009, [this, &poc] { return ZAxis(*m_pPocPrintParam) && poc.POCIsMoveUpStatusReady() != 0; },
       [this] { return ZSwapped(*m_pPocPrintParam) ? kPictureZDown : kPictureZUp; }},
      {35010, [this, &poc] { return ZAxis(*m_pPocPrintParam) && poc.POCIsMoveDownStatusReady() != 0; },
       [this] { return ZSwapped(*m_pPocPrintParam) ? kPictureZUp : kPictureZDown; }},
      {35011, [&poc] { return poc.POCIsRepositionStatusReady() != 0; }, fixed(kPictureXHome)},
      {35012,
       [this, &poc] {
         const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
         return p.bYMarginWidthShowEnable != 0 && poc.POCIsYRepositionStatusReady() != 0 &&
                p.stSignalPrintParam9.nCurSpecialPrinterMode != 1;
       },
       fixed(kPictureYHome)},
      {35013, [this, &poc] { return ZAxis(*m_pPocPrintParam) && poc.POCIsZRepositionStatusReady() != 0; },
       fixed(kPictureZHome)},
      {35014, [status] { return status() == PRINTER_STATUS_READY; }, fixed(kPictureTest)},
      {35029, [status] { return status() == PRINTER_STATUS_READY; }, fixed(kPictureMeasure)},
      {36030, [status] { return status() == PRINTER_STATUS_READY; }, fixed(kPictureMeasure)},
  };
  for (const Rule& r : rules) {
    // The rule is captured by value: the vector is gone once this method returns, while the
    // handler is called for as long as it stays bound.
    BindUpdate(r.command, [this, r](ui::CommandUpdate& u) {
      u.Enable(r.enabled());
      SetRibbonButtonImage(r.command, r.picture());
    });
  }
  // These two handlers do more than enable a button: the print one also tells the settings plug-in
  // about readiness, and the pause one follows the printer's status.
  BindUpdate(lumvexbars::ID_RIBBON_PRINT, [this](ui::CommandUpdate& u) { OnUpdatePrint(u); });
  BindUpdate(lumvexbars::ID_RIBBON_PAUSE, [this](ui::CommandUpdate& u) { OnUpdatePause(u); });

  BindCommand(lumvexbars::ID_RIBBON_FILE_OPEN, [this] { OnFileOpen(); });
  BindCommand(lumvexbars::ID_RIBBON_PRINT, [this] { OnPrint(); });
  BindCommand(35001, [this] { OnStopPrint(); });
  BindCommand(lumvexbars::ID_RIBBON_PAUSE, [this] { OnPauseToggle(); });
  BindCommand(35011, [this] { OnXHome(); });
  BindCommand(35012, [this] { OnYHome(); });
  BindCommand(35013, [this] { OnZHome(); });
  BindCommand(36030, [&poc] { poc.POCTestPaterWidth(); });
  BindCommand(32874, [&poc] { poc.PRNDisplayRavelin(); });
  BindCommand(35003, [this] { OnCleaningMenu(); });
  BindCommand(35014, [this] { OnTestMenu(); });
  BindCommand(35004, [this] { OnFlashToggle(); });
  BindCommand(35029, [this] { OnAltimetry(); });

  // The task list's context menu.
  BindCommand(32782, [this] { m_pTaskList->AddSelectedToPrintList(); });
  // Starting a job clears the pause memory, so the next press of pause means pause and not resume.
  BindCommand(32783, [this] {
    m_nPauseToggle = 0;
    m_pTaskList->StartSelectedTasks();
  });
  // Here the memory and the printer's status must agree before anything happens. With memory 0 and
  // status paused, for instance, the command does nothing until the pause button's update has set
  // the memory to 1.
  BindCommand(32788, [this] {
    const std::uint32_t s = m_CorvanePoc.POCGetPrinterStatus();
    if (m_nPauseToggle == 0 && s == PRINTER_STATUS_PRINTING) {
      m_pTaskList->PauseTask();
      m_nPauseToggle = 1;
    } else if (m_nPauseToggle == 1 && s == PRINTER_STATUS_PAUSED) {
      m_pTaskList->ResumeTask();
      m_nPauseToggle = 0;
    }
  });
  // Same steps as the ribbon's stop button, with its own log text so that the log tells the two
  // apart.
  BindCommand(32785, [this] {
    if (m_CorvanePoc.POCIsStopPrintStatusReady() == 0) return;
    m_nPauseToggle = 0;
    WriteLog(LOG_LEVEL_ERROR, "右键弹出取消打印");
    m_pTaskList->CancelPrinting(1);
  });
  BindCommand(32787, [this] { m_pTaskList->DeleteTasks(0); });
  BindCommand(32851, [this] { m_pTaskList->RebuildPreview(0); });
  BindCommand(32873, [this] { m_pTaskList->ShowRavelinPage(); });

  // All fourteen commands share one handler. The item is copied into each, which fixes its head
  // and depth at binding time.
  for (const CleanItem& item : kCleanItems)
    BindCommand(item.command, [this, item] { OnCleaning(item.head, item.depth); });

  BindParameterBarCommands();
}

void CMainFrame::SetRibbonButtonImage(int nCommand, int nImage) {
  if (m_pRibbon == nullptr) return;
  ui::CommandItem* button = m_pRibbon->FindById(nCommand);
  // Update handlers call this on each pass, so an unchanged picture must return here; otherwise
  // the ribbon would be repainted continually. Both sizes have to match before the call counts as
  // unchanged.
  if (button == nullptr || (button->smallImage == nImage && button->largeImage == nImage)) return;
  button->smallImage = nImage;
  button->largeImage = nImage;
  m_pRibbon->Invalidate();
}

void CMainFrame::OnFileOpen() {
  const std::string filter = LanguageText("TASK_ITEM_TOOL", "ID_STR_FILTER");
  CDialogOpenFilePreview dialog(true, "", "", kOpenFileFlags, filter, nullptr, &m_Font, &m_LanguageIniFile);
  if (dialog.DoModal() != ui::IDOK) return;
  // The paths are all collected from the dialog before the first task is added, so the position
  // walk is finished by the time the task list starts its work.
  std::vector<std::string> paths;
  for (CDialogOpenFilePreview::POSITION pos = dialog.GetStartPosition(); pos != 0;)
    paths.push_back(dialog.GetNextPathName(pos));
  for (const std::string& path : paths) {
    m_pTaskList->AddFileTask(path, 0);
    // The pause follows each file, the last one included: ten files add half a second on this
    // thread.
    platform::clock::Sleep(kFileAddGapMs);
  }
}

void CMainFrame::OnPrint() {
  // The error bar is hidden even when the printer is not ready and the method returns just below.
  ShowErrorBar(false);
  if (m_CorvanePoc.POCIsPrintStatusReady() == 0) return;
  m_nPauseToggle = 0;
  m_pTaskList->StartSelectedTasks();
}

void CMainFrame::OnUpdatePrint(ui::CommandUpdate& u) {
  // The list reports 1 until its tabs first change, while it shows its print tab: that counts as the
  // print tab, or the button would stay off after every start until the operator flips the tabs.
  const int tab = m_pTaskList->GetActiveTab();
  u.Enable((tab == 0 || tab == 1) && m_CorvanePoc.POCIsPrintStatusReady() != 0);
  SetRibbonButtonImage(lumvexbars::ID_RIBBON_PRINT, kPicturePrint);
  // The settings plug-in hears of each change once, not on every pass.
  const int ready = m_CorvanePoc.POCIsChangeParamReady();
  // m_nChangeReadyMemory holds the last state reported. Readiness going 0, 1, 1, 0 makes two
  // calls, one with 1 and one with 0; the repeated 1 matches neither branch.
  if (ready != 0 && m_nChangeReadyMemory == 0) {
    m_nChangeReadyMemory = 1;
    m_pSetView->SetParamChangeReady(1);
  } else if (ready == 0 && m_nChangeReadyMemory != 0) {
    m_nChangeReadyMemory = 0;
    m_pSetView->SetParamChangeReady(0);
  }
}

void CMainFrame::OnStopPrint() {
  if (m_CorvanePoc.POCIsStopPrintStatusReady() == 0) return;
  m_nPauseToggle = 0;
  WriteLog(LOG_LEVEL_ERROR, "手动取消打印");
  m_pTaskList->CancelPrinting(1);
}

void CMainFrame::OnPauseToggle() {
  if (m_CorvanePoc.POCIsPauseStatusReady() == 0) return;
  // Only the memory chooses between pausing and resuming. OnUpdatePause keeps it in line with the
  // printer's status, so the two methods have to be changed together.
  if (m_nPauseToggle == 0)
    m_pTaskList->PauseTask();
  else
    m_pTaskList->ResumeTask();
  m_nPauseToggle = m_nPauseToggle == 0 ? 1 : 0;
}

void CMainFrame::OnUpdatePause(ui::CommandUpdate& u) {
  const bool ready = m_CorvanePoc.POCIsPauseStatusReady() != 0;
  u.Enable(ready);
  if (!ready) return;  // picture and text stay as they were
  // The picture shows what a press would do: continue while the memory says paused, pause
  // otherwise. It uses the memory as the previous pass left it.
  if (m_nPauseToggle == 1) {
    SetRibbonButtonImage(lumvexbars::ID_RIBBON_PAUSE, kPictureContinue);
    u.SetText(m_strContinueText);
  } else {
    SetRibbonButtonImage(lumvexbars::ID_RIBBON_PAUSE, kPicturePause);
    u.SetText(m_strPauseText);
  }
  // Pauses and resumptions made elsewhere (panel, task list) turn the button at the next pass.
  const std::uint32_t s = m_CorvanePoc.POCGetPrinterStatus();
  // Statuses other than these two leave the memory alone, so a pause interrupted by cleaning is
  // still remembered as a pause.
  if (s == PRINTER_STATUS_PRINTING) m_nPauseToggle = 0;
  if (s == PRINTER_STATUS_PAUSED) m_nPauseToggle = 1;
}

void CMainFrame::OnCleaning(int nHead, int nDepth) {
  // The status is read before it is overwritten, because the paused variant is the only trace left
  // that a job was waiting when the cleaning began.
  const bool paused = m_CorvanePoc.POCGetPrinterStatus() == PRINTER_STATUS_PAUSED;
  m_CorvanePoc.POCSetPrinterStatus(paused ? PRINTER_STATUS_CLEANING_PAUSED : PRINTER_STATUS_CLEANING);
  m_CorvanePoc.POCCleaning(nHead, 0, nDepth);
}

void CMainFrame::OnXHome() {
  CCorvanePoc& poc = m_CorvanePoc;
  if (poc.POCIsRepositionStatusReady() == 0) return;
  // A carriage still moving is waited for first, up to 20 seconds, so that the height read and the
  // homing below do not overlap its travel.
  WaitMotorOnUiThread(kMotorCarriage, kHomeWaitSeconds);
  // Away from the ready position the Z height is the new material thickness; a failed read keeps it.
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  std::int32_t pulses = 0;
  // The tests run left to right, so the Z position is read only in lifting mode 1 and away from
  // the ready position. When a test or the read fails, both the width and its changed mark stay as
  // they were.
  if (p.nLiftingMode == 1 && poc.POCIsCarPositionAtReady() == 0 &&
      poc.POCGetCurZPositionPulse(&pulses) != 0) {
    const double margin = poc.POCZPulsetoMM(pulses) - p.dbZMarginWidthOffset;
    // The offset is taken off and the result is held at 0 or above: 12.5 mm with an offset of 10
    // gives 2.5, while 8 mm gives 0 and not -2.
    p.dbZMarginWidth = margin < 0 ? 0 : margin;
    m_nZMarginChanged = 1;
  }
  poc.POCReposition(1);
}

void CMainFrame::OnYHome() {
  if (m_CorvanePoc.POCIsYRepositionStatusReady() == 0) return;
  WaitMotorOnUiThread(kMotorMedia, kHomeWaitSeconds);
  m_CorvanePoc.POCYReposition(1, 0);
}

void CMainFrame::OnZHome() {
  if (m_CorvanePoc.POCIsZRepositionStatusReady() == 0) return;
  WaitMotorOnUiThread(kMotorZ, kHomeWaitSeconds);
  m_CorvanePoc.POCZReposition();
}

void CMainFrame::OnCleaningMenu() {
  CCorvanePoc& poc = m_CorvanePoc;
  if (poc.POCIsWashStatusReady() == 0) return;
  // A paused carriage away from its ready place would clean over the media.
  if (poc.POCGetPrinterStatus() == PRINTER_STATUS_PAUSED && poc.POCIsCarPositionAtReady() == 0) return;
  const std::optional<int> menu = CleaningMenuOf(m_pPocPrintParam->wUsableHeadNumber);
  if (!menu) return;
  // The one-head menu gets false because its normal and strong items are commands themselves,
  // 32815 and 32816, and take their texts from the table.
  ShowMenuAtPointer(*this, *menu, *menu != kMenuCleanOneHead, kCleanTexts,
                    [this](const char* key) { return LanguageText(kToolSection, key); });
}

void CMainFrame::OnTestMenu() {
  if (m_CorvanePoc.POCGetPrinterStatus() != PRINTER_STATUS_READY) return;
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  // Other head types get no test menu, even when the printer is ready.
  if (!StationHead(p.stVersionManagerParam.wHeadType)) return;
  const int menu = p.wUsableHeadNumber == 32   ? kMenuTestFourHeads
                   : p.wUsableHeadNumber == 16 ? kMenuTestTwoHeads
                                               : kMenuTestOneHead;
  ShowMenuAtPointer(*this, menu, false, kTestTexts,
                    [this](const char* key) { return LanguageText(kToolSection, key); });
}

void CMainFrame::OnFlashToggle() {
  CCorvanePoc& poc = m_CorvanePoc;
  if (poc.POCIsFlashJetStatusReady() == 0) return;
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  // The idle threads read the switch while this runs.
  std::atomic_ref<std::int32_t> flashSwitch(p.bflashSwitch);
  // The state reported by the printer decides the direction, not the stored switch. It is read
  // once, and the same value selects the branch and gives the final switch state at the end.
  int on = 0;
  poc.POCGetFlashSwitchStatus(&on);
  // With the feature turned off in the parameters, a press does not toggle: it switches spitting
  // off whatever the state was and clears both copies of the switch.
  if (p.bShowflashSwitchEnable == 0) {
    poc.POCSetFlashSwitch(0, kFlashOffFrequency);
    flashSwitch.store(0);
    poc.m_bFlashSwitch.store(0);
    return;
  }
  // These heads have no spitting station, so the switch is flipped where the carriage stands, with
  // no motor or pump steps.
  if (!StationHead(p.stVersionManagerParam.wHeadType)) {
    poc.POCSetFlashSwitch(on == 0 ? 1 : 0, p.wflashFrequency);
  } else if (on == 0) {
    // Spitting starts only over the lowered ink stack (or at the carriage's spitting place) and at the
    // spitting height.
    if (p.nInkStackType == 1) {
      // The stack goes down by its full travel first and then up to the spitting position. Each
      // move is waited out before the next command, since both use the same motor.
      poc.POCInkStackMoveDown(p.uiMaxDistanceOfInkstackMove, 0, 0);
      WaitMotorOnUiThread(kMotorInkStack, kInkStackWaitSeconds);
      poc.POCInkStackMoveUp(p.uiInkstackMoveUpFlashPosition, 0, 0);
      WaitMotorOnUiThread(kMotorInkStack, kInkStackWaitSeconds);
      // The flags change only after both moves. In this code "down" means the spitting position,
      // although the last move was upward, and "protect" means the stack is up against the heads;
      // they are set as opposites. The tick records when this position was taken.
      poc.m_bInkStackDown.store(1);
      poc.m_dwInkStackTick.store(platform::clock::TickCount());
      poc.m_bInkStackProtect.store(0);
    } else if (p.nInkStackType == 0) {
      poc.POCXMoveToPosition(p.uiFlashPoPosition, p.dbXMoveSpeedProtection, kCarriageMoveTries);
      WaitMotorOnUiThread(kMotorCarriage, kCarriageWaitSeconds);
    }
    // The height is changed after the stack or the carriage is in place, and only in lifting mode
    // 1. Spitting is switched on last.
    if (p.nLiftingMode == 1) poc.POCZMoveToPosition(p.dbZFlashPosition);
    poc.POCSetFlashSwitch(1, p.wflashFrequency);
  } else {
    // Spitting stops before the pumps clear the heads and the stack returns to protect them.
    poc.POCSetFlashSwitch(0, p.wflashFrequency);
    // Other stack types than 1 and 0 skip both branches, so for them only the spitting switch and,
    // in lifting mode 1, the Z height change.
    if (p.nInkStackType == 1) {
      WriteLog(kDriverLogLevel, "单击闪喷 开墨泵!");
      poc.POCSetCleanPump(1);
      // The pumps run for 2 seconds while this thread sleeps, before any movement begins.
      platform::clock::Sleep(kPumpRunMs);
      WriteLog(kDriverLogLevel, "单击闪喷 关墨泵!");
      poc.POCSetCleanPump(0);
      // Same down-then-up sequence as for switching on, but ending at the protecting height; the
      // two flags are then set the other way round.
      poc.POCInkStackMoveDown(p.uiMaxDistanceOfInkstackMove, 0, 0);
      WaitMotorOnUiThread(kMotorInkStack, kInkStackWaitSeconds);
      poc.POCInkStackMoveUp(p.uiInkstackMoveUpProtectHead, 0, 0);
      WaitMotorOnUiThread(kMotorInkStack, kInkStackWaitSeconds);
      poc.m_bInkStackProtect.store(1);
      poc.m_bInkStackDown.store(0);
    } else if (p.nInkStackType == 0) {
      poc.POCSetCleanPump(1);
      platform::clock::Sleep(kPumpRunMs);
      poc.POCSetCleanPump(0);
      // Without a moving stack, the carriage itself travels back, to position 0.
      poc.POCXMoveToPosition(0, p.dbXMoveSpeedProtection, kCarriageMoveTries);
      WaitMotorOnUiThread(kMotorCarriage, kCarriageWaitSeconds);
    }
    if (p.nLiftingMode == 1) poc.POCZMoveToPosition(0);
  }
  // Reached by both kinds of head once the steps are done: 0 at the start gives 1, anything else
  // gives 0. The printer object's copy is taken from the same value so that the two agree.
  flashSwitch.store(on == 0 ? 1 : 0);
  poc.m_bFlashSwitch.store(flashSwitch.load());
}

void CMainFrame::OnAltimetry() {
  CCorvanePoc& poc = m_CorvanePoc;
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  poc.POCAltimetry();
  // The wait and the reading serve the thickness field alone. Without that field in the parameter
  // bar, the measurement is started and its result is not fetched here.
  if (m_pParameterBar != nullptr && m_pParameterBar->FindPane(kThicknessEdit) != nullptr) {
    WaitMotorOnUiThread(kMotorZ, kAltimetryWaitSeconds);
    platform::clock::Sleep(kAltimetrySettleMs);
    std::int32_t pulses = 0;
    // A failed read keeps the old width and current height, and the field is then rewritten with
    // the old width.
    if (poc.POCGetCurZPositionPulse(&pulses) != 0) {
      const double mm = poc.POCZPulsetoMM(pulses);
      // The width includes the end offset, while the current height does not: a reading of 12 mm
      // with an offset of 0.5 stores 12.5 as the width and 12 as the current height.
      std::atomic_ref<double>(p.dbZMarginWidth).store(mm + p.dbAltimetryEndZOffset);
      p.dbZCurrent = mm;
    }
    m_pParameterBar->SetEditText(kThicknessEdit, lumvexbars::FormatMm(p.dbZMarginWidth));
  }
  // Done on a rotary machine whether or not the field exists.
  if (p.nSpecialPrinterType == kRotaryMachine) poc.POCReposition(1);
}

// Waits until the motor has stopped, for at most the given seconds, testing every 20 ms through
// WaitOnUiThread. On giving up it orders the motor to stop and returns an error code. It returns 0
// both when the motor stopped and when the printer is not linked, so 0 alone does not prove a
// standstill.
int CMainFrame::WaitMotorOnUiThread(std::uint32_t dwMotor, std::uint32_t dwSeconds) {
  CCorvanePoc& poc = m_CorvanePoc;
  const auto linked = [&poc] { return poc.POCGetInitPrinterStatus() != 0; };
  if (!linked()) return 0;
  const std::uint64_t start = platform::clock::TickCount64();
  bool giveUp = false;
  WaitOnUiThread(
      [&] {
        // A link lost during the wait ends it like a stopped motor, with giveUp still false, so no
        // stop command is sent to an absent printer. This test comes first, so a motor that stops
        // just at the limit counts as stopped. The seconds are widened to 64 bits before
        // multiplying: 20 becomes 20000 ms, and large values cannot overflow.
        if (!linked() || poc.POCIsMotorStop(dwMotor) != 0) return true;
        // A jog release asks the ink stack to stop as it does for the library's own waits.
        giveUp = platform::clock::TickCount64() - start >= std::uint64_t{dwSeconds} * 1000 ||
                 (dwMotor == kMotorInkStack && poc.m_bJogStopPending.load() != 0);
        return giveUp;
      },
      kMotorWaitStepMs, false);
  if (!giveUp) return 0;
  poc.POCStopMotor(dwMotor, 0);
  return static_cast<int>(pocerror::kMotorNotStopped);
}
