// The device watch of the USB class library layer: a simulated board's pulled cable is a removal, its
// return an arrival, each named by the board's product string; the devices already there give none.
#include "outside/cyapi/device_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/clock.h"
#include "platform/device_events.h"
#include "support/temp_program_folder.h"

namespace {

using boardsim::Board;
using boardsim::UsbFront;
using boardsim::UsbVariant;
using DeviceEvent = std::pair<int, std::string>;

class DeviceWatchTest : public ::testing::Test {
 protected:
  std::shared_ptr<Board> Plug(const std::string& name) {
    auto board = std::make_shared<Board>();
    fronts_.push_back(std::make_shared<UsbFront>(board, UsbVariant::kUsb3, name));
    boardsim::Attach(fronts_.back());
    return board;
  }
  void TearDown() override {
    for (auto& f : fronts_) boardsim::Detach(f);
  }

  // The events heard until count have come (or a few seconds passed).
  std::vector<DeviceEvent> WaitFor(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(mutex_);
        if (heard_.size() >= count) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(mutex_);
    return heard_;
  }

  testsupport::TempProgramFolder folder_;  // no selector file in it
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::vector<std::shared_ptr<UsbFront>> fronts_;
  std::mutex mutex_;  // protects heard_
  std::vector<DeviceEvent> heard_;
  platform::DeviceEventSubscription sub_ =
      platform::SubscribeDeviceEvents([this](int e, const std::string& n) {
        std::lock_guard lock(mutex_);
        heard_.emplace_back(e, n);
      });
};

TEST_F(DeviceWatchTest, ACablePullIsARemovalAndItsReturnAnArrival) {
  auto board = Plug("Printer Board");
  cyapi::DeviceWatch watch;
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * cyapi::DeviceWatch::kPollMs));
  EXPECT_TRUE(WaitFor(0).empty()) << "a board that was there gives no event";

  board->PullCable();
  EXPECT_EQ(WaitFor(1), (std::vector<DeviceEvent>{{platform::kDeviceRemoveComplete, "Printer Board"}}));
  board->ReturnCable();
  EXPECT_EQ(WaitFor(2).back(), DeviceEvent(platform::kDeviceArrival, "Printer Board"));

  // A short break returns by itself on the process clock; another device comes and goes alike.
  board->PullCable(2000);
  EXPECT_EQ(WaitFor(3).back(), DeviceEvent(platform::kDeviceRemoveComplete, "Printer Board"));
  platform::clock::Advance(2000);
  EXPECT_EQ(WaitFor(4).back(), DeviceEvent(platform::kDeviceArrival, "Printer Board"));
  Plug("Other Device");
  EXPECT_EQ(WaitFor(5).back(), DeviceEvent(platform::kDeviceArrival, "Other Device"));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * cyapi::DeviceWatch::kPollMs));
  EXPECT_EQ(WaitFor(0).size(), 5u) << "nothing more";
}

TEST_F(DeviceWatchTest, AFrozenClockDoesNotHoldTheWatchAtItsEnd) {
  platform::clock::SetScale(1e-6);
  const auto start = std::chrono::steady_clock::now();
  { cyapi::DeviceWatch watch; }
  platform::clock::SetScale(1.0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
