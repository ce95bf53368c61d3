/*
 * Backs up the configuration of a program folder into a chosen folder and restores it, working on
 * real files in temporary folders. The fixture fills the program folder with known contents, and
 * the tests then alter either side and compare the bytes of the two trees. Both operations return
 * 1 on success and 0 on refusal or failure. A complete restore also leaves a mark in the
 * configuration object, after which its own writes are refused, so tests that need an unmarked
 * object must create another.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/atomic_file.h"
#include "config_fixture.h"
#include "drive/corvane_config.h"
#include "fakes/fake_log.h"

namespace {

namespace fs = std::filesystem;

class BackupTest : public ConfigFileTest {
 protected:
  BackupTest() {
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and chosen_ is taken from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "pc-backup-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    chosen_ = tmpl;
    fs::create_directories(chosen_ / "save");
  }
  ~BackupTest() override {
    // The hook lives outside the fixture, so clearing it here keeps a test that ends early from
    // affecting the next one.
    atomicfile::SetBeforeRenameHookForTests(nullptr);
    std::error_code ec;
    // The error_code overload does not throw on a filesystem error, which would end the process if
    // it escaped a destructor.
    fs::remove_all(chosen_, ec);
  }
  void SetUp() override {
    KeepFolder("Config.ini");
    folder_.Write("Config.ini", "[PARAMS_PRINT]\nnSpecialPrinterType=5\n");
    folder_.Write("config/PAOF.p", "[PRINT_PARAM_OFFSET]\n");
    folder_.Write("config/SpPAM.sp", "[PARAMS_SIGNAL_PRINT_PARAM]\n");
    folder_.Write("config/media/default/default.cfg", "[PARAMS_MOVEMENT]\n");
    folder_.Write("config/media/亚克力/透明.cfg", "[PARAMS_MOVEMENT]\ndbYAdjustMotorGearRate=1.5\n");
    // The length is given because the text holds a zero byte: without it the string would stop
    // after two of the four bytes.
    folder_.Write("system/PW.bat", std::string("\x01\x02\0\x03", 4));
  }
  // A file that cannot be opened reads as empty, so two missing files would compare equal;
  // BackupLayout therefore asserts existence first.
  static std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // The path acts as a plain prefix for the backup folder's name, so the ending slash is what
  // makes the result match Backup().
  std::string Chosen() const { return (chosen_ / "save").string() + "/"; }
  fs::path Backup() const { return chosen_ / "save" / "LumvexBKC"; }

  fs::path chosen_;
};

TEST_F(BackupTest, BackupLayout) {
  ASSERT_EQ(corvaneconfig::POCBackupConfigFile(cfg_, Chosen()), 1);
  for (const char* rel : {"config/PAOF.p", "config/SpPAM.sp", "config/media/default/default.cfg",
                          "config/media/亚克力/透明.cfg", "system/PW.bat", "Config.ini"}) {
    ASSERT_TRUE(fs::is_regular_file(Backup() / rel)) << rel;
    EXPECT_EQ(Text(Backup() / rel), Read(rel)) << rel;
  }
  // Without the trailing separator the folder name is joined on.
  ASSERT_EQ(corvaneconfig::POCBackupConfigFile(cfg_, (chosen_ / "save").string()), 1);
  EXPECT_TRUE(fs::is_regular_file(chosen_ / "saveLumvexBKC" / "Config.ini"));
  // Backslashes of the chosen path are separators.
  fs::create_directories(chosen_ / "win");
  // On POSIX a backslash is an ordinary name character, so without conversion the backup would
  // land beside "win" instead of inside it.
  ASSERT_EQ(corvaneconfig::POCBackupConfigFile(cfg_, (chosen_ / "win").string() + "\\"), 1);
  EXPECT_TRUE(fs::is_regular_file(chosen_ / "win" / "LumvexBKC" / "system" / "PW.bat"));
}

TEST_F(BackupTest, RepeatedBackupMerges) {
  ASSERT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 1);
  // Deleting one source file and changing another separates the two effects: the second backup
  // overwrites what still exists but does not remove copies whose source is gone.
  fs::remove(folder_ / "config/SpPAM.sp");
  folder_.Write("config/PAOF.p", "[PRINT_PARAM_OFFSET]\nnYReadDataOffset1[0]=3\n");
  ASSERT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 1);
  EXPECT_EQ(Text(Backup() / "config/PAOF.p"), Read("config/PAOF.p"));
  EXPECT_TRUE(fs::exists(Backup() / "config/SpPAM.sp"));
}

TEST_F(BackupTest, IncompleteBackupCopiesNothing) {
  for (const char* missing : {"Config.ini", "config", "system"}) {
    fs::remove_all(Backup());
    ASSERT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 1);
    // Both folders are marked because the round may delete one of them: with "config" missing,
    // only the mark in PW.bat can reveal a partial restore.
    Put(Backup() / "config/PAOF.p", "from the backup");
    Put(Backup() / "system/PW.bat", "from the backup");
    fs::remove_all(Backup() / missing);
    EXPECT_EQ(corvaneconfig::POCLoadBackupConfigFile(cfg_, Chosen()), 0) << missing;
    EXPECT_EQ(Read("config/PAOF.p"), "[PRINT_PARAM_OFFSET]\n") << missing;
    EXPECT_NE(Read("system/PW.bat"), "from the backup") << missing;
  }
  EXPECT_EQ(cfg_.PCFIsBackupRestored(), 0);
  EXPECT_EQ(cfg_.PCFLoadBackupConfigFile((chosen_ / "nowhere").string() + "/"), 0);
}

// The restore is followed by the main window's exit writes; they must not undo it.
TEST_F(BackupTest, RestoreSurvivesTheExitWrites) {
  record_->stVersionManagerParam.dwChannelCount = 2;
  // Reading happens before the backup is edited, so the settings in memory predate the restored
  // files.
  ASSERT_EQ(cfg_.PCFReadConfigIni(Folder(), "Config.ini"), 1);
  ASSERT_EQ(corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), "default", "default"), 1);
  ASSERT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 1);
  Put(Backup() / "Config.ini", "[PARAMS_PRINT]\nnSpecialPrinterType=5\nbWhiteInkEnable=1\n");
  Put(Backup() / "config/media/default/default.cfg", "[PARAMS_MOVEMENT]\ndbYAdjustMotorGearRate=0.25\n");
  Put(Backup() / "config/SpPAM.sp", "[PARAMS_SIGNAL_PRINT_PARAM]\nnSelectStencil=1\n");
  Put(Backup() / "config/media/new/only.cfg", "[PARAMS_MOVEMENT]\n");
  ASSERT_EQ(corvaneconfig::POCLoadBackupConfigFile(cfg_, Chosen()), 1);
  EXPECT_EQ(cfg_.PCFIsBackupRestored(), 1);
  EXPECT_TRUE(Exists("config/media/new/only.cfg"));
  EXPECT_TRUE(Exists("config/media/亚克力/透明.cfg"));  // the restore merges

  // The exit writes, in the main window's order, refused and logged.
  dpfakes::FakeLog log;
  cfg_.PCFSetLogger(&log);
  EXPECT_EQ(corvaneconfig::POCWriteMediaIni(cfg_, *record_, "default", "default", 0), 0);
  EXPECT_EQ(corvaneconfig::POCWriteConfigIni(cfg_, Folder(), "Config.ini"), 0);
  EXPECT_EQ(corvaneconfig::POCWriteSignalParametersfile(cfg_, *record_), 0);
  EXPECT_EQ(cfg_.PCFWritePowerFailureRecoveryPrintingPrintInformation(1, 2, 0), 0);
  for (const char* rel : {"Config.ini", "config/media/default/default.cfg", "config/SpPAM.sp"})
    EXPECT_EQ(Read(rel), Text(Backup() / rel)) << rel;
  // Four writes were attempted above and each returned 0, so four refusals are expected in the
  // log.
  EXPECT_EQ(log.Count("backup was restored"), 4);
  // The log is a local that dies before cfg_, so the pointer must not outlive this test body.
  cfg_.PCFSetLogger(nullptr);
}

TEST_F(BackupTest, FailedCopiesAreReported) {
  // A backup whose copy of one file cannot be written.
  fs::create_directories(Backup() / "config/PAOF.p");
  EXPECT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 0);
  fs::remove_all(Backup());
  Put(Backup(), "a file where the folder goes");
  EXPECT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 0);
  fs::remove_all(Backup());

  // A restore cut short leaves every file whole, old or new.
  ASSERT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 1);
  Put(Backup() / "config/PAOF.p", "new");
  // Returning false stops a write just before the rename, so the target still holds its old
  // content.
  atomicfile::SetBeforeRenameHookForTests([](const fs::path&, const fs::path&) { return false; });
  EXPECT_EQ(cfg_.PCFLoadBackupConfigFile(Chosen()), 0);
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(Read("config/PAOF.p"), "[PRINT_PARAM_OFFSET]\n");
  EXPECT_EQ(cfg_.PCFIsBackupRestored(), 0);

  CPrintConfigFile fresh;  // no program folder kept
  EXPECT_EQ(fresh.PCFBackupConfigFile(Chosen()), 0);
  EXPECT_EQ(fresh.PCFLoadBackupConfigFile(Chosen()), 0);
}

TEST_F(BackupTest, LinksAreNeitherFollowedNorCopied) {
  ASSERT_EQ(cfg_.PCFBackupConfigFile(Chosen()), 1);
  Put(chosen_ / "outside/secret.txt", "outside");
  fs::create_symlink(chosen_ / "outside/secret.txt", Backup() / "config/linked.cfg");
  fs::create_directory_symlink(chosen_ / "outside", Backup() / "config/linkedfolder");
  ASSERT_EQ(cfg_.PCFLoadBackupConfigFile(Chosen()), 1);
  // symlink_status examines the link itself; a plain exists would follow it and report a dangling
  // link as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "config/linked.cfg")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "config/linkedfolder")));

  // A link in the destination is not written through.
  CPrintConfigFile again;
  // cfg_ has already completed a restore, so a new object is used. It is given the program folder
  // first, because an object without one returns 0 anyway and would prove nothing about the link.
  again.PCFSetPrintParam(record_.get());
  std::string lang, name;
  int show = 0;
  ASSERT_EQ(again.PCFReadMirrow(Folder(), lang, name, show), 1);
  fs::remove(folder_ / "config/PAOF.p");
  fs::create_symlink(chosen_ / "outside/secret.txt", folder_ / "config/PAOF.p");
  EXPECT_EQ(again.PCFLoadBackupConfigFile(Chosen()), 0);
  EXPECT_EQ(Text(chosen_ / "outside/secret.txt"), "outside");
}

}  // namespace
