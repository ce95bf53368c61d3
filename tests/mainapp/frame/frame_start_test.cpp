// The main program's start and close: the single-instance guard, the configuration chain's failures
// (and that they write nothing and leave the board alone), the missing board, the title, the views and
// the settings plug-in's callback, the close with its write-back and its question while printing.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>

#include "drive/version_manager_file.h"
#include "frame_fixture.h"
#include "mainapp/frame/lumvex_app.h"
#include "platform/named_mutex.h"
#include "ui/services.h"

namespace {

using frametest::FrameTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class StartTest : public FrameTest {};

struct PromptCase {
  const char* name;
  friend void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }
  bool lgcfg;      // Language/lgcfg.cfg present (strLanguage = enu)
  bool enuPrompt;  // lg_enu.lgl has a strPrompt
  bool chsPrompt;  // lg_chs.lgl has a strPrompt
  const char* shown;
};

class SecondInstance : public FrameTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(SecondInstance, ShowsOnlyThePromptAndMakesNoWindow) {
  const PromptCase& c = GetParam();
  const auto lang = folder_ / "Language";
  std::filesystem::remove(lang / "lgcfg.cfg");
  if (c.lgcfg) folder_.Write("Language/lgcfg.cfg", "[CONFIG_CFG]\nstrLanguage = enu\n");
  folder_.Write("Language/lg_enu.lgl", std::string("[LANGUAGE_CONFIG]\nstrLanguage = enu\n") +
                                           (c.enuPrompt ? "strPrompt = Already running\n" : ""));
  if (c.chsPrompt)
    folder_.Write("Language/lg_chs.lgl", "\xEF\xBB\xBF[LANGUAGE_CONFIG]\nstrPrompt = 已在运行\n");
  else
    std::filesystem::remove(lang / "lg_chs.lgl");

  auto held = platform::NamedMutex::Create(kLumvexMutexName);
  ASSERT_TRUE(held);
  const auto before = frametest::Snapshot(folder_.Path());
  Face().AnswerMessageBox(ui::IDOK);
  CLumvexApp app;
  app.SetViewFactory(views_);
  EXPECT_EQ(app.Run(), 0);
  ASSERT_EQ(Face().MessageBoxes().size(), 1u);
  EXPECT_EQ(Face().MessageBoxes()[0].request.text, c.shown);
  EXPECT_EQ(Face().MessageBoxes()[0].request.style & ui::MB_ICONMASK, ui::MB_ICONERROR);
  EXPECT_EQ(app.MainFrame(), nullptr);
  EXPECT_EQ(Face().LiveWindows(), 0);
  EXPECT_EQ(views_->made, 0);
  EXPECT_EQ(frametest::Snapshot(folder_.Path()), before);
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, SecondInstance,
    ::testing::Values(PromptCase{"FromTheStoredLanguage", true, true, true, "Already running"},
                      PromptCase{"ChineseWithoutLgcfg", false, true, true, "已在运行"},
                      PromptCase{"BuiltInWithoutFiles", false, false, false, "已经开始Lumvex!"},
                      PromptCase{"BuiltInWhenTheKeyIsMissing", true, false, true, "已经开始Lumvex!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each reader's file is broken together with every later reader's, so a chain that went on after the
// first failure would show a second text.
struct ReaderCase {
  const char* name;
  friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
  int firstBroken;  // 0 lgcfg.cfg ... 6 the special printer file
  const char* text;
};

class FailingReader : public FrameTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(FailingReader, ShowsItsTextEndsWithExitCodeOneAndTouchesNothing) {
  const ReaderCase& c = GetParam();
  // Machine type 5 has a special printer file and the default set-up ships none: step 6 fails once
  // reached. The files of the steps from the first broken one on go.
  SetMachine("nSpecialPrinterType", "10");
  const char* files[] = {"Language/lgcfg.cfg",
                         "config/PTD.pdc",
                         "Config.ini",
                         "config/PAOF.p",
                         "config/media/default/default.cfg",
                         "config/SIGCFI.sg"};
  for (int k = c.firstBroken; k < 6; ++k)
    ASSERT_TRUE(std::filesystem::remove(folder_ / files[k])) << files[k];

  const auto before = frametest::Snapshot(folder_.Path());
  Face().AnswerMessageBox(ui::IDOK);
  CLumvexApp app;
  app.SetViewFactory(views_);
  EXPECT_EQ(app.Run(), 1);
  ASSERT_EQ(Face().MessageBoxes().size(), 1u);
  EXPECT_EQ(Face().MessageBoxes()[0].request.text, c.text);
  EXPECT_FALSE(Face().MessageBoxes()[0].request.caption.has_value());
  EXPECT_EQ(views_->made, 0);
  EXPECT_EQ(frametest::Snapshot(folder_.Path()), before);
  EXPECT_THAT(Board().Record(), IsEmpty());
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Chain, FailingReader,
                         ::testing::Values(ReaderCase{"Language", 0, "读取语言配置文件失败"},
                                           ReaderCase{"Version", 1, "读取版本配置文件失败"},
                                           ReaderCase{"Machine", 2, "读取CFG配置文件失败"},
                                           ReaderCase{"Offsets", 3, "读取偏移配置文件失败"},
                                           ReaderCase{"Media", 4, "读取材料配置文件失败"},
                                           ReaderCase{"Signals", 5, "读信号配置文件失败"},
                                           ReaderCase{"SpecialPrinter", 6, "读特殊打印机参数文件失败"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, WithoutABoardTheStartEndsAfterTheConfigurationAndMakesNoView) {
  const auto before = frametest::Snapshot(folder_.Path());
  Face().AnswerMessageBox(ui::IDOK, "Printer not found");
  CLumvexApp app;
  app.SetViewFactory(views_);
  boardsim::Detach(front_);
  EXPECT_EQ(app.Run(), 1);
  ASSERT_EQ(Face().MessageBoxes().size(), 1u);
  EXPECT_EQ(Face().MessageBoxes()[0].request.text, "未找到打印机!\nPrinter not found!");
  EXPECT_EQ(views_->made, 0);
  EXPECT_EQ(frametest::Snapshot(folder_.Path()), before);
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

TEST_F(StartTest, TheChainRunsInOrderAndTheViewsFollowTheLayoutSelector) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(Poc().m_pbInitFenwold, &Frame().m_FenwoldProc.m_bInitFenwold);
  EXPECT_EQ(std::atomic_ref<std::int32_t>(Frame().m_FenwoldProc.m_bInitFenwold).load(), 1);
  EXPECT_EQ(Poc().m_pLanguageIniFile.load(), &Frame().m_LanguageIniFile);
  // Layout 0: settings, image, status; each initialised left to right, then the task list.
  EXPECT_THAT(ViewCalls().All(),
              ElementsAre("InitPlugin", "SetPluginCallback", "CenterPreviewFrame", "SetViewInfo",
                          "SetViewPointers", "InitTaskList", "RecoverPowerFailureTask"));
  EXPECT_EQ(Frame().m_pInnerSplitter->GetPane(0, 0), Frame().m_pSetView);
  EXPECT_EQ(Frame().m_pInnerSplitter->GetPane(0, 2), Frame().m_pStatusView);
  EXPECT_EQ(Frame().m_pOuterSplitter->GetPane(1, 0), Frame().m_pTaskList);
  EXPECT_EQ(Frame().m_pTaskList->Id(), CMainFrame::ID_VIEW_PANE_FIRST + 16);
  EXPECT_TRUE(app_.HasTimer(Frame(), CMainFrame::IDT_STATUS));
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

TEST_F(StartTest, LayoutThreeShowsTheStatusViewFirst) {
  std::ifstream in(folder_ / "config/PTD.pdc", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<__VERSION_MANAGER_PARAM> version = versionfile::Parse(bytes);
  ASSERT_TRUE(version);
  version->wViewLayout = 3;
  const auto encoded = versionfile::Encode(*version);
  folder_.Write("config/PTD.pdc", std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().m_pInnerSplitter->GetPane(0, 0), Frame().m_pStatusView);
  EXPECT_EQ(Frame().m_pInnerSplitter->GetPane(0, 1), Frame().m_pSetView);
  EXPECT_EQ(Frame().m_pInnerSplitter->GetPane(0, 2), Frame().m_pImageView);
  EXPECT_THAT(ViewCalls().All(),
              ElementsAre("SetViewInfo", "InitPlugin", "SetPluginCallback", "CenterPreviewFrame",
                          "SetViewPointers", "InitTaskList", "RecoverPowerFailureTask"));
}

// The upper row's first two columns keep 600 px while the third still gets the status view's 500;
// a narrower window shares the row, so no view is cut to a sliver; the row follows a resize.
TEST_F(StartTest, TheUpperColumnsKeepTheirWidthWhereItFitsAndShareItElsewhere) {
  ASSERT_TRUE(Start());
  struct Case {
    int frameWidth;
    int first, second;
  };
  for (const Case c : {Case{1920, 600, 600}, Case{1280, 424, 424}, Case{1024, 338, 338}}) {
    SCOPED_TRACE(c.frameWidth);
    Frame().Move({0, 0, c.frameWidth, 800});
    const VUCSplitterWnd& inner = *Frame().m_pInnerSplitter;
    EXPECT_EQ(inner.ColumnWidth(0), c.first);
    EXPECT_EQ(inner.ColumnWidth(1), c.second);
    EXPECT_GE(inner.ColumnWidth(2), std::min(c.first, 500));
    EXPECT_EQ(Frame().m_pStatusView->WindowRect().Width(), inner.ColumnWidth(2));
  }
}

// The bars are built on the real start, with their window ids; Ctrl+O sends the file command whether or
// not the ribbon has its button (machine types 5 and 10 have none: the ribbon's table test).
TEST_F(StartTest, TheBarsAreBuiltWithTheirIdsAndCtrlOSendsOpen) {
  ASSERT_TRUE(Start());
  CMFCNEWRibbonBar& ribbon = *Frame().m_pRibbon;
  EXPECT_EQ(ribbon.Categories().at(0).panels.front().items.front().id, 32778);
  EXPECT_EQ(ribbon.Id(), CMainFrame::ID_RIBBON);
  EXPECT_EQ(Frame().m_pErrorBar->Id(), CMainFrame::ID_ERROR_BAR);
  EXPECT_EQ(Frame().m_pParameterBar->Id(), CMainFrame::ID_BAR);
  EXPECT_EQ(Frame().m_pStatusBar->Id(), CMainFrame::ID_BAR);
  EXPECT_NE(Frame().m_pParameterBar->FindPane(36000), nullptr);
  EXPECT_EQ(Frame().m_pStatusBar->FindPane(36000), nullptr);  // one id, two bars: each finds its own
  EXPECT_EQ(Frame().m_pStatusBar->Panes().back().id, CMainFrame::ID_BTN_ERROR_SHOW);
  Face().CancelFileDialog();
  Face().Key(Frame(), 0, 'O', ui::kCtrl);
  EXPECT_EQ(Face().FileDialogs().size(), 1u);
}

TEST_F(StartTest, TheTitleEndsInTheConfigurationNameWhenAsked) {
  WriteKey(folder_ / "Language/lgcfg.cfg", "CONFIG_CFG", "nShowConfigName", "1");
  ASSERT_TRUE(Start(false));
  const __VERSION_MANAGER_PARAM& v = Config().stVersionManagerParam;
  const std::string title = std::string(v.szTitle1) + " " + v.szTitle2;
  EXPECT_EQ(Frame().Text(), title + "_Config");
  frame_.reset();
  WriteKey(folder_ / "Language/lgcfg.cfg", "CONFIG_CFG", "nShowConfigName", "0");
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(Frame().Text(), title);
}

// The initialisation thread still runs (it polls the panel flag, a member of the frame) when the
// window goes at once: the frame's members must outlive it.
TEST_F(StartTest, AFrameClosedWhileThePrinterInitialisesOutlivesItsThreads) {
  for (int i = 0; i < 5; ++i) {
    frame_ = std::make_unique<CMainFrame>(views_);
    ASSERT_TRUE(Frame().Create());
    frame_.reset();
  }
}

TEST_F(StartTest, TheSettingsCallbackReachesTheViewsByCode) {
  ASSERT_TRUE(Start(false));
  ViewCalls().Clear();
  auto* set = views_->setView;
  ASSERT_NE(set->callback, nullptr);
  EXPECT_EQ(set->context, &Frame());
  for (int code : {2, 3, 4, 5, 6})
    EXPECT_EQ(set->callback(set->context, code, "/jobs/a.prn", "", 1, 7, 9), 0);
  // Code 3 passes (c, b): the values swap.
  EXPECT_THAT(ViewCalls().All(),
              ElementsAre("SetTask(7,9)", "UpdateTaskRow(9,7)", "ReloadTasks", "AddFileTask(/jobs/a.prn,9)"));
}

// A keypad machine (the default set-up): the printer's start-up on the simulated board waits for the
// operator panel's start words and reaches ready only after them.
TEST_F(StartTest, AKeypadMachineIsReadyOnceThePanelsStartWordsAreWritten) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Config().nOpenPanelEnable, 1);
  EXPECT_EQ(std::atomic_ref<std::int32_t>(Frame().m_FenwoldProc.m_bInitFenwold).load(), 1);
  EXPECT_GE(Board().PanelCycles(), 1u);
  std::vector<std::string> lines;
  // The log client hands its lines over on its own thread.
  ASSERT_TRUE(frametest::Eventually([&] {
    lines = LogTexts(CFenwoldProc::kLogLevel);
    return std::count(lines.begin(), lines.end(), "结束初始化打印!") > 0;
  }));
  const auto at = [&lines](const char* text) {
    return std::find(lines.begin(), lines.end(), text) - lines.begin();
  };
  const auto written = at("初始化控制面板，写控制面板成功 m_bInitFenwold = 1");
  EXPECT_LT(written, at("控制面板初始化成功"));
  EXPECT_LT(at("控制面板初始化成功"), at("结束初始化打印!"));
}

TEST_F(StartTest, TheEngineerPasswordIsReadButNeverLogged) {
  folder_.Write("system/ASPW.bat", "[ADVANCED_SETTINGS]\nstrPassword = s3cret-Pw\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().m_strEngineerPassword, "s3cret-Pw");
  frame_.reset();
  for (const auto& [level, text] : log_.Lines()) EXPECT_THAT(text, ::testing::Not(HasSubstr("s3cret")));
  std::filesystem::remove(folder_ / "system/ASPW.bat");
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(Frame().m_strEngineerPassword, "");
}

// ----- Close.

TEST_F(StartTest, ACloseWritesTheConfigurationBackAndEndsEveryThread) {
  // libusb's event thread, started with the first device watch, serves the process's one libusb
  // context and stays with it: not the frame's.
  { cyapi::DeviceWatch first; }
  const std::size_t threadsBefore = frametest::ThreadCount();
  SetMachine("nReconnectOfflineMode", "1");  // the reconnect thread runs too
  ASSERT_TRUE(Start());
  EXPECT_GT(frametest::ThreadCount(), threadsBefore + 2);         // watch, reconnect, receiver at least
  std::atomic_ref<double>(Config().dbXMarginWidth).store(12.75);  // the panel's thread reads it
  Frame().OnClose();
  frame_.reset();
  CIniFile written;
  written.SetFileName((folder_ / "Config.ini").string());
  ASSERT_TRUE(written.Load(0));
  EXPECT_DOUBLE_EQ(written.GetDouble("PARAMS_PRINT", "dbXMarginWidth", 0), 12.75);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "config/media/default/default.cfg"));
  // The log sender of the board command library, the receiver's and the frame's own threads are gone.
  EXPECT_TRUE(frametest::Eventually([&] { return frametest::ThreadCount() <= threadsBefore; }))
      << frametest::ThreadCount() << " threads, " << threadsBefore << " before:" << frametest::ThreadNames();
}

TEST_F(StartTest, ClosingWhilePrintingAsksCancelKeepsTheJobOkCancelsAndClosesAtReady) {
  ASSERT_TRUE(Start());
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Face().AnswerMessageBox(ui::IDCANCEL, "当前正在打印");
  Frame().OnClose();
  EXPECT_TRUE(Frame().IsCreated());
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);

  // OK: the job threads see the cancel and end the job at status 1 a moment later; meanwhile one of
  // them asks the operator something, which the waiting UI thread must still answer.
  std::atomic<bool> asked{false};
  std::thread job([&] {
    while (Poc().POCGetPrinterStatus() != PRINTER_STATUS_CANCEL)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui::MessageBox("cleanup?", std::nullopt, ui::MB_OK);
    asked = true;
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  });
  Face().AnswerMessageBox(ui::IDOK, "当前正在打印");
  Face().AnswerMessageBox(ui::IDOK, "cleanup?");
  Frame().OnClose();
  job.join();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(Frame().IsCreated());
  EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_TRUE(frametest::Eventually([&] {
    const auto texts = LogTexts(LOG_LEVEL_ERROR);
    return std::find(texts.begin(), texts.end(), "关闭软件取消打印") != texts.end();
  }));
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

TEST_F(StartTest, ClosingDuringACancelWaitsWithoutAsking) {
  ASSERT_TRUE(Start());
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  std::thread job([&] {
    platform::clock::Sleep(1000);
    Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  });
  Frame().OnClose();
  job.join();
  EXPECT_FALSE(Frame().IsCreated());
  EXPECT_THAT(Face().MessageBoxes(), IsEmpty());
}

}  // namespace
