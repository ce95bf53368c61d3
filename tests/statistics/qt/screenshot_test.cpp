// The statistics window with two resolutions, shown through the Qt face and saved as a PNG to look at.
#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "qt_fixture.h"
#include "statistics/ravelin_dlg.h"
#include "statistics_fixture.h"
#include "support/temp_program_folder.h"

namespace {

// Writes two resolutions to the result file, opens the window on them and grabs it as an image.
// Wrong rows, a blank picture or a failed save in the scratch folder fail the test.
TEST(RavelinDlgOnQt, TwoResolutionsAreShownAndSaved) {
  stattest::CountingFolder folder;
  ravelin::RavelinResult r;
  r.timeText = "3D:4H:5M:6S";
  r.areaText = "12.345678";
  r.names = {"720*600", "1440*1200"};
  r.tables.printedArea = {10.5, 2.25};
  r.tables.unprintedArea = {0.75, 0.0};
  r.tables.completedInk[0][0] = 120.5;
  folder.WriteResult(r);

  qttest::QtApp qt;
  CRavelinDlg dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  qt.face->ProcessEvents(100);
  // Two resolutions and the row of totals.
  ASSERT_EQ(dlg.List()->GetItemCount(), 3);

  const QImage shot = ui::qt::Grab(dlg);
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  // Every second pixel both ways is enough to tell a drawn window from a plain one.
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 10u);  // rows, texts and a button, not an empty window

  const testsupport::ScratchDir scratch_temp("statistics_qt_tests");
  const auto& temp = scratch_temp.Path();
  std::filesystem::create_directories(temp);
  const auto png = temp / "ravelin_dlg.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  std::error_code ec;
  // The copy for viewing is optional: ec is passed but never read, so a folder that cannot be
  // written does not fail the test.
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  std::filesystem::create_directories(look, ec);
  // The pattern matches the .gitignore too, so git ignores all new files here.
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / "ravelin_dlg.png", std::filesystem::copy_options::overwrite_existing,
                             ec);
}

}  // namespace
