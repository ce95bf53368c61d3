#include "common/huge_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// A job that ends while its buffers are still being cleared: the next job's take waits for them and
// gets them, cleared, rather than mapping a new buffer beside them.
TEST(KeptBuffers, ATakeDuringAHandBackWaitsForItsBuffer) {
  hugepages::Kept kept;
  hugepages::Buffer first;
  ASSERT_TRUE(first.Resize(kBufferBytes));
  first.data()[7] = 1;
  const std::uint8_t* const storage = first.data();

  kept.BeginHandBack();
  std::atomic<bool> taken{false};
  hugepages::Buffer next;
  bool wasKept = false;
  std::thread job([&] {
    ASSERT_TRUE(kept.Take(next, kBufferBytes, &wasKept));
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken.load());
  std::memset(first.data(), 0, first.size());
  kept.Give(first);
  kept.EndHandBack();
  job.join();
  EXPECT_TRUE(wasKept);
  EXPECT_EQ(next.data(), storage);
  EXPECT_EQ(next.data()[7], 0);

  // A hand-back of other sizes only: the take waits for its end, then maps a new one.
  hugepages::Buffer other;
  ASSERT_TRUE(other.Resize(2 * kBufferBytes));
  kept.BeginHandBack();
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kept.Give(other);
    kept.EndHandBack();
  });
  hugepages::Buffer fresh;
  ASSERT_TRUE(kept.Take(fresh, kBufferBytes, &wasKept));
  ending.join();
  EXPECT_FALSE(wasKept);
  EXPECT_EQ(fresh.size(), kBufferBytes);
}

}  // namespace
