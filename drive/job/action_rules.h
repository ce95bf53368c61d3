// The action thread's decisions as pure functions: how a job ends (repeat, cycle, complete) and the
// final status it leaves, the odd-step accumulator of the media steps, the pass start check, the
// printing and return runs, the expected pass time, the completion wait's verdict, the white-ink
// return length and the carriage parking. The members in action_*.cpp and job_parking.cpp read the
// object's state, call these and act.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace corvane::action {

inline constexpr std::uint32_t kLoopSleepMs = 50;
inline constexpr std::uint32_t kExitPollMs = 20;
inline constexpr std::uint32_t kDoneWaitMs = 100;
inline constexpr std::uint32_t kCompletionPollMs = 20;
inline constexpr std::uint32_t kStartCheckSleepMs = 200;
inline constexpr std::uint32_t kPausePollMs = 500;
inline constexpr int kStartCheckReadings = 5;
inline constexpr std::uint32_t kRecordRingBytes = 0x1900000;

// The speed tables have three entries; another index takes the first.
inline int SpeedSlot(std::uint16_t w) { return w < 3 ? w : 0; }

// ----- The end command's decision.
enum class JobEnd { kRepeat, kCycle, kComplete };
struct EndInput {
  int machineType = 0;
  int rePrintCopys = 1, reCurPrintTimes = 1;
  std::uint32_t cyclePrintCopys = 1, cycleCurPrintTimes = 1;
  bool cycleSwitch = false;  // POCSetCyclePrint
};
inline JobEnd DecideJobEnd(const EndInput& e) {
  if (e.machineType != 18 && e.rePrintCopys > e.reCurPrintTimes) return JobEnd::kRepeat;
  if (e.cyclePrintCopys > e.cycleCurPrintTimes || e.cycleSwitch) return JobEnd::kCycle;
  return JobEnd::kComplete;
}
// Auto-clean between copies: the mode says between copies, and this copy is a multiple of the interval.
inline bool CleanBetweenCopies(int intervalMode, bool autoClean, int numInterval, int reCurPrintTimes) {
  return intervalMode == 1 && autoClean && numInterval > 0 && reCurPrintTimes % numInterval == 0;
}

// ----- The final status and the spit-skip mark of the next copy.
struct FinalState {
  std::uint32_t status = 1;
  int skipFlash = 0;
  bool endSignal = true;  // POCPrintEndSignal before the status
  bool operator==(const FinalState&) const = default;
};
struct FinalInput {
  bool repeatDue = false, cycleDue = false;
  int machineType = 0;
  int multiplePrintMode = 0;       // type 17's nMultiplePrintMode
  int xRepositionMode = 0;         // nIPrintEndXRepositionMode
  bool cancelledAtSignal = false;  // the status was 5 after the end signal
};
inline FinalState FinalStatusOf(const FinalInput& f) {
  const int keep = f.xRepositionMode != 0 ? 1 : 0;
  if (f.repeatDue) {
    FinalState s{22, keep, f.machineType != 17};
    if (f.machineType == 2) s.skipFlash = 0;
    if (f.machineType == 17) s.skipFlash = f.multiplePrintMode == 1 ? 1 : keep;
    if (f.cancelledAtSignal) s = {1, 0, true};
    return s;
  }
  if (f.cycleDue) {
    FinalState s{26, (f.machineType == 2 || f.machineType == 17) ? 0 : keep, true};
    if (f.cancelledAtSignal) s = {1, 0, true};
    return s;
  }
  return {1, 0, f.machineType != 17};
}

// ----- Media steps.
// (Odd step counts are evened out by motion::EvenSteps, which the pass advance shares.)
// A signed step count as a media run: direction and length.
struct MediaRun {
  std::uint32_t direction = 0, length = 0;
  bool operator==(const MediaRun&) const = default;
};
inline MediaRun SignedMediaRun(std::int32_t steps, std::uint32_t mediaDirection) {
  if (steps < 0)
    return {mediaDirection == 0 ? 1u : 0u, static_cast<std::uint32_t>(-static_cast<std::int64_t>(steps))};
  return {mediaDirection, static_cast<std::uint32_t>(steps)};
}

// The white-ink return length in pixel rows. R rows of white ink, row divisor q, band height H, the
// job's Y offset O when it has one; resolution 180 or 400 adds two rows. A band height of 0 has no
// partial band: the return is the offset alone (a divisor of 0 counts the rows whole).
inline double WhiteReturnRows(std::int64_t R, std::int64_t q, std::int64_t H, bool hasOffset, std::int64_t O,
                              int resolutionWord) {
  const std::int64_t n = q > 0 ? R / q : R;
  const std::int64_t r = q > 0 ? R % q : 0;
  double L = 0;
  if (H <= 0) {
    L = hasOffset ? static_cast<double>(O) : 0.0;
  } else {
    const std::int64_t m = n % H;
    if (hasOffset)
      L = static_cast<double>(O + 2 * H - m);
    else
      L = static_cast<double>(m == 0 ? H : 2 * H - m);
  }
  if (r != 0) L += 1;
  if (resolutionWord == 180 || resolutionWord == 400) L += 2.0;
  return L;
}

// ----- The print command.
// wDirection 1 prints toward the end side: the carriage must stand below the start there, above it
// toward the origin side; exactly at the start is beyond it either way.
inline bool CarriageBeforeStart(bool towardEnd, std::int32_t raster, std::int32_t start) {
  return towardEnd ? raster < start : raster > start;
}
// The bidirectional correction of a pass toward the origin side.
inline std::int64_t CorrectedStart(std::int64_t start, bool towardOrigin, int originPos, int correction) {
  if (!towardOrigin) return start;
  return originPos == 1 ? start - correction : start + correction;
}

struct XRun {
  std::uint32_t direction = 0;
  std::int64_t length = 0;
  std::int64_t compensate = 0;
  bool operator==(const XRun&) const = default;
};
// The printing move from where the carriage stands (pulses) through the pass and both run-ups.
inline XRun PrintingRun(bool towardEnd, std::int64_t pulse, std::int64_t origin, std::int64_t end,
                        std::int64_t runUpOrigin, std::int64_t runUpEnd) {
  XRun r;
  if (towardEnd) {
    r.compensate = origin - pulse - runUpOrigin;
    r.direction = 0;
  } else {
    r.compensate = pulse - end - runUpEnd;
    r.direction = 1;
  }
  r.length = (end - origin) + r.compensate + runUpOrigin + runUpEnd;
  return r;
}
// The return after a one-direction pass.
inline XRun ReturnRun(bool towardEnd, std::int64_t origin, std::int64_t end, std::int64_t runOrigin,
                      std::int64_t runEnd, std::int64_t runUpOrigin, std::int64_t runUpEnd) {
  const std::int64_t d = towardEnd ? end - runOrigin : runEnd - origin;
  XRun r;
  r.length = std::llabs(d) + runUpOrigin + runUpEnd;
  if (towardEnd)
    r.direction = d > 0 ? 1 : 0;
  else
    r.direction = d > 0 ? 0 : 1;
  return r;
}

// The pass's expected time in ms from the start signal; 0 (no wait) when the resolution or the speed
// is 0.
inline std::int64_t ExpectedPassMs(std::uint32_t columns, std::uint32_t xDpi, double speedMM) {
  if (xDpi == 0 || !(speedMM > 0)) return 0;
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(columns / xDpi) * 25.4 / speedMM * 1000.0));
}

// The completion wait's tally of standing readings: 3 allowed, 150 once the column counter read 0.
struct CompletionTally {
  int stopped = 0, allowed = 3;
  // One reading; true when the standing readings are used up and the distance must decide.
  bool Reading(std::uint32_t columns, bool carriageStands) {
    if (columns == 0) allowed = 150;
    if (carriageStands) ++stopped;
    return stopped > allowed;
  }
};
// The carriage covered the columns and the lamp margin past the start (raster units).
inline bool TravelCovered(bool towardEnd, std::int64_t raster, std::int64_t start, std::int64_t needed,
                          std::int64_t margin) {
  return towardEnd ? raster >= start + needed + margin : raster <= start - needed - margin;
}

// ----- The begin command's first carriage move (machine types other than 5, 13, 15, 17 and 18).
struct FirstMoveInput {
  int printDirectionWord = 0;  // the job's direction word (2 both ways)
  int directionMode = 0;       // nDirectionMode
  int jobDirectionMode = 0;    // the record's nJobDirectionMode
  int originPos = 0;           // nPrinterOriginPos
  int recordDirection = 0;     // the record's wDirection
};
inline bool FirstMoveToEndSide(const FirstMoveInput& f) {
  const bool both = f.printDirectionWord == 2 && f.directionMode != 2 && f.jobDirectionMode == 2 &&
                    (f.originPos == 0 ? f.directionMode == 1 : f.recordDirection == 0);
  return both || (f.originPos == 0 && f.jobDirectionMode == 0) ||
         (f.originPos == 1 && f.jobDirectionMode == 1);
}
// Types 5, 13 and 15: the end side, or the origin side.
inline bool StationFirstMoveToEndSide(int originPos, int jobDirectionMode) {
  return (originPos == 1 && jobDirectionMode == 1) || (originPos != 1 && jobDirectionMode == 0);
}

// ----- End-of-job carriage parking by nIPrintEndXRepositionMode.
enum class Park { kStay, kProtect, kByMachine, kHome };
inline Park CarriageParking(int mode, bool due, int machineType) {
  if (mode == 1 && due && machineType != 8) return Park::kStay;
  if (mode == 2 && due) return Park::kProtect;
  if (mode == 0 && due) return Park::kByMachine;
  return Park::kHome;
}

// ----- The rotary pass of machine type 17.
inline constexpr std::uint32_t kRotaryPollMs = 100;
inline constexpr std::uint32_t kRotarySettleMs = 500;

// A rotary layer is printed once the board has fired every column of it and no more than it was sent.
inline bool RotaryLayerPrinted(std::uint32_t layerColumns, std::uint32_t fired, std::uint32_t sent) {
  return layerColumns <= fired && fired <= sent;
}

// The axial speed (mm/s) that moves the carriage by one pass step while the object makes its turns.
// No turn time (a diameter, turn count or rotary speed of 0) gives 0 rather than a runaway speed.
inline double RotaryStepSpeed(double stepMM, double diameterMM, int turns, double turnSpeedMM) {
  if (!(turnSpeedMM > 0)) return 0;
  const double seconds = diameterMM * 3.141592 * turns / turnSpeedMM;
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  const double v = stepMM / seconds;
  return std::isfinite(v) ? std::fabs(v) : 0;
}

// The axial run of a rotary layer: the run-up, then one step per pass of the layer and two more.
inline std::int64_t RotaryRunPulses(std::int64_t runUpPulses, int passCount, int layerRepeat,
                                    double stepPulses) {
  const int passes = layerRepeat > 1 ? passCount / layerRepeat : passCount;
  const double steps = (passes + 2) * stepPulses;
  return runUpPulses + (std::isfinite(steps) ? static_cast<std::int64_t>(std::trunc(steps)) : 0);
}

}  // namespace corvane::action
