// The statistics arithmetic: word-wise dot counts against a pixel-by-pixel reference, the ink of a
// block, the print-time carries and the printed areas.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "statistics/dot_count.h"
#include "statistics/ravelin_accounting.h"
#include "statistics_fixture.h"

namespace {

dotcount::TwoBitCounts ReferenceTwoBit(const std::uint8_t* p, std::size_t n) {
  dotcount::TwoBitCounts c;
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      const unsigned v = (p[i] >> (2 * k)) & 3u;
      c.full += v == 3;
      c.high += (v & 2u) != 0;
      c.low += (v & 1u) != 0;
    }
  }
  return c;
}

std::uint64_t ReferenceBits(const std::uint8_t* p, std::size_t n) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 8; ++k) bits += (p[i] >> k) & 1u;
  return bits;
}

TEST(DotCount, WordWiseCountsEqualPixelByPixelOnRandomBlocks) {
  std::mt19937_64 rng(44);
  std::vector<std::uint8_t> buffer(4096 + 64);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  // Odd lengths and offsets exercise the 16-byte steps, the 8-byte words and the byte tail.
  for (std::size_t offset : {0u, 1u, 3u, 7u, 13u}) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 250u, 4096u}) {
      const std::uint8_t* p = buffer.data() + offset;
      const dotcount::TwoBitCounts ref = ReferenceTwoBit(p, n), got = dotcount::CountTwoBit(p, n);
      EXPECT_EQ(got.full, ref.full) << offset << "+" << n;
      EXPECT_EQ(got.high, ref.high) << offset << "+" << n;
      EXPECT_EQ(got.low, ref.low) << offset << "+" << n;
      EXPECT_EQ(dotcount::CountSetBits(p, n), ReferenceBits(p, n)) << offset << "+" << n;
      // The portable variant (for processors without the instruction) agrees too.
      EXPECT_EQ(dotcount::detail::CountTwoBitPortable(p, n).full, ref.full);
      EXPECT_EQ(dotcount::detail::CountSetBitsPortable(p, n), ReferenceBits(p, n));
    }
  }
}

TEST(BlockInk, ValueThreeCountsInAllThreeVolumesAndOneBitCountsSetBits) {
  const std::uint8_t ff = 0xFF;
  EXPECT_DOUBLE_EQ(ravelin::BlockInk(&ff, 1, false, ravelin::DropVolumesForDotMode(0)), 9.6e-8);
  // 20 set bits in 10 bytes of 1-bit data at dot mode 3.
  const std::vector<std::uint8_t> oneBit = {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03};
  EXPECT_DOUBLE_EQ(ravelin::BlockInk(oneBit.data(), oneBit.size(), true, ravelin::DropVolumesForDotMode(3)),
                   20 * 1.5e-9);
}

TEST(DropVolumes, ByDotMode) {
  struct Row {
    std::uint32_t mode;
    double large, medium, small, one;
  };
  for (const Row& r : {Row{1, 21, 14, 7, 7}, Row{3, 7, 3, 1.5, 1.5}, Row{0, 14, 7, 3, 3}, Row{2, 14, 7, 3, 3},
                       Row{77, 14, 7, 3, 3}}) {
    const ravelin::DropVolumes v = ravelin::DropVolumesForDotMode(r.mode);
    EXPECT_EQ(v.large, r.large) << r.mode;
    EXPECT_EQ(v.medium, r.medium) << r.mode;
    EXPECT_EQ(v.small, r.small) << r.mode;
    EXPECT_EQ(v.one, r.one) << r.mode;
  }
}

TEST(PrintTime, ElapsedWholeSecondsCarryIntoTheText) {
  struct Row {
    const char* text;
    std::uint32_t ms;
    const char* expect;
  };
  for (const Row& r : {Row{"0D:23H:59M:59S", 1500, "1D:0H:0M:0S"}, Row{"", 999, "0D:0H:0M:0S"},
                       Row{"", 90061001, "1D:1H:1M:1S"}, Row{"2D:5H", 61000, "2D:5H:1M:1S"},
                       Row{"0D:0H:0M:59S", 4294967295u, "49D:17H:3M:46S"}}) {
    EXPECT_EQ(ravelin::AddPrintTime(r.text, r.ms), r.expect) << r.text << " + " << r.ms;
  }
}

TEST(PrintedArea, RegionalTilesAndPlainImage) {
  stattest::JobSpec spec;
  spec.xDpi = 254;  // 0.1 mm per pixel
  spec.yDpi = 254;
  spec.width = 1000;
  spec.height = 2000;
  __PRINT_TASK_INFO task = stattest::MakeTask(spec);

  ravelin::PrintSize s = ravelin::JobPrintSize(task);
  EXPECT_NEAR(s.width, 0.1, 1e-12);
  EXPECT_NEAR(s.height, 0.2, 1e-12);
  // Two of four passes of the job; passes beyond the pass mode (an image of several bands) print no more
  // than the image.
  EXPECT_NEAR(ravelin::PrintedArea(s, 2, 4).area, 0.01, 1e-12);
  EXPECT_NEAR(ravelin::PrintedArea(s, 9, 4).area, 0.02, 1e-12);
  EXPECT_NEAR(*ravelin::JobTotalArea(task), 0.02, 1e-12);

  task.stTaskParam.bRegionalPrint = 1;
  task.stTaskParam.dwRealPrintLeft = 100;
  task.stTaskParam.dwRealPrintRight = 600;
  task.stTaskParam.dwRealPrintTop = 0;
  task.stTaskParam.dwRealPrintBottom = 1000;
  s = ravelin::JobPrintSize(task);
  EXPECT_NEAR(s.width, 0.05, 1e-12);
  EXPECT_NEAR(s.height, 0.1, 1e-12);
  EXPECT_NEAR(*ravelin::JobTotalArea(task), 0.005, 1e-12);
  // The edges' differences are unsigned 32-bit values: right left of left wraps around.
  task.stTaskParam.dwRealPrintRight = 99;
  EXPECT_DOUBLE_EQ(ravelin::JobPrintSize(task).width, 4294967295.0 / 254 * 25.4 / 1000);

  task.stTaskParam.bRegionalPrint = 0;
  task.stTaskParam.nXPrintNum = 2;
  task.stTaskParam.dbXPrintSpace = 10.05;  // mm: 100.5 pixels at 254 dpi, a gap of 100 in the total area
  s = ravelin::JobPrintSize(task);
  EXPECT_NEAR(s.width, (1000 + 10.05) * 2 / 254 * 25.4 / 1000, 1e-12);
  EXPECT_NEAR(*ravelin::JobTotalArea(task), 0.210 * 0.2, 1e-12);
}

TEST(PrintedArea, ZeroResolutionOrPassModeCountsNothingInsteadOfInfinity) {
  stattest::JobSpec spec;
  spec.yDpi = 0;
  const __PRINT_TASK_INFO task = stattest::MakeTask(spec);
  const ravelin::PrintSize s = ravelin::JobPrintSize(task);
  EXPECT_FALSE(s.known);
  EXPECT_FALSE(ravelin::PrintedArea(s, 3, 4).valid);
  EXPECT_EQ(ravelin::PrintedArea(s, 3, 4).area, 0.0);
  EXPECT_FALSE(ravelin::JobTotalArea(task).has_value());
  const ravelin::PrintSize good = ravelin::JobPrintSize(stattest::MakeTask());
  EXPECT_FALSE(ravelin::PrintedArea(good, 3, 0).valid);
  EXPECT_EQ(ravelin::PrintedArea(good, 3, 0).area, 0.0);
}

}  // namespace
