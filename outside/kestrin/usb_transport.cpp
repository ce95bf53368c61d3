// The transport library's object over a USB transport plug-in (usb_transport.h), and the library's
// exports.
#include "outside/kestrin/usb_transport.h"

#include <climits>
#include <mutex>
#include <new>
#include <vector>

#include "common/ini_file.h"
#include "common/transport_log.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"

namespace kestrin {
namespace {

// A register number above this would set bit 15 on the wire and turn a write into a read, so the
// range helpers below refuse it instead of masking it.
constexpr std::uint32_t kLastRegister = 0x7FFF;   // bit 15 of a register word marks a read
constexpr std::uint16_t kBoardStateRegister = 7;  // always readable; the link check reads it
// The plug-in takes lengths as int; a larger unsigned length would become negative in the cast, so
// the slots compare with this before they narrow.
constexpr std::uint32_t kMaxInt = INT_MAX;

// The logger exports of the plug-ins loaded so far, so that a logger given later reaches them too.
struct LoggerForwarding {
  std::mutex mutex;  // protects exports
  std::vector<PFN_SetTransportLogger> exports;
};

// Built on first use, so it exists whether a plug-in load or SetTransportLogger comes first.
LoggerForwarding& Forwarding() {
  static LoggerForwarding f;
  return f;
}

// Refuses rather than truncates: 0x10007 cut to 16 bits would silently address register 7. On
// failure `out` is left untouched.
bool Register16(std::uint32_t r, std::uint16_t& out) {
  if (r > kLastRegister) return false;
  out = static_cast<std::uint16_t>(r);
  return true;
}

// A 32-bit register takes r and r + 1.
bool Register32(std::uint32_t r, std::uint16_t& out) { return r < kLastRegister && Register16(r, out); }

// Reads the file anew on each call, so an edited setting takes effect at the next OpenDevice
// without a restart.
std::string SettingPlugin() {
  CIniFile ini;
  ini.SetFileName(platform::ProgramPath(kSettingsFile).string());
  ini.Load(0);  // an absent file gives the default
  return ini.GetString(kSettingsSection, kPluginKey, kDefaultPlugin);
}

}  // namespace

// The exclusive lock waits for slot calls still running before the plug-in goes. The holder must
// start no new call once deletion has begun.
UsbTransport::~UsbTransport() {
  std::unique_lock lock(mutex_);
  usb_.reset();
}

// Called with mutex_ held exclusively. Returns null, with the reason logged, when the library or
// its factory fails; the logger export is optional.
UsbTransport::Plugin UsbTransport::LoadPlugin(const std::string& name) {
  auto loaded = platform::LoadObject<CUsbBaseVirtual>(name + ".dll", kUsbTransportFactoryName);
  if (!loaded) {
    transportlog::Write("Kestrin: USB transport: %s", loaded.error.c_str());
    return nullptr;
  }
  if (const auto setLogger = loaded.library.Function<PFN_SetTransportLogger>(kTransportLoggerExport)) {
    LoggerForwarding& f = Forwarding();
    // Handing over the current logger and listing the export happen under one lock. Together with
    // the order in SetTransportLogger, a logger set at the same moment is either seen here or
    // forwarded there. The lock order is mutex_, then this one, so code holding this one must not
    // take mutex_.
    std::lock_guard lock(f.mutex);
    setLogger(transportlog::Logger());
    f.exports.push_back(setLogger);
  }
  return std::move(loaded.object);
}

// Catches everything, so an exception from loading or settings becomes a plain 0 for the caller
// across the library boundary. The lock is already released when the handler runs.
int UsbTransport::OpenDevice(int nReadRegisterMode, int nCommunicationType) try {
  std::unique_lock lock(mutex_);
  // Stored before any check: CheckLink re-opens with this read mode, and the link status slot
  // answers from the type even when opening fails.
  commType_ = nCommunicationType;
  readMode_ = nReadRegisterMode;
  if (nCommunicationType != kUsb) {
    usb_.reset();
    if (nCommunicationType == kNetworkPort) {
      transportlog::Write(
          "Kestrin: a board on a network port (nCommunicationType 1) is not supported; "
          "only USB boards can be opened");
    } else {
      transportlog::Write("Kestrin: unknown communication type %d; no board opened", nCommunicationType);
    }
    return 0;
  }
  const std::string name = SettingPlugin();
  // The name becomes a library file name in LoadPlugin, so only these two values get that far.
  if (name != "Kestrin_3_0" && name != "Kestrin_2_0") {
    usb_.reset();
    transportlog::Write("Kestrin: %s %s=%s is neither Kestrin_3_0 nor Kestrin_2_0; no board opened",
                        kSettingsFile, kPluginKey, name.c_str());
    return 0;
  }
  // A plug-in already loaded under the same name is kept and merely opened again. Otherwise the
  // old one is destroyed first; assignment alone would destroy it only after the new one had been
  // created.
  if (!usb_ || name != pluginName_) {
    usb_.reset();
    usb_ = LoadPlugin(name);
    // A failed load leaves the name empty and usb_ null, so the next OpenDevice tries to load
    // again.
    pluginName_ = usb_ ? name : std::string();
  }
  // If the board does not open, the plug-in stays loaded, which lets a later CheckLink open the
  // board once it is there.
  return usb_ && usb_->OpenDevice(0, nReadRegisterMode) ? 1 : 0;
} catch (...) {
  return 0;
}

// The shared lock is enough even for re-opening, because usb_ itself is not replaced. After a
// re-open the register must also read back before the link counts as up.
int UsbTransport::CheckLink() try {
  std::shared_lock lock(mutex_);
  if (!usb_ || commType_ != kUsb) return 0;
  std::uint16_t state = 0;
  if (usb_->ReadReg16(kBoardStateRegister, &state)) return 1;
  // A broken link stays broken: open the board again (the plug-in serialises this with its traffic).
  return usb_->OpenDevice(0, readMode_) && usb_->ReadReg16(kBoardStateRegister, &state) ? 1 : 0;
} catch (...) {
  return 0;
}

int UsbTransport::BulkWrite(const void* pData, std::uint32_t dwLength) {
  std::shared_lock lock(mutex_);
  if (!usb_ || dwLength > kMaxInt) return 0;
  return usb_->BulkWrite(pData, static_cast<int>(dwLength));
}

int UsbTransport::ReadBulk(void* pBuffer, std::uint32_t dwLength) {
  std::shared_lock lock(mutex_);
  if (!usb_ || dwLength > kMaxInt) return 0;
  return usb_->BulkRead(pBuffer, static_cast<int>(dwLength));
}

int UsbTransport::WriteRegister(const std::uint16_t* pRegister, const void* pData, int nBytes) {
  std::shared_lock lock(mutex_);
  if (!usb_ || pData == nullptr) return 0;
  // The value is built from bytes, low byte first, so pData needs no alignment: bytes 34 12 give
  // 0x1234.
  if (nBytes == 2) {
    std::uint16_t r = 0;
    if (pRegister == nullptr || !Register16(*pRegister, r)) return 0;
    const auto* b = static_cast<const std::uint8_t*>(pData);
    return usb_->WriteReg16(r, static_cast<std::uint16_t>(b[0] | b[1] << 8));
  }
  // (register, value) pairs: a trailing half pair would name nothing.
  if (nBytes < 4 || nBytes % 4 != 0) return 0;
  // In this form pRegister may be null; 20 bytes are five pairs.
  return usb_->WriteRegister(pRegister, pData, nBytes);
}

// The caller holds mutex_, has checked usb_ and passes an even byte count. Ten bytes from register
// 10 become 32-bit reads at 10 and 12 and a 16-bit read at 14. A failure part way returns 0 with
// the earlier bytes already written to `out`.
int UsbTransport::ReadRegistersLocked(std::uint16_t first, std::uint8_t* out, std::size_t bytes) {
  // Two registers per request where the board reads both at once, the odd one alone.
  for (std::size_t done = 0; done < bytes;) {
    const auto r = static_cast<std::uint16_t>(first + done / 2);
    if (r > kLastRegister) return 0;
    // At 0x7FFF there is no second register to pair with, so it is read alone; if more bytes are
    // wanted, the next round stops at 0x8000 with 0.
    if (bytes - done >= 4 && r < kLastRegister) {
      std::uint32_t v = 0;
      if (!usb_->ReadReg32(r, &v)) return 0;
      // Low byte first, which puts the register at r ahead of r + 1: 0x44332211 is stored as 11 22
      // 33 44.
      for (int k = 0; k < 4; ++k)
        out[done + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
      done += 4;
    } else {
      std::uint16_t v = 0;
      if (!usb_->ReadReg16(r, &v)) return 0;
      out[done] = static_cast<std::uint8_t>(v);
      out[done + 1] = static_cast<std::uint8_t>(v >> 8);
      done += 2;
    }
  }
  return 1;
}

int UsbTransport::ReadRegister(const std::uint16_t* pRegister, void* pOut, int nBytes) {
  std::shared_lock lock(mutex_);
  if (!usb_ || pRegister == nullptr || pOut == nullptr) return 0;
  // An odd count would end in half a register; 512 bytes are 256 registers.
  if (nBytes < 2 || nBytes % 2 != 0 || nBytes > 512) return 0;
  // Callers may pass the register with or without the read mark.
  const auto first = static_cast<std::uint16_t>(*pRegister & kLastRegister);
  return ReadRegistersLocked(first, static_cast<std::uint8_t*>(pOut), static_cast<std::size_t>(nBytes));
}

int UsbTransport::ReadReg16(std::uint32_t dwRegister, std::uint16_t* pwValue) {
  std::shared_lock lock(mutex_);
  std::uint16_t r = 0;
  if (!usb_ || !Register16(dwRegister, r)) return 0;
  return usb_->ReadReg16(r, pwValue);
}

int UsbTransport::WriteReg16(std::uint32_t dwRegister, std::uint16_t wValue) {
  std::shared_lock lock(mutex_);
  std::uint16_t r = 0;
  if (!usb_ || !Register16(dwRegister, r)) return 0;
  return usb_->WriteReg16(r, wValue);
}

int UsbTransport::ReadReg32(std::uint32_t dwRegister, std::uint32_t* pdwValue) {
  std::shared_lock lock(mutex_);
  std::uint16_t r = 0;
  // The pair must fit whole: 0x7FFE is accepted and covers 0x7FFF, while 0x7FFF itself is refused.
  if (!usb_ || !Register32(dwRegister, r)) return 0;
  return usb_->ReadReg32(r, pdwValue);
}

int UsbTransport::WriteReg32(std::uint32_t dwRegister, std::uint32_t dwValue) {
  std::shared_lock lock(mutex_);
  std::uint16_t r = 0;
  if (!usb_ || !Register32(dwRegister, r)) return 0;
  return usb_->WriteReg32(r, dwValue);
}

int UsbTransport::ReadBoardInformation(void* pBuffer, int nLength) {
  std::shared_lock lock(mutex_);
  if (!usb_) return 0;
  return usb_->ReadStatusBlock(pBuffer, nLength);
}

int UsbTransport::WriteRegisterBlock(const void* pData, std::uint32_t dwBytes,
                                     std::uint32_t dwWindowRegister) {
  std::shared_lock lock(mutex_);
  std::uint16_t r = 0;
  if (!usb_ || dwBytes > kMaxInt || !Register16(dwWindowRegister, r)) return 0;
  return usb_->WriteFlash(pData, static_cast<int>(dwBytes), r);
}

int UsbTransport::ReadRegisterBlock(void* pBuffer, std::uint32_t dwBytes, std::uint32_t dwWindowRegister) {
  std::shared_lock lock(mutex_);
  std::uint16_t r = 0;
  if (!usb_ || dwBytes > kMaxInt || !Register16(dwWindowRegister, r)) return 0;
  return usb_->ReadFlash(pBuffer, static_cast<int>(dwBytes), r);
}

int UsbTransport::WriteFenwold(std::uint32_t dwAddress, const std::uint16_t* pWords, std::uint32_t dwCount) {
  std::shared_lock lock(mutex_);
  // Half of kMaxInt, so that the count in words still fits an int when doubled to bytes. An
  // address past 0xFFFF is refused, as the cast would wrap 0x10000 to 0.
  if (!usb_ || dwAddress > 0xFFFF || dwCount > kMaxInt / 2) return 0;
  return usb_->WriteFenwold(static_cast<std::uint16_t>(dwAddress), pWords, static_cast<int>(dwCount));
}

int UsbTransport::ReadFenwold(std::uint32_t dwAddress, std::uint16_t* pWords, std::uint32_t dwCount) {
  std::shared_lock lock(mutex_);
  if (!usb_ || dwAddress > 0xFFFF || dwCount > kMaxInt / 2) return 0;
  return usb_->ReadFenwold(static_cast<std::uint16_t>(dwAddress), pWords, static_cast<int>(dwCount));
}

int UsbTransport::TransportCall17(std::uint32_t dwAddress, void* pBuffer, std::uint32_t dwLength) {
  std::shared_lock lock(mutex_);
  if (!usb_ || dwAddress > 0xFFFF || dwLength > kMaxInt) return 0;
  return usb_->ReadEEPROM(static_cast<std::uint16_t>(dwAddress), pBuffer, static_cast<int>(dwLength));
}

int UsbTransport::TransportCall18(std::uint32_t dwAddress, const void* pData, std::uint32_t dwLength) {
  std::shared_lock lock(mutex_);
  if (!usb_ || dwAddress > 0xFFFF || dwLength > kMaxInt) return 0;
  return usb_->WriteEEPROM(static_cast<std::uint16_t>(dwAddress), pData, static_cast<int>(dwLength));
}

int UsbTransport::TransportCall19() {
  std::shared_lock lock(mutex_);
  if (!usb_) return 0;
  return usb_->LoadControllerFirmware();
}

// Tells the type last passed to OpenDevice, not whether a board is open; before the first
// OpenDevice it gives 0.
int UsbTransport::GetNetworkPortConnectionStatus() {
  std::shared_lock lock(mutex_);
  // A USB board has no network link to lose.
  return commType_ == kUsb ? 1 : 0;
}

}  // namespace kestrin

extern "C" __attribute__((visibility("default"))) int CreateObject_KESTRININFACEVIRTUAL(
    CKestrinInfaceVirtual** ppObject) {
  // The new object has no plug-in yet, so its transfer slots return 0 until OpenDevice has loaded
  // one. The caller owns it.
  if (ppObject == nullptr) return 0;
  *ppObject = new (std::nothrow) kestrin::UsbTransport();
  return *ppObject != nullptr ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void SetTransportLogger(CLogClient* pLog) {
  // Must come before the lock: a plug-in loading after the loop below then picks up the new logger
  // by itself.
  transportlog::SetLogger(pLog);
  kestrin::LoggerForwarding& f = kestrin::Forwarding();
  std::lock_guard lock(f.mutex);
  for (const PFN_SetTransportLogger setLogger : f.exports) setLogger(pLog);
}
