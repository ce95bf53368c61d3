// CUVLightRangeManager: where the board switches the two UV curing lamps on and off during one move
// of the carriage. The board does the switching by itself at raster positions given before the move;
// this class works them out for a printing move or a return move from the pass record and the lamp
// geometry of the machine configuration. It holds no board and is held by value in the print-drive
// object; the action thread sets the first-supply values and calculates before each move.
#pragma once

#include <cstdint>

#include "common/params_pass_info.h"
#include "common/poc_print_param.h"

class CUVLightRangeManager {
 public:
  // Stores both; 1.
  int UV_InitUVLightRangeManager(std::uint8_t byLayout, float fAcceleration) {
    m_byLightLayout = byLayout;
    m_fAcceleration = fAcceleration;
    return 1;
  }
  void SetfirstSupplyZeropiexl(std::int32_t nOffset, std::int32_t bFlag) {
    m_nFirstSupplyOffset = nOffset;
    m_bFirstSupply = bFlag;
  }

  // The four positions for a printing move (CalcLightSwitchPosition) or a return move (ReTurn); 1.
  // The float, the second double, the byte and the last u32 are accepted and not used. A layout or a
  // record direction other than 0 and 1 leaves the positions as they were.
  int UV_CalcLightSwitchPosition(__PARAMS_PASS_INFO stPass, const __POC_PRINT_PARAM* pParam, float fUnused,
                                 double dbSpeed, std::uint32_t dwResolutionFactor, double dbUnused,
                                 std::uint8_t byUnused, std::uint32_t dwHeadOffset, std::uint32_t dwUnused);
  int UV_CalcLightSwitchPositionReTurn(__PARAMS_PASS_INFO stPass, const __POC_PRINT_PARAM* pParam,
                                       float fUnused, double dbSpeed, std::uint32_t dwResolutionFactor,
                                       double dbUnused, std::uint8_t byUnused, std::uint32_t dwHeadOffset,
                                       std::uint32_t dwUnused);

  std::uint32_t UV_GetLeftLightOnPos() const { return m_dwLeftOn; }
  std::uint32_t UV_GetLeftLightOffPos() const { return m_dwLeftOff; }
  std::uint32_t UV_GetRightLightOnPos() const { return m_dwRightOn; }
  std::uint32_t UV_GetRightLightOffPos() const { return m_dwRightOff; }

  // By the grating the last calculation stored (0 before any: both give 0).
  std::int32_t UV_XMMtoOptic(double dbMM) const;
  double UV_XOptictoMM(std::int32_t lRaster) const;

  // Print-to-end estimates; nothing in the system calls them.
  std::uint32_t UV_CalcLightSwitchPositionPRINT_TO_END_ON(std::uint32_t a, float b, double c, double d,
                                                          std::uint32_t e) const;
  std::uint32_t UV_CalcLightSwitchPositionPRINT_TO_END_OFF(std::uint32_t a, float, double, double,
                                                           std::uint32_t) const {
    return a;
  }

  // Written by the start-up and the action thread before a calculation; read by the calculations on
  // the same thread.
  std::uint8_t m_byLightLayout = 0;  // 0 adds the lamp-to-nozzle distance to a pass start, 1 subtracts
  float m_fAcceleration = 0;         // the print-to-end estimate's only input of its own

 private:
  int Calculate(const __PARAMS_PASS_INFO& stPass, const __POC_PRINT_PARAM* pParam, double dbSpeed,
                std::uint32_t dwResolutionFactor, std::uint32_t dwHeadOffset, int nSigma);

  std::int32_t m_bFirstSupply = 0;
  std::int32_t m_nFirstSupplyOffset = 0;
  std::uint32_t m_dwGrating = 0;
  std::uint32_t m_dwLeftOn = 0, m_dwLeftOff = 0, m_dwRightOn = 0, m_dwRightOff = 0;
};
