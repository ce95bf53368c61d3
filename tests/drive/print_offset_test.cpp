#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "config_fixture.h"
#include "drive/config_file_keys.h"
#include "drive/corvane_config.h"

namespace {

using PrintOffsetTest = ConfigFileTest;

const std::int32_t* Table(const __POC_PRINT_PARAM& p, int x) {
  const std::int32_t* tables[] = {p.nYReadDataOffset1x, p.nYReadDataOffset2x, p.nYReadDataOffset3x,
                                  p.nYReadDataOffset4x};
  return tables[x - 1];
}

TEST(PrintOffsetKeys, BlocksFillTheFourTablesWithoutGaps) {
  std::size_t filled[5] = {};
  for (const auto& b : cfgkeys::PrintOffsetBlocks()) {
    EXPECT_EQ(b.start, filled[b.x]) << b.name;
    filled[b.x] += static_cast<std::size_t>(b.n);
  }
  EXPECT_EQ(filled[1], kYReadDataOffsetEntries12);
  EXPECT_EQ(filled[2], kYReadDataOffsetEntries12);
  EXPECT_EQ(filled[3], kYReadDataOffsetEntries34);
  EXPECT_EQ(filled[4], kYReadDataOffsetEntries34);
}

TEST_F(PrintOffsetTest, EveryKeyLandsInItsTablePlace) {
  // Each key gets a value naming its place: X * 1000 + entry.
  std::string text = "[PRINT_PARAM_OFFSET]\n";
  for (const auto& b : cfgkeys::PrintOffsetBlocks()) {
    for (int k = 0; k < b.n; ++k)
      text += std::string(b.name) + "[" + std::to_string(k) +
              "]=" + std::to_string(b.x * 1000 + b.start + k) + "\n";
  }
  folder_.Write("config/PAOF.p", text);
  ASSERT_EQ(corvaneconfig::POCReadPrintOffset(cfg_, Folder()), 1);
  for (int x = 1; x <= 4; ++x) {
    const std::size_t n = x <= 2 ? kYReadDataOffsetEntries12 : kYReadDataOffsetEntries34;
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(Table(*record_, x)[i], x * 1000 + static_cast<int>(i)) << x;
  }
}

TEST_F(PrintOffsetTest, NamedPlaces) {
  folder_.Write("config/PAOF.p",
                "[PRINT_PARAM_OFFSET]\nnYReadDataOffset3x10[0]=31\nnYReadDataOffset3x8[7]=30\n"
                "nStepPluseOffset4x6[5]=46\nnYReadDataOffset1[0]=1\nnYReadDataOffset2x16[15]=216\n"
                "nYReadDataOffset3x9[0]=99\n");
  ASSERT_EQ(cfg_.PCFReadPrintOffset(Folder()), 1);
  const __POC_PRINT_PARAM& p = *record_;
  // No gap for the missing N = 9 block: N = 10 follows the last value of N = 8.
  EXPECT_EQ(p.nYReadDataOffset3x[28], 30);
  EXPECT_EQ(p.nYReadDataOffset3x[29], 31);
  EXPECT_EQ(p.nYReadDataOffset4x[1 + 2 + 3 + 4 + 5 + 5], 46);
  EXPECT_EQ(p.nYReadDataOffset1x[0], 1);
  EXPECT_EQ(p.nYReadDataOffset2x[75], 216);
  // A key that names no block is no value.
  EXPECT_EQ(std::accumulate(std::begin(p.nYReadDataOffset3x), std::end(p.nYReadDataOffset3x), 0), 61);
}

TEST_F(PrintOffsetTest, EmptyAndMissingFiles) {
  record_->nYReadDataOffset2x[3] = 7;
  EXPECT_EQ(cfg_.PCFReadPrintOffset(Folder()), 0);
  EXPECT_EQ(record_->nYReadDataOffset2x[3], 7);
  folder_.Write("config/PAOF.p", "");
  EXPECT_EQ(cfg_.PCFReadPrintOffset(Folder()), 1);
  EXPECT_EQ(record_->nYReadDataOffset2x[3], 0);
}

// The default file of the program folder holds every key of the table at 0, in table order.
TEST(PrintOffsetDefault, DefaultFileHoldsTheTable) {
  std::string expected = "[PRINT_PARAM_OFFSET]\n";
  for (const auto& b : cfgkeys::PrintOffsetBlocks()) {
    for (int k = 0; k < b.n; ++k) expected += std::string(b.name) + "[" + std::to_string(k) + "] = 0\n";
  }
  std::ifstream in(testsupport::DefaultProgramFolder() / "config/PAOF.p", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected);
}

}  // namespace
