// The combination offsets, case by case in the order the job set-up tests them.
#include "dataproc/hor_combin.h"

#include <cstdlib>

namespace dataproc {

// Works out the shift of each pass when passes are interleaved in X. HorCombinEnable gates both
// offset functions, which return 0 when it says no; the results depend only on the job values and
// arguments.
int HorCombinEnable(const HorCombinJob& j) {
  // With a grating of 720, template mode is off at 360 dpi, and at 720 dpi with two passes.
  if (j.templateCombineMode != 0)
    return !(j.xDpi == j.gratingPrecision / 2 || (j.xDpi == j.gratingPrecision && j.xPassCount == 2));
  const int i = j.xPassCount;
  return i == 2 || i == 3 || i == 4 || i == 8;
}

int XDpiSnToXDpiValue(std::uint32_t g, int code) {
  switch (code) {
    case 1:
      return static_cast<int>(g);
    case 2:
      return static_cast<int>(g / 2);
    case 4:
      return static_cast<int>(g / 4);
    default:
      return 0;
  }
}

// Gives a signed shift: 720 dpi template jobs take it from the pass counter, others from the phase
// b, with c rotating some backward cases.
int HorCombinOpticOffset(const HorCombinJob& j, int bForward, int b, std::uint32_t c) {
  if (!HorCombinEnable(j)) return 0;
  const bool fwd = bForward != 0, origin = j.originPos != 0;
  const int p = j.passCounts;
  if (j.templateCombineMode != 0 && j.xDpi == 720) {
    // A grating of 1440 gives a unit of 2.
    const int unit = static_cast<int>(j.gratingPrecision / 720);
    if (j.printDirection == 2) {
      const int m = p % 4;
      return m == 2 ? unit : m == 3 ? -unit : 0;
    }
    // Odd passes move one unit, negative when exactly one of origin and forward is set.
    const int s = (p % 4) % 2;
    return (origin != fwd) ? -s * unit : s * unit;
  }
  switch (j.xPassCount) {
    case 2: {
      // Swaps phases 0 and 1.
      const int f = std::abs(b - 1);
      const int c2 = static_cast<int>(c % 2);
      if (j.combinCode == 4) return fwd ? 2 * b : -((std::abs(2 * b - 2) + 2 * c2) % 4);
      if (j.combinCode == 2) return fwd ? b : -((f + c2) % 2);
      return origin ? 0 : b;
    }
    case 3:
      return origin ? b : b - 2;
    case 4:
      // Backward mirrors the phase and rotates it by c: b = 1, c = 1 gives -3, and b = 0, c = 1
      // gives 0.
      return fwd ? b : -((std::abs(b - 3) + static_cast<int>(c % 4)) % 4);
    // Eight passes count as enabled but get no shift here.
    default:
      return 0;
  }
}

namespace {

// Three and four passes follow the pass counter; only two passes use b.
int DataOffsetPerRow(const HorCombinJob& j, bool fwd, int b) {
  const bool origin = j.originPos != 0, both = j.printDirection == 2;
  const int p3 = j.passCounts % 3, p4 = j.passCounts % 4;
  if (j.templateCombineMode == 0) {
    switch (j.xPassCount) {
      case 2:
        return fwd ? b : 1 - b;
      case 3:
        if (!both) return p3;
        // The order is mirrored when origin and direction disagree: remainder 0 becomes 2.
        return origin ? (fwd ? p3 : 2 - p3) : (fwd ? 2 - p3 : p3);
      case 4:
        if (both) return ((origin && fwd) || (!origin && !fwd)) ? p4 : 3 - p4;
        return fwd ? p4 : 3 - p4;
      default:
        return 0;
    }
  }
  if (j.xPassCount != 4) return 0;
  const int h = p4 % 2;
  if (!both) return h;
  return origin ? (fwd ? h : 1 - h) : (fwd ? 1 - h : h);
}

// Unlike the per-row variant, this uses the phase throughout and ignores the pass counter.
int DataOffsetMerged(const HorCombinJob& j, bool fwd, int b) {
  const bool origin = j.originPos != 0;
  if (j.templateCombineMode == 0) {
    switch (j.xPassCount) {
      case 2:
        return origin ? (fwd ? b : 1 - b) : (fwd ? 1 - b : b);
      case 3:
        return ((origin && !fwd) || (!origin && fwd)) ? 2 - b : b;
      case 4:
        return fwd ? b : 3 - b;
      default:
        return 0;
    }
  }
  if (j.xPassCount != 4) return 0;
  if (j.printDirection == 2 && ((!origin && fwd) || (origin && !fwd))) return 1 - b % 2;
  return b % 2;
}

}  // namespace

int HorCombinDataOffset(const HorCombinJob& j, int bForward, int b) {
  if (!HorCombinEnable(j)) return 0;
  // Any other row mode, or a double-head merge, takes the merged rule.
  const bool perRow =
      (j.headRowMode == 1 || j.headRowMode == 2 || j.headRowMode == 4) && j.doubleHeadMerge == 0;
  return perRow ? DataOffsetPerRow(j, bForward != 0, b) : DataOffsetMerged(j, bForward != 0, b);
}

}  // namespace dataproc
