// Feathering masks from the grey template: the reader's use of the template library. One build scales
// SpecialPRN/SpecialPRN.prn to rows × 7200 grey levels, has the library turn it into a packed 1- or
// 2-bit head mask, and derives its complement and, when asked, the transposed pair for the left and
// right edges. Initialise and release always pair; a build that fails hands back nothing, so no
// half-built mask is ever put in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace garnock {

inline constexpr std::uint32_t kMaskWidth = 7200;
// Deeper bands than the template is wide are refused: no configuration asks for them, and the
// transposed masks would grow past any sensible size.
inline constexpr std::uint32_t kMaxMaskRows = 7200;

inline std::uint32_t MaskRowBytes(std::uint32_t bits) { return (bits * kMaskWidth + 7) / 8; }
inline std::uint32_t TransposedRowBytes(std::uint32_t rows, std::uint32_t bits) {
  return (bits * rows + 7) / 8;
}

struct MaskSet {
  std::uint32_t rows = 0;
  std::uint32_t bits = 0;
  std::uint32_t rowBytes = 0;             // of head and tail
  std::unique_ptr<std::uint8_t[]> head;   // rows × rowBytes
  std::unique_ptr<std::uint8_t[]> tail;   // its bitwise NOT
  std::uint32_t transposedRowBytes = 0;   // of left and right
  std::unique_ptr<std::uint8_t[]> left;   // head transposed: 7200 rows of `rows` pixels
  std::unique_ptr<std::uint8_t[]> right;  // its bitwise NOT
};

// Builds the masks of `rows` rows at `bits` (1 or 2) bits per pixel, with the transposed pair when
// `transposed`. On failure returns false, leaves `out` empty and says why in `reason`.
bool BuildMaskSet(std::uint32_t rows, std::uint32_t bits, bool transposed, MaskSet& out, std::string& reason);

}  // namespace garnock
