// The rules of the board-switched UV lamps as pure functions: which lamps a carriage move may light,
// and how many curing passes the end of a job makes.
#pragma once

#include <cstdint>

#include "common/poc_print_param.h"

namespace corvane::job {

// Positions sent for a lamp that stays dark during the move.
inline constexpr std::uint32_t kUnusedLampPosition = 0x8FFFFFFFu;

// Layer kinds of a move: 2 varnish, 3 varnish or white and colour, any other white and colour.
inline constexpr std::uint32_t kLayerVarnish = 2, kLayerAny = 3;

struct LampChoice {
  bool left = false;
  bool right = false;
  bool operator==(const LampChoice&) const = default;
};

// The carriage moves left when its home is on the right and it prints toward the origin side, or its
// home is on the left and it prints toward the end side.
inline bool MoveGoesLeft(std::int32_t originPos, std::uint16_t direction) {
  return (originPos == 1 && direction == 0) || (originPos == 0 && direction == 1);
}

inline bool LayerGate(std::uint32_t kind, std::int32_t varnishSwitch, std::int32_t whiteColourSwitch) {
  if (kind == kLayerVarnish) return varnishSwitch != 0;
  if (kind == kLayerAny) return varnishSwitch != 0 || whiteColourSwitch != 0;
  return whiteColourSwitch != 0;
}

inline LampChoice ChooseLamps(const __POC_PRINT_PARAM& c, std::uint16_t direction, std::uint32_t kind) {
  const bool left = MoveGoesLeft(c.nPrinterOriginPos, direction);
  LampChoice r;
  r.left = (left ? c.bMoveToLeftOpenLeftLight : c.bMoveToRightOpenLeftLight) != 0 &&
           LayerGate(kind, c.bVarnishOpenLeftLight, c.bWhiteAndColorOpenLeftLight);
  r.right = (left ? c.bMoveToLeftOpenRightLight : c.bMoveToRightOpenRightLight) != 0 &&
            LayerGate(kind, c.bVarnishOpenRightLight, c.bWhiteAndColorOpenRightLight);
  return r;
}

// Curing passes over a distance of T pulses in media steps of p pulses: the passes that cover T,
// none for T of 0 or less. A step of 0 or less cures nothing (it would divide by zero).
inline std::int64_t CuringPasses(std::int64_t T, std::int64_t p) {
  if (p <= 0 || T <= 0) return 0;
  return (T + p - 1) / p;
}

}  // namespace corvane::job
