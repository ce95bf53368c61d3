// The transport library's object: CKestrinInfaceVirtual, the interface the board command library
// drives the board through, adapted onto a USB transport plug-in (CUsbBaseVirtual, Kestrin_3_0.so by
// default, Kestrin_2_0.so by the setting below).
//
// The adaptation is ours; nothing outside fixes it: registers narrow to the plug-in's 16-bit numbers
// (0..0x7FFF, bit 15 marks a read on the wire), the board information block is the plug-in's status
// block, the register window is its flash window, and the three boot-memory calls are the USB
// controller's program (19) and EEPROM (17 read, 18 write). CheckLink re-opens a broken link, so a
// board that was unplugged answers again once it is back.
//
// Setting: config\Kestrin.ini, [Kestrin] UsbPlugin=Kestrin_3_0 (default) or Kestrin_2_0; read at
// every OpenDevice. A board on a network port (nCommunicationType 1) is not supported: OpenDevice
// logs it and returns 0.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "board/usb_base_virtual.h"
#include "outside/kestrin/kestrin_interface.h"

namespace kestrin {

inline constexpr const char* kSettingsFile = "config\\Kestrin.ini";
inline constexpr const char* kSettingsSection = "Kestrin";
inline constexpr const char* kPluginKey = "UsbPlugin";
inline constexpr const char* kDefaultPlugin = "Kestrin_3_0";
inline constexpr int kUsb = 0;
inline constexpr int kNetworkPort = 1;

class UsbTransport final : public CKestrinInfaceVirtual {
 public:
  UsbTransport() = default;
  ~UsbTransport() override;

  int CheckLink() override;
  int OpenDevice(int nReadRegisterMode, int nCommunicationType) override;
  int ReservedSlot3() override { return 0; }
  int BulkWrite(const void* pData, std::uint32_t dwLength) override;
  int ReadBulk(void* pBuffer, std::uint32_t dwLength) override;
  int WriteRegister(const std::uint16_t* pRegister, const void* pData, int nBytes) override;
  int ReadRegister(const std::uint16_t* pRegister, void* pOut, int nBytes) override;
  int ReadReg16(std::uint32_t dwRegister, std::uint16_t* pwValue) override;
  int WriteReg16(std::uint32_t dwRegister, std::uint16_t wValue) override;
  int ReadReg32(std::uint32_t dwRegister, std::uint32_t* pdwValue) override;
  int WriteReg32(std::uint32_t dwRegister, std::uint32_t dwValue) override;
  int ReadBoardInformation(void* pBuffer, int nLength) override;
  int WriteRegisterBlock(const void* pData, std::uint32_t dwBytes, std::uint32_t dwWindowRegister) override;
  int ReadRegisterBlock(void* pBuffer, std::uint32_t dwBytes, std::uint32_t dwWindowRegister) override;
  int WriteFenwold(std::uint32_t dwAddress, const std::uint16_t* pWords, std::uint32_t dwCount) override;
  int ReadFenwold(std::uint32_t dwAddress, std::uint16_t* pWords, std::uint32_t dwCount) override;
  int TransportCall17(std::uint32_t dwAddress, void* pBuffer, std::uint32_t dwLength) override;
  int TransportCall18(std::uint32_t dwAddress, const void* pData, std::uint32_t dwLength) override;
  int TransportCall19() override;
  int GetNetworkPortConnectionStatus() override;

 private:
  using Plugin = std::unique_ptr<CUsbBaseVirtual>;  // deleted through its slot 0

  static Plugin LoadPlugin(const std::string& name);
  int ReadRegistersLocked(std::uint16_t first, std::uint8_t* out, std::size_t bytes);

  // OpenDevice replaces what it guards (exclusive); every other slot only uses it (shared), so the
  // panel and link slots that run beside the board command library's lock never see it change.
  std::shared_mutex mutex_;  // protects every member below
  Plugin usb_;
  std::string pluginName_;
  int readMode_ = 0;
  int commType_ = -1;  // -1: OpenDevice not called yet
};

}  // namespace kestrin
