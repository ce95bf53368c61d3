// The rules behind the unit conversions of the print-drive object, as pure functions: the guarded
// arithmetic every conversion uses, the print X resolution table and the Y gear pair choice.
#pragma once

#include <cstdint>

#include "common/poc_print_param.h"

namespace corvane::units {

inline constexpr double kMMPerInch = 25.4;

// Truncates toward zero into 32 bits: NaN gives 0, anything beyond the range its nearest bound.
std::int32_t TruncToInt32(double v);
// num / den; 0 when den is 0 (a divisor the configuration or the print file left at 0).
double Div(double num, double den);

// The X resolution a job prints at and its horizontal head-combination factor, from the X grating
// resolution, the print file's divisor of it (1, 2 or 4; other values count as 1), the job's X
// sub-passes and its head-combination mode.
struct PrintXDpi {
  std::uint16_t dpi;
  std::uint16_t factor;
};
PrintXDpi PrintXDpiFor(std::uint32_t dwXGratingPrecision, int byXDpiDivisor, int nXPassCount,
                       int nTemplateCombineMode);

// The Y gear pair: the first by default, the second on the bottle machines (types 9 and 14) in their
// second set-up; gear set 1 forces the first, 2 the second.
struct YGear {
  double rate;
  double adjust;
};
YGear YGearPair(const __POC_PRINT_PARAM& p, int gearSet);

}  // namespace corvane::units
