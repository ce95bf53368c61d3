// The colour bar: side layouts, cell dot bytes, the passes that carry a bar, and the rows that carry
// image at all.
#include <gtest/gtest.h>

#include "pass_fixture.h"

namespace {

using passtest::Driver;

// Two channels of 4 rows of 20 pixels; cells of 8 pixels, 4 pixels from the image.
struct BarJob {
  Driver dp;
  std::uint32_t width = 20;
  int rows = 4;
  std::vector<std::uint8_t> pass;
  std::uint64_t inRow = 0;

  explicit BarJob(int bits, int sides) {
    auto& v = dp.stPocPrintParam.stVersionManagerParam;
    v.wBitsPerDot = static_cast<std::uint16_t>(bits);
    v.dwChannelCount = 4;
    dp.nChannelNum = 2;
    dp.wHeadsPerColor = 1;
    dp.nColorBarSides = sides;
    dp.nColorBarWidthPixels = 8;
    dp.nColorBarDistancePixels = 4;
    dp.nBandPassCount = 1;
    dp.dwJobLines = 1000;
    dp.nYInterlaceCount = 1;
    inRow = dataproc::WordRowBytes(width, static_cast<std::uint64_t>(bits));
    pass.resize(2 * rows * inRow);
    for (std::size_t i = 0; i < pass.size(); ++i) pass[i] = static_cast<std::uint8_t>(0x11 + i * 3);
    // Padding bits stay clear, as the read stage leaves them.
    for (std::size_t r = 0; r < static_cast<std::size_t>(2 * rows); ++r)
      for (std::int64_t b = width * bits; b < static_cast<std::int64_t>(inRow) * 8; ++b)
        passtest::SetBit(pass.data() + r * inRow, b, 0);
  }
  std::uint64_t OutRow() const {
    return dataproc::ColorBarRowBytes(width, dp.stPocPrintParam.stVersionManagerParam.wBitsPerDot,
                                      dp.nColorBarSides, 2, 8, 4);
  }
  // e: the first-line shift; at the plane's rows the bar is not clipped at the start.
  std::vector<std::uint8_t> Run(int passNumber, int* result = nullptr, int e = -1) {
    std::vector<std::uint8_t> out(2 * rows * OutRow(), 0xEE);
    const int r =
        dp._POCFillColorBarEx(pass.data(), width, rows, out.data(), e < 0 ? rows : e, 0, passNumber);
    if (result) *result = r;
    return out;
  }
  // The expected output row of channel i, row r.
  std::vector<std::uint8_t> Expected(int i, int r, bool bar) const {
    const int b = dp.stPocPrintParam.stVersionManagerParam.wBitsPerDot;
    std::vector<std::uint8_t> row(OutRow(), 0);
    // Byte offsets as the bar computes them: the distance and the bar area in whole bytes.
    const std::int64_t A = b * (2 * 8 + 4) / 8 * 8, g = b * 4 / 8 * 8;  // bits
    const std::int64_t imageAt = dp.nColorBarSides == 1 ? 0 : A;
    passtest::CopyBits(row.data(), imageAt, pass.data() + (static_cast<std::size_t>(i * rows + r)) * inRow, 0,
                       width * b);
    if (!bar) return row;
    const std::uint8_t dot = const_cast<Driver&>(dp)._POCGetColorBarDitherDot();
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(b), dot);  // 8 pixels = b bytes
    if (dp.nColorBarSides & 2) passtest::CopyBits(row.data(), i * 8 * b, dots.data(), 0, 8 * b);
    if (dp.nColorBarSides & 1)
      passtest::CopyBits(row.data(), imageAt + width * b + g + i * 8 * b, dots.data(), 0, 8 * b);
    return row;
  }
  std::vector<std::uint8_t> OutRowOf(const std::vector<std::uint8_t>& out, int i, int r) const {
    const auto* p = out.data() + static_cast<std::size_t>(i * rows + r) * OutRow();
    return {p, p + OutRow()};
  }
};

TEST(ColorBar, SidesLayTheImageAndTheCells) {
  for (int bits : {1, 2}) {
    for (int sides : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, sides " << sides);
      BarJob job(bits, sides);
      int result = 0;
      const auto out = job.Run(0, &result);
      ASSERT_EQ(result, 1);
      for (int i = 0; i < 2; ++i)
        for (int r = 0; r < job.rows; ++r)
          EXPECT_EQ(job.OutRowOf(out, i, r), job.Expected(i, r, true)) << i << "/" << r;
    }
  }
}

TEST(ColorBar, NoBarLeavesTheOutputUntouched) {
  BarJob job(2, 0);
  std::vector<std::uint8_t> out(64, 0xEE);
  EXPECT_EQ(job.dp._POCFillColorBarEx(job.pass.data(), job.width, job.rows, out.data(), 0, 0, 0), 1);
  EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));
}

TEST(ColorBar, DotBytesFollowBitsAndDepth) {
  struct Case {
    int bits, depth;
    std::uint8_t dot;
  };
  for (const Case& c :
       {Case{1, 2, 0xFF}, Case{2, 1, 0xAA}, Case{2, 2, 0x99}, Case{2, 0, 0xFF}, Case{2, 7, 0xFF}}) {
    Driver dp;
    dp.stPocPrintParam.stVersionManagerParam.wBitsPerDot = static_cast<std::uint16_t>(c.bits);
    dp.stPocPrintParam.nColorBarDeepness = c.depth;
    EXPECT_EQ(dp._POCGetColorBarDitherDot(), c.dot) << c.bits << "/" << c.depth;
  }
}

TEST(ColorBar, ModeTwoPaintsEveryBandPassPlusOneButAlwaysCopiesTheImage) {
  BarJob job(2, 3);
  job.dp.stPocPrintParam.nColorBarMode = 2;
  job.dp.nBandPassCount = 4;
  for (int p = 0; p <= 10; ++p) {
    const bool bar = p % 5 == 0;
    const auto out = job.Run(p);
    EXPECT_EQ(job.OutRowOf(out, 1, 2), job.Expected(1, 2, bar)) << "pass " << p;
  }
}

TEST(ColorBar, ClosedNozzleRowsAndTheRemainderCarryNothing) {
  BarJob job(2, 1);
  job.rows = 8;
  job.pass.resize(2 * 8 * job.inRow, 0x5A);
  job.dp.wCloseNozzleStart = 1;  // S = 1 row
  job.dp.wCloseNozzleEnd = 2;    // E = 2 rows
  job.dp.wJobNozzles = 7;
  job.dp.nBandPassCount = 4;  // R = 7 mod 4 = 3 rows
  const auto out = job.Run(0);
  const std::vector<std::uint8_t> empty(job.OutRow(), 0);
  for (int r = 0; r < 8; ++r) {
    const bool carries = r >= 1 && r < 8 - 3 - 2;
    EXPECT_EQ(job.OutRowOf(out, 0, r) == empty, !carries) << "row " << r;
  }
}

TEST(ColorBar, TheBarStartsBelowAnOffsetNotYetReached) {
  BarJob job(1, 2);
  job.dp.pnChannelYOffset = std::make_unique<std::int32_t[]>(4);
  job.dp.pnChannelYOffset[1] = 2;  // channel 1: e 4 + 0 < 2 + 4 rows, first = 2 - 0 - 4 + 4 = 2
  job.dp.nPassStepRows = 3;
  auto out = job.Run(0);
  EXPECT_EQ(job.OutRowOf(out, 1, 1), job.Expected(1, 1, false));
  EXPECT_EQ(job.OutRowOf(out, 1, 2), job.Expected(1, 2, true));
  EXPECT_EQ(job.OutRowOf(out, 0, 0), job.Expected(0, 0, true));
  out = job.Run(1);  // the media has advanced past the offset
  EXPECT_EQ(job.OutRowOf(out, 1, 0), job.Expected(1, 0, true));
  // The job's end: rows beyond the last job line get no bar (last = 4 - (4 - 2 + 0) = 2).
  job.dp.dwJobLines = 2;
  out = job.Run(1);
  EXPECT_EQ(job.OutRowOf(out, 0, 2), job.Expected(0, 2, true));
  EXPECT_EQ(job.OutRowOf(out, 0, 3), job.Expected(0, 3, false));
}

TEST(ColorBar, CountsTheColoursOfAllGroups) {
  Driver dp;
  dp.wColorChannelNum = 4;
  dp.wSpotGroup1Num = 1;
  dp.nSpotGroup2Num = 2;
  dp.wSpotGroup5Num = 1;
  EXPECT_EQ(dp.POCGetColorBarColorNum(), 8);
}

}  // namespace
