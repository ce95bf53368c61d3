#include <gtest/gtest.h>

#include <memory>

#include "config_fixture.h"
#include "drive/config_file_keys.h"
#include "drive/corvane_config.h"
#include "fakes/fake_driver.h"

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

// The whole configuration chain of the main program's start-up over the default program folder, as
// one printer object runs it.
TEST(DefaultFolderChain, StartUpChainPassesOnTheDefaultFolder) {
  testsupport::TempProgramFolder folder;
  for (const char* rel : {"Language/lgcfg.cfg", "config/PTD.pdc", "Config.ini", "config/PAOF.p",
                          "config/media/default/default.cfg", "config/SIGCFI.sg"})
    folder.CopyFromDefault(rel);
  const std::string f = folder.Path().string();
  auto dp = std::make_unique<dpfakes::FakeDriver<CDataProcessing>>();
  __POC_PRINT_PARAM& p = dp->stPocPrintParam;
  CPrintConfigFile cfg;
  std::string lang, name;
  int show = 0;
  ASSERT_EQ(corvaneconfig::POCReadMirrow(cfg, f, lang, name, show), 1);
  ASSERT_EQ(corvaneconfig::POCGoReadVersionManagerParam(cfg, p, f), 1);
  ASSERT_EQ(corvaneconfig::POCReadConfigIni(cfg, f, name), 1);
  ASSERT_EQ(corvaneconfig::POCReadPrintOffset(cfg, f), 1);
  ASSERT_EQ(corvaneconfig::POCReadMediaIni(cfg, p, f, p.szMediaStorePath, p.szCurMediaType), 1);
  ASSERT_EQ(corvaneconfig::POCReadSignalConfigIni(cfg, f), 1);
  ASSERT_EQ(corvaneconfig::POCReadSignalParametersfile(cfg, p, f), 1);
  // The Y step pulse file is optional: without it both results are 0 and no file appears.
  EXPECT_EQ(corvaneconfig::POCReadMoveYStepPulse(cfg, *dp), 0);
  EXPECT_EQ(corvaneconfig::POCWriteMoveYStepPulse(cfg, *dp), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "config/MYSP.sp"));

  EXPECT_EQ(p.stSignalParam.nHeatingSignal, 3);
  EXPECT_EQ(p.nYReadDataOffset4x[66], 0);
  for (std::uint32_t i = 0; i < p.stVersionManagerParam.dwChannelCount; ++i) {
    EXPECT_EQ(p.bColorChannelSwitch[i], 1);
    EXPECT_EQ(p.nHeadOffsetY[i], 0);
  }
  // The default profile is the writer's own form: saving it changes nothing.
  std::ifstream before(folder / "config/media/default/default.cfg", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  ASSERT_EQ(corvaneconfig::POCWriteMediaIni(cfg, p, p.szMediaStorePath, p.szCurMediaType, 0), 1);
  std::ifstream after(folder / "config/media/default/default.cfg", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), text);
  cfg.PCFFreeConfigFile();
}

}  // namespace
