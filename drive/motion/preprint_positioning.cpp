// The preparations a job's begin command waits for, each on a thread of its own and marked by a busy
// flag: the media reference run before print (and its machine-specific variant), the media
// positioning to the start line (and its variant), the height positioning and the carriage return.
// Also the media-width measuring run with the carriage's paper probe and the height measuring run.
// The decisions are in preprint_rules.h; every move goes through the motor primitives.
//
// Every wait here also ends when the board no longer answers or the object shuts down, so no busy
// flag is left set by a thread that can never finish.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/motion/preprint_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

// Pause between polls of flags and motors; a stop request is noticed about one such pause after it
// comes.
constexpr std::uint32_t kFlagPollMs = 50;
// Loader inputs are polled briskly, but never without pause (a spinning thread starves the others).
constexpr std::uint32_t kLoaderPollMs = 10;
constexpr std::uint32_t kProbePollMs = 10;
constexpr std::uint32_t kProbeSettleMs = 100;
constexpr std::uint32_t kZHomeWaitSeconds = 150;
constexpr std::uint32_t kCarriageWaitSeconds = 30;
constexpr double kProbeReturnSpeedMM = 100.0;
// Slack in raster counts for the test in DoThreadXBackToOrigin. With the limit at 1000 counts, a
// carriage at 971 counts as beyond it (1001 > 1000), one at 970 does not.
constexpr std::int64_t kProtectMarginRaster = 30;
constexpr std::uint16_t kAllFrequencies = 0xFFFF;

// Bit 15 makes no difference in either test: 0x8103 is treated like 0x103. Whatever passes
// ThreeBoardSet passes this one too, which also takes 0x102 and 0x8102.
bool FourKindBoardSet(std::uint16_t b) { return b == 0x103 || b == 0x8103 || b == 0x102 || b == 0x8102; }
bool ThreeBoardSet(std::uint16_t b) { return b == 0x103 || b == 0x8103; }
bool StopStatus(std::uint32_t s) { return s == PRINTER_STATUS_ERROR_STOP || s == PRINTER_STATUS_CANCEL; }
// Rounds toward zero, so -2.7 gives -2. The clamp keeps the cast inside the 64-bit range, where an
// out-of-range double would be undefined behaviour; NaN and infinities give 0.
std::int64_t Trunc(double v) {
  return std::isfinite(v) ? static_cast<std::int64_t>(std::trunc(std::clamp(v, -1e15, 1e15))) : 0;
}

}  // namespace

// ----- Shared steps.

// Polls until ready; false on a stop status, a lost board or the shutdown.
bool CCorvanePoc::WaitPreprintInput(const std::function<bool()>& ready, std::uint32_t dwPollMs) {
  for (;;) {
    // The input is tested before the stop conditions, so an input that is already there wins over
    // a pending stop and costs no pause.
    if (ready()) return true;
    if (StopRequested() || LinkLost() || m_bIsExitSoft.load() != 0) return false;
    platform::clock::Sleep(dwPollMs);
  }
}

// Callers that also drop output 4 do so after this returns, so the media is told to stop before
// the loader output changes.
void CCorvanePoc::StopMediaForStop() {
  POCStopMotor(kMotorY, 3);
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
}

// The media reference run before print (the body of DoThreadYRepositionBeforePrint).
void CCorvanePoc::YReferenceRun() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected() || c.bYMarginWidthShowEnable == 0) return;
  const bool holdZ = c.nYRepositionAutoMoveZMode == 1;
  if (holdZ) {
    // A refused height run ends the method before the media has moved, so neither axis starts
    // alone.
    if (ZRefusedOnType17()) return;
    // The board starts the held Z run together with the media (reg 6 bit 9).
    POCMotorZRunLen(1, kEndless, Speed32(c.dbZMoveSpeed * c.dbZMotorGearRate), 0, 0, 1);
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetReg6Bit(ZBoardSelect(), 1);
  }
  // Only locate mode 0 needs this run, because YPositioningMove then measures from the reference
  // point. In mode 3 it works from the position counter instead.
  if (bJobYMarginEnable != 0 && c.nYLocateMode == 0) {
    const std::uint32_t d = ReferenceDirection(bJobBackPrint != 0, nJobBackPrintMode);
    std::int32_t counter = 0;
    // A counter that cannot be read is taken as 0 mm, which leads to backing off first rather than
    // to a run without room.
    const double y = POCGetCurYPositionPulse(&counter) != 0 ? POCYPulsetoMM(counter, 0) : 0.0;
    const std::uint32_t v = PrintYSpeed();
    // Too close to the reference, the media first moves away from it (1 - d is the opposite
    // direction) to gain a run-up. An acceleration distance of 10 mm gives 30 mm; one of 1 mm
    // gives the minimum of 5 mm.
    if (y <= c.dbYAcceDistance) {
      POCMotorYRunLen(1 - d, PulsesOf(POCYMMtoPulse(std::max(5.0, 3 * c.dbYAcceDistance), 1, 0)), v, 0, 0, 0);
      POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    }
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    // The run has no length of its own. The loop below waits for the motor to report a stop and
    // takes that resting point as the reference.
    POCMotorYRunLen(d, kEndless, v, 0, 0, 0);
    for (;;) {
      const MotorPoll poll = PollMotor(kMotorY);
      // With the board gone the counter is not zeroed, since nothing shows that the reference was
      // reached.
      if (poll == MotorPoll::kLost) break;
      if (poll == MotorPoll::kStopped) {
        POCWaitMotoStop(kMotorY, kShortWaitSeconds);
        // This makes the resting point the origin from which LocateFromReference later counts. The
        // stop branch below leaves the counter alone, because the media may then stand anywhere.
        POCSetCurYPositionPulse(0);
        if (c.nSpecialPrinterType == kDoubleFeedMachine &&
            c.stSignalPrintParam8.nPrintBeforeSingleCheck == 1) {
          POCSetInkPumpSwitch(1, 1);
          // The result is not used: the input, a stop, a lost board or the shutdown all end the
          // run here. Until then the caller is held, and with it whatever waits for the reference
          // run.
          WaitPreprintInput(
              [&] {
                int alarm = 0;
                return POCGetMissingInkAlarm(&alarm) != 0 && alarm == 1;
              },
              kLoaderPollMs);
        }
        break;
      }
      if (StopRequested() || m_bIsExitSoft.load() != 0) {
        StopMediaForStop();
        break;
      }
      platform::clock::Sleep(kFlagPollMs);
    }
  }
  // The loop above leaves by break and not by return, so this is reached on every path once the
  // held run was started. The select bit may only be cleared after the height motor has come to
  // rest.
  if (holdZ) {
    POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetReg6Bit(ZBoardSelect(), 0);
  }
}

void CCorvanePoc::DoThreadYRepositionBeforePrint() { YReferenceRun(); }

// Chooses by machine type between the plain reference run, the run behind an input or output, and
// the table routines. A type without a branch moves nothing but still reaches the end, where the
// busy flag is cleared.
void CCorvanePoc::DoThreadYRepositionBeforePrintAndSpecialAction() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const auto testPaper = [&] {
    int paper = 0;
    return POCGetTestPaperStatus(&paper) != 0 && paper != 0;
  };
  if (Connected()) {
    if (type == kBackPrintCopiesMachine && FourKindBoardSet(c.wBoardsType)) {
      bool go = true;
      // With 3 copies and a current count of 1, 2 or 3 the thread waits for the input. With a
      // count of 4, or with a single copy, it goes straight to the run.
      if (!(job.nRePrintCopys < job.nReCurPrintTimes || job.nRePrintCopys == 1)) {
        // The next object is loaded when the missing-ink input rises.
        go = WaitPreprintInput(
            [&] {
              int alarm = 0;
              return POCGetMissingInkAlarm(&alarm) != 0 && alarm != 0;
            },
            kFlagPollMs);
        // Outputs and motor are touched only for a stop or cancel status. After a lost board or at
        // shutdown the branch just ends.
        if (!go && StopStatus(POCGetPrinterStatus())) {
          StopMediaForStop();
          POCSetInkPumpSwitch(4, 0);
        }
      }
      if (go) {
        YReferenceRun();
        // YPositioningWithLoader reads output 4 as off when the object is there, so switching it
        // off here lets that later wait end at once.
        if (testPaper()) POCSetInkPumpSwitch(4, 0);
      }
    } else if ((type == kLoaderMachine || type == kMarginStationMachine) && FourKindBoardSet(c.wBoardsType)) {
      YReferenceRun();
    } else if (type == kSpecialActionMachine) {
      POCSetInkPumpSwitch(7, 1);
      YReferenceRun();
    } else if (type == kStationTableMachine || type == kLimitStationMachine) {
      POCRunMesaMachineDouble();
    } else if (type == kStencilMachine) {
      // Unlike the copies test above, a current count of 1 also skips the wait: 3 copies at count
      // 1 run at once, at count 2 they wait for the paper sensor.
      const bool first =
          job.nRePrintCopys < job.nReCurPrintTimes || job.nRePrintCopys == 1 || job.nReCurPrintTimes == 1;
      if (first || WaitPreprintInput(testPaper, kLoaderPollMs)) YReferenceRun();
    } else if (type == kDoubleStationMachine) {
      POCRunMesaMachineSingle();
    }
  }
  // The connection is tested again because the board may have gone during the runs. In that case
  // the last error is kept and the limit watch is not switched on.
  if (Connected()) {
    POCSetLastError(0);
    m_bYLimitWatchEnable.store(1);
  }
  // This must come last: WaitReferenceRunDone lets the positioning go on as soon as it reads 0.
  m_bYRepositionBeforePrintBusy.store(0);
}

// ----- Media positioning.

// Until the reference run is done; false (the print cancelled) when the job stops first.
bool CCorvanePoc::WaitReferenceRunDone() {
  for (;;) {
    const std::uint32_t s = POCGetPrinterStatus();
    // The status is tested before the flag, so a stopped job is cancelled even if the reference
    // run has just finished. A return to the ready status counts as a stop too.
    if (StopStatus(s) || s == PRINTER_STATUS_READY || m_bIsExitSoft.load() != 0) {
      POCCallBackCancelPrinting();
      return false;
    }
    if (m_bYRepositionBeforePrintBusy.load() == 0) return true;
    platform::clock::Sleep(kFlagPollMs);
  }
}

// Returns the start line's distance in media pulses, with sign. The parts are summed as doubles
// and truncated once at the end, so their rounding errors do not add up.
std::int64_t CCorvanePoc::YPositioningTarget(double dbStencilMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto YM = [&](double mm) { return POCYMMtoPulse(mm, 1, 0); };
  std::int64_t rows = c.wStepOffsetBase;
  // With a step offset base of 400, four head groups give 100 rows, one or two groups without
  // merge mode give 200, and other cases keep 400.
  if (c.wHeadGroupNums == 4)
    rows /= 4;
  else if ((c.wHeadGroupNums == 1 || c.wHeadGroupNums == 2) && POCIsDoubleHeaddMergeMode() == 0)
    rows /= 2;
  const double margin = dbJobYMargin;
  const double po = POCGetPassPositionOffset(0);
  const double startRows = POCYPixeltoPulse(wFirstPassShift);
  double target = 0;
  // These back-print modes start from the far end of the image, so its length is added and the
  // pass offset is subtracted instead of added. With 8000 lines, interlace 4 and 200 extra rows,
  // the length is 2200 rows; an interlace count of 0 is taken as 1 to avoid dividing by zero.
  if (bJobBackPrint != 0 && (nJobBackPrintMode == 0 || nJobBackPrintMode == 2)) {
    const double b = c.dbYMarginWidthOffset + margin + c.dbYBackPrintMarginWidthOffset + dbStencilMM;
    const double w = POCYPixeltoPulse(static_cast<double>(dwJobLines / std::max(nYInterlaceCount, 1) + rows));
    target = YM(b) + w - po;
    // Mode 2 measures from the other end of the travel: with 2000 mm of travel, a target worth 600
    // mm becomes one worth 1400 mm.
    if (nJobBackPrintMode == 2) target = YM(c.dbMaxDistanceOfYMove) - target;
  } else if (nJobBackPrintMode == 1) {
    target = YM(c.dbYBackPrintMarginWidthOffset + margin + dbStencilMM) + po - startRows;
  } else {
    target = YM(c.dbYMarginWidthOffset + margin + dbStencilMM) + po - startRows;
  }
  return Trunc(target);
}

// The lower tile's pulses of a seamless tile job printed on its front side; 0 otherwise.
std::int64_t CCorvanePoc::YTilePulses() {
  if (bMultipleSeamless != 1 || bJobBackPrint != 0 || !m_pGarnock || m_pGarnock->HasDownTile() == 0) return 0;
  // A zero resolution would divide by zero below; the tile then adds nothing to the move.
  if (stPrnImageInfo.dwYDpi == 0) return 0;
  // Lines become millimetres through the resolution, so 720 lines at 720 dpi are 25.4 mm.
  return Trunc(POCYMMtoPulse(nTileLines * 25.4 / stPrnImageInfo.dwYDpi, 1, 0));
}

void CCorvanePoc::YPositioningMove() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t ready = Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
  const std::uint32_t d = ReferenceDirection(bJobBackPrint != 0, nJobBackPrintMode);
  if (c.bYMarginWidthShowEnable != 0 && bJobYMarginEnable != 0) {
    const std::int64_t target = YPositioningTarget(StencilOffsetMM());
    const std::int64_t tile = YTilePulses();
    // The length is counted from the reference, so this holds only if YReferenceRun has left the
    // media there. Locate modes other than 0 and 3 make no move.
    if (c.nYLocateMode == 0) {
      const MediaRun run = LocateFromReference(target, d, tile);
      PocLog(kLogMotor, "当前PASS数=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode,
             static_cast<long>(run.length));
      POCMotorYRunLen(run.direction, Pulses(run.length), ready, 0, 0, 0);
      POCWaitMotoStop(kMotorY, kLongWaitSeconds);
    } else if (c.nYLocateMode == 3) {
      std::int32_t counter = 0;
      // Without a readable counter there is no starting point to count from, so the media stays
      // where it is.
      if (POCGetCurYPositionPulse(&counter) != 0) {
        const MediaRun run = LocateFromCounter(target, counter, d, tile);
        PocLog(kLogMotor, "当前PASS数=%d,当前Y的位置脉冲=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode,
               counter, static_cast<long>(run.length));
        POCMotorYRunLen(run.direction, Pulses(run.length), ready, 0, 0, 0);
        POCWaitMotoStop(kMotorY, kLongWaitSeconds);
      }
    }
  }
  // With the job margin switched off, the margin is a relative move from where the media stands,
  // its sign giving the direction: -12 mm becomes 12 mm in direction 1.
  if (bJobYMarginEnable == 0 && c.bBackPrintCtrlShowEnable != 0) {
    const double m = dbJobYMargin;
    POCMotorYRunLen(m >= 0 ? 0 : 1, PulsesOf(POCYMMtoPulse(m >= 0 ? m : -m, 1, 0)), ready, 0, 0, 0);
    POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  }
}

void CCorvanePoc::DoThreadYPositioning(int nMode) {
  if (!WaitReferenceRunDone()) {
    m_bYPositioningBusy.store(0);
    return;
  }
  YPositioningMove();
  // Mode 0 keeps the busy flag up for YPositioningWithLoader, which still has to wait for the next
  // object after the move. A cancelled wait clears the flag in either mode.
  if (nMode != 0) m_bYPositioningBusy.store(0);
}

// Positioning of a loader machine whose next object is taken as there when output 4 reads off, or
// the test-paper sensor (the retention input reads 0) shows it.
void CCorvanePoc::YPositioningWithLoader(bool bRetention) {
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  if (job.nRePrintCopys < job.nReCurPrintTimes || job.nRePrintCopys == 1) {
    DoThreadYPositioning(1);
    return;
  }
  DoThreadYPositioning(0);
  for (;;) {
    // Starts at 1 so that a failed read counts as still on and does not end the wait.
    int on = 1;
    POCGetInkPumpSwitch(4, &on);
    if (on == 0) return;
    int input = 0;
    // The two inputs have opposite senses, and a failed read of either counts as no object there.
    const bool there = bRetention ? (POCGetRetentionInput(&input) != 0 && input == 0)
                                  : (POCGetTestPaperStatus(&input) != 0 && input != 0);
    if (there) {
      POCSetInkPumpSwitch(4, 0);
      return;
    }
    // Tested after the sensor, so an object that has arrived ends the wait normally even while a
    // stop is pending.
    if (StopRequested()) {
      StopMediaForStop();
      POCSetInkPumpSwitch(4, 0);
      return;
    }
    if (LinkLost() || m_bIsExitSoft.load() != 0) return;
    platform::clock::Sleep(kFlagPollMs);
  }
}

// The station and table machines position from their table's origin.
void CCorvanePoc::YPositioningFromTable() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool back = bJobBackPrint != 0;
  // One offset or the other is used, never their sum as in the far-end case of YPositioningTarget;
  // image length and stencil offset play no part here either.
  const double o = back && (nJobBackPrintMode == 1 || nJobBackPrintMode == 2)
                       ? c.dbYBackPrintMarginWidthOffset
                       : c.dbYMarginWidthOffset;
  const std::int64_t target = Trunc(POCYMMtoPulse(o + dbJobYMargin, 1, 0)) + POCGetPassPositionOffset(0) -
                              Trunc(POCYPixeltoPulse(wFirstPassShift));
  if (c.nSpecialPrinterType == kBackPrintOutputMachine) {
    // The output is raised before the media starts to move, and only for a back-side job.
    if (back) POCSetInkPumpSwitch(4, 1);
  } else {
    PocLog(kLogMotor, "当前PASS数=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode, static_cast<long>(target));
  }
  POCMotorYRunLen(back ? 1 : 0, Pulses(target), Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0)), 0, 0,
                  0);
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
}

void CCorvanePoc::DoThreadYPositioningAndSpecialAction() {
  // The table branch has no wait of its own, so it is done here for all types.
  // DoThreadYPositioning repeats it, which costs nothing when the flag is already clear and the
  // job still runs.
  if (!WaitReferenceRunDone()) {
    m_bYPositioningBusy.store(0);
    return;
  }
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = c.nSpecialPrinterType;
  if (type == kBackPrintCopiesMachine && ThreeBoardSet(c.wBoardsType))
    YPositioningWithLoader(false);
  else if ((type == kLoaderMachine || type == kMarginStationMachine) && FourKindBoardSet(c.wBoardsType))
    YPositioningWithLoader(true);
  else if (type == kSpecialActionMachine)
    DoThreadYPositioning(1);
  else if (type == kStationTableMachine || type == kLimitStationMachine || type == kDoubleStationMachine ||
           type == kBackPrintOutputMachine)
    YPositioningFromTable();
  POCSetLastError(0);
  // Covers the paths that leave the flag up: the loader wait, the table move and types without a
  // branch.
  m_bYPositioningBusy.store(0);
}

// ----- Height positioning and the carriage's return.

void CCorvanePoc::DoThreadZPositioning() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected()) {
    m_bIsZPositioning.store(0);
    return;
  }
  // The height is not touched while flashing before print is still marked busy.
  while (m_bFlashBeforePrintBusy.load() != 0 && m_bIsExitSoft.load() == 0 && Connected())
    platform::clock::Sleep(kFlagPollMs);
  int r = 0;
  // In other lifting modes nothing moves and r stays 0, so the thread reports success.
  if (c.nLiftingMode == 1) {
    r = POCWaitMotoStop(kMotorZ, kShortWaitSeconds);
    if (r == 0) {
      std::int32_t pulses = 0;
      POCGetCurZPositionPulse(&pulses);
      const double z = POCZPulsetoMM(pulses);
      const double margin = c.dbZMarginWidthOffset + c.dbZMarginWidth;
      // Homing comes first when no flash height is set or when the axis stands above the target;
      // otherwise it moves there directly. For a target of 12 mm and a flash height of 3 mm, 15 mm
      // homes first and 4 mm does not. The 0.001 keeps pulse rounding from forcing a homing run.
      if (c.dbZFlashPosition < 0.001 || z > margin + 0.001) {
        if (ZRefusedOnType17()) {
          m_bIsZPositioning.store(0);
          return;
        }
        r = ZHomeAndZero(kEndless, kZHomeWaitSeconds);
      }
      // A failed homing skips the move, because the position would have no valid zero; its code is
      // reported below.
      if (r == 0) r = POCZMoveToPosition(margin);
    }
  }
  if (r != 0) {
    POCSetLastError(static_cast<std::uint32_t>(r));
    POCSetLastError(static_cast<std::uint32_t>(r));
    // The stop status is set before the busy flag drops, so a thread waiting on that flag finds
    // the failure already in place.
    POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
  } else {
    POCSetLastError(0);
  }
  m_bIsZPositioning.store(0);
}

void CCorvanePoc::DoThreadXBackToOrigin() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  if (type == kBackPrintCopiesMachine && ThreeBoardSet(c.wBoardsType)) {
    POCWaitMotoStop(kMotorX, kCarriageWaitSeconds);
    int spitting = 0;
    POCGetFlashSwitchStatus(&spitting);
    // With an ink stack fitted or spitting switched on, the carriage parks at the flash position
    // instead of going to 0.
    if (c.nInkStackType != 0 || spitting != 0) {
      POCXMoveToPosition(c.uiFlashPoPosition, c.dbXMoveSpeedReposition, 5);
    } else {
      std::int32_t p = 0;
      POCGetXRasterPosition(&p);
      const std::uint32_t limit = POCGetXProtectPosition();
      // From beyond the protection limit the return has two stages: to the limit at the reposition
      // speed, then on to 0 at the protection speed. Nearer to 0 only the second stage is run.
      if (POCXMMtoOptic(limit) < std::int64_t{p} + kProtectMarginRaster)
        POCXMoveToPosition(limit, c.dbXMoveSpeedReposition, 5);
      POCXMoveToPosition(0, c.dbXMoveSpeedProtection, 5);
    }
  }
  // The reverse of the copies test in YPositioningWithLoader: where output 4 is raised here, that
  // method waits for it to go off again. With 3 copies it is raised at counts 1 to 3, and not at
  // 4.
  if ((type == kBackPrintCopiesMachine || type == kLoaderMachine || type == kMarginStationMachine) &&
      FourKindBoardSet(c.wBoardsType) && job.nRePrintCopys >= job.nReCurPrintTimes && job.nRePrintCopys != 1)
    POCSetInkPumpSwitch(4, 1);  // the loader takes the next object
  POCSetLastError(0);
  m_bXBackToOriginBusy.store(0);
}

// ----- Media-width measuring.

// One probe sweep from where the carriage stands: true with the raster position at which the probe
// read the awaited value; false when the carriage stopped first, the board went or the object shuts
// down.
bool CCorvanePoc::ProbeSweep(std::uint32_t dwDirection, std::uint32_t dwSpeed, std::uint16_t wRamp,
                             int nAwaited, const char* szLog, std::int32_t* pEdge) {
  // The carriage must stand still before its position is read, since the length of the sweep is
  // worked out from it.
  POCStopMotor(kMotorX, 0);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  platform::clock::Sleep(kProbeSettleMs);
  std::int32_t p = 0;
  POCGetXRasterPosition(&p);
  const std::int64_t here = POCXOptictoPulse(p);
  // The sweep is limited to the travel left in its direction: at 1200 mm of 3000 mm, that is 1800
  // mm in direction 0 and 1200 mm back in direction 1.
  const std::int64_t length =
      dwDirection == 0 ? POCXMMtoPulse(stPocPrintParam.dwMaxDistanceOfXMove) - here : here;
  if (POCMotorXRunLen(dwDirection, Pulses(length), dwSpeed, wRamp, 0) != 0) return false;
  for (;;) {
    // Set to a value no sweep waits for, so that a failed read cannot pass for an edge.
    int probe = -1;
    if (POCGetProbePaperStatus(&probe) != 0 && probe == nAwaited) break;
    // Reached only after the probe was read, so an edge seen just as the carriage stops still
    // counts.
    if (m_bIsExitSoft.load() != 0 || PollMotor(kMotorX) != MotorPoll::kRunning) return false;
    platform::clock::Sleep(kProbePollMs);
  }
  // Read before the stop is ordered, so the braking distance does not enter the edge position.
  POCGetXRasterPosition(pEdge);
  if (szLog != nullptr) PocLog(kLogGeneral, szLog, static_cast<long>(*pEdge));
  POCStopMotor(kMotorX, 0);
  return true;
}

bool CCorvanePoc::TestPaperSweeps(std::int32_t (&edges)[4]) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t sp = Speed32(POCXMMtoPulse(c.dbXMoveToTestPaperSpeed));
  const std::uint32_t sr = Speed32(POCXMMtoPulse(kProbeReturnSpeedMM));
  const auto ramp = static_cast<std::uint16_t>(POCXMMtoPulse(c.dbXTestPaperAcceDistance) & 0xFFFF);
  // Takes the positions of the two fast crossings, which are too coarse to use and are dropped.
  // The order of the sweeps is fixed: each starts where the last one stopped, and the awaited
  // probe value alternates 1, 0, 1, 0, 1, 0. The first failure skips the rest.
  std::int32_t skip = 0;
  // Onto the media fast, then both its near edge from each side at the return speed; over it fast,
  // then its far edge from each side.
  return ProbeSweep(0, sp, 0, 1, nullptr, &skip) &&
         ProbeSweep(1, sr, ramp, 0, "原点右边小车当前光栅= %ld", &edges[0]) &&
         ProbeSweep(0, sr, ramp, 1, "原点左边小车当前光栅= %ld", &edges[1]) &&
         ProbeSweep(0, sp, 0, 0, nullptr, &skip) &&
         ProbeSweep(1, sr, ramp, 1, "终点右边小车当前光栅= %ld", &edges[2]) &&
         ProbeSweep(0, sr, ramp, 0, "终点左边小车当前光栅= %ld", &edges[3]);
}

void CCorvanePoc::DoThreadTestPaperWidth() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  bool ok = true;
  int spitting = 0;
  try {
    POCSetSuckWindSignal(1);
    // Remembered before spitting is switched off, so that the same state can be restored after
    // measuring.
    POCGetFlashSwitchStatus(&spitting);
    POCSetFlashSwitch(0, kAllFrequencies);
    // The ink stack is lowered, and its stop awaited, before the carriage makes its first move.
    if (c.nInkStackType == 1) {
      POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
      POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
    }
    POCXMoveToPosition(c.dbTestPaperWidthStartXPosition, 0, 5);
    std::int32_t e[4] = {};
    ok = TestPaperSweeps(e);
    // A sweep that failed may have left the carriage running, so it is stopped here whatever the
    // result.
    POCStopMotor(kMotorX, 0);
    POCWaitMotoStop(kMotorX, kShortWaitSeconds);
    platform::clock::Sleep(kProbeSettleMs);
    if (ok) {
      // Each edge was crossed in both directions, so a polling delay that shifts the readings
      // opposite ways cancels in the mean: 499 mm and 501 mm give 500 mm.
      const auto width = PaperWidthOf((POCXOptictoMM(e[0]) + POCXOptictoMM(e[1])) * 0.5,
                                      (POCXOptictoMM(e[2]) + POCXOptictoMM(e[3])) * 0.5, c.nTestPaperOffset,
                                      c.dbXMarginWidthOffset);
      // An empty result leaves the previous width and margin untouched and is reported as a failed
      // measurement.
      if (width) {
        c.uiTestPaperRight = width->right;
        c.uiTestPaperLeft = width->left;
        c.dbXMarginWidth = width->margin;
        // Raised after the three values are stored, so that whoever sees it finds the new margin
        // in place.
        m_nUpdatedPrintMarginWidth.store(1);
      } else {
        ok = false;
      }
    }
  } catch (const std::exception&) {
    // Exceptions end here so that the carriage stop, the spitting state and the repositioning
    // below are still carried out.
    ok = false;
  }
  if (!ok) POCSetLastError(pocerror::kTestPaper);
  if (CDrumlinVirtual* board = LinkedBoard()) {
    board->MotorXStop();
    POCWaitMotoStop(kMotorX, kShortWaitSeconds);
    POCSetFlashSwitch(spitting, c.wflashFrequency);
    POCReposition(1);
  }
}

// ----- Height measuring.

void CCorvanePoc::POCAltimetry() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected() || c.nAltimetryShowEnable == 0) return;
  POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
  // The measuring height is reached, and its stop awaited, before the carriage and the media
  // travel to the measuring point.
  POCZMoveToPosition(c.dbZMarginWidthOffset + c.dbZMarginWidth + c.nAltimetryZOffset);
  POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
  // Going to 0 first gives the carriage the same starting point for its approach each time.
  POCXMoveToPosition(0, 0, 5);
  POCXMoveToPosition(c.dbXMarginWidthOffset + c.dbXMarginWidth + c.nAltimetryXOffset, 0, 5);
  if (c.bYMarginWidthShowEnable != 0)
    POCYMoveToPosition(c.dbYMarginWidthOffset + c.dbYMarginWidth + c.nAltimetryYOffset);
  POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
  // Downward on the board under every polarity: the run primitive inverts the request for polarities
  // 1 and 4, lights the height output and hands the run to the Z monitor.
  POCMotorZRunLen(ZPolarityInverts(c.nZMotoDirectionPol) ? 0 : 1,
                  PulsesOf(c.dbMaxDistanceOfZMove * c.dbZMotorGearRate), 0, 0, 1, 0);
  // The run is at most the full height travel. Nothing is returned; the result is left to the Z
  // monitor.
  POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
}
