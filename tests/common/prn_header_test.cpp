/*
 * Checks how the first word of a print header selects one of four dialects and how each dialect's
 * byte layout converts to the common _VUNT_Prn_Image_Info. Most raw headers are built by hand at
 * fixed offsets, so the conversion is tested independently of the encoder; a round trip then ties
 * EncodeHeader and ConvertHeader together. The remaining tests cover the arithmetic for splitting
 * a job into section files and the image sizes, which need 64 bits. The tests share no state and
 * can run in any order.
 */
#include "common/prn_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The value is stored in host byte order at byte offset at; the caller keeps at + 4 within the
// buffer.
void Put(std::uint8_t* b, int at, std::uint32_t v) { std::memcpy(b + at, &v, 4); }

}  // namespace

TEST(PrnHeader, DialectFromFirstWord) {
  EXPECT_EQ(prn::DialectOf(prn::kMagicVunt), 1);
  EXPECT_EQ(prn::DialectOf(0x4F44555A), 3);
  EXPECT_EQ(prn::DialectOf(prn::kMagicWekt), 4);
  // Dialect 2 has no word of its own: 0 and any other unrecognised value select it.
  EXPECT_EQ(prn::DialectOf(0), 2);
  EXPECT_EQ(prn::DialectOf(0x12345678), 2);
  // The letters in file order, read on a little-endian machine, give 0x4F44555A, the literal used
  // above.
  const std::uint8_t zudo[4] = {'Z', 'U', 'D', 'O'};
  std::uint32_t w;
  std::memcpy(&w, zudo, 4);
  EXPECT_EQ(w, prn::kMagicZudo);
}

TEST(PrnHeader, ConvertsEachDialect) {
  // Dialect 2: fields at 4..36, colour count at 28 (24 unread), trailing bytes unread.
  std::uint8_t d2[48];
  // Bytes that no Put overwrites stay 0xEE, so a field taken from the wrong offset shows up as
  // 0xEEEEEEEE instead of a plausible zero.
  std::memset(d2, 0xEE, sizeof d2);
  Put(d2, 0, 0);
  Put(d2, 4, 720), Put(d2, 8, 600), Put(d2, 12, 100), Put(d2, 16, 50), Put(d2, 20, 400);
  Put(d2, 28, 4), Put(d2, 32, 2), Put(d2, 36, 8);
  auto h = prn::ConvertHeader(2, d2);
  EXPECT_EQ(h.dwMagic, 0u);
  EXPECT_EQ(h.dwXDpi, 720u);
  EXPECT_EQ(h.dwYDpi, 600u);
  EXPECT_EQ(h.dwBytesPerLine, 100u);
  EXPECT_EQ(h.dwHeight, 50u);
  EXPECT_EQ(h.dwWidth, 400u);
  EXPECT_EQ(h.dwColorNum, 4u);
  EXPECT_EQ(h.dwBitsPerPixel, 2u);
  EXPECT_EQ(h.dwPassNum, 8u);
  // The reserved words must come out as zero, not as bytes carried over from the source.
  for (std::uint32_t r : h.dwReserved) EXPECT_EQ(r, 0u);

  // "ZUDO": width before height, resolutions behind the geometry.
  std::uint8_t d3[84];
  std::memset(d3, 0xEE, sizeof d3);
  Put(d3, 0, prn::kMagicZudo);
  Put(d3, 8, 1234), Put(d3, 12, 77), Put(d3, 16, 6), Put(d3, 20, 1), Put(d3, 24, 360);
  Put(d3, 28, 720), Put(d3, 36, 155), Put(d3, 44, 4);
  h = prn::ConvertHeader(3, d3);
  EXPECT_EQ(h.dwWidth, 1234u);
  EXPECT_EQ(h.dwHeight, 77u);
  EXPECT_EQ(h.dwColorNum, 6u);
  EXPECT_EQ(h.dwBitsPerPixel, 1u);
  EXPECT_EQ(h.dwXDpi, 360u);
  EXPECT_EQ(h.dwYDpi, 720u);
  EXPECT_EQ(h.dwBytesPerLine, 155u);
  EXPECT_EQ(h.dwPassNum, 4u);
  for (std::uint32_t r : h.dwReserved) EXPECT_EQ(r, 0u);

  // "wekt": 16-bit colour count, fixed 2 bits and no pass count.
  std::uint8_t d4[48];
  std::memset(d4, 0xEE, sizeof d4);
  Put(d4, 0, prn::kMagicWekt);
  Put(d4, 4, 1), Put(d4, 8, 2), Put(d4, 12, 3), Put(d4, 16, 4), Put(d4, 20, 5);
  // Only the low half, 0x0008, is the colour count. A 32-bit read would return 0xABCD0008 instead
  // of 8.
  Put(d4, 28, 0xABCD0008);
  h = prn::ConvertHeader(4, d4);
  EXPECT_EQ(h.dwColorNum, 8u);
  EXPECT_EQ(h.dwBitsPerPixel, 2u);
  EXPECT_EQ(h.dwPassNum, 0u);
  EXPECT_EQ(h.dwWidth, 5u);

  // "vunt" is taken as it stands.
  _VUNT_Prn_Image_Info v;
  v.dwMagic = prn::kMagicVunt;
  v.dwWidth = 9;
  v.dwReserved[3] = 7;
  h = prn::ConvertHeader(1, reinterpret_cast<const std::uint8_t*>(&v));
  // Comparing all 64 bytes also covers the magic and the reserved word set to 7, which the other
  // dialects' conversions clear.
  EXPECT_EQ(std::memcmp(&h, &v, 64), 0);
}

TEST(PrnHeader, EncodeRoundTripsEveryDialect) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = 720, h.dwYDpi = 360, h.dwBytesPerLine = 48, h.dwHeight = 10, h.dwWidth = 190;
  h.dwColorNum = 8, h.dwBitsPerPixel = 2, h.dwPassNum = 4;
  for (int d = 1; d <= 4; ++d) {
    std::uint8_t buf[prn::kLargestHeader];
    ASSERT_EQ(prn::EncodeHeader(d, h, buf), prn::HeaderSize(d));
    std::uint32_t magic;
    std::memcpy(&magic, buf, 4);
    // The header passed in carries the "vunt" word, so the encoder has to write a first word that
    // fits the target dialect, or a reader would choose the wrong layout.
    ASSERT_EQ(prn::DialectOf(magic), d == 2 ? 2 : d) << d;
    auto back = prn::ConvertHeader(d, buf);
    EXPECT_EQ(back.dwWidth, h.dwWidth) << d;
    EXPECT_EQ(back.dwHeight, h.dwHeight) << d;
    EXPECT_EQ(back.dwColorNum, h.dwColorNum) << d;
    EXPECT_EQ(back.dwBytesPerLine, h.dwBytesPerLine) << d;
    // Dialect 4 has no place for the pass count, so 4 goes in and 0 comes back.
    EXPECT_EQ(back.dwPassNum, d == 4 ? 0u : h.dwPassNum) << d;
  }
}

TEST(PrnHeader, SectionNamesAndCompleteSizes) {
  // The number is padded to three digits but never cut, so section 1234 keeps all four.
  EXPECT_EQ(prn::SectionFileName("/t/job.prn", 0), "/t/job.prn~section000.emp");
  EXPECT_EQ(prn::SectionFileName("/t/job.prn", 1234), "/t/job.prn~section1234.emp");
  // Ten lines split as 4 + 4 + 2, hence three sections. Zero lines per section gives 0 rather than
  // a division by zero.
  EXPECT_EQ(prn::SectionCount(10, 4), 3u);
  EXPECT_EQ(prn::SectionCount(8, 4), 2u);
  EXPECT_EQ(prn::SectionCount(8, 0), 0u);
  // 10 lines, 4 per section, header 64, 30 bytes a line.
  struct Case {
    std::uint32_t k, height, lines;
    std::uint64_t size;
  } cases[] = {{0, 10, 4, 64 + 120},
               {1, 10, 4, 120},
               {2, 10, 4, 60},
               {0, 3, 4, 64 + 90},  // shorter than one section: complete at its real size
               {1, 8, 4, 120}};
  // Only section 0 carries the 64-byte header: 64 + 4 × 30 = 184. Section 2 of ten lines holds the
  // last 10 - 8 = 2 lines, so 60 bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(prn::CompleteSectionSize(c.k, c.height, c.lines, 64, 30), c.size) << c.k << "/" << c.height;
  }
}

TEST(PrnHeader, SizesIn64Bits) {
  _VUNT_Prn_Image_Info h;
  h.dwHeight = 100000, h.dwColorNum = 8, h.dwBytesPerLine = 11340, h.dwWidth = 45360;
  // The product is 9,072,000,000, beyond what 32 bits hold, so the multiplication itself must be
  // done in 64 bits.
  EXPECT_EQ(prn::ImageBytes(h), 100000ull * 8 * 11340);
  // The depth follows from the line size: 11340 × 8 bits / 45360 pixels = 2. A width of 0 leaves
  // nothing to divide by, hence no value below.
  EXPECT_EQ(prn::DataBitDepth(h).value(), 2u);
  h.dwWidth = 0;
  EXPECT_FALSE(prn::DataBitDepth(h).has_value());
  // A header of all ones promises more bytes than 64 bits count: refused, not wrapped.
  h.dwHeight = h.dwColorNum = h.dwBytesPerLine = 0xFFFFFFFF;
  EXPECT_FALSE(prn::ImageBytes(h).has_value());
  // With one colour the product is 2^64 - 2^33 + 1, which still fits, so the refusal must not come
  // too early.
  h.dwColorNum = 1;
  EXPECT_EQ(prn::ImageBytes(h), 0xFFFFFFFFull * 0xFFFFFFFFull);
}
