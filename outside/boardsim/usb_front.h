// The board's USB face: decodes the vendor control requests and bulk endpoints of the USB 3.0 board or
// of the USB 2.0 board into the register-level model. The USB class library layer's simulated backend
// talks to this; it knows nothing of that layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "outside/boardsim/board.h"
#include "outside/boardsim/control_file.h"

namespace boardsim {

enum class UsbVariant : std::uint8_t { kUsb3, kUsb2 };
enum class UsbStatus : std::uint8_t { kOk, kStall, kTimeout, kDisconnected };

struct UsbEndpointInfo {
  std::uint8_t address;  // bit 7 set: IN
  bool bulk;
  std::uint16_t maxPacket;
};

// Product strings the boards report.
inline constexpr const char* kUsb3ProductName = "Tavenor Printer FX3";
inline constexpr const char* kUsb2ProductName = "Tavenor Printer V1.0.1";

class UsbFront {
 public:
  // An empty name takes the variant's product string.
  UsbFront(std::shared_ptr<Board> board, UsbVariant variant, std::string productName = {});

  Board& Model() { return *board_; }
  const std::shared_ptr<Board>& SharedModel() const { return board_; }
  UsbVariant Variant() const { return variant_; }
  const std::string& ProductName() const { return name_; }
  // The interface's endpoints in descriptor order (the control endpoint is not listed).
  std::span<const UsbEndpointInfo> Endpoints() const;
  std::uint8_t BulkOutAddress() const { return variant_ == UsbVariant::kUsb3 ? 0x01 : 0x02; }
  std::uint8_t BulkInAddress() const { return variant_ == UsbVariant::kUsb3 ? 0x81 : 0x86; }

  // One control transfer: the setup fields and the data stage; length is in: asked, out: moved.
  UsbStatus Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                    std::uint8_t* data, std::size_t& length);
  UsbStatus Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t& length);
  // Lines appended to this file act on the board at the next request (control_file.h). Set once,
  // before the device is used.
  void SetControlFile(std::filesystem::path path);
  void PollControl();

 private:
  bool Usb3Request(bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   std::uint8_t* data, std::size_t& length);
  bool Usb2Request(bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   std::uint8_t* data, std::size_t& length);
  bool CommonRequest(bool in, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                     std::size_t& length, bool& handled);
  bool ReadRegisters(std::span<const std::uint16_t> regs, std::uint8_t* data, std::size_t length);
  void WritePairs(const std::uint8_t* data, std::size_t length);

  std::shared_ptr<Board> board_;
  UsbVariant variant_;
  std::string name_;
  std::mutex mutex_;                         // protects addressBlock_
  std::vector<std::uint16_t> addressBlock_;  // USB 2.0: registers named by the last 0xB1 request
  std::unique_ptr<ControlFile> control_;
};

}  // namespace boardsim
