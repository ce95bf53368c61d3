// The main window's machine commands: the ribbon buttons' handlers and their updates (enabling and
// pictures after each idle pass), the task list's context menu and the cleaning menus' items.
#include <array>
#include <vector>

#include "common/log_client.h"
#include "mainapp/bars/bar_builders.h"
#include "mainapp/frame/main_frame.h"
#include "mainapp/preview/dialog_open_file_preview.h"
#include "platform/clock.h"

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
bool ZSwapped(const __POC_PRINT_PARAM& p) { return p.nZMotoDirectionPol == 3 || p.nZMotoDirectionPol == 4; }

struct CleanItem {
  int command, head, depth;
};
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

constexpr std::uint32_t kMotorCarriage = 0;
constexpr std::uint32_t kMotorMedia = 1;
constexpr std::uint32_t kMotorZ = 4;
constexpr std::uint32_t kHomeWaitSeconds = 20;

}  // namespace

void CMainFrame::BindMachineCommands() {
  CCorvanePoc& poc = m_CorvanePoc;
  const auto status = [&poc] { return poc.POCGetPrinterStatus(); };

  // Buttons whose update is an enable rule and a fixed or configured picture.
  struct Rule {
    int command;
    std::function<bool()> enabled;
    std::function<int()> picture;
  };
  const auto fixed = [](int n) { return [n] { return n; }; };
  const auto move = [this](int index) {
    return [this, index] {
      int pics[4];
      lumvexbars::MovePictures(*m_pPocPrintParam, pics);
      return pics[index];
    };
  };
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
    BindUpdate(r.command, [this, r](ui::CommandUpdate& u) {
      u.Enable(r.enabled());
      SetRibbonButtonImage(r.command, r.picture());
    });
  }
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

  // The task list's context menu.
  BindCommand(32782, [this] { m_pTaskList->AddSelectedToPrintList(); });
  BindCommand(32783, [this] {
    m_nPauseToggle = 0;
    m_pTaskList->StartSelectedTasks();
  });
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
  BindCommand(32785, [this] {
    if (m_CorvanePoc.POCIsStopPrintStatusReady() == 0) return;
    m_nPauseToggle = 0;
    WriteLog(LOG_LEVEL_ERROR, "右键弹出取消打印");
    m_pTaskList->CancelPrinting(1);
  });
  BindCommand(32787, [this] { m_pTaskList->DeleteTasks(0); });
  BindCommand(32851, [this] { m_pTaskList->RebuildPreview(0); });
  BindCommand(32873, [this] { m_pTaskList->ShowRavelinPage(); });

  for (const CleanItem& item : kCleanItems)
    BindCommand(item.command, [this, item] { OnCleaning(item.head, item.depth); });
}

void CMainFrame::SetRibbonButtonImage(int nCommand, int nImage) {
  if (m_pRibbon == nullptr) return;
  ui::CommandItem* button = m_pRibbon->FindById(nCommand);
  if (button == nullptr || (button->smallImage == nImage && button->largeImage == nImage)) return;
  button->smallImage = nImage;
  button->largeImage = nImage;
  m_pRibbon->Invalidate();
}

void CMainFrame::OnFileOpen() {
  const std::string filter = LanguageText("TASK_ITEM_TOOL", "ID_STR_FILTER");
  CDialogOpenFilePreview dialog(true, "", "", kOpenFileFlags, filter, nullptr, &m_Font, &m_LanguageIniFile);
  if (dialog.DoModal() != ui::IDOK) return;
  std::vector<std::string> paths;
  for (CDialogOpenFilePreview::POSITION pos = dialog.GetStartPosition(); pos != 0;)
    paths.push_back(dialog.GetNextPathName(pos));
  for (const std::string& path : paths) {
    m_pTaskList->AddFileTask(path, 0);
    platform::clock::Sleep(kFileAddGapMs);
  }
}

void CMainFrame::OnPrint() {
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
  if (m_nPauseToggle == 1) {
    SetRibbonButtonImage(lumvexbars::ID_RIBBON_PAUSE, kPictureContinue);
    u.SetText(m_strContinueText);
  } else {
    SetRibbonButtonImage(lumvexbars::ID_RIBBON_PAUSE, kPicturePause);
    u.SetText(m_strPauseText);
  }
  // Pauses and resumptions made elsewhere (panel, task list) turn the button at the next pass.
  const std::uint32_t s = m_CorvanePoc.POCGetPrinterStatus();
  if (s == PRINTER_STATUS_PRINTING) m_nPauseToggle = 0;
  if (s == PRINTER_STATUS_PAUSED) m_nPauseToggle = 1;
}

void CMainFrame::OnCleaning(int nHead, int nDepth) {
  const bool paused = m_CorvanePoc.POCGetPrinterStatus() == PRINTER_STATUS_PAUSED;
  m_CorvanePoc.POCSetPrinterStatus(paused ? PRINTER_STATUS_CLEANING_PAUSED : PRINTER_STATUS_CLEANING);
  m_CorvanePoc.POCCleaning(nHead, 0, nDepth);
}

void CMainFrame::OnXHome() {
  CCorvanePoc& poc = m_CorvanePoc;
  if (poc.POCIsRepositionStatusReady() == 0) return;
  poc.POCWaitMotoStop(kMotorCarriage, kHomeWaitSeconds);
  // Away from the ready position the Z height is the new material thickness; a failed read keeps it.
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  std::int32_t pulses = 0;
  if (p.nLiftingMode == 1 && poc.POCIsCarPositionAtReady() == 0 &&
      poc.POCGetCurZPositionPulse(&pulses) != 0) {
    const double margin = poc.POCZPulsetoMM(pulses) - p.dbZMarginWidthOffset;
    p.dbZMarginWidth = margin < 0 ? 0 : margin;
    m_nZMarginChanged = 1;
  }
  poc.POCReposition(1);
}

void CMainFrame::OnYHome() {
  if (m_CorvanePoc.POCIsYRepositionStatusReady() == 0) return;
  m_CorvanePoc.POCWaitMotoStop(kMotorMedia, kHomeWaitSeconds);
  m_CorvanePoc.POCYReposition(1, 0);
}

void CMainFrame::OnZHome() {
  if (m_CorvanePoc.POCIsZRepositionStatusReady() == 0) return;
  m_CorvanePoc.POCWaitMotoStop(kMotorZ, kHomeWaitSeconds);
  m_CorvanePoc.POCZReposition();
}
