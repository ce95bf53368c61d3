// CFlashDefault: the main board's serial flash behind registers 512, 528, 529, 531 and the data window
// 532, with its status word on the auxiliary channel; also the head-data download into the head
// board's wave-apply register, which the print-wave manager uses.
//
// Writes erase every 4096-byte sector they touch before writing their part of it. The facade runs the
// same sequence with its lock taken per step (WriteFlashStepwise), so that other board traffic goes on
// during the erase pauses.
#pragma once

#include <cstdint>
#include <functional>

#include "board/drumlin/models/flash_def_virtual.h"

// Not final: the print-wave manager, built apart, calls it through its slots, and a final class would let
// its compiler bind those calls to this library's symbols directly.
class CFlashDefault : public CFlashDefVirtual {
 public:
  static constexpr std::uint32_t kSectorBytes = 4096;
  static constexpr std::uint32_t kPieceBytes = 64;
  static constexpr std::uint32_t kEraseSleepMs = 120;

  CFlashDefault() = default;
  ~CFlashDefault() override = default;
  CFlashDefault(const CFlashDefault&) = delete;
  CFlashDefault& operator=(const CFlashDefault&) = delete;

  void SetTransport(CKestrinInfaceVirtual* pTransport) override { m_pTransport = pTransport; }
  int IsFlashBusy() override;
  int FlashWriteEnable() override;
  int FlashSectorEraseCommand() override;
  int FlashWriteDisable() override;
  int ClearFlashStatus() override;
  int WriteFlashPage(std::uint32_t dwAddress, const std::uint8_t* pData, std::uint32_t dwLength) override;
  int SetFlashAddress(std::uint32_t dwAddress) override;
  int WriteFlashBlock(std::uint32_t dwAddress, const std::uint8_t* pData, std::uint32_t dwLength) override;
  int ReadFlashBlock(std::uint32_t dwAddress, std::uint8_t* pBuffer, std::uint32_t dwLength) override;
  int WriteHeadData(const std::uint16_t* pWords, std::uint32_t dwLength) override;
  int EraseFlashSector(std::uint32_t dwAddress) override;

  // Runs one step of a long flash write, e.g. under a lock taken for that step only; returns its result.
  using StepRunner = std::function<int(const std::function<int()>& step)>;
  // Erases and writes a range sector by sector, each erase command and each sector's write as one step
  // of runStep, with the erase pause between them outside any step. After a failed step the write stops
  // there and the flash is still write-disabled. 1 when every step succeeded, else 0. A range reaching
  // past the 32-bit address space is refused.
  int WriteFlashStepwise(std::uint32_t dwAddress, const std::uint8_t* pData, std::uint32_t dwLength,
                         const StepRunner& runStep);

 private:
  CKestrinInfaceVirtual* m_pTransport = nullptr;
};
