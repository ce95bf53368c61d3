// The ink statistics page after counting a sample print file, shown through the Qt face and saved as
// a PNG to look at.
#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "mainapp/views/task_ravelin_page.h"
#include "page_fixture.h"
#include "qt_fixture.h"
#include "support/temp_program_folder.h"

namespace {

TEST(TaskRavelinPageOnQt, ASampleFileIsCountedShownAndSaved) {
  pagetest::TempDir dir;
  const auto file = dir.path / "sample.prn";
  // Eight channels of different coverage and drop mixes, 2-bit, 200 lines.
  pagetest::FileSpec s{.width = 4000, .bytesPerLine = 1000, .colours = 8, .height = 200};
  pagetest::WriteFile(file, s, [](std::uint32_t y, std::uint32_t c, std::uint32_t i) {
    const std::uint32_t covered = 1000 * (c + 2) / 10;
    if (i >= covered) return std::uint8_t{0};
    static constexpr std::uint8_t kMix[8] = {0xFF, 0xAA, 0x55, 0xE4, 0xFA, 0xAF, 0x5F, 0x1B};
    return static_cast<std::uint8_t>(kMix[(c + y) % 8]);
  });
  auto task = pagetest::Task(s, file);
  auto config = pagetest::Config(8);

  qttest::QtApp qt;
  CTaskRavelinPage page;
  page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
  page.SetTask(task.get());
  page.SetColorOrder(0);
  ASSERT_TRUE(page.Create(nullptr));
  for (int k = 0; k < 200 && page.TimerRunning(); ++k) qt.face->ProcessEvents(20);
  ASSERT_FALSE(page.TimerRunning());
  qt.face->ProcessEvents(100);
  ASSERT_GT(page.Chart().Item(7).value, page.Chart().Item(0).value);

  const QImage shot = ui::qt::Grab(page);
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);  // bars of eight inks and their texts

  const testsupport::ScratchDir scratch_temp("mainapp_qt_tests");
  const auto& temp = scratch_temp.Path();
  std::filesystem::create_directories(temp);
  const auto png = temp / "task_ravelin_page.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  std::error_code ec;
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  std::filesystem::create_directories(look, ec);
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / "task_ravelin_page.png",
                             std::filesystem::copy_options::overwrite_existing, ec);
  page.Destroy();
}

}  // namespace
