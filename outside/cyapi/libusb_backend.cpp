// Real boards through libusb-1.0. Linux has no device interface class to ask for, so the list holds the
// vendor-specific devices (device class or first interface class 0xFF), each with the product string
// it reports; the transport plug-ins pick their board by that name. With no such device attached, or no
// USB access at all, the list is empty.
#include <libusb.h>

#include <climits>
#include <memory>
#include <utility>

#include "outside/cyapi/backend.h"
#include "outside/cyapi/libusb_hotplug.h"

namespace cyapi {
namespace {

// Finds vendor-specific devices on the bus, opens them and carries their control and bulk traffic
// through libusb. List() turns matching devices into candidates, and a candidate's Open() claims
// interface 0 and hands out a link that owns the handle. One shared context serves the list, the
// links and the hot-plug watcher, and each of them holds a reference so that it outlives their
// libusb objects. Hot-plug callbacks run while libusb handles events, for instance in Pump(), and
// only raise a flag that the device watch polls.
constexpr int kMaxListed = 255;
constexpr int kInterface = 0;

// Folds libusb's codes into the layer's statuses. A pipe error is how libusb reports a stalled
// endpoint or a refused control request, hence kStall; codes without a case of their own, such as
// an access error, become kIoError.
Status FromLibusb(int rc) {
  switch (rc) {
    case LIBUSB_SUCCESS:
      return Status::kOk;
    case LIBUSB_ERROR_TIMEOUT:
      return Status::kTimeout;
    case LIBUSB_ERROR_PIPE:
      return Status::kStall;
    case LIBUSB_ERROR_NO_DEVICE:
      return Status::kDisconnected;
    case LIBUSB_ERROR_INVALID_PARAM:
    case LIBUSB_ERROR_OVERFLOW:
      return Status::kInvalidArgument;
    default:
      return Status::kIoError;
  }
}

// One libusb context for the process; devices and handles keep it alive.
struct Context {
  libusb_context* ctx = nullptr;
  Context() {
    // A failed start leaves ctx null, which List() and WatchLibusbHotplug() test before they touch
    // libusb.
    if (libusb_init(&ctx) != LIBUSB_SUCCESS) ctx = nullptr;
  }
  ~Context() {
    if (ctx) libusb_exit(ctx);
  }
};

// Owns one configuration descriptor for its scope; the pointer from FirstInterface() points into
// it and must not be used after this object goes.
struct ConfigDescriptor {
  libusb_config_descriptor* desc = nullptr;
  explicit ConfigDescriptor(libusb_device* dev) {
    if (libusb_get_active_config_descriptor(dev, &desc) != LIBUSB_SUCCESS) {
      desc = nullptr;
      // An unconfigured device has no active configuration, so the first one it offers is read
      // instead. If that fails too, desc stays null and FirstInterface() returns null.
      if (libusb_get_config_descriptor(dev, 0, &desc) != LIBUSB_SUCCESS) desc = nullptr;
    }
  }
  ~ConfigDescriptor() {
    if (desc) libusb_free_config_descriptor(desc);
  }
  const libusb_interface_descriptor* FirstInterface() const {
    if (!desc || desc->bNumInterfaces <= kInterface || desc->interface[kInterface].num_altsetting < 1)
      return nullptr;
    return &desc->interface[kInterface].altsetting[0];
  }
};

class LibusbLink final : public Link {
 public:
  LibusbLink(std::shared_ptr<Context> context, libusb_device_handle* handle,
             std::vector<EndpointInfo> endpoints)
      : context_(std::move(context)), handle_(handle), endpoints_(std::move(endpoints)) {}
  // The interface must be released while the handle is still open. The members go after this body,
  // so the context reference is dropped only once the handle is closed.
  ~LibusbLink() override {
    libusb_release_interface(handle_, kInterface);
    libusb_close(handle_);
  }

  std::vector<EndpointInfo> Endpoints() const override { return endpoints_; }

  Status ControlTransfer(const SetupPacket& s, std::uint8_t* data, std::size_t& length,
                         std::uint32_t timeoutMs) override {
    // The setup packet's length field has 16 bits: without this check 0x10000 bytes would be cast
    // to 0 and sent as a transfer with no data stage.
    if (length > 0xFFFF) return length = 0, Status::kInvalidArgument;
    const int rc = libusb_control_transfer(handle_, s.requestType, s.request, s.value, s.index, data,
                                           static_cast<std::uint16_t>(length), timeoutMs);
    // A negative result is an error code and carries no byte count, so length becomes 0; otherwise
    // the result itself is the number of bytes moved.
    if (rc < 0) return length = 0, FromLibusb(rc);
    length = static_cast<std::size_t>(rc);
    return Status::kOk;
  }

  Status BulkTransfer(std::uint8_t address, std::uint8_t* data, std::size_t& length,
                      std::uint32_t timeoutMs) override {
    if (length > static_cast<std::size_t>(INT_MAX)) return length = 0, Status::kInvalidArgument;
    int moved = 0;
    const int rc = libusb_bulk_transfer(handle_, address, data, static_cast<int>(length), &moved, timeoutMs);
    // Bytes can move before a failure, so the count is passed on whatever rc says: 512 of 1024
    // bytes before a timeout gives length 512 together with kTimeout.
    length = static_cast<std::size_t>(moved > 0 ? moved : 0);
    return FromLibusb(rc);
  }

  Status ResetPipe(std::uint8_t address) override {
    // Masking off the direction bit makes both 0x00 and 0x80 count as the control pipe.
    if ((address & 0x7F) == 0) return Status::kOk;  // the control pipe never halts for good
    return FromLibusb(libusb_clear_halt(handle_, address));
  }

 private:
  std::shared_ptr<Context> context_;
  libusb_device_handle* handle_;
  std::vector<EndpointInfo> endpoints_;
};

// Holds its own reference on the device, so it stays valid after List() frees the device list,
// until the candidate is destroyed.
class LibusbCandidate final : public Candidate {
 public:
  LibusbCandidate(std::shared_ptr<Context> context, libusb_device* device, std::string name)
      : context_(std::move(context)), device_(libusb_ref_device(device)), name_(std::move(name)) {}
  ~LibusbCandidate() override { libusb_unref_device(device_); }

  std::string Name() const override { return name_; }

  std::unique_ptr<Link> Open() override {
    libusb_device_handle* handle = nullptr;
    if (libusb_open(device_, &handle) != LIBUSB_SUCCESS) return nullptr;
    // Lets libusb detach a kernel driver at the claim below and attach it again at release. The
    // result is ignored because platforms without this feature report an error here; if a driver
    // really is in the way, the claim fails.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, kInterface) != LIBUSB_SUCCESS) {
      // No link exists yet to own the handle, so it has to be closed here.
      libusb_close(handle);
      return nullptr;
    }
    std::vector<EndpointInfo> endpoints;
    const ConfigDescriptor config(device_);
    if (const auto* itf = config.FirstInterface()) {
      for (int i = 0; i < itf->bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& e = itf->endpoint[i];
        endpoints.push_back(
            {e.bEndpointAddress, static_cast<EndpointKind>(e.bmAttributes & 3), e.wMaxPacketSize});
      }
    }
    return std::make_unique<LibusbLink>(context_, handle, std::move(endpoints));
  }

 private:
  std::shared_ptr<Context> context_;
  libusb_device* device_;
  std::string name_;
};

// Many devices leave the device class at 0 and state it per interface, so the first interface is
// checked when the device class does not match.
bool VendorSpecific(libusb_device* dev, const libusb_device_descriptor& desc) {
  if (desc.bDeviceClass == LIBUSB_CLASS_VENDOR_SPEC) return true;
  const ConfigDescriptor config(dev);
  const auto* itf = config.FirstInterface();
  return itf && itf->bInterfaceClass == LIBUSB_CLASS_VENDOR_SPEC;
}

std::string ProductString(libusb_device* dev, const libusb_device_descriptor& desc) {
  std::string name;
  libusb_device_handle* handle = nullptr;
  // String index 0 means the device has no product string. Reading a string takes an open handle,
  // so a device that cannot be opened yields an empty name.
  if (desc.iProduct == 0 || libusb_open(dev, &handle) != LIBUSB_SUCCESS) return name;
  unsigned char buffer[256];
  const int n = libusb_get_string_descriptor_ascii(handle, desc.iProduct, buffer, sizeof buffer);
  if (n > 0) name.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  libusb_close(handle);
  return name;
}

std::shared_ptr<Context> TheContext() {
  // Built on first use and kept for the process, so a failed libusb_init is not tried again.
  static const auto context = std::make_shared<Context>();
  return context;
}

class LibusbBackendImpl final : public Backend {
 public:
  std::vector<std::unique_ptr<Candidate>> List() override {
    std::vector<std::unique_ptr<Candidate>> out;
    const std::shared_ptr<Context> context = TheContext();
    if (!context->ctx) return out;
    libusb_device** devices = nullptr;
    const ssize_t n = libusb_get_device_list(context->ctx, &devices);
    if (n < 0) return out;
    // The limit counts the devices looked at on the bus, not the vendor-specific ones that reach
    // the list.
    for (ssize_t i = 0; i < n && i < kMaxListed; ++i) {
      libusb_device_descriptor desc{};
      if (libusb_get_device_descriptor(devices[i], &desc) != LIBUSB_SUCCESS) continue;
      if (!VendorSpecific(devices[i], desc)) continue;
      // A board without access rights is still listed, nameless: no plug-in takes it, and the
      // count stays what the bus holds.
      out.push_back(std::make_unique<LibusbCandidate>(context, devices[i], ProductString(devices[i], desc)));
    }
    // The 1 also drops the list's reference on each device; those that became candidates survive
    // through the reference the candidate took.
    libusb_free_device_list(devices, 1);
    return out;
  }
};

// Its address is given to libusb as the callback's user data, so the object must stay where it is
// while registered.
class Hotplug final : public LibusbHotplug {
 public:
  Hotplug(std::shared_ptr<Context> context, std::atomic<bool>* changed)
      : context_(std::move(context)), changed_(changed) {}
  ~Hotplug() override {
    if (registered_) libusb_hotplug_deregister_callback(context_->ctx, handle_);
  }

  bool Register() {
    const int rc = libusb_hotplug_register_callback(
        context_->ctx,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, &Hotplug::OnEvent, this, &handle_);
    registered_ = rc == LIBUSB_SUCCESS;
    return registered_;
  }

  void Pump() override {
    // A zero timeout makes libusb handle what is ready and return at once, so the polling thread
    // is not held up.
    timeval none{0, 0};
    libusb_handle_events_timeout_completed(context_->ctx, &none, nullptr);
  }

 private:
  // Only a flag: the watch lists the devices again on its own thread, where opening them is allowed.
  static int LIBUSB_CALL OnEvent(libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
    // The flag is atomic because libusb runs callbacks on whichever thread is handling its events,
    // which can be one in the middle of a synchronous transfer.
    static_cast<Hotplug*>(self)->changed_->store(true);
    // Returning 0 keeps the callback registered; 1 would make libusb remove it after the first
    // event.
    return 0;
  }

  std::shared_ptr<Context> context_;
  std::atomic<bool>* changed_;
  libusb_hotplug_callback_handle handle_ = 0;
  bool registered_ = false;
};

}  // namespace

std::unique_ptr<LibusbHotplug> WatchLibusbHotplug(std::atomic<bool>* changed) {
  const std::shared_ptr<Context> context = TheContext();
  if (!context->ctx || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return nullptr;
  auto hotplug = std::make_unique<Hotplug>(context, changed);
  // On failure the object is destroyed with registered_ still false, so its destructor does not
  // deregister a callback that was never set.
  if (!hotplug->Register()) return nullptr;
  return hotplug;
}

// Returns the same object on each call. The device watch recognises this backend by comparing
// pointers, so a fresh object per call would have it polled like a simulated one, opening real
// boards each time.
std::shared_ptr<Backend> LibusbBackend() {
  static const auto backend = std::make_shared<LibusbBackendImpl>();
  return backend;
}

}  // namespace cyapi
