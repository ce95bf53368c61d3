// The language selector driven headless by control id: what it lists and selects, which texts it
// shows, and what OK writes (and when it writes nothing).
#include "tools/Mirrow/mirrow_dlg.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "drive/print_config_file.h"
#include "support/temp_program_folder.h"
#include "tools/Mirrow/mirrow_files.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Prepares a temporary program folder, works the open dialog in it by control id and checks what
// ends up on disk. A fixture test writes its language and configuration files, then passes Run a
// script that acts on the dialog and ends it with a click. What OK stored is read back from the
// file, by key or as raw bytes where the untouched lines count too. The last test does without the
// fixture and starts the built program as a child process.
class MirrowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The hook belongs to the process and not to the fixture, so one left behind would cut the
    // saves of later tests. TearDown also runs after a failed ASSERT, which makes this the place
    // to clear it.
    atomicfile::SetBeforeRenameHookForTests(nullptr);
    EXPECT_THAT(face.Failures(), IsEmpty());
  }

  void Language(const std::string& file, const std::string& name, const std::string& code) {
    // Marked UTF-8, as the system writes and ships every text file beyond ASCII.
    folder.Write("Language/" + file, "\xEF\xBB\xBF[LANGUAGE_CONFIG]\nstrLanguageName = " + name +
                                         "\nstrLanguage = " + code + "\n");
  }
  void Lgcfg(const std::string& text) { folder.Write("Language/lgcfg.cfg", text); }
  // Raw bytes, so a comparison also covers comments, spacing and key order. A missing file reads
  // as an empty string; use Stored or fs::exists to tell the two apart.
  std::string LgcfgBytes() const {
    std::ifstream in(folder / "Language/lgcfg.cfg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Loads the file anew at every call, so it sees what is on disk and nothing the dialog holds.
  // The two bracketed results keep a missing file, a missing key and a key stored with an empty
  // value apart.
  std::string Stored(const std::string& key) {
    CIniFile ini;
    ini.SetFileName((folder / "Language/lgcfg.cfg").string());
    if (!ini.Load(0)) return "<no file>";
    return ini.GetString("CONFIG_CFG", key, "<missing>");
  }
  std::vector<std::string> Entries(ui::Dialog& d, int id) {
    auto* list = d.Get<ui::ComboBox>(id);
    std::vector<std::string> out;
    for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetLBText(i));
    return out;
  }
  std::string Selected(ui::Dialog& d, int id) { return face.TextOf(d, id); }
  // The order is that of MirrowControlTexts(), and tests rely on it by index: entry 4, for
  // example, is the caption of IDOK.
  std::vector<std::string> Captions(ui::Dialog& d) {
    std::vector<std::string> out;
    for (const MirrowTextEntry& e : MirrowControlTexts()) out.push_back(face.TextOf(d, e.id));
    return out;
  }

  // Opens the dialog modally and runs script inside it; the dialog's result.
  int Run(const std::function<void(CMirrowDlg&)>& script) {
    CMirrowDlg dlg;
    // The answer has to be registered before DoModal, which does not return until the dialog ends.
    // So every script must finish with a click that closes it. The cast is unchecked and relies on
    // the class name given here.
    face.AnswerModal([&](ui::Dialog& d) { script(static_cast<CMirrowDlg&>(d)); }, "CMirrowDlg");
    return dlg.DoModal();
  }

  // Members are constructed in this order: the folder exists before the application starts, and
  // face is bound to the current headless face only after that.
  testsupport::TempProgramFolder folder;
  ui::Application app;
  ui::Headless& face = *ui::Headless::Current();
};

TEST_F(MirrowTest, TheConfigurationFileStoredIsSelectedOnlyWhenItsNameMatchesExactly) {
  // B.INI belongs in the list because the extension is matched without regard to case; notes.txt
  // and the directory folder.ini must stay out.
  for (const char* f : {"Z.ini", "Config.ini", "A.ini", "B.INI", "notes.txt"}) folder.Write(f, "");
  fs::create_directories(folder / "folder.ini");
  Language("lg_chs.lgl", "中文", "chs");
  struct Case {
    const char* stored;
    const char* selected;
  };
  // The second case differs from a listed file only in its first letter, so nothing matches and
  // the first entry, A.ini, is shown. The third shows that a match in last place is found too.
  for (const Case c :
       {Case{"Config.ini", "Config.ini"}, Case{"config.ini", "A.ini"}, Case{"Z.ini", "Z.ini"}}) {
    SCOPED_TRACE(c.stored);
    Lgcfg(std::string("[CONFIG_CFG]\nstrName = ") + c.stored + "\n");
    EXPECT_EQ(Run([&](CMirrowDlg& d) {
                // Files only, sorted without case: the order every search gives.
                EXPECT_THAT(Entries(d, CMirrowDlg::IDC_COMBO_CONFIGURATION),
                            ElementsAre("A.ini", "B.INI", "Config.ini", "Z.ini"));
                EXPECT_EQ(d.ConfigCount(), 4);
                EXPECT_EQ(Selected(d, CMirrowDlg::IDC_COMBO_CONFIGURATION), c.selected);
                face.Click(d, ui::IDCANCEL);
              }),
              ui::IDCANCEL);
  }

  // Both spellings present: each is its own file, and the exact one is chosen.
  folder.Write("config.ini", "");
  // Config.ini and config.ini are equal when sorted without case, so the list expected below also
  // fixes which of them comes first. Both can exist only on a file system that distinguishes case.
  Lgcfg("[CONFIG_CFG]\nstrName = config.ini\n");
  Run([&](CMirrowDlg& d) {
    EXPECT_THAT(Entries(d, CMirrowDlg::IDC_COMBO_CONFIGURATION),
                ElementsAre("A.ini", "B.INI", "Config.ini", "config.ini", "Z.ini"));
    EXPECT_EQ(Selected(d, CMirrowDlg::IDC_COMBO_CONFIGURATION), "config.ini");
    face.Click(d, ui::IDCANCEL);
  });
}

TEST_F(MirrowTest, LanguagesAreListedInSearchOrderAndOkWritesTheFirstCodeOfTheShownName) {
  folder.Write("Config.ini", "");
  folder.Write("Language/a.lgl", "[OTHER]\nx = 1\n");  // no [LANGUAGE_CONFIG]: "Chinese", "chs"
  Language("B.lgl", "English", "enu");
  Language("c.lgl", "English", "enx");
  // A directory with the right extension is not a language file, so the count below stays at
  // three.
  fs::create_directories(folder / "Language/d.lgl");
  Lgcfg("[CONFIG_CFG]\nstrName = Config.ini\nstrLanguage = enx\n");
  EXPECT_EQ(Run([&](CMirrowDlg& d) {
              EXPECT_THAT(Entries(d, CMirrowDlg::IDC_COMBO_LANGUAGE),
                          ElementsAre("Chinese", "English", "English"));
              EXPECT_EQ(d.LanguageCount(), 3);
              EXPECT_EQ(d.CurrentLanguage(), "enx");
              // Opening goes by the stored code: enx belongs to c.lgl, the third entry, although
              // B.lgl shows the same name one place earlier.
              EXPECT_EQ(d.Get<ui::ComboBox>(CMirrowDlg::IDC_COMBO_LANGUAGE)->GetCurSel(), 2);
              face.Click(d, ui::IDOK);
            }),
            ui::IDOK);
  // The shown text is "English": the first file of that name in the search's order gives the code.
  EXPECT_EQ(Stored("strLanguage"), "enu");

  // The first OK turned enx into enu, so this time the selection opens on B.lgl at index 1.
  // Choosing Chinese then stores chs, the default code of a.lgl, which names none itself.
  EXPECT_EQ(Run([&](CMirrowDlg& d) {
              EXPECT_EQ(d.Get<ui::ComboBox>(CMirrowDlg::IDC_COMBO_LANGUAGE)->GetCurSel(), 1);
              face.SelectText(d, CMirrowDlg::IDC_COMBO_LANGUAGE, "Chinese");
              face.Click(d, ui::IDOK);
            }),
            ui::IDOK);
  EXPECT_EQ(Stored("strLanguage"), "chs");
}

TEST_F(MirrowTest, TextsComeFromTheStoredLanguageAndChangeOnlyAtTheNextStart) {
  folder.CopyFromDefault("Language");  // the shipped folder: two languages, English captions
  folder.Write("Config.ini", "");
  const std::vector<std::string> builtIn = {
      "配置选项", "配置文件选择:", "语言选择:", "是否将配置文件名称显示在软件标题栏上面", "确定", "取消"};
  const std::vector<std::string> english = {"Configuration options",
                                            "Configuration file:",
                                            "Language:",
                                            "Show the configuration file name in the title bar",
                                            "OK",
                                            "Cancel"};
  Run([&](CMirrowDlg& d) {
    EXPECT_EQ(Captions(d), builtIn);  // stored "chs": no section of its own, the built-in texts
    EXPECT_THAT(Entries(d, CMirrowDlg::IDC_COMBO_LANGUAGE), ElementsAre("中文", "English"));
    face.SelectText(d, CMirrowDlg::IDC_COMBO_LANGUAGE, "English");
    // A new choice must not recaption the open dialog; the English texts appear only in the next
    // Run, after OK has stored enu.
    EXPECT_EQ(Captions(d), builtIn);
    face.Click(d, ui::IDOK);
  });
  EXPECT_EQ(Stored("strLanguage"), "enu");
  Run([&](CMirrowDlg& d) {
    EXPECT_EQ(Captions(d), english);
    EXPECT_EQ(Selected(d, CMirrowDlg::IDC_COMBO_LANGUAGE), "English");
    face.SelectText(d, CMirrowDlg::IDC_COMBO_LANGUAGE, "中文");
    EXPECT_EQ(Captions(d), english);
    face.Click(d, ui::IDCANCEL);
  });

  // A key the section lacks keeps the built-in text.
  Lgcfg("[CONFIG_CFG]\nstrLanguage = xx\n[MIRROW_DLG_xx]\nIDOK = Fine\n");
  // No listed language has the code xx, yet its section is used: captions follow the stored code
  // and come from lgcfg.cfg, not from a language file.
  Run([&](CMirrowDlg& d) {
    std::vector<std::string> mixed = builtIn;
    mixed[4] = "Fine";
    EXPECT_EQ(Captions(d), mixed);
    face.Click(d, ui::IDCANCEL);
  });
}

TEST_F(MirrowTest, OkWritesTheThreeKeysKeepsEveryOtherLineAndThePrintDriveReadsThem) {
  for (const char* f : {"A.ini", "Config.ini", "Z.ini"}) folder.Write(f, "");
  Language("lg_chs.lgl", "中文", "chs");
  Language("lg_enu.lgl", "English", "enu");
  // The keys stand in a different order from the one a new file gets, with a comment, a foreign
  // key and another section around them, so a rewrite of the whole file would show in the byte
  // comparison.
  Lgcfg(
      "; kept\n[CONFIG_CFG]\nstrLanguage = chs\nstrName = Config.ini\nnShowConfigName = 0\nstrOther = x\n"
      "[MIRROW_DLG_enu]\nIDOK = OK\n");
  EXPECT_EQ(Run([&](CMirrowDlg& d) {
              EXPECT_EQ(d.Get<ui::CheckBox>(CMirrowDlg::IDC_CHECK_SHOW_CONFIG_NAME)->GetCheck(), 0);
              face.SelectText(d, CMirrowDlg::IDC_COMBO_CONFIGURATION, "Z.ini");
              face.SelectText(d, CMirrowDlg::IDC_COMBO_LANGUAGE, "English");
              face.SetCheck(d, CMirrowDlg::IDC_CHECK_SHOW_CONFIG_NAME, 1);
              face.Click(d, ui::IDOK);
            }),
            ui::IDOK);
  EXPECT_EQ(LgcfgBytes(),
            "; kept\n[CONFIG_CFG]\nstrLanguage = enu\nstrName = Z.ini\nnShowConfigName = 1\nstrOther = x\n"
            "[MIRROW_DLG_enu]\nIDOK = OK\n");

  CPrintConfigFile cfg;
  std::string language, name;
  // Starts at a value the file never holds, so a reader that leaves it untouched cannot pass.
  int show = -1;
  ASSERT_EQ(cfg.PCFReadMirrow(folder.Path().string(), language, name, show), 1);
  EXPECT_EQ(language, "enu");
  EXPECT_EQ(name, "Z.ini");
  EXPECT_EQ(show, 1);

  // The switch as stored is shown again.
  Run([&](CMirrowDlg& d) {
    EXPECT_EQ(d.Get<ui::CheckBox>(CMirrowDlg::IDC_CHECK_SHOW_CONFIG_NAME)->GetCheck(), 1);
    face.Click(d, ui::IDCANCEL);
  });
}

TEST_F(MirrowTest, WithoutLgcfgTheBuiltInsShowAndOkCreatesIt) {
  folder.Write("Config.ini", "");
  Language("lg_enu.lgl", "English", "enu");
  Language("lg_chs.lgl", "中文", "chs");
  EXPECT_EQ(Run([&](CMirrowDlg& d) {
              EXPECT_EQ(Captions(d)[0], "配置选项");
              // lg_chs.lgl was written second but sorts ahead of lg_enu.lgl, so it is the entry
              // shown when no code is stored.
              EXPECT_EQ(Selected(d, CMirrowDlg::IDC_COMBO_LANGUAGE), "中文");  // the first entry
              EXPECT_EQ(d.CurrentLanguage(), "");
              face.Click(d, ui::IDCANCEL);
            }),
            ui::IDCANCEL);
  EXPECT_FALSE(fs::exists(folder / "Language/lgcfg.cfg"));  // Cancel writes nothing

  Run([&](CMirrowDlg& d) { face.Click(d, ui::IDOK); });
  // The bytes fix the key order and the spacing, which differs between the first key and the two
  // after it. The values are simply what the dialog showed: the only configuration file, the first
  // language and an unticked box.
  EXPECT_EQ(LgcfgBytes(), "[CONFIG_CFG]\nstrName = Config.ini\nstrLanguage=chs\nnShowConfigName=0\n");
}

TEST_F(MirrowTest, NoMatchingLanguageFileWritesNothingAndNoIniWritesAnEmptyName) {
  Lgcfg("[CONFIG_CFG]\nstrName = Config.ini\nstrLanguage = chs\n");
  // This text has no nShowConfigName, a key OK adds when it writes, so even a save of unchanged
  // choices would alter the bytes.
  const std::string before = LgcfgBytes();
  // No language file at all: OK closes and the file stays byte for byte.
  EXPECT_EQ(Run([&](CMirrowDlg& d) { face.Click(d, ui::IDOK); }), ui::IDOK);
  EXPECT_EQ(LgcfgBytes(), before);

  // The shown language's file went away while the dialog was open.
  Language("lg_chs.lgl", "中文", "chs");
  folder.Write("Config.ini", "");
  EXPECT_EQ(Run([&](CMirrowDlg& d) {
              // The list was filled when the dialog opened and still shows 中文, but OK looks the
              // name up in the folder again. It finds only Other there, gets no code and leaves
              // all three keys alone.
              fs::remove(folder / "Language/lg_chs.lgl");
              Language("lg_other.lgl", "Other", "oth");
              face.Click(d, ui::IDOK);
            }),
            ui::IDOK);
  EXPECT_EQ(LgcfgBytes(), before);

  // No *.ini: the list is empty and OK writes an empty name.
  fs::remove(folder / "Config.ini");
  Run([&](CMirrowDlg& d) {
    EXPECT_EQ(d.Get<ui::ComboBox>(CMirrowDlg::IDC_COMBO_CONFIGURATION)->GetCount(), 0);
    face.Click(d, ui::IDOK);
  });
  // An empty result means the key is there with no value; had it not been written, Stored would
  // give its missing marker or the old Config.ini.
  EXPECT_EQ(Stored("strName"), "");
  // Only lg_other.lgl is left, so the stored chs matches nothing, the first entry is selected and
  // its code replaces chs.
  EXPECT_EQ(Stored("strLanguage"), "oth");
}

TEST_F(MirrowTest, ASaveCutBeforeItsRenameKeepsTheOldFileSaysSoAndStaysOpen) {
  folder.Write("Config.ini", "");
  folder.Write("Z.ini", "");
  Language("lg_chs.lgl", "中文", "chs");
  Lgcfg("[CONFIG_CFG]\nstrName = Config.ini\n");
  const std::string before = LgcfgBytes();
  // Returning false stops the save at the point where the new content would replace the old file.
  atomicfile::SetBeforeRenameHookForTests([](const fs::path&, const fs::path&) { return false; });
  // Registered ahead of the click, because the message box opens inside the OK handler and needs
  // its answer at once.
  face.AnswerMessageBox(ui::IDOK, "保存失败!");
  EXPECT_EQ(Run([&](CMirrowDlg& d) {
              face.SelectText(d, CMirrowDlg::IDC_COMBO_CONFIGURATION, "Z.ini");
              face.Click(d, ui::IDOK);
              EXPECT_FALSE(d.ModalEnded());
              EXPECT_EQ(LgcfgBytes(), before);
              // Once the disk takes the file again, the same choice is stored.
              atomicfile::SetBeforeRenameHookForTests(nullptr);
              face.Click(d, ui::IDOK);
            }),
            ui::IDOK);
  // Exactly one box: the failed save reported itself and the repeated one succeeded silently.
  ASSERT_EQ(face.MessageBoxes().size(), 1u);
  EXPECT_EQ(face.MessageBoxes()[0].request.text, "保存失败!");
  EXPECT_EQ(Stored("strName"), "Z.ini");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder / "Language"))
    left.push_back(e.path().filename().string());
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("lgcfg.cfg", "lg_chs.lgl"));  // no temporary file behind
}

TEST(MirrowProgram, WithoutADisplayItSaysSoAndExitsWithOne) {
  testsupport::TempProgramFolder folder;
  const std::string err = (folder / "stderr.txt").string();
  const std::string programFolder = "PRINTER_PROGRAM_FOLDER=" + folder.Path().string();
  // No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
  std::vector<char*> env = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(programFolder.c_str()),
                            nullptr};
  std::vector<char*> argv = {const_cast<char*>(MIRROW_PROGRAM), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so zero means the child was started. The array
  // env is its whole environment; nothing is inherited from the test run.
  ASSERT_EQ(::posix_spawn(&pid, MIRROW_PROGRAM, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so the status must be checked before WEXITSTATUS
  // is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(folder / "Language/lgcfg.cfg"));
}

}  // namespace
