// The printer object's configuration-file operations reach the files through its forwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "corvane_fixture.h"

namespace corvanetest {
namespace {

TEST_F(CorvaneTest, CompanionFileOperationsReachTheFiles) {
  ReadConfiguration();
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& p = poc.stPocPrintParam;
  EXPECT_EQ(poc.POCGetPrintParam(), &p);
  EXPECT_EQ(poc.POCWriteConfigIni(Folder(), "Config.ini"), 1);
  EXPECT_EQ(poc.POCWriteMediaIni(p.szMediaStorePath, p.szCurMediaType, 0), 1);
  EXPECT_EQ(poc.POCWriteSignalParametersfile(), 1);

  p.nPowerFailureRecoveryPrintingMode = 1;
  EXPECT_EQ(poc.POCWritePowerFailureRecoveryPrintingFileInformation(poc.stTaskParam), 1);
  EXPECT_EQ(poc.POCWritePowerFailureRecoveryPrintingPrintInformation(5, 2, 1), 1);
  int pass = 0, status = 0, runPaper = 0;
  EXPECT_EQ(poc.POCReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &runPaper), 1);
  EXPECT_EQ(pass, 5);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(runPaper, 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "config/PFRPPI.sp"));

  // Without the speed limit file the state says so and the speed stays.
  int state = 0;
  double speed = 400;
  poc.POCReadPrintSpeedLimit(&state, &speed, 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(speed, 400);
  EXPECT_EQ(poc.ReadCloseNozzleOptionConfigIni(), 0);
  poc.POCFreeConfigFile();
  EXPECT_EQ(p.nColorChannel, nullptr);
}

// The configuration object logs through the process logger the object was handed: a restored backup
// refuses the exit writes, and says so.
TEST_F(CorvaneTest, ConfigurationRefusalsReachTheProcessLog) {
  ReadConfiguration();
  Connect();
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCReadMediaIni(Folder(), "..", "default"), 0);
  EXPECT_TRUE(
      WaitForLog(LOG_LEVEL_ERROR, "media profile \"default\" of group \"..\" refused: not a plain name"));

  const testsupport::ScratchDir chosen("pc-forwards-backup");
  ASSERT_EQ(poc.POCBackupConfigFile(chosen.Path().string() + "/"), 1);
  ASSERT_EQ(poc.POCLoadBackupConfigFile(chosen.Path().string() + "/"), 1);
  EXPECT_EQ(poc.POCWriteConfigIni(Folder(), "Config.ini"), 0);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR,
                         "Config.ini not written: a configuration backup was restored, restart the program"));
}

}  // namespace
}  // namespace corvanetest
