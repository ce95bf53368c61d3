/*
 * Checks the table of 1000 step pulses kept in config/MYSP.sp, one key per index. Reading fills
 * the table in the data processing object and sets its valid flag; writing depends on that flag,
 * so a read has to come first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/atomic_file.h"
#include "config_fixture.h"
#include "drive/corvane_config.h"
#include "fakes/fake_driver.h"

namespace {

class YStepTest : public ConfigFileTest {
 protected:
  YStepTest() : dp_(std::make_unique<dpfakes::FakeDriver<CDataProcessing>>()) {}
  void SetUp() override { KeepFolder(); }
  // The hook outlives a test, so it is removed here even after a failure.
  void TearDown() override { atomicfile::SetBeforeRenameHookForTests(nullptr); }
  std::unique_ptr<dpfakes::FakeDriver<CDataProcessing>> dp_;
};

TEST_F(YStepTest, WithoutTheFileNothingIsUsedOrCreated) {
  // Set beforehand to show that the failed read clears it.
  dp_->m_bMoveYStepPulseValid = 1;
  EXPECT_EQ(corvaneconfig::POCReadMoveYStepPulse(cfg_, *dp_), 0);
  EXPECT_EQ(dp_->m_bMoveYStepPulseValid, 0);
  // The table is allocated and zeroed even without a file.
  ASSERT_TRUE(dp_->m_plMoveYStepPulse);
  EXPECT_EQ(dp_->m_plMoveYStepPulse[999], 0);
  EXPECT_EQ(corvaneconfig::POCWriteMoveYStepPulse(cfg_, *dp_), 0);
  EXPECT_FALSE(Exists("config/MYSP.sp"));
}

// The start-up reads the table and writes it straight back.
TEST_F(YStepTest, OneKeyBecomesTheWholeTableAfterStartUp) {
  folder_.Write("config/MYSP.sp", "[MOVE_Y_STEP_PULSE]\nlMoveYStepPulse[5]=7\n");
  ASSERT_EQ(corvaneconfig::POCReadMoveYStepPulse(cfg_, *dp_), 1);
  EXPECT_EQ(dp_->m_bMoveYStepPulseValid, 1);
  for (int i = 0; i < corvaneconfig::kMoveYStepPulseEntries; ++i)
    ASSERT_EQ(dp_->m_plMoveYStepPulse[i], i == 5 ? 7 : 0) << i;
  ASSERT_EQ(corvaneconfig::POCWriteMoveYStepPulse(cfg_, *dp_), 1);
  std::istringstream in(Read("config/MYSP.sp"));
  int keys = 0;
  // rfind at position 0 tests for a prefix, and each match adds 1.
  for (std::string line; std::getline(in, line);) keys += line.rfind("lMoveYStepPulse[", 0) == 0;
  EXPECT_EQ(keys, 1000);
  EXPECT_NE(Read("config/MYSP.sp").find("lMoveYStepPulse[999]=0\n"), std::string::npos);
  // Reading again replaces the table.
  folder_.Write("config/MYSP.sp", "[MOVE_Y_STEP_PULSE]\nlMoveYStepPulse[999]=-4\n");
  ASSERT_EQ(corvaneconfig::POCReadMoveYStepPulse(cfg_, *dp_), 1);
  // The 7 from the earlier read is gone: an index without a key becomes 0.
  EXPECT_EQ(dp_->m_plMoveYStepPulse[5], 0);
  EXPECT_EQ(dp_->m_plMoveYStepPulse[999], -4);
}

TEST_F(YStepTest, Refusals) {
  folder_.Write("config/MYSP.sp", "[MOVE_Y_STEP_PULSE]\n");
  // One entry more than the limit, so the refused count of 1001 still fits the array.
  std::int32_t table[1001] = {};
  EXPECT_EQ(cfg_.PCFReadMoveYStepPulse(table, 1001), 0);
  EXPECT_EQ(cfg_.PCFReadMoveYStepPulse(table, -1), 0);
  EXPECT_EQ(cfg_.PCFReadMoveYStepPulse(nullptr, 10), 0);
  EXPECT_EQ(cfg_.PCFReadMoveYStepPulse(table, 10), 1);
  CPrintConfigFile fresh;  // no program folder kept
  EXPECT_EQ(fresh.PCFReadMoveYStepPulse(table, 10), 0);
  EXPECT_EQ(fresh.PCFWriteMoveYStepPulse(table, 10), 0);
  // With the rename stopped, the write must fail and leave the old file as it was.
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  EXPECT_EQ(cfg_.PCFWriteMoveYStepPulse(table, 10), 0);
  EXPECT_EQ(Read("config/MYSP.sp"), "[MOVE_Y_STEP_PULSE]\n");
}

}  // namespace
