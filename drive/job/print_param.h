// __PRINT_PARAM, the per-pass record the action thread hands to POCSetPrintingParam, and the pure
// rules that turn it and the pass's channel values into board words.
#pragma once

#include <cstddef>
#include <cstdint>

struct __PRINT_PARAM {
  std::uint32_t dwPass = 0;
  std::uint16_t wXResolutionFactor = 1;  // 1, 2 or 4
  std::uint16_t wPrintDirection = 0;     // 1 toward the origin side, 0 toward the end side
  std::uint32_t dwStartPosition = 0;     // grating units, before the corrections
  std::uint32_t dwColumns = 0;           // columns the board fires
};
static_assert(sizeof(__PRINT_PARAM) == 16);
static_assert(offsetof(__PRINT_PARAM, wXResolutionFactor) == 4);
static_assert(offsetof(__PRINT_PARAM, wPrintDirection) == 6);
static_assert(offsetof(__PRINT_PARAM, dwStartPosition) == 8);
static_assert(offsetof(__PRINT_PARAM, dwColumns) == 12);

namespace corvane::pass {

// One head group's word: the low 4 bits of four channel values at bits 1, 5, 9 and 13.
inline std::uint16_t HeadGroupWord(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return static_cast<std::uint16_t>(((a & 0xF) << 1) | ((b & 0xF) << 5) | ((c & 0xF) << 9) |
                                    ((d & 0xF) << 13));
}

// The white-strip position of a return pass in the decrypt mode 1, corrected `times` times: with
// r = (2 x columns) mod interval, p becomes r - width - p, plus the interval when r <= p. An interval
// of 0 has no strips to move: p stays.
std::int64_t CorrectedWhitePosition(std::int64_t p, std::uint32_t columns, std::int64_t width,
                                    std::int64_t interval, int times);

// How many times the correction applies: once at the grating's resolution with the column phase
// clear, once at half of it with the phase clear, twice at half with the phase set; else never.
int WhiteCorrections(std::uint32_t xDpi, std::uint32_t grating, bool columnPhase);

// The channel values in board-slot order: slot i takes the value of the channel whose data it
// carries (dataproc::BoardSlotOrder), every value read from a copy. False when an entry of the
// channel map lies outside the slots (that slot keeps its own value).
bool ValuesInSlotOrder(std::int32_t* values, int slots, int count, const std::int32_t* nozzleChannel);

}  // namespace corvane::pass
