// IsBoardDevicePresent (see board_presence.h).
#include "mainapp/frame/board_presence.h"

#include <string>

#include "outside/cyapi/usb_device.h"

namespace {

// The product strings the USB 3.0 and USB 2.0 transport plug-ins take as a board.
constexpr const char* kBoardNames[] = {"FX3", "Tavenor Printer FX3", "Tavenor Printer V1.0.1"};

}  // namespace

bool IsBoardDevicePresent() {
  const cyapi::UsbDevice device;
  for (int i = 0; i < device.DeviceCount(); ++i) {
    const std::string name = device.DeviceName(i);
    for (const char* board : kBoardNames)
      if (name == board) return true;
  }
  return false;
}
