// The model's timers, posted work, worker hand-overs and modal loops on Qt's event loop; message boxes,
// file dialogs and popup menus as Qt's own widgets.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "qt_fixture.h"
#include "support/temp_program_folder.h"

namespace {

using namespace std::chrono_literals;

// Pumps Qt until pred holds. Hang guard: 30 s of wall time, never expected to pass.
bool PumpUntil(ui::qt::QtFace& face, const std::function<bool()>& pred) {
  // The steady clock does not jump when the system time is changed, so the limit stays 30 s. The
  // predicate is tested before the clock: a condition that already holds returns true without
  // pumping, and false means it still did not hold once the limit had passed.
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The caller's thread is the one that runs Qt, so it has to handle events here. Sleeping
    // instead would leave a worker that waits for the GUI thread stuck until the guard expires.
    face.ProcessEvents(1);
  }
  return true;
}

// DoModal blocks this thread, so the timer and the worker are started from the hook that runs once
// the dialog is shown. The timer handler is what ends the dialog with IDOK, which ties that result
// to a timer firing and to posted work having run while the modal loop was still going.
TEST(QtLoop, TimersAndWorkPostedFromAThreadRunInAModalLoop) {
  qttest::QtApp qt;
  ui::Dialog dlg("waiting", {200, 100});
  int ticks = 0;
  std::uint64_t firstTick = 0, lastTick = 0;
  // ranOn is a plain variable written before posted is set. Once the timer handler has seen the
  // flag, the id can be read after DoModal without a race, even if the work had run on another
  // thread.
  std::atomic<bool> posted{false};
  std::thread::id ranOn;
  dlg.BindTimer([&](int) {
    const std::uint64_t now = platform::clock::TickCount64();
    // The test uses the old count and then raises it: the first call sees 0 and stores firstTick,
    // and the third call finds ticks at 3 two lines below.
    if (ticks++ == 0) firstTick = now;
    lastTick = now;
    if (ticks == 3 && posted) dlg.EndDialog(ui::IDOK);
  });
  // A jthread joins when it is destroyed. Declared inside the hook it would hold up the GUI thread
  // until the worker finished; declared here, after the variables the posted work writes to, it is
  // joined before they go away.
  std::jthread worker;
  qt.face->WhenModalShown([&](ui::Dialog& d) {
    d.SetTimer(1, 20);
    worker = std::jthread([&] {
      ui::Application::PostToCurrent([&] {
        ranOn = std::this_thread::get_id();
        posted = true;
      });
    });
  });
  // Hang guard: a loop that never runs the timer must not hang the suite.
  QTimer::singleShot(30000, [&] {
    // The value -99 makes the IDOK check below fail instead of leaving DoModal running. IsCreated
    // keeps the guard from ending a dialog whose window is already gone.
    if (dlg.IsCreated()) dlg.EndDialog(-99);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // DoModal ran on the test's thread, so the posted work must carry that id and not the worker's.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_GE(ticks, 3);
  // The third firing is due at least one period after the first one ran, on the process clock.
  EXPECT_GE(lastTick - firstTick, 20u);
}

// The worker waits inside MessageBox for an answer that has to be given on the GUI thread. This
// thread therefore keeps pumping events in PumpUntil; joining the worker at that point would leave
// both sides waiting for each other.
TEST(QtLoop, WorkersMessageBoxIsShownOnTheGuiThreadAndAnswered) {
  qttest::QtApp qt;
  std::atomic<bool> onGuiThread{false};
  std::string shownText, shownTitle;
  qt.face->SetDialogHook([&](QWidget& w) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    // A failed ASSERT returns from this lambda, not from the test, which then carries on in
    // PumpUntil.
    ASSERT_NE(box, nullptr);
    onGuiThread = QThread::currentThread() == qApp->thread();
    shownText = box->text().toStdString();
    shownTitle = box->windowTitle().toStdString();
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  });
  // 0 means that no answer has come yet. The worker is declared after this variable, so it is
  // joined before the variable is destroyed.
  std::atomic<int> answer{0};
  std::jthread worker([&] {
    answer =
        ui::MessageBox("Ink low. Go on?", std::string("Print"), ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
  });
  ASSERT_TRUE(PumpUntil(*qt.face, [&] { return answer != 0; }));
  EXPECT_EQ(answer, ui::IDNO);
  EXPECT_TRUE(onGuiThread);
  EXPECT_EQ(shownText, "Ink low. Go on?");
  EXPECT_EQ(shownTitle, "Print");
}

// The hook types a bare "job" into the dialog and presses Return. The path that comes back must be
// job.prn in the scratch folder, so the extension rule is applied to what Qt's dialog returned.
TEST(QtLoop, SaveDialogAnswerGoesThroughTheModelsRules) {
  qttest::QtApp qt;
  const testsupport::ScratchDir scratch_dir("ui_qt_save");
  const auto& dir = scratch_dir.Path();
  std::filesystem::create_directories(dir);
  qt.face->SetDialogHook([&](QWidget& w) {
    auto* dlg = qobject_cast<QFileDialog*>(&w);
    ASSERT_NE(dlg, nullptr);
    // The test types into a child widget of the dialog, and just Qt's own dialog has one to find;
    // fileNameEdit is the object name of its name field.
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The field may already hold a suggested name, and typing would add to it.
    name->clear();
    QTest::keyClicks(name, "job");
    QTest::keyClick(name, Qt::Key_Return);
  });
  ui::FileDialogRequest req;
  req.kind = ui::FileDialogKind::Save;
  req.title = "Save job";
  req.filters = ui::ParseFilters("Print files (*.prn)|*.prn|All files (*.*)|*.*||");
  req.initialFolder = dir.string();
  req.defaultExtension = "prn";
  const ui::FileDialogResult r = ui::ShowFileDialog(req);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(std::filesystem::path(r.paths[0]), dir / "job.prn");  // the model added the extension
  // The index counts from zero: 0 is the "Print files" entry, which stays chosen because the hook
  // leaves the filter alone.
  EXPECT_EQ(r.filterIndex, 0);
}

TEST(QtLoop, ReportListClicksAndItsContextMenu) {
  qttest::QtApp qt;
  enum { IDC_JOBS = 20, ID_DELETE = 500, ID_PAUSE = 501 };
  ui::Dialog dlg("jobs", {300, 200});
  auto& jobs = dlg.Add<ui::ListView>(IDC_JOBS, ui::Rect{5, 5, 295, 195});
  std::vector<std::string> log;
  dlg.BindNotify(IDC_JOBS, ui::Notify::ItemClick,
                 [&](ui::Notification& n) { log.push_back("click " + std::to_string(n.row)); });
  jobs.BindContextMenu([&](ui::Point screen) {
    ui::Menu m;
    m.AddItem(ID_PAUSE, "Pause");
    m.AddItem(ID_DELETE, "Delete");
    // The menu is a local of this handler. The picked item comes back to the dialog as a command,
    // which the ID_DELETE binding below logs.
    m.TrackPopup(jobs, screen);
  });
  // Starting from -1 puts the search before row 0, so the result is the first selected row.
  dlg.BindCommand(ID_DELETE, [&] { log.push_back("delete " + std::to_string(jobs.GetNextSelected(-1))); });
  dlg.Create(nullptr);
  jobs.InsertColumn(0, "Job", ui::Align::Left, 150);
  jobs.InsertColumn(1, "Copies", ui::Align::Right, 60);
  for (const char* j : {"cap", "bottle", "cone"}) jobs.InsertItem(-1, j);
  qt.face->SetDialogHook([&](QWidget& w) {
    auto* menu = qobject_cast<QMenu*>(&w);
    ASSERT_NE(menu, nullptr);
    // Delete was added second, so it is action 1. The click position is the middle of that
    // action's rectangle in the menu's own coordinates.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(1)).center());
  });
  // Inserted rows reach the tree during event handling, so the item count and the row positions
  // are read after this.
  qt.face->ProcessEvents();
  auto* tree = qttest::WidgetAs<QTreeWidget>(dlg, IDC_JOBS);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->headerItem()->text(1), "Copies");
  // visualItemRect gives viewport coordinates, which is why the clicks below go to the viewport
  // and not to the tree itself.
  const QPoint row1 = tree->visualItemRect(tree->topLevelItem(1)).center();
  const QPoint row2 = tree->visualItemRect(tree->topLevelItem(2)).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row1);
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, row2);  // selects the row, then the menu
  qt.face->ProcessEvents();
  // A right click on a row that is not selected clicks it first, as the model's list does.
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "click 2", "delete 2"}));
  EXPECT_EQ(jobs.SelectedRows(), std::vector<int>{2});
  EXPECT_TRUE(tree->topLevelItem(2)->isSelected());
  EXPECT_FALSE(tree->topLevelItem(1)->isSelected());
}

}  // namespace
