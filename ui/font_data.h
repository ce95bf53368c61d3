// Glyph table of the built-in bitmap font (see font_data.cpp).
#pragma once

#include <cstdint>

namespace ui::detail {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 8;
extern const std::uint8_t kGlyphs5x7[95][7];

}  // namespace ui::detail
