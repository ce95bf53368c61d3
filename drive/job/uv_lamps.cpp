// The board-switched UV lamps of the printer object: the forwards of the four switch positions, the
// choice of the lamps for one carriage move, and the curing passes after a job's last pass.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/uv_lamp_rules.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

using corvane::job::kUnusedLampPosition;
using corvane::motion::kMotorX;
using corvane::motion::kMotorY;

// A result of 1 means only that a linked board was given the values, and 0 that there was none to
// give them to.
int CCorvanePoc::POCSetUVLightSwitch(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff, std::uint32_t dwRightOn,
                                     std::uint32_t dwRightOff) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->SetUVLightArea(dwLeftOn, dwLeftOff, dwRightOn, dwRightOff);
  return 1;
}

int CCorvanePoc::POCSetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->SetLeftUVLightSwitch(dwOn, dwOff);
  return 1;
}

// The right lamp's pair goes to its own registers (292, 294), not over the left lamp's.
int CCorvanePoc::POCSetRightUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  board->SetRightUVLightArea(dwOn, dwOff);
  return 1;
}

// Sends the positions last stored in m_UVLightRangeManager, so the calculation for this move must
// come first. With bUVLightEnalbe at 0 it returns before touching the board, leaving the lamps'
// enable state as it was.
void CCorvanePoc::POCOpenUVLightChoose(std::uint16_t wDirection, std::uint32_t dwLayerKind) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.bUVLightEnalbe == 0) return;
  // Both lamps are disabled before their positions change and enabled again only once all four are
  // sent.
  if (Connected()) POCSetUVLightEnable(0, 0, 0);
  const corvane::job::LampChoice lamps = corvane::job::ChooseLamps(c, wDirection, dwLayerKind);
  if (!lamps.left && !lamps.right) {
    POCSetUVLightEnable(0, 0, 0);
    return;
  }
  const CUVLightRangeManager& m = m_UVLightRangeManager;
  // A lamp that stays dark gets the unused position for both on and off, and its enable flag below
  // is 0 as well.
  const std::uint32_t leftOn = lamps.left ? m.UV_GetLeftLightOnPos() : kUnusedLampPosition;
  const std::uint32_t leftOff = lamps.left ? m.UV_GetLeftLightOffPos() : kUnusedLampPosition;
  const std::uint32_t rightOn = lamps.right ? m.UV_GetRightLightOnPos() : kUnusedLampPosition;
  const std::uint32_t rightOff = lamps.right ? m.UV_GetRightLightOffPos() : kUnusedLampPosition;
  POCSetUVLightSwitch(leftOn, leftOff, rightOn, rightOff);
  POCSetUVLightEnable(1, lamps.left ? 1 : 0, lamps.right ? 1 : 0);
  PocLog(corvane::motion::kLogGeneral, "左灯开的位置:%ld,左灯关的位置:%ld,右灯开的位置:%ld,右灯关的位置:%ld.",
         static_cast<long>(leftOn), static_cast<long>(leftOff), static_cast<long>(rightOn),
         static_cast<long>(rightOff));
}

// Sweeps the carriage between two turning points while the media advances. Returns 0 only when the
// job was stopped; no connection or no distance to cure gives 1.
int CCorvanePoc::POCPrintFinishUVHot(int nOriginPosition, int nEndPosition, int nPassDirection,
                                     int nMediaDirection) {
  if (!Connected()) return 1;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::int64_t lE = POCXMMtoPulse(c.dbXRunLenAddByPassLeft + dbUVLeftDistance);
  const std::int64_t lO = POCXMMtoPulse(c.dbXRunLenAddByPassRight + dbUVRightDistance);

  // The media step of one pass, as the passes stepped.
  const int base = POCGetEpson4HSelectBaseStep();
  // The floor of 1 keeps the divisions below from dividing by zero. They are whole-number
  // divisions: a base of 1000 in 3 passes gives 333.
  const int passMode = std::max(stTaskParam.nPassMode, 1);
  double s = static_cast<double>(base / passMode);
  if (stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL && bFirstPassEclosion != 0)
    s -= static_cast<double>(wFirstPassShift / passMode);
  double stepPulses = POCYPixeltoPulse(s);
  // Pass modes 2 to 32 add two corrections: one in pixels before the conversion, one in pulses
  // after it.
  if (passMode > 1 && passMode < 33)
    stepPulses = POCYPixeltoPulse(s + c.fPassStepOffset[passMode]) + c.nPassStepOffset[passMode];
  // A step that ends at 0 or below makes CuringPasses return 0, so no motor moves.
  const std::int64_t p = static_cast<std::int64_t>(std::trunc(stepPulses));

  std::int64_t T = 0;
  std::uint32_t kind = 1;
  if (nVarnishChannelNum != 0) {
    T = static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(c.dbUVLightPrintEndMoveYdistanceV, 1, 0)));
    kind = corvane::job::kLayerVarnish;
  } else if (c.bUVWhiteOrColorMoveYMode != 0) {
    // Covers one whole base step. If T is 2000 pulses and p is 500, that takes 4 passes; a p of
    // 495 takes 5.
    T = static_cast<std::int64_t>(std::trunc(POCYPixeltoPulse(base)));
  } else {
    T = static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(c.dbUVLightPrintEndMoveYdistance, 1, 0)));
  }
  const double A = POCXPulsetoMM(
      static_cast<std::int32_t>(std::clamp<std::int64_t>(nEndPosition + lE, INT32_MIN, INT32_MAX)));
  const std::int64_t originSide = nOriginPosition - lO;
  // The origin-side turning point is held at 0: an origin of 500 with an lO of 800 gives 0, not
  // -300.
  const double B =
      originSide > 0 ? POCXPulsetoMM(static_cast<std::int32_t>(std::min<std::int64_t>(originSide, INT32_MAX)))
                     : 0.0;

  // Chosen once, for the direction of the first sweep; the loop does not choose again when it
  // reverses.
  POCOpenUVLightChoose(static_cast<std::uint16_t>(nPassDirection), kind);
  const std::int64_t n = corvane::job::CuringPasses(T, p);
  if (n < 1) return 1;

  const std::uint32_t xSpeed = XSpeedAt(c.wXPrintSpeedIndex);
  const std::uint32_t step = corvane::motion::Pulses(bHalfStepParity != 0 ? p / 2 : p);
  // Side 1 heads for A, side 0 for B, and each pass flips it.
  int side = nPassDirection != 0 ? 1 : 0;
  bool stopped = false;
  for (std::int64_t i = 0; i < n; ++i, side = 1 - side) {
    if ((stopped = JobStopped())) break;
    std::int32_t raster = 0;
    POCGetXRasterPosition(&raster);
    // Measured from the raster position just read, not the last target, so a stopping error does
    // not add up. A target 8000 pulses below the carriage gives direction 1 and length 8000.
    const std::int64_t difference = std::int64_t{POCXMMtoPulse(side == 1 ? A : B)} - POCXOptictoPulse(raster);
    POCMotorXRunLen(difference < 0 ? 1 : 0,
                    corvane::motion::Pulses(difference < 0 ? -difference : difference), xSpeed, 0, 0);
    POCMotorYRunLen(nMediaDirection != 0 ? 1 : 0, step, PrintYSpeed(), 0, 0, 0);
    if (c.bIsPrintEndWaitMoveY != 0) POCWaitMotoStop(kMotorY, corvane::motion::kLongWaitSeconds);
    // This wait is unconditional, unlike the media's, because the next pass measures from where
    // the carriage stands.
    POCWaitMotoStop(kMotorX, corvane::motion::kLongWaitSeconds);
  }
  if (stopped) {
    POCCallBackCancelPrinting();
    return 0;
  }
  return 1;
}
