// The device object, its endpoints and the backend list. A backend that throws (a test's fake, a
// failed allocation) is caught here: its call reports kIoError.
#include "outside/cyapi/usb_device.h"

#include <algorithm>
#include <mutex>

namespace cyapi {

// Keeps the device list, opens one device of it and sends transfers through its endpoints.
// Refresh() gathers candidates from the active backends, and Open() turns one into a link with a
// control endpoint and one endpoint object per descriptor. The endpoints hold a plain pointer to
// that link, so they are usable only until Close() or the next Open(). Test backends come in
// through a process-wide override stack guarded by a mutex.
const char* StatusText(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotOpen:
      return "no device open";
    case Status::kNoDevice:
      return "no such device";
    case Status::kTimeout:
      return "timed out";
    case Status::kStall:
      return "refused by the device";
    case Status::kDisconnected:
      return "device disconnected";
    case Status::kInvalidArgument:
      return "invalid length";
    case Status::kIoError:
      return "input/output error";
  }
  return "unknown";
}

// ---------------------------------------------------------------- backends

namespace {

struct Backends {
  std::mutex mutex;                                                  // protects overrides
  std::vector<std::pair<std::shared_ptr<Backend>, bool>> overrides;  // (backend, exclusive), innermost last
};

Backends& TheBackends() {
  static Backends b;
  return b;
}

}  // namespace

// Walks the overrides from the innermost outwards and stops after an exclusive one. With A outside
// and B inside, neither exclusive, the result is B, A, simulated, libusb; if A is exclusive it is
// B, A; if B is, only B. The caller gets shared pointers, so a backend stays valid even if its
// override ends meanwhile.
std::vector<std::shared_ptr<Backend>> ActiveBackends() {
  Backends& b = TheBackends();
  std::vector<std::shared_ptr<Backend>> out;
  {
    std::lock_guard lock(b.mutex);
    for (auto it = b.overrides.rbegin(); it != b.overrides.rend(); ++it) {
      out.push_back(it->first);
      if (it->second) return out;
    }
  }
  out.push_back(SimulatedBackend());
  out.push_back(LibusbBackend());
  return out;
}

ScopedBackend::ScopedBackend(std::shared_ptr<Backend> backend, bool exclusive)
    : backend_(std::move(backend)) {
  Backends& b = TheBackends();
  std::lock_guard lock(b.mutex);
  b.overrides.emplace_back(backend_, exclusive);
}

ScopedBackend::~ScopedBackend() {
  Backends& b = TheBackends();
  std::lock_guard lock(b.mutex);
  // Searching from the back removes the innermost entry when the same backend was put in twice.
  const auto it = std::find_if(b.overrides.rbegin(), b.overrides.rend(),
                               [this](const auto& o) { return o.first == backend_; });
  // base() of a reverse iterator points one element past the one it refers to, so the step with
  // next is needed: for the last of three entries, it.base() is end(), while next(it).base() is
  // entry 2.
  if (it != b.overrides.rend()) b.overrides.erase(std::next(it).base());
}

// ---------------------------------------------------------------- endpoints

Status Endpoint::ResetPipe() {
  try {
    return link_->ResetPipe(info_.address);
  } catch (...) {
    return Status::kIoError;
  }
}

// Packs bmRequestType: direction in bit 7, type in bits 5 and 6, recipient in bits 0 to 4. An IN
// request with type 2 and recipient 0 gives 0x80 | 0x40 = 0xC0; the same request OUT gives 0x40.
std::uint8_t ControlEndpoint::SetupRequestType() const {
  return static_cast<std::uint8_t>((direction == Direction::kIn ? 0x80 : 0x00) |
                                   (static_cast<unsigned>(requestType) & 3u) << 5 |
                                   (static_cast<unsigned>(recipient) & 0x1Fu));
}

Status ControlEndpoint::Transfer(void* buffer, std::size_t& length) {
  // A null buffer is accepted with length 0, as a request without a data stage needs none.
  if (length > 0xFFFF || (length > 0 && buffer == nullptr)) {
    length = 0;
    return Status::kInvalidArgument;
  }
  const SetupPacket setup{SetupRequestType(), requestCode, value, index};
  try {
    return link_->ControlTransfer(setup, static_cast<std::uint8_t*>(buffer), length, WireTimeout());
  } catch (...) {
    length = 0;
    return Status::kIoError;
  }
}

Status ControlEndpoint::Write(const void* buffer, std::size_t& length) {
  // The direction is stored in the endpoint and stays set, so a later plain Transfer() also goes
  // OUT until it is changed.
  direction = Direction::kOut;
  // An OUT data stage is only read from; the backends take one pointer type for both directions.
  return Transfer(const_cast<void*>(buffer), length);
}

Status ControlEndpoint::Read(void* buffer, std::size_t& length) {
  direction = Direction::kIn;
  return Transfer(buffer, length);
}

// The direction comes from bit 7 of the endpoint address, not from a field as on the control
// endpoint. Limits on the length are left to the backend.
Status BulkEndpoint::Transfer(void* buffer, std::size_t& length) {
  if (info_.kind == EndpointKind::kIsochronous || (length > 0 && buffer == nullptr)) {
    length = 0;
    return Status::kInvalidArgument;
  }
  try {
    return link_->BulkTransfer(info_.address, static_cast<std::uint8_t*>(buffer), length, WireTimeout());
  } catch (...) {
    length = 0;
    return Status::kIoError;
  }
}

// ---------------------------------------------------------------- device

UsbDevice::UsbDevice() { Refresh(); }

UsbDevice::~UsbDevice() { Close(); }

// Indexes and names taken before this call may no longer match the list. An open device is not
// affected, because its link is held apart from the candidates.
void UsbDevice::Refresh() {
  list_.clear();
  for (const auto& backend : ActiveBackends()) {
    try {
      auto devices = backend->List();
      for (auto& d : devices) list_.push_back(std::move(d));
    } catch (...) {
      // A backend that cannot list contributes no device.
    }
  }
}

std::string UsbDevice::DeviceName(int index) const {
  if (index < 0 || index >= DeviceCount()) return {};
  try {
    return list_[static_cast<std::size_t>(index)]->Name();
  } catch (...) {
    return {};
  }
}

bool UsbDevice::Open(int index) {
  // The current device is closed before the index is checked, so a bad index also leaves nothing
  // open.
  Close();
  if (index < 0 || index >= DeviceCount()) return false;
  try {
    Candidate& candidate = *list_[static_cast<std::size_t>(index)];
    std::unique_ptr<Link> link = candidate.Open();
    if (!link) return false;
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    for (const EndpointInfo& info : link->Endpoints()) {
      // Each endpoint becomes a BulkEndpoint whatever its kind; the kind stays in its info, where
      // Transfer() and BulkEndpointByAddress() check it.
      endpoints.push_back(std::unique_ptr<Endpoint>(new BulkEndpoint(link.get(), info)));
    }
    name_ = candidate.Name();
    control_.reset(new ControlEndpoint(link.get()));
    endpoints_ = std::move(endpoints);
    // Moving the unique_ptr does not move the link itself, so the pointers already given to the
    // endpoints stay valid.
    link_ = std::move(link);
    return true;
  } catch (...) {
    Close();
    return false;
  }
}

// The endpoints go before the link they point to. Calling this with nothing open is harmless.
void UsbDevice::Close() {
  endpoints_.clear();
  control_.reset();
  link_.reset();
  name_.clear();
}

int UsbDevice::EndpointCount() const { return link_ ? static_cast<int>(endpoints_.size()) + 1 : 0; }

// Index 0 is the control endpoint and the rest follow in descriptor order: with two endpoints the
// count is 3, and index 2 returns endpoints_[1].
Endpoint* UsbDevice::EndpointAt(int index) {
  if (!link_ || index < 0 || index > static_cast<int>(endpoints_.size())) return nullptr;
  if (index == 0) return control_.get();
  return endpoints_[static_cast<std::size_t>(index - 1)].get();
}

// The address must include the direction bit, as 0x01 and 0x81 are different endpoints. The cast
// holds because Open() puts only BulkEndpoint objects in the list. Returns null when nothing
// matches or no device is open.
BulkEndpoint* UsbDevice::BulkEndpointByAddress(std::uint8_t address) {
  for (auto& e : endpoints_) {
    if (e->Address() == address && e->Kind() == EndpointKind::kBulk)
      return static_cast<BulkEndpoint*>(e.get());
  }
  return nullptr;
}

}  // namespace cyapi
