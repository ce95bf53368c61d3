#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace clk = platform::clock;

TEST(ProcessClock, AdvanceMovesTicksAndScaleShortensSleeps) {
  const std::uint64_t before = clk::TickCount64();
  clk::Advance(5000);
  EXPECT_GE(clk::TickCount64() - before, 5000u);

  clk::SetScale(1000.0);
  const std::uint64_t t0 = clk::TickCount64();
  clk::Sleep(2000);  // two virtual seconds: about 2 real ms
  EXPECT_GE(clk::TickCount64() - t0, 2000u);
  clk::SetScale(1.0);
  EXPECT_DOUBLE_EQ(clk::Scale(), 1.0);
  clk::SetScale(0.0);  // ignored
  EXPECT_DOUBLE_EQ(clk::Scale(), 1.0);
}

TEST(ProcessClock, NeverRunsBackwardsAcrossScaleChanges) {
  std::uint64_t last = clk::TickCount64();
  for (double scale : {10.0, 0.5, 100.0, 1.0}) {
    clk::SetScale(scale);
    const std::uint64_t now = clk::TickCount64();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(ProcessClock, SinceIsWrapSafe) {
  const std::uint32_t tick = clk::TickCount();
  EXPECT_LT(clk::Since(tick), 1000u);
  EXPECT_EQ(static_cast<std::uint32_t>(5u - 0xFFFFFFFBu), 10u);
}

// A stoppable sleep runs its full virtual time when nobody stops it, and a stop from another thread
// ends it at once, however long it was meant to last.
TEST(ProcessClock, StoppableSleepEndsOnTimeOrOnTheStop) {
  std::stop_source source;
  clk::SetScale(1000.0);
  const std::uint64_t t0 = clk::TickCount64();
  EXPECT_TRUE(clk::Sleep(2000, source.get_token()));
  EXPECT_GE(clk::TickCount64() - t0, 2000u);
  clk::SetScale(1.0);

  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.request_stop();
  });
  EXPECT_FALSE(clk::Sleep(24u * 3600 * 1000, source.get_token()));  // a day: only the stop ends it
  stopper.join();
  EXPECT_FALSE(clk::Sleep(10, source.get_token()));  // already stopped: no wait
}
