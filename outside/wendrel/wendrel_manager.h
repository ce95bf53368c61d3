// CWendrelManager: the interface of the outside print-wave manager Wendrel.so, which the board command
// library binds to its transport and flash objects, and its factory.
//
// The library is built apart from the board command library, so the order of the virtual functions
// below is the contract: slot 0 is the virtual destructor, then slots 1 to 4. Never add, remove or
// reorder a virtual function here. Every operation returns non-zero for success.
#pragma once

#include <cstdint>

class CKestrinInfaceVirtual;  // the transport (outside/kestrin/kestrin_interface.h)
class CFlashDefault;          // the board command library's flash access object

class CWendrelManager {
 public:
  // Slot 0.
  virtual ~CWendrelManager() = default;
  // Slot 1: the transport and the flash object the wave manager works through.
  virtual int Bind(CKestrinInfaceVirtual* pTransport, CFlashDefault* pFlash) = 0;
  // Slot 2: wHeadType of the version record.
  virtual int SetHeadType(std::uint16_t wHeadType) = 0;
  // Slot 3.
  virtual int SetWaveParam(std::uint16_t wIndex, float fValue) = 0;
  // Slot 4: the two wave-select words SetWave produced (period, DC component); *pwMode gets the mode.
  virtual int SetWaveMode(std::uint32_t dwWaveSelect0, std::uint32_t dwWaveSelect1,
                          std::uint16_t* pwMode) = 0;
};

// The factory stores a new object through the pointer (null on failure) and returns non-zero on
// success.
extern "C" {
typedef int (*PFN_CreateObject_WENDRELMANAGER)(CWendrelManager** ppObject);
}

inline constexpr const char* kWendrelFactoryName = "CreateObject_WENDRELMANAGER";
