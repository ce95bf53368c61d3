// The board layout: groups of four pixel columns with all slots side by side, the head type 260
// interleave (and its fallback), the four-head select remap, the clearing of the pass, and the
// refusals that keep it inside its buffers.
#include "dataproc/board_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dataproc/data_processing.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_log.h"

namespace {

using Driver = dpfakes::FakeDriver<CDataProcessing>;

// A direction output of `slots` regions of `columns` pixel columns whose bytes name their place:
// byte b of slot i is (i × 37 + b) mod 251.
struct Regions {
  std::int64_t k, columns;
  std::vector<std::uint8_t> bytes;
  Regions(int slots, std::int64_t columnBytes, std::int64_t cols)
      : k(columnBytes), columns(cols), bytes(static_cast<std::size_t>(slots * cols * columnBytes)) {
    for (int i = 0; i < slots; ++i)
      for (std::int64_t b = 0; b < cols * k; ++b)
        bytes[static_cast<std::size_t>(i * cols * k + b)] = At(i, b);
  }
  static std::uint8_t At(int slot, std::int64_t b) {
    return static_cast<std::uint8_t>((slot * 37 + b) % 251);
  }
};

void SetMachine(Driver& dp, int slots, int nozzles, int bits, int headType, std::int64_t passBytes) {
  auto& v = dp.stPocPrintParam.stVersionManagerParam;
  v.dwChannelCount = static_cast<std::uint32_t>(slots);
  v.wNozzlesPerRow = static_cast<std::uint16_t>(nozzles);
  v.wBitsPerDot = static_cast<std::uint16_t>(bits);
  v.wHeadType = static_cast<std::uint16_t>(headType);
  dp.dwPassDataBytes = static_cast<std::int32_t>(passBytes);
}

TEST(BoardLayout, SixteenSlotsSideBySideGroupAfterGroup) {
  Driver dp;
  constexpr int kSlots = 16, kK = 45, kG = 4 * kK;
  SetMachine(dp, kSlots, 180, 2, 257, 2 * kSlots * kG + 100);
  const Regions src(kSlots, kK, 8);
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(dp.dwPassDataBytes), 0xEE);
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), 8, 0, 8), 1);
  for (int group = 0; group < 2; ++group)
    for (int i = 0; i < kSlots; ++i)
      for (int b = 0; b < kG; ++b)
        ASSERT_EQ(dst[static_cast<std::size_t>((group * kSlots + i) * kG + b)],
                  Regions::At(i, group * kG + b))
            << "group " << group << " slot " << i << " byte " << b;
  // The rest of the pass is cleared.
  EXPECT_EQ(std::vector<std::uint8_t>(dst.end() - 100, dst.end()), std::vector<std::uint8_t>(100, 0));
}

TEST(BoardLayout, Head260InterleavesSlotPairsInHundredBytePieces) {
  Driver dp;
  constexpr int kSlots = 3, kG = 400;  // 400 nozzles of 2 bits: K = 100; the odd last slot stays whole
  SetMachine(dp, kSlots, 400, 2, 260, 2 * kSlots * kG);
  const Regions src(kSlots, 100, 8);
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(dp.dwPassDataBytes));
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), 8, 0, 8), 1);
  for (int group = 0; group < 2; ++group) {
    const std::size_t at = static_cast<std::size_t>(group * kSlots * kG);
    for (int piece = 0; piece < 8; ++piece)
      for (int b = 0; b < 100; ++b)
        ASSERT_EQ(dst[at + piece * 100 + b], Regions::At(piece % 2, group * kG + (piece / 2) * 100 + b))
            << "group " << group << " piece " << piece;
    for (int b = 0; b < kG; ++b) ASSERT_EQ(dst[at + 2 * kG + b], Regions::At(2, group * kG + b));
  }
}

TEST(BoardLayout, Head260WithOtherGroupSizesFallsBackToTheGeneralLayoutAndSaysSo) {
  Driver dp;
  dpfakes::FakeLog log;
  dp.SetLogger(&log);
  SetMachine(dp, 2, 180, 2, 260, 2 * 180);
  const Regions src(2, 45, 4);
  std::vector<std::uint8_t> dst(360);
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), 4, 0, 4), 1);
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), 4, 0, 4), 1);
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 180; ++b) ASSERT_EQ(dst[static_cast<std::size_t>(i * 180 + b)], Regions::At(i, b));
  EXPECT_EQ(log.Count("not configured"), 1);  // once, not once per pass
}

TEST(BoardLayout, FourHeadSelectCarriesTheSelectedHeadsRegion) {
  Driver dp;
  constexpr int kSlots = 4, kG = 180;
  SetMachine(dp, kSlots, 180, 2, 257, kSlots * kG);
  dp.bEpson4HeadSelect = 1;
  dp.nProcessDataChannels = kSlots;
  dp.pnNozzleChannel = std::make_unique<std::int32_t[]>(kSlots);
  const std::int32_t select[kSlots] = {1, 0, 2, 3};
  std::copy(select, select + kSlots, dp.pnNozzleChannel.get());
  const Regions src(kSlots, 45, 4);
  std::vector<std::uint8_t> dst(kSlots * kG);
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), 4, 0, 4), 1);
  const int expected[kSlots] = {1, 0, 2, 3};
  for (int i = 0; i < kSlots; ++i)
    EXPECT_EQ(dst[static_cast<std::size_t>(i * kG + 7)], Regions::At(expected[i], 7));

  // Only the first nProcessDataChannels slots are remapped; entries outside the slots are ignored.
  const std::int32_t partial[kSlots] = {2, 9, 0, 0};
  std::copy(partial, partial + kSlots, dp.pnNozzleChannel.get());
  dp.nProcessDataChannels = 2;
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), 4, 0, 4), 1);
  const int expected2[kSlots] = {2, 1, 2, 3};
  for (int i = 0; i < kSlots; ++i)
    EXPECT_EQ(dst[static_cast<std::size_t>(i * kG + 7)], Regions::At(expected2[i], 7));
}

TEST(BoardLayout, CroppedColumnsStartAtTheirByteColumnAndStayInTheRegion) {
  Driver dp;
  constexpr int kSlots = 2, kG = 180;
  SetMachine(dp, kSlots, 180, 2, 257, 2 * kSlots * kG);
  const Regions src(kSlots, 45, 12);
  // Columns 5 to 12: groups 1 and 2 of each slot, laid out from the start of the pass. The last
  // slot's read ends exactly at the end of the direction output.
  auto dst = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(dp.dwPassDataBytes));
  ASSERT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.get(), 12, 5, 12), 1);
  for (int group = 0; group < 2; ++group)
    for (int i = 0; i < kSlots; ++i)
      EXPECT_EQ(dst[static_cast<std::size_t>((group * kSlots + i) * kG)], Regions::At(i, (group + 1) * kG));
}

TEST(BoardLayout, RefusesLayoutsOutsideItsBuffersWithoutWriting) {
  Driver dp;
  dpfakes::FakeLog log;
  dp.SetLogger(&log);
  SetMachine(dp, 2, 180, 2, 257, 360);
  const Regions src(2, 45, 8);
  std::vector<std::uint8_t> dst(720, 0xEE);
  struct Case {
    int columns, first, end;
  } refused[] = {{8, 0, 8} /* two groups, one group of room */, {8, 0, 12} /* past the region */, {8, -4, 4}};
  for (const Case& c : refused) {
    EXPECT_EQ(dp.ProcessingWriteBoardData(src.bytes.data(), dst.data(), c.columns, c.first, c.end), 0);
    EXPECT_EQ(dst, std::vector<std::uint8_t>(720, 0xEE));
  }
  EXPECT_EQ(dp.ProcessingWriteBoardData(nullptr, dst.data(), 4, 0, 4), 0);
  EXPECT_EQ(log.Count("ProcessingWriteBoardData"), 4);
}

}  // namespace
