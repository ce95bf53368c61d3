// The upper row of the main window through the Qt face: the settings strip without a settings
// plug-in, a regional task's preview with its tracker (dragged smaller by real mouse events), and the
// status view of a printing task; saved as a PNG to look at.
#include "upper_row.h"

#include <QImage>
#include <QTest>
#include <cstring>

#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "qt_fixture.h"
#include "save_shot.h"
#include "support/temp_program_folder.h"

namespace {

constexpr const char* kEnglish =
    "[MAIN_SET_FORM]\nIDC_STATIC_MAIN_SET_ATTRIBUTE=Task\nIDC_STATIC_MAIN_SET_PARAM=Parameters\n"
    "IDC_STATIC_MAIN_SET_VOLTAGE=Heads\n"
    "[TASK_STATUS_FORM]\nstrTaskName=File:\nstrResolution=Resolution:\nstrColors=Colours:\nstrColor=\n"
    "strBitsPerDot=Bits/dot:\nstrBits= bits\nstrWidth=Width:\nstrHeight=Height:\nstrArea=Area:\n"
    "strStatus=State:\nstrProgress=Progress:\nstrTimeConsuming=Time:\nsrtmm=mm\nstrSquareMeter= m2\n"
    "[PRINT_TASK_STATUS]\nstrPrinting=Printing\n";

TEST(UpperRowOnQt, StripPreviewAndStatusAreShownAndSaved) {
  testsupport::TempProgramFolder folder;  // no settings plug-in: the strip over an empty page area
  folder.Write("Language/lg_enu.lgl", kEnglish);
  CIniFile language;
  language.SetFileName((folder / "Language/lg_enu.lgl").string());
  ASSERT_NE(language.Load(0), 0);

  __PRINT_TASK_INFO regional;
  ASSERT_TRUE(viewstest::WriteBandedJob(folder / "poster.prn", regional));
  regional.stTaskParam.uiSerialNumber = 3;
  regional.stTaskParam.bRegionalPrint = 1;

  __PRINT_TASK_INFO printing = regional;
  std::strncpy(printing.szTaskName, "banner_roll_02.prn", sizeof printing.szTaskName - 1);
  printing.stTaskParam.uiSerialNumber = 4;
  printing.stTaskParam.bRegionalPrint = 0;
  printing.nTaskState = TASK_PRINTING;
  printing.fPrintProgress = 42.5f;
  printing.tsPrintTime = 754;

  qttest::QtApp qt;
  __POC_PRINT_PARAM param;
  ui::Font font;
  viewstest::UpperRow row(600, 520, 420, 460);
  row.set->InitPlugin(nullptr, &param, &font, &language);
  row.image->CenterPreviewFrame();
  row.status->SetViewInfo(&font, &language);
  row.image->SetTask(&regional, 0);
  row.status->SetTask(&printing);
  qt.face->Flush();
  qt.face->ProcessEvents(100);
  ASSERT_FALSE(row.set->HasPlugin());
  ASSERT_GT(regional.rcImageRect.right, regional.rcImageRect.left);  // the first paint took the picture

  // A person drags the tracker's bottom-right handle up and left, and hovers over the parameters tab.
  QWidget* image = ui::qt::WidgetOf(*row.image);
  ASSERT_NE(image, nullptr);
  const QPoint corner(regional.rcImageRect.right + 3, regional.rcImageRect.bottom + 3);
  const QPoint to(regional.rcImageRect.left + 260, regional.rcImageRect.top + 150);
  QTest::mousePress(image, Qt::LeftButton, {}, corner);
  QTest::mouseMove(image, (corner + to) / 2);
  QTest::mouseMove(image, to);
  QTest::mouseRelease(image, Qt::LeftButton, {}, to);
  qt.face->ProcessEvents(50);
  EXPECT_EQ(regional.rcTrackerRect.right, to.x() - 3);
  EXPECT_EQ(regional.rcTrackerRect.bottom, to.y() - 3);
  QTest::mouseMove(ui::qt::WidgetOf(*row.set), QPoint(200, 20));
  qt.face->ProcessEvents(100);
  EXPECT_EQ(row.set->HoveredTab(), 1);

  const QImage shot = ui::qt::Grab(row.frame);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(190, 190, 190));  // left of the strip, no pages
  EXPECT_EQ(QColor(shot.pixel(200, 5)), QColor(230, 230, 230));  // the hovered tab

  ASSERT_TRUE(qttest::SaveShot(shot, "upper_row.png"));
  row.frame.Destroy();
}

}  // namespace
