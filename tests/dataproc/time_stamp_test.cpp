// The time stamp: the glyph of every cell for a fixed local time, and the failed-conversion stamp.
#include "dataproc/time_stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The glyph index a cell of the bitmap shows; -1 for a blank cell, -2 for an unknown image.
int GlyphOfCell(const std::uint8_t* bitmap, int cell) {
  const std::uint8_t* p = bitmap + cell * dataproc::kGlyphBytes;
  static const std::uint8_t kBlank[dataproc::kGlyphBytes] = {};
  // Blank is tested first, so a cell nobody drew is told apart from one with an unexpected image.
  if (std::memcmp(p, kBlank, sizeof kBlank) == 0) return -1;
  for (int g = 0; g <= dataproc::kGlyphDefault; ++g)
    if (std::memcmp(p, dataproc::TimeStampGlyph(g), dataproc::kGlyphBytes) == 0) return g;
  return -2;
}

// Distinct, non-blank glyphs are what lets GlyphOfCell name a cell by its image alone.
TEST(TimeStamp, GlyphsAreDistinctAndNotBlank) {
  for (int a = 0; a <= dataproc::kGlyphDefault; ++a) {
    std::uint8_t blank[dataproc::kGlyphBytes] = {};
    EXPECT_NE(std::memcmp(dataproc::TimeStampGlyph(a), blank, sizeof blank), 0) << a;
    for (int b = a + 1; b <= dataproc::kGlyphDefault; ++b)
      EXPECT_NE(std::memcmp(dataproc::TimeStampGlyph(a), dataproc::TimeStampGlyph(b), dataproc::kGlyphBytes),
                0)
          << a << " " << b;
  }
  // Addresses are compared, not images: an index past either end must return the default glyph
  // itself.
  EXPECT_EQ(dataproc::TimeStampGlyph(13), dataproc::TimeStampGlyph(dataproc::kGlyphDefault));
  EXPECT_EQ(dataproc::TimeStampGlyph(-1), dataproc::TimeStampGlyph(dataproc::kGlyphDefault));
}

TEST(TimeStamp, RendersDateAndTimeCellByCell) {
  std::tm t{};
  // Years count from 1900 and months from 0, so this is 5 January 2026.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  std::vector<std::uint8_t> bitmap(dataproc::kTimeStampBytes, 0);
  dataproc::RenderTimeStamp(&t, bitmap.data());
  // Glyph 11 separates the date and 10 the time; the blanks are cells 10 and 19.
  const int expected[] = {2, 0, 2, 6, 11, 0, 1, 11, 0, 5, -1, 0, 7, 10, 0, 8, 10, 0, 9, -1};
  for (int cell = 0; cell < dataproc::kTimeStampCells; ++cell)
    EXPECT_EQ(GlyphOfCell(bitmap.data(), cell), expected[cell]) << "cell " << cell;
}

TEST(TimeStamp, FailedConversionShowsZerosAndTheDefaultGlyph) {
  int cells[dataproc::kTimeStampCells];
  // A null time stands for the failed conversion. The date digits become 0, while the last digit
  // of hour, minute and second becomes 12, the default glyph, so the stamp cannot pass for
  // midnight.
  dataproc::TimeStampCells(nullptr, cells);
  const int expected[] = {0, 0, 0, 0, 11, 0, 0, 11, 0, 0, -1, 0, 12, 10, 0, 12, 10, 0, 12, -1};
  for (int i = 0; i < dataproc::kTimeStampCells; ++i) EXPECT_EQ(cells[i], expected[i]) << "cell " << i;
}

}  // namespace
