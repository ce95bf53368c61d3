// The rules of the moves around the passes, the hand moves and the homing as pure functions: the
// tolerances, the run tables of the carriage jogs, the media jog directions, the height step, the
// media steps of a pass and the carriage park of a pause.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/poc_print_param.h"

namespace corvane::motion {

inline constexpr int kLogGeneral = 0x1;
inline constexpr std::uint32_t kShortWaitSeconds = 20;  // motor waits of the moves
inline constexpr std::uint32_t kLongWaitSeconds = 100;
inline constexpr int kLogThread = 0x4000;

// Raster tolerance of a move to a stored carriage position: 10, 1 on machine type 16, scaled with a
// grating finer than 720 per inch.
inline double XMoveTolerance(std::uint32_t grating, std::int32_t machineType) {
  if (machineType == kTileMachine) return 1;
  return grating > 720 ? 10.0 * (grating / 720.0) : 10.0;
}

// Raster tolerance of the left jog: 30, times the whole multiples of 720 of a finer grating.
inline std::int64_t LeftJogTolerance(std::uint32_t grating) {
  return grating > 720 ? 30 * (grating / 720) : 30;
}

// The protect limit L in mm: the protect position, or the spitting position without one.
inline std::uint32_t ProtectLimit(std::uint32_t xProtect, std::uint32_t flash) {
  return xProtect != 0 ? xProtect : flash;
}

// The carriage stands at least mm from home, counted in whole inches of the raster p; a negative or
// unreadable position (grating 0) does not.
inline bool OutAtLeast(std::int32_t p, std::uint32_t grating, std::uint32_t mm) {
  if (p < 0 || grating == 0) return false;
  return static_cast<double>(mm) <= static_cast<double>(static_cast<std::uint32_t>(p) / grating) * 25.4;
}

// One carriage jog run, lengths in pulses (negative differences held at 0).
struct JogRun {
  std::uint32_t direction = 0;
  std::uint32_t length = 0;
  bool protectionSpeed = false;  // else the ready speed
  bool operator==(const JogRun&) const = default;
};
// What the table of the carriage jog needs, in its own units: the raster p and the tolerance t,
// O(L) in raster units; P(p), M(L) and M(D) in pulses.
struct JogGeometry {
  std::int64_t p = 0, t = 0, OL = 0, Pp = 0, ML = 0, MD = 0;
  std::uint32_t L = 0;    // mm
  bool rightJog = false;  // toward home inside the zone the right jog still runs home with a protect position
  bool xProtect = false;  // uiXProtectPosition is non-zero
};
inline std::uint32_t Pulses(std::int64_t v) {
  return v <= 0 ? 0u : v >= 0xFFFFFFFEll ? 0xFFFFFFFEu : static_cast<std::uint32_t>(v);
}
// Truncated pulses of a computed length (NaN and negatives 0).
inline std::uint32_t PulsesOf(double v) {
  return Pulses(std::isfinite(v) ? static_cast<std::int64_t>(std::trunc(std::clamp(v, -1e12, 1e12))) : 0);
}

// A bottle machine (types 9, 14) in its special mode: the second media gear set, no height moves.
inline bool BottleSpecialMode(const __POC_PRINT_PARAM& c) {
  return IsBottleMachine(c.nSpecialPrinterType) && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1;
}

inline JogRun JogAwayFromHome(const JogGeometry& g) {
  if (g.L == 0) return {0, Pulses(g.MD), false};
  if (g.p + g.t < g.OL) return {0, Pulses(g.ML - g.Pp), true};
  return {0, Pulses(g.MD - g.Pp), false};
}
inline JogRun JogTowardHome(const JogGeometry& g) {
  if (g.L == 0) return {1, Pulses(g.Pp), false};
  if (g.p < g.OL) return {1, g.rightJog && g.xProtect ? Pulses(g.Pp) : 0u, true};
  return {1, Pulses(g.Pp - g.ML), false};
}

// Media jog direction, as the media run takes it (it applies polarity 1 itself).
inline std::uint32_t MediaJogDirection(std::int32_t liftingMode, std::int32_t yPolarity, bool ahead) {
  const bool lifting = liftingMode == 1 || liftingMode == 2;
  const std::uint32_t aheadDirection = lifting == (yPolarity == 2) ? 1 : 0;
  return ahead ? aheadDirection : 1 - aheadDirection;
}

// Height step of a jog while printing or paused, in mm.
inline double JogHeightStep(double configured) {
  if (!(configured > 0.09)) return 0.1;
  return configured > 1 ? 1.0 : configured;
}

// The Z home direction by the Z polarity.
inline std::uint32_t ZHomeDirection(std::int32_t zPolarity) { return zPolarity == 2 ? 0 : 1; }

// An odd step count of a pass made even through the odd-step accumulator: the first odd step goes
// one further, the next one short.
inline std::int64_t EvenSteps(std::int64_t steps, int& accumulator) {
  if (steps % 2 == 0) return steps;
  if (accumulator == 0) {
    accumulator = 1;
    return steps + 1;
  }
  accumulator -= 1;
  return steps - 1;
}

// Steps replaced by the Y step table when it is loaded and holds an entry for them.
inline std::int64_t StepTable(std::int64_t steps, bool loaded, const std::int32_t* table) {
  return loaded && table != nullptr && steps >= 0 && steps < 1000 ? table[steps] : steps;
}

// Where a pause parks the carriage, in mm from home, in order.
inline std::vector<double> PauseParkTargets(std::uint32_t flashPosition, bool spitting) {
  if (flashPosition == 0) return {0.0};
  if (spitting) return {static_cast<double>(flashPosition)};
  return {static_cast<double>(flashPosition), 0.0};
}

}  // namespace corvane::motion
