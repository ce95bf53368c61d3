/*
 * Checks the template library that turns grey levels into 1-bit and 2-bit dot masks and fills a
 * repair area to a given percentage. Buffers are sized with the library's own stride functions,
 * then the written bits are counted and compared with the share of dots the level calls for.
 * Failure switches and call counts live in the library, not in an object, so they are reset around
 * each test.
 */
#include "outside/template/template_library.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl = outside::templatelib;

namespace {

// Counts the kept pixels, leaving row padding out. The leftmost pixel is the highest bit: x = 9 is
// bit 6 of the row's second byte.
int Ones1(const std::vector<std::uint8_t>& mask, int width, int rows) {
  int n = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) n += (mask[y * tl::Mask1BitStride(width) + x / 8] >> (7 - x % 8)) & 1;
  }
  return n;
}

class TemplateLibrary : public ::testing::Test {
 protected:
  void SetUp() override { TemplateTestReset(); }
  void TearDown() override { TemplateTestReset(); }
};

TEST_F(TemplateLibrary, StridesOfTheCallers) {
  EXPECT_EQ(tl::Mask1BitStride(7200), 900);
  EXPECT_EQ(tl::Mask2BitStride(7200), 1800);
  // 180 pixels at 2 bits fill 45 bytes, yet a mask row takes 48; the repair row below stays at 45.
  // The two strides are not interchangeable.
  EXPECT_EQ(tl::Mask2BitStride(180), 48);
  EXPECT_EQ(tl::RepairStride(180), 45);
}

TEST_F(TemplateLibrary, MasksWriteEveryByteAndFollowTheGreyLevel) {
  const int width = 37, rows = 32;  // odd width: the rows carry padding
  for (int level : {0, 64, 128, 255}) {
    std::vector<std::uint8_t> grey(width * rows, static_cast<std::uint8_t>(level));
    // Pre-filled with a pattern, so a byte the call leaves unwritten shows up in the padding
    // checks.
    std::vector<std::uint8_t> m1(tl::Mask1BitStride(width) * rows, 0xA5);
    ASSERT_EQ(TemplateMask1Bit(grey.data(), m1.data(), width, rows), 1);
    // Padding bits past the width are written as 0.
    for (int y = 0; y < rows; ++y) {
      // 37 pixels are four full bytes and 5 bits, so byte 4 ends in three padding bits, the 0x07
      // tested here.
      const std::uint8_t last = m1[y * tl::Mask1BitStride(width) + 4];
      EXPECT_EQ(last & 0x07, 0) << level;
      for (int b = 5; b < tl::Mask1BitStride(width); ++b) EXPECT_EQ(m1[y * tl::Mask1BitStride(width) + b], 0);
    }
    const int kept = Ones1(m1, width, rows);
    // Within 3% of the area: at level 128 about 594 of the 1184 pixels, give or take 35.
    EXPECT_NEAR(kept, width * rows * level / 255.0, width * rows * 0.03) << level;
    // The ends of a ramp are exact: grey 0 keeps nothing and full grey every pixel.
    if (level == 0 || level == 255) {
      EXPECT_EQ(kept, level == 0 ? 0 : width * rows);
    }

    // 0xA5 holds the pixel values 2, 2, 1, 1, so an unwritten byte fails the check for 0 or 3.
    // Both bits of a pixel must agree, or the mask would change a drop's size instead of keeping
    // or removing it.
    std::vector<std::uint8_t> m2(tl::Mask2BitStride(width) * rows, 0xA5);
    ASSERT_EQ(TemplateMask2Bit(grey.data(), m2.data(), width, rows), 1);
    for (std::uint8_t byte : m2) {
      for (int p = 0; p < 4; ++p) {
        const int v = (byte >> (6 - 2 * p)) & 3;
        EXPECT_TRUE(v == 0 || v == 3) << "pixel value " << v;
      }
    }
  }
}

TEST_F(TemplateLibrary, DeterministicAndComplementaryHalvesCoverEachDotOnce) {
  const int width = 64, rows = 16;
  std::vector<std::uint8_t> grey(width * rows);
  // The cast wraps at 256, and a step of 7 passes through each grey level.
  for (int i = 0; i < width * rows; ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> a(tl::Mask2BitStride(width) * rows), b(a.size());
  ASSERT_EQ(TemplateMask2Bit(grey.data(), a.data(), width, rows), 1);
  ASSERT_EQ(TemplateMask2Bit(grey.data(), b.data(), width, rows), 1);
  EXPECT_EQ(a, b);
  const std::uint8_t data = 0x9D;  // drops of three sizes
  for (std::uint8_t m : a) {
    EXPECT_EQ(static_cast<std::uint8_t>((data & m) | (data & ~m)), data);
    EXPECT_EQ((data & m) & (data & ~m), 0);
  }
}

TEST_F(TemplateLibrary, RepairFillCoversTheLevel) {
  const int width = 180, rows = 180;
  // Starts with all dots set, so unwritten bytes would push the count up. Four pixels fill each
  // byte exactly at this width, so no padding is counted.
  std::vector<std::uint8_t> buf(tl::RepairStride(width) * rows, 0xFF);
  ASSERT_EQ(TemplateRepairFill(buf.data(), width, rows, 50), 1);
  int set = 0;
  for (std::uint8_t byte : buf) {
    for (int p = 0; p < 4; ++p) {
      const int v = (byte >> (6 - 2 * p)) & 3;
      ASSERT_TRUE(v == 0 || v == 3);
      set += v == 3;
    }
  }
  // Level 50 is a percentage: 16200 of 32400 pixels, within 324.
  EXPECT_NEAR(set, width * rows / 2, width * rows * 0.01);
}

TEST_F(TemplateLibrary, FailuresAndInitReleaseCounts) {
  std::vector<std::uint8_t> grey(16, 200), mask(64);
  TemplateTestSetFailures(1, 0);
  EXPECT_EQ(TemplateInit(), 0);
  // The second switch lets TemplateInit succeed but makes both masks and the fill return 0.
  TemplateTestSetFailures(0, 1);
  EXPECT_EQ(TemplateInit(), 1);
  EXPECT_EQ(TemplateMask1Bit(grey.data(), mask.data(), 16, 1), 0);
  EXPECT_EQ(TemplateMask2Bit(grey.data(), mask.data(), 16, 1), 0);
  EXPECT_EQ(TemplateRepairFill(mask.data(), 16, 1, 50), 0);
  TemplateRelease();
  int inits = 0, releases = 0;
  TemplateTestCounts(&inits, &releases);
  // TemplateInit ran twice; the failed call isn't counted.
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(releases, 1);
  TemplateTestSetFailures(0, 0);
  // With the switches off, the width of 0 causes this refusal. The earlier release doesn't, since
  // other tests get masks without calling TemplateInit.
  EXPECT_EQ(TemplateMask1Bit(grey.data(), mask.data(), 0, 1), 0);  // no geometry, no mask
}

}  // namespace
