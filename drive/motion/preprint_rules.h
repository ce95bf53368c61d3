// The decisions of the preparations before a job, the media-width sweep, the watcher threads, the
// calibration accounts and the table runs, as pure functions over small explicit values, so that each
// rule is tested as a table and the members of CCorvanePoc only read their state and act.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace corvane::motion {

// ----- Media positioning.

// The reference direction d: the media's reference is the far end on back prints of modes 1 and 2.
inline std::uint32_t ReferenceDirection(bool backPrint, int backPrintMode) {
  return backPrint && (backPrintMode == 1 || backPrintMode == 2) ? 0u : 1u;
}

// One media positioning run: its direction and length in pulses (length 0: no run).
struct MediaRun {
  std::uint32_t direction = 0;
  std::int64_t length = 0;
  bool operator==(const MediaRun&) const = default;
};

// Locate mode 0: a negative target is 0; the lower tile's pulses come off a target that moves.
inline MediaRun LocateFromReference(std::int64_t target, std::uint32_t d, std::int64_t tile) {
  std::int64_t t = target < 0 ? 0 : target;
  if (tile != 0 && t != 0) t -= tile;
  return {1 - d, t};
}

// Locate mode 3, from the board's counter c: media beyond the target goes back toward the reference
// (direction d) by the difference, else on by what is left.
inline MediaRun LocateFromCounter(std::int64_t target, std::int64_t c, std::uint32_t d, std::int64_t tile) {
  const std::int64_t t = target < 0 ? 0 : target;
  if (t < c && c >= 0) return {d, c - t + tile};
  std::int64_t length = t - c;
  if (tile != 0 && length != 0) length -= tile;
  return {1 - d, length};
}

// ----- Media-width measuring.

struct PaperWidth {
  std::uint32_t right = 0, left = 0;  // uiTestPaperRight, uiTestPaperLeft
  double margin = 0;                  // dbXMarginWidth
};

// From the edges in mm (near: the mean of e1 and e2, far: of e3 and e4): nothing when no media was
// found or the far edge is not beyond the near one.
inline std::optional<PaperWidth> PaperWidthOf(double nearMM, double farMM, std::int32_t offset,
                                              double marginOffset) {
  if (!std::isfinite(nearMM) || !std::isfinite(farMM)) return std::nullopt;
  const std::int64_t a = static_cast<std::int64_t>(std::trunc(nearMM));
  const std::int64_t b = static_cast<std::int64_t>(std::trunc(farMM));
  const auto right = static_cast<std::uint32_t>(offset + a);
  const auto left = static_cast<std::uint32_t>(offset + b);
  if (right == 0 || left == 0 || left <= right) return std::nullopt;
  const double margin = static_cast<double>(a) - marginOffset + offset;
  return PaperWidth{right, left, margin > 0 ? margin : 0.0};
}

// ----- Watchers.

// The table drive bit the table limit watcher sets for the media direction bit: the limit ahead in
// that direction (first for direction 1, second for 0), inverted in check mode 1.
inline int TableDriveBit(bool first, bool second, bool invert, int direction) {
  return ((direction == 1 ? first : second) != invert) ? 1 : 0;
}

// The limit-driven media moves: the two marks and what one cycle does with the two inputs.
struct LimitMoveMarks {
  bool ahead = false, back = false;
};
enum class LimitMoveAction { kNone, kAhead, kBackwards, kBoth, kStopAhead, kStopBackwards };
inline LimitMoveAction LimitMoveStep(LimitMoveMarks& m, bool first, bool second) {
  if (first || second) {
    m.ahead = m.ahead || first;
    m.back = m.back || second;
    if (first && second) return LimitMoveAction::kBoth;
    return first ? LimitMoveAction::kAhead : LimitMoveAction::kBackwards;
  }
  if (m.back) {
    if (m.ahead) {
      m.ahead = false;
      return LimitMoveAction::kStopAhead;
    }
    m.back = false;
    return LimitMoveAction::kStopBackwards;
  }
  if (m.ahead) {
    m.ahead = false;
    return LimitMoveAction::kStopAhead;
  }
  return LimitMoveAction::kNone;
}

// One step of the type-12 Z guard in mm: 0.1 when the jog distance is at most 0.09, at most 1.
inline double ZGuardStep(double jogDistance) {
  if (!(jogDistance > 0.09)) return 0.1;
  return jogDistance > 1.0 ? 1.0 : jogDistance;
}

// ----- Calibration accounts. Each gives the new rate, or nothing when the measurement is refused.

// Carriage: c = nominal pulses ÷ measured mm, taken only above 1; the gear rate per raster unit is
// c ÷ (grating × 0.03937008), which a grating of 0 leaves alone.
struct XAccount {
  double mmRate = 0;
  std::optional<double> gearRate;
};
inline std::optional<XAccount> XAccountOf(double nominalPulses, double measured, std::uint32_t grating) {
  if (!(measured > 0)) return std::nullopt;
  const double c = nominalPulses / measured;
  if (!(c > 1) || !std::isfinite(c)) return std::nullopt;
  XAccount a{c, std::nullopt};
  if (grating != 0) a.gearRate = c / (grating * 0.03937008);
  return a;
}

// Media: c = truncated nominal pulses ÷ measured mm, taken only above 1.
inline std::optional<double> YAccountOf(double nominalPulses, double measured) {
  if (!(measured > 0)) return std::nullopt;
  const double c = std::trunc(nominalPulses) / measured;
  if (!(c > 1) || !std::isfinite(c)) return std::nullopt;
  return c;
}

// Height: c = truncated (rate × nominal) ÷ measured mm; no lower bound.
inline std::optional<double> ZAccountOf(double rate, double nominal, double measured) {
  if (!(measured > 0)) return std::nullopt;
  const double c = std::trunc(rate * nominal) / measured;
  if (!std::isfinite(c)) return std::nullopt;
  return c;
}

// ----- Table runs.

// The four limit inputs of a table run for its side: A the start end, F the far end, Ys the media
// input the run leaves, Yo the other; XO and XE are inverted in check mode 1.
struct TableInputs {
  bool A = false, F = false, Ys = false, Yo = false;
};
inline TableInputs TableInputsOf(bool backPrint, std::uint8_t xo, std::uint8_t xe, std::uint8_t yo,
                                 std::uint8_t ye, bool invertX) {
  const bool XO = (xo != 0) != invertX, XE = (xe != 0) != invertX;
  const bool YO = yo != 0, YE = ye != 0;
  return backPrint ? TableInputs{XE, XO, YO, YE} : TableInputs{XO, XE, YE, YO};
}

}  // namespace corvane::motion
