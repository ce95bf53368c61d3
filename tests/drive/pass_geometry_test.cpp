// The pass geometry: the rules as tables over simple unit conversions, and the members that act on
// pass data (the ink clearing and the 1-bit to 2-bit widening) through the printer object.
#include "drive/job/pass_geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corvane_fixture.h"
#include "support/temp_program_folder.h"

namespace {

namespace job = corvane::job;
using job::GeometryJob;

// A pixel is 0.1 mm, a millimetre 4 grating steps; X pulses are 2 per pixel, Y pulses 3.
class Units final : public job::GeometryUnits {
 public:
  // The factors differ between conversions, so a result shows which one was used. They also agree
  // with each other: 10 pixels are 1 mm and 4 grating steps, hence 0.4 steps per pixel.
  double XPixelToMM(std::int32_t p) const override { return p / 10.0; }
  std::int32_t XMMToOptic(double mm) const override { return static_cast<std::int32_t>(mm * 4); }
  std::int32_t XPixelToOptic(double p) const override { return static_cast<std::int32_t>(p * 0.4); }
  double XPixelToPulse(double p) const override { return 2 * p; }
  double YPixelToPulse(double p) const override { return 3 * p; }
  double XMMToPixel(double mm) const override { return mm * 10; }
};

// Two head groups of 180 rows, all in use.
GeometryJob Heads(int I, int P) {
  // Gives 2 * 180 = 360 usable rows, the number behind most of the expected values. passMode is
  // the product of the two arguments, so Heads(1, 4) and Heads(2, 2) both give 4.
  GeometryJob j;
  j.rowsPerHead = j.rowsInUse = 180;
  j.headGroups = 2;
  j.channelsPerGroup = 4;
  j.I = I;
  j.P = P;
  j.passMode = I * P;
  return j;
}

TEST(PassGeometry, LinesOfAPassByPartsAndFeathering) {
  // A job and the lines expected from it. The three vectors have one entry per part, and first and
  // last are the steps of the first and last part.
  struct Row {
    const char* what;
    GeometryJob j;
    int step, feather;
    std::uint32_t passLines;
    std::vector<int> partLines, partStep, partFeather;
    int first, last;
  };
  // Takes the job by value and hands back the changed copy, so a row can alter one setting without
  // a named variable. Worked values: feathering 20 gives (360 - 20) / 4 = 85 and 85 + 20 = 105;
  // adjust rows 10 gives 350 / 4 = 87, and the pass then has 4 * 87 = 348 lines. With two halves
  // and feathering, each half gives (180 - 20) / 4 = 40 and 40 + 20 = 60.
  auto with = [](GeometryJob j, auto change) {
    change(j);
    return j;
  };
  // clang-format off
  const Row rows[] = {
      {"P = I = 1: the step is the usable rows", Heads(1, 1), 360, 360, 360,
       {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 360, 360},
      {"I = 2, P = 2", Heads(2, 2), 90, 90, 360,
       {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 90, 90},
      {"rows left over", with(Heads(2, 2), [](GeometryJob& j) { j.rowsInUse = 181; }), 90, 90, 360,
       {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 90, 90},
      {"adjust rows", with(Heads(1, 4), [](GeometryJob& j) { j.adjustRows = 10; }), 87, 87, 348,
       {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 87, 87},
      {"feathering", with(Heads(1, 4), [](GeometryJob& j) { j.feathering = true, j.featherLines = 20; }),
       85, 105, 360, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 85, 85},
      {"feathering, whole band",
       with(Heads(1, 4), [](GeometryJob& j) { j.feathering = true, j.featherLines = 20, j.wholeBand = true; }),
       340, 360, 360, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 340, 340},
      {"data mode 2: two halves", with(Heads(1, 4), [](GeometryJob& j) { j.dataMode = 2; }), 90, 90, 360,
       {180, 180, 0, 0}, {45, 45, 0, 0}, {45, 45, 0, 0}, 45, 45},
      {"data mode 4: four halves", with(Heads(1, 4), [](GeometryJob& j) { j.dataMode = 4; }), 90, 90, 360,
       {180, 180, 180, 180}, {45, 45, 45, 45}, {45, 45, 45, 45}, 45, 45},
      {"data mode 2, feathering",
       with(Heads(1, 4), [](GeometryJob& j) { j.dataMode = 2, j.feathering = true, j.featherLines = 20; }),
       90, 90, 360, {180, 180, 0, 0}, {40, 40, 0, 0}, {60, 60, 0, 0}, 40, 40},
      {"data mode 1 merged: one part",
       with(Heads(1, 4), [](GeometryJob& j) { j.dataMode = 1, j.doubleHeadMerge = true; }), 90, 90, 360,
       {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 90, 90},
      {"data mode 3: one part", with(Heads(1, 4), [](GeometryJob& j) { j.dataMode = 3; }), 90, 90, 360,
       {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 90, 90},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const job::PrintDataLines d = job::CalculatePrintDataLine(r.j, static_cast<std::uint32_t>(r.j.P));
    EXPECT_EQ(d.stepLines, r.step);
    EXPECT_EQ(d.featherLines, r.feather);
    EXPECT_EQ(d.passLines, r.passLines);
    // Stays 360 even with 181 rows in use or with adjust rows, so it is not the number to take for
    // the lines of a pass.
    EXPECT_EQ(d.nozzleRows, 360u);
    // All four entries are compared, so the parts a mode does not use must be 0 and not left over.
    EXPECT_EQ(std::vector<int>(d.partLines, d.partLines + 4), r.partLines);
    EXPECT_EQ(std::vector<int>(d.partStep, d.partStep + 4), r.partStep);
    EXPECT_EQ(std::vector<int>(d.partFeatherLines, d.partFeatherLines + 4), r.partFeather);
    // Without parts both equal the step of the whole pass. With parts they are part steps, for
    // example 45, while stepLines stays at 90.
    EXPECT_EQ(d.firstPartStep, r.first);
    EXPECT_EQ(d.lastPartStep, r.last);
  }
}

TEST(PassGeometry, HorizontalCombination) {
  struct Row {
    bool on;
    std::uint32_t x, grating;
    int P;
    std::uint32_t combin;
    int override_;
  };
  // The last column is the divisor override after the call. The 7 passed in stays unless the
  // combination sets its own, as it does with 4 passes at 720 on a grating of 720 or 1440. 540 on
  // 720 gives no combination, and 360 on 720 with 6 passes gives 3.
  const Row rows[] = {
      {false, 720, 720, 4, 1, 7},  {true, 720, 720, 2, 2, 7}, {true, 720, 720, 4, 2, 2},
      {true, 1440, 1440, 4, 2, 7}, {true, 360, 720, 6, 3, 7}, {true, 540, 720, 4, 1, 7},
      {true, 720, 1440, 4, 2, 2},  // 720 is half the grating
  };
  for (const Row& r : rows) {
    GeometryJob j = Heads(1, r.P);
    j.horCombin = r.on;
    j.xDpi = r.x;
    j.grating = r.grating;
    const job::HorCombin h = job::CalculateHorCombin(j, 7);
    EXPECT_EQ(h.combin, r.combin) << r.x << " " << r.grating << " " << r.P;
    // The divisor follows the pass count in each row, whether the combination is on or off.
    EXPECT_EQ(h.passDivisor, static_cast<std::uint32_t>(r.P));
    EXPECT_EQ(h.divisorOverride, r.override_) << r.x << " " << r.grating << " " << r.P;
  }
}

TEST(PassGeometry, WidthsRowBytesAndPassSize) {
  const Units u;
  // One way of arriving at the source width. The change is applied to a job 1000 pixels wide at
  // 720 dpi with one bit per pixel.
  struct Source {
    const char* what;
    void (*change)(GeometryJob&);
    std::uint32_t width;
  };
  // Crossed edges give 0; 100 - 600 in unsigned arithmetic would be a width of over four thousand
  // million. The limit of 254 mm is 10 inches, so 7200 pixels at 720 dpi. Three copies have two
  // gaps of 5 mm, each 50 pixels: 3000 + 100 = 3100.
  const Source sources[] = {
      {"image", [](GeometryJob&) {}, 1000},
      {"regional", [](GeometryJob& j) { j.regional = true, j.realLeft = 100, j.realRight = 600; }, 500},
      {"regional, edges crossed",
       [](GeometryJob& j) { j.regional = true, j.realLeft = 600, j.realRight = 100; }, 0},
      {"width limit", [](GeometryJob& j) { j.widthLimitMM = 254, j.xDpi = 720; }, 7200},
      // 4629 mm at 2880 dpi: 524862.9... tenths with 25.4, 524863.0... with 25.4 in single precision.
      {"width limit, single-precision inch", [](GeometryJob& j) { j.widthLimitMM = 4629, j.xDpi = 2880; },
       524863},
      {"copies across", [](GeometryJob& j) { j.xPrintNum = 3, j.xPrintSpaceMM = 5; }, 3100},
      {"right tile", [](GeometryJob& j) { j.rightTile = true, j.rightTilePixels = 37; }, 1037},
      {"vertical seamless", [](GeometryJob& j) { j.verSeamless = true, j.verSeamlessColumns = 12; }, 1012},
  };
  for (const Source& s : sources) {
    GeometryJob j = Heads(1, 4);
    j.imageWidth = 1000;
    j.xDpi = 720;
    j.sourceBits = 1;
    s.change(j);
    const job::RowGeometry g = job::CalculateSourceWidth(j, u);
    EXPECT_EQ(g.width, s.width) << s.what;
    // Rows are padded to whole 32-bit words: 1000 one-bit pixels need 31.25 words, so 32 words or
    // 128 bytes.
    EXPECT_EQ(g.rowBytes, (s.width + 31) / 32 * 4) << s.what;
  }
  // 1000 pixels of 2 bits are 2000 bits, or 62.5 words, so 63 words and 252 bytes. 1001 one-bit
  // pixels still fit in the 32 words that 1000 need.
  EXPECT_EQ(job::PaddedRowBytes(1000, 2), 252u);
  EXPECT_EQ(job::PaddedRowBytes(1001, 1), 128u);

  const GeometryJob heads = Heads(1, 4);
  const job::RowGeometry part = job::CalculatePartColorInfo(heads, 2, 1000);
  EXPECT_EQ(part.nozzleRows, 360);
  EXPECT_EQ(part.rowBytes, 252u);
  // Channels times bytes per row times rows: 4 * 252 * 360 = 362880 bytes for the pass.
  EXPECT_EQ(part.passSize, 4u * 252u * 360u);

  // Bars of 10 pixels per colour, 4 colours, 5 pixels from the image; width multiple 16; the width
  // passed in is 1003 and without the bar 1000.
  struct Bar {
    int sides;
    std::uint32_t width;
  };
  // A bar takes 4 * 10 + 5 = 45 pixels per side. Sides 3 is both: 1003 + 90 = 1093, rounded up to
  // a multiple of 16 gives 1104. Sides 1 or 2 is one bar: 1048 becomes 1056. Values 0 and 4 add no
  // bar, and the width 1000 becomes 1008.
  for (const Bar b : {Bar{3, 1104}, Bar{1, 1056}, Bar{2, 1056}, Bar{4, 1008}, Bar{0, 1008}}) {
    GeometryJob j = Heads(1, 4);
    j.colorBarSides = b.sides;
    j.colorBarWidth = 10;
    j.colorBarColours = 4;
    j.colorBarGap = 5;
    const job::RowGeometry g = job::CalculateColorBarInfo(j, 2, 1000, 16, 360, 1003);
    EXPECT_EQ(g.width, b.width) << b.sides;
    // The row is padded after the width has been rounded: 1104 pixels of 2 bits are 2208 bits,
    // exactly 69 words or 276 bytes.
    EXPECT_EQ(g.rowBytes, (2 * b.width + 31) / 32 * 4) << b.sides;
    EXPECT_EQ(g.passSize, 4 * g.rowBytes * 360) << b.sides;
  }
}

TEST(PassGeometry, StepAlongTheMedia) {
  const Units u;
  struct Row {
    const char* what;
    void (*change)(GeometryJob&);
    double pulses;
  };
  // The step is (rows / passes + 0.5) * pulses per pixel + 7. Feathering takes its 20 lines off
  // first, (360 - 20) / 4 = 85, but not for print type 1. The whole band is not divided by the
  // passes, and machine type 17 uses the 2 pulses of X in place of the 3 of Y.
  const Row rows[] = {
      {"per pass", [](GeometryJob&) {}, 3 * 90.5 + 7},
      {"feathering", [](GeometryJob& j) { j.feathering = true; }, 3 * 85.5 + 7},
      {"feathering, test print", [](GeometryJob& j) { j.feathering = true, j.printType = 1; }, 3 * 90.5 + 7},
      {"whole band, feathering", [](GeometryJob& j) { j.feathering = true, j.wholeBand = true; },
       3 * 340.5 + 7},
      {"one pass per band", [](GeometryJob& j) { j.passMode = 1; }, 3 * 360.5 + 7},
      {"machine type 17: along X", [](GeometryJob& j) { j.machineType = 17; }, 2 * 90.5 + 7},
  };
  for (const Row& r : rows) {
    GeometryJob j = Heads(1, 4);
    j.featherLines = 20;
    // The pixel offset is added before the conversion and the pulse offset after it. Per pass that
    // is 3 * 90.5 + 7 = 278.5; adding both after the conversion would give 277.5.
    j.stepOffsetPixels = 0.5;
    j.stepOffsetPulses = 7;
    r.change(j);
    EXPECT_DOUBLE_EQ(job::CalculateSetpBase(j, 360, u), r.pulses) << r.what;
  }
}

TEST(PassGeometry, PrintEdgeByMachineAndFlashTankMode) {
  const Units u;
  // run, start and end belong to the carriage move, dataStart and dataEnd to the image on the
  // grating.
  struct Row {
    const char* what;
    int machine, flash;
    double run, start, end;
    std::uint32_t dataStart, dataEnd;
  };
  // 1000 pixels (100 mm), run-up 20 mm, X start 30 mm; FCB edge 40, start 15, back end 900, back edge 800.
  const Row rows[] = {
      {"plain", 0, 0, 140, 30, 170, 200, 599},
      {"machine type 17", 17, 0, 140, 30, 170, 120, 519},
      {"flash-tank mode 1", 0, 1, 120, 15, 160, 160, 559},
      {"flash-tank mode 2: the end on the grating", 0, 2, 120, 30, 3600, 200, 3200},
  };
  for (const Row& r : rows) {
    GeometryJob j = Heads(1, 4);
    j.machineType = r.machine;
    j.flashTankMode = r.flash;
    j.acceMM = 20;
    j.xStartMM = 30;
    const job::PrintEdge e = job::CalculatePrintEdge(j, 1000, 40, 15, 900, 800, u);
    EXPECT_EQ(e.runWidthMM, r.run) << r.what;
    EXPECT_EQ(e.startMM, r.start) << r.what;
    // In flash-tank mode 2 the end is in grating steps, in the other rows in millimetres; a caller
    // has to know the mode before using it.
    EXPECT_EQ(e.end, r.end) << r.what;
    EXPECT_EQ(e.dataStart, r.dataStart) << r.what;
    EXPECT_EQ(e.dataEnd, r.dataEnd) << r.what;
  }
}

TEST(PassGeometry, TheStartLineFromPassToPass) {
  const int partLines[4] = {180, 180, 0, 0}, partCount[4] = {40, 40, 0, 0};
  // The lead-in is what the pass has beyond its first step: 360 - 105 = 255 lines, and 180 - 40 =
  // 140 for each used part. Unused parts come out as 0.
  job::StartLine s = job::CalculateStartLine(360, 105, partLines, partCount);
  EXPECT_EQ(s.leadIn, 255u);
  EXPECT_EQ(s.readLine, 0u);
  EXPECT_EQ(s.partLeadIn[0], 140);
  EXPECT_EQ(s.partLeadIn[2], 0);

  // One part: the lead-in shrinks by exactly L per first-cycle pass, then the read line grows.
  const int noSteps[4] = {};
  const GeometryJob one = Heads(1, 4);
  // Mode 1 is the first cycle: 255 goes down by 85 three times and reaches exactly 0, while the
  // read line stays at 0.
  for (const std::uint32_t expected : {170u, 85u, 0u}) {
    job::UpdataStartLine(one, 1, 85, noSteps, s);
    EXPECT_EQ(s.leadIn, expected);
  }
  // Mode 2 leaves the start line as it is. Mode 0, used below, moves the read line on by 85 per
  // call, so two calls give 170.
  job::UpdataStartLine(one, 2, 85, noSteps, s);
  EXPECT_EQ(s.readLine, 0u);
  job::UpdataStartLine(one, 0, 85, noSteps, s);
  job::UpdataStartLine(one, 0, 85, noSteps, s);
  EXPECT_EQ(s.readLine, 170u);
  EXPECT_EQ(s.leadIn, 0u);

  // Parts: the lead-in never goes below 0.
  GeometryJob parts = Heads(1, 4);
  // With parts, each one moves by its own step, and the 85 passed for the whole pass is not used.
  parts.dataMode = 4;
  const int partStep[4] = {60, 50, 200, 10};
  job::StartLine p;
  for (std::int64_t& l : p.partLeadIn) l = 100;
  // Not zero, to show that a first-cycle update with parts sets the common read line back to 0.
  p.readLine = 33;
  job::UpdataStartLine(parts, 1, 85, partStep, p);
  // 100 - 200 is held at 0. The lead-in is signed, so without that limit it would be -100.
  EXPECT_EQ(std::vector<std::int64_t>(p.partLeadIn, p.partLeadIn + 4),
            (std::vector<std::int64_t>{40, 50, 0, 90}));
  EXPECT_EQ(p.readLine, 0u);
  job::UpdataStartLine(parts, 1, 85, partStep, p);
  EXPECT_EQ(std::vector<std::int64_t>(p.partLeadIn, p.partLeadIn + 4),
            (std::vector<std::int64_t>{0, 0, 0, 80}));
  // Mode 0 advances the read line of each part from 0 by its step and leaves the lead-ins alone.
  job::UpdataStartLine(parts, 0, 85, partStep, p);
  EXPECT_EQ(std::vector<std::uint32_t>(p.partReadLine, p.partReadLine + 4),
            (std::vector<std::uint32_t>{60, 50, 200, 10}));
  // The common read line follows the first part, here 60.
  EXPECT_EQ(p.readLine, 60u);

  // Whole band: only at a band's end, whatever the mode.
  GeometryJob band = Heads(2, 2);
  band.wholeBand = true;
  job::StartLine b;
  // Heads(2, 2) has 4 passes per band, so the calls with 4 and 8 passes consumed move the line by
  // 360 each and those with 1, 2 and 3 do nothing. Mode 2 would leave the line alone outside
  // whole-band printing.
  for (const int consumed : {1, 2, 3, 4, 8}) {
    band.passesConsumed = consumed;
    job::UpdataStartLine(band, 2, 360, noSteps, b);
  }
  EXPECT_EQ(b.readLine, 720u);
}

TEST(PassGeometry, InterpolationNumber) {
  GeometryJob j = Heads(3, 5);
  int v = 0;
  std::vector<int> seen;
  for (const int n : {0, 7, 7, 100, 3, 1}) {
    // The result goes back in as the previous value. With these arguments the number is counted
    // from there, 1, 2, 0 and round again, so a skipped or repeated call shifts the ones after it.
    v = job::CalculateVerInterpolationNum(j, n, v);
    seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1, 2, 0}));  // P = 5: one step per call, whatever n is

  j = Heads(2, 2);
  j.dataMode = 4;
  std::vector<int> mode4, plain;
  // The previous value is 0 in each call here, so these results depend on n alone. Data mode 4
  // keeps a number for two passes, n / 2 modulo 2; the plain job runs through n modulo 4.
  for (int n = 0; n < 8; ++n) mode4.push_back(job::CalculateVerInterpolationNum(j, n, 0));
  j.dataMode = 0;
  for (int n = 0; n < 8; ++n) plain.push_back(job::CalculateVerInterpolationNum(j, n, 0));
  EXPECT_EQ(mode4, (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(plain, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST(PassGeometry, HowTheStartLineMoves) {
  const std::vector<std::vector<std::int32_t>> plan = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // The arguments in the order in which the call takes them, then the pass counters of the job,
  // then the expected answer. The mode is the one UpdataStartLine accepts: 1 shrinks the lead-in,
  // 0 moves the read line, 2 changes nothing.
  struct Row {
    const char* what;
    int whiteOn, repeat, R, w, c, s, i, k;
    std::int64_t total, counts, consumed;
    bool white, varnish;
    int mode;
    bool missing;
  };
  // Passes per band 4: F is 1 while the count within the cycle is below 3.
  const Row rows[] = {
      {"white off, first cycle", 0, 0, 1, 0, 0, 0, 0, 0, 40, 0, 3, false, false, 1, false},
      {"white off, afterwards", 0, 0, 1, 0, 0, 0, 0, 0, 40, 0, 4, false, false, 0, false},
      {"R 1, no repeats: F(1)", 1, 1, 1, 0, 0, 0, 0, 0, 40, 42, 0, false, false, 1, false},
      {"R 1, no repeats, late in the cycle", 1, 1, 1, 0, 0, 0, 0, 0, 40, 43, 0, false, false, 0, false},
      {"R 1, white, last sub-block", 1, 1, 1, 2, 0, 1, 0, 0, 40, 0, 0, true, false, 1, false},
      {"R 1, white, no varnish", 1, 1, 1, 2, 0, 0, 0, 0, 40, 0, 0, true, false, 2, false},
      {"R 1, varnish, last sub-block", 1, 1, 1, 2, 3, 2, 0, 0, 40, 0, 0, false, true, 1, false},
      {"R 1, varnish once, no white", 1, 1, 1, 0, 1, 0, 0, 0, 40, 0, 0, false, true, 1, false},
      {"R 3, (1, 0): F(3)", 1, 1, 3, 1, 0, 0, 0, 0, 40, 14, 0, false, false, 1, false},
      {"R 3, white step not the last", 1, 1, 3, 3, 2, 0, 0, 1, 40, 0, 0, false, false, 2, false},
      {"R 3, white step the last", 1, 1, 3, 2, 2, 0, 0, 1, 40, 0, 0, false, false, 1, false},
      {"R 3, varnish step not the last", 1, 1, 3, 2, 3, 0, 1, 1, 40, 0, 0, false, false, 2, false},
      {"R 3, plan index beyond the plan", 1, 1, 3, 3, 3, 0, 2, 1, 40, 0, 0, false, false, 1, true},
      {"repeat mode 2, not the last", 1, 2, 2, 3, 0, 1, 0, 0, 40, 0, 0, false, false, 2, false},
      {"repeat mode 2, the last", 1, 2, 2, 3, 0, 2, 0, 0, 40, 25, 0, false, false, 0, false},
      {"other mode: F(w)", 1, 0, 1, 4, 0, 0, 0, 0, 40, 21, 0, false, false, 1, false},
      // Fewer passes than white repeats: the count itself is the cycle, not a division by zero.
      {"F with a cycle of 0", 1, 0, 1, 50, 0, 0, 0, 0, 40, 41, 0, false, false, 1, false},
      {"F with a cycle of 0, late", 1, 0, 1, 50, 0, 0, 0, 0, 40, 43, 0, false, false, 0, false},
      {"F without passes", 1, 0, 1, 4, 0, 0, 0, 0, 0, 2, 0, false, false, 1, false},
  };
  for (const Row& r : rows) {
    GeometryJob j = Heads(2, 2);
    // The job keeps a pointer to the plan and not a copy, so the plan has to live as long as the
    // job is used.
    j.plan = &plan;
    j.totalPasses = r.total;
    j.passCounts = r.counts;
    j.passesConsumed = r.consumed;
    j.whitePresent = r.white;
    j.varnishPresent = r.varnish;
    const job::StartLineMode m =
        job::IsUpdataStartLineMode(j, r.whiteOn, r.repeat, r.R, r.w, r.c, r.s, r.i, r.k);
    EXPECT_EQ(m.mode, r.mode) << r.what;
    // Looking beyond the plan is reported here and does not fail the call: the row that does so
    // still gets mode 1.
    EXPECT_EQ(m.planMissing, r.missing) << r.what;
  }
}

TEST(PassGeometry, InksAStepDoesNotPrintAreCleared) {
  // Blocks of 2 rows of 4 bytes: colour, colour, white, varnish, kind 11.
  GeometryJob j;
  // The counts give the block order in the buffer, 2 + 1 + 1 + 1 = 5 blocks, and so decide which
  // bytes a cleared ink covers.
  j.colourBlocks = 2;
  j.whiteBlocks = j.varnishBlocks = j.kind11Blocks = 1;
  const std::vector<std::vector<std::int32_t>> plan = {
      {0, 1, 0, 0, 0, 0, 0},  // colour only; the entry is long enough for kind 11
      {0, 0, 0, 1, 0, 0},     // varnish; too short for kind 11, which keeps its data
      {0, 0, 1, 0, 0, 1},     // white and varnish (flags 2 and 5)
  };
  j.plan = &plan;
  // position picks the plan entry, kept says which blocks stay as they were, and the rest are the
  // marks returned for the inks that print.
  struct Row {
    int position;
    std::vector<bool> kept;  // per block
    bool colour, white, varnish;
    std::uint32_t bits;
    bool missing;
  };
  // The bits fit 1 for colour or white and 2 for varnish: entry 1 prints varnish alone and gives
  // 2, entry 2 prints white and varnish and gives 3. A position outside the plan on either side
  // keeps the data, so a wrong index costs no ink.
  const Row rows[] = {
      {0, {true, true, false, false, false}, true, false, false, 1, false},
      {1, {false, false, false, true, true}, false, false, true, 2, false},
      {2, {false, false, true, true, true}, false, true, true, 3, false},
      {3, {true, true, true, true, true}, true, true, true, 3, true},  // beyond the plan: every ink kept
      {-1, {true, true, true, true, true}, true, true, true, 3, true},
  };
  for (const Row& r : rows) {
    // A fresh buffer per row, 5 blocks of 2 rows with 4 bytes. 0xAB is not zero, so a cleared byte
    // can be told from one left alone.
    std::vector<std::uint8_t> pass(5 * 8, 0xAB);
    const job::InkMarks m = job::ClearNoPrintData(j, r.position, pass.data(), 4, 2);
    for (std::size_t b = 0; b < 5; ++b)
      for (std::size_t i = 0; i < 8; ++i)
        ASSERT_EQ(pass[b * 8 + i], r.kept[b] ? 0xAB : 0x00) << r.position << " block " << b;
    EXPECT_EQ(m.colour, r.colour) << r.position;
    EXPECT_EQ(m.white, r.white) << r.position;
    EXPECT_EQ(m.varnish, r.varnish) << r.position;
    EXPECT_EQ(m.bits, r.bits) << r.position;
    EXPECT_EQ(m.planMissing, r.missing) << r.position;
  }
}

// ----- Through the printer object.

class PassGeometryObjectTest : public corvanetest::CorvaneTest {
 protected:
  // No configuration is read and no board connected for these tests; the members they depend on
  // are set by hand.
  void SetUp() override { ASSERT_EQ(Poc().InitDrumlin(), 1); }  // its logger

  // A one-bit file of width pixels on head type 257 over channels channels.
  void OneBitJob(std::uint32_t width, int channels) {
    CCorvanePoc& poc = Poc();
    poc.stPocPrintParam.stVersionManagerParam.wHeadType = 257;
    poc.stPrnImageInfo.dwWidth = width;
    // Marks the file as one-bit: 37 pixels take 5 bytes. A two-bit file of that width would have
    // 10, and its dots are not widened.
    poc.stPrnImageInfo.dwBytesPerLine = (width + 7) / 8;
    poc.nChannelNum = channels;
  }
};

TEST_F(PassGeometryObjectTest, OneBitDotsAreWidenedAsABitwiseReferenceWidensThem) {
  // 37 is neither a multiple of 8 nor of 32, so the last byte is partly used and both row lengths
  // carry padding.
  constexpr std::uint32_t kWidth = 37;
  constexpr int kChannels = 3, kRows = 5;
  OneBitJob(kWidth, kChannels);
  CCorvanePoc& poc = Poc();
  // 37 bits are padded to 2 words, 8 bytes, and 74 bits to 3 words, 12 bytes. Source and target
  // rows therefore start at different offsets.
  const std::uint32_t oneRow = (kWidth + 31) / 32 * 4, twoRow = (2 * kWidth + 31) / 32 * 4;
  std::vector<std::uint8_t> pass(kChannels * kRows * oneRow);
  std::uint32_t seed = 12345;
  // A fixed seed gives the same mixed dots in each run, so a failure can be repeated. The padding
  // bits are filled too, which the pixel check relies on.
  for (std::uint8_t& b : pass) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  const std::uint32_t passSize = kChannels * kRows * twoRow;

  std::uint8_t* bits = nullptr;
  std::uint8_t* data = pass.data();
  // Allocates the two-bit buffer and points data at it, so the pass pointer the caller held before
  // is replaced. The source stays reachable here through pass.
  ASSERT_EQ(poc.POCCalculateBitTransformationBuff(2, passSize, kWidth, &bits, &data), 1);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(data, bits);
  struct Mode {
    int mode;
    unsigned value;
  };
  // Modes 0 and 1 both turn a dot into the value 1, mode 2 into 2 and mode 3 into 3.
  for (const Mode m : {Mode{0, 1}, Mode{1, 1}, Mode{2, 2}, Mode{3, 3}}) {
    SCOPED_TRACE(m.mode);
    poc.stPocPrintParam.nBitTransformationMode = m.mode;
    std::fill_n(bits, passSize, 0xFF);  // the widening clears it first
    std::uint32_t rowBytes = 0;
    poc.POCDotTransformationProcess(2, passSize, kRows, kWidth, oneRow, bits, pass.data(), data, &rowBytes,
                                    7);
    EXPECT_EQ(rowBytes, twoRow);
    for (int row = 0; row < kChannels * kRows; ++row)
      for (std::uint32_t k = 0; k < (twoRow * 4); ++k) {
        // Pixel 0 is the highest bit in both layouts. Pixel 5 is read from source byte 0 with a
        // shift of 2 and found in target byte 1 with a shift of 4.
        const bool set = k < kWidth && ((pass[row * oneRow + k / 8] >> (7 - k % 8)) & 1) != 0;
        const unsigned got = (data[row * twoRow + k / 4] >> (6 - 2 * (k % 4))) & 3;
        ASSERT_EQ(got, set ? m.value : 0u) << "row " << row << " pixel " << k;
      }
  }
  // The buffer belongs to the caller and was made with new[], so it is released here with the
  // matching delete[].
  delete[] bits;
}

TEST_F(PassGeometryObjectTest, WhereTheDotsStayAsTheyAre) {
  OneBitJob(37, 3);
  CCorvanePoc& poc = Poc();
  const std::uint32_t passSize = 3 * 5 * 12;
  // Different fill values, so a write to either buffer shows, and so does a copy from one to the
  // other.
  std::vector<std::uint8_t> pass(passSize, 0x80), bits(passSize, 0x55);
  // 99 is not a possible row length here; as long as it is still there, the call returned before
  // setting the output.
  std::uint32_t rowBytes = 99;
  // The two-bit rows on the pass itself, or a buffer too small for them: nothing is touched.
  poc.POCDotTransformationProcess(2, passSize, 5, 37, 8, bits.data(), pass.data(), pass.data(), &rowBytes, 0);
  poc.POCDotTransformationProcess(2, passSize - 1, 5, 37, 8, bits.data(), pass.data(), bits.data(), &rowBytes,
                                  0);
  EXPECT_EQ(rowBytes, 99u);
  EXPECT_EQ(pass, std::vector<std::uint8_t>(passSize, 0x80));
  EXPECT_EQ(bits, std::vector<std::uint8_t>(passSize, 0x55));
  // A two-bit file keeps its source rows; another head type keeps the caller's row bytes.
  poc.stPrnImageInfo.dwBytesPerLine = 10;
  poc.POCDotTransformationProcess(2, passSize, 5, 37, 12, bits.data(), pass.data(), bits.data(), &rowBytes,
                                  0);
  EXPECT_EQ(rowBytes, 12u);
  poc.stPocPrintParam.stVersionManagerParam.wHeadType = 258;
  // Passes 16 bytes per source row, yet the output stays at the 12 from the call before: with head
  // type 258 it is not written.
  poc.POCDotTransformationProcess(2, passSize, 5, 37, 16, bits.data(), pass.data(), bits.data(), &rowBytes,
                                  0);
  EXPECT_EQ(rowBytes, 12u);
  std::uint8_t* none = nullptr;
  std::uint8_t* data = pass.data();
  // Returns 1 although no buffer is needed. The caller must look at the pointer and not at the
  // result before it uses or frees anything.
  EXPECT_EQ(poc.POCCalculateBitTransformationBuff(2, passSize, 37, &none, &data), 1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(data, pass.data());
}

TEST_F(PassGeometryObjectTest, InspectionImagesOnlyBelowTheDumpRoot) {
  OneBitJob(37, 2);
  CCorvanePoc& poc = Poc();
  testsupport::ScratchDir dump("dump");
  poc.GetDumpVolume().SetRoot(dump.Path());
  // Reports 2^40 bytes free, so the test does not depend on the space left on the disk it runs on.
  poc.GetDumpVolume().SetFreeSpaceQuery([](const std::filesystem::path&) { return std::uint64_t{1} << 40; });
  const std::uint32_t passSize = 2 * 5 * 12;
  std::vector<std::uint8_t> pass(passSize, 0xF0), bits(passSize);
  std::uint32_t rowBytes = 0;
  // The last argument is the pass index 7, which appears as 07 in the names. One image is written
  // per channel, hence the two files.
  poc.POCDotTransformationProcess(2, passSize, 5, 37, 8, bits.data(), pass.data(), bits.data(), &rowBytes, 7);
  for (const char* name : {"ReadPassData_07_0color.bmp", "ReadPassData_07_1color.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dump.Path() / "pemrix" / "ReadPassData" / name)) << name;
}

TEST_F(PassGeometryObjectTest, APlanPositionBeyondThePlanKeepsTheInksAndIsLoggedOnce) {
  CCorvanePoc& poc = Poc();
  // A plan with a single step, so that position 5 lies beyond it.
  poc.ppnLayerRoleFlags = {{0, 1, 0, 0}};
  poc.wColorChannelNum = 1;
  poc.wSpotGroup1Num = 1;
  std::vector<std::uint8_t> pass(2 * 8, 0xAB);
  // Called twice with the same wrong position, as happens from pass to pass; the log may still
  // hold one line for it.
  for (int i = 0; i < 2; ++i) poc.POCClearNoPrintData(5, pass.data(), 4, 2, 32);
  EXPECT_EQ(pass, std::vector<std::uint8_t>(16, 0xAB));
  EXPECT_EQ(poc.m_bPassColorInk.load(), 1);
  EXPECT_EQ(poc.m_bPassWhiteInk.load(), 1);
  // Colour and white together give 1; the varnish bit stays off because the job has no varnish.
  EXPECT_EQ(poc.m_dwPassInkBits.load(), 1u);
  const std::string line = "layer plan position 5 beyond the 1 steps of the white-ink mode: inks kept";
  // Waits because the line may reach the log some time after the call. The count is taken only
  // after this.
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, line));
  // A different member that also looks up the plan. The two share the memory of having reported,
  // so neither adds a line after the other.
  poc.POCIsUpdataStartLineMode(1, 1, 3, 3, 3, 0, 4, 1);  // the same job: no second line
  // Gives a second line time to arrive; without the pause the count could be taken too early and
  // pass by luck.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(CountLog(LOG_LEVEL_ERROR, line), 1u);
  EXPECT_EQ(LogTexts(LOG_LEVEL_ERROR).size(), 1u);
}

TEST_F(PassGeometryObjectTest, TheLinesOfAPassReachThePassProcessor) {
  CCorvanePoc& poc = Poc();
  // The same job as the row with data mode 2 and feathering in the table above, set through the
  // printer object's members: 2 * 180 = 360 rows in two halves, 4 passes and 20 feathering lines.
  poc.stPocPrintParam.stVersionManagerParam.wNozzlesPerRow = 180;
  poc.wJobNozzles = 180;
  poc.wHeadsPerColor = 2;
  poc.nXPassCount = 4;
  poc.stTaskParam.nPassMode = 4;
  poc.nHeadRowMode = 2;
  poc.bEdgeEclosion = 1;
  poc.nEclosionTemplateWidth = 20;
  int step = 0, feather = 0, partLines[4] = {}, partStep[4] = {}, partFeather[4] = {};
  std::uint32_t passLines = 0, rows = 0, partPass[4] = {};
  poc.POCCalculatePrintDataLine(4, &step, &feather, &passLines, &rows, partLines, partStep, partFeather,
                                partPass);
  EXPECT_EQ(passLines, 360u);
  EXPECT_EQ(rows, 360u);
  EXPECT_EQ(partStep[0], 40);
  EXPECT_EQ(partFeather[1], 60);
  EXPECT_EQ(partPass[1], 180u);
  // The call also leaves the first and the last part's step in members. They hold the 40 of a half
  // and not the 90 of the whole pass.
  EXPECT_EQ(poc.nPassStepRows, 40);
  EXPECT_EQ(poc.m_nLastPartStepRows, 40);
}

}  // namespace
