// The frame with all four real views over the recording settings plug-in: a task the list shows puts
// its picture into the image view, its facts into the status view and itself into the settings pages,
// and a regional task's region is drawn with the mouse through the frame.
#include <cstring>
#include <optional>

#include "../quorl_recorder.h"
#include "frame_fixture.h"
#include "support/prn_file_writer.h"
#include "ui/image_file.h"

namespace {

using ::testing::Contains;

class FrameUpperRowTest : public frametest::FrameTest {
 protected:
  FrameUpperRowTest() {
    real_ = std::make_shared<frametest::RealViews>();
    views_ = real_;
  }
  // A print file of the given size in dots, added as File > Open adds it.
  void AddFile(const char* name, std::uint32_t width, std::uint32_t height) {
    const auto path = folder_ / "jobs" / name;
    std::filesystem::create_directories(path.parent_path());
    testsupport::PrnFileWriter(1, testsupport::MakePrnHeader(width, height, 4)).WriteWhole(path);
    real_->list->AddFileTask(path.string(), 0);
  }
  // The list's tab round trip a person makes to show the selected print-list row again.
  void ReselectPrintList() {
    real_->list->Tabs()->UserSelect(1);
    real_->list->Tabs()->UserSelect(0);
  }
  // A point of the image view's client area in the frame's client coordinates.
  ui::Point InFrame(ui::Point p) {
    const ui::Point s = real_->image->ClientToScreen(p), f = Frame().ClientToScreen({0, 0});
    return {s.x - f.x, s.y - f.y};
  }
  QuorlRecorderState& Recorder() {
    lib_ = platform::Library::Load("QuorlEPRecorder.dll");
    return *lib_->Function<PFN_QuorlRecorderState>(kQuorlRecorderState)();
  }
  std::shared_ptr<frametest::RealViews> real_;
  std::optional<platform::Library> lib_;
};

TEST_F(FrameUpperRowTest, TheShownRowsPictureFactsAndTaskReachTheUpperViews) {
  quorltest::InstallRecorder(folder_.Path());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(real_->settings->HasPlugin());
  QuorlRecorderState& rec = Recorder();
  CTaskImageForm& image = *real_->image;

  AddFile("wide.prn", 800, 40);
  AddFile("tall.prn", 200, 400);
  ASSERT_EQ(real_->list->PrintTasks().size(), 2u);
  const __PRINT_TASK_INFO* wide = real_->list->PrintTasks()[0].get();
  const __PRINT_TASK_INFO* tall = real_->list->PrintTasks()[1].get();

  // Each new row is shown; the last one stays.
  EXPECT_EQ(image.TaskCopy().stTaskParam.uiSerialNumber, tall->stTaskParam.uiSerialNumber);
  EXPECT_EQ(real_->status->Texts().name, "tall.prn");
  EXPECT_THAT(rec.Calls(9), Contains("9 SelectTask(" + quorltest::Ptr(tall) + ",1,1)"));

  // The first row selected and its list shown again: every view follows it.
  real_->list->PrintList()->UserClick(0, 0);
  ReselectPrintList();
  EXPECT_EQ(image.TaskCopy().stTaskParam.uiSerialNumber, wide->stTaskParam.uiSerialNumber);
  EXPECT_EQ(real_->status->Texts().name, "wide.prn");
  EXPECT_EQ(rec.calls.back().rfind("9 SelectTask(" + quorltest::Ptr(wide) + ",0,0)", 0), 0u)
      << rec.calls.back();

  // The picture is the one built for the file, fitted into the frame with its proportions: a wide
  // picture leaves the frame's top empty.
  const ui::Image shown = ui::Headless::Render(Frame());
  ASSERT_FALSE(ui::LoadBmpFile(wide->szPreviewBmpPath).IsNull());
  const ui::Rect f = image.PreviewFrame();
  const ui::Point mid = InFrame({(f.left + f.right) / 2, (f.top + f.bottom) / 2});
  const ui::Point top = InFrame({(f.left + f.right) / 2, f.top + 20}), corner = InFrame({2, 2});
  const ui::Color back = shown.Pixel(corner.x, corner.y);
  EXPECT_NE(shown.Pixel(mid.x, mid.y), back);
  EXPECT_EQ(shown.Pixel(top.x, top.y), back);
}

TEST_F(FrameUpperRowTest, ARegionalTasksRegionIsDrawnWithTheMouseAndKeptInItsRecord) {
  quorltest::InstallRecorder(folder_.Path());
  ASSERT_TRUE(Start());
  QuorlRecorderState& rec = Recorder();
  AddFile("wide.prn", 800, 40);
  __PRINT_TASK_INFO& task = *real_->list->PrintTasks()[0];
  task.stTaskParam.bRegionalPrint = 1;  // as the settings pages set it
  ReselectPrintList();
  ui::Headless::Render(Frame());
  const __TASK_RECT picture = task.rcImageRect;
  ASSERT_GT(picture.right - picture.left, 0);
  EXPECT_EQ(task.rcTrackerRect.left, picture.left);  // a fresh region is the whole picture
  EXPECT_EQ(task.rcTrackerRect.right, picture.right);

  // A band from above the picture to below it, over its second quarter.
  const int w = picture.right - picture.left;
  rec.calls.clear();
  ASSERT_TRUE(
      Face().MouseAt(Frame(), ui::MessageType::MouseDown, InFrame({picture.left + w / 4, picture.top - 40})));
  ASSERT_TRUE(Face().MouseAt(Frame(), ui::MessageType::MouseMove,
                             InFrame({picture.left + w / 2, picture.bottom + 40})));
  ASSERT_TRUE(Face().MouseAt(Frame(), ui::MessageType::MouseUp,
                             InFrame({picture.left + w / 2, picture.bottom + 40})));
  EXPECT_EQ(task.rcTrackerRect.left, picture.left + w / 4);
  EXPECT_EQ(task.rcTrackerRect.right, picture.left + w / 2);
  EXPECT_EQ(task.rcTrackerRect.top, picture.top);
  EXPECT_EQ(task.rcTrackerRect.bottom, picture.bottom);

  _VUNT_Prn_Image_Info h;
  std::memcpy(&h, task.byPrnFileHeader, sizeof h);
  const double mmW = prn::Millimetres(h.dwWidth, h.dwXDpi), mmH = prn::Millimetres(h.dwHeight, h.dwYDpi);
  const double q = static_cast<double>(w / 4) / w, half = static_cast<double>(w / 2 - w / 4) / w;
  EXPECT_THAT(rec.Calls(10), Contains("10 SetTaskImageGeometry(" + quorltest::Num(q * mmW) + ",0," +
                                      quorltest::Num(half * mmW) + "," + quorltest::Num(mmH) + ")"));

  // Dragged by its inside a quarter to the right, the region moves whole.
  const int cy = (picture.top + picture.bottom) / 2, from = picture.left + (w / 4 + w / 2) / 2;
  ASSERT_TRUE(Face().MouseAt(Frame(), ui::MessageType::MouseDown, InFrame({from, cy})));
  ASSERT_TRUE(Face().MouseAt(Frame(), ui::MessageType::MouseMove, InFrame({from + w / 4, cy})));
  ASSERT_TRUE(Face().MouseAt(Frame(), ui::MessageType::MouseUp, InFrame({from + w / 4, cy})));
  EXPECT_EQ(task.rcTrackerRect.left, picture.left + 2 * (w / 4));
  EXPECT_EQ(task.rcTrackerRect.right, picture.left + w / 2 + w / 4);

  // Shown again, the task keeps its region.
  ReselectPrintList();
  ui::Headless::Render(Frame());
  EXPECT_EQ(real_->image->RegionTracker().GetRect().left, picture.left + 2 * (w / 4));
  EXPECT_EQ(real_->image->RegionTracker().GetRect().right, picture.left + w / 2 + w / 4);
}

}  // namespace
