// The printer object's unit conversions: the documented cases, the rotary machine's X, the print X
// resolution table, overrides seen by the composite conversions, and divisors left at 0.
#include "drive/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane_fixture.h"

namespace corvanetest {
namespace {

// The gear rates, grating precision and resolutions set along the way stay in force for the later
// expectations, so the order of the assignments matters.
TEST_F(CorvaneTest, ConversionCases) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& p = poc.stPocPrintParam;
  p.dwXUseGratingPrecision = 720;
  EXPECT_EQ(poc.POCXMMtoOptic(-0.3), -8);  // -8.5 truncated toward zero
  p.dbXMotorGearRate = 2.5;
  // 3 * 2.5 = 7.5 and, on the way back, 7 / 2.5 = 2.8 both lose their fraction, so a round trip
  // through pulses does not restore the raster count.
  EXPECT_EQ(poc.POCXOptictoPulse(3), 7);
  EXPECT_EQ(poc.POCXPulsetoOptic(7), 2);
  // The millimetres come from the truncated raster count 2, not from 7 / 2.5 directly.
  EXPECT_DOUBLE_EQ(poc.POCXPulsetoMM(7), 2 * 25.4 / 720);
  EXPECT_EQ(poc.POCXMMtoPulse(25.4), 1800);
  EXPECT_DOUBLE_EQ(poc.POCXOptictoMM(1440), 50.8);

  p.dbYMotorGearRate = 100;
  p.dbYAdjustMotorGearRate = 0.5;
  p.dbYMotorGearRate2 = 200;
  p.dbYAdjustMotorGearRate2 = 1;
  // The second argument adds the adjustment rate to the gear rate: 10 * 100 = 1000 without it, 10
  // * (100 + 0.5) = 1005 with it. The way back from pulses takes no such flag and divides by the
  // adjusted 100.5.
  EXPECT_DOUBLE_EQ(poc.POCYMMtoPulse(10, 0, 0), 1000);
  EXPECT_DOUBLE_EQ(poc.POCYMMtoPulse(10, 1, 0), 1005);
  EXPECT_DOUBLE_EQ(poc.POCYPulsetoMM(1005, 0), 10);
  EXPECT_DOUBLE_EQ(poc.POCYMMtoPulse(10, 0, 2), 2000);
  // The bottle machine in its second set-up uses the second pair unless gear set 1 forces the first.
  p.nSpecialPrinterType = kBottleMachine2;
  p.stSignalPrintParam9.nCurSpecialPrinterMode = 1;
  EXPECT_DOUBLE_EQ(poc.POCYMMtoPulse(10, 0, 0), 2000);
  EXPECT_DOUBLE_EQ(poc.POCYMMtoPulse(10, 0, 1), 1000);
  EXPECT_DOUBLE_EQ(poc.POCYPulsetoMM(2010, 0), 10);
  // Back to the ordinary machine, since the pixel conversion at the end expects the first gear
  // pair.
  p.nSpecialPrinterType = 0;

  p.dwYGratingPrecision = 720;
  EXPECT_DOUBLE_EQ(poc.POCYOptictoMM(720), 25.4);
  EXPECT_DOUBLE_EQ(poc.POCYMMtoOptic(25.4), 720);
  // A Z rate of 0 is replaced by 1.0 in the record itself, so pulses and millimetres become equal.
  // The X and Y conversions answer a zero divisor with 0 instead.
  p.dbZMotorGearRate = 0;
  EXPECT_DOUBLE_EQ(poc.POCZPulsetoMM(123), 123);
  EXPECT_EQ(p.dbZMotorGearRate, 1.0);
  p.dbZMotorGearRate = 4;
  EXPECT_DOUBLE_EQ(poc.POCZMMtoPulse(2.5), 10);
  // The result is the plain product, not the least common multiple, which would be 12.
  EXPECT_EQ(poc.POCGetCommonMultiple(4, 6), 24u);

  poc.stPrnImageInfo.dwXDpi = 720;
  poc.stPrnImageInfo.dwYDpi = 360;
  EXPECT_DOUBLE_EQ(poc.POCXMMtoPixel(25.4), 720);
  EXPECT_DOUBLE_EQ(poc.POCXPixeltoMM(360), 12.7);
  EXPECT_EQ(poc.POCXPixeltoOptic(360), 360);
  EXPECT_DOUBLE_EQ(poc.POCXPixeltoPulse(720), 1800);
  EXPECT_DOUBLE_EQ(poc.POCYMMtoPixel(25.4), 360);
  // Y pixels are converted to pulses by the nozzle resolution: 360 / 360 inch is 25.4 mm, times
  // the adjusted rate 100.5.
  poc.wNozzleDPI = 360;
  EXPECT_DOUBLE_EQ(poc.POCYPixeltoPulse(360), 25.4 * 100.5);
}

TEST_F(CorvaneTest, RotaryMachineConvertsXThroughPulsesPerMM) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& p = poc.stPocPrintParam;
  p.nSpecialPrinterType = kRotaryMachine;
  p.dbXMotorMMRate = 10;
  p.dwXGratingPrecision = 720;
  p.dwXUseGratingPrecision = 1440;  // not used by the rotary machine
  p.dbXMotorGearRate = 3;
  // 2540 pulses / 10 per mm = 254 mm = 10 inches, times 720 = 7200. The gear rate of 3 plays no
  // part.
  EXPECT_EQ(poc.POCXPulsetoOptic(2540), 7200);
  EXPECT_EQ(poc.POCXOptictoPulse(720), 254);
  // Pulses go straight to millimetres here, so the half survives; there is no detour through a
  // whole raster count.
  EXPECT_DOUBLE_EQ(poc.POCXPulsetoMM(105), 10.5);
  EXPECT_EQ(poc.POCXMMtoPulse(1.57), 15);
  EXPECT_DOUBLE_EQ(poc.POCXOptictoMM(720), 25.4);
  EXPECT_EQ(poc.POCXMMtoOptic(25.4), 720);
  poc.stPrnImageInfo.dwXDpi = 360;
  EXPECT_EQ(poc.POCXPixeltoOptic(360), 720);
  poc.wNozzleDPI = 360;
  EXPECT_DOUBLE_EQ(poc.POCXPixeltoPulse(180), 0.5 * 25.4 * 10);  // not truncated
}

// Resolution and combine factor are both checked for each row, because neither follows from the
// other: their product is the grating precision 1440 except for divisor 2, 2 passes, combine 1,
// where 360 * 2 = 720. Three passes leave the full 1440 undivided.
TEST_F(CorvaneTest, PrintXResolutionTable) {
  struct Case {
    int divisor, passes, combine;
    std::uint16_t dpi, factor;
  };
  const std::uint32_t g = 1440;
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.dwXGratingPrecision = g;
  for (const Case& c : std::vector<Case>{{1, 2, 1, 1440, 1},
                                         {1, 2, 0, 720, 2},
                                         {1, 4, 2, 720, 2},
                                         {1, 4, 0, 360, 4},
                                         {1, 3, 0, 1440, 1},
                                         {2, 2, 1, 360, 2},
                                         {2, 2, 0, 360, 4},
                                         {2, 4, 0, 720, 2},
                                         {4, 2, 1, 360, 4},
                                         {4, 1, 0, 360, 4}}) {
    poc.byXDpiDivisor = static_cast<std::uint8_t>(c.divisor);
    poc.nXPassCount = c.passes;
    poc.nTemplateCombineMode = c.combine;
    EXPECT_EQ(poc.POCGetPrintXDPI(), c.dpi) << c.divisor << "/" << c.passes << "/" << c.combine;
    EXPECT_EQ(poc.POCGetHorCombinPrintXDPI(), c.factor) << c.divisor << "/" << c.passes << "/" << c.combine;
  }
}

// Overrides of the parts, seen through the composites and through the interface the pass data
// library holds.
class OverridingPoc : public CCorvanePoc {
 public:
  // These overrides return values the real formulas would not give for the inputs used below, so a
  // result shows which part was called. Adding 1 or the adjustment flag also reveals what was
  // passed in.
  std::int32_t POCXPulsetoOptic(std::int32_t) override { return 100; }
  std::int32_t POCXMMtoOptic(double) override { return 1000; }
  std::int32_t POCXOptictoPulse(std::int32_t raster) override { return raster + 1; }
  std::int32_t POCXMMtoPulse(double) override { return 77; }
  double POCYMMtoPulse(double mm, int withAdjust, int) override { return mm + withAdjust; }
};

TEST_F(CorvaneTest, CompositesCallTheirPartsThroughTheInterface) {
  OverridingPoc poc;
  poc.stPocPrintParam.dwXUseGratingPrecision = 254;
  poc.stPrnImageInfo.dwXDpi = 360;
  poc.wNozzleDPI = 254;
  // Calls through the base reference are dispatched virtually, as for a caller that knows only the
  // interface.
  CBasicPrintVirtual& driver = poc;
  EXPECT_DOUBLE_EQ(driver.POCXPulsetoMM(5), 100 * 25.4 / 254);  // slot 4
  EXPECT_DOUBLE_EQ(poc.POCXPixeltoPulse(360), 77);              // slot 8
  EXPECT_DOUBLE_EQ(driver.POCYPixeltoPulse(254), 25.4 + 1);     // slot 14 with the adjustment
  // The qualified name runs the base body despite the override, yet the parts it calls are still
  // the overridden ones: 1000 from millimetres to raster, then 1000 + 1.
  EXPECT_EQ(poc.CCorvanePoc::POCXMMtoPulse(3), 1001);           // slots 9 then 7
}

TEST_F(CorvaneTest, ZeroDivisorsGiveZeroAndResultsStayWithin32Bits) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& p = poc.stPocPrintParam;
  p.dbXMotorGearRate = 0;
  p.dwXUseGratingPrecision = 0;
  p.dwYGratingPrecision = 0;
  p.dbYMotorGearRate = 0;
  // The Y divisor is the sum of rate and adjustment, so both must be 0 to reach the zero case.
  p.dbYAdjustMotorGearRate = 0;
  poc.stPrnImageInfo.dwXDpi = 0;
  poc.wNozzleDPI = 0;
  EXPECT_EQ(poc.POCXPulsetoOptic(1000), 0);
  EXPECT_EQ(poc.POCXPulsetoMM(1000), 0);
  EXPECT_EQ(poc.POCXOptictoMM(1000), 0);
  EXPECT_EQ(poc.POCXPixeltoMM(1000), 0);
  EXPECT_EQ(poc.POCXPixeltoOptic(1000), 0);
  EXPECT_EQ(poc.POCXPixeltoPulse(1000), 0);
  EXPECT_EQ(poc.POCYPixeltoPulse(1000), 0);
  EXPECT_EQ(poc.POCYPulsetoMM(1000, 0), 0);
  EXPECT_EQ(poc.POCYOptictoMM(1000), 0);
  // The rotary machine divides by its own pair of fields, so its zero cases need a separate round.
  p.nSpecialPrinterType = kRotaryMachine;
  p.dbXMotorMMRate = 0;
  p.dwXGratingPrecision = 0;
  EXPECT_EQ(poc.POCXPulsetoOptic(1000), 0);
  EXPECT_EQ(poc.POCXOptictoPulse(1000), 0);
  EXPECT_EQ(poc.POCXPulsetoMM(1000), 0);
  EXPECT_EQ(poc.POCXPixeltoPulse(1000), 0);
  p.nSpecialPrinterType = 0;

  p.dwXUseGratingPrecision = 720;
  p.dbXMotorGearRate = 3.5;
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max(),
                 kMin = std::numeric_limits<std::int32_t>::min();
  // About 2.8e13 raster steps do not fit, and converting such a double to a 32-bit integer is
  // undefined in C++, so the result is held at the nearest limit. NaN has no nearest limit and
  // gives 0.
  EXPECT_EQ(poc.POCXMMtoOptic(1e12), kMax);
  EXPECT_EQ(poc.POCXMMtoOptic(-1e12), kMin);
  EXPECT_EQ(poc.POCXMMtoOptic(std::nan("")), 0);
  EXPECT_EQ(poc.POCXOptictoPulse(kMax), kMax);
  EXPECT_EQ(poc.POCXMMtoPulse(1e9), kMax);
  // The product is 2^32, one more than 32 unsigned bits hold; wrapping would give 0.
  EXPECT_EQ(poc.POCGetCommonMultiple(0x10000, 0x10000), 0xFFFFFFFFu);
  p.dwXGratingPrecision = 0x100000;  // beyond 16 bits
  poc.byXDpiDivisor = 1;
  poc.nXPassCount = 1;
  // The resolution is returned in 16 bits, where cutting off the upper bits of 0x100000 would
  // leave 0.
  EXPECT_EQ(poc.POCGetPrintXDPI(), 0xFFFF);
}

}  // namespace
}  // namespace corvanetest
