// The main window connected to the simulated board, shown through the Qt face and saved as a PNG to
// look at: the bars the least builders leave, the four views in their splitters, the status panes a
// pane test adds, and one error in the error bar.
#include <QImage>
#include <filesystem>
#include <fstream>

#include "frame_fixture.h"
#include "qt_fixture.h"
#include "support/temp_program_folder.h"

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
  ASSERT_TRUE(Start());
  AddStatusPanes(4);
  Frame().Move({0, 0, 1280, 800});
  Frame().Show(true);
  Poc().POCSetLastError(pocerror::kNoMedia);
  ASSERT_TRUE(RunUntil([&] { return PaneText(CMainFrame::ID_PANE_LINK) == "打印机:连接"; }));
  Qt().ProcessEvents(200);
  EXPECT_THAT(Frame().m_pErrorBar->Message(), ::testing::HasSubstr("错误代码:10030"));

  const QImage shot = ui::qt::Grab(Frame());
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 1000);

  const testsupport::ScratchDir scratch("mainapp_qt_tests");
  std::filesystem::create_directories(scratch.Path());
  const auto png = scratch.Path() / "lumvex_frame.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  std::error_code ec;
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  std::filesystem::create_directories(look, ec);
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / "lumvex_frame.png",
                             std::filesystem::copy_options::overwrite_existing, ec);
  Frame().OnClose();
}

}  // namespace
