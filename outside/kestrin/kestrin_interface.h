// CKestrinInfaceVirtual: the interface of the outside transport library Kestrin.so, which the board
// command library drives the board through, and its factory.
//
// The library is built apart from the board command library, so the order of the virtual functions
// below is the contract: slot 0 is the virtual destructor, then the slots in their numbered order.
// Never add, remove or reorder a virtual function here. Every operation returns non-zero for success.
// The library also has the optional export SetTransportLogger (common/transport_log.h).
#pragma once

#include <cstdint>

class CKestrinInfaceVirtual {
 public:
  // Slot 0. The holder deletes the object through it.
  virtual ~CKestrinInfaceVirtual() = default;

  // Slot 1: non-zero while the board answers. A transport whose link broke re-opens it here, so that a
  // board that was unplugged and plugged in again answers again.
  virtual int CheckLink() = 0;
  // Slot 2: nReadRegisterMode and nCommunicationType of the machine configuration (0 USB, 1 network
  // port); non-zero when the board is open.
  virtual int OpenDevice(int nReadRegisterMode, int nCommunicationType) = 0;
  // Slot 3: keeps the slot order; nobody calls it.
  virtual int ReservedSlot3() = 0;
  // Slot 4: non-zero only when the whole buffer went.
  virtual int BulkWrite(const void* pData, std::uint32_t dwLength) = 0;
  // Slot 5.
  virtual int ReadBulk(void* pBuffer, std::uint32_t dwLength) = 0;
  // Slot 6. nBytes 2: register *pRegister <- the first data word. nBytes a multiple of 4: the data are
  // (register, value) word pairs and pRegister is not used (the service tool writes 20 bytes).
  virtual int WriteRegister(const std::uint16_t* pRegister, const void* pData, int nBytes) = 0;
  // Slot 7. nBytes / 2 consecutive 16-bit registers from pRegister[0] into pOut (the service tool reads
  // 10 bytes: five registers).
  virtual int ReadRegister(const std::uint16_t* pRegister, void* pOut, int nBytes) = 0;
  // Slots 8 to 11: registers are 16-bit words, main board from 0, head board from 0x1000; a 32-bit
  // register spans two consecutive numbers, the low word at dwRegister.
  virtual int ReadReg16(std::uint32_t dwRegister, std::uint16_t* pwValue) = 0;
  virtual int WriteReg16(std::uint32_t dwRegister, std::uint16_t wValue) = 0;
  virtual int ReadReg32(std::uint32_t dwRegister, std::uint32_t* pdwValue) = 0;
  virtual int WriteReg32(std::uint32_t dwRegister, std::uint32_t dwValue) = 0;
  // Slot 12: the board information block (callers pass a 64-byte buffer and 64).
  virtual int ReadBoardInformation(void* pBuffer, int nLength) = 0;
  // Slots 13, 14: a register data window (the flash window, 532).
  virtual int WriteRegisterBlock(const void* pData, std::uint32_t dwBytes,
                                 std::uint32_t dwWindowRegister) = 0;
  virtual int ReadRegisterBlock(void* pBuffer, std::uint32_t dwBytes, std::uint32_t dwWindowRegister) = 0;
  // Slots 15, 16: the operator-panel word memory; dwCount 16-bit words from word dwAddress. Called
  // without the board command library's lock, beside locked traffic.
  virtual int WriteFenwold(std::uint32_t dwAddress, const std::uint16_t* pWords, std::uint32_t dwCount) = 0;
  virtual int ReadFenwold(std::uint32_t dwAddress, std::uint16_t* pWords, std::uint32_t dwCount) = 0;
  // Slots 17 to 19: the USB controller's boot memory. 17 reads and 18 writes dwLength bytes at
  // dwAddress; 19 makes the controller able to serve them (loads its program).
  virtual int TransportCall17(std::uint32_t dwAddress, void* pBuffer, std::uint32_t dwLength) = 0;
  virtual int TransportCall18(std::uint32_t dwAddress, const void* pData, std::uint32_t dwLength) = 0;
  virtual int TransportCall19() = 0;
  // Slot 20: link state of a network-port board (0 no link); a USB board reports 1.
  virtual int GetNetworkPortConnectionStatus() = 0;
};

// The factory stores a new object through the pointer (null on failure) and returns non-zero on
// success.
extern "C" {
typedef int (*PFN_CreateObject_KESTRININFACEVIRTUAL)(CKestrinInfaceVirtual** ppObject);
}

inline constexpr const char* kKestrinFactoryName = "CreateObject_KESTRININFACEVIRTUAL";
