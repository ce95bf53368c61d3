// The device watch: lists the devices, compares with the last listing by product string (a multiset,
// so two boards of one name count twice) and publishes what went and what came, removals first.
#include "outside/cyapi/device_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "outside/cyapi/backend.h"
#include "outside/cyapi/libusb_hotplug.h"
#include "platform/clock.h"
#include "platform/device_events.h"

namespace cyapi {
namespace {

using Names = std::map<std::string, int>;  // product string -> devices of that name

void Add(Names& names, Backend& backend) {
  try {
    for (const auto& c : backend.List()) ++names[c->Name()];
  } catch (...) {
    // A backend that cannot list shows no device, as in the device list itself.
  }
}

// Publishes event once per device that names has more of than other.
void PublishSurplus(const Names& names, const Names& other, int event) {
  for (const auto& [name, count] : names) {
    const auto it = other.find(name);
    for (int i = it == other.end() ? count : count - it->second; i > 0; --i) {
      platform::PublishDeviceEvent(event, name);
    }
  }
}

// Waits ms of process time in short real slices, so that a stop is seen at once whatever the clock's
// scale (a frozen clock would otherwise hold the thread for good).
void WaitOrStop(std::uint32_t ms, const std::atomic<bool>& stop) {
  const std::uint64_t until = platform::clock::TickCount64() + ms;
  while (!stop && platform::clock::TickCount64() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

struct DeviceWatch::Impl {
  Impl() : hotplug(WatchLibusbHotplug(&realChanged)) {
    realChanged = true;
    known = List();
    thread = std::thread([this] { Run(); });
  }
  ~Impl() {
    stop = true;
    thread.join();
  }

  // Polled backends every time; real boards only after a hot-plug, since listing them opens each.
  Names List() {
    Names names;
    const bool relistReal = realChanged.exchange(false);
    if (relistReal) realNames.clear();
    for (const auto& backend : ActiveBackends()) {
      if (backend == LibusbBackend()) {
        if (relistReal && hotplug) Add(realNames, *backend);
        for (const auto& [name, count] : realNames) names[name] += count;
      } else {
        Add(names, *backend);
      }
    }
    return names;
  }

  void Run() {
    while (!stop) {
      WaitOrStop(kPollMs, stop);
      if (stop) break;
      if (hotplug) hotplug->Pump();
      Names now = List();
      PublishSurplus(known, now, platform::kDeviceRemoveComplete);
      PublishSurplus(now, known, platform::kDeviceArrival);
      known = std::move(now);
    }
  }

  std::atomic<bool> realChanged{false};  // set by libusb's hot-plug callback, taken by the thread
  std::unique_ptr<LibusbHotplug> hotplug;
  Names realNames;  // the watch thread's (and the constructor's before it starts)
  Names known;
  std::atomic<bool> stop{false};  // set by the destructor, read by the thread
  std::thread thread;
};

DeviceWatch::DeviceWatch() : impl_(std::make_unique<Impl>()) {}

DeviceWatch::~DeviceWatch() = default;

}  // namespace cyapi
