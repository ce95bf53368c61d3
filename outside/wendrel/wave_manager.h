// The print-wave manager stand-in behind CWendrelManager (Wendrel.so): it keeps what the board
// command library tells it (the transport and flash objects, the head type, the wave parameters and
// the last wave mode) and answers every call with success. It sends nothing to the board: the wave
// selection registers themselves are written by the head-board model.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "outside/wendrel/wendrel_manager.h"

namespace wendrel {

class WaveManager final : public CWendrelManager {
 public:
  int Bind(CKestrinInfaceVirtual* pTransport, CFlashDefault* pFlash) override;
  int SetHeadType(std::uint16_t wHeadType) override;
  int SetWaveParam(std::uint16_t wIndex, float fValue) override;
  // The mode handed back is the DC component (the low 16 bits of the second word), as the print-drive
  // library keeps it.
  int SetWaveMode(std::uint32_t dwWaveSelect0, std::uint32_t dwWaveSelect1, std::uint16_t* pwMode) override;

  // What it was told, for whoever inspects it.
  CKestrinInfaceVirtual* Transport() const;
  std::uint16_t HeadType() const;
  std::optional<float> WaveParam(std::uint16_t index) const;

 private:
  mutable std::mutex mutex_;  // protects every member below
  CKestrinInfaceVirtual* transport_ = nullptr;
  CFlashDefault* flash_ = nullptr;
  std::uint16_t headType_ = 0;
  std::map<std::uint16_t, float> params_;
  std::uint32_t waveSelect0_ = 0;
  std::uint32_t waveSelect1_ = 0;
};

}  // namespace wendrel
