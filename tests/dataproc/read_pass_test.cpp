// Reading one pass through the real reader: blank passes, Y offsets and copies, regional print, the X
// placement in byte and bit-exact modes, mirroring, ink saving, the pass-start lookup, the blank-margin
// checks, and the refusals that keep every write inside the pass buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dataproc/row_ops.h"
#include "fakes/fake_garnock.h"
#include "pass_fixture.h"
#include "reader/save_ink_pattern.h"

namespace {

using passtest::FileRow;
using passtest::ReadArgs;
using passtest::ReadPass;

// Most tests here share one flow: OpenJob sets up the job behind dp_, the test changes fields on
// dp_, ReadPass runs one read, and the rows that come back are compared with rows rebuilt from
// header_. The expected rows are computed apart from the reader, bit by bit where the placement is
// not whole bytes. The plain TEST cases further down build their own Driver or call the lookup,
// margin and row helpers directly.
class ReadPassTest : public passtest::RealReaderTest {};

TEST_F(ReadPassTest, ChannelsReadTheirLinesBehindTheirOffsets) {
  OpenJob(64, 40, 3, 2);
  ReadArgs a;
  a.firstRow = 2;
  a.endRow = 8;
  a.firstStep = 1;
  a.baseLine = 10;
  a.offsets = {0, 2, 5};
  auto b = ReadPass(dp_, a);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.blank, 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(b.start[static_cast<std::size_t>(j)], b.pass.data() + j * b.g.planeBytes);
    // The write position ends one row past the last row, at endRow lines from the plane's start,
    // with the two lead-in rows counted in.
    EXPECT_EQ(b.pos[static_cast<std::size_t>(j)], b.start[static_cast<std::size_t>(j)] + 8 * b.g.lineBytes);
    // The lead-in rows above firstRow must come back as zeros, since the pass buffer would
    // otherwise send leftovers to the board.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(b.RowVec(j, r), std::vector<std::uint8_t>(b.g.lineBytes, 0)) << j;
    for (int r = 2; r < 8; ++r) {
      const auto line = static_cast<std::uint32_t>((1 + r - 2) + 10 - static_cast<int>(a.offsets[j]));
      EXPECT_EQ(b.RowVec(j, r), FileRow(header_, line, static_cast<std::uint32_t>(j), b.g.lineBytes))
          << "channel " << j << " row " << r;
    }
  }
  EXPECT_EQ(b.pos[3], nullptr);  // slots without a channel
}

TEST_F(ReadPassTest, APassOutsideTheImageIsBlankAndCleared) {
  OpenJob(64, 20, 2, 2);
  dp_.stTaskParam.nYPrintNum = 2;
  // The extra half line keeps the conversion from millimetres off a whole number, so a tiny
  // floating-point error cannot turn 3 lines into 2.
  dp_.stTaskParam.dbYPrintSpace = 3.5 * 25.4 / 600;  // 3 lines
  struct Case {
    int base;
    std::vector<std::uint32_t> offsets;
  };
  // Before the image start (the offsets exceed the position), and after the last copy (line 43 on).
  for (const Case& c : {Case{2, {10, 12}}, Case{43, {0, 0}}, Case{60, {0, 0}}}) {
    // With base 2 and offset 10 the last of the eight rows sits at 2 + 7 - 10 = -1, one line short
    // of the image. Base 43 is the first line after both copies: 20 + 3 + 20.
    ReadArgs a;
    a.baseLine = c.base;
    a.offsets = c.offsets;
    auto b = ReadPass(dp_, a);
    ASSERT_EQ(b.result, 1);
    // A blank pass is still a successful read: the result stays 1 and only the blank flag tells
    // the caller that there is nothing to print.
    EXPECT_EQ(b.blank, 1) << c.base;
    for (int j = 0; j < 2; ++j)
      for (int r = 0; r < 8; ++r) EXPECT_EQ(b.RowVec(j, r), std::vector<std::uint8_t>(b.g.lineBytes, 0));
  }
}

TEST_F(ReadPassTest, YCopiesLeaveTheirGapBlankAndStartAgainAtLineZero) {
  OpenJob(64, 10, 1, 2);
  dp_.stTaskParam.nYPrintNum = 2;
  dp_.stTaskParam.dbYPrintSpace = 4.5 * 25.4 / 600;  // a gap of 4 lines: period 14
  ReadArgs a;
  // Thirty rows reach past both copies: rows 0-9 and 14-23 carry the image, rows 10-13 are the
  // gap, and rows 24-29 lie behind the last copy and stay blank.
  a.rowsPerPlane = a.endRow = 30;
  auto b = ReadPass(dp_, a);
  ASSERT_EQ(b.result, 1);
  for (int r = 0; r < 30; ++r) {
    std::vector<std::uint8_t> want(b.g.lineBytes, 0);
    if (r < 10) want = FileRow(header_, static_cast<std::uint32_t>(r), 0, b.g.lineBytes);
    if (r >= 14 && r < 24) want = FileRow(header_, static_cast<std::uint32_t>(r - 14), 0, b.g.lineBytes);
    EXPECT_EQ(b.RowVec(0, r), want) << "row " << r;
  }
  // Reading into the second copy also moves the copy counter, which other threads can read because
  // it is atomic.
  EXPECT_EQ(dp_.nPrintedCopies.load(), 2);
}

TEST_F(ReadPassTest, RegionalPrintTakesTheRegionOnlyAndRefusesOneOutsideTheImage) {
  OpenJob(40, 30, 1, 2);
  dp_.stTaskParam.bRegionalPrint = 1;
  dp_.stTaskParam.dwRealPrintLeft = 3;
  dp_.stTaskParam.dwRealPrintRight = 30;
  dp_.stTaskParam.dwRealPrintTop = 5;
  dp_.stTaskParam.dwRealPrintBottom = 12;
  // The Y period is set by hand to the height of the region, 12 - 5 = 7 lines, so rows 7 to 9 of
  // the pass fall behind it.
  dp_.nTileLines = 7;
  for (int byBytes : {0, 1}) {
    dp_.stPocPrintParam.nMultipleImagesMode = byBytes;
    ReadArgs a;
    a.rowsPerPlane = a.endRow = 10;
    // The line is as wide as the region, 30 - 3 = 27 pixels, not as wide as the image.
    a.pixels = 27;
    auto b = ReadPass(dp_, a);
    ASSERT_EQ(b.result, 1);
    for (int r = 0; r < 10; ++r) {
      std::vector<std::uint8_t> want(b.g.lineBytes, 0);
      // The region starts at pixel 3, which is bit 6. By bytes the start rounds down to byte 0 and
      // 54 bits become 6 whole bytes; bit-exact, the 54 bits from bit 6 move to bit 0.
      if (r < 7) {
        const auto src = testsupport::ExpectedRow(header_, static_cast<std::uint32_t>(5 + r), 0);
        if (byBytes)
          std::memcpy(want.data(), src.data() + 3 * 2 / 8, 27 * 2 / 8);
        else
          passtest::CopyBits(want.data(), 0, src.data(), 3 * 2, 27 * 2);
      }
      EXPECT_EQ(b.RowVec(0, r), want) << "bytes " << byBytes << " row " << r;
    }
  }
  dp_.stTaskParam.dwRealPrintRight = 41;  // one pixel beyond the image
  ReadArgs a;
  // The width follows the region, 41 - 3 = 38, so the right edge beyond the image is what the read
  // has to refuse.
  a.pixels = 38;
  EXPECT_EQ(ReadPass(dp_, a).result, 0);
  EXPECT_GE(log_.Count("outside the image"), 1);
}

// The X copies: image, gap, image, ... in whole bytes or bit-exact, up to the copy count or the
// repeat width.
TEST_F(ReadPassTest, XCopiesAreLaidOutByBytesOrBitExactly) {
  // A repeatMM other than 0 replaces the copy count: copies then go on until that width is filled.
  struct Case {
    std::uint32_t width, bits;
    int copies;
    double gapPixels;
    int byBytes;
    int repeatMM;
    std::uint32_t pixels;
  };
  const Case cases[] = {
      {10, 1, 3, 8, 1, 0, 64},  // 2 image bytes, 1 gap byte, ...
      {13, 2, 3, 3, 0, 0, 64},  // a gap of 6 bits: copies start inside bytes
      {13, 2, 3, 3, 1, 0, 64},  // the same by bytes: the gap rounds up to a byte
      {20, 1, 4, 5, 0, 0, 70},  // the last copy is cut at the line's end
      {13, 2, 1, 3, 0, 1, 40},  // repeat width 1 mm at 720 dpi: 28 pixels
      {13, 2, 1, 3, 1, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " bits " << c.bits << " bytes " << c.byBytes
                                    << " repeat " << c.repeatMM);
    OpenJob(c.width, 4, 1, c.bits, 8, /*packed=*/true);
    dp_.stTaskParam.nXPrintNum = c.copies;
    // Half a pixel is added so that the gap truncates to gapPixels whatever the rounding of the
    // millimetre value.
    dp_.stTaskParam.dbXPrintSpace = (c.gapPixels + 0.5) * 25.4 / 720;
    dp_.stPocPrintParam.nMultipleImagesMode = c.byBytes;
    dp_.nRepeatWidthMM = c.repeatMM;
    ReadArgs a;
    a.rowsPerPlane = a.endRow = 4;
    a.pixels = c.pixels;
    auto b = ReadPass(dp_, a);
    ASSERT_EQ(b.result, 1);
    const std::int64_t imageBits = c.width * c.bits,
                       gapBits = static_cast<std::int64_t>(c.gapPixels) * c.bits;
    const std::int64_t rowBits = static_cast<std::int64_t>(b.g.lineBytes) * 8;
    for (int r = 0; r < 4; ++r) {
      const auto src = testsupport::ExpectedRow(header_, static_cast<std::uint32_t>(r), 0);
      std::vector<std::uint8_t> want(b.g.lineBytes, 0);
      // By bytes both lengths round up separately: 13 pixels at 2 bits are 26 bits and take 32,
      // and a gap of 3 pixels is 6 bits and takes 8. Every copy then starts on a byte.
      const std::int64_t image = c.byBytes ? (imageBits + 7) / 8 * 8 : imageBits;
      const std::int64_t gap = c.byBytes ? (gapBits + 7) / 8 * 8 : gapBits;
      std::int64_t limit = rowBits;
      // One millimetre is 28.35 pixels. By bytes (56.7 + 7) / 8 gives 7 bytes, bit-exact 283 / 10
      // gives 28 pixels, so both limits come to 56 bits at 2 bits per pixel.
      if (c.repeatMM) {
        const double px = c.repeatMM / 25.4 * 720;
        limit = c.byBytes ? static_cast<std::int64_t>((px * c.bits + 7) / 8) * 8
                          : static_cast<std::int64_t>(px * 10) / 10 * c.bits;
      }
      std::int64_t at = 0;
      for (int copy = 0; at < limit && (c.repeatMM || copy < c.copies); ++copy) {
        if (copy > 0) at += gap;
        // The gap itself may reach the limit, and the length left for a copy would then be zero or
        // negative.
        if (at >= limit) break;
        // The last copy is cut, not dropped. In the bit-exact repeat case the second copy starts
        // at 26 + 6 = 32 and keeps 24 of its 26 bits.
        const std::int64_t n = std::min(image, limit - at);
        passtest::CopyBits(want.data(), at, src.data(), 0, n);
        at += n;
      }
      EXPECT_EQ(b.RowVec(0, r), want) << "row " << r;
    }
  }
}

// The same layout written out by hand, so that an error shared by the reader and the computed
// expectation above would still show. Ten pixels take 2 bytes and the gap 1, which makes 2 + 1 + 2
// + 1 + 2 = 8 bytes.
TEST_F(ReadPassTest, TheBytesOfThreeCopiesOfTenPixelsAtOneBit) {
  OpenJob(10, 2, 1, 1, 8, true);
  dp_.stTaskParam.nXPrintNum = 3;
  dp_.stTaskParam.dbXPrintSpace = 8.5 * 25.4 / 720;
  dp_.stPocPrintParam.nMultipleImagesMode = 1;
  ReadArgs a;
  a.rowsPerPlane = a.endRow = 1;
  a.pixels = 64;
  auto b = ReadPass(dp_, a);
  ASSERT_EQ(b.result, 1);
  const auto src = testsupport::ExpectedRow(header_, 0, 0);
  const std::vector<std::uint8_t> want = {src[0], src[1], 0, src[0], src[1], 0, src[0], src[1]};
  EXPECT_EQ(std::vector<std::uint8_t>(b.Row(0, 0), b.Row(0, 0) + 8), want);
}

TEST_F(ReadPassTest, HorizontalMirrorReversesPixelsAndDropsThePadding) {
  for (std::uint32_t bits : {1u, 2u}) {
    for (std::uint32_t pixels : {64u, 70u, 77u}) {  // whole words, and padding of 26 or 12 / 22 or 10 bits
      SCOPED_TRACE(testing::Message() << bits << " bits, " << pixels << " pixels");
      OpenJob(pixels, 3, 2, bits);
      // The mirror is switched on after OpenJob and applies to every channel of the pass.
      dp_.bHorMirror = 1;
      ReadArgs a;
      a.rowsPerPlane = a.endRow = 3;
      a.pixels = pixels;
      auto b = ReadPass(dp_, a);
      ASSERT_EQ(b.result, 1);
      for (int j = 0; j < 2; ++j)
        for (int r = 0; r < 3; ++r) {
          const auto src =
              testsupport::ExpectedRow(header_, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(j));
          std::vector<std::uint8_t> want(b.g.lineBytes, 0);
          // Whole pixels change places while the bits inside each pixel keep their order, so a
          // plain bit reversal would fail at 2 bits. With 70 pixels, pixel 0 comes from source
          // pixel 69, and the padding must not end up at the line's start.
          for (std::uint32_t x = 0; x < pixels; ++x)
            passtest::CopyBits(want.data(), x * bits, src.data(), (pixels - 1 - x) * bits, bits);
          EXPECT_EQ(b.RowVec(j, r), want) << "channel " << j << " row " << r;
        }
    }
  }
}

TEST_F(ReadPassTest, VerticalMirrorAndReverseFeedReadBottomUp) {
  OpenJob(64, 12, 1, 2);
  for (int mode = 0; mode < 2; ++mode) {
    dp_.wYMirror = mode == 0 ? 1 : 0;
    ReadArgs a;
    a.reverse = mode;
    a.baseLine = 3;
    auto b = ReadPass(dp_, a);
    ASSERT_EQ(b.result, 1);
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(b.RowVec(0, r),
                FileRow(header_, static_cast<std::uint32_t>(12 - (3 + r) - 1), 0, b.g.lineBytes));
  }
}

// The save-ink pattern row of the source line, ANDed in; channel 10 and up have no level of their own.
TEST_F(ReadPassTest, InkSavingAndsThePatternRowOfTheLevel) {
  // At 2 bits, 256 pixels fill 64 bytes, which is exactly one row of the pattern.
  OpenJob(256, 6, 12, 2, 16);
  dp_.stTaskParam.bSaveInk = 1;
  for (int j = 0; j < 10; ++j) dp_.stTaskParam.nSaveInkIndex[j] = 100;
  dp_.stTaskParam.nSaveInkIndex[0] = 50;
  dp_.stTaskParam.nSaveInkIndex[3] = 0;
  ReadArgs a;
  a.baseLine = 300;  // pattern rows follow the source line modulo 256
  a.rowsPerPlane = a.endRow = 2;
  // Base 300 needs many copies of a 6-line image to be inside the print: 300 / 6 puts it at the
  // start of the copy with index 50.
  dp_.stTaskParam.nYPrintNum = 100;
  dp_.nTileLines = 6;
  auto b = ReadPass(dp_, a);
  ASSERT_EQ(b.result, 1);
  const std::vector<std::uint8_t> pattern = saveink::MakePattern(2);
  // The channels cover half ink (0), full ink (1), no ink (3) and the two beyond the ten levels
  // (10 and 11).
  for (int j : {0, 1, 3, 10, 11}) {
    for (int r = 0; r < 2; ++r) {
      const int L = 300 + r;
      auto want =
          FileRow(header_, static_cast<std::uint32_t>(L % 6), static_cast<std::uint32_t>(j), b.g.lineBytes);
      const int level = j < 10 ? dp_.stTaskParam.nSaveInkIndex[j] : 100;
      // Less ink means a higher block: level 50 gives 50 * 255 / 100 = 127 and level 0 gives 255.
      // Level 100 gives block 0, where the row is left as read. A block holds 256 rows of 64
      // bytes, 16384 in all.
      const int block = (100 - level) * 255 / 100;
      if (block > 0)
        for (std::size_t i = 0; i < want.size(); ++i)
          want[i] &= pattern[static_cast<std::size_t>(block) * 16384 +
                             static_cast<std::size_t>(L % 256) * 64 + i % 64];
      EXPECT_EQ(b.RowVec(j, r), want) << "channel " << j << " row " << r;
    }
  }
}

TEST_F(ReadPassTest, WhiteChannelsTakeTheWhiteLevelAndAFourPlaneWhiteJobReadsNothing) {
  OpenJob(64, 4, 5, 2, 8);
  // Four colours in a five-channel job make channel 4 the white one.
  dp_.stPocPrintParam.wColorNumber = 4;
  dp_.bWhiteInkJob = 1;
  dp_.wWhiteChannelNum = 1;
  dp_.wSpotGroup1Num = 1;
  dp_.stTaskParam.bSaveInk = 1;
  // Entry 4 would keep the whole row, so a blank channel 4 shows that the level came from entry 8.
  dp_.stTaskParam.nSaveInkIndex[4] = 100;
  dp_.stTaskParam.nSaveInkIndex[8] = 0;  // white: nothing kept
  ReadArgs a;
  a.rowsPerPlane = a.endRow = 2;
  auto b = ReadPass(dp_, a);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.RowVec(4, 1), std::vector<std::uint8_t>(b.g.lineBytes, 0));
  EXPECT_EQ(b.RowVec(3, 1), FileRow(header_, 1, 3, b.g.lineBytes));

  // The same white flag on a job of just four planes: the read succeeds and reports a blank pass,
  // but leaves the position pointers null, so a caller must not use them.
  OpenJob(64, 4, 4, 2, 8);
  dp_.bWhiteInkJob = 1;
  auto none = ReadPass(dp_, a);
  EXPECT_EQ(none.result, 1);
  EXPECT_EQ(none.blank, 1);
  EXPECT_EQ(none.pos[0], nullptr);
}

TEST_F(ReadPassTest, TwoRowHeadsInterleaveTheirSubPasses) {
  OpenJob(64, 40, 1, 2);
  // Two head rows share a plane: the first sub-pass fills the even rows and the second the odd
  // ones.
  dp_.nHeadRowMode = 2;
  dp_.stPocPrintParam.nHeadsYDistance1 = 3;
  ReadArgs a;
  // Steps 1 to 5 land on rows 2 to 11, so the plane needs twice the rows of one sub-pass.
  a.rowsPerPlane = 12;
  a.firstRow = 1;
  a.endRow = 6;
  a.baseLine = 10;
  a.subPass = 1;
  auto b = ReadPass(dp_, a);
  ASSERT_EQ(b.result, 1);
  a.subPass = 2;
  auto c = ReadPass(dp_, a);  // a fresh buffer: only the odd rows are written
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.RowVec(0, 2 + 2 * i), FileRow(header_, static_cast<std::uint32_t>(10 + i), 0, b.g.lineBytes));
    EXPECT_EQ(c.RowVec(0, 3 + 2 * i),
              FileRow(header_, static_cast<std::uint32_t>(10 + i - 3), 0, c.g.lineBytes));
  }
  EXPECT_EQ(b.RowVec(0, 1), std::vector<std::uint8_t>(b.g.lineBytes, 0));  // 2 × first row cleared
}

// The bytes a read reports as written whole are the same whatever the pass held before; a read that
// leaves rows as they were reports none.
TEST_F(ReadPassTest, TheBytesReportedWrittenWholeDoNotDependOnWhatThePassHeld) {
  OpenJob(64, 40, 3, 2);
  struct Case {
    const char* what;
    std::uint32_t firstRow, endRow;
    int subPass, headRowMode, closeStart;
    bool whole;
  };
  // A lead-in counts as written because its rows are cleared. Rows below endRow, closed rows and
  // the other sub-pass's rows keep their old bytes, so a single one of them makes the report 0.
  const Case cases[] = {
      {"every row", 0, 8, 0, 0, 0, true},        {"a lead-in", 3, 8, 0, 0, 0, true},
      {"rows left below", 0, 6, 0, 0, 0, false}, {"closed rows", 0, 7, 0, 0, 1, false},
      {"a sub-pass", 1, 4, 1, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dp_.nHeadRowMode = c.headRowMode;
    dp_.wCloseNozzleStart = static_cast<std::uint16_t>(c.closeStart);
    // Every buffer below takes its size from this geometry, which ties the pointer slots and the
    // scratch line to the pass the read will write.
    const dataproc::PassGeometry g = dp_.POCGetPassGeometry(64, 8);
    std::vector<std::uint8_t> passes[2];
    std::uint64_t filled[2] = {};
    for (int k = 0; k < 2; ++k) {
      std::vector<std::uint8_t> line(g.lineScratchBytes, 0);
      std::vector<std::uint8_t*> pos(g.pointerSlots), start(g.pointerSlots);
      std::vector<std::uint32_t> offsets(g.channelOffsetEntries, 0);
      // The two fills differ in every bit, so a byte the read leaves alone cannot look the same in
      // both passes.
      passes[k].assign(g.passBufferBytes, k == 0 ? 0xAA : 0x55);
      int blank = 0;
      ASSERT_EQ(dp_.ReadOnePassData(line.data(), pos.data(), start.data(), c.firstRow, 0, c.endRow, 8,
                                    passes[k].data(), 10, offsets.data(), 64, c.subPass, &blank, 0),
                1);
      filled[k] = dp_.ReadFilledBytes();
    }
    EXPECT_EQ(filled[0], filled[1]);
    EXPECT_EQ(filled[0], c.whole ? 3 * g.planeBytes : 0);
    // When nothing is reported as whole this range is empty and the comparison holds by itself;
    // for those cases the zero count is the real check.
    const auto n = static_cast<std::ptrdiff_t>(filled[0]);
    EXPECT_TRUE(std::equal(passes[0].begin(), passes[0].begin() + n, passes[1].begin()));
  }
  dp_.nHeadRowMode = 0;
  dp_.wCloseNozzleStart = 0;
}

TEST_F(ReadPassTest, RefusesWhatWouldWriteOutsideThePassBuffer) {
  OpenJob(64, 40, 3, 2, 4);
  ReadArgs a;
  // Each refusal below has one cause: the value before it is put back first, so that an earlier
  // error cannot hide a missing check.
  a.endRow = 9;  // one row more than the plane has
  EXPECT_EQ(ReadPass(dp_, a).result, 0);
  a.endRow = 8;
  a.subPass = 5;
  EXPECT_EQ(ReadPass(dp_, a).result, 0);
  a.subPass = 0;
  dp_.wCloseNozzleStart = 9;  // closed rows beyond the plane
  EXPECT_EQ(ReadPass(dp_, a).result, 0);
  dp_.wCloseNozzleStart = 0;
  dp_.nChannelNum = 5;  // more channels than the board has slots
  EXPECT_FALSE(dp_.POCGetPassGeometry(64, 8).valid);
  dp_.nChannelNum = 3;
  dp_.nTileLines = 0;  // no Y period
  EXPECT_EQ(ReadPass(dp_, a).result, 0);
  // These refusals show in the result alone. No error code is posted, unlike a reader that fails
  // on a line.
  EXPECT_TRUE(dp_.ErrorCodes().empty());
}

TEST(ReadPassFailures, ARefusedLineReadPosts10014) {
  passtest::Driver dp;
  auto* reader = new dpfakes::FakeGarnock;
  // The driver owns the fake from here on; the raw pointer is kept only to load the image.
  dp.m_pGarnock.reset(reader);
  auto h = testsupport::MakePrnHeader(64, 4, 1, 2);
  reader->SetImage(h, std::vector<std::uint8_t>(4 * h.dwBytesPerLine, 1));
  // The header is changed after the image was handed over, so the reader still holds 4 lines while
  // the job believes in 10. The pass gets past its own range checks and fails at the first line
  // the reader lacks.
  h.dwHeight = 10;  // the job says more lines than the reader has
  passtest::SetSmallJob(dp, h);
  ReadArgs a;
  auto b = ReadPass(dp, a);
  EXPECT_EQ(b.result, 0);
  EXPECT_EQ(dp.ErrorCodes(), std::vector<std::uint32_t>{10014});
}

TEST(ReadDataYOffset, LooksUpThePassOrderTables) {
  passtest::Driver dp;
  auto& c = dp.stPocPrintParam;
  // Each entry tells its own index, so a wrong lookup shows which entry was read. The sub-table
  // for n passes follows those for 1 to n - 1; for four passes it starts at 1 + 2 + 3 = 6.
  for (int i = 0; i < 76; ++i) c.nYReadDataOffset1x[i] = c.nYReadDataOffset2x[i] = 100 + i;
  for (int i = 0; i < 67; ++i) c.nYReadDataOffset3x[i] = c.nYReadDataOffset4x[i] = 200 + i;
  c.nYReadDataOffset2x[1 + 2 + 3 + 1] = 7;  // table 2, four passes, entry 1
  struct Case {
    // The field in is the starting value, used where no table entry applies. The outcome is
    // divided by the number of X phases into line and rem: 55 over 2 gives 27 and 1.
    int xPasses, bandPasses, rowMode, passMode, index, in, line, rem;
  };
  const Case cases[] = {
      {2, 4, 0, 4, 1, 0, 3, 1},            // 7 over 2 X phases
      {1, 3, 0, 3, 2, 0, 100 + 3 + 2, 0},  // sub-table of 3 starts after 1 + 2
      {3, 9, 0, 9, 0, 55, 18, 1},          // no 9 in tables 3 and 4: the value passed in
      {2, 4, 0, 4, 4, 55, 27, 1},          // an index beyond the sub-table: the value passed in
      {2, 4, 0, 4, -1, 55, 27, 1},
      {5, 4, 0, 4, 1, 9, 1, 4},                  // no table for 5 X phases
      {2, 7, 0, 7, 0, -3, -2, 1},                // floor division of a negative start
      {1, 4, 1, 2, 1, 0, 102, 0},                // two head rows: the job's pass count picks the sub-table
      {2, 4, 1, 4, 1, 0, (100 + 6 + 2) / 2, 0},  // two head rows: entry 2 × index
      {2, 4, 1, 4, 2, 55, 27, 1},                // 2 × 2 is beyond four entries
      {3, 4, 1, 4, 5, 0, 1, 2},                  // above two phases: the index itself
  };
  for (const Case& k : cases) {
    dp.nXPassCount = k.xPasses;
    dp.nBandPassCount = k.bandPasses;
    dp.nHeadRowMode = k.rowMode;
    dp.stTaskParam.nPassMode = k.passMode;
    // The first argument carries the starting value in and the line out. The odd remainder makes a
    // call that never writes it fail.
    int line = k.in, rem = -9;
    ASSERT_EQ(dp.POCReadDataYOffset(&line, k.index, &rem), 1);
    EXPECT_EQ(line, k.line) << k.xPasses << "/" << k.bandPasses << " index " << k.index;
    EXPECT_EQ(rem, k.rem) << k.xPasses << "/" << k.bandPasses << " index " << k.index;
  }
}

TEST(JumpWhiteCheck, BlankMarginsFollowTheColourBarSide) {
  passtest::Driver dp;
  // Two channels, two lines of 8 bytes: channel 0 blank in bytes 0-1 and 6-7, channel 1 in 0-2 and 5-7.
  std::vector<std::uint8_t> data(2 * 2 * 8, 0);
  // Planes follow each other, 16 bytes per channel. The narrowest margin over the channels counts,
  // here the 2 bytes of channel 0; taking channel 1's 3 bytes would cut into printed data.
  for (int l = 0; l < 2; ++l) {
    for (int i = 2; i < 6; ++i) data[static_cast<std::size_t>(l * 8 + i)] = 1;
    for (int i = 3; i < 5; ++i) data[static_cast<std::size_t>(16 + l * 8 + i)] = 1;
  }
  // The side setting decides which margins may be skipped, and the print direction swaps left and
  // right for settings 1 and 2. Setting 3 allows neither. A divisor of 0 behaves like 1.
  struct Case {
    int sides, forward;
    std::uint8_t divisor;
    std::uint32_t left, right;
  };
  // Leading 2 bytes = 8 pixels at 2 bits, trailing 2 bytes = 8; divisor 3: multiples of 12 → 0.
  const Case cases[] = {{0, 1, 1, 8, 8}, {0, 0, 1, 8, 8}, {1, 1, 1, 8, 0}, {1, 0, 1, 0, 8}, {2, 1, 1, 0, 8},
                        {2, 0, 1, 8, 0}, {3, 1, 1, 0, 0}, {0, 1, 3, 0, 0}, {0, 1, 0, 8, 8}};
  for (const Case& c : cases) {
    dp.nColorBarSides = c.sides;
    // Starting from 99 shows that a margin that is not allowed is written as 0 and not just left
    // alone.
    std::uint32_t l = 99, r = 99;
    EXPECT_EQ(
        dp._POCHorJumpWhiteCheck(data.data(), 2, 2, 8, 0, c.forward, c.divisor, 1, 2, 0, 0, 100, 0, &l, &r),
        1);
    EXPECT_EQ(l, c.left) << c.sides << c.forward << int(c.divisor);
    EXPECT_EQ(r, c.right) << c.sides << c.forward << int(c.divisor);
  }
  // Scale and limit; an all-blank pass counts its trailing margin equal to the leading one.
  dp.nColorBarSides = 0;
  std::vector<std::uint8_t> blank(32, 0);
  std::uint32_t l = 0, r = 0;
  // Eight blank bytes at 1 bit are 64 pixels, which the limit cuts to 40 on both sides.
  dp._POCHorJumpWhiteCheck(blank.data(), 2, 2, 8, 0, 1, 1, 1, 1, 0, 0, 40, 0, &l, &r);
  EXPECT_EQ(l, 40u);
  EXPECT_EQ(r, 40u);
  // The scale turns the 8 blank pixels into 8 * 3 / 2 = 12.
  dp._POCHorJumpWhiteCheck(data.data(), 2, 2, 8, 0, 1, 2, 3, 2, 0, 0, 100, 1, &l, &r);
  EXPECT_EQ(l, 8u * 3 / 2);

  EXPECT_EQ(CDataProcessing::_POCVerJumpWhiteCheck(blank.data(), 32), 1);
  // One bit in the very last byte is enough to make the block count as not blank, so the scan must
  // reach its end.
  blank[31] = 4;
  EXPECT_EQ(CDataProcessing::_POCVerJumpWhiteCheck(blank.data(), 32), 0);
}

TEST(WhiteInkRetract, ClearsTheEdgePixelsOfEveryLine) {
  passtest::Driver dp;
  dp.stPocPrintParam.wWhiteInkLeftIndentation = 3;
  dp.stPocPrintParam.wWhiteInkRightIndentation = 20;  // more than the width: the whole line
  // Two lines of 16 pixels, all ink. Each call gets a single line, so the second line is still
  // full when its turn comes.
  std::vector<std::uint8_t> lines(2 * 4, 0xFF);
  EXPECT_EQ(dp.POCWhiteInkRetract(lines.data(), 4, 1, 16), 1);  // 2 bits per pixel
  EXPECT_EQ(std::vector<std::uint8_t>(lines.begin(), lines.begin() + 4), std::vector<std::uint8_t>(4, 0));
  dp.stPocPrintParam.wWhiteInkRightIndentation = 1;
  EXPECT_EQ(dp.POCWhiteInkRetract(lines.data() + 4, 4, 1, 16), 1);
  // Three pixels on the left are 6 bits and leave 0x03 in the first byte; one pixel on the right
  // is 2 bits and leaves 0xFC in the last.
  EXPECT_EQ(std::vector<std::uint8_t>(lines.begin() + 4, lines.end()),
            (std::vector<std::uint8_t>{0x03, 0xFF, 0xFF, 0xFC}));
}

TEST(RowOps, MirrorAndShiftMatchTheBitReference) {
  std::vector<std::uint8_t> table1(256), table2(256);
  for (int v = 0; v < 256; ++v) {
    table1[static_cast<std::size_t>(v)] = dataproc::MirrorByte(static_cast<std::uint8_t>(v), 1);
    table2[static_cast<std::size_t>(v)] = dataproc::MirrorByte(static_cast<std::uint8_t>(v), 2);
  }
  EXPECT_EQ(table1[1], 0x80);
  // At 2 bits the four pixels swap places whole: 00 01 10 11 becomes 11 10 01 00.
  EXPECT_EQ(table2[0x1B], 0xE4);
  // The lengths lie on and around 8 and 16 bytes, where a routine that works in blocks has to hand
  // over to its tail.
  for (std::size_t n : {1u, 7u, 8u, 15u, 16u, 17u, 33u}) {
    std::vector<std::uint8_t> row(n), fast, slow;
    for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(i * 37 + 11);
    fast = slow = row;
    // The last argument picks one of two ways through the mirror. They must agree on every length,
    // so the choice never changes what is printed.
    dataproc::MirrorRowInPlace(fast.data(), n, table2.data(), 2, true);
    dataproc::MirrorRowInPlace(slow.data(), n, table2.data(), 2, false);
    EXPECT_EQ(fast, slow) << n;
    // The shifts cover none, part of a byte, whole bytes, both together, and more bits than the
    // short rows have; in that last case the row must come out as zeros.
    for (std::uint64_t shift : {0u, 3u, 8u, 13u, 64u, 70u}) {
      std::vector<std::uint8_t> got = row, want(n, 0);
      dataproc::ShiftLeftBitsInPlace(got.data(), n, shift);
      for (std::uint64_t b = shift; b < n * 8; ++b)
        passtest::SetBit(want.data(), static_cast<std::int64_t>(b - shift),
                         passtest::GetBit(row.data(), static_cast<std::int64_t>(b)));
      EXPECT_EQ(got, want) << n << " bytes, shift " << shift;
    }
  }
  // Plain C++ division would give -1 and 0 here. Positions before the image start need the floor
  // to land in the right period.
  EXPECT_EQ(dataproc::FloorMod(-1, 5), 4);
  EXPECT_EQ(dataproc::FloorDiv(-1, 5), -1);
}

}  // namespace
