// The ink statistics page driven headless: what it counts into the chart, how channels map to its
// items, stopping, tasks it does not count and files it refuses.
#include "mainapp/views/task_ravelin_page.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/ini_file.h"
#include "page_fixture.h"
#include "platform/clock.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace {

using pagetest::FileSpec;

struct Item {
  double value;
  std::uint64_t large, middle, small;
  friend bool operator==(const Item&, const Item&) = default;
};
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << i.value << " (" << i.large << "/" << i.middle << "/" << i.small << ")";
}

struct Outcome {
  int result = 0;
  std::vector<Item> items;
  std::string percent;
  bool timerRunning = true;
  int progressPosition = -1;
};

// Opens the page modally, lets the worker finish and the next tick publish, reads the chart, then
// does `then` (Exit by default).
Outcome RunPage(CTaskRavelinPage& page, const std::function<void(ui::Headless&, ui::Dialog&)>& then = {}) {
  auto& face = *ui::Headless::Current();
  Outcome out;
  face.AnswerModal(
      [&](ui::Dialog& d) {
        face.RunUntil([&] { return !page.Running(); });
        face.AdvanceTime(CTaskRavelinPage::kTimerPeriodMs);
        for (int i = 0; i < CChartCtrl::kItemCount; ++i) {
          const CChartItem& it = page.Chart().Item(i);
          out.items.push_back({it.value, it.large, it.middle, it.small});
        }
        out.percent = d.GetItemText(CTaskRavelinPage::IDC_PERCENT);
        out.timerRunning = page.TimerRunning();
        out.progressPosition = page.ProgressPosition();
        if (then) then(face, d);
        if (!d.ModalEnded()) face.Click(d, CTaskRavelinPage::IDC_BUTTON_RAVELIN);
      },
      "CTaskRavelinPage");
  out.result = page.DoModal();
  EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
  return out;
}

struct PageTest : ::testing::Test {
  ui::Application app;
  pagetest::TempDir dir;
  std::filesystem::path file = dir.path / "job.prn";
};

TEST_F(PageTest, TwoBitValuesCountAsSmallMiddleAndLargeDropsOfTheirCode) {
  // 0xE4 holds the values 0, 1, 2 and 3 from bit 0 up: one small, one middle and one large drop.
  FileSpec s{.colours = 2, .height = 1, .dropCode = 1};
  pagetest::WriteFile(file, s,
                      [](auto, std::uint32_t c, std::uint32_t i) { return c == 1 && i == 7 ? 0xE4 : 0; });
  auto task = pagetest::Task(s, file);
  auto config = pagetest::Config();
  CTaskRavelinPage page;
  page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
  page.SetTask(task.get());
  page.SetColorOrder(0);
  const Outcome o = RunPage(page);
  EXPECT_EQ(o.result, ui::IDCANCEL);
  EXPECT_EQ(o.items[1], (Item{(7 + 14 + 21) / 1e9, 1, 1, 1}));
  EXPECT_EQ(o.items[0], (Item{0.0, 0, 0, 0}));
  EXPECT_EQ(o.percent, "100%");
  EXPECT_EQ(o.progressPosition, 100);
  EXPECT_FALSE(o.timerRunning);
  // The maximum: every pixel of one channel with the largest drop, from the file's size.
  const double s64 = static_cast<double>((64 + 2 * 1250 - 48) / 2 * 8);
  EXPECT_DOUBLE_EQ(page.Chart().Maximum(), s64 * 21 / 1e9 / 2);
}

TEST_F(PageTest, OneBitDotsGoToTheColumnOfTheDropSizeClass) {
  FileSpec s{.width = 8000, .bytesPerLine = 1000, .colours = 1, .height = 2, .dropCode = 1};
  pagetest::WriteFile(file, s,
                      [](std::uint32_t y, auto, std::uint32_t i) { return y == 0 && i < 5 ? 0x03 : 0; });
  auto task = pagetest::Task(s, file);
  struct Row {
    int mode;
    Item expect;
  };
  for (const Row& r : {Row{3, {10 * 7 / 1e9, 10, 0, 0}}, Row{1, {10 * 7 / 1e9, 0, 0, 10}},
                       Row{2, {10 * 7 / 1e9, 0, 10, 0}}, Row{0, {10 * 7 / 1e9, 0, 10, 0}}}) {
    auto config = pagetest::Config(8, r.mode);
    CTaskRavelinPage page;
    page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
    page.SetTask(task.get());
    page.SetColorOrder(0);
    EXPECT_EQ(RunPage(page).items[0], r.expect) << "nBitTransformationMode " << r.mode;
  }
}

TEST_F(PageTest, ChannelsFromTheColourNumberOnShowAsWhiteAndVarnish) {
  struct Row {
    std::uint32_t colours;
    std::uint16_t colorNumber;
    std::vector<int> itemOfChannel;  // -1: no item
  };
  const std::vector<Row> rows = {
      {6, 4, {0, 1, 2, 3, 8, 9}},
      {10, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // More colours than the chart has items: channels 10 and 11 are left out.
      {12, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.colours);
    // Channel c holds c + 1 large drops, so every item tells which channel it shows.
    FileSpec s{.colours = row.colours, .height = 1};
    pagetest::WriteFile(file, s, [](auto, std::uint32_t c, std::uint32_t i) { return i <= c ? 0x03 : 0; });
    auto task = pagetest::Task(s, file);
    auto config = pagetest::Config(row.colorNumber);
    CTaskRavelinPage page;
    page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
    page.SetTask(task.get());
    page.SetColorOrder(0);
    const Outcome o = RunPage(page);
    std::vector<std::uint64_t> shown(CChartCtrl::kItemCount, 0);
    for (std::size_t c = 0; c < row.itemOfChannel.size(); ++c)
      if (row.itemOfChannel[c] >= 0) shown[static_cast<std::size_t>(row.itemOfChannel[c])] = c + 1;
    for (int i = 0; i < CChartCtrl::kItemCount; ++i)
      EXPECT_EQ(o.items[static_cast<std::size_t>(i)].large, shown[static_cast<std::size_t>(i)])
          << "item " << i;
  }
}

TEST_F(PageTest, StopEndsTheCountWithZerosAndThePageStaysOpen) {
  // A pipe as the print file: the worker waits for each line the test writes, so it is still counting
  // when Stop is pressed.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const int writer = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  FileSpec s{.colours = 1, .height = 1000};
  const _VUNT_Prn_Image_Info h = pagetest::Header(s);
  const std::vector<std::uint8_t> line(1250, 0xFF);
  ASSERT_EQ(::write(writer, &h, sizeof h), static_cast<ssize_t>(sizeof h));
  ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  auto task = pagetest::Task(s, file);
  auto config = pagetest::Config();
  CTaskRavelinPage page;
  page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
  page.SetTask(task.get());
  page.SetColorOrder(0);

  // Once the stop is asked for, one more line lets a worker blocked on the pipe see it.
  std::thread feeder([&] {
    while (!page.CancelRequested()) platform::clock::Sleep(1);
    for (int k = 0; k < 2; ++k) (void)!::write(writer, line.data(), line.size());
  });
  auto& face = *ui::Headless::Current();
  bool openAfterStop = false;
  std::vector<double> values;
  face.AnswerModal(
      [&](ui::Dialog& d) {
        face.Click(d, CTaskRavelinPage::IDC_BUTTON_CANCEL);
        EXPECT_FALSE(page.Running());
        face.AdvanceTime(CTaskRavelinPage::kTimerPeriodMs);
        openAfterStop = !d.ModalEnded();
        EXPECT_EQ(d.GetItemText(CTaskRavelinPage::IDC_PERCENT), "100%");
        for (int i = 0; i < CChartCtrl::kItemCount; ++i) values.push_back(page.Chart().Item(i).value);
        face.Click(d, CTaskRavelinPage::IDC_BUTTON_RAVELIN);
      },
      "CTaskRavelinPage");
  EXPECT_EQ(page.DoModal(), ui::IDCANCEL);
  feeder.join();
  ::close(writer);
  EXPECT_TRUE(openAfterStop);
  EXPECT_THAT(values, ::testing::Each(0.0));
  EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
}

TEST_F(PageTest, TasksAndFilesThatAreNotCountedShowHundredPercentAndZeros) {
  FileSpec s{.colours = 2, .height = 4};
  pagetest::WriteFile(file, s, [](auto, auto, auto) { return 0xFF; });
  struct Row {
    const char* what;
    FileSpec spec;
    std::uint8_t jobType;
    std::filesystem::path path;
  };
  const std::vector<Row> rows = {
      {"job type 1 (section files)", s, 1, file},
      {"missing file", s, 0, dir.path / "gone.prn"},
      {"file shorter than its header says", FileSpec{.colours = 2, .height = 5}, 0, file},
      // bytes per line × colours above 4 GiB: sized in 64 bits and refused before any allocation.
      {"giant line", FileSpec{.bytesPerLine = 0x40000000, .colours = 8}, 0, file},
      // Lines of no bytes hold no dots, however many the header claims.
      {"four billion empty lines", FileSpec{.bytesPerLine = 0, .height = 0xFFFFFFFF}, 0, file},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto task = pagetest::Task(row.spec, row.path, row.jobType);
    auto config = pagetest::Config();
    CTaskRavelinPage page;
    page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
    page.SetTask(task.get());
    page.SetColorOrder(0);
    const Outcome o = RunPage(page);
    EXPECT_EQ(o.result, ui::IDCANCEL);
    EXPECT_EQ(o.percent, "100%");
    for (const Item& i : o.items) EXPECT_EQ(i, (Item{0.0, 0, 0, 0}));
  }
  // A file that cannot be opened makes the maximum negative, so every bar is drawn full.
  auto task = pagetest::Task(s, dir.path / "gone.prn");
  auto config = pagetest::Config();
  CTaskRavelinPage page;
  page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
  page.SetTask(task.get());
  EXPECT_LT(page.Chart().Maximum(), 0.0);
  EXPECT_EQ(page.Chart().Layout(0).ratio, 1.0);
}

TEST_F(PageTest, CaptionsComeFromTheLanguageFileAndEscapeWaitsForTheWorker) {
  const std::filesystem::path lang = dir.path / "lg_enu.lgl";
  std::ofstream(lang)
      << "[IDD_DIALOG_TASK_RAVELIN_PAGE]\nIDC_BUTTON_RAVELIN=Exit\nIDC_STATIC_RAVELIN=Ink(ml)\n";
  CIniFile language;
  language.SetFileName(lang.string());
  ASSERT_TRUE(language.Load(0));
  FileSpec s{.colours = 1, .height = 2};
  pagetest::WriteFile(file, s, [](auto, auto, auto) { return 0x00; });
  auto task = pagetest::Task(s, file);
  auto config = pagetest::Config();
  CTaskRavelinPage page;
  ui::Font font;
  font.height = 15;
  page.SetContext(nullptr, nullptr, config.get(), &font, &language);
  page.SetTask(task.get());
  std::string exit, stop, group;
  int fontHeight = 0;
  RunPage(page, [&](ui::Headless& face, ui::Dialog& d) {
    exit = d.GetItemText(CTaskRavelinPage::IDC_BUTTON_RAVELIN);
    stop = d.GetItemText(CTaskRavelinPage::IDC_BUTTON_CANCEL);
    group = d.GetItemText(CTaskRavelinPage::IDC_STATIC_RAVELIN);
    fontHeight = d.Find(CTaskRavelinPage::IDC_BUTTON_CANCEL)->GetFont().height;
    EXPECT_FALSE(d.Find(CTaskRavelinPage::IDC_PROGRESS)->IsVisible());
    face.Key(d, CTaskRavelinPage::IDC_BUTTON_CANCEL, ui::VK_ESCAPE);
    EXPECT_TRUE(d.ModalEnded());
  });
  EXPECT_EQ(exit, "Exit");
  EXPECT_EQ(stop, "取消");
  EXPECT_EQ(group, "Ink(ml)");
  EXPECT_EQ(fontHeight, 15);
}

}  // namespace
