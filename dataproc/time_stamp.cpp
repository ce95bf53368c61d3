// Glyphs of the time stamp, drawn at build time from a 5x7 font: each character is turned on its side
// (font columns run along the media, 2 rows each; font rows across it, 6 pixels each), so that the
// stamp reads along the media when the pattern is printed.
#include "dataproc/time_stamp.h"

#include <array>

namespace dataproc {
namespace {

// 5x7 font rows, bit 4 the leftmost column.
constexpr std::uint8_t kFont[13][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // time separator
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // date separator
    {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F},  // anything else
};

using Glyphs = std::array<std::array<std::uint8_t, kGlyphBytes>, 13>;

constexpr Glyphs MakeGlyphs() {
  Glyphs g{};
  for (int c = 0; c < 13; ++c) {
    for (int row = 0; row < kGlyphRows; ++row) {
      if (row < 2 || row >= 12) continue;  // 2-row margins along the media
      const int fontCol = (row - 2) / 2;
      for (int x = 0; x < kGlyphRowBytes * 8; ++x) {
        if (x < 3 || x >= 45) continue;  // 3-pixel margins across it
        const int fontRow = 6 - (x - 3) / 6;
        if (kFont[c][fontRow] & (0x10 >> fontCol))
          g[c][row * kGlyphRowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return g;
}

constexpr Glyphs kGlyphs = MakeGlyphs();

}  // namespace

const std::uint8_t* TimeStampGlyph(int index) {
  if (index < 0 || index > kGlyphDateSeparator) index = kGlyphDefault;
  return kGlyphs[static_cast<std::size_t>(index)].data();
}

void TimeStampCells(const std::tm* t, int cells[kTimeStampCells]) {
  const int year = t ? t->tm_year + 1900 : 0, month = t ? t->tm_mon + 1 : 0, day = t ? t->tm_mday : 0;
  const int hour = t ? t->tm_hour : -1, minute = t ? t->tm_min : -1, second = t ? t->tm_sec : -1;
  // clang-format off
  const int values[kTimeStampCells] = {
      year / 1000, (year / 100) % 10, (year / 10) % 10, year % 10,
      kGlyphDateSeparator, month / 10, month % 10, kGlyphDateSeparator, day / 10, day % 10,
      -1,
      hour / 10, hour % 10, kGlyphTimeSeparator, minute / 10, minute % 10, kGlyphTimeSeparator,
      second / 10, second % 10,
      -1};
  // clang-format on
  for (int i = 0; i < kTimeStampCells; ++i) cells[i] = values[i];
  // A failed conversion leaves -1 / 10 = 0 and -1 % 10 = -1: glyph 0, then the default glyph.
  for (int i : {12, 15, 18})
    if (cells[i] < 0) cells[i] = kGlyphDefault;
}

void RenderTimeStamp(const std::tm* local, std::uint8_t* bitmap) {
  int cells[kTimeStampCells];
  TimeStampCells(local, cells);
  for (int i = 0; i < kTimeStampCells; ++i) {
    if (i == 10 || i == 19) continue;
    const std::uint8_t* glyph = TimeStampGlyph(cells[i]);
    for (int k = 0; k < kGlyphBytes; ++k) bitmap[i * kGlyphBytes + k] = glyph[k];
  }
}

}  // namespace dataproc
