// The direction stage: the table-driven row packer against its pixel-by-pixel reference, forward and
// return packing byte-exact on a small slot and pixel-exact against a model on larger ones, empty
// slots, clipping to the slot region, the cone shift, closed-nozzle and off-nozzle clearing and the
// Y feed.
#include "dataproc/pass_direction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dataproc/data_processing.h"
#include "dataproc/pack_tables.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_log.h"

namespace {

using Driver = dpfakes::FakeDriver<CDataProcessing>;

int GetPixel(const std::uint8_t* row, int bits, std::int64_t p) {
  return bits == 2 ? (row[p >> 2] >> (6 - 2 * (p & 3))) & 3 : (row[p >> 3] >> (7 - (p & 7))) & 1;
}

// The pixel of nozzle k at pixel column c of a region, read back from the byte-column layout.
int RegionPixel(const std::uint8_t* region, const dataproc::DirectionGeometry& g, int k, std::int64_t c) {
  const std::uint8_t* col = region + (c / 4) * 4 * g.ColumnBytes();
  if (g.bits == 2) return (col[k] >> (6 - 2 * (c % 4))) & 3;
  const int nibble = k % 2 == 0 ? col[k / 2] >> 4 : col[k / 2] & 15;
  return (nibble >> (3 - c % 4)) & 1;
}

// A machine of `slots` slots with nozzles rows, all slots in use, X offsets given per direction.
void SetJob(Driver& dp, int slots, int nozzles, int bits, int xPasses, int printWidth, int originPos = 1) {
  auto& v = dp.stPocPrintParam.stVersionManagerParam;
  v.dwChannelCount = static_cast<std::uint32_t>(slots);
  v.wNozzlesPerRow = static_cast<std::uint16_t>(nozzles);
  v.wBitsPerDot = static_cast<std::uint16_t>(bits);
  dp.stPocPrintParam.nPrinterOriginPos = originPos;
  dp.nXPassCount = xPasses;
  dp.dwPrintWidth = printWidth;
  dp.pChannelOrder = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(slots));
  for (auto& a : dp.ppnChannelXOffset) a = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(slots));
}

// Every vector kernel the processor has, the baseline ones last (as the tests found them).
template <typename F>
void ForEachPackKernel(F&& test) {
  for (auto k : {dataproc::PackKernels::kAvx2, dataproc::PackKernels::kBaseline}) {
    dataproc::LimitPackKernels(k);
    SCOPED_TRACE(dataproc::ActivePackKernels() == dataproc::PackKernels::kAvx2 ? "AVX2" : "baseline");
    test();
  }
  dataproc::LimitPackKernels(dataproc::PackKernels::kAvx2);
}

TEST(PackUnits, TablePathsMatchThePixelReferenceAtEveryPhaseAndEnd) {
  ForEachPackKernel([] {
    std::mt19937 rng(7);
    int cases = 0;
    for (int bits : {1, 2})
      for (int d : {1, 2, 3, 4, 8})
        for (std::int64_t pixels : {1, 5, 8, 37, 301, 421})
          for (std::int64_t start = -3 * d - 2; start < 3 * d + 9; ++start) {
            // Exactly the row's bytes: a read past them is caught by the address sanitizer.
            const auto bytes = static_cast<std::size_t>((pixels * bits + 7) / 8);
            auto row = std::make_unique<std::uint8_t[]>(bytes);
            for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(rng());
            const std::int64_t u0 = -2, count = pixels / (2 * d) + 6;
            std::vector<std::uint8_t> fast(static_cast<std::size_t>(count)), slow(fast.size());
            dataproc::PackUnits(row.get(), pixels, bits, start, d, u0, count, fast.data());
            dataproc::PackUnitsReference(row.get(), pixels, bits, start, d, u0, count, slow.data());
            ASSERT_EQ(fast, slow) << "bits " << bits << " d " << d << " pixels " << pixels << " start "
                                  << start;
            if (bits == 1) {
              // Two neighbouring nozzles into one byte: the row itself on top of its mirror image.
              auto other = std::make_unique<std::uint8_t[]>(bytes);
              for (std::size_t i = 0; i < bytes; ++i) other[i] = row[bytes - 1 - i];
              std::vector<std::uint8_t> pair(fast.size()), scratch(fast.size()), low(fast.size());
              dataproc::PackUnitPairs1(row.get(), other.get(), pixels, start, d, u0, count, pair.data(),
                                       scratch.data());
              dataproc::PackUnitsReference(other.get(), pixels, 1, start, d, u0, count, low.data());
              for (std::size_t i = 0; i < pair.size(); ++i) ASSERT_EQ(pair[i], (slow[i] << 4) | low[i]) << i;
            }
            ++cases;
          }
    EXPECT_GT(cases, 1000);
  });
}

// Every row count the block sizes split differently (16, 8, 4 and single rows), unit counts around
// the 16-unit blocks, columns running either way, and column bytes past the rows left alone.
TEST(TransposeUnits, EveryUnitLandsInItsColumnAtItsRow) {
  ForEachPackKernel([] {
    std::mt19937 rng(11);
    for (int rows = 1; rows <= 45; ++rows)
      for (int units : {1, 7, 15, 16, 17, 33, 47, 80})
        for (int direction : {1, -1}) {
          const std::size_t stride = 90;
          std::vector<std::uint8_t> tile(stride * static_cast<std::size_t>(rows));
          for (auto& b : tile) b = static_cast<std::uint8_t>(rng());
          const std::ptrdiff_t step = rows + 3;
          std::vector<std::uint8_t> out(static_cast<std::size_t>(step * units), 0xEE);
          std::uint8_t* first = direction > 0 ? out.data() : out.data() + (units - 1) * step;
          dataproc::TransposeUnits(tile.data(), stride, rows, units, first, direction * step);
          for (int j = 0; j < units; ++j) {
            const std::uint8_t* column = first + j * direction * step;
            for (int r = 0; r < rows; ++r)
              ASSERT_EQ(column[r], tile[r * stride + j]) << rows << " rows, unit " << j << ", row " << r;
            for (int r = rows; r < step; ++r) ASSERT_EQ(column[r], 0xEE) << rows << " rows, unit " << j;
          }
        }
  });
}

// Slot 0: four nozzles, 16 pixels, 2 X passes (decimation 2), print width 32 (regions of 16 pixel
// columns = 4 byte columns of 4 bytes). Nozzle 0 holds pixels 0 1 2 3 | 3 2 1 0 | 0 0 0 0 | 3 3 3 3,
// nozzle 2 is solid. Slot 1 is empty.
struct SmallSlot : ::testing::Test {
  Driver dp;
  std::uint8_t rows0[16] = {0x1B, 0xE4, 0x00, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  std::uint8_t rows1[16] = {};
  std::uint8_t* rows[2] = {rows0, rows1};
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(32, 0xAA);

  void SetUp() override {
    SetJob(dp, 2, 4, 2, 2, 32);
    dp.pChannelOrder[1] = 10;
    dp.ppnChannelXOffset[1][0] = 6;  // forward start: column 3 after decimation
    dp.ppnChannelXOffset[0][0] = 0;
  }
};

TEST_F(SmallSlot, ForwardKeepsEveryOtherPixelFromTheSlotStart) {
  ASSERT_EQ(dp.POCGetDirectionBufferBytes(16), 32);
  // Origin on the far side: direction 1 is the forward direction; pixels 0, 2, 4, … are kept.
  ASSERT_EQ(dp.ProcessingOnePassDataDirection(out.data(), rows, 16, 1, 0, 0), 0);
  // The columns after the data are cleared; the empty slot's region is left alone.
  const std::vector<std::uint8_t> slot0 = {0x2D, 0, 0xFF, 0, 0x0F, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 16), slot0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 16, out.end()), std::vector<std::uint8_t>(16, 0xAA));
  EXPECT_EQ(dp.pSlotBitPhase[0], 3);
  EXPECT_EQ(dp.pSlotColumnStart[0], 0);
}

TEST_F(SmallSlot, ReturnMirrorsFromTheRowEndIntoTheRegionEnd) {
  // Pixels 14, 12, … 0; each output byte holds its four in image order, the bytes run backwards.
  ASSERT_EQ(dp.ProcessingOnePassDataDirection(out.data(), rows, 16, 0, 0, 0), 0);
  const std::vector<std::uint8_t> slot0 = {0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0, 0xFF, 0, 0x2D, 0, 0xFF, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 16), slot0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 16, out.end()), std::vector<std::uint8_t>(16, 0xAA));
  EXPECT_EQ(dp.pSlotBitPhase[0], 0);
  EXPECT_EQ(dp.pSlotColumnStart[0], 8);
}

TEST_F(SmallSlot, DataOutsideTheRegionIsClippedAndReported) {
  dpfakes::FakeLog log;
  dp.SetLogger(&log);
  dp.pChannelOrder[1] = 0;
  rows1[0] = 0xFF;
  // Slot 0 starts two byte columns before its region's end: half its data fits.
  dp.ppnChannelXOffset[1][0] = 24;
  // Slot 1 returns with data wider than the print width: it would start left of its region.
  dp.ppnChannelXOffset[0][1] = 20;
  std::vector<std::uint8_t> guarded(48, 0xAA);
  EXPECT_EQ(dp.ProcessingOnePassDataDirection(guarded.data(), rows, 16, 1, 0, 0), 10017);
  EXPECT_EQ(std::vector<std::uint8_t>(guarded.begin(), guarded.begin() + 12),
            std::vector<std::uint8_t>(12, 0));
  EXPECT_EQ(guarded[12], 0x2D);  // the first byte column fits, the second is cut
  EXPECT_EQ(guarded[14], 0xFF);
  EXPECT_EQ(guarded[16], 0xF0);  // slot 1 forward from column 0
  EXPECT_EQ(std::vector<std::uint8_t>(guarded.begin() + 32, guarded.end()),
            std::vector<std::uint8_t>(16, 0xAA));
  EXPECT_EQ(log.Count("outside"), 1);

  dp.dwPrintWidth = 16;  // regions of 8 columns: 16 pixels at start 20 cannot fit
  std::fill(guarded.begin(), guarded.end(), 0xAA);
  EXPECT_EQ(dp.ProcessingOnePassDataDirection(guarded.data(), rows, 16, 0, 0, 0), 10017);
  // Slot 1's region has no room for any of its data: cleared, and nothing past it touched.
  EXPECT_EQ(std::vector<std::uint8_t>(guarded.begin() + 8, guarded.begin() + 16),
            std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(guarded.begin() + 16, guarded.end()),
            std::vector<std::uint8_t>(32, 0xAA));
}

TEST_F(SmallSlot, MissingBuffersFailCleanly) {
  EXPECT_EQ(dp.ProcessingOnePassDataDirection(nullptr, rows, 16, 1, 0, 0), 10017);
  dp.ppnChannelXOffset[0].reset();
  EXPECT_EQ(dp.ProcessingOnePassDataDirection(out.data(), rows, 16, 1, 0, 0), 10017);
  EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0xAA));
}

// The model: every source pixel of the pass's phase lands at the column the placement rules give.
struct ModelCase {
  int bits, xPasses, templates, origin, direction, phase;
};

class DirectionModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(DirectionModel, EveryPixelLandsWhereThePlacementPutsIt) {
  const ModelCase mc = GetParam();
  ForEachPackKernel([&] {
    constexpr int kSlots = 3, kNozzles = 21, kPixels = 613;
    Driver dp;
    SetJob(dp, kSlots, kNozzles, mc.bits, mc.xPasses, 800, mc.origin);
    dp.nTemplateCombineMode = mc.templates;
    dp.stPrnImageInfo.dwXDpi = 720;
    dp.stPocPrintParam.dwXGratingPrecision = 2880;
    const int offsets[2][kSlots] = {{5, 40, 87}, {0, 13, 70}};
    for (int a = 0; a < 2; ++a)
      for (int i = 0; i < kSlots; ++i) dp.ppnChannelXOffset[a][i] = offsets[a][i];
    const dataproc::DirectionGeometry g = dp.POCGetDirectionGeometry(kPixels);
    std::mt19937 rng(static_cast<unsigned>(mc.bits * 100 + mc.xPasses * 10 + mc.direction));
    std::vector<std::vector<std::uint8_t>> data(kSlots);
    std::uint8_t* rows[kSlots];
    for (int i = 0; i < kSlots; ++i) {
      data[i].resize(static_cast<std::size_t>(g.RowBytes() * kNozzles));
      for (auto& b : data[i]) b = static_cast<std::uint8_t>(rng());
      rows[i] = data[i].data();
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(dp.POCGetDirectionBufferBytes(kPixels)), 0);
    ASSERT_EQ(dp.ProcessingOnePassDataDirection(out.data(), rows, kPixels, mc.direction, mc.phase, 0), 0);

    const bool forward = (mc.origin == 0) != (mc.direction == 1);
    const int x0 = dp.POCGetHorCombinDataOffset(forward, mc.phase, 0);
    const int d = g.decimation;
    for (int i = 0; i < kSlots; ++i) {
      const std::uint8_t* region = out.data() + i * g.RegionBytes();
      std::vector<int> expect(static_cast<std::size_t>(g.RegionColumns() * kNozzles), 0);
      const std::int64_t start = dp.pSlotColumnStart[i];
      for (int k = 0; k < kNozzles; ++k) {
        const std::uint8_t* row = rows[i] + k * g.RowBytes();
        if (forward) {
          for (std::int64_t n = 0; x0 + n * d < kPixels; ++n)
            expect[static_cast<std::size_t>((start + n) * kNozzles + k)] = GetPixel(row, mc.bits, x0 + n * d);
        } else {
          for (std::int64_t n = 0, p = kPixels - x0 - 1; p >= 0; ++n, p -= d)
            expect[static_cast<std::size_t>((start + 4 * (n / 4) + 3 - n % 4) * kNozzles + k)] =
                GetPixel(row, mc.bits, p);
        }
      }
      for (std::int64_t c = 0; c < g.RegionColumns(); ++c)
        for (int k = 0; k < kNozzles; ++k)
          ASSERT_EQ(RegionPixel(region, g, k, c), expect[static_cast<std::size_t>(c * kNozzles + k)])
              << "slot " << i << " nozzle " << k << " column " << c;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectionModel,
                         ::testing::Values(ModelCase{2, 2, 0, 1, 1, 0}, ModelCase{2, 2, 0, 1, 0, 1},
                                           ModelCase{2, 1, 0, 0, 0, 0}, ModelCase{2, 1, 0, 0, 1, 0},
                                           ModelCase{2, 4, 0, 0, 1, 2}, ModelCase{2, 3, 0, 1, 0, 1},
                                           ModelCase{2, 4, 1, 1, 1, 1}, ModelCase{1, 1, 0, 1, 1, 0},
                                           ModelCase{1, 2, 0, 1, 0, 1}, ModelCase{1, 4, 0, 0, 0, 3},
                                           ModelCase{2, 8, 0, 1, 1, 0}));

TEST(ConeShift, RowShiftsFollowTheLagCasesAndVanishWithoutACone) {
  dataproc::ConeShape c;
  c.R = 300;
  c.r = 100;  // R / r − 1 = 2
  c.n = 40;
  c.factor = 2;  // F(v) = trunc(v / 10 + 0.5)
  c.nozzles = 10;
  c.headsPerColor = 2;
  c.copyLines = 50;
  c.interleave = 3;
  struct Row {
    bool doubleSide;
    int q, lag, shift;
  } rows[] = {
      {false, 15, 10, 1},  // lag < H × N: k = q − (20 − 10) = 5 → F(5) = trunc(0.5 + 0.5)
      {false, 5, 10, 0},   // k = −5: no shift
      {false, 9, 30, 3},   // lag ≥ H × N: v = 30 − 1 × 2 = 28 → F(28)
      {true, 4, 10, 4},    // q ≤ X + lag: F(50 − (13 − 4)) = F(41)
      {true, 2, 30, 2},    // w = 30 − 4 = 26: F(50 − 26) = F(24)
      {true, 0, 80, 0},    // w = 80 ≥ D: no shift
  };
  for (const Row& row : rows) {
    c.doubleSide = row.doubleSide;
    EXPECT_EQ(dataproc::ConeRowShift(c, row.q, row.lag), row.shift) << "q " << row.q << " lag " << row.lag;
  }
  // A cone without minimum diameter or height has no shift (it would divide by 0).
  c.doubleSide = false;
  c.r = 0;
  EXPECT_EQ(dataproc::ConeRowShift(c, 9, 30), 0);
  c.r = 100;
  c.n = 0;
  EXPECT_EQ(dataproc::ConeRowShift(c, 9, 30), 0);

  const int distances[3] = {100, 200, 350};
  EXPECT_EQ(dataproc::ConeGroupRowOffset(0, distances, 720, 360, false), 0);
  EXPECT_EQ(dataproc::ConeGroupRowOffset(2, distances, 720, 360, false), 200);
  EXPECT_EQ(dataproc::ConeGroupRowOffset(1, distances, 720, 360, true), 350 - 100);
  EXPECT_EQ(dataproc::ConeGroupRowOffset(1, distances, 720, 0, false), 200);  // no nozzle dpi: ratio 1
}

TEST(ConeDirection, ShiftsForwardRowsOfNonFirstSlotsOnly) {
  constexpr int kPixels = 64;
  Driver dp;
  SetJob(dp, 2, 8, 2, 1, 128);
  dp.stPocPrintParam.nSpecialPrinterType = kRotaryMachine;
  dp.nRotateShapeMode = 1;
  dp.config.xDpi = 254;  // 10 pixels per mm
  dp.config.yDpi = 254;
  auto& p17 = dp.stPocPrintParam.stSignalPrintParam17;
  p17.dbObjectDiameter = 60;   // R = 300
  p17.dbConeMinDiameter = 20;  // r = 100
  p17.dbConeHeight = 4;        // n = 40 rows
  dp.nYInterlaceCount = 1;
  dp.wHeadsPerColor = 1;
  dp.dwCopyLines = 100;
  dp.nPassStepRows = 30;
  dp.pConeSlotFactor = std::make_unique<double[]>(2);
  dp.pConeSlotFactor[0] = dp.pConeSlotFactor[1] = 2;
  const dataproc::DirectionGeometry g = dp.POCGetDirectionGeometry(kPixels);
  std::vector<std::uint8_t> a(static_cast<std::size_t>(g.RowBytes() * 8), 0), b = a;
  for (int q = 0; q < 8; ++q)
    a[static_cast<std::size_t>(q * g.RowBytes())] = b[static_cast<std::size_t>(q * g.RowBytes())] = 0xC0;
  std::uint8_t* rows[2] = {a.data(), b.data()};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(dp.POCGetDirectionBufferBytes(kPixels)), 0);
  // Lag 30 ≥ H × N = 8: row q shifts by F(30 − (8 − q)) = trunc((22 + q) / 10 + 0.5).
  ASSERT_EQ(dp.ProcessingOnePassDataDirection_17Cone(out.data(), rows, kPixels, 1, 0, 0, 0, 1, 0), 0);
  for (int q = 0; q < 8; ++q) {
    const int s = static_cast<int>((22 + q) / 10.0 + 0.5);
    EXPECT_EQ(RegionPixel(out.data(), g, q, 0), 3) << "slot 0 row " << q;
    EXPECT_EQ(RegionPixel(out.data() + g.RegionBytes(), g, q, s), 3) << "slot 1 row " << q;
  }
  // The return direction places every row unshifted.
  std::fill(out.begin(), out.end(), 0);
  ASSERT_EQ(dp.ProcessingOnePassDataDirection_17Cone(out.data(), rows, kPixels, 0, 0, 0, 0, 1, 0), 0);
  // Pixel 0 is taken last: it opens the last byte column, the pixels keep image order inside it.
  constexpr int kLastTaken = kPixels - 1;
  const std::int64_t last = dp.pSlotColumnStart[1] + 4 * (kLastTaken / 4) + 3 - kLastTaken % 4;
  for (int q = 0; q < 8; ++q) EXPECT_EQ(RegionPixel(out.data() + g.RegionBytes(), g, q, last), 3);
}

TEST(ClosedNozzles, ClearsTheRowsTheTableMarksFromTheHeadsLastNozzle) {
  Driver dp;
  SetJob(dp, 2, 4, 2, 1, 16);
  dp.wHeadsPerColor = 1;
  dp.nChannelsPerGroup = 2;
  std::vector<std::uint8_t> s0(4 * 4, 0xFF), s1(4 * 4, 0xFF);
  std::uint8_t* rows[2] = {s0.data(), s1.data()};
  dp.bCloseNozzle = 0;
  const std::uint8_t table[8] = {0, 0, 0, 1, 1, 0, 0, 0};
  dp.POCSetCloseNozzleTable(table, sizeof table);
  EXPECT_EQ(dp._POCCloseData(rows, 4, 16), 1);
  EXPECT_EQ(s0, std::vector<std::uint8_t>(16, 0xFF));  // the table is not in use

  dp.bCloseNozzle = 1;
  EXPECT_EQ(dp._POCCloseData(rows, 4, 16), 1);
  // Entry 3 is slot 0's nozzle row 0; entry 4 is slot 1's row 3.
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(s0[static_cast<std::size_t>(r * 4)], r == 0 ? 0 : 0xFF) << r;
    EXPECT_EQ(s1[static_cast<std::size_t>(r * 4)], r == 3 ? 0 : 0xFF) << r;
  }
  // A table shorter than the slots: the missing entries count as open.
  std::fill(s1.begin(), s1.end(), 0xFF);
  dp.POCSetCloseNozzleTable(table, 4);
  dp._POCCloseData(rows, 4, 16);
  EXPECT_EQ(s1, std::vector<std::uint8_t>(16, 0xFF));
}

TEST(OffNozzle, PartnersFollowTheHeadRowTable) {
  const std::uint16_t parity[8] = {0, 1, 0, 1, 2, 3, 2, 3};
  const std::int32_t order[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  dataproc::OffNozzleSlots s{2, 257, 180, 0, 8, parity, order};
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 2), 3);   // row 0 takes its channel's row-1 slot
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 1), -1);  // a row-1 slot is skipped
  s.nozzleDpi = 360;
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 1), 1);
  s = {4, 513, 300, 0, 8, parity, order};
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 5), 1);  // row 3 → row 1
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 6), 2);  // row 2 → row 0
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 0), -1);
  s.headRowMode = 2;
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 0), 0);
  s = {4, 514, 360, 0, 8, parity, order};
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 5), -1);  // not a 514 resolution
  s = {3, 257, 360, 0, 8, parity, order};
  EXPECT_EQ(dataproc::OffNozzlePartner(s, 0), -1);
}

TEST(OffNozzle, ClosedRowsAreFilledFromThePartnerOrCleared) {
  Driver dp;
  constexpr int kN = 8, kRow = 4;
  SetJob(dp, 1, kN, 2, 1, 16);
  dp.wHeadsPerColor = 1;
  dp.nEclosionTemplateWidth = 2;  // w = 2 with one head per colour
  dp.nXPassCount = 2;
  dp.nYInterlaceCount = 1;
  dp.pwColorParity = std::make_unique<std::uint16_t[]>(1);
  dp.bCloseNozzle = 1;
  auto rowsOf = [](std::uint8_t base) {
    std::vector<std::uint8_t> v(kN * kRow);
    for (int r = 0; r < kN; ++r) v[static_cast<std::size_t>(r * kRow)] = static_cast<std::uint8_t>(base + r);
    return v;
  };
  // Partner row 0 closed, slot row 7 open: partner row 0 merges into slot row 6 (pixels only where
  // the slot's are 0), and both row 0s are cleared in the first X cycle.
  std::uint8_t table[kN] = {};
  table[kN - 1] = 1;  // row 0
  std::vector<std::uint8_t> a = rowsOf(0x10), b = rowsOf(0x40);
  a[6 * kRow] = 0x0C;
  b[0] = 0xF3;
  std::uint8_t* ra[1] = {a.data()};
  std::uint8_t* rb[1] = {b.data()};
  dp.POCSetCloseNozzleTable(table, kN);
  EXPECT_EQ(dp._POCCloseData_OffNozzle(ra, rb, kRow, 16, 0), 1);
  EXPECT_EQ(a[6 * kRow], 0xFF);  // 0x0C with 0xF3 merged where 0
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(a[0], 0);
  // Later passes keep the slot's own row 0.
  a = rowsOf(0x10);
  b = rowsOf(0x40);
  ra[0] = a.data();
  rb[0] = b.data();
  dp._POCCloseData_OffNozzle(ra, rb, kRow, 16, 2);
  EXPECT_EQ(a[0], 0x10);

  // In the middle band a closed partner row is only cleared, and the slot's mirrored closed row too.
  std::uint8_t middle[kN] = {};
  middle[kN - 1 - 3] = 1;  // row 3 of the partner (same slot)
  dp.POCSetCloseNozzleTable(middle, kN);
  a = rowsOf(0x10);
  b = rowsOf(0x40);
  ra[0] = a.data();
  rb[0] = b.data();
  dp._POCCloseData_OffNozzle(ra, rb, kRow, 16, 0);
  EXPECT_EQ(b[3 * kRow], 0);
  EXPECT_EQ(a[4 * kRow], 0x14);  // the mirror row of partner row 3 is open
  EXPECT_EQ(a[3 * kRow], 0);     // while the slot's own closed row 3 (mirror of t = 4) is cleared
}

TEST(YFeed, RoundsToEvenStepsAlternatingAndLooksUpTheStepTable) {
  Driver dp;
  int toggle = 0;
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(10.2, 0.0, &toggle), 10);
  EXPECT_EQ(toggle, 0);
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(10.6, 0.0, &toggle), 12);
  EXPECT_EQ(toggle, 1);
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(10.6, 0.0, &toggle), 10);
  EXPECT_EQ(toggle, 0);
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(4.0, 6.4, nullptr), 10);

  // The whole-band mode drops the first part except at the start of an X × Y cycle.
  dp.nReadFileDataMode = 1;
  dp.nXPassCount = 2;
  dp.nYInterlaceCount = 1;
  dp.nProcessedPasses = 3;
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(100.0, 20.0, &toggle), 20);
  dp.nProcessedPasses = 4;
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(100.0, 20.0, &toggle), 120);
  dp.nReadFileDataMode = 0;

  dp.m_plMoveYStepPulse = std::make_unique<std::int32_t[]>(1000);
  for (int i = 0; i < 1000; ++i) dp.m_plMoveYStepPulse[i] = 5000 + i;
  dp.m_bMoveYStepPulseValid = 1;
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(998.0, 0.0, &toggle), 5998);
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(1000.0, 0.0, &toggle), 1000);
  // A backward feed is never an index into the table.
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(-2.5, 0.0, &toggle), -2);
  dp.m_bMoveYStepPulseValid = 0;
  EXPECT_EQ(dp.POCGetPrintMotoYMovelenght(998.0, 0.0, &toggle), 998);
}

TEST(Tx800Split, PixelsGoToTheThreeTargetsInTurnWhereEmpty) {
  Driver dp;
  SetJob(dp, 4, 4, 2, 1, 16);
  std::uint8_t src[2] = {0xFF, 0xFF}, t1[2] = {0, 0}, t2[2] = {0x10, 0}, t3[2] = {0, 0};
  std::uint8_t* rows[4] = {src, t1, t2, t3};
  EXPECT_EQ(dp.POCTX800_4To6_Channel(rows, 2, 0, 1, 2, 3), 1);
  // Positions 0, 3, 6 → t1; 1, 4, 7 → t2 (position 1 was already set); 2, 5 → t3.
  EXPECT_EQ(t1[0], 0xC3);
  EXPECT_EQ(t1[1], 0x0C);
  EXPECT_EQ(t2[0], 0x10);
  EXPECT_EQ(t2[1], 0xC3);
  EXPECT_EQ(t3[0], 0x0C);
  EXPECT_EQ(t3[1], 0x30);
}

}  // namespace
