// A synthetic print file through the whole pass: read through the reader plug-in, processing with
// the head split, direction and board layout. Every dot decoded back from the board bytes must be
// the file's dot that the head geometry puts there: the slot's channel and head row, the nozzle's
// line in the head's layout, and the column its X start, the pass's phase and the direction give.
#include <gtest/gtest.h>

#include <vector>

#include "dataproc/board_layout.h"
#include "dataproc/head_layouts.h"
#include "pass_fixture.h"

namespace {

using passtest::ReadArgs;

class PipelineRoundTrip : public passtest::RealReaderTest {};

int FilePixel(const _VUNT_Prn_Image_Info& h, std::uint32_t line, std::uint32_t plane, std::int64_t x) {
  if (x < 0 || x >= h.dwWidth) return 0;
  const std::vector<std::uint8_t> row = testsupport::ExpectedRow(h, line, plane);
  return (row[static_cast<std::size_t>(x / 4)] >> (6 - 2 * (x % 4))) & 3;
}

TEST_F(PipelineRoundTrip, BoardDotsAreTheFilesDotsWhereTheHeadsPutThem) {
  constexpr std::uint32_t kWidth = 203, kPlanes = 2, kNozzles = 8, kHeads = 2, kSlots = 4, kBase = 5;
  OpenJob(kWidth, 64, kPlanes, 2, kSlots);
  auto& v = dp_.stPocPrintParam.stVersionManagerParam;
  v.wNozzlesPerRow = kNozzles;
  v.wHeadType = 257;
  dp_.wHeadsPerColor = kHeads;
  dp_.nChannelsPerGroup = kPlanes;
  dp_.wColorChannelNum = kPlanes;
  dp_.nXPassCount = 2;
  dp_.stPocPrintParam.dwXGratingPrecision = 1440;
  dp_.dwPrintWidth = kWidth + 40;
  dp_.pChannelOrder = std::make_unique<std::int32_t[]>(kSlots);
  dp_.pwColorParity = std::make_unique<std::uint16_t[]>(kSlots);
  for (auto& a : dp_.ppnChannelXOffset) a = std::make_unique<std::int32_t[]>(kSlots);
  const int offsets[2][kSlots] = {{3, 12, 0, 31}, {0, 7, 13, 22}};  // return, forward
  for (std::uint32_t i = 0; i < kSlots; ++i) {
    dp_.pChannelOrder[i] = static_cast<std::int32_t>(i / kHeads);
    dp_.pwColorParity[i] = static_cast<std::uint16_t>(i % kHeads);
    for (int a = 0; a < 2; ++a) dp_.ppnChannelXOffset[a][i] = offsets[a][i];
  }
  const dataproc::HeadLayout layout = dataproc::SelectHeadLayout(
      {dataproc::HeadModelOf(v.wHeadType), false, false, kHeads, 0, dp_.wNozzleDPI, v.wResolutionY});
  ASSERT_NE(layout.kind, dataproc::LayoutKind::kNone);

  const dataproc::DirectionGeometry g = dp_.POCGetDirectionGeometry(kWidth);
  const std::int64_t columns = g.RegionColumns(), k = g.ColumnBytes(), group = 4 * k;
  dp_.dwPassDataBytes = static_cast<std::int32_t>(columns * k * kSlots);

  for (const int direction : {1, 0})
    for (const int phase : {0, 1}) {
      ReadArgs a;
      a.endRow = a.rowsPerPlane = kNozzles * kHeads;
      a.baseLine = kBase;
      auto pass = passtest::ReadPass(dp_, a);
      ASSERT_EQ(pass.result, 1);
      const auto rowBytes = static_cast<std::uint32_t>(pass.g.lineBytes);
      std::vector<std::uint8_t> scratch(pass.pass.size()), slotData(kSlots * kNozzles * rowBytes);
      std::vector<std::uint8_t*> slots;
      for (std::uint32_t i = 0; i < kSlots; ++i) slots.push_back(slotData.data() + i * kNozzles * rowBytes);
      ASSERT_EQ(
          dp_.ProcessingOnePassData(scratch.data(), pass.pass.data(), nullptr, slots.data(), nullptr, kWidth,
                                    rowBytes, static_cast<int>(a.rowsPerPlane), kWidth, 0, 0, 0, 0, 0, 0),
          0);
      std::vector<std::uint8_t> out(static_cast<std::size_t>(dp_.POCGetDirectionBufferBytes(kWidth)));
      ASSERT_EQ(dp_.ProcessingOnePassDataDirection(out.data(), slots.data(), kWidth, direction, phase, 0), 0);
      std::vector<std::uint8_t> board(static_cast<std::size_t>(dp_.dwPassDataBytes));
      ASSERT_EQ(dp_.ProcessingWriteBoardData(out.data(), board.data(), static_cast<int>(columns), 0,
                                             static_cast<int>(columns)),
                1);

      // Origin on the near side: direction 1 runs against the forward packing.
      const bool forward = direction != 1;
      const int x0 = dp_.POCGetHorCombinDataOffset(forward, phase, 0);
      const int d = g.decimation;
      int dots = 0;
      for (std::uint32_t i = 0; i < kSlots; ++i) {
        const std::int64_t o = offsets[forward ? 1 : 0][i];
        std::int64_t start;  // the board column of the slot's first packed pixel
        if (forward) {
          start = o / d / 4 * 4;
          EXPECT_EQ(dp_.pSlotBitPhase[i], o / d % 4);
        } else {
          const std::int64_t l = 4 * dp_.nXPassCount, shift = (o % l) / dp_.nXPassCount % 4;
          const std::int64_t back = o / l * l + (shift != 0 ? 4 * d : 0);
          start = dataproc::FloorDiv(dataproc::FloorDiv(dp_.dwPrintWidth - back - kWidth, d), 4) * 4;
        }
        for (std::uint32_t n = 0; n < kNozzles; ++n) {
          const std::int64_t line = dataproc::LayoutSourceLine(
              layout, kHeads, kNozzles, static_cast<int>(i % kHeads), static_cast<int>(n));
          ASSERT_GE(line, 0);
          for (std::int64_t c = 0; c < columns; ++c) {
            // The file pixel the head fires at board column c.
            std::int64_t x = -1;
            if (forward) {
              x = x0 + (c - start) * d;
            } else {
              const std::int64_t t = c - start, taken = 4 * (t / 4) + 3 - t % 4;  // the n-th pixel taken
              x = t >= 0 ? kWidth - x0 - 1 - taken * d : -1;
            }
            const int want = x >= 0 && x < kWidth && c >= start
                                 ? FilePixel(header_, static_cast<std::uint32_t>(kBase + line), i / kHeads, x)
                                 : 0;
            const std::uint8_t byte =
                board[static_cast<std::size_t>((c / 4) * kSlots * group + i * group + n)];
            ASSERT_EQ((byte >> (6 - 2 * (c % 4))) & 3, want)
                << "direction " << direction << " phase " << phase << " slot " << i << " nozzle " << n
                << " column " << c;
            dots += want != 0;
          }
        }
      }
      EXPECT_GT(dots, 1000);
    }
}

}  // namespace
