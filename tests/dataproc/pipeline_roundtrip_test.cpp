// A synthetic print file through the whole pass: read through the reader plug-in, processing with
// the head split, direction and board layout. Every dot decoded back from the board bytes must be
// the file's dot that the head geometry puts there: the slot's channel and head row, the nozzle's
// line in the head's layout, and the column its X start, the pass's phase and the direction give.
// A second job is as large as a real pass, so that every stage takes its path for buffers beyond
// the caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dataproc/board_layout.h"
#include "dataproc/head_layouts.h"
#include "pass_fixture.h"

namespace {

using passtest::ReadArgs;

struct RoundTripCase {
  const char* name;
  std::uint32_t width, planes, nozzles, heads;
  std::vector<std::pair<int, int>> passes;  // direction, X phase
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class PipelineRoundTrip : public passtest::RealReaderTest,
                          public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(PipelineRoundTrip, BoardDotsAreTheFilesDotsWhereTheHeadsPutThem) {
  const RoundTripCase& rc = GetParam();
  const std::uint32_t kWidth = rc.width, kPlanes = rc.planes, kNozzles = rc.nozzles, kHeads = rc.heads;
  const std::uint32_t kSlots = kPlanes * kHeads, kBase = 5, kRows = kNozzles * kHeads;
  OpenJob(kWidth, kBase + kRows + 3, kPlanes, 2, static_cast<int>(kSlots));
  auto& v = dp_.stPocPrintParam.stVersionManagerParam;
  v.wNozzlesPerRow = static_cast<std::uint16_t>(kNozzles);
  v.wHeadType = 257;
  dp_.wHeadsPerColor = static_cast<std::uint16_t>(kHeads);
  dp_.nChannelsPerGroup = static_cast<int>(kPlanes);
  dp_.wColorChannelNum = static_cast<std::uint16_t>(kPlanes);
  dp_.nXPassCount = 2;
  dp_.stPocPrintParam.dwXGratingPrecision = 1440;
  dp_.dwPrintWidth = static_cast<std::int32_t>(kWidth + 40);
  dp_.pChannelOrder = std::make_unique<std::int32_t[]>(kSlots);
  dp_.pwColorParity = std::make_unique<std::uint16_t[]>(kSlots);
  for (auto& a : dp_.ppnChannelXOffset) a = std::make_unique<std::int32_t[]>(kSlots);
  const int offsets[2][4] = {{3, 12, 0, 31}, {0, 7, 13, 22}};  // return, forward
  auto offset = [&](int a, std::uint32_t i) { return offsets[a][i % 4] + static_cast<int>(i / 4); };
  for (std::uint32_t i = 0; i < kSlots; ++i) {
    dp_.pChannelOrder[i] = static_cast<std::int32_t>(i / kHeads);
    dp_.pwColorParity[i] = static_cast<std::uint16_t>(i % kHeads);
    for (int a = 0; a < 2; ++a) dp_.ppnChannelXOffset[a][i] = offset(a, i);
  }
  const dataproc::HeadLayout layout =
      dataproc::SelectHeadLayout({dataproc::HeadModelOf(v.wHeadType), false, false, static_cast<int>(kHeads),
                                  0, dp_.wNozzleDPI, v.wResolutionY});
  ASSERT_NE(layout.kind, dataproc::LayoutKind::kNone);

  const dataproc::DirectionGeometry g = dp_.POCGetDirectionGeometry(kWidth);
  const std::int64_t columns = g.RegionColumns(), k = g.ColumnBytes(), group = 4 * k;
  dp_.dwPassDataBytes = static_cast<std::int32_t>(columns * k * kSlots);
  // The file's rows of the pass, once: plane p, pass row r at rows[p][r].
  std::vector<std::vector<std::vector<std::uint8_t>>> fileRows(kPlanes);
  for (std::uint32_t p = 0; p < kPlanes; ++p)
    for (std::uint32_t r = 0; r < kRows; ++r)
      fileRows[p].push_back(testsupport::ExpectedRow(header_, kBase + r, p));
  auto filePixel = [&](std::uint32_t plane, std::int64_t line, std::int64_t x) {
    if (x < 0 || x >= kWidth) return 0;
    return (fileRows[plane][static_cast<std::size_t>(line)][static_cast<std::size_t>(x / 4)] >>
            (6 - 2 * (x % 4))) &
           3;
  };

  for (const auto& [direction, phase] : rc.passes) {
    SCOPED_TRACE(::testing::Message() << "direction " << direction << " phase " << phase);
    ReadArgs a;
    a.endRow = a.rowsPerPlane = kRows;
    a.baseLine = kBase;
    auto pass = passtest::ReadPass(dp_, a);
    ASSERT_EQ(pass.result, 1);
    const auto rowBytes = static_cast<std::uint32_t>(pass.g.lineBytes);
    std::vector<std::uint8_t> scratch(pass.pass.size()), slotData(std::size_t{kSlots} * kNozzles * rowBytes);
    std::vector<std::uint8_t*> slots;
    for (std::uint32_t i = 0; i < kSlots; ++i)
      slots.push_back(slotData.data() + std::size_t{i} * kNozzles * rowBytes);
    ASSERT_EQ(dp_.ProcessingOnePassData(scratch.data(), pass.pass.data(), nullptr, slots.data(), nullptr,
                                        kWidth, rowBytes, static_cast<int>(kRows), kWidth, 0, 0, 0, 0, 0, 0),
              0);
    // The split blocks are back in the pass as well, one after another (the ink statistics count
    // them there); here every slot takes its own block.
    const std::size_t block = std::size_t{kNozzles} * rowBytes;
    for (std::uint32_t i = 0; i < kSlots; ++i)
      ASSERT_EQ(std::memcmp(pass.pass.data() + i * block, slots[i], block), 0) << "block " << i;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(dp_.POCGetDirectionBufferBytes(kWidth)));
    ASSERT_EQ(dp_.ProcessingOnePassDataDirection(out.data(), slots.data(), kWidth, direction, phase, 0), 0);
    // Spread over shares of the slots (the process thread and its direction helper take two): the
    // same bytes and slot entries as the whole call.
    const std::vector<std::int32_t> bitPhase(dp_.pSlotBitPhase.get(), dp_.pSlotBitPhase.get() + kSlots);
    const std::vector<std::int32_t> columnStart(dp_.pSlotColumnStart.get(),
                                                dp_.pSlotColumnStart.get() + kSlots);
    for (int shares : {2, 3}) {
      std::vector<std::uint8_t> spread(out.size(), 0);
      std::fill_n(dp_.pSlotBitPhase.get(), kSlots, -1);
      std::fill_n(dp_.pSlotColumnStart.get(), kSlots, -1);
      for (int share = 0; share < shares; ++share)
        ASSERT_EQ(dp_.ProcessingOnePassDataDirectionShare(spread.data(), slots.data(), kWidth, direction,
                                                          phase, 0, share, shares),
                  0);
      EXPECT_EQ(spread, out) << shares << " shares";
      EXPECT_EQ(std::vector<std::int32_t>(dp_.pSlotBitPhase.get(), dp_.pSlotBitPhase.get() + kSlots),
                bitPhase);
      EXPECT_EQ(std::vector<std::int32_t>(dp_.pSlotColumnStart.get(), dp_.pSlotColumnStart.get() + kSlots),
                columnStart);
    }
    std::vector<std::uint8_t> board(static_cast<std::size_t>(dp_.dwPassDataBytes));
    ASSERT_EQ(dp_.ProcessingWriteBoardData(out.data(), board.data(), static_cast<int>(columns), 0,
                                           static_cast<int>(columns)),
              1);

    // Origin on the near side: direction 1 runs against the forward packing.
    const bool forward = direction != 1;
    const int x0 = dp_.POCGetHorCombinDataOffset(forward, phase, 0);
    const int d = g.decimation;
    std::int64_t dots = 0;
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      const std::int64_t o = offset(forward ? 1 : 0, i);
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
        const std::int64_t line =
            dataproc::LayoutSourceLine(layout, static_cast<int>(kHeads), static_cast<int>(kNozzles),
                                       static_cast<int>(i % kHeads), static_cast<int>(n));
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
          const int want = c >= start ? filePixel(i / kHeads, line, x) : 0;
          const std::uint8_t byte = board[static_cast<std::size_t>((c / 4) * kSlots * group + i * group + n)];
          // One assertion for the mismatch, not one per dot: the large job has millions of them.
          if (((byte >> (6 - 2 * (c % 4))) & 3) != want)
            FAIL() << "slot " << i << " nozzle " << n << " column " << c << ": board has "
                   << ((byte >> (6 - 2 * (c % 4))) & 3) << ", the file " << want;
          dots += want != 0;
        }
      }
    }
    EXPECT_GT(dots, 1000);
  }
}

// The large job: a 4 MiB pass, 4 MiB of board data and 256 KiB slot regions in byte columns the
// nozzles fill whole.
const RoundTripCase kRoundTripCases[] = {
    {"Small", 203, 2, 8, 2, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    {"PassSized", 32800, 8, 64, 2, {{1, 1}, {0, 0}}},
};
INSTANTIATE_TEST_SUITE_P(Jobs, PipelineRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
