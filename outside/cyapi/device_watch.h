// The device-change source of the USB class library layer: watches the device list and publishes each
// arrival (0x8000) and removal (0x8004) as a platform device event, named by the device's product
// string, as the system's device-change messages told its windows.
//
// The simulated board bus (and any backend a test puts in front) is listed every 50 ms of process
// time, so a pulled cable is a removal and its return an arrival; real boards are listed again when
// libusb reports a hot-plug (where the platform has none, real boards give no events). One thread,
// owned by the watch and joined when it goes.
#pragma once

#include <memory>

namespace cyapi {

class DeviceWatch {
 public:
  DeviceWatch();   // the devices present now are the baseline: no events for them
  ~DeviceWatch();  // stops and joins the thread
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // Process milliseconds between two listings of the polled backends.
  static constexpr int kPollMs = 50;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cyapi
