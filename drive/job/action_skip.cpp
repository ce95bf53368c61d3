// The motion commands between passes: entering and leaving a long skip-blank (lamps off and on around
// the stretch), the small skip-blank (the media over a blank stretch, its odd steps evened out with
// the accumulator the pass advance shares) and the white-ink media return (after the white layer the
// media goes back to print the colour layer on top).
#include <algorithm>
#include <cmath>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/action_rules.h"
#include "drive/job/action_thread.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"

using namespace corvane::motion;
namespace action = corvane::action;

namespace {

// Limit handed to the wait on whichever axis crosses the blank stretch in ActionSmallJumpWhite.
constexpr std::uint32_t kSkipWaitSeconds = 200;
constexpr std::uint32_t kLayerSettleMs = 500;

// One configured side is enough. Both skip-blank commands ask this only when bUVLightEnalbe is 0,
// so one of the two ways of switching the lamps runs, or neither.
bool LampOutputs(const __POC_PRINT_PARAM& c) {
  return c.stSignalParam.nLeftUVLightSignal != 0 || c.stSignalParam.nRightUVLightSignal != 0;
}

}  // namespace

void CCorvanePoc::ActionInJumpWhite() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess COMMAND_IN_JUMPWHITE!");
  if (c.bUVLightEnalbe != 0)
    POCSetUVLightEnable(0, 0, 0);
  else if (LampOutputs(c))
    POCSetUVLightSignal(0);
}

void CCorvanePoc::ActionOutJumpWhite(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // The wait runs before the lamps come back on, and 0 skips it.
  if (c.dwJumpWhiteEndWaitTime != 0) platform::clock::Sleep(c.dwJumpWhiteEndWaitTime);
  PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess COMMAND_OUT_JUMPWHITE!");
  // The next print checks where the carriage stands, lamps or not.
  m_bJumpWhiteMoveXPending.store(1);
  if (c.bUVLightEnalbe != 0)
    POCSetUVLightEnable(1, 0, 0);
  else if (LampOutputs(c))
    POCSetUVLightSignal(1);
  // Skipped passes must count as printed here, or ActionSampleLead would still see them as lead:
  // with 14 passes written and a record of pass 12 the lead is 2.
  m_nPrintedPass.store(t.record.nPassIndex);
  const int total = std::max(nTotalPasses.load(), 1);
  SetPrintProgress(static_cast<float>(t.record.nPassIndex) / static_cast<float>(total) * 100.0f);
  // The clamp precedes the cast because a float outside the byte's range has no defined
  // conversion. Pass 30 of 120 gives 25; with a total of 0, taken as 1, it gives 3000 percent and
  // the byte holds 255.
  m_byPrintProgress.store(static_cast<std::uint8_t>(std::clamp(PrintProgress(), 0.0f, 255.0f)));
  PocLog(kLogGeneral, "动作处理,跳白出来的PASS=%d", t.record.nPassIndex);
}

// Leaves the loop on a stop or a failed pause; otherwise it starts one run and returns without
// waiting for its end, so a later command must wait for the axis itself.
CCorvanePoc::ActionStep CCorvanePoc::ActionSmallJumpWhite(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess COMMAND_SMALL_JUMPWHITE!");
  if (ActionStopped()) return ActionStep::kLeave;
  if (!ActionPause()) return ActionStep::kLeave;
  // The count stays signed, since a negative one reverses the run: -240 steps with media direction
  // 0 become direction 1, length 240.
  const auto steps = static_cast<std::int32_t>(EvenSteps(t.record.nYMovePulse, t.oddAccumulator));
  const action::MediaRun run = action::SignedMediaRun(steps, t.mediaDirection);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  // The rotary machine crosses the stretch with the X axis; on the others X only has to stand
  // still while Y moves the media.
  if (c.nSpecialPrinterType == kRotaryMachine) {
    POCWaitMotoStop(kMotorX, kSkipWaitSeconds);
    POCMotorXRunLen(run.direction, run.length, XSpeedAt(c.wYPrintSpeedIndex), 0, 0);
  } else {
    POCWaitMotoStop(kMotorY, kSkipWaitSeconds);
    POCMotorYRunLen(run.direction, run.length, PrintYSpeed(), 0, 0, 0);
  }
  // A negative length counts as 0, as the unsigned cast would turn -1 into a huge byte count.
  m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(std::max(t.record.nDataLength, 0)));
  return ActionStep::kNext;
}

// Takes one of three ways: the rotary X move, the back-print rewind by a computed length, or a run
// back to a stop and out again to the margin. When none applies the media stays put.
CCorvanePoc::ActionStep CCorvanePoc::ActionWhiteInkReturn(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const int type = c.nSpecialPrinterType;
  // ActionStart can leave Y turning endlessly on the rotary machine, so no stop of Y is awaited
  // there.
  if (type != kRotaryMachine) POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  if (c.bUVLightEnalbe != 0) POCSetUVLightEnable(0, 0, 0);
  PocLog(kLogGeneral, "DoThreadNormalPrintActionProcess COMMAND_WHITEINK_YMOTOBACK!");
  const double stencil = StencilOffsetMM();
  // The record's board address carries the back-print flag of the next layer run here.
  const bool back = t.record.dwBoardAddress == 1;
  // The job's white rows: R its lines, q its vertical interleave, H its band (the pass step rows), O its
  // first-pass shift.
  const std::int64_t R = dwJobLines, q = nYInterlaceCount, H = nPassStepRows;
  if (type == kRotaryMachine) {
    // The run length is the target minus the measured position, so the carriage must have come to
    // rest before it is read.
    POCWaitMotoStop(kMotorX, kShortWaitSeconds);
    platform::clock::Sleep(kLayerSettleMs);
    std::int32_t at = 0;
    POCGetCurXPositionPulse(&at);
    POCNotStopCarPrint(t.record.nPrintColor + 1);
    std::int64_t target = 0;
    if (back) {
      t.backPrint = 1;
      t.mediaDirection = 1;
      const double half = (stPrnImageInfo.dwYDpi == 180 || stPrnImageInfo.dwYDpi == 400) ? 0.5 : 0.0;
      // With 400 dpi, a step offset of 2, q = 4 and R = 1000 this is (0.5 + 2) * 4 + 1000 = 1010
      // rows, or 64.135 mm before the motor rate is applied.
      const double rows = (half + c.wStepOffsetBase) * static_cast<double>(std::max<std::int64_t>(q, 1)) +
                          static_cast<double>(R);
      const double dpi = std::max<double>(stPrnImageInfo.dwYDpi, 1);
      target = static_cast<std::int64_t>(std::trunc(rows / dpi * 25.4 * c.dbXMotorMMRate)) +
               POCXMMtoPulse(c.dbXMarginWidth + c.dbXMarginWidthOffset + c.dbYBackPrintMarginWidthOffset) -
               POCGetPassPositionOffset(0) - POCXMMtoPulse(POCXPixeltoMM(wFirstPassShift));
    } else {
      t.backPrint = 0;
      t.mediaDirection = 0;
      double mm = c.dbXMarginWidth + c.dbXMarginWidthOffset;
      if (bRotatePrint == 0) mm -= dbJobXAcceDistance + 5;
      // The pass position offset is added here but subtracted in the back-print branch; the
      // first-pass shift is subtracted in both.
      target = std::int64_t{POCXMMtoPulse(mm)} - POCXMMtoPulse(POCXPixeltoMM(wFirstPassShift)) +
               POCGetPassPositionOffset(0);
    }
    // From 15000 to a target of 12000, d is -3000: direction 1, length 3000.
    const std::int64_t d = target - at;
    POCMotorXRunLen(d < 0 ? 1 : 0, static_cast<std::uint32_t>(std::llabs(d)), XSpeedAt(c.wYPrintSpeedIndex),
                    0, 0);
    POC17MotorInkStackRun(m_nRowInkStackFrom.load(), m_nRowInkStackTo.load());
    POCWaitMotoStop(kMotorX, kLongWaitSeconds);
    platform::clock::Sleep(kLayerSettleMs);
    POCGetCurXPositionPulse(&at);
    POCWaitMotoStop(kMotorInkStack, kLongWaitSeconds);
    m_bJumpWhiteMoveXPending.store(1);
    return ActionStep::kNext;
  }
  if (back) {
    t.backPrint = 1;
    t.mediaDirection = 1;
    // A first-pass shift of 0 counts as no offset. R = 1000, q = 4, H = 60 leaves 250 % 60 = 10,
    // so the return is 120 - 10 = 110 rows, or 140 with a shift of 30; 180 or 400 dpi adds 2.
    const double L = action::WhiteReturnRows(R, q, H, wFirstPassShift != 0, wFirstPassShift,
                                             static_cast<int>(stPrnImageInfo.dwYDpi));
    const auto length = static_cast<std::uint32_t>(std::max(0.0, std::trunc(POCYPixeltoPulse(L))));
    POCMotorYRunLen(1, length, PrintYSpeed(), 0, 0, 0);
    PocLog(
        kLogMotor,
        "动作处理,当前回退，打印前的脉冲=%ld,打印结束的脉冲= %ld,实际走的脉冲=%ld,计算出来需要走的脉冲=%ld",
        0L, 0L, 0L, static_cast<long>(length));
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  } else if (c.bYMarginWidthShowEnable != 0 && bJobYMarginEnable != 0) {
    const std::uint32_t ready = Speed32(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    // Where this endless run comes to a stop is the zero from which the target below is measured.
    POCMotorYRunLen(1, kEndless, ready, 0, 0, 0);
    for (;;) {
      const MotorPoll p = PollMotor(kMotorY);
      if (p == MotorPoll::kStopped) break;
      if (p == MotorPoll::kLost) return ActionStep::kLeave;
      // Polling instead of one long wait lets a stop request end the run; the motor has to be
      // halted here because its run has no length of its own.
      if (StopRequested()) {
        POCStopMotor(kMotorY, 3);
        POCWaitMotoStop(kMotorY, kShortWaitSeconds);
        POCCallBackCancelPrinting();
        return ActionStep::kLeave;
      }
      platform::clock::Sleep(action::kLoopSleepMs);
    }
    const double base = std::trunc(POCYMMtoPulse(c.dbYMarginWidthOffset + dbJobYMargin + stencil, 1, 0));
    const double shift = std::trunc(POCYPixeltoPulse(wFirstPassShift));
    std::int64_t target = 0;
    // This record does not ask for back print, so the flag is the one left by the job start or an
    // earlier return. When set, R / q rows plus the step offset are added: 1000 / 4 + 2 = 252.
    if (t.backPrint != 0)
      target = static_cast<std::int64_t>(
          base + std::trunc(POCYPixeltoPulse(static_cast<double>((q > 0 ? R / q : R) + c.wStepOffsetBase))) -
          POCGetPassPositionOffset(0) - shift);
    else
      target = static_cast<std::int64_t>(base + POCGetPassPositionOffset(0) - shift);
    PocLog(kLogMotor, "动作处理,当前PASS数=%d,去定位位置脉冲= %ld", stTaskParam.nPassMode,
           static_cast<long>(target));
    // A negative target becomes a run of length 0, which leaves the media where the endless run
    // stopped.
    POCMotorYRunLen(0, static_cast<std::uint32_t>(std::max<std::int64_t>(target, 0)), ready, 0, 0, 0);
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  }
  m_bJumpWhiteMoveXPending.store(1);
  return ActionStep::kNext;
}
