// Horizontal head combination: the enable rule and both offsets, one table of cases over every
// branch (templates at 720 dpi, two, three and four X passes, per-row and merged head layouts).
#include "dataproc/hor_combin.h"

#include <gtest/gtest.h>

namespace {

// Rows are filled by position. In the table's header, code stands for combinCode, fwd for forward,
// b for phase and c for passIndex, and the last three columns are the expected results. Moving a
// field here without moving its column would compile and silently test something else.
struct CombinCase {
  const char* name;
  std::uint32_t g, x;
  int passes, templates, origin, p, direction, rowMode, merge, code, forward, phase;
  std::uint32_t passIndex;
  int enable, optic, data;
};

// g: grating, x: file X dpi, p: pass counter, rowMode 1 per-row (0 with merge 1: merged layout).
// clang-format off
const CombinCase kCombinCases[] = {
    // name                              g     x    I  T  O  p  dir row m  code fwd b  c   en  opt dat
    {"eight passes: on, no shift",       1440, 720, 8, 0, 0, 1, 0, 1, 0, 1,  1,  1, 1,  1,  0,  0},
    {"templates at half the grating",    1440, 720, 4, 1, 0, 1, 0, 1, 0, 1,  1,  1, 1,  0,  0,  0},
    {"templates, file at grating, I=2",  720,  720, 2, 1, 0, 1, 0, 1, 0, 1,  1,  1, 1,  0,  0,  0},
    {"five passes: off",                 1440, 720, 5, 0, 0, 1, 0, 1, 0, 1,  1,  1, 1,  0,  0,  0},
    {"T 720 both ways p%4=2",            2880, 720, 4, 1, 0, 2, 2, 1, 0, 1,  1,  0, 0,  1,  4,  1},
    {"T 720 both ways p%4=3",            2880, 720, 4, 1, 0, 3, 2, 1, 0, 1,  1,  0, 0,  1, -4,  0},
    {"T 720 both ways p%4=1",            2880, 720, 4, 1, 0, 1, 2, 1, 0, 1,  1,  0, 0,  1,  0,  0},
    {"T 720 one way, origin, return",    2880, 720, 4, 1, 1, 1, 0, 1, 0, 1,  0,  0, 0,  1, -4,  1},
    {"T 720 one way, origin, forward",   2880, 720, 4, 1, 1, 1, 0, 1, 0, 1,  1,  0, 0,  1,  4,  1},
    {"T, file above 720, four passes",   2880, 2880, 4, 1, 0, 1, 0, 1, 0, 1, 1,  2, 0,  1,  2,  1},
    {"I=2 code 4 forward",               1440, 720, 2, 0, 0, 0, 0, 1, 0, 4,  1,  1, 1,  1,  2,  1},
    {"I=2 code 4 return",                1440, 720, 2, 0, 0, 0, 0, 1, 0, 4,  0,  1, 1,  1, -2,  0},
    {"I=2 code 2 return even pass",      1440, 720, 2, 0, 0, 0, 0, 1, 0, 2,  0,  0, 0,  1, -1,  1},
    {"I=2 code 2 return odd pass",       1440, 720, 2, 0, 0, 0, 0, 1, 0, 2,  0,  0, 1,  1,  0,  1},
    {"I=2 code 1 origin far",            1440, 720, 2, 0, 1, 0, 0, 1, 0, 1,  1,  1, 1,  1,  0,  1},
    {"I=2 code 1 origin near",           1440, 720, 2, 0, 0, 0, 0, 1, 0, 1,  0,  1, 1,  1,  1,  0},
    {"I=3 origin far one way",           1440, 720, 3, 0, 1, 5, 0, 1, 0, 1,  1,  2, 0,  1,  2,  2},
    {"I=3 origin near one way",          1440, 720, 3, 0, 0, 5, 0, 1, 0, 1,  1,  0, 0,  1, -2,  2},
    {"I=3 both ways origin far return",  1440, 720, 3, 0, 1, 5, 2, 1, 0, 1,  0,  0, 0,  1,  0,  0},
    {"I=3 both ways origin near fwd",    1440, 720, 3, 0, 0, 4, 2, 1, 0, 1,  1,  0, 0,  1, -2,  1},
    {"I=4 return pass index 6",          1440, 720, 4, 0, 0, 6, 0, 1, 0, 1,  0,  1, 6,  1,  0,  1},
    {"I=4 return pass index 5",          1440, 720, 4, 0, 0, 6, 0, 1, 0, 1,  0,  1, 5,  1, -3,  1},
    {"I=4 both ways origin far fwd",     1440, 720, 4, 0, 1, 6, 2, 1, 0, 1,  1,  1, 0,  1,  1,  2},
    {"I=4 both ways origin far return",  1440, 720, 4, 0, 1, 6, 2, 1, 0, 1,  0,  1, 0,  1, -2,  1},
    {"merged I=2 origin far fwd",        1440, 720, 2, 0, 1, 0, 0, 1, 1, 1,  1,  1, 1,  1,  0,  1},
    {"merged I=2 origin near fwd",       1440, 720, 2, 0, 0, 0, 0, 1, 1, 1,  1,  1, 1,  1,  1,  0},
    {"merged I=3 origin far return",     1440, 720, 3, 0, 1, 0, 0, 1, 1, 1,  0,  0, 0,  1,  0,  2},
    {"merged I=3 origin near return",    1440, 720, 3, 0, 0, 0, 0, 1, 1, 1,  0,  0, 0,  1, -2,  0},
    {"merged I=4 return",                1440, 720, 4, 0, 0, 0, 0, 1, 1, 1,  0,  1, 0,  1, -2,  2},
    {"merged T I=4 both ways near fwd",  2880, 720, 4, 1, 0, 0, 2, 1, 1, 1,  1,  3, 0,  1,  0,  0},
    {"merged T I=4 one way",             2880, 720, 4, 1, 0, 1, 0, 1, 1, 1,  1,  3, 0,  1, -4,  1},
    {"row mode 3 is merged T I=2",       2880, 720, 2, 1, 0, 0, 0, 3, 0, 1,  1,  1, 0,  1,  0,  0},
};
// clang-format on

TEST(HorCombin, TableOfCases) {
  // EXPECT is used in the loop instead of ASSERT, so one failing row does not hide the rows after
  // it. The name in the message is the only hint to which row failed.
  for (const CombinCase& c : kCombinCases) {
    // A new job for each row keeps settings of one case from leaking into the next.
    dataproc::HorCombinJob job;
    job.gratingPrecision = c.g;
    job.xDpi = c.x;
    job.xPassCount = c.passes;
    job.templateCombineMode = c.templates;
    job.originPos = c.origin;
    // The pass counter changes the result in the template cases: with both directions at 720 dpi,
    // counters 1, 2 and 3 give optic offsets 0, 4 and -4.
    job.passCounts = c.p;
    job.printDirection = c.direction;
    job.headRowMode = c.rowMode;
    job.doubleHeadMerge = c.merge;
    // The code matters with two X passes: two rows alike except for it, both on the return pass,
    // expect an optic offset of -2 for code 4 and 1 for code 1.
    job.combinCode = c.code;
    // Both offsets are checked even where this answer is 0, and the rows that are off expect 0 for
    // each.
    EXPECT_EQ(dataproc::HorCombinEnable(job), c.enable) << c.name;
    // The pass index goes into the optic offset but not into the data offset. The two four-pass
    // return rows differ only in it: index 6 gives 0 and index 5 gives -3, while the data offset
    // stays 1.
    EXPECT_EQ(dataproc::HorCombinOpticOffset(job, c.forward, c.phase, c.passIndex), c.optic) << c.name;
    // Unlike the optic offset, which runs from -4 to 4 in the table, the expected data offset is
    // never negative and stays within 0 to 2.
    EXPECT_EQ(dataproc::HorCombinDataOffset(job, c.forward, c.phase), c.data) << c.name;
  }
}

// The code acts as a divisor of the first argument for 1, 2 and 4, so 1440 with code 4 gives 360.
// Code 3 yields 0, although 1440 / 3 would divide evenly, so a caller must be ready for a
// resolution of 0.
TEST(HorCombin, ResolutionCodes) {
  EXPECT_EQ(dataproc::XDpiSnToXDpiValue(1440, 1), 1440);
  EXPECT_EQ(dataproc::XDpiSnToXDpiValue(1440, 2), 720);
  EXPECT_EQ(dataproc::XDpiSnToXDpiValue(1440, 4), 360);
  EXPECT_EQ(dataproc::XDpiSnToXDpiValue(1440, 3), 0);
}

}  // namespace
