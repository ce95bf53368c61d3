// The unit conversions of the printer object: X (carriage), Y (media) and Z (lifting) between motor
// pulses, grating raster units, millimetres and print-file pixels, the print X resolution and its
// head-combination factor. Composite conversions call their parts through the interface, so an
// override of a part changes everything built on it. The rotary machine (type 17) converts X through
// its pulses per mm and the grating resolution.
#include "drive/conversions.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "drive/corvane_poc.h"

namespace corvane::units {

std::int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

double Div(double num, double den) { return den == 0 ? 0 : num / den; }

namespace {

constexpr int kAnyValue = -1;

struct XDpiRow {
  int divisor;
  int xPassCount;   // kAnyValue: any other count
  int combineMode;  // 1 non-zero, 0 zero, kAnyValue either
  int shift;        // the resolution is the grating resolution shifted right by this
  std::uint16_t factor;
};

// Rows of one divisor are tried in order; the first match wins.
constexpr XDpiRow kXDpiTable[] = {
    {1, 2, 1, 0, 1},
    {1, 2, 0, 1, 2},
    {1, 4, 1, 1, 2},
    {1, 4, 0, 2, 4},
    {1, kAnyValue, kAnyValue, 0, 1},
    {2, 2, 1, 2, 2},
    {2, 2, 0, 2, 4},
    {2, kAnyValue, kAnyValue, 1, 2},
    {4, kAnyValue, kAnyValue, 2, 4},
};

}  // namespace

PrintXDpi PrintXDpiFor(std::uint32_t dwXGratingPrecision, int byXDpiDivisor, int nXPassCount,
                       int nTemplateCombineMode) {
  const int divisor = byXDpiDivisor == 2 || byXDpiDivisor == 4 ? byXDpiDivisor : 1;
  const int combine = nTemplateCombineMode != 0 ? 1 : 0;
  for (const XDpiRow& row : kXDpiTable) {
    if (row.divisor != divisor) continue;
    if (row.xPassCount != kAnyValue && row.xPassCount != nXPassCount) continue;
    if (row.combineMode != kAnyValue && row.combineMode != combine) continue;
    const std::uint32_t dpi = dwXGratingPrecision >> row.shift;
    return {static_cast<std::uint16_t>(dpi > 0xFFFF ? 0xFFFF : dpi), row.factor};
  }
  return {0, 1};  // not reached: every divisor has a catch-all row
}

YGear YGearPair(const __POC_PRINT_PARAM& p, int gearSet) {
  const bool bottleSecondSetUp =
      IsBottleMachine(p.nSpecialPrinterType) && p.stSignalPrintParam9.nCurSpecialPrinterMode == 1;
  const bool second = gearSet == 2 || (gearSet != 1 && bottleSecondSetUp);
  return second ? YGear{p.dbYMotorGearRate2, p.dbYAdjustMotorGearRate2}
                : YGear{p.dbYMotorGearRate, p.dbYAdjustMotorGearRate};
}

}  // namespace corvane::units

using corvane::units::Div;
using corvane::units::kMMPerInch;
using corvane::units::TruncToInt32;

namespace {

bool Rotary(const __POC_PRINT_PARAM& p) { return p.nSpecialPrinterType == kRotaryMachine; }

}  // namespace

std::uint16_t CCorvanePoc::POCGetHorCombinPrintXDPI() {
  return corvane::units::PrintXDpiFor(stPocPrintParam.dwXGratingPrecision, byXDpiDivisor, nXPassCount,
                                      nTemplateCombineMode)
      .factor;
}

std::uint16_t CCorvanePoc::POCGetPrintXDPI() {
  return corvane::units::PrintXDpiFor(stPocPrintParam.dwXGratingPrecision, byXDpiDivisor, nXPassCount,
                                      nTemplateCombineMode)
      .dpi;
}

std::uint32_t CCorvanePoc::POCGetCommonMultiple(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t product = static_cast<std::uint64_t>(a) * b;
  return product > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(product);
}

std::int32_t CCorvanePoc::POCXPulsetoOptic(std::int32_t pulses) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  if (Rotary(p)) return TruncToInt32(Div(Div(pulses, p.dbXMotorMMRate), kMMPerInch) * p.dwXGratingPrecision);
  return TruncToInt32(Div(pulses, p.dbXMotorGearRate));
}

std::int32_t CCorvanePoc::POCXOptictoPulse(std::int32_t raster) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  if (Rotary(p)) return TruncToInt32(Div(raster * kMMPerInch * p.dbXMotorMMRate, p.dwXGratingPrecision));
  return TruncToInt32(raster * p.dbXMotorGearRate);
}

double CCorvanePoc::POCXPulsetoMM(std::int32_t pulses) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  if (Rotary(p)) return Div(pulses, p.dbXMotorMMRate);
  return Div(POCXPulsetoOptic(pulses) * kMMPerInch, p.dwXUseGratingPrecision);
}

std::int32_t CCorvanePoc::POCXMMtoPulse(double mm) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  if (Rotary(p)) return TruncToInt32(mm * p.dbXMotorMMRate);
  return POCXOptictoPulse(POCXMMtoOptic(mm));
}

double CCorvanePoc::POCXOptictoMM(std::int32_t raster) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  return Div(raster * kMMPerInch, Rotary(p) ? p.dwXGratingPrecision : p.dwXUseGratingPrecision);
}

std::int32_t CCorvanePoc::POCXMMtoOptic(double mm) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  return TruncToInt32(mm * (Rotary(p) ? p.dwXGratingPrecision : p.dwXUseGratingPrecision) / kMMPerInch);
}

double CCorvanePoc::POCXMMtoPixel(double mm) { return mm * stPrnImageInfo.dwXDpi / kMMPerInch; }

double CCorvanePoc::POCXPixeltoMM(std::int32_t pixels) {
  return Div(pixels * kMMPerInch, stPrnImageInfo.dwXDpi);
}

std::int32_t CCorvanePoc::POCXPixeltoOptic(double pixels) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  return TruncToInt32(
      Div(pixels * (Rotary(p) ? p.dwXGratingPrecision : p.dwXUseGratingPrecision), stPrnImageInfo.dwXDpi));
}

double CCorvanePoc::POCXPixeltoPulse(double pixels) {
  const __POC_PRINT_PARAM& p = stPocPrintParam;
  if (Rotary(p)) return Div(pixels, wNozzleDPI) * kMMPerInch * p.dbXMotorMMRate;
  // Without a print-file resolution there is no distance to convert.
  if (stPrnImageInfo.dwXDpi == 0) return 0;
  return POCXMMtoPulse(pixels * kMMPerInch / stPrnImageInfo.dwXDpi);
}

double CCorvanePoc::POCYMMtoPixel(double mm) { return mm * stPrnImageInfo.dwYDpi / kMMPerInch; }

double CCorvanePoc::POCYPixeltoPulse(double pixels) {
  if (wNozzleDPI == 0) return 0;
  return POCYMMtoPulse(pixels * kMMPerInch / wNozzleDPI, 1, 0);
}

double CCorvanePoc::POCYMMtoPulse(double mm, int withAdjust, int gearSet) {
  const corvane::units::YGear gear = corvane::units::YGearPair(stPocPrintParam, gearSet);
  return withAdjust != 0 ? mm * (gear.rate + gear.adjust) : mm * gear.rate;
}

double CCorvanePoc::POCYPulsetoMM(std::int32_t pulses, int gearSet) {
  const corvane::units::YGear gear = corvane::units::YGearPair(stPocPrintParam, gearSet);
  return Div(pulses, gear.rate + gear.adjust);
}

double CCorvanePoc::POCYOptictoMM(std::int32_t raster) {
  return Div(raster * kMMPerInch, stPocPrintParam.dwYGratingPrecision);
}

double CCorvanePoc::POCYMMtoOptic(double mm) { return mm / kMMPerInch * stPocPrintParam.dwYGratingPrecision; }

double CCorvanePoc::POCZMMtoPulse(double mm) { return mm * stPocPrintParam.dbZMotorGearRate; }

double CCorvanePoc::POCZPulsetoMM(std::int32_t pulses) {
  // The repaired rate stays in the record, so the next write of the configuration stores 1.0.
  // Converters on several threads may repair it at once.
  std::atomic_ref<double> rate(stPocPrintParam.dbZMotorGearRate);
  if (rate.load() == 0) rate.store(1.0);
  return pulses / rate.load();
}
