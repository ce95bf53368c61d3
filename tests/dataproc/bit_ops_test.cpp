// The word-wise bit primitives against bit-by-bit references on random cases.
#include "dataproc/bit_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Bit 0 is the top bit of byte 0. Bit 10 lies in byte 1 and is shifted down by 7 - 2 = 5.
int GetBit(const std::vector<std::uint8_t>& v, std::int64_t i) { return (v[i >> 3] >> (7 - (i & 7))) & 1; }
void OrBit(std::vector<std::uint8_t>& v, std::int64_t i) {
  v[i >> 3] |= static_cast<std::uint8_t>(0x80 >> (i & 7));
}

// The generator is passed by reference so that each call continues its sequence. The fixed seeds
// in the tests make a failing round repeatable.
std::vector<std::uint8_t> Random(std::mt19937& gen, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(gen());
  return v;
}

TEST(BitOps, FillBitsMatchesTheBitByBitReference) {
  std::mt19937 gen(11);
  for (int round = 0; round < 3000; ++round) {
    // Independent source and destination offsets make the two sides differ in alignment, and
    // counts up to 399 run across several machine words.
    const std::int64_t count = gen() % 400, srcBit = gen() % 90, dstBit = gen() % 90;
    // Exactly the bytes the bits lie in: any read or write beyond them shows under the sanitizer.
    auto src = Random(gen, static_cast<std::size_t>((srcBit + count + 7) / 8 + (count == 0)));
    // With offset and count both 0 the size would be 0 and data() might be null, so the last term
    // adds one byte.
    auto dst = Random(gen, static_cast<std::size_t>((dstBit + count + 7) / 8 + (count == 0)));
    // FillBits only sets bits, so a one already in a random destination can hide a missing write;
    // a zeroed one cannot.
    if (round % 3 == 0) std::fill(dst.begin(), dst.end(), 0);
    auto expected = dst;
    for (std::int64_t i = 0; i < count; ++i)
      if (GetBit(src, srcBit + i)) OrBit(expected, dstBit + i);
    ASSERT_TRUE(dataproc::FillBits(dst.data(), dstBit, count, src.data(), srcBit));
    // Comparing the whole buffer also shows changes to the bits before and after the range in its
    // shared edge bytes.
    ASSERT_EQ(dst, expected) << "count " << count << " src bit " << srcBit << " dst bit " << dstBit;
  }
}

TEST(BitOps, ClearBitsMatchesTheBitByBitReference) {
  std::mt19937 gen(12);
  for (int round = 0; round < 2000; ++round) {
    const std::int64_t count = gen() % 300, bit = gen() % 70;
    auto dst = Random(gen, static_cast<std::size_t>((bit + count + 7) / 8 + (count == 0)));
    // The reference clears just the bits of the range, so neighbours in the first and last byte
    // must keep their random values.
    auto expected = dst;
    for (std::int64_t i = 0; i < count; ++i)
      expected[(bit + i) >> 3] &= static_cast<std::uint8_t>(~(0x80 >> ((bit + i) & 7)));
    ASSERT_TRUE(dataproc::ClearBits(dst.data(), bit, count));
    ASSERT_EQ(dst, expected) << "count " << count << " bit " << bit;
  }
}

TEST(BitOps, RefusesNegativeOffsetsAndCountsAndMissingBuffers) {
  std::vector<std::uint8_t> dst(4, 0x5A), src(4, 0xFF);
  EXPECT_FALSE(dataproc::FillBits(dst.data(), -1, 4, src.data(), 0));
  EXPECT_FALSE(dataproc::FillBits(dst.data(), 0, -4, src.data(), 0));
  EXPECT_FALSE(dataproc::FillBits(dst.data(), 0, 4, src.data(), -2));
  EXPECT_FALSE(dataproc::FillBits(dst.data(), 0, 4, nullptr, 0));
  EXPECT_FALSE(dataproc::ClearBits(nullptr, 0, 4));
  EXPECT_FALSE(dataproc::ClearBits(dst.data(), -3, 4));
  EXPECT_EQ(dst, std::vector<std::uint8_t>(4, 0x5A));
  // An empty range succeeds even without buffers, unlike the null source with a count of 4 above.
  EXPECT_TRUE(dataproc::FillBits(nullptr, 0, 0, nullptr, 0));
}

TEST(BitOps, WidenOneBitRowsOrsTheModeValueIntoEverySetPixel) {
  std::mt19937 gen(13);
  for (int mode = 0; mode <= 3; ++mode) {
    // Modes 0 and 1 both write the value 1.
    const unsigned value = mode == 2 ? 2 : mode == 3 ? 3 : 1;
    for (std::int64_t pixels : {1, 7, 8, 9, 33, 100}) {
      const std::int64_t rows = 3, s1 = dataproc::OneBitStride(pixels), s2 = dataproc::TwoBitStride(pixels);
      const auto one = Random(gen, static_cast<std::size_t>(rows * s1));  // padding pixels set too
      auto two = Random(gen, static_cast<std::size_t>(rows * s2));
      auto expected = two;
      // Each output byte holds four pixels, the first in the top two bits: pixel 5 goes to byte 1,
      // shifted by 6 - 2 × 1 = 4. The value is ORed in, so the random bits already there stay set.
      for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t k = 0; k < pixels; ++k)
          if (GetBit(one, r * s1 * 8 + k))
            expected[r * s2 + k / 4] |= static_cast<std::uint8_t>(value << (6 - 2 * (k % 4)));
      dataproc::WidenOneBitRows(one.data(), two.data(), rows, pixels, mode);
      ASSERT_EQ(two, expected) << "mode " << mode << " pixels " << pixels;
    }
  }
  // Only the first pixel is set, so mode 3 gives 3 << 6 = 0xC0.
  std::uint8_t one[4] = {0x80}, two[4] = {};
  dataproc::WidenOneBitRows(one, two, 1, 4, 3);
  EXPECT_EQ(two[0], 0xC0);
  two[0] = 0;
  dataproc::WidenOneBitRows(one, two, 1, 4, 4);  // above 3: nothing
  EXPECT_EQ(two[0], 0);
}

}  // namespace
