// The pass geometry as pure functions of the job values: how many image lines a pass advances and how
// it splits into parts, how wide and how many bytes a pass row is, how large the pass buffer is, how
// far the media moves per pass, where the carriage run and the printed stretch lie, how the start line
// moves from pass to pass, which inks a white-ink layer step keeps, and the 1-bit to 2-bit widening.
// CCorvanePoc's POCCalculate... members (pass_geometry.cpp) fill a GeometryJob from the job set-up
// and call these; the tests drive them as tables with simple units.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane::job {

// The unit conversions of the print-drive object the geometry needs.
class GeometryUnits {
 public:
  virtual double XPixelToMM(std::int32_t pixels) const = 0;
  virtual std::int32_t XMMToOptic(double mm) const = 0;
  virtual std::int32_t XPixelToOptic(double pixels) const = 0;
  virtual double XPixelToPulse(double pixels) const = 0;
  virtual double YPixelToPulse(double pixels) const = 0;
  virtual double XMMToPixel(double mm) const = 0;

 protected:
  ~GeometryUnits() = default;
};

struct GeometryJob {
  // The print file.
  std::uint32_t xDpi = 0, imageWidth = 0, sourceBits = 0;
  // The heads: head type word, nozzle rows of one head channel, rows of one head that print, head
  // groups, channels per group, rows given up by the nozzle adjustment.
  int headType = 0;
  std::uint32_t rowsPerHead = 0, rowsInUse = 0, headGroups = 0, channelsPerGroup = 0, adjustRows = 0;
  // Vertical interleave I, pass divisor P, passes per band.
  int I = 1, P = 1, passMode = 1;
  bool wholeBand = false;
  bool feathering = false;
  int featherLines = 0;
  int dataMode = 0;  // 1 or 2 two parts, 4 four parts, else one
  bool doubleHeadMerge = false;
  bool horCombin = false;
  std::uint32_t grating = 0;  // dwXGratingPrecision
  int colorBarSides = 0, colorBarWidth = 0, colorBarGap = 0, colorBarColours = 0;
  int flashTankMode = 0;
  double xStartMM = 0, acceMM = 0;
  int machineType = 0, printType = 0;
  double stepOffsetPixels = 0;        // fPassStepOffset at index passMode
  std::int32_t stepOffsetPulses = 0;  // nPassStepOffset at index passMode
  // The source width.
  bool regional = false;
  std::uint32_t realLeft = 0, realRight = 0;
  int widthLimitMM = 0;  // the width limit, when set-up cut the image to it
  int xPrintNum = 1;
  double xPrintSpaceMM = 0;
  bool rightTile = false;  // multiple seamless feathering with a right tile
  int rightTilePixels = 0;
  bool verSeamless = false;  // vertical seamless feathering of machine type 17
  int verSeamlessColumns = 0;
  // The channel groups of the pass buffer, in its order, and what the white-ink rules read.
  std::uint32_t colourBlocks = 0, whiteBlocks = 0, varnishBlocks = 0, kind11Blocks = 0, kind12Blocks = 0,
                kind13Blocks = 0;
  bool whitePresent = false, varnishPresent = false, whiteIndentation = false;
  const std::vector<std::vector<std::int32_t>>* plan = nullptr;  // the layer plan, per step its flags
  std::int64_t totalPasses = 0, passCounts = 0, passesConsumed = 0;
};

// Bytes of a row of pixels at bits per pixel, padded to 4 bytes.
std::uint32_t PaddedRowBytes(std::uint64_t pixels, std::uint64_t bits);
// The head types whose one-bit files are widened to two-bit dots.
bool WidensDots(int headType);

struct HorCombin {
  std::uint32_t combin = 1, passDivisor = 1;
  int divisorOverride = 0;
};
HorCombin CalculateHorCombin(const GeometryJob& j, int divisorOverride);

struct PrintDataLines {
  int stepLines = 0, featherLines = 0;
  std::uint32_t passLines = 0, nozzleRows = 0;
  int partLines[4] = {}, partStep[4] = {}, partFeatherLines[4] = {};
  std::uint32_t partPassLines[4] = {};
  int firstPartStep = 0, lastPartStep = 0;
};
PrintDataLines CalculatePrintDataLine(const GeometryJob& j, std::uint32_t passDivisor);
int PartCount(const GeometryJob& j);  // 1, 2 or 4

struct RowGeometry {
  std::uint32_t width = 0, rowBytes = 0, passSize = 0;
  int nozzleRows = 0;
};
RowGeometry CalculateSourceWidth(const GeometryJob& j, const GeometryUnits& u);
RowGeometry CalculatePartColorInfo(const GeometryJob& j, int dotBits, std::uint32_t width);
RowGeometry CalculateColorBarInfo(const GeometryJob& j, int dotBits, std::uint32_t widthWithoutBar,
                                  std::uint32_t multiple, int nozzleRows, std::uint32_t width);
bool NeedsBitBuffer(const GeometryJob& j, int dotBits);

double CalculateSetpBase(const GeometryJob& j, int baseStep, const GeometryUnits& u);

struct PrintEdge {
  double runWidthMM = 0, startMM = 0, end = 0;
  std::uint32_t dataStart = 0, dataEnd = 0;
};
PrintEdge CalculatePrintEdge(const GeometryJob& j, std::uint32_t widthPixels, std::uint32_t fcbEdgeBegin,
                             std::uint32_t fcbStartPos, std::uint32_t fcbBackPrintEndPos,
                             std::uint32_t fcbBackPrintEdgeBegin, const GeometryUnits& u);

// Where a pass starts reading and how many blank lead-in lines it carries, whole and per part.
struct StartLine {
  std::uint32_t leadIn = 0, readLine = 0;
  std::int64_t partLeadIn[4] = {};
  std::uint32_t partReadLine[4] = {};
};
StartLine CalculateStartLine(std::uint32_t passLines, int featherLines, const int (&partLines)[4],
                             const int (&partCount)[4]);
int CalculateVerInterpolationNum(const GeometryJob& j, int passCount, int interpolation);

struct StartLineMode {
  int mode = 0;              // 0 advance, 1 first cycle (the lead-in shrinks), 2 leave it
  bool planMissing = false;  // the plan index lay outside the plan (treated as no entry)
};
StartLineMode IsUpdataStartLineMode(const GeometryJob& j, int whiteOn, int repeatMode, int layerRuns,
                                    int whiteRepeat, int varnishRepeat, int subBlock, int planIndex,
                                    int stepIndex);
void UpdataStartLine(const GeometryJob& j, int mode, int stepLines, const int (&partStep)[4], StartLine& s);

struct InkMarks {
  bool colour = false, white = false, varnish = false;
  std::uint32_t bits = 0;    // 1 colour or white, 2 varnish
  bool planMissing = false;  // no plan entry at the position: every ink kept
};
// Clears the channel blocks (rows x rowBytes bytes each) of the groups the plan entry at position
// does not print and marks the others.
InkMarks ClearNoPrintData(const GeometryJob& j, int position, std::uint8_t* pass, std::uint32_t rowBytes,
                          std::uint32_t rows);

}  // namespace corvane::job
