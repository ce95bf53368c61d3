// CUsbBaseVirtual: the 19-slot interface of the USB transport plug-ins Kestrin_3_0.so and
// Kestrin_2_0.so, and their factory CreateObjectKestrin.
//
// The plug-ins are built apart from what loads them, so the order of the virtual functions is the
// contract: slot 0 the virtual destructor, then slots 1 to 18. Never add, remove or reorder one. Every
// operation returns non-zero for success; slots 2 to 17 fail at once while no device is open. Any
// thread may call any slot: one lock per object serialises the USB traffic.
#pragma once

#include <cstdint>

class CUsbBaseVirtual {
 public:
  // Slot 0.
  virtual ~CUsbBaseVirtual() = default;

  // Slot 1: finds and opens the board (dropping a device opened before). nReadMode matters to the
  // USB 2.0 plug-in only (0: block reads, otherwise byte-wise reads).
  virtual int OpenDevice(int nUnused, int nReadMode) = 0;
  // Slot 2: non-zero only when every byte went.
  virtual int BulkWrite(const void* pData, int nLength) = 0;
  // Slot 3.
  virtual int BulkRead(void* pBuffer, int nLength) = 0;
  // Slot 4. nLength 1 or 2: register pRegister[0] <- the data word (short write). Longer: the data are
  // (register, value) word pairs, sent as one block; pRegister is not used.
  virtual int WriteRegister(const std::uint16_t* pRegister, const void* pData, int nLength) = 0;
  // Slot 5. The block holds two register words as they go on the wire (bit 15 set: a read), e.g.
  // {r + 0x8000, 0} for one register, {r + 0x8000, r + 0x8001} for a 32-bit one; nLength 2 or 4 (the
  // USB 2.0 plug-in in read mode 0 also takes longer even lengths, with one word per 2 bytes).
  virtual int ReadRegister(const std::uint16_t* pRegisters, void* pOut, int nLength) = 0;
  // Slots 6 to 9. A 32-bit register spans r (low word) and r + 1.
  virtual int ReadReg16(std::uint16_t wRegister, std::uint16_t* pwValue) = 0;
  virtual int WriteReg16(std::uint16_t wRegister, std::uint16_t wValue) = 0;
  virtual int ReadReg32(std::uint16_t wRegister, std::uint32_t* pdwValue) = 0;
  virtual int WriteReg32(std::uint16_t wRegister, std::uint32_t dwValue) = 0;
  // Slot 10: the board's status (information) block.
  virtual int ReadStatusBlock(void* pBuffer, int nLength) = 0;
  // Slots 11, 12: a register data window (the flash window).
  virtual int WriteFlash(const void* pData, int nLength, std::uint16_t wWindowRegister) = 0;
  virtual int ReadFlash(void* pBuffer, int nLength, std::uint16_t wWindowRegister) = 0;
  // Slots 13, 14: nWordCount 16-bit words of the operator-panel memory from word wAddress.
  virtual int WriteFenwold(std::uint16_t wAddress, const std::uint16_t* pWords, int nWordCount) = 0;
  virtual int ReadFenwold(std::uint16_t wAddress, std::uint16_t* pWords, int nWordCount) = 0;
  // Slot 15: loads the USB controller's own program into its RAM.
  virtual int LoadControllerFirmware() = 0;
  // Slots 16, 17: the USB controller's EEPROM, in pieces of 256 bytes.
  virtual int ReadEEPROM(std::uint16_t wAddress, void* pBuffer, int nLength) = 0;
  virtual int WriteEEPROM(std::uint16_t wAddress, const void* pData, int nLength) = 0;
  // Slot 18: returns 0.
  virtual int ReservedCall() = 0;
};

// Stores a new object through the pointer and returns 1; stores null and returns 0 when it cannot be
// made. The holder deletes the object through slot 0.
extern "C" {
typedef int (*PFN_CreateObjectKestrin)(CUsbBaseVirtual** ppObject);
}

inline constexpr const char* kUsbTransportFactoryName = "CreateObjectKestrin";
