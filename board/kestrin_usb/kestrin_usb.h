// The USB transport behind CUsbBaseVirtual, written once for both board controllers: the USB 3.0 and
// the USB 2.0 board speak the same kinds of vendor request with other codes, endpoints and read modes.
// A KestrinRequestTable holds everything that differs; Kestrin_3_0.so and Kestrin_2_0.so are this
// class with their own table.
//
// Register, status, flash-window and panel requests go through a 512-byte staging buffer, so such a
// request carries at most 512 data bytes; longer ones are refused. EEPROM and controller-program
// requests move the caller's data directly. Nothing is thrown out of a slot.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/usb_base_virtual.h"
#include "outside/cyapi/usb_device.h"

struct KestrinRequestTable {
  const char* variant;                     // "3.0" or "2.0", for log lines
  std::array<const char*, 2> deviceNames;  // product strings taken, compared exactly; null: unused
  // Register writes: a short write carries one register and its value in the setup packet.
  std::uint8_t regWrite;
  bool shortWriteIsIn;  // true: an IN request with a 1-byte acknowledge; false: OUT with the bytes
  // Register reads.
  std::uint8_t regRead;
  bool hasReadModes;             // the open's read mode picks block reads (0) or byte-wise reads
  std::uint8_t regAddressBlock;  // read mode 0, over 4 bytes: the register words sent first
  std::uint8_t regReadLow;       // byte-wise reads: low and high byte of the register in Value
  std::uint8_t regReadHigh;
  std::uint8_t statusBlock;
  std::uint8_t flashWrite;
  std::uint8_t flashRead;
  bool flashIndexIsHalfLength;  // Index = length / 2, else 0
  std::uint8_t panelWrite;
  std::uint8_t panelRead;
  std::uint8_t bulkOut;  // endpoint address
  std::uint32_t bulkOutTimeoutMs;
  std::uint8_t bulkIn;  // endpoint address; 0: the second endpoint after the control endpoint
  bool perOperationCounts;
};

// The USB controller's own program, which the board maker supplies: read from the program folder
// when it is loaded, never built in.
inline constexpr const char* kControllerProgramFile = "system\\UsbController.bin";

class CKestrinUsbProc : public CUsbBaseVirtual {
 public:
  static constexpr std::size_t kStagingBytes = 512;
  static constexpr int kRegisterAttempts = 15;
  static constexpr int kRegisterResetBefore = 9;  // the attempt before which the control pipe is reset
  static constexpr int kShortAttempts = 10;
  static constexpr std::uint32_t kRegisterTimeoutMs = 1000;
  static constexpr std::uint32_t kShortTimeoutMs = 100;
  static constexpr std::uint32_t kBulkInTimeoutMs = 5000;
  static constexpr std::uint32_t kEepromTimeoutMs = 25000;
  static constexpr std::uint32_t kEepromAfterTimeoutMs = 5000;
  static constexpr std::size_t kEepromPiece = 256;
  static constexpr std::size_t kProgramPiece = 32;
  static constexpr std::uint16_t kControllerResetAddress = 0xE600;
  // What the control endpoint keeps between requests and for the controller program: finite, so that
  // a stalled request cannot hold the lock for ever.
  static constexpr std::uint32_t kIdleControlTimeoutMs = 1000;
  static constexpr int kMaxDevices = 255;

  explicit CKestrinUsbProc(const KestrinRequestTable& table);
  ~CKestrinUsbProc() override;

  int OpenDevice(int nUnused, int nReadMode) override;
  int BulkWrite(const void* pData, int nLength) override;
  int BulkRead(void* pBuffer, int nLength) override;
  int WriteRegister(const std::uint16_t* pRegister, const void* pData, int nLength) override;
  int ReadRegister(const std::uint16_t* pRegisters, void* pOut, int nLength) override;
  int ReadReg16(std::uint16_t wRegister, std::uint16_t* pwValue) override;
  int WriteReg16(std::uint16_t wRegister, std::uint16_t wValue) override;
  int ReadReg32(std::uint16_t wRegister, std::uint32_t* pdwValue) override;
  int WriteReg32(std::uint16_t wRegister, std::uint32_t dwValue) override;
  int ReadStatusBlock(void* pBuffer, int nLength) override;
  int WriteFlash(const void* pData, int nLength, std::uint16_t wWindowRegister) override;
  int ReadFlash(void* pBuffer, int nLength, std::uint16_t wWindowRegister) override;
  int WriteFenwold(std::uint16_t wAddress, const std::uint16_t* pWords, int nWordCount) override;
  int ReadFenwold(std::uint16_t wAddress, std::uint16_t* pWords, int nWordCount) override;
  int LoadControllerFirmware() override;
  int ReadEEPROM(std::uint16_t wAddress, void* pBuffer, int nLength) override;
  int WriteEEPROM(std::uint16_t wAddress, const void* pData, int nLength) override;
  int ReservedCall() override;

 private:
  enum Operation {
    kOpOpen,
    kOpBulkWrite,
    kOpBulkRead,
    kOpRegister,
    kOpStatus,
    kOpFlashWrite,
    kOpFlashRead,
    kOpPanelWrite,
    kOpPanelRead,
    kOpEepromRead,
    kOpEepromWrite,
    kOpCount
  };
  class Busy;
  struct Request {
    cyapi::Direction direction;
    std::uint8_t code;
    std::uint16_t value;
    std::uint16_t index;
  };

  bool IsOpenLocked() const { return pDevice != nullptr && pFirstEndPt != nullptr; }
  void CloseLocked();
  // One attempt with the caller's bytes; the whole data stage must move (an acknowledge may be short).
  bool SendOnce(const Request& r, void* data, std::size_t length, std::uint32_t timeoutMs, bool mayBeShort);
  // Through the staging buffer, with the attempts and pipe resets of a register request or the plain
  // attempts of the other requests. IN data reach `data` only on success.
  bool StagedRegisterRequest(const Request& r, void* data, std::size_t length, bool mayBeShort = false);
  bool StagedShortRequest(const Request& r, void* data, std::size_t length);
  bool Stage(const Request& r, void* data, std::size_t length, int attempts, std::uint32_t timeoutMs,
             bool resets, bool mayBeShort);
  bool WriteRegisterLocked(const std::uint16_t* pRegister, const std::uint8_t* data, std::size_t length);
  bool ReadRegisterLocked(const std::uint16_t* block, std::uint8_t* out, std::size_t length);
  bool ReadByteWise(const std::uint16_t* block, std::uint8_t* out, std::size_t length);
  bool EepromPieces(bool write, std::uint16_t address, std::uint8_t* data, std::size_t length);

  const KestrinRequestTable& table_;

  std::mutex csLock;  // serialises all USB traffic; protects every member from pDevice to staging_
  std::unique_ptr<cyapi::UsbDevice> pDevice;      // the opened board; null when none
  cyapi::ControlEndpoint* pFirstEndPt = nullptr;  // its control endpoint
  cyapi::Endpoint* pOutEndPt = nullptr;           // of the last bulk write
  cyapi::Endpoint* pInEndPt = nullptr;            // of the last bulk read
  int nReadMode = 0;
  std::array<std::uint8_t, kStagingBytes> staging_{};

  // Calls inside a slot or waiting for the lock; written by every caller, read by whoever cares.
  std::atomic<int> nBusyCount{0};
  std::array<std::atomic<int>, kOpCount> nOpBusyCount{};
};
