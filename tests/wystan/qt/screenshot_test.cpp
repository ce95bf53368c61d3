// The cleaning tool's main dialog with a loaded sample programme, shown through the Qt face and saved
// as a PNG to look at.
#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "qt_fixture.h"
#include "support/temp_program_folder.h"
#include "wystan_fixture.h"

namespace {

// Fills a program folder with a language setting, a head count and one stored cleaning programme,
// opens the main dialog on it and checks that a real picture comes out. The files have to be in
// place before the dialog is created, because the counts checked afterwards come from them. The
// picture is saved to a scratch folder under assertions and then copied to a second folder for
// people to look at.
TEST(WystanOnQt, MainDialogWithASampleProgrammeIsShownAndSaved) {
  testsupport::TempProgramFolder folder;
  folder.Write("Language/lgcfg.cfg", "[CONFIG_CFG]\nstrLanguage = chs\nstrName = Config.ini\n");
  folder.Write("Config.ini", "[PARAM_NOZZLE_HEAD]\nwUsableHeadNumber = 16\n");
  std::filesystem::create_directories(folder / "config");
  {
    CIniFile ini;
    ini.SetFileName((folder / "config/chac.c").string());
    ini.Load(0);
    using wystantest::Marked;
    // Stage 0 gets three actions, stages 1 to 3 none and stage 4 one, so nStageNum starts 3, 0, 0,
    // 0, 1 and arrActions holds 3 + 1 = 4 entries.
    const CCleanProgramme p =
        wystantest::ProgrammeOf({{Marked(CLEAN_ACTION_MOTOR_X, 1000), Marked(CLEAN_ACTION_FLASH, 2000),
                                  Marked(CLEAN_ACTION_WAIT, 500)},
                                 {},
                                 {},
                                 {},
                                 {Marked(CLEAN_ACTION_WAIT, 300)}});
    WriteCleanProgramme(ini, 0, 0, 0, p);
    WriteCleanNameLists(ini, {{"标准清洗", 0}, {"强力清洗", 1}}, {{"轻度", 0}, {"重度", 1}});
    ASSERT_TRUE(ini.Save());
  }

  qttest::QtApp qt;
  CWystanDlg dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  qt.face->ProcessEvents(100);
  ASSERT_EQ(dlg.Programme().arrActions.size(), 4u);
  ASSERT_EQ(dlg.ActionPage().List()->GetItemCount(), 3);  // the first stage's actions

  const QImage shot = ui::qt::Grab(dlg);
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);  // controls and texts, not an empty window

  const testsupport::ScratchDir scratch_temp("wystan_qt_tests");
  const auto& temp = scratch_temp.Path();
  std::filesystem::create_directories(temp);
  const auto png = temp / "wystan_main.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  std::error_code ec;
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  // Errors of the folder and the copy land in ec, which is not checked: a folder that cannot be
  // written does not fail the test.
  std::filesystem::create_directories(look, ec);
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / "wystan_main.png", std::filesystem::copy_options::overwrite_existing,
                             ec);
}

}  // namespace
