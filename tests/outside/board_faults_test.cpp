// Every fault a test can inject, seen where the host would meet it.
#include <gtest/gtest.h>

#include "outside/boardsim/board.h"
#include "sim_host.h"

namespace {

using boardsim::Board;
using boardsim::BoardConfig;
using boardsim::BulkResult;
using boardsim::Fault;
namespace reg = boardsim::reg;
using simtest::FrozenClock;

// Each test builds its own Board, arms a fault or sets a lasting condition, then drives transfers,
// register reads or clock steps and checks what comes back. Some faults are spent by the
// operations they hit; others last until a reset or a setter ends them, so the order of arming,
// resetting and transferring matters. Timed results are reached through Advance, not by waiting.
class Faults : public FrozenClock {};

TEST_F(Faults, BulkFaultsHitTheNextTransfersOnly) {
  Board b;
  const auto data = simtest::Pattern(100);
  std::size_t taken = 0;

  // The count of 2 covers two transfers: both take nothing, and the third goes through.
  b.InjectFault(Fault::kBulkFail, 2);
  EXPECT_EQ(b.BulkOut(data.data(), 100, taken), BulkResult::kFailed);
  EXPECT_EQ(b.BulkOut(data.data(), 100, taken), BulkResult::kFailed);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(b.Read32(reg::kReceivedLength), 0u);
  EXPECT_EQ(b.BulkOut(data.data(), 100, taken), BulkResult::kTaken);

  // Bit 5 restarts the received length and sum but leaves the write pointer, which is why 50 and
  // 150 (100 + 50) are expected below.
  simtest::Pulse(b, reg::kControl, 1u << 5);
  b.InjectFault(Fault::kBulkShort);
  EXPECT_EQ(b.BulkOut(data.data(), 100, taken), BulkResult::kShort);
  EXPECT_EQ(taken, 50u);
  EXPECT_EQ(b.Read32(reg::kReceivedLength), 50u) << "what was taken is counted honestly";
  EXPECT_EQ(b.Read32(reg::kWritePointer), 150u);
}

TEST_F(Faults, WrongLengthAndWrongSumLastUntilTheNextDataCheckReset) {
  Board b;
  const auto data = simtest::Pattern(64);
  std::size_t taken = 0;
  struct Case {
    Fault fault;
    std::uint32_t length, sum;
  };
  // Adding 0x10000 leaves the low 16 bits of the sum right, so a comparison of those alone would
  // miss the fault.
  const Case cases[] = {{Fault::kWrongLength, 65, simtest::HostSum(data)},
                        {Fault::kWrongSum, 64, simtest::HostSum(data) + 0x10000}};
  for (const Case& c : cases) {
    simtest::Pulse(b, reg::kControl, 1u << 5);
    // Armed after the pulse, because that same reset ends the fault.
    b.InjectFault(c.fault);
    // Sent in two halves to show the error is added once to the total: 65, not 66.
    b.BulkOut(data.data(), 32, taken);
    b.BulkOut(data.data() + 32, 32, taken);
    EXPECT_EQ(b.Read32(reg::kReceivedLength), c.length);
    EXPECT_EQ(b.Read32(reg::kReceivedSum), c.sum);
    simtest::Pulse(b, reg::kControl, 1u << 5);  // the host's retry sends the block again
    b.BulkOut(data.data(), 64, taken);
    EXPECT_EQ(b.Read32(reg::kReceivedLength), 64u);
    EXPECT_EQ(b.Read32(reg::kReceivedSum), simtest::HostSum(data));
  }
}

TEST_F(Faults, PointerReadFailureAndStuckReadPointer) {
  BoardConfig c;
  c.autoConsume = true;
  Board b(c);
  const std::uint16_t both[] = {reg::kWritePointer, reg::kWritePointer + 1};
  std::uint16_t out[2] = {};
  b.InjectFault(Fault::kPointerReadFail);
  EXPECT_FALSE(b.ReadWords(both, out));
  EXPECT_TRUE(b.ReadWords(both, out));
  const std::uint16_t other = reg::kReceivedLength;
  b.InjectFault(Fault::kPointerReadFail);
  EXPECT_TRUE(b.ReadWords(std::span(&other, 1), std::span(out, 1))) << "only pointer reads fail";

  // With autoConsume on, the read pointer would otherwise follow the data. Once released it covers
  // both transfers, 16 + 16 = 32.
  b.SetStuckReadPointer(true);
  const auto data = simtest::Pattern(16);
  std::size_t taken = 0;
  b.BulkOut(data.data(), 16, taken);
  Advance(10);
  EXPECT_EQ(b.Read32(reg::kReadPointer), 0u);
  b.SetStuckReadPointer(false);
  b.BulkOut(data.data(), 16, taken);
  Advance(10);
  EXPECT_EQ(b.Read32(reg::kReadPointer), 32u);
}

TEST_F(Faults, PulledCableKillsOldConnectionsAndAShortBreakEndsByItself) {
  Board b;
  const std::uint64_t before = b.LinkGeneration();
  b.PullCable();
  EXPECT_FALSE(b.LinkUp());
  Advance(60000);
  EXPECT_FALSE(b.LinkUp()) << "pulled until returned";
  b.ReturnCable();
  EXPECT_TRUE(b.LinkUp());
  EXPECT_NE(b.LinkGeneration(), before);

  // Given a duration, the break ends on the 200th millisecond without ReturnCable.
  b.PullCable(200);
  Advance(199);
  EXPECT_FALSE(b.LinkUp());
  Advance(1);
  EXPECT_TRUE(b.LinkUp());
}

TEST_F(Faults, OpticalLinkMismatchShowsInTheHeadBoardsPassChecks) {
  Board b;
  // The first flag spoils the length, the second the sum, each without touching the other.
  b.SetOpticalMismatch(false, true);
  b.Write32(reg::kPassLength, 128);
  b.Write16(reg::kControl, 1);
  EXPECT_EQ(b.Read32(reg::kOpticalLength), b.Read32(reg::kDdrLength));
  EXPECT_NE(b.Read32(reg::kOpticalSum), b.Read32(reg::kDdrSum));
  b.SetOpticalMismatch(true, false);
  // Bit 0 goes down and up again so that the checks below belong to a start made under the new
  // setting.
  b.Write16(reg::kControl, 0);
  b.Write16(reg::kControl, 1);
  EXPECT_NE(b.Read32(reg::kOpticalLength), b.Read32(reg::kDdrLength));
  EXPECT_EQ(b.Read32(reg::kOpticalSum), b.Read32(reg::kDdrSum));
}

}  // namespace
