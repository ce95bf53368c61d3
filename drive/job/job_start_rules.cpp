// The job start's decisions (job_start_rules.h).
#include "drive/job/job_start_rules.h"

#include <cmath>

#include "drive/printer_codes.h"

namespace corvane::job {

namespace {

constexpr int kTableMachine15 = 15;
constexpr int kRotaryMachine17 = 17;
constexpr int kMachine18 = 18;
constexpr double kPi = 3.141592;

}  // namespace

bool XResolutionOnGrating(std::uint32_t xDpi, std::uint32_t useGrating) {
  // Integer division rounds down: 720 gives a step of 180, so 540 passes and 600 is refused.
  const std::uint32_t step = useGrating / 4;
  return step != 0 && xDpi % step == 0;
}

bool YResolutionFits(std::uint32_t yDpi, std::uint32_t baseDpi) {
  // The lower bound refuses a yDpi of 0, which the modulo alone would accept.
  return baseDpi != 0 && yDpi >= baseDpi && yDpi % baseDpi == 0;
}

std::int32_t CopiesAlongY(std::int32_t printNum, std::int32_t doneNum, std::int32_t xPrintNum) {
  const std::int64_t across = xPrintNum > 0 ? xPrintNum : 1;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(printNum) - doneNum) / across);
}

ColourForm CheckColours(std::uint32_t c, std::uint32_t m, bool white, bool fill) {
  // Signed, so 4 file colours on a 6-colour machine give -2, outside each range below, instead of
  // wrapping.
  const std::int64_t d = static_cast<std::int64_t>(c) - m;
  if (white && !fill) {
    // Comes before the range test: 4 colours on a 3-colour machine would otherwise fit with d = 1.
    if (c <= 4) return ColourForm::kFewColours;
    return d >= 1 && d <= 3 ? ColourForm::kFits : ColourForm::kWhiteNoFill;
  }
  if (white) return d == 0 || d == 1 ? ColourForm::kFits : ColourForm::kWhiteFill;
  if (fill) return ColourForm::kFillWithoutWhite;
  return d == 0 ? ColourForm::kFits : ColourForm::kNoWhite;
}

bool RefusalStopsWithError(std::uint32_t code, int machineType, int printType, ColourForm form) {
  const bool table15 = machineType == kTableMachine15 && printType == 0;
  switch (code) {
    case pocerror::kNoMedia:
      return true;
    case pocerror::kYResolution:
    case pocerror::kStencilWidth:
    case pocerror::kPaperWidth:
      return table15;
    // Only this code looks at form. JobStartChecks compares colours for print type 0 alone, so
    // printType needs no second test here.
    case pocerror::kPlaneLayout:
      return machineType == kTableMachine15 &&
             (form == ColourForm::kWhiteNoFill || form == ColourForm::kWhiteFill ||
              form == ColourForm::kFillWithoutWhite);
    default:
      return false;
  }
}

// JobStartExit asks this after JobStartRefuse has run, so on these machines ready follows an error
// stop.
bool RefusalEndsReady(int machineType, int printType) {
  return (machineType == kTableMachine15 && printType == 0) || machineType == kRotaryMachine17;
}

bool IsTestPrintType(int t) {
  switch (t) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
      return true;
    default:
      return false;
  }
}

// Order decides where rows overlap: a test print stays kTest even in decrypt mode 1, and machine
// 18 takes kType18 even with offNozzle set. Machine 17 without rotate falls through to the last
// two rows.
ThreadSet ChooseThreadSet(int printType, int decryptMode, int machineType, bool rotate, bool offNozzle) {
  if (IsTestPrintType(printType)) return ThreadSet::kTest;
  if (decryptMode == 1) return ThreadSet::kDecrypt;
  if (machineType == kMachine18) return ThreadSet::kType18;
  if (machineType == kRotaryMachine17 && rotate) return ThreadSet::kRotary17;
  if (offNozzle) return ThreadSet::kOffNozzle;
  return ThreadSet::kNormal;
}

bool StencilFits(int select, double widthMM, const double (&sizesMM)[4]) {
  if (select < 0 || select > 3) return true;
  // The float 0.1 is slightly above 0.1 as a double, so 99.9 mm is refused by a 100 mm stencil.
  return !(widthMM + static_cast<double>(0.1f) > sizesMM[select]);
}

bool PaperWidthFits(const PaperWidth& p) {
  // A width measured the wrong way round (a damaged configuration) leaves no room rather than wrapping
  // to a huge one.
  const double available = static_cast<double>(p.right) > p.startMM
                               ? static_cast<double>(static_cast<std::int64_t>(p.left) - p.right)
                               : std::trunc(static_cast<double>(p.left) - p.startMM);
  // With left 1000 and right 200, a start of 150 leaves 800; a start of 250.5 lies past the right
  // edge and leaves 749. An exact fit passes.
  return !(available < p.neededMM);
}

PrintWidthResult CheckPrintWidth(const PrintWidth& w) {
  PrintWidthResult r;
  if (w.machineType == kMachine18) return r;
  if (w.machineType == kRotaryMachine17) {
    // A 100 mm object gives 314.1592 mm, so an unrotated 320 mm print gets 2. POCCheckPrintWidth
    // stores the mode before JobStartChecks uses it.
    r.turnAroundMode = !w.rotate && w.widthMM > w.objectDiameter * kPi ? 2 : 1;
    return r;
  }
  const double runs = w.flashTank ? w.acceMM : 2 * w.acceMM;
  // Fractions go before the sum: 1200.5 gives 1200, an X start of 50.7 gives b = 51, and the
  // travel needed is 1252.
  const auto a = static_cast<std::int64_t>(std::trunc(runs + w.widthMM + w.runAddLeftMM + w.leftRunOnMM));
  const auto b = static_cast<std::int64_t>(std::trunc(w.xStartMM + 1.0));
  // Compared unsigned, as the board's travel is.
  r.fits = !(static_cast<std::uint32_t>(a + b + 1) > w.maxXMove);
  return r;
}

bool PrintLengthFits(const PrintLength& l) {
  // Each part is truncated separately: 1000.9 and 50.9 count as 1050, and the signed passOffset is
  // added whole.
  const auto length = static_cast<std::int64_t>(std::trunc(l.lengthPulses));
  const auto margin = static_cast<std::int64_t>(std::trunc(l.marginPulses));
  return !(static_cast<double>(length + margin + l.passOffset) > l.maxPulses);
}

}  // namespace corvane::job
