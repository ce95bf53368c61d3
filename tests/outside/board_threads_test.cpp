// The panel channel reaches the board without the transport's lock, beside register and bulk traffic
// of other threads: the model must keep every word whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "outside/boardsim/board.h"
#include "sim_host.h"

namespace {

using boardsim::Board;
namespace reg = boardsim::reg;

TEST(BoardThreads, PanelRegisterAndBulkTrafficFromThreeThreads) {
  Board b;
  std::atomic<bool> torn{false};  // set by any thread that reads a mix of two writes
  constexpr int kRounds = 2000;
  std::thread panel([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::uint16_t words[5] = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i),
                                      static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i),
                                      static_cast<std::uint16_t>(i)};
      b.WritePanel(0, words, 5);
      std::uint16_t back[5];
      b.ReadPanel(0, back, 5);
      for (std::uint16_t w : back) {
        if (w != back[0]) torn = true;
      }
    }
  });
  std::thread registers([&] {
    for (std::uint32_t i = 0; i < kRounds; ++i) {
      const std::uint32_t v = i * 0x00010001u;  // equal halves
      b.Write32(reg::kPassStart, v);
      const std::uint32_t r = b.Read32(reg::kPassStart);
      if ((r & 0xFFFF) != (r >> 16)) torn = true;
    }
  });
  std::thread bulk([&] {
    const auto data = simtest::Pattern(4096);
    for (int i = 0; i < kRounds / 10; ++i) {
      std::size_t taken = 0;
      b.BulkOut(data.data(), data.size(), taken);
    }
  });
  panel.join();
  registers.join();
  bulk.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(b.Read32(reg::kReceivedLength), 4096u * (kRounds / 10));
}

}  // namespace
