// The test-print threads' media steps and carriage rules (test_action_rules.h). Each pattern's step
// places its passes where the calibration reads them: the base step for most, fixed head distances for
// the head-vertical and between-nozzles patterns, a shortened step for the one-pass step pattern.
#include "drive/job/test_action_rules.h"

#include <cmath>
#include <cstdlib>

namespace corvane::testaction {

namespace {

// Both correction tables are indexed directly by the pass count, so entries 0 to 32 exist and 32
// is the highest pass count that can carry a correction.
constexpr int kCorrections = 33;

// A null table or a pass count outside 0 to 32 yields a correction of 0, so the step formulas can
// add the result without testing the pointer themselves.
float PixelCorrection(const StepInput& in, int n) {
  return in.pixelCorrection != nullptr && n >= 0 && n < kCorrections ? in.pixelCorrection[n] : 0.0f;
}
// Same guard as PixelCorrection, but the value is already in motor pulses and must be added after
// the unit conversion, not before it.
std::int32_t PulseCorrection(const StepInput& in, int n) {
  return in.pulseCorrection != nullptr && n >= 0 && n < kCorrections ? in.pulseCorrection[n] : 0;
}

// s: the base step per pass; none for a pass count of 0.
std::optional<double> BaseStep(const StepInput& in) {
  // Returning none here also keeps the division below from dividing by zero; callers pass the none
  // on instead of moving the media by 0.
  if (in.passMode <= 0) return std::nullopt;
  // The division is done on integers before the cast, so the remainder is dropped: a base step of
  // 1000 in 3 passes gives 333.0, not 333.33.
  return static_cast<double>(in.baseStep / in.passMode);
}

// s in pixels, with the pixel correction when more than one pass prints a band.
std::optional<double> CorrectedPixels(const StepInput& in) {
  const auto s = BaseStep(in);
  if (!s) return s;
  return in.passMode == 1 ? *s : *s + PixelCorrection(in, in.passMode);
}

// The pixel correction goes in before the conversion and the pulse correction after it; a single
// pass takes neither. With quarter set, only the corrections shrink to a fourth, never the base
// step, and the pulse part is an integer division that truncates toward zero: 10 becomes 2, -7
// becomes -1.
std::optional<double> GeneralStep(const StepInput& in, const StepUnits& u, bool quarter) {
  const auto s = BaseStep(in);
  if (!s) return s;
  if (in.passMode == 1) return u.pixel(*s);
  if (quarter)
    return u.pixel(*s + PixelCorrection(in, in.passMode) * 0.25) + PulseCorrection(in, in.passMode) / 4;
  return u.pixel(*s + PixelCorrection(in, in.passMode)) + PulseCorrection(in, in.passMode);
}

// The head-vertical pattern's step of head types 257, 259 and 260; none for the others.
std::optional<double> HeadVerticalStep(const StepInput& in, const StepUnits& u, bool& handled) {
  // A none result has two meanings, which this flag separates: handled stays true when the head
  // type has its own rule but the pass count gives no step, and turns false only for other head
  // types. Callers fall back to GeneralStep only in the second case.
  handled = true;
  // Shared fallback of head types 257 and 260 for base steps outside their fixed lists. Eight
  // colours in two groups step by the whole Y base resolution; otherwise the corrected pixel step
  // is used, without a pulse correction.
  auto lastCase = [&]() -> std::optional<double> {
    if (in.colours == 8 && in.groups == 2) return u.pixel(in.yBase);
    const auto v = CorrectedPixels(in);
    return v ? std::optional<double>(u.pixel(*v)) : v;
  };
  switch (in.headType) {
    case 257:
      // The eight-colour test has to come first, because the next line accepts 720 as well: 720
      // with eight colours steps 180 pixels, 720 with any other count 360, and 1440 always 360.
      if (in.baseStep == 720 && in.colours == 8) return u.pixel(180);
      if (in.baseStep == 720 || in.baseStep == 1440) return u.pixel(360);
      return lastCase();
    case 259:
      // This step depends on neither the base step nor the pass count, so it exists even when the
      // pass count is 0.
      return u.inchPulses(25.4f);
    case 260:
      // Same order as for type 257: 1600 with eight colours steps 400 pixels and must be caught
      // before the general 1600 case, which steps 800.
      if (in.baseStep == 1600 && in.colours == 8) return u.pixel(400);
      if (in.baseStep == 1600 || in.baseStep == 3200) return u.pixel(800);
      return lastCase();
    default:
      handled = false;
      return std::nullopt;
  }
}

// The one-pass step pattern: the step of the calibrated pass count, a tenth short for one pass.
std::optional<double> StepPatternStep(const StepInput& in, const StepUnits& u) {
  // The divisor is the pass count being calibrated, not passMode, which is 1 whenever this is
  // called. With a base step of 720, one pass gives 720 - 72 = 648 pixels without corrections;
  // four passes give 180 pixels plus both corrections of entry 4.
  const int n = in.calibrationPasses;
  if (n <= 0) return std::nullopt;
  const int s = in.baseStep / n;
  if (n == 1) return u.pixel(s - s / 10.0);
  return u.pixel(s + PixelCorrection(in, n)) + PulseCorrection(in, n);
}

// What is left of base after d, held at 0 when d is larger: 360 and 100 give 260, 360 and 400 give
// 0.
int Complement(int base, int d) { return d > base ? 0 : base - d; }

}  // namespace

// Here in.printed does not yet count the coming pass, so 0 stands for the first one; StepAfterPass
// numbers the same passes from 1.
std::optional<double> StepBeforePass(const StepInput& in, const StepUnits& u) {
  switch (in.printType) {
    case 7:
      return std::nullopt;
    case 6: {
      // These two head types convert with yPixel, whereas pixel follows X on machine type 17.
      // Their step takes the pixel correction but no pulse correction.
      if (in.headType == 513 || in.headType == 514) {
        const auto v = CorrectedPixels(in);
        return v ? std::optional<double>(u.yPixel(*v)) : v;
      }
      bool handled = false;
      const auto y = HeadVerticalStep(in, u, handled);
      return handled ? y : GeneralStep(in, u, false);
    }
    case 8:
      return in.passMode == 1 ? StepPatternStep(in, u) : GeneralStep(in, u, false);
    case 15:
    case 16: {
      const int* d = in.mediaDistance;
      double v = 0;
      // The passes go in pairs, a head distance and then its complement, so that each pair
      // advances 360 pixels as long as the distance is between 0 and 360. A mediaDistance[0] of
      // 100 gives 100 before the first pass and 260 before the second. Once the three distances
      // are used up, the default takes the corrected pass step.
      switch (in.printed) {
        case 0:
          v = d[0];
          break;
        case 1:
          v = Complement(360, d[0]);
          break;
        case 2:
          v = d[1];
          break;
        case 3:
          v = Complement(360, d[1]);
          break;
        case 4:
          v = d[2];
          break;
        case 5:
          v = Complement(360, d[2]);
          break;
        default: {
          const auto s = CorrectedPixels(in);
          if (!s) return s;
          v = *s;
        }
      }
      return u.pixel(v);
    }
    default:
      return GeneralStep(in, u, false);
  }
}

// Here in.printed already includes the pass just made, so case 1 follows the first pass. A case
// that ends in break, and each print type without a case, reaches the general step at the bottom.
std::optional<double> StepAfterPass(const StepInput& in, const StepUnits& u) {
  const bool ricoh = in.headType == 513 || in.headType == 514;
  switch (in.printType) {
    case 7:
      return std::nullopt;
    case 6: {
      bool handled = false;
      auto y = HeadVerticalStep(in, u, handled);
      if (!handled) y = GeneralStep(in, u, false);
      if (!y) return y;
      // Ten pixels are taken off twice, once through each conversion, because yPixel and pixel
      // differ on machine type 17. StepBeforePass has no such deduction.
      return *y - u.yPixel(10) - u.pixel(10);
    }
    case 8:
      if (in.passMode == 1) return StepPatternStep(in, u);
      break;
    case 1:
      // Only machine type 17 with head type 513 or 514 has its own steps for this pattern; other
      // combinations take the general step.
      if (in.machineType == 17 && ricoh) {
        const int U = in.headType == 513 ? 600 : 300;
        const int* h = in.headDistance;
        double v = 0;
        // The second and third steps are the difference of neighbouring head distances plus one
        // unit U, or 0 if that would be negative. With U = 600 and distances 100 and 150, the
        // first step is 700 and the second 150 - 100 + 600 = 650.
        switch (in.printed) {
          case 1:
            v = h[0] > 0 ? h[0] + U : 0;
            break;
          case 2:
            v = h[1] + U >= h[0] ? h[1] - h[0] + U : 0;
            break;
          case 3:
            v = h[2] + U >= h[1] ? h[2] - h[1] + U : 0;
            break;
          case 4:
            v = h[0] <= U ? U - h[2] : 0;
            break;  // the test is on H1, as the machine has it
          default: {
            const auto s = CorrectedPixels(in);
            if (!s) return s;
            v = *s;
          }
        }
        // The steps above count in units of U, so they are scaled to the working Y resolution
        // before the X conversion: 700 at U = 600 and a yBase of 1200 becomes 1400 pixels.
        return u.xPixel(v * in.yBase / U);
      }
      break;
    case 15:
    case 16: {
      const int B = in.headType == 260 ? 600 : 360;
      const int* h = in.headDistance;
      double v = 0;
      // Distances and complements alternate as in StepBeforePass, but from the headDistance values
      // and with B as the base. The default takes the plain base step, without the pixel
      // correction used there.
      switch (in.printed) {
        case 1:
          v = h[0] > 0 ? h[0] : 0;
          break;
        case 2:
          v = Complement(B, h[0]);
          break;
        case 3:
          v = h[1] >= 0 ? h[1] : 0;
          break;
        case 4:
          v = Complement(B, h[1]);
          break;
        case 5:
          v = h[2] >= 0 ? h[2] : 0;
          break;
        case 6:
          v = Complement(B, h[2]);
          break;
        default: {
          const auto s = BaseStep(in);
          if (!s) return s;
          v = *s;
        }
      }
      return u.pixel(v);
    }
    default:
      break;
  }
  // The corrections are quartered only here, after a pass, and only with four-head selection;
  // StepBeforePass always applies them in full.
  return GeneralStep(in, u, in.passMode != 1 && in.fourHeadSelect);
}

// The first matching rule wins: the 720 mode copies the offsets whatever the print type, then
// types 15 and 16 may take fixed multiples, and everything else uses the media distances.
void HeadDistances(const DistanceInput& in, int out[3]) {
  if (in.mode720) {
    for (int i = 0; i < 3; ++i) out[i] = in.offsets[i];
    return;
  }
  // The fixed distances need a data mode outside 1 to 4, no white ink shown and a colour count
  // other than 8; if one of these fails, the configured media distances are used.
  if ((in.printType == 15 || in.printType == 16) && (in.dataMode >= 5 || in.dataMode <= 0) &&
      !in.whiteInkShown && in.colours != 8) {
    const int unit = in.headType == 260 ? 800 : 360;
    // The three distances are cumulative: 360, 720 and 1080, or 800, 1600 and 2400 for head type
    // 260.
    for (int i = 0; i < 3; ++i) out[i] = unit * (i + 1);
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = in.media[i];
}

// An interval of 4 becomes 5 when both directions print, while 0 and 1 both end as 1. Counting in
// int lets 65535 rise to 65536 instead of wrapping to 0.
int CleanInterval(std::uint16_t interval, int directionWord) {
  int k = interval == 0 ? 1 : interval;
  if (directionWord == 2 && k >= 2) ++k;
  return k;
}

// True in two situations: a one-direction job whose direction matches the origin side (0 with 0, 1
// with 1), or a two-direction job under white repeat mode 2 whose directionMode is the opposite of
// the origin side. Example: origin 0, job direction 2, repeat mode 2 and directionMode 1 start at
// the end side.
bool FirstMoveToEndSide(int whiteRepeatMode, int directionMode, int jobDirectionMode, int originPos) {
  const bool both = whiteRepeatMode == 2 && directionMode != 2 && jobDirectionMode == 2 &&
                    (originPos == 0 ? directionMode == 1 : directionMode == 0);
  return both || (originPos == 0 && jobDirectionMode == 0) || (originPos == 1 && jobDirectionMode == 1);
}

// The run-ups only lengthen the move and do not affect its direction: from 5000 to 1000 with 200
// of run-up gives length 4200 and direction 1. With goal equal to start, the length is the run-up
// alone.
Return CarriageReturn(bool towardEnd, bool afterClean, std::int64_t start, std::int64_t goal,
                      std::int64_t runUps) {
  Return r;
  r.length = std::llabs(goal - start) + runUps;
  bool below = goal < start;
  // At the start itself: above after a pass toward the end side without a cleaning, below otherwise.
  if (goal == start) below = !(towardEnd && !afterClean);
  r.direction = below ? 1 : 0;
  return r;
}

PassSpan TestPassSpan(int flashTankMode, std::uint32_t dwFCBStartPos, double xStart, double widthMM) {
  const double origin = flashTankMode != 0 ? static_cast<double>(dwFCBStartPos) : xStart;
  return {origin, origin + widthMM};
}

// The carriage must pass the mark, not just reach it. Toward the end side, start 1000, needed 500
// and margin 20 put the mark at 1520: raster 1521 gives 0, 1520 gives 1 and 1400 gives 121. The
// other way the mark is 480 and the comparison is mirrored.
std::int64_t ShortRunGap(bool towardEnd, std::int64_t raster, std::int64_t start, std::int64_t needed,
                         std::int64_t margin) {
  if (towardEnd) {
    const std::int64_t mark = start + needed + margin;
    return raster > mark ? 0 : mark - raster + 1;
  }
  const std::int64_t mark = start - needed - margin;
  return raster < mark ? 0 : raster - mark + 1;
}

}  // namespace corvane::testaction
