// What a device backend of the USB class library layer provides: a list of candidate devices, and for
// an opened one its endpoints and the three kinds of traffic the transport plug-ins use. Two backends
// come with the layer (libusb-1.0 for a real board, the simulated board bus); a test can put its own in
// front, for instance a fake that records every setup packet and scripts failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/cyapi/status.h"

namespace cyapi {

enum class EndpointKind : std::uint8_t { kControl, kIsochronous, kBulk, kInterrupt };

struct EndpointInfo {
  std::uint8_t address = 0;  // bit 7 set: IN
  EndpointKind kind = EndpointKind::kBulk;
  std::uint16_t maxPacket = 0;
};

struct SetupPacket {
  std::uint8_t requestType = 0;  // bmRequestType: direction bit 7, type bits 5..6, recipient bits 0..4
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};

// An opened device. Calls come from one thread at a time (the transport serialises them).
class Link {
 public:
  virtual ~Link() = default;
  // The claimed interface's endpoints in descriptor order, the control endpoint not included.
  virtual std::vector<EndpointInfo> Endpoints() const = 0;
  // length: in the bytes asked for, out the bytes moved (also on failure). timeoutMs 0 is never passed.
  virtual Status ControlTransfer(const SetupPacket& setup, std::uint8_t* data, std::size_t& length,
                                 std::uint32_t timeoutMs) = 0;
  virtual Status BulkTransfer(std::uint8_t address, std::uint8_t* data, std::size_t& length,
                              std::uint32_t timeoutMs) = 0;
  // Address 0 is the control pipe: it has no halt to clear, but the call still reaches the backend so
  // that a fake or the simulated board can see it.
  virtual Status ResetPipe(std::uint8_t address) = 0;
};

// A device of the list, not opened yet.
class Candidate {
 public:
  virtual ~Candidate() = default;
  virtual std::string Name() const = 0;      // the product string as the device reports it
  virtual std::unique_ptr<Link> Open() = 0;  // null when it cannot be opened
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::vector<std::unique_ptr<Candidate>> List() = 0;
};

std::shared_ptr<Backend> LibusbBackend();
std::shared_ptr<Backend> SimulatedBackend();

// The backends a device list is taken from, in order: the simulated board bus, then libusb.
std::vector<std::shared_ptr<Backend>> ActiveBackends();

// For its lifetime puts a backend in front of the others, or (exclusive) in their place. Nest in
// stack order.
class ScopedBackend {
 public:
  explicit ScopedBackend(std::shared_ptr<Backend> backend, bool exclusive = true);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  std::shared_ptr<Backend> backend_;
};

}  // namespace cyapi
