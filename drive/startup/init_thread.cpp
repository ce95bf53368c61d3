// The initialisation thread: it waits until the board answers, sets it up from the machine
// configuration, waits for a keypad panel, starts the idle threads and leaves the printer ready. Its
// steps are small members in their order. Every wait polls on the process clock and also ends on the
// shutdown flag, so a shutdown never waits for a board or panel that does not come.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/startup/startup_rules.h"
#include "platform/clock.h"

namespace {

// Takes a connected board from its first answer to an idle, usable printer. DoThreadInitPrinter
// calls the other members in a fixed order, and a step that returns false ends the run. All steps
// share stPocPrintParam: values read from the board or corrected on the way are written back
// there, and later steps read them through references. The two waits clean up through InitAbandon
// themselves before returning false, while InitReadBoardInformation leaves that to its caller. The
// running flag is cleared on every way out; the end flag is set after a full run or on shutdown.
constexpr std::uint32_t kBoardPollMs = 10;
constexpr std::uint32_t kPanelPollMs = 20;
constexpr std::uint32_t kXStopWaitSeconds = 30;
constexpr int kBoardInformationBytes = 64;
// The same shortened value as kCircle in RotateStepAngle, so both take the same circumference for
// an object.
constexpr double kRoundCircle = 3.141592;

using corvane::units::TruncToInt32;

// Puts the least significant byte first whatever the host's byte order, and needs four readable
// bytes. Each byte is widened before its shift, so a high p[3] never lands in the sign bit of an
// int. Bytes 10 27 00 00 (hex) give 10000.
std::uint32_t Little32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A plain cast would turn -1 into 4294967295; here a negative value becomes 0.
std::uint32_t NonNegative(std::int32_t v) { return v < 0 ? 0 : static_cast<std::uint32_t>(v); }

}  // namespace

void CCorvanePoc::DoThreadInitPrinter() {
  PocLog(LOG_LEVEL_PROGRESS, "开始初始化打印!");
  if (POCGetPrinterStatus() == PRINTER_STATUS_OFFLINE) return InitAbandon(false);
  if (!InitWaitForBoard()) return;
  PocLog(LOG_LEVEL_PROGRESS, "初始化成功!");
  PocLog(LOG_LEVEL_PROGRESS, "板卡初始化完成!");
  m_pDrumlin->ResetPrintState();
  m_pDrumlin->SetStartPrintSignal(0, 0);
  std::uint32_t travel = 0;
  // A failed read has not cleared the running flag yet, so it is done here, unlike after the two
  // waits.
  if (!InitReadBoardInformation(travel)) return InitAbandon(false);
  // Needs the travel just read, and must come before the UV range manager is set up, because it
  // may correct dbXAcceDistance.
  InitSetXTravel(travel);
  InitZAxis();
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  m_UVLightRangeManager.UV_InitUVLightRangeManager(static_cast<std::uint8_t>(c.nPrinterOriginPos),
                                                   static_cast<float>(c.dbXAcceDistance));
  // Both flags go to 1 before the panel wait, so they can read 1 while the idle threads are not
  // yet started. Only m_bIsEndInitPrinterThread marks a completed run.
  m_nInitPrinterStatus.store(1);
  m_nUSBStatus.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "软件设置连接!");
  if (!InitWaitForPanel()) return;
  InitFlashAndWave();
  InitIdleThreads();
  InitByMachineType();
  if (c.bIsInitYRepositionEnable != 0) POCYReposition(0, 0);
  InitWhiteInkMixing();
  m_pDrumlin->SetMainReg4Bit(c.nSpecialPrinterType == kRotaryMachine ? 1 : 0);
  PocLog(LOG_LEVEL_PROGRESS, "初始化软件复位!");
  InitFinalPosition();
  // The end flag rises before the running flag falls, so there is no moment at which neither of
  // them shows this run.
  m_bIsEndInitPrinterThread.store(1);
  m_bIsInitPrinterRunning.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "结束初始化打印!");
}

// On a lost link or a failed read the end flag keeps its value, so such a run does not pass for a
// finished one.
void CCorvanePoc::InitAbandon(bool bShutdown) {
  if (bShutdown) m_bIsEndInitPrinterThread.store(1);
  m_bIsInitPrinterRunning.store(0);
}

// 3. No time-out: a board in its power-up delay answers busy, a pulled cable fails every read. The
// main program ends the wait by setting status 0 when it sees the link gone.
bool CCorvanePoc::InitWaitForBoard() {
  for (;;) {
    // Set to 0 again in each round, so a failed read cannot leave an earlier answer behind.
    std::uint16_t ready = 0;
    // A return of 0 is a failed read and a ready word of 0 a busy board; both lead to another
    // poll. A missing m_pDrumlin is waited for in the same way, which is why the caller may use
    // the pointer untested after true.
    if (m_pDrumlin && m_pDrumlin->GetBoardState(&ready) != 0 && ready != 0) return true;
    if (m_bIsExitSoft.load() != 0) {
      InitAbandon(true);
      return false;
    }
    platform::clock::Sleep(kBoardPollMs);
    // Tested after the sleep, since the caller has already tested the status before the first
    // round.
    if (POCGetPrinterStatus() == PRINTER_STATUS_OFFLINE) {
      InitAbandon(false);
      return false;
    }
  }
}

// 6. The origin flag and the measured X travel in raster units.
bool CCorvanePoc::InitReadBoardInformation(std::uint32_t& dwTravel) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nCommunicationType == 1) {
    std::uint16_t origin = 0;
    m_pDrumlin->GetBoardInfoWord(&origin);
    c.nPrinterOriginPos = origin;
    m_pDrumlin->GetXMaxDistance(&dwTravel);
  } else {
    std::array<std::uint8_t, kBoardInformationBytes> block{};
    if (m_pDrumlin->ReadBoardInformation(block.data(), kBoardInformationBytes) == 0) {
      PocLog(LOG_LEVEL_ERROR, "ReadBoardInformation failed");
      return false;
    }
    // Bytes 0 and 1 hold the origin word, and a bit set in either gives 1. With communication type
    // 1 the word is kept as read.
    c.nPrinterOriginPos = (block[0] | block[1]) != 0 ? 1 : 0;
    dwTravel = Little32(block.data() + 2);
  }
  // The parameter holds whole millimetres, so the fraction is lost here. dwTravel itself stays in
  // raster units for InitSetXTravel.
  c.dwMaxDistanceOfXMove = NonNegative(TruncToInt32(POCXOptictoMM(TruncToInt32(dwTravel))));
  return true;
}

// 7 to 10.
void CCorvanePoc::InitSetXTravel(std::uint32_t dwTravel) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  m_pDrumlin->SetMainReg50(c.stVersionManagerParam.wNozzlesPerRow);
  using corvane::startup::kMaxAccelerationPulses;
  using corvane::startup::kMinAccelerationPulses;
  // The limits are in pulses but the field is in mm, so the test converts one way and the
  // correction back. A distance worth 100 pulses is replaced by the length of 256.
  if (POCXMMtoPulse(c.dbXAcceDistance) < kMinAccelerationPulses)
    c.dbXAcceDistance = POCXPulsetoMM(kMinAccelerationPulses);
  if (POCXMMtoPulse(c.dbXAcceDistance) > kMaxAccelerationPulses)
    c.dbXAcceDistance = POCXPulsetoMM(kMaxAccelerationPulses);
  // Uses the corrected acceleration distance, with all three values in raster units: 100000 less
  // 6000 and 2000 sets 92000.
  m_pDrumlin->SetXMaxDistance(corvane::startup::XLimitRaster(
      dwTravel, POCXMMtoOptic(c.dbXAcceDistance), POCXMMtoOptic(corvane::startup::kXLimitMarginMM)));
  // The margin offset never ends up shorter than the acceleration distance: 25 against 30 is
  // raised to 30, while 40 stays.
  if (c.dbXAcceDistance > c.dbXMarginWidthOffset) c.dbXMarginWidthOffset = c.dbXAcceDistance;
}

// 11. The Z axis starts at its stored height.
void CCorvanePoc::InitZAxis() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nLiftingMode != 1 && c.nLiftingMode != 2) return;
  std::uint16_t location = 0;
  m_pDrumlin->GetMainReg5(&location);
  m_wZMotorLocation.store(location);
  // Only mode 2 gives the board a position; mode 1 just stores the location. A height of 12.5 at a
  // gear rate of 100 is sent as 1250 pulses, a negative one as 0.
  if (c.nLiftingMode == 2)
    m_pDrumlin->SetCurZPositionPulse(NonNegative(TruncToInt32(c.dbZCurrent * c.dbZMotorGearRate)), location);
}

// 14. A lost link ends the wait: the connected flag goes to 0, and the status stays 8 until the main
// program sets 0.
bool CCorvanePoc::InitWaitForPanel() {
  if (stPocPrintParam.nOpenPanelEnable != 1) return true;
  bool nullLogged = false;
  for (;;) {
    // Link and shutdown are tested before the panel flag, so a panel that is already up cannot
    // carry the start past a dead link.
    if (!Connected()) {
      InitAbandon(false);
      return false;
    }
    if (m_bIsExitSoft.load() != 0) {
      InitAbandon(true);
      return false;
    }
    // Read again in each round, so a pointer that is given later is still picked up.
    std::int32_t* flag = m_pbInitFenwold;
    if (flag != nullptr) {
      // The flag is a plain integer behind a pointer. atomic_ref makes each poll an atomic load,
      // which the loop needs to notice a write from another thread.
      if (std::atomic_ref<std::int32_t>(*flag).load() != 0) break;
    } else if (!nullLogged) {
      nullLogged = true;
      PocLog(LOG_LEVEL_ERROR, "keypad panel: no panel flag given, waiting as not written");
    }
    platform::clock::Sleep(kPanelPollMs);
  }
  PocLog(LOG_LEVEL_PROGRESS, "控制面板初始化成功");
  return true;
}

// 15 to 17.
void CCorvanePoc::InitFlashAndWave() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (Connected()) {
    // The area reaches dbMicroWidth to each side of the position. At 5 mm with a width of 8 the
    // left edge would be -3 and is sent as 0, the right edge as 13 mm in raster units.
    const double position = c.uiFlashPoPosition;
    m_pDrumlin->SetFlashArea(NonNegative(POCXMMtoOptic(position - c.dbMicroWidth)),
                             NonNegative(POCXMMtoOptic(position + c.dbMicroWidth)));
  }
  m_bFlashSwitch.store(FlashSwitchSetting().load());
  if (c.stVersionManagerParam.wHeadType == 0) return;
  // The first channel's voltage stands for the head; with no array or no channels it is 0.
  const float volt = c.fHeadOffsetVolt != nullptr && c.stVersionManagerParam.dwChannelCount > 0
                         ? c.fHeadOffsetVolt[0]
                         : 0.0f;
  m_pDrumlin->SetWaveParam(static_cast<std::uint16_t>(c.nPointMode), volt);
  // A failed wave is recorded as the last error, and the start goes on.
  if (POCSetWave(0) == 0) POCSetLastError(pocerror::kHeadWave);
}

// 18 to 21. Each launcher starts its thread only once the one of the last connection has ended.
void CCorvanePoc::InitIdleThreads() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  POCSetCleanPump(0);
  POCCallBackCancelPrinting();
  if (c.dwFreeTimePumpInk != 0) CreateThreadFreeTimePumpInk();
  if (c.dbFreeTimeFlash != 0) CreateThreadFreeTimeFlash();
  if (c.bUVLightEnalbe != 0 && Connected()) m_pDrumlin->SetUVLightEnable(0, 0, 0);
}

// 22.
void CCorvanePoc::InitByMachineType() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  switch (c.nSpecialPrinterType) {
    case 8:
      m_bIsUpdatedDoubleSupplyYMotoChoose.store(1);
      break;
    case 9:
    case 14:
      if (c.stSignalPrintParam9.nCurSpecialPrinterMode == 1)
        POCSwitchModels(1, c.stSignalPrintParam9.dbSwitchModelsMoveYLen);
      break;
    case 5:
    case 13:
    case 15: {
      // The setting is inverted: check mode 0 writes 1 to both fields, any other mode writes 0.
      const int v = c.nRunMesaMachineXlimitCheckMode == 0 ? 1 : 0;
      m_pDrumlin->SetMainReg16Fields(v, v);
      m_pDrumlin->SetMainReg16Field(1);
      break;
    }
    case kRotaryMachine: {
      __PARAMS_SIGNAL_PRINT_PARAM_17& r = c.stSignalPrintParam17;
      // Circumference in inches times the grating precision, then a quarter of it. A diameter of
      // 80 mm at 720 gives 9.8948 * 720 * 0.25 = 1781.
      r.dwObjectRoundOptic = NonNegative(TruncToInt32(
          r.dbObjectDiameter * kRoundCircle / corvane::units::kMMPerInch * c.dwXUseGratingPrecision * 0.25));
      POCSetMotoDriverGratingValue(r.dwObjectRoundOptic);
      break;
    }
    default:
      break;
  }
}

// 24.
void CCorvanePoc::InitWhiteInkMixing() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // In mode 1 the board's own mixing is off and a thread does the work; in mode 2 the board mixes
  // by itself with the two times. Any other mode leaves the board's setting as it is.
  switch (c.nWhiteInkMixingMode) {
    case 0:
      m_pDrumlin->SetWhiteInkMixing(0);
      break;
    case 1:
      m_pDrumlin->SetWhiteInkMixing(0);
      CreateThreadWhiteInkMixing();
      break;
    case 2:
      m_pDrumlin->SetWhiteInkMixing(1);
      m_pDrumlin->SetWhiteInkMixingTime(static_cast<std::uint16_t>(c.nWhiteInkMixingWorkTime),
                                        static_cast<std::uint16_t>(c.nWhiteInkMixingIntervalTime));
      break;
    default:
      break;
  }
}

// 27. The homing or the moisturising sets status 1 at its end.
void CCorvanePoc::InitFinalPosition() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.bNozzleMoisturizerCtrlShowEnable == 0) {
    POCWaitMotoStop(0, kXStopWaitSeconds);
    POCInitPrintReposition();
    return;
  }
  if (c.bShowflashSwitchEnable == 0) {
    // With the switch hidden, the stored setting is cleared along with the board's, so the two
    // agree.
    FlashSwitchSetting().store(0);
    POCSetFlashSwitch(0, c.wflashFrequency);
  } else {
    POCSetFlashSwitch(FlashSwitchSetting().load(), c.wflashFrequency);
  }
  if (POCIsCarPositionAtReady() != 0) {
    // The carriage is already in place and no movement follows that would set the status later, so
    // it is set here.
    POCSetPrinterStatus(PRINTER_STATUS_READY);
  } else {
    POCNozzleMoisturizer(0);
  }
}
