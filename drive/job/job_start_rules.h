// The decisions of the job start as pure functions of the job and machine values: which checks
// refuse a job, what a refusal does to the printer status, and which set of job threads a job gets.
// POCPrintImage (job_start.cpp) reads its members, asks these and acts; the tests drive them as
// tables.
#pragma once

#include <cstdint>

namespace corvane::job {

// ----- Resolutions. A machine value of 0 would divide by zero: such a machine prints nothing.
// The X resolution lies on the grating: a whole multiple of useGrating / 4 (a grating below 4 has no
// such step).
bool XResolutionOnGrating(std::uint32_t xDpi, std::uint32_t useGrating);
// The Y resolution is a whole multiple of the head's Y base resolution, at least once.
bool YResolutionFits(std::uint32_t yDpi, std::uint32_t baseDpi);

// Copies of the image along Y still to print when a job resumes a count: (left) / across, with an
// across count of 0 or less taken as 1.
std::int32_t CopiesAlongY(std::int32_t printNum, std::int32_t doneNum, std::int32_t xPrintNum);

// ----- Colour count against the machine's colours and white-ink settings (print type 0 only).
enum class ColourForm {
  kFits,
  kFewColours,        // white on, no auto fill, 4 colours or fewer: refused before the next rule
  kWhiteNoFill,       // white on, no auto fill: c must be m + 1 to m + 3
  kWhiteFill,         // white on, auto fill: c - m must be 0 or 1
  kFillWithoutWhite,  // white off, auto fill: always refused
  kNoWhite,           // white off, no auto fill: c must be m
};
ColourForm CheckColours(std::uint32_t fileColours, std::uint32_t machineColours, bool whiteInk,
                        bool autoFill);

// ----- Refusals. Status 4 right after the code is posted, by the failure table; the common exit's
// status 1 where the machine reports a refusal that way.
bool RefusalStopsWithError(std::uint32_t code, int machineType, int printType, ColourForm form);
bool RefusalEndsReady(int machineType, int printType);

// ----- The thread set: the first matching row of the job start's table.
enum class ThreadSet {
  kTest,       // test data, write, test action
  kDecrypt,    // read, decrypt-mode data, write, action
  kType18,     // read, type-18 process (writes to the board itself), action
  kRotary17,   // read, type-17 process, type-17 write, action
  kOffNozzle,  // off-nozzle read, off-nozzle process, write, action
  kNormal,     // read, process, write, action
};
ThreadSet ChooseThreadSet(int printType, int decryptMode, int machineType, bool rotate, bool offNozzle);
bool IsTestPrintType(int printType);

// ----- The width and length checks, on values already in mm or pulses.
// The stencil: selection 0 to 3 must hold the job width plus the single-precision 0.1 mm; any other
// selection passes.
bool StencilFits(int select, double widthMM, const double (&sizesMM)[4]);

struct PaperWidth {
  std::uint32_t left = 0, right = 0;  // the measured media edges (uiTestPaperLeft, uiTestPaperRight)
  double startMM = 0;                 // acceleration distance + X start position
  double neededMM = 0;                // the print width without the colour bar
};
bool PaperWidthFits(const PaperWidth& p);

struct PrintWidth {
  int machineType = 0;
  bool rotate = false;        // type 17: the rotate switch
  double widthMM = 0;         // the print width
  double objectDiameter = 0;  // type 17, mm
  double acceMM = 0;          // X acceleration distance
  bool flashTank = false;     // one acceleration distance only
  double runAddLeftMM = 0;    // dbXRunLenAddByPassLeft
  double leftRunOnMM = 0;     // the origin side's extra run-up from the UV lamp
  double xStartMM = 0;
  std::uint32_t maxXMove = 0;  // dwMaxDistanceOfXMove
};
struct PrintWidthResult {
  bool fits = true;
  int turnAroundMode = 0;  // type 17: 2 when the print is longer than the object's circumference, else 1
};
PrintWidthResult CheckPrintWidth(const PrintWidth& w);

struct PrintLength {
  double lengthPulses = 0;      // the job lines in Y pulses
  double marginPulses = 0;      // the margin offset and the job's Y margin in Y pulses
  std::int32_t passOffset = 0;  // the pass position offset (pulses)
  double maxPulses = 0;         // dbMaxDistanceOfYMove in Y pulses
};
bool PrintLengthFits(const PrintLength& l);

}  // namespace corvane::job
