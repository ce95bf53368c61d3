// CUVLightRangeManager: the UV lamp range calculator held by value in the print-drive object. This is
// its least form: the two fields the start-up gives it, the lamp layout (the low 8 bits of the origin
// position) and the acceleration distance.
#pragma once

#include <cstdint>

class CUVLightRangeManager {
 public:
  // Stores both; 1.
  int UV_InitUVLightRangeManager(std::uint8_t byLayout, float fAcceleration) {
    m_byLightLayout = byLayout;
    m_fAcceleration = fAcceleration;
    return 1;
  }

  // Written by the start-up before the job threads run; read by the lamp calculations of a job.
  std::uint8_t m_byLightLayout = 0;  // 0 adds the lamp-to-nozzle distance to a pass start, 1 subtracts
  float m_fAcceleration = 0;
};
