// The tables of the ink supply as pure functions: the spitting period of a frequency code and which
// clean pumps (entries of uOpenCleanInkPump) serve the heads.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane::ink {

// The spitting period register value (head-board 4109) of a frequency code: 20000 / 2^k for codes
// 0 to 13, 10000 / k (16 bits) above.
inline std::uint16_t FlashPeriod(std::uint16_t code) {
  if (code <= 13) return static_cast<std::uint16_t>(20000u >> code);
  return static_cast<std::uint16_t>(10000u / code);
}

// The pump entries (0 to 3) of the heads in use, by the usable head count and the four-head select
// mode; a head count the machine cannot have uses none.
inline std::vector<int> CleanPumpsInUse(std::uint16_t usableHeads, std::int32_t select4HMode) {
  switch (usableHeads) {
    case 8:
      return {select4HMode == 2 ? 1 : 0};
    case 16:
      if (select4HMode == 1) return {0};
      if (select4HMode == 2) return {1};
      return {0, 1};
    case 24:
    case 32:
      return {0, 1, 2, 3};
    default:
      return {};
  }
}

// The pump entries of a head index of the cleaning menus: 0 head 1, 1 head 2, 2 heads 1 and 2,
// 3 head 3, 4 head 4, 5 all four; any other index none.
inline std::vector<int> HeadPumps(std::uint32_t head) {
  switch (head) {
    case 0:
      return {0};
    case 1:
      return {1};
    case 2:
      return {0, 1};
    case 3:
      return {2};
    case 4:
      return {3};
    case 5:
      return {0, 1, 2, 3};
    default:
      return {};
  }
}

}  // namespace corvane::ink
