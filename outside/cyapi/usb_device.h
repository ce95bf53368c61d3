// The USB class library layer the board transport plug-ins use: the device list, opening a device by
// index, its name, its control endpoint with the setup fields of a vendor request, its bulk endpoints by
// address or by place in the endpoint list, time-outs, transfer size, pipe reset, and close.
//
// Shaped after what the plug-ins do with the board maker's class library, but our own: results are
// Status values, never exceptions; endpoints are owned by the device and valid until it is closed or
// opened again. Which backend serves a device (a real board, the simulated board, a test's fake) is
// invisible here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/cyapi/backend.h"
#include "outside/cyapi/status.h"

namespace cyapi {

enum class Direction : std::uint8_t { kOut = 0, kIn = 1 };
enum class Recipient : std::uint8_t { kDevice = 0, kInterface = 1, kEndpoint = 2, kOther = 3 };
enum class RequestType : std::uint8_t { kStandard = 0, kClass = 1, kVendor = 2 };

// What a time-out of 0 ("none set") becomes on the wire: the plug-ins set 0 at open and for the
// controller program, and a real transfer must not be able to hold the transport's lock for ever.
inline constexpr std::uint32_t kUnsetTimeoutMs = 10000;

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  std::uint8_t Address() const { return info_.address; }
  EndpointKind Kind() const { return info_.kind; }
  bool IsIn() const { return info_.address & 0x80; }
  std::uint16_t MaxPacketSize() const { return info_.maxPacket; }

  void SetTimeout(std::uint32_t ms) { timeoutMs_ = ms; }
  std::uint32_t Timeout() const { return timeoutMs_; }
  // Kept for callers that set it; any length may be transferred whatever it says.
  void SetTransferSize(std::size_t bytes) { transferSize_ = bytes; }
  std::size_t TransferSize() const { return transferSize_; }

  // Moves up to `length` bytes in the endpoint's direction (OUT from, IN into the buffer); `length`
  // becomes the bytes moved, also when the result is not kOk.
  virtual Status Transfer(void* buffer, std::size_t& length) = 0;
  // Clears a halted pipe (bulk); the control pipe has none: kOk, and no device reset on a real board.
  Status ResetPipe();

 protected:
  Endpoint(Link* link, EndpointInfo info) : link_(link), info_(info) {}
  std::uint32_t WireTimeout() const { return timeoutMs_ == 0 ? kUnsetTimeoutMs : timeoutMs_; }

  Link* link_;
  EndpointInfo info_;
  std::uint32_t timeoutMs_ = 0;
  std::size_t transferSize_ = 0;
};

class ControlEndpoint final : public Endpoint {
 public:
  // Setup fields of the next transfer; they stay as set until changed.
  Recipient recipient = Recipient::kDevice;
  RequestType requestType = RequestType::kVendor;
  Direction direction = Direction::kOut;
  std::uint8_t requestCode = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;

  std::uint8_t SetupRequestType() const;  // bmRequestType from direction, type and recipient
  // The data stage of the request the fields describe (at most 65535 bytes).
  Status Transfer(void* buffer, std::size_t& length) override;
  Status Write(const void* buffer, std::size_t& length);  // direction OUT, then Transfer
  Status Read(void* buffer, std::size_t& length);         // direction IN, then Transfer

 private:
  friend class UsbDevice;
  explicit ControlEndpoint(Link* link) : Endpoint(link, {0x00, EndpointKind::kControl, 64}) {}
};

class BulkEndpoint final : public Endpoint {
 public:
  Status Transfer(void* buffer, std::size_t& length) override;

 private:
  friend class UsbDevice;
  BulkEndpoint(Link* link, EndpointInfo info) : Endpoint(link, info) {}
};

class UsbDevice {
 public:
  // Takes the device list of every active backend.
  UsbDevice();
  ~UsbDevice();
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  // Takes the list again; an open device stays open.
  void Refresh();
  int DeviceCount() const { return static_cast<int>(list_.size()); }
  // The product string of a listed device; empty for an index out of range.
  std::string DeviceName(int index) const;

  // Opens a listed device (closing the open one first); false when the index is out of range or the
  // device cannot be opened.
  bool Open(int index);
  void Close();
  bool IsOpen() const { return link_ != nullptr; }
  const std::string& Name() const { return name_; }  // of the open device; empty when none

  // Null while no device is open.
  ControlEndpoint* Control() { return control_.get(); }
  // Endpoints in list order: 0 the control endpoint, then the interface's in descriptor order. So "the
  // second endpoint after the control endpoint" is EndpointAt(2).
  int EndpointCount() const;
  Endpoint* EndpointAt(int index);
  BulkEndpoint* BulkEndpointByAddress(std::uint8_t address);

 private:
  std::vector<std::unique_ptr<Candidate>> list_;
  std::unique_ptr<Link> link_;
  std::string name_;
  std::unique_ptr<ControlEndpoint> control_;
  std::vector<std::unique_ptr<Endpoint>> endpoints_;  // without the control endpoint
};

}  // namespace cyapi
