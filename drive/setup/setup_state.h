// What one run of job set-up carries from its first half to its second: the transfer unit, the
// nozzles left after closing, the offset results and the refusal, if any. Private to drive/setup/.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/corvane_poc.h"

struct CCorvanePoc::JobSetupState {
  std::uint32_t unit = 512;                 // transfer unit in bytes
  int k = 0;                                // nozzles per row left by the close-nozzle option (0: none)
  int v = 0, m = 0, s = 0;                  // largest and smallest Y offset, first-pass shift
  int a = 0, b = 0, ma = 0, mb = 0, w = 0;  // X offsets: largest and smallest of both arrays, width
};

namespace corvane::setup {

// Reference and low Y resolution of a head type; low 0 where the head has none.
struct HeadResolutions {
  int reference;
  int low;
};
inline HeadResolutions ResolutionsOf(int headType) {
  switch (headType) {
    case 257:
    case 259:
      return {360, 180};
    case 260:
    case 513:
      return {600, 300};
    case 514:
      return {300, 150};
    default:
      return {360, 0};
  }
}

inline std::int64_t FloorTo8(double x) { return (static_cast<std::int64_t>(x) / 8) * 8; }

// Ceiling of a / b for positive b.
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Raises x to a multiple of m (m > 0).
inline std::int64_t RoundUpTo(std::int64_t x, std::int64_t m) { return CeilDiv(x, m) * m; }

}  // namespace corvane::setup
