// The task status view: the value texts of a task (bits per dot, sizes, state, progress with the
// printed length, time), the rows a change repaints, the logo, and labels before the first task.
#include <cmath>
#include <functional>
#include <tuple>

#include "views_fixture.h"

namespace {

using ::testing::IsEmpty;

class TaskStatusFormTest : public viewstest::ViewsTest {
 protected:
  CTaskStatusForm& Status() { return *Row().status; }
  // Whether any dark pixel lies in the rectangle of a rendered view (text drawn there).
  static bool Inked(const ui::Image& img, const ui::Rect& r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (img.Pixel(x, y).r < 100 && img.Pixel(x, y).g < 100 && img.Pixel(x, y).b < 100) return true;
    return false;
  }
};

TEST_F(TaskStatusFormTest, BitsPerDotFollowFromTheLineLength) {
  CTaskStatusForm& status = Status();
  for (const auto& [bytes, width, text] :
       {std::tuple{625u, 5000u, "1位"}, std::tuple{1250u, 5000u, "2位"}, std::tuple{1875u, 5000u, "未知"},
        std::tuple{1875u, 0u, "1位"}, std::tuple{0xFFFFFFFFu, 1u, "未知"}}) {
    auto task = viewstest::MakeTask({.width = width, .bytesPerLine = bytes});
    status.SetTask(task.get());
    EXPECT_EQ(status.Texts().bitsPerDot, text) << bytes << " / " << width;
  }
}

TEST_F(TaskStatusFormTest, SizesStateAndTimeTexts) {
  CTaskStatusForm& status = Status();
  auto task = viewstest::MakeTask({.width = 7087, .height = 4724, .xDpi = 720, .yDpi = 720, .colours = 6});
  task->tsPrintTime = 25 * 3600 + 61;
  status.SetTask(task.get());
  const auto& t = status.Texts();
  EXPECT_EQ(t.name, "poster.prn");
  EXPECT_EQ(t.resolution, "720 x 720");
  EXPECT_EQ(t.colours, "6色");
  EXPECT_EQ(t.width, "250.01毫米    7087pt");
  EXPECT_EQ(t.height, "166.65毫米    4724pt");
  EXPECT_EQ(t.area, "0.04平方米");
  EXPECT_EQ(t.time, "25:01:01");
  EXPECT_EQ(t.state, "就绪");
  for (const auto& [state, text] :
       {std::pair{TASK_PRINTING, "正在打印"}, std::pair{TASK_WAITING, "等待数据..."},
        std::pair{TASK_CYCLE, "循环打印"}, std::pair{TASK_WAIT_RIP_DATA, "等待数据..."},
        std::pair{static_cast<__TASK_STATE>(42), "等待数据..."}}) {
    task->nTaskState = state;
    status.SetTask(task.get());
    EXPECT_EQ(status.Texts().state, text) << state;  // an unknown state keeps the last text
  }
  UseLanguage("[TASK_STATUS_FORM]\nsrtmm=mm\nstrColor=colours\n[PRINT_TASK_STATUS]\nstrWaitData=Waiting\n");
  task->nTaskState = TASK_WAIT_RIP_DATA;
  status.ApplyLanguage();
  EXPECT_EQ(status.Texts().width, "250.01mm    7087pt");
  EXPECT_EQ(status.Texts().colours, "6colours");
  EXPECT_EQ(status.Texts().state, "Waiting");
}

// Printed length: the region's rows when printing a region, copies with their spacing, else the image;
// no Y resolution gives 0 rather than an infinite length in the cache's hundredths.
TEST_F(TaskStatusFormTest, ProgressShowsThePrintedLength) {
  struct Case {
    const char* what;
    std::uint32_t yDpi;
    int regional, copies;
    double spacing;
    float progress;
    const char* text;
  };
  for (const Case& c : {Case{"image", 720, 0, 1, 0, 50.0f, "[50%   105.83 mm]"},
                        Case{"region of 720 rows", 720, 1, 1, 0, 50.0f, "[50%   12.70 mm]"},
                        Case{"three copies 10 mm apart", 720, 0, 3, 10, 100.0f, "[100%   665.00 mm]"},
                        Case{"no Y resolution", 0, 0, 1, 0, 50.0f, "[50%   0.00 mm]"},
                        Case{"no Y resolution, region", 0, 1, 1, 0, 75.9f, "[75%   0.00 mm]"},
                        Case{"progress not a number", 720, 0, 1, 0, NAN, "[0%   0.00 mm]"}}) {
    auto task = viewstest::MakeTask({.height = 6000, .yDpi = c.yDpi});
    task->stTaskParam.bRegionalPrint = c.regional;
    task->stTaskParam.dwRealPrintTop = 100;
    task->stTaskParam.dwRealPrintBottom = 820;
    task->stTaskParam.nYPrintNum = c.copies;
    task->stTaskParam.dbYPrintSpace = c.spacing;
    task->fPrintProgress = c.progress;
    CTaskStatusForm& status = Status();
    status.SetTask(task.get());
    EXPECT_EQ(status.Texts().progress, c.text) << c.what;
  }
}

TEST_F(TaskStatusFormTest, OnlyRowsFromTheFirstChangeRepaint) {
  CTaskStatusForm& status = Status();
  const int right = status.ClientRect().right, bottom = status.ClientRect().bottom;
  auto task = viewstest::MakeTask({});
  status.SetTask(task.get());
  EXPECT_EQ(status.LastInvalidated(), (ui::Rect{140, 0, right, bottom}));
  struct Step {
    const char* what;
    std::function<void(__PRINT_TASK_INFO&)> change;
    int top;
  };
  for (const Step& s :
       {Step{"progress", [](auto& t) { t.fPrintProgress = 12.5f; }, 240},
        Step{"time", [](auto& t) { t.tsPrintTime = 7; }, 270}, Step{"nothing", [](auto&) {}, 300},
        Step{"state", [](auto& t) { t.nTaskState = TASK_PRINTING; }, 210},
        Step{"height, with the area", [](auto& t) { viewstest::SetHeader(t, {.height = 700}); }, 150},
        Step{"name", [](auto& t) { t.szTaskName[0] = 'Q'; }, 0}}) {
    s.change(*task);
    status.SetTask(task.get());
    EXPECT_EQ(status.LastInvalidated(), (ui::Rect{140, s.top, right, bottom})) << s.what;
  }
  // Forgetting the task clears the cache: the next task repaints from the top.
  status.SetTask(nullptr);
  status.SetTask(task.get());
  EXPECT_EQ(status.LastInvalidated().top, 0);
}

TEST_F(TaskStatusFormTest, TheLogoMovesTheRowsDown) {
  // A JPEG the headless face cannot read counts as missing, so the BMP beside it is the logo.
  folder_.Write("SpecialPRN/logo.jpg", "\xFF\xD8\xFF\xE0 not really");
  Picture("SpecialPRN/logo.bmp", 30, 10);
  CTaskStatusForm& status = Status();
  ASSERT_TRUE(status.LogoShown());
  auto task = viewstest::MakeTask({});
  status.SetTask(task.get());
  EXPECT_EQ(status.LastInvalidated().top, 100);
  task->fPrintProgress = 1;
  status.SetTask(task.get());
  EXPECT_EQ(status.LastInvalidated().top, 340);
  const ui::Image shot = ui::Headless::Render(status);
  EXPECT_EQ(shot.Pixel(41, 30), (ui::Color{30, 120, 200}));  // the logo, where a row would start without it
  EXPECT_TRUE(Inked(shot, {40, 100, 140, 120}));             // the first label
}

TEST_F(TaskStatusFormTest, LabelsOnlyBeforeTheFirstTask) {
  CTaskStatusForm& status = Status();
  ASSERT_FALSE(status.LogoShown());
  const ui::Rect labels{40, 20, 140, 320}, values{160, 20, 500, 320};
  ui::Image shot = ui::Headless::Render(status);
  EXPECT_TRUE(Inked(shot, labels));
  EXPECT_FALSE(Inked(shot, values));
  auto task = viewstest::MakeTask({});
  status.SetTask(task.get());
  EXPECT_TRUE(Inked(ui::Headless::Render(status), values));
  status.SetTask(nullptr);  // the values stay
  EXPECT_TRUE(Inked(ui::Headless::Render(status), values));
  EXPECT_THAT(Face().Failures(), IsEmpty());
}

}  // namespace
