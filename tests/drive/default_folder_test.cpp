#include <gtest/gtest.h>

#include "config_fixture.h"
#include "drive/corvane_config.h"

namespace {

using DefaultFolderTest = ConfigFileTest;

// The start-up chain of the configuration files over the default program folder that the build makes.
TEST_F(DefaultFolderTest, StartUpChainReadsTheDefaultFolder) {
  folder_.CopyFromDefault("Language/lgcfg.cfg");
  folder_.CopyFromDefault("config/PTD.pdc");
  std::string lang, name;
  int show = -1;
  ASSERT_EQ(corvaneconfig::POCReadMirrow(cfg_, Folder(), lang, name, show), 1);
  EXPECT_EQ(lang, "chs");
  EXPECT_EQ(show, 0);
  folder_.CopyFromDefault(name);
  ASSERT_EQ(corvaneconfig::POCGoReadVersionManagerParam(cfg_, *record_, Folder()), 1);
  ASSERT_EQ(corvaneconfig::POCReadConfigIni(cfg_, Folder(), name), 1);

  // The default file holds every key at its default: it reads as an empty file does.
  __POC_PRINT_PARAM fromEmpty;
  CPrintConfigFile other;
  other.PCFSetPrintParam(&fromEmpty);
  folder_.Write("empty.ini", "");
  ASSERT_EQ(other.PCFReadConfigIni(Folder(), "empty.ini"), 1);
  for (const auto& section : machinecfg::Sections()) {
    for (const auto& k : section.keys) {
      for (std::uint32_t i = 0; i < machinecfg::ElementCount(k, 16); ++i) {
        EXPECT_TRUE(SameElement(fromEmpty, *record_, k, i)) << machinecfg::KeyName(k, i);
      }
    }
  }
  other.PCFFreeConfigFile();

  // Writing the defaults back changes nothing: the file is the writer's own form.
  const std::string before = Read(name);
  ASSERT_EQ(cfg_.PCFWriteConfigIni(), 1);
  EXPECT_EQ(Read(name), before);
}

}  // namespace
