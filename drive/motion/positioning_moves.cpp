// The moves of the printer object around the passes: the media advance of a pass, the short media and
// Z moves before printing, the machine-specific actions before a test print, the moves to absolute X,
// Y and Z positions that the main program, the panel and the settings pages also use, the carriage
// start check after a media return, the pass position offset, the double-supply media motor and the
// layer rows of the rotary machine. Decisions are in motion_rules.h; everything here goes through
// the motor primitives.
//
// Every poll "until it stands" ends on the stop statuses and also when the board no longer answers:
// without a board a motor's state cannot be read and would read as running for ever.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kMoveWaitSeconds = 30;
constexpr std::uint32_t kMoveSettleMs = 500;
constexpr std::uint32_t kZWaitSeconds = 150;
constexpr std::uint32_t kMediaWaitSeconds = 200;
constexpr std::uint32_t kBreakSleepMs = 50;
constexpr std::uint32_t kPaperPollMs = 50;
constexpr std::uint32_t kYHomePollMs = 300;
constexpr std::uint32_t kTablePollMs = 100;
constexpr std::uint32_t kInputPollMs = 50;
constexpr std::uint32_t kDoubleSupplySettleMs = 100;
constexpr std::uint32_t kBottleSettleMs = 100;
// HoldYAcceleration applies the upper limit to both gear sets, while the media run itself holds
// only the second one to it.
constexpr double kYAcceMinPulses = 256, kYAcceMaxPulses = 0x8000;
constexpr double kYHomeRunMM = 1000000.0;  // "without end" for the media homing of a position move
constexpr int kBottleMoves = 5;
// A float on purpose of the comparison: the remaining distance is narrowed to float before it is
// tested against this.
constexpr float kBottleRestMM = 0.1f;
constexpr std::int32_t kPassOffsetHeadRows = 180;

bool FourKindBoardSet(std::uint16_t b) { return b == 0x103 || b == 0x8103 || b == 0x102 || b == 0x8102; }
bool ThreeBoardSet(std::uint16_t b) { return b == 0x103 || b == 0x8103; }
// An index of 3 or more falls back to the first speed, which keeps the reads of the three-step
// speed tables in range.
int SpeedIndex(std::uint16_t w) { return w < 3 ? w : 0; }

}  // namespace

// ----- Helpers of every poll.

bool CCorvanePoc::LinkLost() {
  CDrumlinVirtual* board = LinkedBoard();
  // Without addresses ConnectPrinter only checks the link (and opens it again when it can).
  return board == nullptr || board->ConnectPrinter(0, nullptr, nullptr) == 0;
}

CCorvanePoc::MotorPoll CCorvanePoc::PollMotor(std::uint32_t dwMotor) {
  // Gives three answers where POCIsMotorStop gives two. A failed read counts as running only while
  // the link still answers; otherwise it is kLost, which lets the polls that have no time limit
  // come to an end.
  if (!Connected()) return MotorPoll::kLost;
  std::uint16_t state = 0;
  if (ReadMotorState(dwMotor, &state) != 0)
    return (state & 0x7) == 0 ? MotorPoll::kStopped : MotorPoll::kRunning;
  return LinkLost() ? MotorPoll::kLost : MotorPoll::kRunning;
}

bool CCorvanePoc::StopRequested() {
  // Only these two statuses end a poll; under any other status it goes on.
  const std::uint32_t s = POCGetPrinterStatus();
  return s == PRINTER_STATUS_ERROR_STOP || s == PRINTER_STATUS_CANCEL;
}

// 0 the media stands; 1 a stop status came first (the media is then stopped, mode 2); 2 the board
// is gone or the object shuts down.
std::uint32_t CCorvanePoc::WaitMediaStands(int nPollMs) {
  for (;;) {
    // The motor is asked before the stop status, so media that already stands gives 0 even if a
    // cancel has come in meanwhile.
    const MotorPoll poll = PollMotor(kMotorY);
    if (poll == MotorPoll::kStopped) return 0;
    if (poll == MotorPoll::kLost || m_bIsExitSoft.load() != 0) return 2;
    if (StopRequested()) {
      POCStopMotor(kMotorY, 2);
      return 1;
    }
    platform::clock::Sleep(static_cast<std::uint32_t>(nPollMs));
  }
}

std::uint32_t CCorvanePoc::PrintYSpeed() {
  return Speed32(
      POCYMMtoPulse(stPocPrintParam.dbYMoveSpeed[SpeedIndex(stPocPrintParam.wYPrintSpeedIndex)], 1, 0));
}

std::uint32_t CCorvanePoc::XSpeedAt(std::uint16_t wIndex) {
  return Speed32(POCXMMtoPulse(stPocPrintParam.dbXMoveSpeed[SpeedIndex(wIndex)]));
}

// A media move by a signed count: direction 0 raises the counter. Nothing for 0 (the media run would
// still send the board's two pulses).
int CCorvanePoc::MoveMediaBy(std::int64_t llPulses, std::uint32_t dwSpeed) {
  if (llPulses == 0) return 0;
  // -300 becomes 300 pulses in direction 1. Pulses caps the count at 0xFFFFFFFE, so a huge
  // difference cannot turn into the endless length.
  return POCMotorYRunLen(llPulses > 0 ? 0 : 1, Pulses(llPulses > 0 ? llPulses : -llPulses), dwSpeed, 0, 0, 0);
}

bool CCorvanePoc::ZRefusedOnType17() {
  // On the rotary machine Z may only be homed with the carriage at its ready position; on the
  // other types this never refuses.
  return stPocPrintParam.nSpecialPrinterType == kRotaryMachine && POCIsCarPositionAtReady() == 0;
}

int CCorvanePoc::ZHomeAndZero(std::uint32_t dwLength, std::uint32_t dwWaitSeconds) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  // The order matters: the counter is zeroed only after the run was accepted and the wait returned
  // 0. Zeroing it with the axis still on its way would shift every position that is later computed
  // from it.
  if (const int r = POCMotorZRunLen(ZHomeDirection(c.nZMotoDirectionPol), dwLength, 0, 0, 0, 0)) return r;
  if (const int r = POCWaitMotoStop(kMotorZ, dwWaitSeconds)) return r;
  POCSetCurZPositionPulse(0);
  c.dbZCurrent = 0;
  return 0;
}

// ----- The media advance of one pass.

int CCorvanePoc::POCPrintRunPaper(int nMode, int /*nBaseStep*/, std::int32_t lStepPulses,
                                  int* pnHeadYDistances, int bRunPaper, double dbStep, int* pnOddAccumulator,
                                  int nDirection) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const int type = static_cast<int>(stTaskParam.ptdPrintType);
  const bool rotary = c.nSpecialPrinterType == kRotaryMachine;
  std::uint32_t direction = nDirection != 0 ? 1 : 0;
  std::int64_t steps = 0;
  // In these cases the step comes in as pulses and is used as it is. In the others it is made of
  // dbStep and a calibration part, then rounded and made even.
  if (type == 0 || (type == 1 && rotary)) {
    steps = lStepPulses;
  } else {
    double calibration = 0;
    if (type == 12 || type == 13) {
      // The horizontal calibration steps by one head's rows; on 32 channels by the head distances.
      std::int64_t rows = c.nSingleRowNozzleDPI > 0
                              ? std::int64_t{ver.wNozzlesPerRow} / c.nSingleRowNozzleDPI * ver.wHeadResolution
                              : 0;
      if (c.bDoubleEpsonHead720Mode != 0) rows += c.nHeadsYDistanceOffset;
      const int printed = m_nPrintedPass.load();
      if (ver.dwChannelCount == 32 && pnHeadYDistances != nullptr && printed >= 1 && printed <= 3) {
        const std::int64_t before = printed == 1 ? 0 : pnHeadYDistances[printed - 2];
        // The distances are cumulative, so the one before is taken off: with 100 and 300 and two
        // passes printed, (300 - 100) / 2 + 180 gives 280 rows. A negative result leaves the rows
        // computed above.
        const std::int64_t r = (pnHeadYDistances[printed - 1] - before) / 2 + kPassOffsetHeadRows;
        if (r >= 0) rows = r;
      }
      const int passMode = stTaskParam.nPassMode;
      if (passMode == 1) {
        calibration = POCYPixeltoPulse(static_cast<double>(rows));
      } else {
        // The offset tables are read only for pass modes 0 to 32; any other mode gets the plain
        // rows. Mode 1 never comes here and so takes no offset.
        const bool indexed = passMode >= 0 && passMode < 33;
        calibration =
            POCYPixeltoPulse(static_cast<double>(rows) + (indexed ? c.fPassStepOffset[passMode] : 0)) +
            (indexed ? c.nPassStepOffset[passMode] : 0);
      }
    }
    const double v = calibration + dbStep;
    // The value is bounded before rounding because llround has no defined result for a number
    // outside its range; NaN and infinity become 0.
    steps = std::isfinite(v) ? std::llround(std::clamp(v, -1e12, 1e12)) : 0;
    int none = 0;
    // With 101 steps in each pass and an accumulator of 0, this pass gets 102 and the next 100, so
    // the sum stays right. Without an accumulator from the caller every odd count is raised by
    // one.
    steps = EvenSteps(steps, pnOddAccumulator != nullptr ? *pnOddAccumulator : none);
  }
  // The sign is moved into the direction before the table lookup, because StepTable only replaces
  // counts from 0 to 999.
  if (steps < 0) {
    steps = -steps;
    direction = 1 - direction;
  }
  steps = StepTable(steps, m_bMoveYStepPulseValid != 0, m_plMoveYStepPulse.get());

  // Read atomically, as the progress is shared. The atomic_ref needs a non-const object, which is
  // why the member is named here instead of the const reference c.
  const float progress = std::atomic_ref<float>(stPocPrintParam.fPrintProgress).load();
  // Tested this late on purpose of the order above: a call that moves nothing has already advanced
  // the odd-step accumulator.
  if (progress >= 100.0f || bRunPaper == 0) return 0;

  int result = 0;
  std::uint32_t speed = 0;
  const std::uint32_t length = Pulses(steps);
  if (rotary) {
    // While this flag is set the rotary machine makes no step here, and the step count below is
    // not raised either.
    if (bRotatePrint != 0) return 0;
    // Counts the steps after the table, without a sign and before the result of the run is known.
    m_llRotateXStepCount.fetch_add(steps);
    speed = XSpeedAt(c.wYPrintSpeedIndex);
    result = POCMotorXRunLen(direction, length, speed, 0, nMode);
  } else {
    speed = PrintYSpeed();
    result = POCMotorYRunLen(direction, length, speed, 0, nMode, 0);
  }
  // A failed run on a broken USB link is held for 50 ms, so that a caller who repeats it does not
  // spin.
  if (result != 0 && (m_nUSBStatus.load() == 2 || m_bIsUSBBreak.load() != 0))
    platform::clock::Sleep(kBreakSleepMs);
  PocLog(kLogMotor, "当前打印完成的PASS数%d,打印完成后Y需要：nRunDir = %04X,speed = %08X,RunLength = %08X",
         m_nPrintedPass.load(), direction, speed, length);
  return result;
}

// ----- Media and Z before printing.

void CCorvanePoc::POCPrintbeforeMoveY() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t back = bJobBackPrint != 0 ? 1 : 0;
  // Waits before and after its run: the media run refuses while the motor moves, so without the
  // waits the second leg would be turned away. Distances up to 0.001 mm and NaN are skipped.
  const auto leg = [&](double mm, std::uint32_t direction) {
    if (!(mm > 0.001)) return;
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    POCMotorYRunLen(direction, PulsesOf(POCYMMtoPulse(mm, 1, 0)), PrintYSpeed(), 0, 0, 0);
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  };
  // The two legs run in opposite directions. A normal job goes in direction 1 first and then in 0;
  // a back print does the reverse.
  leg(c.dbPrintBeforeMoveOrigin, 1 - back);
  leg(c.dbPrintBeforeMoveEnd, back);
}

double CCorvanePoc::StencilOffsetMM() const {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // A selection outside 0 to 3 gives no offset instead of a read past the table.
  const auto at = [](const double(&table)[4], std::int32_t i) { return i >= 0 && i < 4 ? table[i] : 0.0; };
  if (c.nSpecialPrinterType == kStencilMachine)
    return at(c.stSignalPrintParam.dbStencilYMarginWidth, c.stSignalPrintParam.nSelectStencil);
  if (c.nSpecialPrinterType == kDoubleFeedMachine && c.stSignalPrintParam8.bOpenStencilMode == 1)
    return at(c.stSignalPrintParam8.dbStencilYMarginWidth, c.stSignalPrintParam8.nSelectStencil);
  return 0;
}

// The media target of a job's start: margins and stencil in mm, the pass position offset, less the
// job's start rows (its first-pass shift); a back-printed white mode 2 counts from the far end.
std::int32_t CCorvanePoc::YMoveTarget(bool bBackPrint, double dbStencilMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const double mm = c.dbYMarginWidthOffset + dbJobYMargin +
                    (bBackPrint ? c.dbYBackPrintMarginWidthOffset : 0) + dbStencilMM;
  // Each part is truncated to whole pulses by itself before the sum, so the result can differ by a
  // pulse or so from truncating the total.
  std::int64_t target = static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(mm, 1, 0))) +
                        POCGetPassPositionOffset(0) -
                        static_cast<std::int64_t>(std::trunc(POCYPixeltoPulse(wFirstPassShift)));
  // Mirrors the target: with a travel of 50000 pulses, a target of 3000 becomes 47000.
  if (bBackPrint && nJobBackPrintMode == 2)
    target = static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(c.dbMaxDistanceOfYMove, 1, 0))) - target;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(target, INT32_MIN, INT32_MAX));
}

int CCorvanePoc::POCMovePaperBeforePrint() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // 0 means that no positioning move was carried through, 1 that one was started and waited for.
  // Both margin switches, the configured one and the one of the job, have to be on.
  if (!Connected() || c.bYMarginWidthShowEnable == 0 || bJobYMarginEnable == 0) return 0;
  const double stencil = StencilOffsetMM();
  const bool back = bJobBackPrint != 0 && (nJobBackPrintMode == 1 || nJobBackPrintMode == 2);
  // The direction toward the reference: 1 normally, 0 for a back print. The move to the target
  // then goes the other way, 1 - h.
  const std::uint32_t h = back ? 0 : 1;
  const std::uint32_t ready = Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
  if (c.nYLocateMode == 0) {
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    // The run has no length, so it ends when the board stops it or WaitMediaStands does. The next
    // move is measured from where it ends, so a wait that did not end with the media standing
    // gives the whole move up.
    POCMotorYRunLen(h, kEndless, PrintYSpeed(), 0, 0, 0);
    if (WaitMediaStands(kPaperPollMs) != 0) return 0;
  }
  const std::int32_t target = YMoveTarget(back, stencil);
  PocLog(kLogMotor, "当前PASS数=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode, static_cast<long>(target));
  if (c.nYLocateMode == 0) {
    // The target is a distance from the reference just reached. A negative one, say -500, becomes
    // length 0, which the media run still sends as two pulses.
    POCMotorYRunLen(1 - h, Pulses(target), ready, 0, 0, 0);
  } else if (c.nYLocateMode == 3) {
    std::int32_t now = 0;
    POCGetCurYPositionPulse(&now);
    PocLog(kLogMotor, "当前PASS数=%d,当前Y的位置脉冲=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode, now,
           static_cast<long>(target));
    // This mode does not go to the reference: the move is the difference to the counter, so with a
    // target of 8000 and a counter of 9500 the media runs 1500 in direction 1.
    MoveMediaBy(std::int64_t{target} - now, ready);
  } else {
    return 0;
  }
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  return 1;
}

int CCorvanePoc::POCMoveZBeforePrint() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!Connected()) return 0;
  // The Z axis must not move while the flash before printing is busy. Shutdown or a lost
  // connection also ends this wait, which has no time limit.
  while (m_bFlashBeforePrintBusy.load() != 0 && m_bIsExitSoft.load() == 0 && Connected())
    platform::clock::Sleep(kPaperPollMs);
  if (c.nLiftingMode != 1) return 0;
  if (const int r = POCWaitMotoStop(kMotorZ, kShortWaitSeconds)) return r;
  // The rate is a divisor below, so 0 is replaced by 1, and the replacement stays in the
  // configuration.
  if (c.dbZMotorGearRate == 0) c.dbZMotorGearRate = 1;
  std::int32_t pulses = 0;
  POCGetCurZPositionPulse(&pulses);
  const double margin = c.dbZMarginWidth + c.dbZMarginWidthOffset;
  // Homes first when no flash position is set or when the axis is already past the target. At a
  // rate of 100, 1200 pulses are 12 mm; with a margin of 10 mm that homes, while 900 pulses go
  // straight on.
  if (c.dbZFlashPosition < 0.001 || pulses / c.dbZMotorGearRate > margin + 0.001) {
    if (ZRefusedOnType17()) return static_cast<int>(pocerror::kZRefused);
    if (const int r = ZHomeAndZero(kEndless, kZWaitSeconds)) return r;
  }
  // Moves relative to the counter, which is 0 if the homing above took place.
  return POCZMoveToPosition(margin);
}

// ----- Machine-specific actions before a test print.

int CCorvanePoc::TableToLimit() {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return 0;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool toSecond = bJobBackPrint != 0;
  // Reads both limit inputs and inverts them in check mode 1, where a raw 0 means that the limit
  // is reached. The code below only works with the corrected values.
  const auto limits = [&](bool& first, bool& second) {
    std::uint8_t a = 0, b = 0;
    board->GetLimitInputs(&a, &b);
    const bool invert = c.nRunMesaMachineXlimitCheckMode == 1;
    first = (a != 0) != invert;
    second = (b != 0) != invert;
  };
  bool first = false, second = false;
  limits(first, second);
  // The direction is set before the pulse that starts the drive: 1 for a back print, 0 otherwise.
  board->SetMainReg4Bits(toSecond ? 1 : 0);
  if (toSecond ? first : second) {
    board->PulseMainReg4();
    return static_cast<int>(pocerror::kPrintLength);
  }
  if (!(toSecond ? second : first)) {
    board->PulseMainReg4();  // the table drive runs until the next pulse
    for (;;) {
      platform::clock::Sleep(kTablePollMs);
      limits(first, second);
      // Both limits at once cannot be a position of the table between them, so the drive is
      // stopped and the length error returned.
      if (first && second) {
        board->PulseMainReg4();
        return static_cast<int>(pocerror::kPrintLength);
      }
      if (toSecond ? second : first) break;
      // There is no time limit, so these are the ways out when the limit never comes. Each exit
      // from the loop gives the second pulse, because the drive would otherwise run on.
      if (StopRequested() || LinkLost() || m_bIsExitSoft.load() != 0) {
        POCStopMotor(kMotorY, 2);
        board->PulseMainReg4();
        return 0;
      }
    }
    board->PulseMainReg4();
  }
  // The same sum as in YMoveTarget, but without the back-print and stencil parts and without
  // mirroring.
  const std::int64_t target =
      static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(c.dbYMarginWidthOffset + dbJobYMargin, 1, 0))) +
      POCGetPassPositionOffset(0) - static_cast<std::int64_t>(std::trunc(POCYPixeltoPulse(wFirstPassShift)));
  PocLog(kLogMotor, "当前PASS数=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode, static_cast<long>(target));
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  // The target is used as a distance from where the media stands now, not compared with the
  // counter; a negative one runs in direction 1.
  MoveMediaBy(target, Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0)));
  POCWaitMotoStop(kMotorY, kLongWaitSeconds);
  return 0;
}

int CCorvanePoc::POCBeforePrintSpecialAction() {
  if (!Connected()) return 0;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = c.nSpecialPrinterType;
  if ((type == kBackPrintCopiesMachine && ThreeBoardSet(c.wBoardsType)) ||
      ((type == kLoaderMachine || type == kMarginStationMachine) && FourKindBoardSet(c.wBoardsType))) {
    // These cases only position the media and never touch output 4 or wait for an input.
    if (stTaskParam.nRePrintCopys < stTaskParam.nReCurPrintTimes || stTaskParam.nRePrintCopys == 1) {
      POCMovePaperBeforePrint();
      return 0;
    }
    // Output 4 stays on for the whole handshake. Both ways out, giveUp and the normal end, switch
    // it off again.
    POCSetInkPumpSwitch(4, 1);
    // Each wait ends on the input, or gives the move up on a stop status or a lost board.
    const auto waitFor = [&](auto ready) {
      for (;;) {
        if (ready()) return true;
        if (StopRequested() || LinkLost() || m_bIsExitSoft.load() != 0) return false;
        platform::clock::Sleep(kInputPollMs);
      }
    };
    // Stops the media and lets it come to rest before the output goes off. Its 0 tells the caller
    // that the sequence was not completed.
    const auto giveUp = [&] {
      POCStopMotor(kMotorY, 2);
      POCWaitMotoStop(kMotorY, kShortWaitSeconds);
      POCSetInkPumpSwitch(4, 0);
      return 0;
    };
    if (type == kBackPrintCopiesMachine) {
      // Two inputs have to come in this order: first the alarm input, then the paper input. A
      // failed read counts as not yet there, so the wait goes on.
      if (!waitFor([&] {
            int alarm = 0;
            return POCGetMissingInkAlarm(&alarm) != 0 && alarm != 0;
          }))
        return giveUp();
      if (!waitFor([&] {
            int paper = 0;
            return POCGetTestPaperStatus(&paper) != 0 && paper != 0;
          }))
        return giveUp();
    } else {
      POCMovePaperBeforePrint();
      // This input is active at 0. The variable starts at 1 and the read must succeed as well, so
      // a failed read cannot pass for the signal.
      if (!waitFor([&] {
            int input = 1;
            return POCGetRetentionInput(&input) != 0 && input == 0;
          }))
        return giveUp();
    }
    POCSetInkPumpSwitch(4, 0);
    // The only path that returns 1: all waits were met.
    return 1;
  }
  if (type == kSpecialActionMachine) {
    POCSetInkPumpSwitch(7, 1);
    return 0;
  }
  if (type == kStationTableMachine || type == kLimitStationMachine) return TableToLimit();
  return 0;
}

// ----- Moves to stored positions.

int CCorvanePoc::POCXMoveToPosition(double dbPositionMM, double dbSpeed, int nTries) {
  // 1 means that the carriage is within the tolerance, or that there is no connection; 0 means
  // that the tries are used up.
  if (!Connected()) return 1;
  try {
    const __POC_PRINT_PARAM& c = stPocPrintParam;
    const double tolerance = XMoveTolerance(c.dwXUseGratingPrecision, c.nSpecialPrinterType);
    // The sign of the speed is ignored, since the direction comes from the position difference.
    // Anything below 0.1 selects the protection speed.
    const double speedMM = std::fabs(dbSpeed) < 0.1 ? c.dbXMoveSpeedProtection : std::fabs(dbSpeed);
    const std::uint32_t speed = Speed32(POCXMMtoPulse(speedMM));
    const std::int64_t target = POCXMMtoOptic(dbPositionMM);
    // Closed loop: wait, read, compare, run, and read again. nTries of 2 allows three runs and one
    // last look, because the give-up test is moves > nTries. A failed read uses up a try as well.
    for (int moves = 0;; ++moves) {
      POCWaitMotoStop(kMotorX, kMoveWaitSeconds);
      std::int32_t raster = 0;
      if (POCGetXRasterPosition(&raster) == 0) {
        if (!Connected()) return 1;
        if (moves > nTries) return 0;
        platform::clock::Sleep(kMoveSettleMs);
        continue;  // an unread position is not moved from
      }
      const std::int64_t difference = target - raster;
      // The comparison is strict: at a tolerance of 10 a difference of 9 has arrived and one of 10
      // is moved once more.
      if (static_cast<double>(difference < 0 ? -difference : difference) < tolerance) return 1;
      if (moves > nTries) return 0;
      const std::uint32_t direction = difference < 0 ? 1 : 0;
      POCMotorXRunLen(
          direction,
          Pulses(POCXOptictoPulse(static_cast<std::int32_t>(difference < 0 ? -difference : difference))),
          speed, 0, 0);
      POCWaitMotoStop(kMotorX, kMoveWaitSeconds);
      // The carriage gets time to come to rest, so that the next pass of the loop reads a settled
      // raster.
      platform::clock::Sleep(kMoveSettleMs);
    }
  } catch (const std::exception&) {
    POCSetLastError(pocerror::kMoveException);
    return static_cast<int>(pocerror::kMoveException);
  }
}

// The media's acceleration distance held between 256 and 0x8000 pulses of the gear set, the held
// value written back into the configuration; its mm.
double CCorvanePoc::HoldYAcceleration(int nGearSet) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  // Set 2 always takes the second distance; set 0 takes it only on a bottle machine in its special
  // mode. Any other set uses the first.
  const bool second = nGearSet == 2 || (nGearSet == 0 && BottleSpecialMode(c));
  double& distance = second ? c.dbYAcceDistance2 : c.dbYAcceDistance;
  const double pulses = POCYMMtoPulse(distance, 1, nGearSet);
  if (pulses < kYAcceMinPulses)
    distance = POCYPulsetoMM(static_cast<std::int32_t>(kYAcceMinPulses), nGearSet);
  // Tests the pulses computed at the top, not the corrected distance, so at most one of the two
  // corrections applies.
  if (pulses > kYAcceMaxPulses)
    distance = POCYPulsetoMM(static_cast<std::int32_t>(kYAcceMaxPulses), nGearSet);
  return distance;
}

// Locate mode 0: from the media's rear reference to the target. 1 there, 0 stopped (status 4 or 5,
// after the cancel clean-up) or the board lost.
int CCorvanePoc::YHomeThenTarget(double dbPositionMM, int nGearSet) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const double acceleration = HoldYAcceleration(nGearSet);
  const std::uint32_t ready = Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, nGearSet));
  std::int32_t counter = 0;
  POCGetCurYPositionPulse(&counter);
  // With an acceleration distance of 10 mm, media standing at 8 mm first runs 30 mm away, as 3 *
  // 10 is more than the minimum of 5.
  if (POCYPulsetoMM(counter, nGearSet) <= acceleration) {
    // Too near the reference to ramp up into it: first away from it.
    POCMotorYRunLen(0, PulsesOf(POCYMMtoPulse(std::max(5.0, 3 * acceleration), 1, nGearSet)), ready, 0, 0, 0);
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  }
  // Far longer than any travel, so the reference ends the run and not the length. It is a bounded
  // length all the same, and PulsesOf keeps it below the endless value.
  POCMotorYRunLen(1, PulsesOf(POCYMMtoPulse(kYHomeRunMM, 1, nGearSet)), ready, 0, 0, 0);
  // Only a stop status calls the cancel clean-up. With the board lost or the object shutting down
  // the method just returns.
  switch (WaitMediaStands(kYHomePollMs)) {
    case 0:
      break;
    case 1:
      POCCallBackCancelPrinting();
      return 0;
    default:
      return 0;
  }
  POCStopMotor(kMotorY, 2);
  // Started but not waited for: 1 is returned while the media may still be moving, so a caller
  // that needs it at rest has to wait for kMotorY.
  POCMotorYRunLen(0, PulsesOf(POCYMMtoPulse(dbPositionMM, 1, nGearSet)), ready, 0, 0, 0);
  return 1;
}

int CCorvanePoc::POCYMoveToPosition(double dbPositionMM) {
  if (!Connected()) return 1;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nYLocateMode == 0) return YHomeThenTarget(dbPositionMM, 0);
  // Runs for every mode but 0, so the configuration is corrected even in a mode that makes no move
  // here.
  HoldYAcceleration(0);
  if (c.nYLocateMode == 3) {
    std::int32_t counter = 0;
    POCGetCurYPositionPulse(&counter);
    // A relative move from the counter, and like the one in YHomeThenTarget it is not waited for.
    MoveMediaBy(static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(dbPositionMM, 1, 0))) - counter,
                Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0)));
  }
  return 1;
}

int CCorvanePoc::POCWineBottleYMoveToPosition(double dbPositionMM, int nMotor, int bLimitOutput) {
  if (!Connected()) return 1;
  try {
    const __POC_PRINT_PARAM& c = stPocPrintParam;
    const std::int32_t output = c.stSignalPrintParam9.nSwitchingLimitSignal;
    if (bLimitOutput != 0) POCSetSingleInkPumpSwitch(output, 1);
    int result = 1;
    if (c.nYLocateMode == 0) {
      result = YHomeThenTarget(dbPositionMM, nMotor);
    } else if (c.nYLocateMode == 3) {
      HoldYAcceleration(nMotor);
      const std::uint32_t ready = Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, nMotor));
      const double perMM = POCYMMtoPulse(1.0, 1, nMotor);
      const std::int64_t target =
          static_cast<std::int64_t>(std::trunc(POCYMMtoPulse(dbPositionMM, 1, nMotor)));
      // Repeats the move until the rest is below 0.1 mm, five times at most. At 50 pulses per mm a
      // rest of 4 is 0.08 mm and ends the loop. Running out of moves is no error; the result stays
      // 1.
      for (int move = 0; move < kBottleMoves; ++move) {
        std::int32_t counter = 0;
        POCGetCurYPositionPulse(&counter);
        const std::int64_t rest = target - counter;
        if (perMM > 0 && static_cast<float>(std::fabs(static_cast<double>(rest)) / perMM) < kBottleRestMM)
          break;
        MoveMediaBy(rest, ready);
        POCWaitMotoStop(kMotorY, kLongWaitSeconds);
      }
      // The position that is kept is read only after this pause, so that it is the one the media
      // has settled at.
      platform::clock::Sleep(kBottleSettleMs);
      std::int32_t counter = 0;
      POCGetCurYPositionPulse(&counter);
      m_nBottleYPulse.store(counter);
    }
    if (bLimitOutput != 0) POCSetSingleInkPumpSwitch(output, 0);
    return result;
  } catch (const std::exception&) {
    POCSetLastError(pocerror::kMoveException);
    return static_cast<int>(pocerror::kMoveException);
  }
}

int CCorvanePoc::POCZMoveToPosition(double dbPositionMM) {
  // 0 means the axis is there, 1 that there is no connection, and other values are codes of the
  // run or the wait.
  if (!Connected()) return 1;
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.dbZMotorGearRate == 0) c.dbZMotorGearRate = 1;
  const double gear = c.dbZMotorGearRate;
  if (c.nLiftingMode == 1) {
    std::int32_t pulses = 0;
    POCGetCurZPositionPulse(&pulses);
    // Lifting mode 1 moves by the difference to the counter: at a rate of 100, with 1000 pulses
    // shown, a target of 12 mm gives 2 mm, or 200 pulses in direction 0. The counter read and the
    // run both apply the polarity, so the sign fits.
    const double difference = dbPositionMM - pulses / gear;
    const std::uint32_t length = PulsesOf(std::fabs(difference) * gear);
    // Returns before the run, because the Z run would turn a zero length into two pulses.
    if (length == 0) return 0;
    if (const int r = POCMotorZRunLen(difference > 0 ? 0 : 1, length, 0, 0, 0, 0)) return r;
    return POCWaitMotoStop(kMotorZ, kZWaitSeconds);
  }
  if (c.nLiftingMode == 2) {
    if (ZRefusedOnType17()) return static_cast<int>(pocerror::kZRefused);
    // Lifting mode 2 does not use the counter: it homes on every call, by the configured travel at
    // most, and then counts the target from there.
    if (const int r = ZHomeAndZero(PulsesOf(c.dbMaxDistanceOfZMove * gear), kZWaitSeconds)) return r;
    const std::uint32_t length = PulsesOf(dbPositionMM * gear);
    if (length == 0) return 0;
    // Away from home, the opposite of the direction that ZHomeAndZero has just used.
    if (const int r = POCMotorZRunLen(1 - ZHomeDirection(c.nZMotoDirectionPol), length, 0, 0, 0, 0)) return r;
    return POCWaitMotoStop(kMotorZ, kZWaitSeconds);
  }
  return 0;
}

// ----- The carriage start after a media return, the pass position offset.

void CCorvanePoc::POCLastPassJumpWhiteMoveX(std::uint16_t wDirection, int nOrigin, int nEnd,
                                            std::int32_t lOrigin, std::int32_t lEnd,
                                            std::uint32_t dwLastPass) {
  if (!Connected()) return;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  m_bJumpWhiteMoveXPending.store(0);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  if (c.nSpecialPrinterType == kRotaryMachine) return;
  // The carriage starts only when the media has come to rest. The one exception is the last pass
  // with the end wait switched off.
  if (!(dwLastPass == 1 && c.bIsPrintEndWaitMoveY == 0)) POCWaitMotoStop(kMotorY, kMediaWaitSeconds);
  std::int32_t raster = 0;
  POCGetXRasterPosition(&raster);
  const std::int64_t g = POCXOptictoPulse(raster);
  const std::uint32_t speed = XSpeedAt(c.wXPrintSpeedIndex);
  if (wDirection == 1) {
    // Moves only if the carriage is not yet outside the start point. With nOrigin 1000, lOrigin
    // 200 and g 1500 the test gives -700, and the run is 700 pulses in direction 1.
    if (std::int64_t{nOrigin} - lOrigin - g < 1)
      POCMotorXRunLen(1, Pulses(std::int64_t{lOrigin} + g - nOrigin), speed, 0, 0);
  } else if (g - nEnd - lEnd < 1) {
    // The other side: with nEnd 5000, lEnd 200 and g 4000 the carriage runs 1200 pulses in
    // direction 0, up to 5200.
    POCMotorXRunLen(0, Pulses(std::int64_t{nEnd} + lEnd - g), speed, 0, 0);
  }
}

std::int32_t CCorvanePoc::POCGetPassPositionOffset(int nAxis) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = static_cast<int>(stTaskParam.ptdPrintType);
  const bool rotary = c.nSpecialPrinterType == kRotaryMachine;
  std::int64_t rows = std::int64_t{wJobNozzles} * wHeadsPerColor;
  if (c.wHeadGroupNums == 4)
    rows /= 4;
  else if ((c.wHeadGroupNums == 1 || c.wHeadGroupNums == 2) && POCIsDoubleHeaddMergeMode() == 0)
    rows /= 2;
  if (rotary && type != 0) rows = std::int64_t{c.wHeadGroupNums} * c.stVersionManagerParam.wNozzlesPerRow;
  // Held to at least 1, as it divides below.
  const std::int64_t passMode = std::max(stTaskParam.nPassMode, 1);
  std::int64_t q = rows / passMode;
  const std::int64_t r = rows % passMode;
  // Adds the part of the shift that one pass does not cover: a shift of 40 rows in 4 passes adds
  // 40 - 10 = 30.
  if (type == 0 && bFirstPassEclosion != 0) q += wFirstPassShift - wFirstPassShift / passMode;
  double pulses = 0;
  if (rotary && nAxis == 1) {
    std::int64_t d = wNozzleDPI;
    if (d == 180 && c.wHeadGroupNums == 2) d = 360;
    pulses = d == 0
                 ? 0
                 : std::trunc(static_cast<double>((q + r) / d) * c.dwXGratingPrecision * c.dbXMotorGearRate);
  } else if (rotary) {
    pulses = POCXPixeltoPulse(static_cast<double>(q + r));
  } else {
    // Quotient and remainder are both counted: 180 rows in 7 passes give 25 and 5, so 30 rows are
    // converted.
    pulses = POCYPixeltoPulse(static_cast<double>(q + r));
  }
  return corvane::units::TruncToInt32(pulses);
}

// ----- Double-supply media motor, rotary layer rows, white type, media width.

int CCorvanePoc::POCSetDoubleSupplyYMotoChoose(int nValue) {
  if (!Connected()) return 0;
  POCSetSingleInkPumpSwitch(stPocPrintParam.stSignalPrintParam8.nDoubleSupplyYMotoChoose, nValue);
  platform::clock::Sleep(kDoubleSupplySettleMs);
  return 1;
}

int CCorvanePoc::POCGetDoubleSupplyYMotoChoose() {
  if (!Connected()) return 0;
  const std::int32_t signal = stPocPrintParam.stSignalPrintParam8.nDoubleSupplyYMotoChoose;
  // The configured signal counts from 1 and the switch number from 0, so signal 3 reads switch 2.
  // Values outside 1 to 10 mean that no signal is set and read as off.
  if (signal < 1 || signal > 10) return 0;
  int on = 0;
  POCGetInkPumpSwitch(static_cast<std::uint16_t>(signal - 1), &on);
  return on;
}

int CCorvanePoc::POCUpdataDoubleSupplyYMotoChoose() {
  // Reads and clears in one atomic step, so one update is reported once even if two threads ask.
  return m_bIsUpdatedDoubleSupplyYMotoChoose.exchange(0);
}

void CCorvanePoc::POCNotStopCarPrint(int nRow) {
  // Set on every machine type; the row flags below are kept for the rotary machine only.
  wJobWhiteRepeatPrintMode = stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL ? 1 : 0;
  if (stPocPrintParam.nSpecialPrinterType != kRotaryMachine) return;
  bool colour = false, white = false, varnish = false;
  int first = 2;
  // Rows count from 1. A row below 1 is mapped to the size of the list, so the range test below
  // catches it together with rows past the end, and both are treated as colour only.
  const std::size_t row = nRow >= 1 ? static_cast<std::size_t>(nRow - 1) : ppnLayerColors.size();
  if (bWhiteInkJob == 0 || row >= ppnLayerColors.size()) {
    colour = true;
  } else {
    const std::vector<std::int32_t>& layer = ppnLayerColors[row];
    for (std::size_t i = 0; i < layer.size(); ++i) {
      const std::int32_t e = layer[i];
      // Turns the entries into 1 white, 2 colour, 3 varnish and 0 unknown. A layer of 2, 1, 3 sets
      // all three flags and has white first.
      const int code = e == 1 ? 2 : (e == 2 || e == 4) ? 1 : (e == 3 || e == 5) ? 3 : 0;
      colour = colour || code == 2;
      white = white || code == 1;
      varnish = varnish || code == 3;
      // Only the first entry decides; if it is unknown, the default of 2, colour, stays.
      if (i == 0 && code != 0) first = code;
    }
  }
  m_bRowColorLayer.store(colour ? 1 : 0);
  m_bRowWhiteLayer.store(white ? 1 : 0);
  m_bRowVarnishLayer.store(varnish ? 1 : 0);
  m_nRowFirstLayer.store(first);
  // Takes over the end value of the row before, so it has to run before the next line overwrites
  // that. The first row starts from 0.
  m_nRowInkStackFrom.store(nRow <= 1 ? 0 : m_nRowInkStackTo.load());
  m_nRowInkStackTo.store(1);
}

int CCorvanePoc::POCGetWhiteType() {
  int code = 1000;
  // Without layer data the answer is 1, the same as for colour followed by white.
  if (ppnLayerColors.empty()) return 1;
  const std::vector<std::int32_t>& row = ppnLayerColors.front();
  const auto kind = [&](std::size_t i) {
    const std::int32_t e = row[i];
    // An unknown entry becomes '?', which matches none of the orders below, so the result stays
    // 1000.
    return e == 1 ? 'c' : (e == 2 || e == 4) ? 'w' : (e == 3 || e == 5) ? 'v' : '?';
  };
  std::string order;
  for (std::size_t i = 0; i < row.size(); ++i) order += kind(i);
  // The orders exclude each other, so the sequence of these tests does not matter. Entries 2 and 1
  // give "wc" and thus 0.
  if (order == "c") code = 3;
  if (order == "w") code = 2;
  if (order == "v") code = 6;
  if (order == "wc") code = 0;
  if (order == "cw") code = 1;
  if (order == "wcv") code = 4;
  if (order == "cwc") code = 5;
  return code;
}

void CCorvanePoc::POCTestPaterWidth() {
  if (!Connected()) return;
  const std::uint32_t s = POCGetPrinterStatus();
  if (s != PRINTER_STATUS_READY && s != PRINTER_STATUS_READY_AWAY && s != PRINTER_STATUS_MEASURING_WIDTH)
    return;
  // The status changes before the thread starts, so the thread already finds the measuring status
  // when it begins.
  POCSetPrinterStatus(PRINTER_STATUS_MEASURING_WIDTH);
  StartThreadEntry("DoThreadTestPaperWidth", &ThreadEntry<&CCorvanePoc::DoThreadTestPaperWidth>, nullptr);
}
