// Device-change notifications: arrivals and removals of devices, published by whoever sees them (the USB
// class library layer) and delivered to every subscriber, as the system's device-change messages were.
//
// Handlers run on the publishing thread; a subscriber with a window posts the event to its own thread.
// Publishing and subscribing are safe from any thread, and a subscription that ends waits until no
// handler of it still runs, so a handler never outlives what it uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

inline constexpr int kDeviceArrival = 0x8000;
inline constexpr int kDeviceRemoveComplete = 0x8004;

using DeviceEventHandler = std::function<void(int event, const std::string& deviceName)>;

// Unsubscribes when destroyed or reset; movable.
class DeviceEventSubscription {
 public:
  DeviceEventSubscription() = default;
  ~DeviceEventSubscription();
  DeviceEventSubscription(DeviceEventSubscription&& other) noexcept;
  DeviceEventSubscription& operator=(DeviceEventSubscription&& other) noexcept;
  DeviceEventSubscription(const DeviceEventSubscription&) = delete;
  DeviceEventSubscription& operator=(const DeviceEventSubscription&) = delete;

  void Reset();
  bool IsActive() const { return id_ != 0; }

 private:
  friend DeviceEventSubscription SubscribeDeviceEvents(DeviceEventHandler handler);
  explicit DeviceEventSubscription(std::uint64_t id) : id_(id) {}

  std::uint64_t id_ = 0;
};

DeviceEventSubscription SubscribeDeviceEvents(DeviceEventHandler handler);

// Calls every subscriber with the event; from any thread.
void PublishDeviceEvent(int event, const std::string& deviceName);

}  // namespace platform
