// The per-head colour split: every head model's layout table as one parametrised table of cases,
// checked line by line against the layout formulas, with the buffers a layout does not name left
// untouched.
#include "dataproc/head_part_color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Routine = int (CHeadPartColor::*)(std::uint8_t*, std::uint8_t**, std::uint32_t, std::uint32_t,
                                        std::uint32_t, std::uint16_t, std::uint16_t, int, int, int, int,
                                        std::uint16_t, std::uint16_t, int, std::uint16_t);
// Pointers to member functions of one shared signature let a single test body drive each head
// model, with the model chosen by a column of the case table. A routine whose parameter list
// differs cannot initialise such a constant, so a signature change has to be made in Routine and
// in the routines together.
constexpr Routine kTX = &CHeadPartColor::HPCHeadPartColorEPSON_TX800;
constexpr Routine kDX = &CHeadPartColor::HPCHeadPartColorEPSON_DX5_R800;
constexpr Routine kW = &CHeadPartColor::HPCHeadPartColorEPSON_W5113;
constexpr Routine kG5 = &CHeadPartColor::HPCHeadPartColorRICOH_G5I;
constexpr Routine kGH = &CHeadPartColor::HPCHeadPartColorRICOH_GH2220;

// The kind of line formula a case is checked against. kInterleaved also needs the order list of
// the case, while ExpectedLine works out kStacked and kPaired from the indexes alone and ignores
// that list.
enum class Expect { kNone, kInterleaved, kStacked, kPaired };

// One row of the table, filled by position, so the order of the fields must stay in step with
// kCases. The name also becomes part of the test's name, which gtest limits to letters, digits and
// underscores and requires to be unique.
struct Case {
  std::string name;
  Routine routine;
  // The cases with alt 1 form the merge table, those with alt 0 are told apart by mode and data
  // resolution. Neither resolution can be dropped: TX_A4_180 and TX_A4_360 differ in headDpi
  // alone, yet expect 0 1 2 3 and 0 2 1 3.
  int alt, reverse, groups, mode, dataDpi, headDpi;
  Expect expect;
  std::vector<int> order;  // interleaved: P, one entry per row group written
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// Case. Without it a failure message would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr int kLines = 3;      // lines per row group
constexpr int kLineBytes = 4;  // bytes per line
constexpr int kChannels = 2;
// Marks bytes that were not written. It must differ from every value in the pass: the largest case
// has 2 channels of 8 groups of 3 lines, so the fill runs from 1 to 48 and stays below 0xEE (238).
// Larger sizes must keep that gap.
constexpr std::uint8_t kUntouched = 0xEE;

// Block line of output line j of row group r by the layout formulas; -1 when not written.
int ExpectedLine(const Case& c, int r, int j) {
  const int g = c.groups, n = kLines;
  switch (c.expect) {
    case Expect::kNone:
      return -1;
    case Expect::kInterleaved:
      return r < static_cast<int>(c.order.size()) ? c.order[static_cast<std::size_t>(r)] + j * g : -1;
    case Expect::kStacked:
      return r * n + j;
    case Expect::kPaired: {
      const int line = (r % 2) + 2 * (j + n * (r / 2));
      return line < g * n ? line : -1;
    }
  }
  // Each enumerator returns inside the switch, so this is reached only by a value outside the
  // enum.
  return -1;
}

class HeadLayoutTable : public ::testing::TestWithParam<Case> {};

TEST_P(HeadLayoutTable, CopiesEachLineFromItsLayout) {
  const Case& c = GetParam();
  const int g = c.groups;
  // Line L of the pass (over all channels) holds the byte L + 1.
  std::vector<std::uint8_t> pass(static_cast<std::size_t>(kChannels * g * kLines * kLineBytes));
  for (std::size_t i = 0; i < pass.size(); ++i) pass[i] = static_cast<std::uint8_t>(i / kLineBytes + 1);
  // One buffer more than the channels need, as a guard that shows writes beyond the last row
  // group. All start with the marker, so a skipped line can be told from a copied one.
  std::vector<std::vector<std::uint8_t>> out(static_cast<std::size_t>(kChannels * g + 1),
                                             std::vector<std::uint8_t>(kLines * kLineBytes, kUntouched));
  // These are raw pointers into the vectors of out, so out must not be resized or reassigned once
  // they have been collected.
  std::vector<std::uint8_t*> ptrs;
  for (auto& o : out) ptrs.push_back(o.data());

  CHeadPartColor split;
  // The result is 1 for each case, including those whose layout copies nothing. It therefore says
  // nothing about the layout, and the buffer comparison below is what proves it.
  EXPECT_EQ(
      (split.*c.routine)(pass.data(), ptrs.data(), kLineBytes, 8, 0, kLines, static_cast<std::uint16_t>(g),
                         kChannels, c.alt, c.reverse, 0, 2, static_cast<std::uint16_t>(c.dataDpi), c.mode,
                         static_cast<std::uint16_t>(c.headDpi)),
      1);
  for (int i = 0; i < kChannels; ++i)
    for (int r = 0; r < g; ++r)
      for (int j = 0; j < kLines; ++j) {
        const int line = ExpectedLine(c, r, j);
        const std::uint8_t want =
            line < 0 ? kUntouched : static_cast<std::uint8_t>(i * g * kLines + line + 1);
        const auto& buf = out[static_cast<std::size_t>(i * g + r)];
        for (int b = 0; b < kLineBytes; ++b)
          ASSERT_EQ(buf[static_cast<std::size_t>(j * kLineBytes + b)], want)
              << "channel " << i << " row group " << r << " line " << j;
      }
  // The buffer after the last channel's is never written.
  EXPECT_EQ(out.back(), std::vector<std::uint8_t>(kLines * kLineBytes, kUntouched));
}

using E = Expect;
// clang-format off
const Case kCases[] = {
    // Table A (merge layouts): model, groups and head resolution; P forward / reverse.
    {"TX_A2",        kTX, 1, 0, 2, 0, 360, 180, E::kInterleaved, {0, 1}},
    {"TX_A2_rev",    kTX, 1, 1, 2, 0, 360, 180, E::kInterleaved, {0, 1}},
    {"TX_A3",        kTX, 1, 0, 3, 0, 540, 180, E::kInterleaved, {0, 1, 2}},
    {"TX_A3_rev",    kTX, 1, 1, 3, 0, 540, 180, E::kInterleaved, {0, 1, 2}},
    {"TX_A4_180",    kTX, 1, 0, 4, 0, 720, 180, E::kInterleaved, {0, 1, 2, 3}},
    {"TX_A4_180_rev",kTX, 1, 1, 4, 0, 720, 180, E::kInterleaved, {3, 2, 1, 0}},
    {"TX_A4_360",    kTX, 1, 0, 4, 0, 720, 360, E::kInterleaved, {0, 2, 1, 3}},
    {"TX_A4_360_rev",kTX, 1, 1, 4, 0, 720, 360, E::kInterleaved, {1, 3, 0, 2}},
    {"TX_A8_360",    kTX, 1, 0, 8, 0, 1440, 360, E::kInterleaved, {4, 0, 5, 1, 6, 2, 7, 3}},
    {"TX_A8_360_rev",kTX, 1, 1, 8, 0, 1440, 360, E::kInterleaved, {7, 3, 6, 2, 5, 1, 4, 0}},
    {"TX_A8_180",    kTX, 1, 0, 8, 0, 1440, 180, E::kNone, {}},
    {"TX_A6",        kTX, 1, 0, 6, 0, 1080, 360, E::kNone, {}},
    {"DX_A2",        kDX, 1, 0, 2, 0, 720, 360, E::kInterleaved, {1, 0}},
    {"DX_A2_rev",    kDX, 1, 1, 2, 0, 720, 360, E::kInterleaved, {0, 1}},
    {"DX_A4",        kDX, 1, 0, 4, 0, 720, 360, E::kInterleaved, {0, 2, 1, 3}},
    {"DX_A4_rev",    kDX, 1, 1, 4, 0, 720, 360, E::kInterleaved, {1, 3, 0, 2}},
    {"DX_A6_360",    kDX, 1, 0, 6, 0, 1080, 360, E::kInterleaved, {0, 3, 1, 4, 2, 5}},
    {"DX_A6_360_rev",kDX, 1, 1, 6, 0, 1080, 360, E::kInterleaved, {2, 5, 1, 4, 0, 3}},
    {"DX_A6_180",    kDX, 1, 0, 6, 0, 1080, 180, E::kNone, {}},
    {"DX_A8_360",    kDX, 1, 0, 8, 0, 1440, 360, E::kInterleaved, {0, 4, 1, 5, 2, 6, 3, 7}},
    {"DX_A8_360_rev",kDX, 1, 1, 8, 0, 1440, 360, E::kInterleaved, {3, 7, 2, 6, 1, 5, 0, 4}},
    {"DX_A3",        kDX, 1, 0, 3, 0, 540, 360, E::kNone, {}},
    {"W_A2",         kW,  1, 0, 2, 0, 600, 300, E::kInterleaved, {1, 0}},
    {"G5_A2_rev",    kG5, 1, 1, 2, 0, 600, 300, E::kInterleaved, {0, 1}},
    {"GH_A4",        kGH, 1, 0, 4, 0, 600, 150, E::kInterleaved, {0, 2, 1, 3}},
    {"W_A4_rev",     kW,  1, 1, 4, 0, 1200, 600, E::kInterleaved, {1, 3, 0, 2}},
    {"G5_A8",        kG5, 1, 0, 8, 0, 1200, 600, E::kNone, {}},

    // Table B, head-row modes 1 and 2.
    {"TX_B1_2",      kTX, 0, 0, 2, 1, 360, 180, E::kInterleaved, {1, 0}},
    {"TX_B2_2_rev",  kTX, 0, 1, 2, 2, 360, 180, E::kInterleaved, {1, 0}},
    {"TX_B2_4",      kTX, 0, 0, 4, 2, 720, 180, E::kInterleaved, {1, 3, 0, 2}},
    {"TX_B1_4_rev",  kTX, 0, 1, 4, 1, 720, 180, E::kInterleaved, {1, 3, 0, 2}},
    {"DX_B1_2",      kDX, 0, 0, 2, 1, 360, 360, E::kInterleaved, {1, 0}},
    {"DX_B1_2_rev",  kDX, 0, 1, 2, 1, 360, 360, E::kInterleaved, {0, 1}},
    {"GH_B2_4",      kGH, 0, 0, 4, 2, 600, 150, E::kInterleaved, {1, 3, 0, 2}},
    {"G5_B2_4_rev",  kG5, 0, 1, 4, 2, 1200, 300, E::kInterleaved, {0, 2, 1, 3}},
    {"W_B1_3",       kW,  0, 0, 3, 1, 600, 300, E::kNone, {}},
    // Head-row mode 4.
    {"TX_B4_8",      kTX, 0, 0, 8, 4, 1440, 360, E::kInterleaved, {3, 7, 2, 6, 1, 5, 0, 4}},
    {"DX_B4_8_rev",  kDX, 0, 1, 8, 4, 1440, 360, E::kInterleaved, {0, 4, 1, 5, 2, 6, 3, 7}},
    {"G5_B4_4",      kG5, 0, 0, 4, 4, 1200, 300, E::kNone, {}},

    // Table B, other head-row modes: by the data resolution. Mode 3 behaves as mode 0.
    {"TX_180",       kTX, 0, 0, 2, 0, 180, 180, E::kStacked, {}},
    {"TX_720",       kTX, 0, 1, 4, 0, 720, 180, E::kInterleaved, {0, 1, 2, 3}},
    {"TX_540_4",     kTX, 0, 0, 4, 3, 540, 180, E::kInterleaved, {0, 1, 2}},  // buffer 3 untouched
    {"TX_360",       kTX, 0, 0, 2, 0, 360, 180, E::kPaired, {}},
    {"DX_180",       kDX, 0, 0, 4, 3, 180, 360, E::kStacked, {}},
    {"DX_720_rev",   kDX, 0, 1, 4, 0, 720, 360, E::kInterleaved, {3, 2, 1, 0}},
    {"DX_360_4",     kDX, 0, 0, 4, 0, 360, 360, E::kPaired, {}},
    {"W_300",        kW,  0, 0, 2, 0, 300, 300, E::kStacked, {}},
    {"W_1200",       kW,  0, 0, 4, 0, 1200, 300, E::kPaired, {}},
    {"G5_300",       kG5, 0, 0, 2, 0, 300, 300, E::kStacked, {}},
    {"G5_1200_rev",  kG5, 0, 1, 4, 0, 1200, 300, E::kInterleaved, {3, 2, 1, 0}},
    {"GH_150",       kGH, 0, 0, 2, 0, 150, 150, E::kStacked, {}},
    {"GH_300",       kGH, 0, 0, 2, 0, 300, 150, E::kPaired, {}},  // 300 stacks on G5I only
    {"GH_600",       kGH, 0, 0, 4, 0, 600, 150, E::kInterleaved, {0, 1, 2, 3}},
    // Layouts over fewer row groups than they name keep inside the channel's own block.
    {"DX_720_2",     kDX, 0, 0, 2, 0, 720, 360, E::kInterleaved, {0, 1}},
    {"DX_360_3",     kDX, 0, 0, 3, 0, 360, 360, E::kPaired, {}},
    {"DX_360_1",     kDX, 0, 0, 1, 0, 360, 360, E::kPaired, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Models, HeadLayoutTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The first call has 0 channels with 3 lines, the second 2 channels with 0 lines. Data at 180 dpi
// is a stacked layout for this routine in the table above, so the zero count is what keeps the
// buffer unchanged. The source bytes are 1, so a stray copy would be visible.
TEST(HeadPartColor, NoChannelsOrNoLinesCopyNothing) {
  std::vector<std::uint8_t> pass(64, 1), out(64, kUntouched);
  std::uint8_t* ptrs[4] = {out.data(), out.data(), out.data(), out.data()};
  CHeadPartColor split;
  EXPECT_EQ(
      split.HPCHeadPartColorEPSON_DX5_R800(pass.data(), ptrs, 4, 8, 0, 3, 2, 0, 0, 0, 0, 2, 180, 0, 360), 1);
  EXPECT_EQ(
      split.HPCHeadPartColorEPSON_DX5_R800(pass.data(), ptrs, 4, 8, 0, 0, 2, 2, 0, 0, 0, 2, 180, 0, 360), 1);
  EXPECT_EQ(out, std::vector<std::uint8_t>(64, kUntouched));
}

TEST(HeadPartColor, DiskFreeSpaceAnswersForAFolderAndFailsForAMissingOne) {
  CHeadPartColor split;
  // Starts negative so that the check for a value above 0 proves the call stored a result.
  std::int64_t free = -5;
  EXPECT_EQ(split._POCGetDiskFreeSpace("/", &free), 0);
  EXPECT_GT(free, 0);
  EXPECT_EQ(split._POCGetDiskFreeSpace("/no/such/folder/here", &free), -1);
  // Drive E: without a dump volume is the folder of that name, which does not exist here.
  EXPECT_EQ(split._POCGetDiskFreeSpace("E:\\", &free), -1);
}

}  // namespace
