// The channel layouts of the calibration and test prints: CCorvanePoc's glue over the layout tables
// of test_print_rules.cpp. Job start has copied the configured tables into the working ones.
#include <span>

#include "drive/corvane_poc.h"
#include "drive/maintenance/test_print_rules.h"

namespace {

using corvane::testprint::LayoutMachine;
using corvane::testprint::WorkingLayout;

}  // namespace

// Runs one layout function over the job's channel state; the POCSetPrint methods below differ only
// in the function they pass. The channel arrays must exist before the spans are built on them,
// which is why EnsureJobChannelArrays comes first. Without a configured colour table the layout
// sees an empty span.
void CCorvanePoc::ApplyTestPrintLayout(TestPrintLayout pfnLayout) {
  EnsureJobChannelArrays();
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::size_t n = static_cast<std::size_t>(JobChannels());
  const LayoutMachine m{c,
                        c.nColorChannel != nullptr ? std::span<const std::int32_t>(c.nColorChannel, n)
                                                   : std::span<const std::int32_t>(),
                        static_cast<int>(stTaskParam.ptdPrintType)};
  // The channel and parity spans write straight into the job's arrays, while the other four values
  // are handed over here and must be stored back after the call. A new scalar in WorkingLayout
  // needs both steps.
  WorkingLayout w{std::span(pChannelOrder.get(), n),
                  std::span(pwColorParity.get(), n),
                  wColorChannelNum,
                  wNozzleDPI,
                  wHeadsPerColor,
                  nJobColorMode};
  pfnLayout(m, w);
  wColorChannelNum = w.colours;
  wNozzleDPI = w.yBase;
  wHeadsPerColor = w.groups;
  nJobColorMode = w.colourMode;
}

void CCorvanePoc::POCSetPrintCalibrationParam() {
  ApplyTestPrintLayout(corvane::testprint::CalibrationLayout);
}

void CCorvanePoc::POCSetPrintSpecialImage() { ApplyTestPrintLayout(corvane::testprint::SpecialImageLayout); }

void CCorvanePoc::POCSetPrintHeadStatusParam() { ApplyTestPrintLayout(corvane::testprint::HeadStatusLayout); }

void CCorvanePoc::POCSetPrintBetweenNozzlesVerticalCalibration() {
  ApplyTestPrintLayout(corvane::testprint::BetweenNozzlesLayout);
}

void CCorvanePoc::POCSetPrintSpecialHeadStatus() {
  ApplyTestPrintLayout(corvane::testprint::SpecialHeadStatusLayout);
}
