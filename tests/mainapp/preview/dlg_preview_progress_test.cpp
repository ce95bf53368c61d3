// The progress dialog and its worker: closing by itself, cancelling mid-build, tasks that are not
// built, and the plug-in's caption.
#include "mainapp/preview/dlg_preview_progress.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "preview_fixture.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace {

using previewtest::Header;
using previewtest::TempDir;

// Runs the dialog modally on a headless face, with a print file in a temporary folder and a task
// record that carries the paths in and the progress out. Tests script the operator through
// AnswerModal, whose callback runs inside DoModal; values captured there are checked after it
// returns. The face's clock drives the dialog's timers, but the worker is a real thread, so
// callbacks advance the time to start it and then poll with RunUntil for its effects.
struct DialogTest : testing::Test {
  ui::Application app;
  ui::Headless& face = *ui::Headless::Current();
  TempDir dir;
  __PRINT_TASK_INFO task;

  void TearDown() override {
    // The hook outlives a test, so it is cleared here, where a failed assertion in the test body
    // cannot skip it.
    preview::SetRowHookForTests(nullptr);
    EXPECT_THAT(face.Failures(), testing::IsEmpty());
  }
  std::filesystem::path Bmp() const { return task.szPreviewBmpPath; }
  // The worker thread may be storing progress during this read, so a plain load would be a data
  // race.
  float Progress() { return std::atomic_ref<float>(task.fPreviewProgress).load(); }
};

TEST_F(DialogTest, BuildsThePictureAndClosesByItself) {
  const auto prn = dir.path / "a.prn";
  previewtest::WritePrn(prn, Header(2400, 300, 4, 600), [](auto, auto, auto) { return 0x0F; });
  previewtest::SetPaths(task, prn, "a.prn");
  CDlgPreviewProgress dlg;
  dlg.SetFilePath(&task);
  dlg.SetFilePath(nullptr);  // ignored
  std::string caption;
  bool hidden = false;
  ui::Rect bar, control;
  face.AnswerModal([&](ui::Dialog& d) {
    caption = d.Caption();
    hidden = !d.Find(CDlgPreviewProgress::IDC_PROGRESS)->IsVisible();
    control = d.Find(CDlgPreviewProgress::IDC_PROGRESS)->WindowRect();
    bar = dlg.ProgressRect();
    // Nothing left scripted: the loop runs the timers until the dialog closes itself.
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(caption, "a.prn");
  // The control only marks the place: it stays hidden, and the dialog's own bar takes its
  // rectangle.
  EXPECT_TRUE(hidden);
  EXPECT_EQ(bar, control);
  EXPECT_EQ(dlg.ProgressPosition(), 100);
  EXPECT_EQ(Progress(), 100.0f);
  EXPECT_EQ(task.bPreviewBuilding, 0);
  // 2400 x 600 dots shrink by 8 to 300 x 75 pixels: 300 x 75 x 4 + 54 = 90054.
  EXPECT_EQ(std::filesystem::file_size(Bmp()), 90054u);
  EXPECT_FALSE(dlg.WorkerRunning());
}

TEST_F(DialogTest, ARasterThatEndsEarlyStillClosesWithAPicture) {
  const auto prn = dir.path / "short.prn";
  // The header promises 64 lines but only 20 follow; the picture still gets all 64 rows.
  previewtest::WritePrn(
      prn, Header(16, 2, 4, 64), [](auto, auto, auto) { return 0xFF; }, 1, 20);
  previewtest::SetPaths(task, prn);
  CDlgPreviewProgress dlg;
  dlg.SetFilePath(&task);
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(std::filesystem::file_size(Bmp()), 4u * 16 * 64 + 54);
}

// The worker waits after its second row until the flag falls, so the cancel lands mid-build.
std::atomic<bool> gHeld{false};
void HoldAtRow1(std::uint32_t row, const std::atomic<int>& keepGoing) {
  if (row != 1) return;
  gHeld = true;
  // The deadline keeps a cancel that never arrives from hanging the test run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (keepGoing.load() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

TEST_F(DialogTest, CancelStopsAtTheNextPixelAndWritesNothing) {
  const auto prn = dir.path / "c.prn";
  previewtest::WritePrn(prn, Header(2400, 300, 4, 600), [](auto, auto, auto) { return 0x0F; });
  previewtest::SetPaths(task, prn);
  preview::SetRowHookForTests(&HoldAtRow1);
  gHeld = false;
  CDlgPreviewProgress dlg;
  dlg.SetFilePath(&task);
  float atCancel = -1;
  face.AnswerModal([&](ui::Dialog& d) {
    face.AdvanceTime(CDlgPreviewProgress::kStartDelayMs);  // the worker starts
    // Only once the worker is parked in the hook is the progress steady enough to compare before
    // and after the cancel.
    ASSERT_TRUE(face.RunUntil([] { return gHeld.load(); }));
    face.AdvanceTime(20);
    atCancel = Progress();
    face.Click(d, ui::IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // The worker has ended when DoModal returns, so it cannot touch the caller's task afterwards.
  EXPECT_FALSE(dlg.WorkerRunning());
  EXPECT_FALSE(std::filesystem::exists(Bmp()));
  EXPECT_GT(atCancel, 0.0f);
  EXPECT_EQ(Progress(), atCancel);  // kept, not reset
  EXPECT_LT(Progress(), 100.0f);
  // A cancelled build leaves the flag at 1, while a finished one clears it to 0.
  EXPECT_EQ(task.bPreviewBuilding, 1);
}

// Tasks the worker does not build leave the dialog at 0 % until the operator cancels it.
TEST_F(DialogTest, UnbuiltTasksStayAtZeroUntilCancelled) {
  const auto prn = dir.path / "j.prn";
  previewtest::WritePrn(prn, Header(64, 8, 4, 32), [](auto, auto, auto) { return 0; });
  struct Case {
    const char* what;
    std::uint8_t jobType;
    bool missing;
    std::int32_t building;
  };
  // Both cases stay at 0 %, but the flag tells them apart: 0 for job type 1, and 1 for the missing
  // file, as after a cancel.
  for (const Case& c : {Case{"job type 1", 1, false, 0}, Case{"missing file", 0, true, 1}}) {
    SCOPED_TRACE(c.what);
    __PRINT_TASK_INFO t;
    previewtest::SetPaths(t, c.missing ? dir.path / "none.prn" : prn);
    t.stTaskParam.byJobType = c.jobType;
    CDlgPreviewProgress dlg;
    dlg.SetFilePath(&t);
    // These start at values the checks below reject, so a callback that never ran would fail the
    // test.
    bool open = false;
    int pos = -1;
    face.AnswerModal([&](ui::Dialog& d) {
      face.AdvanceTime(2000);
      EXPECT_TRUE(face.RunUntil([&] { return !dlg.WorkerRunning(); }));  // the worker gave up
      // With the worker gone, this gives the dialog's timers a further chance to close it, which
      // they must not do.
      face.AdvanceTime(100);
      open = !d.ModalEnded();
      pos = dlg.ProgressPosition();
      face.Click(d, ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(open);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(t.bPreviewBuilding, c.building);
    EXPECT_FALSE(std::filesystem::exists(prn.string() + ".bmp"));
  }
}

TEST_F(DialogTest, ThePluginsDialogKeepsItsCaptionAndBuildsTheSameBytes) {
  const auto prn = dir.path / "p.prt";
  // The byte depends on line, colour and position, so mixing any of them up would show. Sums wrap:
  // y 119, c 5, i 49 gives 1135, stored as 111.
  previewtest::WritePrn(prn, Header(200, 50, 6, 120), [](std::uint32_t y, std::uint32_t c, std::uint32_t i) {
    return static_cast<std::uint8_t>((y * 7 + c * 31 + i * 3) & 0xFF);
  });
  std::vector<std::uint8_t> bytes[2];
  std::string captions[2];
  int k = 0;
  for (PreviewHost host : {PreviewHost::MainProgram, PreviewHost::SettingsPlugin}) {
    __PRINT_TASK_INFO t;
    previewtest::SetPaths(t, prn, "p.prt");
    // Both hosts write to the same path; without the removal the second could pass on the first
    // one's picture.
    std::filesystem::remove(t.szPreviewBmpPath);
    CDlgPreviewProgress dlg(nullptr, host);
    dlg.SetFilePath(&t);
    face.AnswerModal([&](ui::Dialog& d) { captions[k] = d.Caption(); });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    // k moves on only here, after DoModal has run the callback, so caption and bytes share an
    // index.
    bytes[k++] = previewtest::ReadBytes(t.szPreviewBmpPath);
  }
  EXPECT_EQ(captions[0], "p.prt");
  EXPECT_EQ(captions[1], "Dialog");
  EXPECT_EQ(bytes[0].size(), 4u * 200 * 120 + 54);
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace
