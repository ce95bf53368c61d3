// The rules of the calibration and test prints as pure functions: the pattern file's name for the
// machine's heads and colours, and the channel layouts the patterns need on the pass processor's
// working tables. CCorvanePoc's members (test_prints.cpp, test_print_layouts.cpp) are thin glue.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/poc_print_param.h"

namespace corvane::testprint {

// The head model part of every pattern name; empty for a head type without patterns.
std::string HeadSuffix(std::uint16_t wHeadType);

// The pattern name of a print type for the machine's head type (and its horizontal origin): empty
// for a head type without patterns; nValue is the step pattern's pass count or the vertical
// between-nozzles pattern's head index.
std::string PatternName(const __POC_PRINT_PARAM& c, int nPrintType, int nValue);

// The pattern name followed by the layout part ("16u_2g_4c.prn", "16u_2g_4c_4w.prn").
std::string TestFileName(const __POC_PRINT_PARAM& c, int nPrintType, const std::string& name);

// The values a layout rewrites. The spans hold only the configured channels, so no layout writes or
// reads past them; an entry a layout names beyond them keeps its value.
struct WorkingLayout {
  std::span<std::int32_t> channels;  // the first working channel table
  std::span<std::uint16_t> parity;
  std::uint16_t colours = 0;  // colour planes per pattern line
  std::uint16_t yBase = 0;    // Y base resolution
  std::uint16_t groups = 0;   // head groups
  std::int32_t colourMode = 0;
};

// The machine settings and the configured tables a layout reads.
struct LayoutMachine {
  const __POC_PRINT_PARAM& c;
  std::span<const std::int32_t> configured;  // nColorChannel, bounded like the working table
  int printType = 0;
};

void CalibrationLayout(const LayoutMachine& m, WorkingLayout& w);
void SpecialImageLayout(const LayoutMachine& m, WorkingLayout& w);
void HeadStatusLayout(const LayoutMachine& m, WorkingLayout& w);
void BetweenNozzlesLayout(const LayoutMachine& m, WorkingLayout& w);
void SpecialHeadStatusLayout(const LayoutMachine& m, WorkingLayout& w);

// The flash passages (bit p - 1 for passage p) that let only this head spit in the leave-origin
// check; 0 for a head number outside 1 to 8, which changes no passage.
std::uint8_t LeaveOriginPassages(int nHead, bool bOneGroup);

}  // namespace corvane::testprint
