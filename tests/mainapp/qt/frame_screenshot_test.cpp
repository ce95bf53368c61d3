// The main window connected to the simulated board, shown through the Qt face and saved as PNGs to
// look at: the whole frame with the ribbon and the parameter, status and error bars with channel 2
// lacking ink and error 10030 shown, the four views in their splitters; with the real views, the operator's
// selected regional task in the upper row.
#include <QImage>
#include <QTest>
#include <filesystem>

#include "frame_fixture.h"
#include "outside/boardsim/registers.h"
#include "qt_fixture.h"
#include "save_shot.h"
#include "upper_row.h"

namespace {

class FrameOnQt : public frametest::FrameTest {
 protected:
  static void SetUpTestSuite() {
    frametest::g_makeFace = [] { return std::unique_ptr<ui::Face>(new ui::qt::QtFace()); };
  }
  static void TearDownTestSuite() { frametest::g_makeFace = nullptr; }
  ui::qt::QtFace& Qt() { return *static_cast<ui::qt::QtFace*>(&app_.GetFace()); }
  bool RunUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 500 && !pred(); ++i) Qt().ProcessEvents(20);
    return pred();
  }
};

TEST_F(FrameOnQt, TheConnectedFrameIsShownAndSaved) {
  views_ = std::make_shared<frametest::RealViews>();
  UseInkPanes();
  ASSERT_TRUE(Start());
  Frame().Move({0, 0, 1280, 800});
  Frame().Show(true);
  ASSERT_TRUE(RunUntil([&] { return PaneText(CMainFrame::ID_PANE_LINK) == "打印机:连接"; }));
  // Channel 2 lacks ink for ten ticks of the status timer; then error 10030.
  Board().SetInputBits(boardsim::reg::kHeadInputs, 0x1FF, false);
  Board().SetInputBits(boardsim::reg::kHeadInputs, 0x4, true);
  CStatusBarInkStatusPane* yellow = Frame().m_pStatusBar->FindInkPane(CMainFrame::ID_PANE_INK_FIRST + 2);
  ASSERT_NE(yellow, nullptr);
  ASSERT_TRUE(RunUntil([&] { return yellow->State() == 0; }));
  // The picture holds still in the "E" phase: the status timer (which posts the ink error every
  // second) stops there.
  ASSERT_TRUE(RunUntil([&] { return yellow->Blink(); }));
  Frame().KillTimer(CMainFrame::IDT_STATUS);
  Poc().POCSetLastError(pocerror::kNoMedia);
  ASSERT_TRUE(
      RunUntil([&] { return Frame().m_pErrorBar->Message().find("错误代码:10030") != std::string::npos; }));
  Qt().ProcessEvents(100);

  const QImage shot = ui::qt::Grab(Frame());
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 1280);
  ASSERT_TRUE(qttest::SaveShot(shot, "lumvex_frame.png"));
  Frame().OnClose();
}

// Two jobs added as File > Open adds them; the first row, a regional task, selected and shown again: its
// picture with the tracker, which a person drags smaller, and its facts; the strip without a plug-in;
// all in English.
TEST_F(FrameOnQt, TheSelectedTasksPictureAndFactsAreShownAndSaved) {
  auto real = std::make_shared<frametest::RealViews>();
  views_ = real;
  ASSERT_TRUE(Start());
  Frame().Move({0, 0, 1600, 900});
  Frame().Show(true);
  // The views draw their texts with the window layer's own font, which has no Chinese glyphs.
  Frame().OnLanguageSelected("English");
  const auto jobs = folder_ / "jobs";
  std::filesystem::create_directories(jobs);
  for (const char* name : {"poster.prn", "banner.prn"}) {
    __PRINT_TASK_INFO sample;
    ASSERT_TRUE(viewstest::WriteBandedJob(jobs / name, sample));
    real->list->AddFileTask((jobs / name).string(), 0);
  }
  ASSERT_EQ(real->list->PrintTasks().size(), 2u);
  __PRINT_TASK_INFO& poster = *real->list->PrintTasks()[0];
  poster.stTaskParam.bRegionalPrint = 1;  // as the task page sets it
  real->list->PrintList()->UserClick(0, 0);
  real->list->Tabs()->UserSelect(1);
  real->list->Tabs()->UserSelect(0);
  ASSERT_TRUE(RunUntil([&] { return poster.rcImageRect.right > poster.rcImageRect.left; }));
  EXPECT_EQ(real->status->Texts().name, "poster.prn");
  EXPECT_EQ(real->settings->NormalCaption(1).Text(), "Parameters");

  QWidget* image = ui::qt::WidgetOf(*real->image);
  ASSERT_NE(image, nullptr);
  const __TASK_RECT picture = poster.rcImageRect;
  const QPoint corner(picture.right + 3, picture.bottom + 3);
  const QPoint to(picture.left + (picture.right - picture.left) * 2 / 3,
                  picture.top + (picture.bottom - picture.top) * 2 / 3);
  QTest::mousePress(image, Qt::LeftButton, {}, corner);
  QTest::mouseMove(image, (corner + to) / 2);
  QTest::mouseMove(image, to);
  QTest::mouseRelease(image, Qt::LeftButton, {}, to);
  Qt().ProcessEvents(200);
  EXPECT_EQ(poster.rcTrackerRect.right, to.x() - 3);
  EXPECT_EQ(poster.rcTrackerRect.bottom, to.y() - 3);

  const QImage shot = ui::qt::Grab(Frame());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(qttest::SaveShot(shot, "lumvex_upper_views.png"));
  Frame().OnClose();
}

// The sample bottle label printing: listed, started with the print command, two passes on the board;
// the task list shows it printing and the status view its progress. In English, as above.
TEST_F(FrameOnQt, ASamplePrintingIsShownAndSaved) {
  const std::filesystem::path sample = testsupport::DefaultProgramFolder() / "samples/bottle_label.prn";
  ASSERT_TRUE(std::filesystem::exists(sample)) << "the build writes the samples";
  folder_.CopyFromDefault("SpecialPRN");
  auto real = std::make_shared<frametest::RealViews>();
  views_ = real;
  ASSERT_TRUE(Start());
  Frame().Move({0, 0, 1600, 900});
  Frame().Show(true);
  Frame().OnLanguageSelected("English");
  // A link in the test's folder, so that the preview beside it is written there.
  const auto job = folder_ / "samples/bottle_label.prn";
  std::filesystem::create_directories(job.parent_path());
  std::filesystem::create_symlink(sample, job);
  real->list->AddFileTask(job.string(), 0);
  ASSERT_EQ(real->list->PrintTasks().size(), 1u);
  real->list->PrintList()->UserClick(0, 0);
  // At the real pace a pass takes seconds, so that the picture catches the job between passes.
  platform::clock::SetScale(1.0);
  ASSERT_EQ(real->list->StartSelectedTasks(), 1);
  const auto printing = [&] { return Poc().m_nPrintedPass.load() >= 2; };
  ASSERT_TRUE(RunUntil(printing) || RunUntil(printing) || RunUntil(printing)) << "the job never printed";
  ASSERT_EQ(real->list->PrintTasks().size(), 1u);
  EXPECT_EQ(real->list->PrintTasks()[0]->nTaskState, TASK_PRINTING);
  Qt().ProcessEvents(1200);  // the status view's timer shows the progress

  const QImage shot = ui::qt::Grab(Frame());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(qttest::SaveShot(shot, "lumvex_printing.png"));
  platform::clock::SetScale(kClockScale);
  Poc().POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  const auto ready = [&] { return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY; };
  ASSERT_TRUE(RunUntil(ready) || RunUntil(ready));
  Frame().OnClose();
}

// The parameter bar while a job of pass mode 4 prints both ways: margins and thickness typed, the Y
// margin on, the step and bidirection offsets of the job, the speed and direction the panel chose, the
// last measured media width.
TEST_F(FrameOnQt, TheParameterBarShowsItsValuesWhilePrinting) {
  SetConfig("PARAMS_MOVEMENT", "nLiftingMode", "1");
  SetConfig("PARAMS_MOVEMENT", "bTestPaperWidth", "1");
  SetMachine("bWhiteInkCtrlShowEnable", "1");
  SetMachine("nDirectionMode", "2");
  ASSERT_TRUE(Start());
  Frame().Move({0, 0, 1280, 800});
  Frame().Show(true);
  ASSERT_TRUE(RunUntil([&] { return PaneText(CMainFrame::ID_PANE_LINK) == "打印机:连接"; }));
  CVUToolBar& bar = *Frame().m_pParameterBar;
  const auto type = [&](int id, const char* text) {
    bar.FindPane(id)->editText.clear();
    bar.UserType(id, text);
    bar.UserCommit(id);
  };
  type(36000, "12.5");
  bar.UserClick(36018);
  Frame().UpdateCommandSources();  // the Y margin edit follows its switch
  type(36017, "3.25");
  type(36019, "4");
  Config().uiTestPaperLeft = 1450;
  Config().uiTestPaperRight = 250;
  Poc().stTaskParam.nPassMode = 4;
  Config().nPassStepOffset[4] = 3;
  Config().nBiDirection[Poc().POCGetHorCombinPrintXDPI()]
                       [std::atomic_ref<std::uint16_t>(Config().wXPrintSpeedIndex).load()] = -2;
  Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  Frame().UpdateCommandSources();
  Qt().ProcessEvents(100);
  EXPECT_EQ(bar.FindPane(36002)->editText, "3");
  EXPECT_EQ(bar.FindPane(36006)->editText, "-2");
  EXPECT_EQ(bar.FindPane(36032)->editText, "1200");
  EXPECT_DOUBLE_EQ(Config().dbYMarginWidth, 3.25);

  const QImage shot = ui::qt::Grab(Frame());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(qttest::SaveShot(shot, "lumvex_param_bar.png"));
  Poc().POCSetPrinterStatus(PRINTER_STATUS_READY);
  Frame().OnClose();
}

}  // namespace
