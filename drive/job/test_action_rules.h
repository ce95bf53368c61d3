// The decisions of the test-print threads as pure functions: the media step of each pattern before
// and after its pass, the head Y distances the steps use, the clean interval, the first carriage move,
// the carriage return and the short-run recovery's gap. The members in test_action_thread.cpp and
// test_print_command.cpp read the object's state, call these and act.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace corvane::testaction {

inline constexpr std::uint32_t kRecoveryPollMs = 50;
inline constexpr std::uint32_t kDataWaitMs = 20;
inline constexpr std::uint32_t kBusyPollMs = 50;
inline constexpr std::uint32_t kHomingPollMs = 100;

// What a media step is computed from.
struct StepInput {
  int machineType = 0;
  int printType = 0;
  std::uint16_t headType = 0;
  int passMode = 1;
  int baseStep = 0;           // POCGetEpson4HSelectBaseStep, in job pixels
  int colours = 0;            // wColorNumber
  int yBase = 0;              // the working Y base resolution
  int groups = 0;             // the working head-group count
  int calibrationPasses = 0;  // m_nCalibrationPassCount
  bool fourHeadSelect = false;
  int printed = 0;            // m_nPrintedPass: before the pass, passes printed before it; after, with it
  int mediaDistance[3] = {};  // nHeadsYDistance1..3
  int headDistance[3] = {};   // the thread's H1..H3
  const float* pixelCorrection = nullptr;  // by pass count, 33 entries
  const std::int32_t* pulseCorrection = nullptr;
};

// The conversions the steps take from the printer object.
struct StepUnits {
  std::function<double(double)> pixel;       // P: X pixels to pulses on type 17, Y elsewhere
  std::function<double(double)> yPixel;      // POCYPixeltoPulse
  std::function<double(double)> xPixel;      // POCXPixeltoPulse
  std::function<double(double)> inchPulses;  // the pulses of 25.4 mm for head type 259
};

// The step in pulses before the pass, or none (print type 7); a zero divisor gives none as well.
std::optional<double> StepBeforePass(const StepInput& in, const StepUnits& u);
std::optional<double> StepAfterPass(const StepInput& in, const StepUnits& u);

// H1..H3 of the print command's steps.
struct DistanceInput {
  bool mode720 = false;
  std::int16_t offsets[3] = {};  // nHeadsYDistanceOffset, 1, 2
  int printType = 0;
  int dataMode = 0;
  bool whiteInkShown = false;
  int colours = 0;
  std::uint16_t headType = 0;
  int media[3] = {};  // nHeadsYDistance1..3
};
void HeadDistances(const DistanceInput& in, int out[3]);

// The clean interval: 0 taken as 1, raised by one when both directions print and it is at least 2.
int CleanInterval(std::uint16_t interval, int directionWord);

// The first carriage move goes to the pass end (plus its run-up) rather than the origin side.
bool FirstMoveToEndSide(int whiteRepeatMode, int directionMode, int jobDirectionMode, int originPos);

// The carriage return after a one-direction pass: from start to goal (pulses).
struct Return {
  std::uint32_t direction = 0;
  std::int64_t length = 0;
  bool operator==(const Return&) const = default;
};
Return CarriageReturn(bool towardEnd, bool afterClean, std::int64_t start, std::int64_t goal,
                      std::int64_t runUps);

// Where a test pass runs, in mm: from the flash tank's start under any flash-tank mode, else from the
// job's X start; the print width on from there.
struct PassSpan {
  double origin = 0;
  double end = 0;
  bool operator==(const PassSpan&) const = default;
};
PassSpan TestPassSpan(int flashTankMode, std::uint32_t dwFCBStartPos, double xStart, double widthMM);

// R1 of the short-run recovery: 0 when the carriage covered the pass, else the raster units still
// needed (one past the mark).
std::int64_t ShortRunGap(bool towardEnd, std::int64_t raster, std::int64_t start, std::int64_t needed,
                         std::int64_t margin);

}  // namespace corvane::testaction
