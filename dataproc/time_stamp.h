// The date and time stamp of the head-status print: 20 cells of rotated glyphs (year-month-day, blank,
// hour:minute:second, blank) in an 1800-byte 1-bit bitmap that the read stage pastes, one 6-byte row
// per image line, beside the pattern.
#pragma once

#include <cstdint>
#include <ctime>

namespace dataproc {

inline constexpr int kGlyphBytes = 90;  // 15 rows of 6 bytes (48 pixels)
inline constexpr int kGlyphRows = 15;
inline constexpr int kGlyphRowBytes = 6;
inline constexpr int kTimeStampCells = 20;
inline constexpr int kTimeStampBytes = kTimeStampCells * kGlyphBytes;  // 1800
inline constexpr int kGlyphTimeSeparator = 10;
inline constexpr int kGlyphDateSeparator = 11;
inline constexpr int kGlyphDefault = 12;  // any index outside 0 to 11

// The 90 bytes of a glyph; an index outside 0 to 11 gives the default glyph.
const std::uint8_t* TimeStampGlyph(int index);

// The glyph index of every cell for a local time, -1 for the two blank cells; a null time (failed
// conversion) renders year, month and day 0 and hour, minute and second -1.
void TimeStampCells(const std::tm* local, int cells[kTimeStampCells]);

// Writes the glyphs of the cells into an 1800-byte bitmap; blank cells are left as they are.
void RenderTimeStamp(const std::tm* local, std::uint8_t* bitmap);

}  // namespace dataproc
