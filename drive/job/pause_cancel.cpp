// Pause, resume and the cancel clean-up of a job. The pause makes the machine safe (heating, suction,
// drying and lamps off), notes where the carriage stood, parks it over the spitting station or at home
// and lifts the heads; the resume undoes it in reverse and returns the carriage to the noted raster.
// The cancel clean-up switches the machine-specific outputs off; it stops no motor and leaves the
// rings to the threads that feed them.
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kPauseSettleMs = 1000;
constexpr std::uint32_t kCancelPollMs = 20;
constexpr int kParkTries = 5;
constexpr float kZLiftAboveMM = 0.01f;

bool Drying(const __POC_PRINT_PARAM& c) {
  return (c.nSpecialPrinterType == kStationTableMachine || c.nSpecialPrinterType == kLimitStationMachine) &&
         c.stSignalPrintParam.bShowDryingCtrlShowEnable != 0 && c.stSignalPrintParam.bDryingEnable != 0;
}
bool LampOutputs(const __POC_PRINT_PARAM& c) {
  return c.stSignalParam.nLeftUVLightSignal != 0 || c.stSignalParam.nRightUVLightSignal != 0;
}

}  // namespace

int CCorvanePoc::POCPausePrint() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  // 1. Heating, suction and drying off.
  if (Connected()) {
    POCSetHeatingModeSW(0);
    POCSetSuckWindSignal(0);
  }
  if (Drying(c)) {
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nPositivePrintDryingSignal, 0);
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nReversePrintDryingSignal, 0);
  }
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  platform::clock::Sleep(kPauseSettleMs);
  // 2. Lamps off.
  if (c.bUVLightEnalbe != 0)
    POCSetUVLightEnable(0, 0, 0);
  else if (LampOutputs(c))
    POCSetUVLightSignal(0);
  // 3. Where the carriage stood, and spitting as configured while it waits.
  std::int32_t raster = 0;
  POCGetXRasterPosition(&raster);
  m_nPauseXRaster.store(raster);
  const bool spitting = c.bflashSwitch != 0;
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? c.bflashSwitch : 0, c.wflashFrequency);
  // 4. Park: over the spitting station while spitting, else home (past the station).
  const bool inkStack = c.nInkStackType != 0;
  if (inkStack) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
    m_bInkStackDown.store(0);
    m_bInkStackProtect.store(0);
  }
  for (const double mm : PauseParkTargets(c.uiFlashPoPosition, spitting))
    POCXMoveToPosition(mm, c.dbXMoveSpeedReposition, kParkTries);
  POCWaitMotoStop(kMotorX, kLongWaitSeconds);
  if (inkStack) InkStackUpAfterPark(spitting);
  // 5. The heads up off the media.
  if (!BottleSpecialMode(c) && c.nLiftingMode == 1) {
    std::int32_t pulses = 0;
    POCGetCurZPositionPulse(&pulses);
    if (c.dbZMotorGearRate == 0) c.dbZMotorGearRate = 1;
    if (static_cast<float>(pulses / c.dbZMotorGearRate) > kZLiftAboveMM) {
      if (ZRefusedOnType17()) return static_cast<int>(pocerror::kZRefused);
      ZHomeAndZero(kEndless, kLongWaitSeconds);
    }
  }
  // 6. The rotary machine's lamp and axis.
  if (c.nSpecialPrinterType == kRotaryMachine) {
    if (c.stSignalPrintParam17.bUVLightOpenEnable == 1) POCSetUVLightEnable17(0);
    if (Connected()) POCStopMotor(kMotorY, 2);
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  }
  return 1;
}

int CCorvanePoc::POCResumePrint() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!BottleSpecialMode(c) && c.nLiftingMode == 1) {
    POCZMoveToPosition(c.dbZMarginWidth + c.dbZMarginWidthOffset);
    POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
  }
  if (c.bUVLightEnalbe != 0)
    POCSetUVLightEnable(1, 0, 0);
  else if (LampOutputs(c))
    POCSetUVLightSignal(1);
  POCSetFlashSwitch(0, c.wflashFrequency);
  if (c.nInkStackType != 0) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
    m_bInkStackDown.store(1);
    m_bInkStackProtect.store(0);
  }
  const std::uint32_t grating =
      c.nSpecialPrinterType == kRotaryMachine ? c.dwXGratingPrecision : c.dwXUseGratingPrecision;
  const double mm = grating == 0 ? 0.0 : m_nPauseXRaster.load() * 25.4 / grating;
  POCXMoveToPosition(mm, 0, kParkTries);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  if (Connected()) {
    POCSetHeatingModeSW(1);
    POCSetSuckWindSignal(1);
  }
  if (Drying(c)) {
    const bool back = bJobBackPrint != 0;
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nPositivePrintDryingSignal, back ? 0 : 1);
    POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nReversePrintDryingSignal, back ? 1 : 0);
  }
  if (c.nSpecialPrinterType == kRotaryMachine) {
    POCMotorYRunLen(
        0, kEndless,
        Speed32(POCYMMtoPulse(c.dbYMoveSpeed[c.wXPrintSpeedIndex < 3 ? c.wXPrintSpeedIndex : 0], 1, 0)), 0, 0,
        0);
    if (c.stSignalPrintParam17.bUVLightOpenEnable == 1) POCSetUVLightEnable17(1);
  }
  return 1;
}

void CCorvanePoc::POCCallBackCancelPrinting() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  switch (c.nSpecialPrinterType) {
    case kSpecialActionMachine:
      if (Connected()) POCSetInkPumpSwitch(7, 0);
      break;
    case kBackPrintOutputMachine:
      // Its media homing switches output 4 itself until it ends.
      while (m_bYRepositionExit.load() != 1 && m_bIsExitSoft.load() == 0 && Connected() && !LinkLost())
        platform::clock::Sleep(kCancelPollMs);
      if (Connected()) POCSetInkPumpSwitch(4, 0);
      break;
    case kStationTableMachine:
    case kLimitStationMachine:
      if (Drying(c)) {
        POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nPositivePrintDryingSignal, 0);
        POCSetSingleInkPumpSwitch(c.stSignalPrintParam.nReversePrintDryingSignal, 0);
      }
      break;
    case kBottleMachine:
    case kBottleMachine2:
      if (c.stSignalPrintParam9.nSwitchingMotoSignalMode != 0)
        for (const std::int32_t signal :
             {c.stSignalPrintParam9.nSwitchingMotoSignal2, c.stSignalPrintParam9.nSwitchingMotoSignal3,
              c.stSignalPrintParam9.nSwitchingMotoSignal4, c.stSignalPrintParam9.nSwitchingMotoSignal5})
          POCSetSingleInkPumpSwitch(signal, 0);
      break;
    case kRotaryMachine:
      if (c.stSignalPrintParam17.bUVLightOpenEnable == 1) POCSetUVLightEnable17(0);
      break;
    default:
      break;
  }
  m_bSkipFlashBeforePrint.store(0);
}
