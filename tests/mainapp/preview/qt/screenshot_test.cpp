// The open-file dialog with a print file selected (the pane's picture, built on selection, and details
// beside the list)
// and the progress dialog halfway, shown through the Qt face and saved as PNGs to look at.
#include <QFileDialog>
#include <QImage>
#include <QListView>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/ini_file.h"
#include "mainapp/preview/dialog_open_file_preview.h"
#include "mainapp/preview/dlg_preview_progress.h"
#include "preview_fixture.h"
#include "qt_fixture.h"
#include "support/temp_program_folder.h"

namespace {

using previewtest::Header;

void Keep(const QImage& shot, const char* name) {
  const testsupport::ScratchDir scratch_temp("preview_qt_tests");
  const auto& temp = scratch_temp.Path();
  std::filesystem::create_directories(temp);
  const auto png = temp / name;
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  std::error_code ec;
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  std::filesystem::create_directories(look, ec);
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / name, std::filesystem::copy_options::overwrite_existing, ec);
}

// Four inks in diagonal bands over a 2400 x 1200 dot, 2-bit file.
std::filesystem::path SampleFile(const std::filesystem::path& dir, const char* name) {
  const auto p = dir / name;
  previewtest::WritePrn(p, Header(2400, 600, 4, 1200), [](std::uint32_t y, std::uint32_t c, std::uint32_t i) {
    const std::uint32_t band = (i * 4 + y) / 300 % 5;
    return static_cast<std::uint8_t>(band == c ? 0xFF : band == 4 ? 0x00 : (band + 1) % 4 == c ? 0x55 : 0);
  });
  return p;
}

TEST(PreviewOnQt, TheOpenDialogShowsTheSelectedFilesPictureAndDetails) {
  previewtest::TempDir dir;
  const auto prn = SampleFile(dir.path, "sample.prn");
  const auto langPath = dir.path / "lang.ini";
  std::ofstream(langPath)
      << "[TASK_STATUS_FORM]\nstrResolution=Resolution:\nstrColors=Colours:\nstrColor=\n"
         "strBitsPerDot=Bits/dot:\nstrBits=\nstrWidth=Width:\nstrHeight=Height:\nsrtmm= mm\n";
  CIniFile language;
  language.SetFileName(langPath.string());
  ASSERT_NE(language.Load(0), 0);

  qttest::QtApp qt;
  CDialogOpenFilePreview dlg(true, "", "", 524358,
                             "Print files (*.prn;*.prt)|*.prn;*.prt|All files (*.*)|*.*||", nullptr, nullptr,
                             &language);
  QImage shot;
  qt.face->SetDialogHook([&](QWidget& w) {
    auto* fd = qobject_cast<QFileDialog*>(&w);
    if (!fd) return;
    fd->resize(1180, 520);
    fd->setDirectory(QString::fromStdString(dir.path.string()));
    // A person's click on the file in the list: the current item moves, the pane follows. The folder
    // is listed in the background, later on a loaded machine.
    auto* view = fd->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    bool clicked = false;
    for (int wait = 0; wait < 100 && !clicked; ++wait) {
      qt.face->ProcessEvents(100);
      for (int row = 0; row < model->rowCount(view->rootIndex()) && !clicked; ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (model->data(index).toString() != "sample.prn") continue;
        view->setCurrentIndex(index);
        clicked = true;
      }
    }
    if (!clicked) {
      ADD_FAILURE() << "sample.prn never listed";
      static_cast<QDialog*>(fd)->done(QDialog::Rejected);
      return;
    }
    qt.face->ProcessEvents(200);
    shot = fd->grab().toImage();
    static_cast<QDialog*>(fd)->done(QDialog::Accepted);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // The file had no picture: the selection built it behind the progress dialog, from inside the file
  // dialog.
  EXPECT_TRUE(std::filesystem::exists(prn.string() + ".bmp"));
  EXPECT_EQ(dlg.PreviewPath(), prn.string() + ".bmp");
  EXPECT_EQ(dlg.HeaderRecord().dwWidth, 2400u);
  ASSERT_FALSE(shot.isNull());
  Keep(shot, "open_file_preview.png");
}

std::atomic<bool> gRelease{false};
void HoldHalfway(std::uint32_t row, const std::atomic<int>& keepGoing) {
  if (row != 74) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!gRelease && keepGoing.load() != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::yield();
}

TEST(PreviewOnQt, TheProgressDialogHalfway) {
  previewtest::TempDir dir;
  const auto prn = SampleFile(dir.path, "halfway.prn");  // 300 x 150 picture: row 74 of 150 ends half of it
  __PRINT_TASK_INFO task;
  previewtest::SetPaths(task, prn, "halfway.prn");
  preview::SetRowHookForTests(&HoldHalfway);
  gRelease = false;

  qttest::QtApp qt;
  CDlgPreviewProgress dlg;
  dlg.SetFilePath(&task);
  QImage shot;
  int pos = -1;
  qt.face->WhenModalShown([&](ui::Dialog& d) {
    for (int k = 0; k < 200 && dlg.ProgressPosition() < 45; ++k) qt.face->ProcessEvents(20);
    qt.face->ProcessEvents(50);
    pos = dlg.ProgressPosition();
    shot = ui::qt::Grab(d);
    gRelease = true;
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  preview::SetRowHookForTests(nullptr);
  EXPECT_GE(pos, 45);
  EXPECT_LT(pos, 100);
  ASSERT_FALSE(shot.isNull());
  Keep(shot, "preview_progress.png");
}

}  // namespace
