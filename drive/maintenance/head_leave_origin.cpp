// The rotary machine's leave-origin check of one head: Z and carriage to a fixed place, the ink
// stack driven out by the head's distance, and only that head spitting for a second into a narrow
// flash area, so the operator sees whether it meets the mark.
#include <cmath>
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/test_print_rules.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

namespace {

using corvane::motion::kEndless;
using corvane::motion::kMotorInkStack;
using corvane::motion::kMotorX;

constexpr std::uint32_t kWaitSeconds = 100;
constexpr std::uint16_t kSpitFrequency = 7;
constexpr std::uint32_t kSpitMs = 1000;
constexpr float kZTolerance = 0.01f;
constexpr int kPassages = 8;

}  // namespace

int CCorvanePoc::POCHeadLeaveOriginWidthCalibration(int nHead, std::uint32_t dwDistance) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  // It moves the carriage and the ink stack: never under a job or another action.
  const std::uint32_t status = POCGetPrinterStatus();
  if (status != PRINTER_STATUS_READY && status != PRINTER_STATUS_READY_AWAY) {
    PocLog(LOG_LEVEL_ERROR, "head leave-origin check refused in status %u", status);
    return 0;
  }
  const double speed = c.dbXMoveSpeedReposition;

  std::int32_t zPulses = 0;
  POCGetCurZPositionPulse(&zPulses);
  if (c.dbZMotorGearRate == 0) c.dbZMotorGearRate = 1;
  const double zTarget = c.dbZMarginWidth + c.dbZMarginWidthOffset;
  if (!(std::fabs(zPulses / c.dbZMotorGearRate - zTarget) < kZTolerance)) {
    m_bIsZPositioning.store(1);
    DoThreadZPositioning();
  }

  POCSetFlashSwitch(0, c.wflashFrequency);
  POCMotorInkStackRunLen(1, kEndless, 0, 0);

  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const bool placed = ver.wResolutionY != 0;
  const double x = placed ? ver.wNozzlesPerRow * 25.4 * c.wHeadGroupNums / ver.wResolutionY +
                                c.dbXMarginWidth + c.dbXMarginWidthOffset
                          : 0;
  if (!placed) PocLog(LOG_LEVEL_ERROR, "head leave-origin check: Y base resolution 0, carriage not moved");
  if (placed) {
    std::int32_t raster = 0;
    POCGetXRasterPosition(&raster);
    const std::int64_t delta = std::int64_t{POCXMMtoPulse(x)} - POCXOptictoPulse(raster);
    const std::uint32_t direction = delta > 0 ? 0 : 1;
    POCMotorXRunLen(direction, static_cast<std::uint32_t>(delta > 0 ? delta : -delta),
                    static_cast<std::uint32_t>(POCXMMtoPulse(speed)), 0, 0);
  }

  POCWaitMotoStop(kMotorInkStack, kWaitSeconds);
  POCMotorInkStackRunLen(0, dwDistance, 0, 0);
  POCWaitMotoStop(kMotorInkStack, kWaitSeconds);
  POCWaitMotoStop(kMotorX, kWaitSeconds);

  if (placed) POCSetFlashArea(POCXMMtoOptic(x - 0.5), POCXMMtoOptic(x + 0.5));
  if (const std::uint8_t on = corvane::testprint::LeaveOriginPassages(nHead, c.wHeadGroupNums == 1))
    for (int p = 1; p <= kPassages; ++p)
      if (POCSetFlashPassageChoose(p, (on >> (p - 1)) & 1) == 0) break;

  const bool spit = c.bShowflashSwitchEnable != 0;
  POCSetFlashSwitch(spit ? 1 : 0, spit ? kSpitFrequency : c.wflashFrequency);
  platform::clock::Sleep(kSpitMs);
  POCSetFlashSwitch(spit ? c.bflashSwitch : 0, c.wflashFrequency);

  POCSetFlashArea(POCXMMtoOptic(c.uiFlashPoPosition - c.dbMicroWidth),
                  POCXMMtoOptic(c.uiFlashPoPosition + c.dbMicroWidth));
  for (int p = 1; p <= kPassages; ++p)
    if (POCSetFlashPassageChoose(p, 1) == 0) break;

  POCReposition(1);
  return 0;
}
