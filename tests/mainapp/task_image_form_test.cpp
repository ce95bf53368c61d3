// The task image view: where the preview frame goes, when a task repaints, and the region tracker of
// a regional task (first paint, clicks, rubber bands, locked states), with the geometry it sends to the
// settings view through the recording plug-in.
#include <cmath>
#include <cstring>
#include <limits>

#include "drive/corvane_poc.h"
#include "views_fixture.h"

namespace {

using quorltest::Num;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TaskImageFormTest : public viewstest::ViewsTest {
 protected:
  // A regional task with a 300 x 200 preview, shown and painted once in a 900 x 600 view.
  CTaskImageForm& ShowRegional(__PRINT_TASK_INFO& task) {
    CTaskImageForm& image = *Row().image;
    image.SetTask(&task, 0);
    ui::Headless::Render(image);
    return image;
  }
  std::unique_ptr<__PRINT_TASK_INFO> RegionalTask() {
    viewstest::TaskSpec s;
    s.regional = 1;
    return viewstest::MakeTask(s, Picture("poster.prn.bmp", 300, 200));
  }
  static ui::Rect R(const __TASK_RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
  void Drag(CTaskImageForm& image, ui::Point from, ui::Point to) {
    ui::input::Mouse(image, ui::MessageType::MouseDown, ui::MouseButton::Left, from);
    ui::input::Mouse(image, ui::MessageType::MouseMove, ui::MouseButton::Left, to);
    ui::input::Mouse(image, ui::MessageType::MouseUp, ui::MouseButton::Left, to);
  }
  // The geometry the settings view got for a region of the 900 x 600 image at 720 dpi.
  static std::string Geometry(const ui::Rect& region, const ui::Rect& picture) {
    const double W = 900 / (720 / 25.4), H = 600 / (720 / 25.4);
    const double pw = picture.Width(), ph = picture.Height();
    return "10 SetTaskImageGeometry(" + Num((region.left - picture.left) * W / pw) + "," +
           Num((region.top - picture.top) * H / ph) + "," + Num(region.Width() * W / pw) + "," +
           Num(region.Height() * H / ph) + ")";
  }
};

TEST_F(TaskImageFormTest, ThePreviewFrameIsCentredOrInset) {
  struct Case {
    int width, height;
    ui::Rect frame;
  };
  for (const Case& c : {Case{900, 600, {250, 100, 650, 500}}, Case{500, 400, {20, 20, 480, 380}},
                        Case{401, 401, {0, 0, 400, 400}}}) {
    CTaskImageForm& image = *Row(600, c.width, 500, c.height).image;
    ASSERT_EQ(image.ClientRect(), (ui::Rect{0, 0, c.width, c.height}));
    EXPECT_EQ(image.PreviewFrame(), c.frame) << c.width << " x " << c.height;
    // Later size changes leave the frame where it is.
    image.Move(ui::Rect::FromSize(0, 0, 1200, 900));
    EXPECT_EQ(image.PreviewFrame(), c.frame);
  }
}

TEST_F(TaskImageFormTest, TheSameTaskRepaintsOnlyWhenForced) {
  CTaskImageForm& image = *Row().image;
  auto a = viewstest::MakeTask({.serial = 5});
  auto b = viewstest::MakeTask({.serial = 6});
  int count = Face().ChangeCount();
  const auto repainted = [&] {
    const int now = Face().ChangeCount();
    const bool r = now != count;
    count = now;
    return r;
  };
  image.SetTask(a.get(), 0);
  EXPECT_TRUE(repainted());
  a->nTaskState = TASK_PRINTING;
  image.SetTask(a.get(), 0);
  EXPECT_FALSE(repainted());
  EXPECT_EQ(image.TaskCopy().nTaskState, TASK_PRINTING);  // the copy follows anyway
  image.SetTask(a.get(), 1);                              // the plug-in's area print
  EXPECT_TRUE(repainted());
  image.SetTask(b.get(), 0);
  EXPECT_TRUE(repainted());
  image.SetTask(nullptr, 0);
  EXPECT_FALSE(repainted());
  EXPECT_FALSE(image.IsTaskShown());
  image.SetTask(b.get(), 0);  // shown again after a null
  EXPECT_TRUE(repainted());
}

TEST_F(TaskImageFormTest, AFreshRegionalTaskSelectsTheWholeImage) {
  auto task = RegionalTask();
  Rec().calls.clear();
  CTaskImageForm& image = ShowRegional(*task);
  const ui::Rect picture = R(task->rcImageRect);
  EXPECT_GT(picture.Width(), 0);
  EXPECT_TRUE(image.PreviewFrame().Deflate(-1).Intersect(picture) == picture);
  EXPECT_EQ(R(task->rcTrackerRect), picture);
  EXPECT_EQ(R(image.TaskCopy().rcTrackerRect), picture);
  EXPECT_EQ(image.RegionTracker().GetRect(), picture);
  EXPECT_THAT(Rec().Calls(10), ElementsAre("10 SetTaskImageGeometry(0,0," + Num(900 / (720 / 25.4)) + "," +
                                           Num(600 / (720 / 25.4)) + ")"));
}

// A band drawn from outside the picture keeps only its part inside; a click without dragging inside
// the picture makes an 8 x 8 region there; a click outside keeps the region.
TEST_F(TaskImageFormTest, ClicksAndBandsChooseTheRegion) {
  auto task = RegionalTask();
  CTaskImageForm& image = ShowRegional(*task);
  const ui::Rect picture = R(task->rcImageRect);
  // Shrink the region first, dragging its bottom-right handle (outside the corner) up and left.
  Drag(image, {picture.right, picture.bottom}, {picture.left + 100, picture.top + 80});
  const ui::Rect small{picture.left, picture.top, picture.left + 100, picture.top + 80};
  ASSERT_EQ(R(task->rcTrackerRect), small);

  struct Step {
    const char* what;
    ui::Point from, to;
    ui::Rect region;
  };
  const ui::Point inside{picture.left + 200, picture.top + 150};
  const ui::Rect band{picture.left + 150, picture.top + 100, picture.right, picture.bottom};
  const Step steps[] = {
      {"band from outside, clipped", {picture.right + 40, picture.bottom + 30}, {band.left, band.top}, band},
      {"click inside",
       {picture.left + 120, picture.top + 20},
       {picture.left + 120, picture.top + 20},
       ui::Rect::FromSize(picture.left + 120, picture.top + 20, 8, 8)},
      {"click outside keeps",
       {picture.left - 30, picture.top + 20},
       {picture.left - 30, picture.top + 20},
       ui::Rect::FromSize(picture.left + 120, picture.top + 20, 8, 8)},
      {"band wholly outside keeps",
       {picture.left - 30, 5},
       {picture.left - 20, 15},
       ui::Rect::FromSize(picture.left + 120, picture.top + 20, 8, 8)},
      {"click on the last column",
       {picture.right, inside.y},
       {picture.right, inside.y},
       ui::Rect::FromSize(picture.right, inside.y, 8, 8)},
  };
  for (const Step& s : steps) {
    Rec().calls.clear();
    Drag(image, s.from, s.to);
    EXPECT_FALSE(image.IsDragging());
    EXPECT_EQ(R(task->rcTrackerRect), s.region) << s.what;
    EXPECT_EQ(R(image.TaskCopy().rcTrackerRect), s.region) << s.what;
    EXPECT_EQ(image.Selection(), s.region) << s.what;
    EXPECT_THAT(Rec().Calls(10), ElementsAre(Geometry(s.region, picture))) << s.what;
    EXPECT_EQ(image.LastInvalidated(), picture.Deflate(-20)) << s.what;
  }
}

TEST_F(TaskImageFormTest, LockedTasksAndABusyPrinterKeepTheRegion) {
  auto task = RegionalTask();
  CTaskImageForm& image = ShowRegional(*task);
  const ui::Rect picture = R(task->rcImageRect);
  for (const __TASK_STATE state :
       {TASK_PRINTING, TASK_DONE, TASK_PAUSED, TASK_WAITING, TASK_REPEAT, TASK_CYCLE}) {
    task->nTaskState = state;
    image.SetTask(task.get(), 0);
    Rec().calls.clear();
    Drag(image, {picture.right + 40, picture.bottom + 30}, {picture.left + 50, picture.top + 50});
    EXPECT_EQ(R(task->rcTrackerRect), picture) << state;
    EXPECT_FALSE(image.IsDragging());
    EXPECT_THAT(Rec().calls, IsEmpty()) << state;
  }
  // A cancelled or failed task may get a new region.
  task->nTaskState = TASK_ERROR;
  image.SetTask(task.get(), 0);
  Drag(image, {picture.right + 40, picture.bottom + 30}, {picture.left + 50, picture.top + 50});
  EXPECT_NE(R(task->rcTrackerRect), picture);

  // While the printer prints or pauses, the cursor does not change over the tracker.
  CCorvanePoc poc;
  image.SetLogTarget(&poc);
  const ui::Point middle{R(task->rcTrackerRect).left + 20, R(task->rcTrackerRect).top + 20};
  for (const std::uint32_t status : {PRINTER_STATUS_READY, PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED}) {
    poc.POCSetPrinterStatus(status);
    ui::input::Mouse(image, ui::MessageType::MouseMove, ui::MouseButton::Left, middle);
    EXPECT_EQ(app_.CurrentCursor(), status == PRINTER_STATUS_READY ? ui::Cursor::SizeAll : ui::Cursor::Arrow);
  }
  image.SetLogTarget(nullptr);
}

// Geometry needs a picture with area and both resolutions: an intake task's zero rectangle counts as
// never set, and without a picture or a resolution nothing is sent (never an infinite millimetre).
TEST_F(TaskImageFormTest, NoGeometryWithoutAPictureOrAResolution) {
  struct Case {
    const char* what;
    bool picture;
    std::uint32_t xDpi, yDpi;
    bool sent;
  };
  for (const Case& c :
       {Case{"intake task, no preview yet", false, 720, 720, false},
        Case{"intake task with its preview", true, 720, 720, true},
        Case{"no X resolution", true, 0, 720, false}, Case{"no Y resolution", true, 720, 0, false}}) {
    viewstest::TaskSpec s;
    s.regional = 1, s.xDpi = c.xDpi, s.yDpi = c.yDpi;
    auto task =
        viewstest::MakeTask(s, c.picture ? Picture("intake.prn.bmp", 300, 200) : std::string("/none.bmp"));
    task->rcImageRect = {0, 0, 0, 0};
    task->rcTrackerRect = {0, 0, 0, 0};
    CTaskImageForm& image = *Row().image;
    Rec().calls.clear();
    image.SetTask(task.get(), 0);
    ui::Headless::Render(image);
    Drag(image, {5, 5}, {600, 400});
    const auto sent = Rec().Calls(10);
    EXPECT_EQ(!sent.empty(), c.sent) << c.what;
    for (const std::string& g : sent) {
      EXPECT_EQ(g.find("inf"), std::string::npos) << g;
      EXPECT_EQ(g.find("nan"), std::string::npos) << g;
    }
  }
}

// A record read back from a damaged history file may hold any bytes: the views show it without a
// fault (the sanitizer trees check the arithmetic) and send only finite geometry.
TEST_F(TaskImageFormTest, ADamagedRecordIsShownWithoutFault) {
  const std::string bmp = Picture("damaged.prn.bmp", 40, 30);
  CTaskImageForm& image = *Row().image;
  CTaskStatusForm& status = *row_->status;
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min(),
                         hi = std::numeric_limits<std::int32_t>::max();
  for (const __TASK_RECT& r :
       {__TASK_RECT{lo, lo, hi, hi}, __TASK_RECT{hi, 0, lo, 5}, __TASK_RECT{5, lo, 9, hi}}) {
    auto task = std::make_unique<__PRINT_TASK_INFO>();
    std::memset(static_cast<void*>(task.get()), 0xA5, sizeof *task);  // no terminator anywhere
    std::memcpy(task->szPreviewBmpPath, bmp.c_str(), bmp.size() + 1);
    task->rcImageRect = r;
    task->rcTrackerRect = {r.right, r.bottom, r.left, r.top};
    task->stTaskParam.bRegionalPrint = 1;
    task->nTaskState = static_cast<__TASK_STATE>(-5);
    task->fPrintProgress = std::numeric_limits<float>::infinity();
    task->stTaskParam.dbYPrintSpace = std::numeric_limits<double>::quiet_NaN();
    task->tsPrintTime = std::numeric_limits<std::int64_t>::min();
    Rec().calls.clear();
    image.SetTask(task.get(), 1);
    ui::Headless::Render(image);
    ui::input::Mouse(image, ui::MessageType::MouseDown, ui::MouseButton::Left, {300, 200});
    ui::input::Mouse(image, ui::MessageType::MouseMove, ui::MouseButton::Left, {hi / 2, lo / 2});
    ui::input::Mouse(image, ui::MessageType::MouseUp, ui::MouseButton::Left, {hi / 2, lo / 2});
    for (const std::string& g : Rec().Calls(10)) {
      EXPECT_EQ(g.find("inf"), std::string::npos) << g;
      EXPECT_EQ(g.find("nan"), std::string::npos) << g;
    }
    status.SetTask(task.get());
    ui::Headless::Render(status);
    EXPECT_EQ(status.Texts().name.size(), sizeof task->szTaskName);
    EXPECT_EQ(status.Texts().time, "00:00:00");
    EXPECT_EQ(status.Texts().progress.find("nan"), std::string::npos);
    image.SetTask(nullptr, 0);
    status.SetTask(nullptr);
  }
}

}  // namespace
