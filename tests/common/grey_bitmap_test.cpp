// The one reader of 8-bit grey bitmaps (the grey feathering template): which files it takes, and that
// no header can make it trust rows the file does not hold.
#include "common/grey_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> Bitmap(std::uint32_t width, std::int32_t height, std::uint32_t offset,
                                 std::size_t pixelBytes, std::uint16_t bits = 8) {
  std::vector<std::uint8_t> b(offset + pixelBytes, 0x7F);
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  return b;
}

TEST(GreyBitmap, TakesOnlyFilesThatHoldTheirRows) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool taken;
  } cases[] = {
      {"rows padded to 4 bytes", Bitmap(7, 3, 1078, 8 * 3), true},
      {"top-down rows", Bitmap(8, -2, 54, 16), true},
      {"last row cut short", Bitmap(7, 3, 1078, 8 * 3 - 1), false},
      // From a width of 2^29 the padded row wraps 32 bits to a few bytes: the rows would seem to fit.
      {"width whose row wraps 32 bits", Bitmap(0x20000000, 1, 1078, 64), false},
      {"width 2^31 - 1", Bitmap(0x7FFFFFFF, 1, 1078, 64), false},
      {"pixels inside the headers", Bitmap(4, 1, 20, 64), false},
      {"pixels past the end", Bitmap(4, 1, 5000, 0), false},
      {"not 8 bits", Bitmap(4, 1, 1078, 64, 24), false},
      {"no height", Bitmap(4, 0, 1078, 64), false},
      {"shorter than its headers", std::vector<std::uint8_t>{'B', 'M', 0, 0}, false},
  };
  for (const Case& c : cases) {
    std::string reason;
    const auto bmp = greybitmap::Parse(c.bytes, reason);
    EXPECT_EQ(bmp.has_value(), c.taken) << c.what << ": " << reason;
    if (bmp) {
      EXPECT_LE(bmp->offset + bmp->stride * bmp->height, c.bytes.size()) << c.what;
      EXPECT_EQ(bmp->Row(bmp->height - 1)[0], 0x7F) << c.what;
    } else {
      EXPECT_FALSE(reason.empty()) << c.what;
    }
  }
}

}  // namespace
