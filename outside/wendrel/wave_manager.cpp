// The print-wave manager stand-in (wave_manager.h) and the library's factory.
#include "outside/wendrel/wave_manager.h"

#include <new>

namespace wendrel {

// Both pointers are only stored, never dereferenced or deleted here, so ownership stays with the
// caller; a second call replaces the pair under one lock.
int WaveManager::Bind(CKestrinInfaceVirtual* pTransport, CFlashDefault* pFlash) {
  std::lock_guard lock(mutex_);
  transport_ = pTransport;
  flash_ = pFlash;
  return 1;
}

int WaveManager::SetHeadType(std::uint16_t wHeadType) {
  std::lock_guard lock(mutex_);
  headType_ = wHeadType;
  return 1;
}

int WaveManager::SetWaveParam(std::uint16_t wIndex, float fValue) {
  std::lock_guard lock(mutex_);
  // Indexing the map inserts a new entry or overwrites the old one, so the last value for an index
  // wins.
  params_[wIndex] = fValue;
  return 1;
}

int WaveManager::SetWaveMode(std::uint32_t dwWaveSelect0, std::uint32_t dwWaveSelect1,
                             std::uint16_t* pwMode) {
  std::lock_guard lock(mutex_);
  waveSelect0_ = dwWaveSelect0;
  waveSelect1_ = dwWaveSelect1;
  // The cast drops the high half: 0x00012345 hands back 0x2345. A null pwMode still records both
  // words.
  if (pwMode != nullptr) *pwMode = static_cast<std::uint16_t>(dwWaveSelect1);
  return 1;
}

CKestrinInfaceVirtual* WaveManager::Transport() const {
  std::lock_guard lock(mutex_);
  return transport_;
}

std::uint16_t WaveManager::HeadType() const {
  std::lock_guard lock(mutex_);
  return headType_;
}

std::optional<float> WaveManager::WaveParam(std::uint16_t index) const {
  std::lock_guard lock(mutex_);
  // A lookup with find adds no entry, so an index never set stays distinct from one set to 0.
  const auto it = params_.find(index);
  if (it == params_.end()) return std::nullopt;
  return it->second;
}

}  // namespace wendrel

// C linkage keeps the exported name unmangled, so it matches kWendrelFactoryName for a lookup by
// name.
extern "C" __attribute__((visibility("default"))) int CreateObject_WENDRELMANAGER(
    CWendrelManager** ppObject) {
  if (ppObject == nullptr) return 0;
  *ppObject = new (std::nothrow) wendrel::WaveManager();
  // The nothrow new turns an allocation failure into a stored null and a 0 result.
  return *ppObject != nullptr ? 1 : 0;
}
