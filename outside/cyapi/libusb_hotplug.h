// Inside the USB class library layer: libusb's hot-plug notifications for the device watch.
#pragma once

#include <atomic>
#include <memory>

namespace cyapi {

class LibusbHotplug {
 public:
  virtual ~LibusbHotplug() = default;
  // Delivers pending notifications without waiting; each sets the flag given at the start.
  virtual void Pump() = 0;
};

// Sets *changed on every arrival or removal of a real device; null when libusb has no hot-plug here.
// The flag must outlive the result.
std::unique_ptr<LibusbHotplug> WatchLibusbHotplug(std::atomic<bool>* changed);

}  // namespace cyapi
