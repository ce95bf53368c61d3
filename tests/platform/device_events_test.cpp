// Device-change notifications: every live subscriber hears every event, from any thread; an ended
// subscription hears nothing more and does not end while its handler still runs elsewhere.
#include "platform/device_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::kDeviceArrival;
using platform::kDeviceRemoveComplete;

// Publisher threads may call the same handler at once, so the list is written and counted under
// one mutex.
struct Heard {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> events;
  void Add(int e, const std::string& n) {
    std::lock_guard lock(mutex);
    events.emplace_back(e, n);
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

TEST(DeviceEvents, EverySubscriberHearsEveryEventFromAnyThread) {
  Heard a;
  Heard b;
  auto subA = platform::SubscribeDeviceEvents([&](int e, const std::string& n) { a.Add(e, n); });
  auto subB = platform::SubscribeDeviceEvents([&](int e, const std::string& n) { b.Add(e, n); });
  std::vector<std::thread> publishers;
  for (int t = 0; t < 4; ++t) {
    publishers.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        platform::PublishDeviceEvent(i % 2 ? kDeviceRemoveComplete : kDeviceArrival,
                                     "board" + std::to_string(t));
      }
    });
  }
  for (auto& p : publishers) p.join();
  // Four threads with 50 events each give 200. Joining the publishers is the only wait, so the
  // count relies on the handlers having run by the time PublishDeviceEvent returns.
  EXPECT_EQ(a.Count(), 200u);
  EXPECT_EQ(b.Count(), 200u);

  auto moved = std::move(subA);
  EXPECT_FALSE(subA.IsActive());
  platform::PublishDeviceEvent(kDeviceArrival, "x");
  EXPECT_EQ(a.Count(), 201u) << "a moved subscription still hears";
  moved.Reset();
  // Assigning an empty subscription ends the old one just as Reset does, so the next event leaves
  // both counts at 201.
  subB = {};
  platform::PublishDeviceEvent(kDeviceArrival, "x");
  EXPECT_EQ(a.Count(), 201u);
  EXPECT_EQ(b.Count(), 201u);
  // Read without the lock because the publisher threads are joined by now. Index 200 is the event
  // published after their 200.
  ASSERT_EQ(a.events[200], (std::pair<int, std::string>{kDeviceArrival, "x"}));
}

TEST(DeviceEvents, EndingASubscriptionWaitsForItsRunningHandler) {
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  auto sub = platform::SubscribeDeviceEvents([&](int, const std::string&) {
    inside = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread publisher([] { platform::PublishDeviceEvent(kDeviceArrival, "board"); });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> ended{false};
  std::thread ender([&] {
    sub.Reset();
    ended = true;
    EXPECT_TRUE(finished.load()) << "Reset returned while the handler still ran";
  });
  // Gives the other thread time to reach Reset. If it is slower than this, ended is still false,
  // so a busy machine cannot fail the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ended.load());
  // Must come before the joins: the handler spins until release is set, and Reset waits for the
  // handler.
  release = true;
  ender.join();
  publisher.join();

  // A handler may end its own subscription without waiting for itself.
  platform::DeviceEventSubscription self;
  // The first event counts and ends the subscription from inside its own handler, so the second
  // finds nobody and the count stays at 1.
  int calls = 0;
  self = platform::SubscribeDeviceEvents([&](int, const std::string&) {
    ++calls;
    self.Reset();
  });
  platform::PublishDeviceEvent(kDeviceArrival, "a");
  platform::PublishDeviceEvent(kDeviceArrival, "b");
  EXPECT_EQ(calls, 1);
}

}  // namespace
