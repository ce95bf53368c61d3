// The print-data ring: where bulk data lands, the received length and word sum, and the read pointer.
#include <gtest/gtest.h>

#include "outside/boardsim/board.h"
#include "sim_host.h"

namespace {

using boardsim::Board;
using boardsim::BoardConfig;
using boardsim::BulkResult;
namespace reg = boardsim::reg;
using simtest::FrozenClock;

BoardConfig SmallRing(std::uint64_t bytes) {
  BoardConfig c;
  c.ringBytes = bytes;
  return c;
}

void Stream(Board& b, const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& chunks) {
  std::size_t at = 0;
  for (std::size_t n : chunks) {
    std::size_t taken = 0;
    ASSERT_EQ(b.BulkOut(data.data() + at, n, taken), BulkResult::kTaken);
    ASSERT_EQ(taken, n);
    at += n;
  }
  ASSERT_EQ(at, data.size());
}

class Ring : public FrozenClock {};

TEST_F(Ring, ChunkedBlockLandsAtWritePointerWrapsAndSumsAcrossChunks) {
  const auto data = simtest::Pattern(10);
  // However the block is cut, a partial word is carried into the next chunk.
  for (const std::vector<std::size_t>& chunks :
       std::vector<std::vector<std::size_t>>{{10}, {1, 1, 1, 7}, {3, 5, 2}, {4, 4, 2}, {9, 1}}) {
    SCOPED_TRACE(::testing::PrintToString(chunks));
    Board b(SmallRing(64));
    b.Write32(reg::kWritePointer, 64 * 3 + 60);  // the host's address is taken modulo the ring size
    simtest::Pulse(b, reg::kControl, 1u << 5);
    Stream(b, data, chunks);
    EXPECT_EQ(b.RingBytes(60, 4), std::vector<std::uint8_t>(data.begin(), data.begin() + 4));
    EXPECT_EQ(b.RingBytes(0, 6), std::vector<std::uint8_t>(data.begin() + 4, data.end()));
    EXPECT_EQ(b.Read32(reg::kWritePointer), 6u);
    EXPECT_EQ(b.Read32(reg::kReceivedLength), 10u);
    EXPECT_EQ(b.Read32(reg::kReceivedSum), simtest::HostSum(data));
  }
}

// Large pieces take the vector copy: over page ends, the ring's wrap and an odd start, the bytes and
// the sum are those of the plain loop.
TEST_F(Ring, LargeBlocksLandWholeAndSumAcrossPagesAndTheWrap) {
  constexpr std::uint64_t kRing = (std::uint64_t{3} << 20) + 100;
  const auto data = simtest::Pattern((std::size_t{5} << 19) + 7, 5);
  for (const std::vector<std::size_t>& chunks : std::vector<std::vector<std::size_t>>{
           {data.size()}, {1, 300001, std::size_t{2} << 20, data.size() - 300002 - (std::size_t{2} << 20)}}) {
    SCOPED_TRACE(chunks.size());
    Board b(SmallRing(kRing));
    const std::uint64_t start = kRing - (std::uint64_t{1} << 20) - 3;
    b.Write32(reg::kWritePointer, static_cast<std::uint32_t>(start));
    simtest::Pulse(b, reg::kControl, 1u << 5);
    Stream(b, data, chunks);
    const std::size_t first = static_cast<std::size_t>(kRing - start);
    std::vector<std::uint8_t> landed = b.RingBytes(start, first);
    const std::vector<std::uint8_t> rest = b.RingBytes(0, data.size() - first);
    landed.insert(landed.end(), rest.begin(), rest.end());
    EXPECT_TRUE(landed == data);
    EXPECT_EQ(b.Read32(reg::kReceivedLength), data.size());
    EXPECT_EQ(b.Read32(reg::kReceivedSum), simtest::HostSum(data));
  }
}

TEST_F(Ring, DataCheckResetClearsLengthAndSumIncludingACarriedPartialWord) {
  Board b(SmallRing(1 << 16));
  const auto first = simtest::Pattern(7, 9);
  Stream(b, first, {7});
  ASSERT_NE(b.Read32(reg::kReceivedSum), 0u);
  simtest::Pulse(b, reg::kControl, 1u << 5);
  EXPECT_EQ(b.Read32(reg::kReceivedLength), 0u);
  EXPECT_EQ(b.Read32(reg::kReceivedSum), 0u);
  // The three bytes left over from the first block must not leak into the next one.
  const auto second = simtest::Pattern(8, 3);
  Stream(b, second, {8});
  EXPECT_EQ(b.Read32(reg::kReceivedLength), 8u);
  EXPECT_EQ(b.Read32(reg::kReceivedSum), simtest::HostSum(second));
  // A plain rewrite of bit 5 that is already set is no new reset.
  b.Write16(reg::kControl, 1u << 5);
  Stream(b, second, {8});
  b.Write16(reg::kControl, 1u << 5);
  EXPECT_EQ(b.Read32(reg::kReceivedLength), 8u);
}

TEST_F(Ring, AutoConsumeMovesTheReadPointerAfterItsDelay) {
  Board b(SmallRing(1 << 20));
  b.SetAutoConsume(true, 100);
  const auto data = simtest::Pattern(4096);
  Stream(b, data, {4096});
  EXPECT_EQ(b.Read32(reg::kReadPointer), 0u);
  Advance(100);
  EXPECT_EQ(b.Read32(reg::kReadPointer), 4096u);
}

TEST_F(Ring, StrictRingRefusesDataThatWouldOverwriteUnprintedData) {
  Board b(SmallRing(64));
  b.SetStrictRing(true);
  const auto data = simtest::Pattern(64);
  std::size_t taken = 0;
  EXPECT_EQ(b.BulkOut(data.data(), 63, taken), BulkResult::kTaken);  // empty ring: all but one byte fit
  EXPECT_EQ(b.BulkOut(data.data(), 1, taken), BulkResult::kOverrun);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(b.RingOverruns(), 1u);
  b.Write32(reg::kReadPointer, 32);  // the board printed half of it
  EXPECT_EQ(b.BulkOut(data.data(), 31, taken), BulkResult::kTaken);
}

}  // namespace
