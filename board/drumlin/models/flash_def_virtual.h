// CFlashDefVirtual: access to the main board's serial flash, in slot order; slot 0 is the virtual
// destructor. The board command facade and the print-wave manager both hold it.
#pragma once

#include <cstdint>

class CKestrinInfaceVirtual;

class CFlashDefVirtual {
 public:
  virtual ~CFlashDefVirtual() = default;                             // 0
  virtual void SetTransport(CKestrinInfaceVirtual* pTransport) = 0;  // 1
  virtual int IsFlashBusy() = 0;                                     // 2
  virtual int FlashWriteEnable() = 0;                                // 3
  virtual int FlashSectorEraseCommand() = 0;                         // 4
  virtual int FlashWriteDisable() = 0;                               // 5
  virtual int ClearFlashStatus() = 0;                                // 6
  virtual int WriteFlashPage(std::uint32_t dwAddress, const std::uint8_t* pData,
                             std::uint32_t dwLength) = 0;    // 7
  virtual int SetFlashAddress(std::uint32_t dwAddress) = 0;  // 8
  virtual int WriteFlashBlock(std::uint32_t dwAddress, const std::uint8_t* pData,
                              std::uint32_t dwLength) = 0;  // 9
  virtual int ReadFlashBlock(std::uint32_t dwAddress, std::uint8_t* pBuffer,
                             std::uint32_t dwLength) = 0;                              // 10
  virtual int WriteHeadData(const std::uint16_t* pWords, std::uint32_t dwLength) = 0;  // 11
  virtual int EraseFlashSector(std::uint32_t dwAddress) = 0;                           // 12
};
