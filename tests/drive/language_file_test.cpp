/*
 * Tests the read of Language/lgcfg.cfg, which yields a language, a config file name and a show
 * flag. A successful read also keeps the folder and name that the argument-free PCFWriteConfigIni
 * later writes to.
 */
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "drive/corvane_config.h"

namespace {

using LanguageFileTest = ConfigFileTest;

TEST_F(LanguageFileTest, EmptyFileGivesDefaultsAndKeepsFolderAndName) {
  folder_.Write("Language/lgcfg.cfg", "");
  std::string lang = "x", name = "y";
  // All three start values differ from the defaults, so the checks prove that the read overwrote
  // them.
  int show = 7;
  ASSERT_EQ(corvaneconfig::POCReadMirrow(cfg_, Folder(), lang, name, show), 1);
  EXPECT_EQ(lang, "chs");
  EXPECT_EQ(name, "Config.ini");
  EXPECT_EQ(show, 0);
  EXPECT_EQ(cfg_.ProgramFolder(), Folder());
  EXPECT_EQ(cfg_.MachineFileName(), "Config.ini");
}

TEST_F(LanguageFileTest, ValuesAreRead) {
  folder_.Write("Language/lgcfg.cfg",
                "[CONFIG_CFG]\r\nstrLanguage=en\r\nstrName = Model_A.ini\r\nnShowConfigName=1\r\n");
  std::string lang, name;
  int show = 0;
  ASSERT_EQ(cfg_.PCFReadMirrow(Folder(), lang, name, show), 1);
  EXPECT_EQ(lang, "en");
  EXPECT_EQ(name, "Model_A.ini");
  EXPECT_EQ(show, 1);
}

TEST_F(LanguageFileTest, MissingFileChangesNothingAndBlocksTheKeptWrite) {
  std::string lang = "keep", name = "keep";
  int show = 5;
  EXPECT_EQ(cfg_.PCFReadMirrow(Folder(), lang, name, show), 0);
  EXPECT_EQ(lang, "keep");
  EXPECT_EQ(name, "keep");
  EXPECT_EQ(show, 5);
  EXPECT_EQ(cfg_.ProgramFolder(), "");
  folder_.Write("Config.ini", "");
  // This read succeeds but does not supply the kept folder and name, so the write still returns 0.
  ASSERT_EQ(cfg_.PCFReadConfigIni(Folder(), "Config.ini"), 1);
  EXPECT_EQ(cfg_.PCFWriteConfigIni(), 0);
  EXPECT_EQ(Read("Config.ini"), "");
}

}  // namespace
