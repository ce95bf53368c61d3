// The subscriber list of device-change notifications.
//
// Publishing copies the list under its lock and calls each handler outside it, so a handler may
// subscribe, publish or end subscriptions. Each subscriber counts the handler calls running for it;
// ending a subscription waits for those of other threads (a handler that ends its own subscription does
// not wait for itself).
#include "platform/device_events.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Subscriber {
  explicit Subscriber(DeviceEventHandler h) : handler(std::move(h)) {}
  const DeviceEventHandler handler;
  std::mutex mutex;  // protects active and running
  std::condition_variable idle;
  bool active = true;
  std::vector<std::thread::id> running;  // threads inside handler now
};

struct Registry {
  std::mutex mutex;  // protects next and subscribers
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::shared_ptr<Subscriber>> subscribers;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void Deliver(Subscriber& s, int event, const std::string& deviceName) {
  {
    std::lock_guard lock(s.mutex);
    if (!s.active) return;
    s.running.push_back(std::this_thread::get_id());
  }
  try {
    s.handler(event, deviceName);
  } catch (...) {
    // A subscriber's failure is its own; the others still hear of the event.
  }
  std::lock_guard lock(s.mutex);
  s.running.erase(std::find(s.running.begin(), s.running.end(), std::this_thread::get_id()));
  s.idle.notify_all();
}

}  // namespace

DeviceEventSubscription::~DeviceEventSubscription() { Reset(); }

DeviceEventSubscription::DeviceEventSubscription(DeviceEventSubscription&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

DeviceEventSubscription& DeviceEventSubscription::operator=(DeviceEventSubscription&& other) noexcept {
  if (this != &other) {
    Reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void DeviceEventSubscription::Reset() {
  if (id_ == 0) return;
  std::shared_ptr<Subscriber> s;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.subscribers.find(std::exchange(id_, 0));
    if (it == r.subscribers.end()) return;
    s = std::move(it->second);
    r.subscribers.erase(it);
  }
  std::unique_lock lock(s->mutex);
  s->active = false;
  const auto self = std::this_thread::get_id();
  s->idle.wait(lock, [&] {
    return std::all_of(s->running.begin(), s->running.end(), [&](std::thread::id t) { return t == self; });
  });
}

DeviceEventSubscription SubscribeDeviceEvents(DeviceEventHandler handler) {
  if (!handler) return {};
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const std::uint64_t id = r.next++;
  r.subscribers.emplace(id, std::make_shared<Subscriber>(std::move(handler)));
  return DeviceEventSubscription(id);
}

void PublishDeviceEvent(int event, const std::string& deviceName) {
  std::vector<std::shared_ptr<Subscriber>> now;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    now.reserve(r.subscribers.size());
    for (const auto& [id, s] : r.subscribers) now.push_back(s);
  }
  for (const auto& s : now) Deliver(*s, event, deviceName);
}

}  // namespace platform
