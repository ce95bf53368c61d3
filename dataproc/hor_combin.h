// Horizontal head combination: whether the passes of a band are interleaved in X, and how far each
// pass is shifted, in raster units for the carriage and in data columns for the pass data. Pure
// functions of the job values, so that every case can be checked from a table; the data-processing
// object fills HorCombinJob from its members and the machine configuration.
#pragma once

#include <cstdint>

namespace dataproc {

struct HorCombinJob {
  std::uint32_t xDpi = 0;              // the print file's X resolution
  std::uint32_t gratingPrecision = 0;  // dwXGratingPrecision
  int xPassCount = 0;                  // nXPassCount
  int templateCombineMode = 0;         // nTemplateCombineMode
  int originPos = 0;                   // nPrinterOriginPos (non-zero: origin on the far side)
  int passCounts = 0;                  // nPassCounts
  int printDirection = 0;              // nPrintDirection (2: both ways)
  int headRowMode = 0;                 // nHeadRowMode
  int doubleHeadMerge = 0;             // bDoubleHeadMerge
  int combinCode = 0;                  // POCGetHorCombinPrintXDPI: 1, 2 or 4
};

int HorCombinEnable(const HorCombinJob& job);
int HorCombinOpticOffset(const HorCombinJob& job, int bForward, int phase, std::uint32_t passIndex);
int HorCombinDataOffset(const HorCombinJob& job, int bForward, int phase);
// The grating resolution for resolution code 1, half of it for 2, a quarter for 4; 0 otherwise.
int XDpiSnToXDpiValue(std::uint32_t gratingPrecision, int code);

}  // namespace dataproc
