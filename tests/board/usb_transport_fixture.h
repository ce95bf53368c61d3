// What the tests of the USB transport plug-ins share: one simulated board alone on the bus, the
// plug-ins loaded by name from a test program folder, and the host's control requests as the board
// recorded them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/usb_base_virtual.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/usb_device.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace usbtest {

using boardsim::HostAction;

struct Control {
  std::uint8_t type;  // bmRequestType: 0xC0 vendor IN, 0x40 vendor OUT
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::uint32_t length;
  bool operator==(const Control&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Control& c) {
  return os << std::hex << "{0x" << int(c.type) << ", 0x" << int(c.request) << ", 0x" << c.value << ", 0x"
            << c.index << ", " << std::dec << c.length << "}";
}

inline std::unique_ptr<CUsbBaseVirtual> LoadTransport(const char* dll) {
  auto loaded = platform::LoadObject<CUsbBaseVirtual>(dll, kUsbTransportFactoryName);
  if (!loaded) ADD_FAILURE() << loaded.error;
  EXPECT_EQ(loaded.made, 1);
  return std::move(loaded.object);
}

class SimBoardTest : public ::testing::Test {
 protected:
  void TearDown() override {
    usb_.reset();
    if (front_) boardsim::Detach(front_);
  }

  // Puts one board of the variant on the bus (named as it says, or by its variant).
  boardsim::Board& Plug(boardsim::UsbVariant variant, std::string name = {}) {
    if (front_) boardsim::Detach(front_);
    board_ = std::make_shared<boardsim::Board>();
    front_ = std::make_shared<boardsim::UsbFront>(board_, variant, std::move(name));
    boardsim::Attach(front_);
    return *board_;
  }

  // Plugs the variant's board and opens it through its plug-in; the record starts empty.
  CUsbBaseVirtual& Open(boardsim::UsbVariant variant, int readMode = 0) {
    Plug(variant);
    usb_ = LoadTransport(variant == boardsim::UsbVariant::kUsb3 ? "Kestrin_3_0.dll" : "Kestrin_2_0.dll");
    EXPECT_EQ(usb_->OpenDevice(0, readMode), 1);
    board_->ClearRecord();
    return *usb_;
  }

  std::vector<Control> Controls() const {
    std::vector<Control> out;
    for (const HostAction& a : board_->Record()) {
      if (a.kind == HostAction::Kind::kControl)
        out.push_back({a.requestType, a.request, a.value, a.index, a.length});
    }
    return out;
  }

  // Control requests and control-pipe resets in order: a reset shows as request 0xFF, type 0.
  std::vector<Control> ControlsAndResets() const {
    std::vector<Control> out;
    for (const HostAction& a : board_->Record()) {
      if (a.kind == HostAction::Kind::kControl)
        out.push_back({a.requestType, a.request, a.value, a.index, a.length});
      if (a.kind == HostAction::Kind::kPipeReset && a.value == 0) out.push_back({0, 0xFF, 0, 0, 0});
    }
    return out;
  }

  testsupport::TempProgramFolder folder_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::unique_ptr<CUsbBaseVirtual> usb_;
};

inline constexpr std::uint8_t kIn = 0xC0;
inline constexpr std::uint8_t kOut = 0x40;
inline constexpr Control kReset{0, 0xFF, 0, 0, 0};

}  // namespace usbtest
