// The main frame's life: construction, the start-up chain with its configuration readers and views,
// the settings plug-in's callback, the close and the write-back (see main_frame.h).
#include "mainapp/frame/main_frame.h"

#include <algorithm>
#include <cstring>

#include "common/log_client.h"
#include "mainapp/bars/bar_builders.h"
#include "mainapp/frame/language_texts.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "ui/application.h"
#include "ui/services.h"

namespace {

// Brings the main window up, serves its timers and takes it down. OnCreate first runs
// OnCreateClient, which reads the configuration, opens the printer, starts the panel and builds
// the views, and then adds the bars and timers that rely on them. The parameter record behind
// m_pPocPrintParam, obtained in LoadConfiguration, is shared by all these steps. OnClose brings a
// running job to an end before the window goes, and the destructor writes the configuration back
// if m_bStarted was set.
constexpr std::uint32_t kCloseWaitStepMs = 200;
constexpr std::uint32_t kInitEndStepMs = 10;

std::string FixedText(const char* field, std::size_t size) {
  // The length is bounded by the field, so a field filled to its last byte without a zero is read
  // to its end and not beyond.
  return std::string(field, strnlen(field, size));
}

}  // namespace

CMainFrame::CMainFrame(std::shared_ptr<CViewFactory> views)
    : ui::Frame("Lumvex", {1366, 768}), m_pViewFactory(std::move(views)) {
  SetName("CMainFrame");
  if (!m_pViewFactory) m_pViewFactory = std::make_shared<CViewFactory>();
  m_Font.face = "MS Sans Serif";
  m_Font.height = 12;
  m_Font.charset = 134;
  BindCommand(ID_BTN_ERROR_SHOW, [this] { ShowErrorBar(true); });
  BindCommand(ID_BTN_ERROR_HIDE, [this] { ShowErrorBar(false); });
  BindCommand(ID_BTN_ERROR_NEXT, [this] { OnErrorNext(); });
  BindCommand(ID_BTN_ERROR_PREVIOUS, [this] { OnErrorPrevious(); });
  // With 5 errors taken, Next is enabled at number 4 (5 >= 5) and disabled at number 5 (5 >= 6
  // fails).
  BindUpdate(ID_BTN_ERROR_NEXT,
             [this](ui::CommandUpdate& u) { u.Enable(m_nErrorsTaken >= m_nCurrentError + 1); });
  BindUpdate(ID_BTN_ERROR_PREVIOUS,
             [this](ui::CommandUpdate& u) { u.Enable(m_nCurrentError > m_ErrorShowList.FirstNumber()); });
  BindCommand(ID_LANGUAGE_SELECTOR, [this] {
    // A selection below 0 means no item and is tested before the cast, which would turn it into a
    // huge index.
    ui::Pane* selector = m_pParameterBar ? m_pParameterBar->FindPane(ID_LANGUAGE_SELECTOR) : nullptr;
    if (selector == nullptr || selector->selection < 0 ||
        static_cast<std::size_t>(selector->selection) >= selector->items.size())
      return;
    OnLanguageSelected(selector->items[static_cast<std::size_t>(selector->selection)]);
  });
  BindMachineCommands();
  BindJogAndSwitchCommands();
}

CMainFrame::~CMainFrame() {
  m_pDeviceWatch.reset();
  m_DeviceEvents.Reset();
  // Called here, while the members still exist and virtual calls still reach this class's
  // OnDestroy; from the base destructor they no longer would.
  Destroy();
  // A failed start writes nothing back; the panel member ends its threads before the printer goes.
  if (!m_bStarted) return;
  // An initialisation still under way sets up the record that is written back: it ends first (its
  // waits end on the exit flag, which the shutdown below sets anyway).
  m_CorvanePoc.m_bIsExitSoft.store(1);
  WaitOnUiThread([this] { return m_CorvanePoc.m_bIsInitPrinterRunning.load() == 0; }, kInitEndStepMs, false);
  // The panel's threads call the print-drive object and edit the record: they end before both go.
  m_FenwoldProc.ExitFenwold();
  m_pMailslot.reset();
  if (m_pPocPrintParam != nullptr) {
    // Both texts are read from the record now, so the medium is written under the store path and
    // name current at the close, not those of the start.
    m_CorvanePoc.POCWriteMediaIni(FixedText(m_pPocPrintParam->szMediaStorePath, kPocTextSize),
                                  FixedText(m_pPocPrintParam->szCurMediaType, kPocTextSize), 0);
  }
  m_CorvanePoc.POCWriteConfigIni(m_strProgramFolder, m_strConfigName);
  m_CorvanePoc.POCFreeCorvanePoc();
  m_CorvanePoc.POCFreeConfigFile();
  m_CorvanePoc.POCWriteSignalParametersfile();
}

// ----- Start-up.

bool CMainFrame::OnCreate() {
  // Must come first: the bars are built from the parameter record and language file it loads, and
  // the lines below use the program folder and the record without testing them.
  if (!OnCreateClient()) return false;
  SetFont(m_Font);
  CreateRibbon();
  CreateParameterBar();
  CreateStatusBar();
  CreateErrorBar();
  m_NWReceive.Init((m_strProgramFolder + "/temp/").c_str());
  if (m_pPocPrintParam->nNetworkPrinting != 0) CreateMailslot();
  // The timers start last, so their first ticks find the bars and views in place.
  SetTimer(IDT_STATUS, kStatusPeriodMs);
  SetTimer(IDT_JOB_INTAKE, kJobIntakePeriodMs);
  SetTimer(IDT_ERROR_SHOW, kErrorShowPeriodMs);
  SetFocus();
  return true;
}

bool CMainFrame::OnCreateClient() {
  m_strProgramFolder = platform::ProgramFolder().string();
  if (LoadConfiguration(m_strProgramFolder) == 0) return false;

  const __VERSION_MANAGER_PARAM& version = m_pPocPrintParam->stVersionManagerParam;
  const std::string first = FixedText(version.szTitle1, kPocTextSize);
  const std::string second = FixedText(version.szTitle2, kPocTextSize);
  m_strTitle = first + " " + second;
  // Only the part before the first dot is shown: "abc.ini" adds "_abc". Without a dot, find gives
  // npos and the whole name is taken.
  if (m_nShowConfigName != 0) m_strTitle += "_" + m_strConfigName.substr(0, m_strConfigName.find('.'));
  SetText(m_strTitle);

  m_strEngineerPassword = LoadEngineerPassword();
  LoadLanguageFile();

  // Device changes reach the UI thread in every mode: the direct handling and the reconnect thread's
  // record both need them.
  m_DeviceEvents = platform::SubscribeDeviceEvents(
      [this](int event, const std::string&) { Post([this, event] { OnDeviceMessage(event); }); });
  // Made after the subscription, so that a change it reports early already has a receiver.
  m_pDeviceWatch = std::make_unique<cyapi::DeviceWatch>();
  if (m_pPocPrintParam->nReconnectOfflineMode != 0) StartHotPlugWatch();

  m_CorvanePoc.POCSetPocPrintParam(&m_FenwoldProc.m_bInitFenwold);
  m_CorvanePoc.Init();
  // The panel and the views below are handed the drive object, so the printer is opened before
  // them; a failure here ends the start with nothing to write back.
  if (m_CorvanePoc.POCInitPrinterDrive() == 0) {
    Fail("未找到打印机!\nPrinter not found!");
    return false;
  }
  m_FenwoldProc.InitFenwold(&m_CorvanePoc, m_pPocPrintParam);
  BuildViews();
  m_CorvanePoc.POCSetIniFileLanguage(&m_LanguageIniFile);
  m_ErrorShowList.SetFolder(m_strProgramFolder);
  m_ErrorShowList.LoadLabels(&m_LanguageIniFile);
  // Set only after every step that can fail. Earlier returns leave it false, which keeps the
  // destructor from writing a partly read configuration over the files.
  m_bStarted = true;
  return true;
}

// The reads build on each other: the first gives the configuration name that POCReadConfigIni
// needs, and the record filled there gives the store path and medium for POCReadMediaIni. The
// first failure shows its own message and returns 0.
int CMainFrame::LoadConfiguration(const std::string& strFolder) {
  CCorvanePoc& poc = m_CorvanePoc;
  std::string language;
  if (poc.POCReadMirrow(strFolder, language, m_strConfigName, m_nShowConfigName) == 0) {
    Fail("读取语言配置文件失败");
    return 0;
  }
  m_strLanguage = lumvextexts::SafeLanguageCode(language, "chs");
  if (poc.POCGoReadVersionManagerParam(strFolder) == 0) {
    Fail("读取版本配置文件失败");
    return 0;
  }
  if (poc.POCReadConfigIni(strFolder, m_strConfigName) == 0) {
    Fail("读取CFG配置文件失败");
    return 0;
  }
  // Until this point the pointer is null, which is why code that can run after a failed start
  // tests it.
  m_pPocPrintParam = poc.POCGetPrintParam();
  if (poc.POCReadPrintOffset(strFolder) == 0) {
    Fail("读取偏移配置文件失败");
    return 0;
  }
  if (poc.POCReadMediaIni(strFolder, FixedText(m_pPocPrintParam->szMediaStorePath, kPocTextSize),
                          FixedText(m_pPocPrintParam->szCurMediaType, kPocTextSize)) == 0) {
    Fail("读取材料配置文件失败");
    return 0;
  }
  if (poc.POCReadSignalConfigIni(strFolder) == 0) {
    Fail("读信号配置文件失败");
    return 0;
  }
  if (poc.POCReadSignalParametersfile(strFolder) == 0) {
    Fail("读特殊打印机参数文件失败");
    return 0;
  }
  // The results of these two calls are not tested, so they cannot fail the start.
  poc.POCReadMoveYStepPulse();
  poc.POCWriteMoveYStepPulse();
  return 1;
}

// Only records the failure and shows the text; the caller must still return its own failure value.
void CMainFrame::Fail(const char* szText) {
  m_bStartFailed = true;
  ui::MessageBox(szText, std::nullopt, ui::MB_OK);
}

std::string CMainFrame::LoadEngineerPassword() {
  CIniFile file;
  // Despite its extension the file is read as INI text. A file that does not load gives an empty
  // string.
  file.SetFileName(m_strProgramFolder + "/system/ASPW.bat");
  if (file.Load(0) == 0) return {};
  return file.GetString("ADVANCED_SETTINGS", "strPassword", "");
}

// Nests two splitters: the outer has two rows, with the task list below, and its upper row holds
// the inner one with three columns for the other views. The windows are all placed first and set
// up afterwards, because the set-up links them to each other.
void CMainFrame::BuildViews() {
  auto& outer = Add<VUCSplitterWnd>(ID_VIEW_PANE_FIRST, ui::Rect{});
  outer.SetName("OuterSplitter");
  outer.CreateStatic(2, 1);
  outer.SetRowInfo(0, 400, 100);
  outer.SetRowInfo(1, 400, 100);
  auto& inner = static_cast<VUCSplitterWnd&>(outer.SetPane(0, 0, std::make_unique<VUCSplitterWnd>()));
  inner.SetId(ID_VIEW_PANE_FIRST);
  inner.SetName("InnerSplitter");
  inner.CreateStatic(1, 3);
  m_pOuterSplitter = &outer;
  m_pInnerSplitter = &inner;
  ShareUpperColumns();

  auto status = m_pViewFactory->MakeStatusView();
  auto set = m_pViewFactory->MakeSettingsView();
  auto image = m_pViewFactory->MakeImageView();
  auto tasks = m_pViewFactory->MakeTaskList();
  // The plain pointers are taken before the moves below empty the unique_ptrs; from then on the
  // splitters hold the windows and these members only refer to them.
  m_pStatusView = status.get();
  m_pSetView = set.get();
  m_pImageView = image.get();
  m_pTaskList = tasks.get();
  // Layout 3 puts the columns in the order status, settings, image; any other value gives
  // settings, image, status.
  const bool statusFirst = m_pPocPrintParam->stVersionManagerParam.wViewLayout == 3;
  std::unique_ptr<ui::Window> columns[3];
  if (statusFirst) {
    columns[0] = std::move(status), columns[1] = std::move(set), columns[2] = std::move(image);
  } else {
    columns[0] = std::move(set), columns[1] = std::move(image), columns[2] = std::move(status);
  }
  ui::Window* order[3];
  for (int c = 0; c < 3; ++c) {
    // Remembers the windows from left to right, so that the set-up loop further down follows the
    // chosen layout.
    order[c] = &inner.SetPane(0, c, std::move(columns[c]));
    order[c]->SetId(ID_VIEW_PANE_FIRST + c);
  }
  // Pane ids count 16 per row: the upper columns have 0xE900 to 0xE902, and row 1, column 0 has
  // 0xE910.
  outer.SetPane(1, 0, std::move(tasks)).SetId(ID_VIEW_PANE_FIRST + 16);
  SetClient(outer);
  for (CLumvexFormView* v :
       {static_cast<CLumvexFormView*>(m_pStatusView), static_cast<CLumvexFormView*>(m_pSetView),
        static_cast<CLumvexFormView*>(m_pImageView), static_cast<CLumvexFormView*>(m_pTaskList)})
    v->SetLogTarget(&m_CorvanePoc);

  for (ui::Window* w : order) {
    if (w == m_pStatusView) {
      m_pStatusView->SetViewInfo(&m_Font, &m_LanguageIniFile);
    } else if (w == m_pSetView) {
      m_pSetView->InitPlugin(&m_CorvanePoc, m_pPocPrintParam, &m_Font, &m_LanguageIniFile);
      // The frame goes along as the context, which the static callback casts back to reach the
      // members.
      m_pSetView->SetPluginCallback(&CMainFrame::InterfaceNotifyCallback, this);
    } else {
      m_pImageView->CenterPreviewFrame();
    }
  }
  // The task list comes last because it works with the other three views; its recovery of an
  // interrupted task follows InitTaskList, which gives it the record and the drive.
  m_pTaskList->SetViewPointers(m_pImageView, m_pStatusView, m_pSetView);
  m_pTaskList->InitTaskList(&m_Font, m_pPocPrintParam, &m_CorvanePoc, &m_LanguageIniFile);
  m_pTaskList->RecoverPowerFailureTask();
}

// Static, so that it fits a plain function pointer. The meaning of s1, b and c depends on nCode;
// unknown codes are ignored, and the result is 0 in every case.
int CMainFrame::InterfaceNotifyCallback(void* pContext, int nCode, const char* s1, const char*, std::intptr_t,
                                        std::intptr_t b, std::intptr_t c) {
  auto* frame = static_cast<CMainFrame*>(pContext);
  if (frame == nullptr) return 0;
  switch (nCode) {
    case 2:
      // For this code b carries a task pointer as an integer, so the sender must pass a real
      // __PRINT_TASK_INFO address.
      if (frame->m_pImageView) frame->m_pImageView->SetTask(reinterpret_cast<__PRINT_TASK_INFO*>(b), c);
      break;
    case 3:
      // The arguments change places here: c goes first and b second.
      if (frame->m_pTaskList) frame->m_pTaskList->UpdateTaskRow(c, b);
      break;
    case 4:
      if (frame->m_pTaskList) frame->m_pTaskList->ReloadTasks();
      break;
    case 5:
      if (frame->m_pTaskList) frame->m_pTaskList->AddFileTask(s1 != nullptr ? s1 : "", static_cast<int>(c));
      break;
    default:
      break;
  }
  return 0;
}

// ----- Bars: the builders fill the windows made here.

namespace {

// The context points into the frame and so must not outlive it. Its log function looks the logger
// up at each call, so one that appears after the context was made is still used.
CBarBuildContext BarContext(CMainFrame& f) {
  return {f.m_pPocPrintParam, &f.m_LanguageIniFile, &f.m_Font,
          [&f](const char* text) {
            if (f.m_CorvanePoc.m_pLogger) f.m_CorvanePoc.m_pLogger->WriteLog(LOG_LEVEL_ERROR, text);
          },
          f.m_strProgramFolder};
}

}  // namespace

int CMainFrame::CreateRibbon() {
  // The keys that send ribbon commands (and two without a button).
  SetAccelerators({{'O', ui::kCtrl, 32778},
                   {'P', ui::kCtrl, 35000},
                   {ui::VK_DELETE, ui::kCtrl, 35001},
                   {ui::VK_PAUSE, ui::kCtrl, 35002},
                   {ui::VK_HOME, ui::kCtrl, 35011},
                   {'Y', ui::kCtrl, 35012},
                   {'Z', ui::kCtrl, 35013},
                   {'T', ui::kCtrl, 32825},
                   {'I', ui::kCtrl, 32874}});
  m_pRibbon = &AddBar<CMFCNEWRibbonBar>(ID_RIBBON, false);
  m_pRibbon->SetName("Ribbon");
  return lumvexbars::BuildRibbon(m_pRibbon, BarContext(*this), m_strPauseText, m_strContinueText);
}

int CMainFrame::CreateParameterBar() {
  m_pParameterBar = &AddBar<CVUToolBar>(ID_BAR, false);
  m_pParameterBar->SetName("ParameterBar");
  m_pParameterBar->SetFont(m_Font);
  return lumvexbars::BuildParameterBar(m_pParameterBar, BarContext(*this));
}

int CMainFrame::CreateStatusBar() {
  // Has the same window id as the parameter bar, so an id cannot tell the two apart; use the
  // member pointers.
  m_pStatusBar = &AddBar<CVUToolBar>(ID_BAR, true);
  m_pStatusBar->SetName("StatusBar");
  m_pStatusBar->SetFont(m_Font);
  return lumvexbars::BuildStatusBar(m_pStatusBar, BarContext(*this), m_nInkFileLoaded, m_nInkPaneCount);
}

int CMainFrame::CreateErrorBar() {
  m_pErrorBar = &AddBar<CVUToolBar>(ID_ERROR_BAR, true);
  m_pErrorBar->SetName("ErrorBar");
  m_pErrorBar->SetFont(m_Font);
  return lumvexbars::BuildErrorBar(m_pErrorBar, BarContext(*this));
}

// ----- Timers.

void CMainFrame::OnTimer(int nIDEvent) {
  switch (nIDEvent) {
    case IDT_STATUS:
      OnStatusTimer();
      break;
    case IDT_ERROR_SHOW:
      OnErrorShowTimer();
      break;
    case IDT_JOB_INTAKE:
      // The flag is read at each tick, so polling stops and resumes as the setting changes. The
      // null test covers a frame whose configuration did not load.
      if (m_pPocPrintParam != nullptr && m_pPocPrintParam->nNetworkPrinting != 0) PollJobIntake();
      break;
    default:
      break;
  }
  ui::Frame::OnTimer(nIDEvent);
}

void CMainFrame::OnSize() {
  ui::Frame::OnSize();
  ShareUpperColumns();
}

void CMainFrame::ShareUpperColumns() {
  // A size change can arrive before BuildViews has made the splitter.
  if (m_pInnerSplitter == nullptr) return;
  const int width = m_pInnerSplitter->WindowRect().Width() - 2 * ui::Splitter::kBar;
  int ideal = kUpperColumnIdeal;
  // The ideal widths need 2 * 600 + 500 = 1700. A width of 1300 gives each of the first two
  // columns 433, and one of 240 gives them the minimum of 100 instead of 80. The third column is
  // not set here.
  if (2 * ideal + kUpperLastColumnNeed > width) ideal = std::max(kUpperColumnMin, width / 3);
  m_pInnerSplitter->SetColumnInfo(0, ideal, kUpperColumnMin);
  m_pInnerSplitter->SetColumnInfo(1, ideal, kUpperColumnMin);
  m_pInnerSplitter->RecalcLayout();
}

// ----- Close.

void CMainFrame::OnClose() {
  if (m_bClosing) return;  // a second request while the first waits
  m_bClosing = true;
  const std::uint32_t status = m_CorvanePoc.POCGetPrinterStatus();
  // Reads the status anew at every poll, unlike the copy above, which only chooses the branch.
  const auto ready = [this] { return m_CorvanePoc.POCGetPrinterStatus() == PRINTER_STATUS_READY; };
  if (status == PRINTER_STATUS_PRINTING || status == PRINTER_STATUS_PAUSED) {
    const std::string question = LanguageText("PRINT_CANCEL_PROMPT", "strCloseSoftWarePrompt");
    if (ui::MessageBox(question, std::nullopt, ui::MB_OKCANCEL) != ui::IDOK) {
      // Without this reset, a refused close would make every later request return at the top.
      m_bClosing = false;
      return;
    }
    // The cancel is only requested here. The wait that follows has no time limit and ends when the
    // status reads ready, so the window stays until then.
    m_CorvanePoc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    WriteLog(LOG_LEVEL_ERROR, "关闭软件取消打印");
    WaitOnUiThread(ready, kCloseWaitStepMs, false);
  } else if (status == PRINTER_STATUS_CANCEL) {
    // A cancel is already under way, so the user is not asked again.
    WaitOnUiThread(ready, kCloseWaitStepMs, false);
  }
  ui::Frame::OnClose();
}

void CMainFrame::OnDestroy() {
  // No device change may be posted to a window that is going.
  m_pDeviceWatch.reset();
  m_DeviceEvents.Reset();
  ui::Frame::OnDestroy();
}

// ----- Helpers.

std::string CMainFrame::LanguageText(const char* szSection, const char* szKey) {
  return lumvextexts::Lookup(m_LanguageIniFile, lumvextexts::Row(szSection, szKey));
}

void CMainFrame::WriteLog(int nLevel, const char* szText) {
  if (m_CorvanePoc.m_pLogger != nullptr) m_CorvanePoc.m_pLogger->WriteLog(nLevel, szText);
}

void CMainFrame::PostStatusBarLayout() {
  if (m_pStatusBar == nullptr) return;
  CVUToolBar* bar = m_pStatusBar;
  // Posted instead of called, so the layout runs after the present handler has returned. The
  // lambda holds the bar itself and does not need the frame.
  bar->Post([bar] { bar->Relayout(); });
}

// The condition is tested before the first sleep, so one already met costs no time. There is no
// time limit: a caller must pass a condition that is sure to come true.
void CMainFrame::WaitOnUiThread(const std::function<bool()>& done, std::uint32_t stepMs, bool tickScheduler) {
  ui::Application* app = ui::Application::Current();
  std::uint32_t sinceTick = 0;
  while (!done()) {
    platform::clock::Sleep(stepMs);
    // Work that other threads post to the UI thread runs here; without it, a worker waiting for
    // such work and this loop could wait on each other for good.
    if (app != nullptr) app->RunPosted();
    sinceTick += stepMs;
    // The 500 ms are counted in whole steps: steps of 200 reach 600 before the scheduler runs,
    // steps of 10 hit 500 exactly. Time spent in the posted work is not counted.
    if (tickScheduler && sinceTick >= 500) {
      sinceTick = 0;
      if (m_pTaskList != nullptr) m_pTaskList->RunTaskStateMachine();
    }
  }
}

// True only when all three threads of a job have set their end flag to 1; one still running is
// enough for false.
bool CMainFrame::JobThreadsEnded() {
  return m_CorvanePoc.m_bIsEndActionProcessThread.load() == 1 &&
         m_CorvanePoc.m_bIsEndDataProcessThread.load() == 1 &&
         m_CorvanePoc.m_bIsEndWriteDataThread.load() == 1;
}
