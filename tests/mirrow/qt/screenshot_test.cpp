// The language selector's dialog over the shipped language folder and sample configuration files,
// once with its built-in texts and once with the English ones, shown through the Qt face and saved as
// PNGs to look at.
#include <QComboBox>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "qt_fixture.h"
#include "support/temp_program_folder.h"
#include "tools/Mirrow/mirrow_dlg.h"

namespace {

namespace fs = std::filesystem;

// Shows the dialog once per stored language, checks its texts and saves a picture of each. The
// test rewrites the language in the folder's configuration file, opens the dialog without a modal
// loop, grabs it and hands the image to Save. Only writing the PNG to the scratch folder can fail
// the test; errors while copying it to the folder for viewing are ignored.
void Save(const QImage& shot, const char* name) {
  const testsupport::ScratchDir scratch_temp("mirrow_qt_tests");
  const auto& temp = scratch_temp.Path();
  fs::create_directories(temp);
  const auto png = temp / name;
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  std::error_code ec;
  const fs::path look = PC_SCREENSHOT_DIR;
  fs::create_directories(look, ec);
  // The pattern covers everything in the folder, this file included, so git never lists the
  // pictures.
  std::ofstream(look / ".gitignore") << "*\n";
  fs::copy_file(png, look / name, fs::copy_options::overwrite_existing, ec);
}

TEST(MirrowOnQt, BuiltInAndEnglishTextsAreShownAndSaved) {
  testsupport::TempProgramFolder folder;
  folder.CopyFromDefault("Language");
  for (const char* f : {"A.ini", "Config.ini", "Z.ini"}) folder.Write(f, "");
  qttest::QtApp qt;

  struct Shot {
    const char* language;
    const char* png;
    const char* ok;
  };
  for (const Shot s : {Shot{"chs", "mirrow_builtin.png", "确定"}, Shot{"enu", "mirrow_english.png", "OK"}}) {
    SCOPED_TRACE(s.language);
    std::string cfg;
    {
      // Read from the default folder and not from the copy, so each round starts with chs in place
      // and not with what the round before stored.
      std::ifstream in(testsupport::DefaultProgramFolder() / "Language/lgcfg.cfg", std::ios::binary);
      cfg.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string from = "strLanguage = chs";
    // Without this stop, a missing line would make replace throw for a position past the end.
    ASSERT_NE(cfg.find(from), std::string::npos);
    cfg.replace(cfg.find(from), from.size(), std::string("strLanguage = ") + s.language);
    folder.Write("Language/lgcfg.cfg", cfg);

    CMirrowDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    // Lets Qt handle its pending events before the widgets are inspected and grabbed.
    qt.face->ProcessEvents(100);
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), s.ok);
    EXPECT_EQ(dlg.GetItemText(CMirrowDlg::IDC_COMBO_CONFIGURATION), "Config.ini");
    auto* languages = qttest::WidgetAs<QComboBox>(dlg, CMirrowDlg::IDC_COMBO_LANGUAGE);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->count(), 2);

    const QImage shot = ui::qt::Grab(dlg);
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    // Every second pixel in both directions is enough to count colours.
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);  // controls and texts, not an empty window
    Save(shot, s.png);
    dlg.EndDialog(ui::IDCANCEL);
    qt.face->ProcessEvents(50);
  }
}

}  // namespace
