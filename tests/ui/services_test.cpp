// File dialogs as services: the model's rules around what the person chose, and filter texts.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ui_fixture.h"

namespace {

using uitest::UiTest;
namespace fs = std::filesystem;

// Gives each test a fresh folder in which job.prn is the one file that exists. The tests build
// their existing and missing paths on that.
class FileDialogs : public UiTest {
 protected:
  void SetUp() override {
    // One folder per test process: suites and trees may run at once.
    dir = fs::path(::testing::TempDir()) / ("ui_file_dialogs-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left behind by an earlier run could have the same name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the test starts.
    std::ofstream(dir / "job.prn") << "x";
  }
  void TearDown() override {
    fs::remove_all(dir);
    UiTest::TearDown();
  }
  fs::path dir;
};

// The answers are queued before the call and used in order. "job" becomes job.prn, which exists,
// so the question comes and gets No; the dialog is then shown again, and "new" becomes new.prn,
// which needs no question.
TEST_F(FileDialogs, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
  ui::FileDialogRequest req;
  req.kind = ui::FileDialogKind::Save;
  req.defaultExtension = "prn";
  req.overwritePrompt = true;
  face.AnswerFileDialog({(dir / "job").string()});  // exists once the extension is added
  face.AnswerMessageBox(ui::IDNO, "already exists");
  face.AnswerFileDialog({(dir / "new").string()});
  const ui::FileDialogResult r = ui::ShowFileDialog(req);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.paths, std::vector<std::string>{(dir / "new.prn").string()});
  EXPECT_EQ(face.FileDialogs().size(), 2u);

  // A name that already ends in the extension does not get it twice, and Yes accepts the existing
  // file.
  face.AnswerFileDialog({(dir / "job.prn").string()});
  face.AnswerMessageBox(ui::IDYES, "job.prn");
  EXPECT_EQ(ui::ShowFileDialog(req).paths.at(0), (dir / "job.prn").string());
}

TEST_F(FileDialogs, OpenChecksExistenceReportsSelectionsAndKeepsOneUnlessMulti) {
  ui::FileDialogRequest req;
  req.mustExist = true;
  std::vector<std::string> selected;
  req.onSelectionChanged = [&](const std::string& p) { selected.push_back(p); };
  face.AnswerFileDialog({(dir / "missing.prn").string()});
  face.AnswerMessageBox(ui::IDOK, "File not found");
  face.AnswerFileDialog({(dir / "job.prn").string(), (dir / "job.prn").string()});
  ui::FileDialogResult r = ui::ShowFileDialog(req);
  EXPECT_EQ(r.paths.size(), 1u);
  // One call for the missing file and two for the second answer make 3: selections are reported
  // even for paths that the result then leaves out.
  EXPECT_EQ(selected.size(), 3u);

  req.multiSelect = true;
  face.AnswerFileDialog({(dir / "job.prn").string(), (dir / "job.prn").string()});
  // Both entries name the same file, so the 2 also shows that duplicates are not merged.
  EXPECT_EQ(ui::ShowFileDialog(req).paths.size(), 2u);
  face.CancelFileDialog();
  EXPECT_FALSE(ui::ShowFileDialog(req).ok);
  face.AnswerFileDialog({dir.string()});
  EXPECT_EQ(ui::BrowseForFolder("Pick"), dir.string());
}

// The hosted child lives while the dialog shows, and the selection handler may run a modal dialog.
TEST_F(FileDialogs, AHostedChildLivesWhileTheDialogShowsAndSelectionsMayRunModals) {
  // Counts its OnSize calls. The total of 1 expected below comes from ResizeChild, so creating the
  // pane must not add to it.
  struct Pane : ui::Dialog {
    Pane() : ui::Dialog("pane", {300, 200}) {}
    void OnSize() override { ++sizes; }
    int sizes = 0;
  } pane;
  ui::FileDialogRequest req;
  req.mustExist = true;
  req.hostedChild = &pane;
  int modalResult = 0;
  req.onSelectionChanged = [&](const std::string&) {
    ui::Dialog inner("inner", {100, 50});
    modalResult = inner.DoModal();
  };
  bool createdInside = false;
  face.AnswerFileDialog([&](ui::FileDialogSession& s) {
    createdInside = s.Child() == &pane && pane.IsCreated() && pane.WindowRect().Width() == 300;
    // The answer for the inner dialog must be queued before Select, because Select runs the
    // handler that blocks in DoModal.
    face.AnswerModal(ui::IDOK, "inner");
    s.Select((dir / "job.prn").string());
    s.ResizeChild({150, 90});
    s.Accept({(dir / "job.prn").string()});
  });
  const ui::FileDialogResult r = ui::ShowFileDialog(req);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(createdInside);
  EXPECT_EQ(modalResult, ui::IDOK);
  EXPECT_EQ(pane.sizes, 1);
  // The window is gone by now, yet its last rectangle can still be read from the object.
  EXPECT_EQ(pane.WindowRect(), (ui::Rect{0, 0, 150, 90}));
  EXPECT_FALSE(pane.IsCreated());
  EXPECT_EQ(face.LiveWindows(), 0);
  // A script that ends the dialog in neither way cancels it.
  face.AnswerFileDialog([](ui::FileDialogSession&) {});
  EXPECT_FALSE(ui::ShowFileDialog(req).ok);
}

// The double bar ends the list, so "ignored|x" gives no third entry. Patterns are split at the
// semicolon and lose the space after it, and a description without patterns gives no entry at all.
TEST(FileFilters, ParseTheBarSeparatedForm) {
  const auto f = ui::ParseFilters("Print files (*.prn;*.prt)|*.prn; *.prt|All files (*.*)|*.*||ignored|x");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].description, "Print files (*.prn;*.prt)");
  EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.prn", "*.prt"}));
  EXPECT_EQ(f[1].patterns, std::vector<std::string>{"*.*"});
  EXPECT_TRUE(ui::ParseFilters("").empty());
  EXPECT_TRUE(ui::ParseFilters("only a description").empty());
}

// No application is created here, so the call has to answer by itself. The table expects Cancel
// where that button exists, No for a plain yes/no question and Abort for abort/retry/ignore. The
// icon flag is added to each style to show that it does not affect the choice.
TEST(MessageBoxes, SafeAnswerWithoutAUi) {
  for (auto [style, answer] : {std::pair{ui::MB_OK, ui::IDOK},
                               {ui::MB_OKCANCEL, ui::IDCANCEL},
                               {ui::MB_YESNO, ui::IDNO},
                               {ui::MB_YESNOCANCEL, ui::IDCANCEL},
                               {ui::MB_RETRYCANCEL, ui::IDCANCEL},
                               {ui::MB_ABORTRETRYIGNORE, ui::IDABORT}})
    EXPECT_EQ(ui::MessageBox("x", std::nullopt, style | ui::MB_ICONQUESTION), answer);
}

}  // namespace
