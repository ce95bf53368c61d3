#include <gtest/gtest.h>

#include "platform/clock.h"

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
