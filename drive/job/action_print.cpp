// The print command: one pass. It waits until the board holds the pass's data, gives the board the
// pass parameters, checks that the carriage stands before the pass start, advances the media, sets
// the lamps, raises the start signal, drives the carriage through the pass, waits until the board has
// fired every column, and records the progress. The write-enable gate is open only while the data
// wait runs and while the carriage prints, so data for later passes streams then.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/action_rules.h"
#include "drive/job/action_thread.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"
#include "ui/services.h"

using namespace corvane::motion;
namespace action = corvane::action;

namespace {

// The word is a plain integer member that other code may read at the same time, so the store goes
// through atomic_ref. Concurrent accesses elsewhere must use atomic_ref too, or the language gives
// no guarantee.
void Gate(std::int32_t& word, int open) { std::atomic_ref<std::int32_t>(word).store(open); }

}  // namespace

// Pause handling of the print and small skip-blank commands: false when the job ended meanwhile.
bool CCorvanePoc::ActionPause() {
  if (POCGetPrinterStatus() != PRINTER_STATUS_PAUSED) return true;
  // The firing is paused first and the carriage is then given time to stop, so the status polling
  // starts with the machine at rest.
  POCPausePrint();
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  // A status that is neither printing nor an end state, such as still paused, just polls again.
  // There is no time limit here, so a paused job can wait as long as the operator likes.
  for (;;) {
    const std::uint32_t s = POCGetPrinterStatus();
    if (s == PRINTER_STATUS_PRINTING) {
      // A non-zero result means the print resumed. Zero is handled like a cancel, so the caller
      // leaves the job.
      if (POCResumePrint() != 0) return true;
      POCCallBackCancelPrinting();
      return false;
    }
    if (s == PRINTER_STATUS_ERROR_STOP || s == PRINTER_STATUS_CANCEL || s == PRINTER_STATUS_READY ||
        m_bIsExitSoft.load() != 0) {
      POCCallBackCancelPrinting();
      return false;
    }
    platform::clock::Sleep(action::kPausePollMs);
  }
}

// A pass's board parameters; toward the origin side the start is corrected by the bidirectional
// offset of the speed and resolution.
__PRINT_PARAM CCorvanePoc::PassPrintParam(const __PARAMS_PASS_INFO& r) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  __PRINT_PARAM param;
  param.dwPass = static_cast<std::uint32_t>(r.nPassIndex);
  param.wXResolutionFactor = POCGetHorCombinPrintXDPI();
  // The board's direction flag is the inverse of the record's: wDirection 0, toward the origin,
  // becomes 1, and wDirection 1, toward the end, becomes 0. Mixing the two up would correct the
  // wrong passes.
  param.wPrintDirection = r.wDirection == 0 ? 1 : 0;
  param.dwColumns = r.nFireLen;
  const int speedSlot = action::SpeedSlot(c.wXPrintSpeedIndex);
  // Resolution factors above 5 share row 5, which keeps the row index from running past that row.
  const int factorRow = std::min<int>(param.wXResolutionFactor, 5);
  // The correction has two parts, a base for the speed slot and an extra for the resolution row at
  // the same speed. A base of 12 with an extra of -3 gives 9.
  const int correction = c.nBiDirectionBase[speedSlot] + c.nBiDirection[factorRow][speedSlot];
  // The position travels as an unsigned word. ActionStartCheck casts it back to signed, so a start
  // below zero survives the round trip.
  param.dwStartPosition = static_cast<std::uint32_t>(
      action::CorrectedStart(r.nDataStartOptic, param.wPrintDirection == 1, c.nPrinterOriginPos, correction));
  return param;
}

// Runs one pass from t.record. kNext means the pass is finished, kLeave that the job stops, with
// t.code set where there is an error to report, and kAgain that the pass was broken off before its
// progress was stored. Type 18 branches off after the start signal and skips the later steps.
CCorvanePoc::ActionStep CCorvanePoc::ActionPrint(ActionThread& t) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  const int type = c.nSpecialPrinterType;
  // Both the machine type and the flag are needed. A type 17 machine with bRotatePrint at 0 takes
  // the ordinary branches, and those test the type again where it matters.
  const bool rotary = type == kRotaryMachine && bRotatePrint != 0;
  // 1, 2.
  PocLog(kLogGeneral, "动作处理,DoThreadNormalPrintActionProcess COMMAND_PRINT!");
  if (ActionStopped()) return ActionStep::kLeave;
  if (!ActionPause()) return ActionStep::kLeave;
  // 3. After a media return the carriage may stand on the wrong side of the pass.
  if (m_bJumpWhiteMoveXPending.load() != 0 || r.bContinuePass == 1)
    POCLastPassJumpWhiteMoveX(static_cast<std::uint16_t>(r.wDirection), r.nPrintOriginPulse, r.nPrintEndPulse,
                              t.runUpOrigin, t.runUpEnd, static_cast<std::uint32_t>(r.bContinuePass));
  // 4, 5. Once the first pass is printed, every wait here is the data path holding the carriage.
  const bool counted = m_bFirstPassPrinted.load() != 0;
  const int written = m_nPassesWritten.load(), printed = m_nPrintedPass.load();
  // Taken before the wait below, which would change the answer. With 5 passes written and 4
  // printed the data is on the board; with 4 and 4 it depends on the sub-block, so sub-block 0 is
  // there once one sub-block has been written.
  const bool onBoard = written > printed || (written == printed && r.nSubBlock < m_nSubBlockWritten.load());
  const bool inRing = m_PassDataPool.GetWriteDataCount() > m_PassDataPool.GetReadDataCount();
  if (counted) ActionSampleLead();
  const std::uint64_t waitFrom = platform::clock::TickCount64();
  if (POCWaitWriteDataToBoard(static_cast<std::uint32_t>(r.nPassIndex),
                              static_cast<std::uint32_t>(r.nSubBlock)) == 0)
    return ActionStep::kLeave;
  // A stall is counted if either the record or its data came late. The time is the record's wait
  // plus the data wait: 120 ms and 80 ms give 200 ms, but only 120 ms if the data was already on
  // the board. The flag tells whether the record was on time and the data was sitting in the ring.
  if (counted && (t.recordWaited || !onBoard))
    ActionCountDataWait(!t.recordWaited && inRing,
                        t.recordWaitMs + (onBoard ? 0 : platform::clock::TickCount64() - waitFrom));
  // Cleared once counted, so the next pass does not add this record's wait again.
  t.recordWaited = false;
  t.recordWaitMs = 0;
  if (CDrumlinVirtual* board = LinkedBoard()) board->ResetPrintState();
  // The gate stays closed while the parameters and the data address are set and the start signal
  // is raised. It opens again after the carriage move has been ordered.
  Gate(m_nWriteEnable, 0);
  // 6. The pass parameters, toward the origin side corrected by the bidirectional offset.
  const __PRINT_PARAM param = PassPrintParam(r);
  const int speedSlot = action::SpeedSlot(c.wXPrintSpeedIndex);
  POCSetPrintingParam(param, t.channels.get());
  // 7. The axes stand before the carriage moves.
  if (stTaskParam.ptdPrintType != PRINT_TYPE_NORMAL) {
    // For print types other than normal, the rotary machine waits for X and the other machines for
    // Y.
    POCWaitMotoStop(type == kRotaryMachine ? kMotorX : kMotorY, kShortWaitSeconds);
  } else if (type == kRotaryMachine) {
    // A rotary layer is left out because ActionRotaryStart does its own waiting for the axes.
    if (!rotary) POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  } else if (c.bIsPrintEndWaitMoveY != 0) {
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    // The three logged values are constant zeros, not measurements; the line only marks that the Y
    // wait has ended.
    PocLog(kLogGeneral, "动作处理,打印完成后Y实际：nRunDir = %04X,speed = %08X,RunLength = %08X", 0u, 0u, 0u);
  }
  // A handshake through m_nZHandOver: 1 is a request, this thread answers with 2 once Y has been
  // waited for, and then holds the pass until the value becomes 0. Nothing in this loop writes the
  // 0, so it must come from another thread. A lost connection also ends the wait.
  if (type == 12 && m_nZHandOver.load() == 1) {
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    m_nZHandOver.store(2);
    while (Connected() && m_nZHandOver.load() != 0) {
      if (StopRequested() || m_bIsExitSoft.load() != 0) {
        POCCallBackCancelPrinting();
        return ActionStep::kLeave;
      }
      platform::clock::Sleep(action::kLoopSleepMs);
    }
  }
  // 8, 9.
  if (!rotary) POCWaitMotoStop(kMotorX, kLongWaitSeconds);
  std::int32_t raster = 0;
  // A failed reading matters only on a connected machine. Offline, the pass goes on with the
  // raster at its initial 0.
  if (POCGetXRasterPosition(&raster) == 0 && Connected()) return ActionStep::kAgain;
  PocLog(kLogGeneral, "动作处理,打印前小车当前光栅= %ld", static_cast<long>(raster));
  // Checked before this pass's media advance, because a pass that is refused or repeated from here
  // must not have moved the media already.
  if (const ActionStep s = ActionStartCheck(t, param); s != ActionStep::kNext) return s;
  // 10, 11.
  if (c.bIsPrintEndAutoRunPaper != 0)
    POCPrintRunPaper(c.bIsPrintEndAutoRunPaper, t.baseStep, r.nYMovePulse, t.headYDistances, r.bYMove,
                     r.dbYOffsetPulse, &t.oddAccumulator, static_cast<int>(t.mediaDirection));
  if (c.bUVLightEnalbe != 0) {
    // The switch positions are calculated for this pass's speed and resolution before the lamps
    // are chosen.
    m_UVLightRangeManager.UV_CalcLightSwitchPosition(r, &c, 0, c.dbXMoveSpeed[speedSlot],
                                                     param.wXResolutionFactor, 0, 0, 0, 0);
    POCOpenUVLightChoose(static_cast<std::uint16_t>(r.wDirection), static_cast<std::uint32_t>(r.nPrintColor));
  }
  // 12. The pass's data on the board.
  const __VERSION_MANAGER_PARAM& v = c.stVersionManagerParam;
  // Bytes in the pass: bits per dot × nozzles per row × channels × columns / 8. With 2, 400, 8 and
  // 10000 that is 64,000,000 bits, or 8,000,000 bytes. The product is formed in 64 bits because a
  // long pass can exceed 32 bits before the division. Type 18 and rotary layers get the largest
  // 32-bit value, as their printing is not bounded by one pass length.
  const std::uint32_t length =
      (type == kDirectionMachine || rotary)
          ? 0xFFFFFFFFu
          : static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.wBitsPerDot) * v.wNozzlesPerRow *
                                       v.dwChannelCount * r.nFireLen / 8);
  POCSetPrintDataAddress(static_cast<std::uint32_t>(r.dwBoardAddress), length);
  std::uint32_t address = 0;
  // Read back from the board only for the log.
  POCGetPrintDataAddress(&address);
  PocLog(kLogGeneral, "动作处理,打印起始地址:%ld", static_cast<long>(address));
  // 13.
  if (rotary) ActionRotaryStart(t);
  // 14, 15.
  POCStartPrintSignal(1, c.bIsPrintEndAutoRunPaper);
  PocLog(kLogGeneral, "动作处理,打印中，设置打印开始信号！");
  // The expected pass time is measured from the start signal, so the time spent ordering the
  // carriage move counts toward it.
  const std::uint64_t t0 = platform::clock::TickCount64();
  if (ActionRunAgain()) return ActionStep::kAgain;
  // ActionType18Pass lowers the start signal itself when it completes, because the steps below do
  // not run for this type.
  if (type == kDirectionMachine) return ActionType18Pass(t);
  // 16, 17.
  double speedMM = 0;
  // speedMM receives the speed after the limit. On the rotary machine it stays 0, since the move
  // function returns without setting it.
  if (const ActionStep s = ActionPrintingMove(t, speedMM); s != ActionStep::kNext) return s;
  // Opened only after the move was ordered, so data for later passes can stream while the carriage
  // prints.
  Gate(m_nWriteEnable, 1);
  // 18. The pass takes at least its expected time.
  const std::int64_t expected = action::ExpectedPassMs(r.nFireLen, POCGetPrintXDPI(), speedMM);
  // Only the remainder is slept: 900 ms expected with 150 ms gone leaves 750 ms. Offline there is
  // no sleep.
  const auto elapsed = static_cast<std::int64_t>(platform::clock::TickCount64() - t0);
  if (expected > elapsed && Connected())
    platform::clock::Sleep(static_cast<std::uint32_t>(expected - elapsed));
  // 19, 20, 21.
  if (const ActionStep s = rotary ? ActionRotaryCompletionWait(t) : ActionCompletionWait(t);
      s != ActionStep::kNext)
    return s;
  // Set only after a completed pass, so the first pass's start-up waits are not counted as data
  // stalls.
  m_bFirstPassPrinted.store(1);
  if (const ActionStep s = ActionOpticalCheck(t); s != ActionStep::kNext) return s;
  // 22. Progress.
  m_nPrintedPass.store(r.nPassIndex);
  PocLog(kLogGeneral, "动作处理,当前打印完成的PASS数%d,需要打印的列数 = %ld", r.nPassIndex,
         static_cast<long>(r.nFireLen));
  if (!rotary) {
    // At least 1, so the division is defined before a total is known. Pass 3 of 12 gives 25
    // percent. Rotary layers skip this because their completion wait sets the progress itself.
    const int total = std::max(nTotalPasses.load(), 1);
    SetPrintProgress(static_cast<float>(r.nPassIndex) / static_cast<float>(total) * 100.0f);
  }
  std::atomic_ref<std::int32_t>(stTaskParam.nPrintDoneNum).store(r.nDoneCopies);
  // Clamped before the cast, because converting a float outside the range of the target integer is
  // undefined.
  m_byPrintProgress.store(static_cast<std::uint8_t>(std::clamp(PrintProgress(), 0.0f, 255.0f)));
  // 23, 24.
  if (!rotary && c.bIsPrintEndAutoRunPaper == 0)
    POCPrintRunPaper(0, t.baseStep, r.nYMovePulse, t.headYDistances, r.bYMove, r.dbYOffsetPulse,
                     &t.oddAccumulator, static_cast<int>(t.mediaDirection));
  // Called only after the pass has been fired and checked and its media advance ordered, so an
  // unfinished pass is not reported as done.
  POCWritePowerFailureRecoveryPrintingPrintInformation(r.nPassIndex, PRINTER_STATUS_PRINTING, 0);
  POCStartPrintSignal(0, 0);
  PocLog(kLogGeneral, "动作处理,打印中，设置打印结束信号！");
  Gate(m_nWriteEnable, 0);
  // 25, 26.
  if (ActionStopped()) return ActionStep::kLeave;
  // At 100 percent there is no further pass to prepare for, so neither cleaning nor the carriage
  // return runs.
  if (PrintProgress() < 100.0f) {
    // The counter has not yet been raised for this pass. With an interval of 5, cleaning runs when
    // the counter reads 0, 5, 10 and so on. When autoClean is set, cleanInterval must not be 0, as
    // it is the divisor.
    if (t.autoClean && c.nCleaningPrintIntervalMode == 0 && t.passCounter % t.cleanInterval == 0) {
      POCWaitMotoStop(kMotorX, kShortWaitSeconds);
      POCAutoCleanPrinting();
    }
    if (type != kRotaryMachine && r.bOneDirection != 0) ActionReturn(t);
  }
  // 27.
  ++t.passCounter;
  if (type == kRotaryMachine) m_nType17PassCounter.store(t.passCounter);
  if (CThornbyVirtual* stats = Statistics("StartPrintOutputStatistics"))
    stats->StartPrintOutputStatistics(m_nPrintedPass.load());
  // Looked at after the pass has been counted, so a media axis stopped by its limit switch ends
  // the job without losing the record of the printed pass.
  if (POCIsMotorStopForLimit(kMotorY) == 1) {
    t.code = pocerror::kLimitSwitch;
    return ActionStep::kLeave;
  }
  return ActionStep::kNext;
}

// Machine type 18 prints while the media runs without end, until the board has fired the job's columns.
CCorvanePoc::ActionStep CCorvanePoc::ActionType18Pass(ActionThread& t) {
  if (Connected()) {
    // The media motor replaces the carriage move on this type. A non-zero result becomes the job's
    // error code.
    const int result = POCMotorYRunLen(t.mediaDirection, kEndless, PrintYSpeed(), 0, 0, 0);
    if (result != 0) {
      t.code = static_cast<std::uint32_t>(result);
      return ActionStep::kLeave;
    }
  }
  // Read once before the loop, so a later change to the job's column count does not affect this
  // run.
  const std::uint32_t total = m_dwJobPrintColumn.load();
  for (;;) {
    std::uint32_t columns = 0;
    CDrumlinVirtual* board = LinkedBoard();
    if (board != nullptr) board->GetHeadReg4608(&columns);
    // Without a board there is no column count to wait for, so the job counts as complete at once.
    // A total of 0 also finishes on the first reading.
    if (board == nullptr || columns >= total) {
      PocLog(kLogGeneral, "动作处理,OnePass当前打印列数%ld,需要打印的列数%d", static_cast<long>(columns),
             static_cast<int>(total));
      // The media is brought to a stop before the start signal drops.
      POCStopMotor(kMotorY, 3);
      POCWaitMotoStop(kMotorY, kShortWaitSeconds);
      POCStartPrintSignal(0, 0);
      return ActionStep::kNext;
    }
    SetPrintProgress(static_cast<float>(columns) / static_cast<float>(std::max<std::uint32_t>(total, 1)) *
                     100.0f);
    // Ready is treated like a stop request: the job was ended elsewhere, so the loop must not keep
    // waiting for columns.
    if (StopRequested() || POCGetPrinterStatus() == PRINTER_STATUS_READY || m_bIsExitSoft.load() != 0) {
      POCCallBackCancelPrinting();
      PocLog(kLogGeneral, "动作处理,OnePass取消打印");
      return ActionStep::kLeave;
    }
    platform::clock::Sleep(action::kPausePollMs);
  }
}

// The rotary layer starts: the object turns without end and the board starts firing when the carriage
// reaches the layer's start raster; the carriage creeps along the axis by one pass step per turn.
void CCorvanePoc::ActionRotaryStart(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  // For this print type no motor is started here; the carriage only has to stand still and settle.
  if (job.ptdPrintType == PTD_CIRCUMFERENCE) {
    POCWaitMotoStop(kMotorX, kShortWaitSeconds);
    platform::clock::Sleep(action::kRotarySettleMs);
    return;
  }
  // Any turn left from an earlier layer is ended and both axes are waited for, so the X position
  // read below is that of a standing carriage.
  if (CDrumlinVirtual* board = LinkedBoard()) board->MotorYStop2();
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  std::int32_t at = 0;
  POCGetCurXPositionPulse(&at);
  PocLog(kLogGeneral, "打印前X脉冲值%ld", static_cast<long>(at));
  // Used as a divisor, so it is at least 1.
  const int passMode = std::max(job.nPassMode, 1);
  // The advance per turn, in pixels. A base step of 1200 in 4 passes gives 300; a first-pass shift
  // of 80 takes off 80 / 4 = 20 and leaves 280.
  double step = static_cast<double>(t.baseStep) / passMode;
  if (job.ptdPrintType == PRINT_TYPE_NORMAL && wFirstPassShift != 0)
    step -= static_cast<double>(wFirstPassShift) / passMode;
  // The offset tables are used for modes 0 to 32 only; other modes get no offset.
  const bool indexed = job.nPassMode >= 0 && job.nPassMode < 33;
  // The two offsets have different units: fPassStepOffset is added in pixels before the
  // conversion, nPassStepOffset in pulses after it.
  const double stepPulses =
      POCXOptictoPulse(POCXPixeltoOptic(step + (indexed ? c.fPassStepOffset[job.nPassMode] : 0))) +
      (indexed ? c.nPassStepOffset[job.nPassMode] : 0);
  const double stepMM = POCXPulsetoMM(static_cast<std::int32_t>(stepPulses));
  const double turnSpeed = c.dbYMoveSpeed[action::SpeedSlot(c.wXPrintSpeedIndex)];
  // m_nTurnAroundNumber: the turns per band the width check chose.
  const double axial =
      action::RotaryStepSpeed(stepMM, c.stSignalPrintParam17.dbObjectDiameter, m_nTurnAroundMode, turnSpeed);
  const double startMM = c.dbXMarginWidth + c.dbXMarginWidthOffset +
                         POCXPulsetoMM(POCGetPassPositionOffset(0)) - POCXPixeltoMM(wFirstPassShift);
  // Held at 0 or above because the board takes an unsigned position; a negative start would turn
  // into a huge one.
  POCSetTurnAroundPrintStartPosition17(static_cast<std::uint32_t>(std::max(POCXMMtoOptic(startMM), 0)));
  // The start raster is set and enabled before either motor runs. Otherwise the carriage could
  // pass the start before the board was watching for it.
  POCMotoYUseXRasterStart17();
  POCMotorYRunLen(0, kEndless, Speed32(POCYMMtoPulse(turnSpeed, 1, 0)), 0, 0, 0);
  // The layer repeat count: the white-ink repeat of the job.
  const std::int64_t run = action::RotaryRunPulses(POCXMMtoPulse(dbJobXAcceDistance + 5), nTotalPasses.load(),
                                                   job.wWhiteInkRepeatCount, stepPulses);
  // A negative run becomes 0, and the upper bound stops a long one from wrapping around in the
  // 32-bit length.
  POCMotorXRunLen(0, static_cast<std::uint32_t>(std::clamp<std::int64_t>(run, 0, 0xFFFFFFFEll)),
                  Speed32(POCXMMtoPulse(axial)), 0, 0);
}

// Waits until the board has fired the rotary layer's columns: complete within the columns sent,
// failed (10007) when the carriage stopped first outside them.
CCorvanePoc::ActionStep CCorvanePoc::ActionRotaryCompletionWait(ActionThread& t) {
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const bool circumference = job.ptdPrintType == PTD_CIRCUMFERENCE;
  const int repeat = std::max<int>(job.wWhiteInkRepeatCount, 1);
  // The shared successful end of a layer: it logs the counts and raises the layer number once,
  // whichever branch detected completion.
  const auto done = [&](std::uint32_t fired, std::uint32_t all, std::uint32_t sent) {
    PocLog(
        kLogGeneral,
        "动作处理,转圈打印完成 dwCurrentColumn=%ld,m_dwAllPassPrintColumn=%ld,dwCurWriteHardBoardColumn=%ld",
        static_cast<long>(fired), static_cast<long>(all), static_cast<long>(sent));
    m_nTurnAroundLayer.fetch_add(1);
    return ActionStep::kNext;
  };
  for (;;) {
    const std::uint32_t all = m_dwAllPassPrintColumn.load();
    const std::uint32_t sent = m_dwRotatePositionsSent.load();
    const float whole = static_cast<float>(std::max<std::uint32_t>(all, 1));
    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr) {
      // With no board nothing reports fired columns, so the columns sent stand in for them and
      // decide completion.
      SetPrintProgress(static_cast<float>(sent) / (repeat == 1 ? whole : whole * static_cast<float>(repeat)) *
                       100.0f);
      if (all <= sent) return done(sent, all, sent);
    } else {
      std::uint32_t fired = 0;
      std::uint16_t main6 = 0, head = 0;
      board->GetHeadReg4608(&fired);
      // The two registers are read for the progress log and play no part in the decision.
      POCReadMainBoardRegister(6, &main6);
      POCReadHeadBoardRegister(0x1208, &head);
      SetPrintProgress(static_cast<float>(fired) / whole * 100.0f);
      const bool printed = action::RotaryLayerPrinted(all, fired, sent);
      // A circumference print does not depend on an axial carriage run, so the columns alone end
      // it. The other types also need the carriage to have stopped, and are judged only then.
      if (circumference && printed) return done(fired, all, sent);
      if (!circumference && POCIsMotorStop(kMotorX) == 1) {
        if (printed) return done(fired, all, sent);
        PocLog(kLogGeneral,
               "动作处理,转圈打印未完成 "
               "dwCurrentColumn=%ld,m_dwAllPassPrintColumn=%ld,dwCurWriteHardBoardColumn=%ld",
               static_cast<long>(fired), static_cast<long>(all), static_cast<long>(sent));
        t.code = pocerror::kPassDataUnexpected;
        return ActionStep::kLeave;
      }
      PocLog(
          kLogGeneral,
          "动作处理,转圈打印中 dwCurrentColumn=%ld,m_dwAllPassPrintColumn=%ld,dwCurWriteHardBoardColumn=%ld,"
          "wMainBoardRegister6Value=%04X,wH%04X",
          static_cast<long>(fired), static_cast<long>(all), static_cast<long>(sent), main6, head);
    }
    // On a cancel the carriage is stopped and waited for before the cancel is reported.
    if (StopRequested() || POCGetPrinterStatus() == PRINTER_STATUS_READY || m_bIsExitSoft.load() != 0) {
      POCStopMotor(kMotorX, 0);
      POCWaitMotoStop(kMotorX, kShortWaitSeconds);
      POCCallBackCancelPrinting();
      return ActionStep::kLeave;
    }
    platform::clock::Sleep(action::kRotaryPollMs);
  }
}

// The carriage must stand before the pass start (not on types 17 and 18, only while connected).
CCorvanePoc::ActionStep CCorvanePoc::ActionStartCheck(ActionThread& t, const __PRINT_PARAM& param) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  const int type = c.nSpecialPrinterType;
  if (type == kRotaryMachine || type == kDirectionMachine || !Connected()) return ActionStep::kNext;
  const bool towardEnd = r.wDirection == 1;
  // Back to signed, so that it compares correctly with a raster that may be negative.
  const auto start = static_cast<std::int32_t>(param.dwStartPosition);
  std::int32_t raster = 0;
  // A carriage on the wrong side gets several readings, with a wait and a short sleep between
  // them, because it may still be settling. The last reading fails without another sleep.
  for (int reading = 1;; ++reading) {
    // A failed reading repeats the pass while the machine is connected; if the connection has
    // gone, the check no longer applies.
    if (POCGetXRasterPosition(&raster) == 0) return Connected() ? ActionStep::kAgain : ActionStep::kNext;
    if (action::CarriageBeforeStart(towardEnd, raster, start)) return ActionStep::kNext;
    if (reading >= action::kStartCheckReadings) break;
    POCWaitMotoStop(kMotorX, kLongWaitSeconds);
    platform::clock::Sleep(action::kStartCheckSleepMs);
  }
  // In this USB state the bad position is not reported as an error, and the pass is tried again.
  if (m_nUSBStatus.load() == 2) return ActionStep::kAgain;
  if (towardEnd)
    PocLog(kLogGeneral, "动作处理,向终点打印,小车越过其实位置 = %ld,打印起始光栅 = %d,原点边界光栅光栅 = %d",
           static_cast<long>(raster), start, POCXPulsetoOptic(r.nPrintOriginPulse));
  else
    PocLog(kLogGeneral, "动作处理,向原点打印,小车越过其实位置 = %ld,打印起始光栅 = %d,终点边界光栅光栅 = %d",
           static_cast<long>(raster), start, POCXPulsetoOptic(r.nPrintEndPulse));
  POCReadAllRegister();
  t.code = pocerror::kPassStartPosition;
  return ActionStep::kLeave;
}

// The printing move through the pass and both run-ups, at the print speed within its limit.
CCorvanePoc::ActionStep CCorvanePoc::ActionPrintingMove(ActionThread& t, double& dbSpeedMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  const int type = c.nSpecialPrinterType;
  // Returns before dbSpeedMM is written, so the caller must initialise it. These types move their
  // axes elsewhere.
  if (type == kRotaryMachine || type == kDirectionMachine) return ActionStep::kNext;
  std::int32_t raster = 0;
  POCGetXRasterPosition(&raster);
  const bool towardEnd = r.wDirection == 1;
  // The run is calculated from where the carriage stands now, so a stop slightly off the expected
  // place changes the length of the run and not its end.
  const action::XRun run = action::PrintingRun(towardEnd, POCXOptictoPulse(raster), r.nPrintOriginPulse,
                                               r.nPrintEndPulse, t.runUpOrigin, t.runUpEnd);
  double speedMM = c.dbXMoveSpeed[action::SpeedSlot(c.wXPrintSpeedIndex)];
  // The limit may lower the speed through the pointer. Its state lives in t and is carried from
  // pass to pass.
  POCReadPrintSpeedLimit(&t.speedLimitState, &speedMM, POCGetHorCombinPrintXDPI());
  // Handed out after the limit, so the expected pass time matches the speed actually ordered.
  dbSpeedMM = speedMM;
  const std::uint32_t dwSpeed = Speed32(POCXMMtoPulse(speedMM));
  const auto length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(run.length, 0, 0xFFFFFFFEll));
  const int result = POCMotorXRunLen(run.direction, length, dwSpeed, 0, 0);
  PocLog(kLogGeneral,
         towardEnd
             ? "动作处理,终点X：nRunDir = %04X，speed = %08X,RunLength = %08X,lXCompensate = %08X nEndPos = "
               "%08X,nOriginPos = %08X"
             : "动作处理,原点X：nRunDir = %04X,speed = %08X,RunLength = %08X,lXCompensate = %08X nEndPos = "
               "%08X,nOriginPos = %08X",
         run.direction, dwSpeed, length, static_cast<std::uint32_t>(run.compensate),
         static_cast<std::uint32_t>(r.nPrintEndPulse), static_cast<std::uint32_t>(r.nPrintOriginPulse));
  // A non-zero motor result alone does not fail the pass. Unless ActionRunAgain asks for a repeat,
  // the completion wait decides.
  if (result != 0 && ActionRunAgain()) return ActionStep::kAgain;
  return ActionStep::kNext;
}

// Waits until the board has fired the pass's columns, or the carriage has covered them.
CCorvanePoc::ActionStep CCorvanePoc::ActionCompletionWait(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  const bool type17 = c.nSpecialPrinterType == kRotaryMachine;
  // Counts the pass's data once on each successful exit, with a fixed 16 bytes added: 4096 becomes
  // 4112. A negative length counts as 0.
  const auto printed = [&] {
    m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(std::max(r.nDataLength, 0)) + 16);
  };
  action::CompletionTally tally;
  if (type17) tally.allowed = 300;
  for (;;) {
    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr) {
      printed();
      return ActionStep::kNext;
    }
    std::uint32_t columns = 0;
    board->GetHeadReg4608(&columns);
    if (columns >= r.nFireLen) {
      printed();
      PocLog(kLogGeneral, "动作处理,退出,打印足够列数dwCurrentColumn=%ld,nFireLen=%ld",
             static_cast<long>(columns), static_cast<long>(r.nFireLen));
      return ActionStep::kNext;
    }
    // On this machine type the tally is only logged. The wait ends through the column count, an
    // anti-collision error or a stopped job.
    if (type17) {
      tally.allowed = 300;
      ++tally.stopped;
      PocLog(kLogGeneral,
             "动作处理,未打印足够列数dwCurrentColumn=%ld,nFireLen=%ld,nMotoStopNumMax=%d,nMotoStopNum = %d",
             static_cast<long>(columns), static_cast<long>(r.nFireLen), tally.allowed, tally.stopped);
      if (board->GetAntiCollisionStatus() != 0) {
        PocLog(kLogGeneral, "动作处理,防撞错误!");
        POCReadAllRegister();
        // The lamps are switched off before leaving, since the carriage may stand still over the
        // media after a collision.
        if (c.bUVLightEnalbe != 0) POCSetUVLightEnable(0, 0, 0);
        POCSetUVLightEnable17(0);
        t.code = pocerror::kMotorRun;
        return ActionStep::kLeave;
      }
    } else if (tally.Reading(columns, POCIsMotorStop(kMotorX) == 1)) {
      std::int32_t raster = 0;
      POCGetXRasterPosition(&raster);
      PocLog(kLogGeneral, "动作处理,错误打印光栅 = %d", raster);
      const bool towardEnd = r.wDirection == 1;
      std::int64_t multiplier = std::max<int>(byXDpiDivisor, 1);
      if (POCHorCombinEnable() != 0) multiplier *= std::max(nXPassCount, 1);
      // The travel the columns need, in raster units. 5000 columns with divisor 2 and 3 combined X
      // passes need 30000; from a start of 1000 the target is 31000 toward the end and -29000
      // toward the origin.
      const std::int64_t needed = static_cast<std::int64_t>(r.nFireLen) * multiplier;
      const std::int64_t margin = POCXMMtoOptic(towardEnd ? dbUVLeftDistance : dbUVRightDistance);
      if (!action::TravelCovered(towardEnd, raster, r.nDataStartOptic, needed, margin)) {
        POCReadAllRegister();
        PocLog(kLogGeneral,
               "动作处理,未打印足够列数dwCurrentColumn=%ld,nFireLen=%ld,nMotoStopNumMax=%d,nMotoStopNum = %d",
               static_cast<long>(columns), static_cast<long>(r.nFireLen), tally.allowed, tally.stopped);
        t.code = pocerror::kPassDataUnexpected;
        return ActionStep::kLeave;
      }
      PocLog(kLogGeneral, "动作处理,未打印足够列数，但光栅满足条件,打印方向%d,当前光栅%ld,需要的光栅%d",
             r.wDirection, static_cast<long>(raster),
             static_cast<int>(r.nDataStartOptic + (towardEnd ? needed : -needed)));
      // The carriage covered the distance, so the pass is accepted although the board reported too
      // few columns.
      printed();
      return ActionStep::kNext;
    }
    // The rotary machine's wait watches the status too: a cancel or a silent board would hold it for
    // ever otherwise.
    if (ActionStopped()) return ActionStep::kLeave;
    platform::clock::Sleep(action::kCompletionPollMs);
  }
}

// Network-port boards: the pass's length and sum must agree between the main board and the fibre link.
CCorvanePoc::ActionStep CCorvanePoc::ActionOpticalCheck(ActionThread& t) {
  // Other connection types have no such comparison and pass straight through, as does a machine
  // without a board.
  if (stPocPrintParam.nCommunicationType != 1) return ActionStep::kNext;
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return ActionStep::kNext;
  std::uint32_t ddrLength = 0, ddrSum = 0, opticLength = 0, opticSum = 0;
  board->GetDdrDataLen(&ddrLength);
  board->GetDdrDataCRC(&ddrSum);
  board->GetFiberOpticDataLen(&opticLength);
  board->GetFiberOpticDataCRC(&opticSum);
  // The length is compared before the sum, because data of different length would normally differ
  // in sum too and the length error says more.
  if (ddrLength != opticLength) {
    PocLog(kLogGeneral, "动作处理,打印数据长度出错！dwDdrDataLen=%ld,dwFiberOpticDataLen=%ld",
           static_cast<long>(ddrLength), static_cast<long>(opticLength));
    ui::MessageBox("打印数据长度出错！");
    t.code = pocerror::kStoredPassLength;
    return ActionStep::kLeave;
  }
  if (ddrSum != opticSum) {
    PocLog(kLogGeneral, "动作处理,打印数据CRC出错！GetDdrDataCRC=%d,dwFiberOpticDataCRC = %d",
           static_cast<int>(ddrSum), static_cast<int>(opticSum));
    ui::MessageBox("打印数据CRC出错！");
    t.code = pocerror::kStoredPassChecksum;
    return ActionStep::kLeave;
  }
  return ActionStep::kNext;
}

// The carriage return after a one-direction pass.
void CCorvanePoc::ActionReturn(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  // The printing move must have ended before the return is ordered on the same motor.
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  const bool towardEnd = r.wDirection == 1;
  const action::XRun run = action::ReturnRun(towardEnd, r.nPrintOriginPulse, r.nPrintEndPulse,
                                             r.nRunOriginPulse, r.nRunEndPulse, t.runUpOrigin, t.runUpEnd);
  if (c.bUVLightEnalbe != 0) {
    m_UVLightRangeManager.UV_CalcLightSwitchPositionReTurn(r, &c, 0, c.dbXPrintReturnMoveSpeed,
                                                           POCGetHorCombinPrintXDPI(), 0, 0, 0, 0);
    // The lamp choice takes the record's sense of direction, where 1 is toward the end, while the
    // motor's is the opposite, so the motor direction is inverted here.
    POCOpenUVLightChoose(static_cast<std::uint16_t>(run.direction == 0 ? 1 : 0),
                         static_cast<std::uint32_t>(r.nPrintColor));
  }
  const std::uint32_t speed = Speed32(POCXMMtoPulse(c.dbXPrintReturnMoveSpeed));
  const auto length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(run.length, 0, 0xFFFFFFFEll));
  // The return is only started here. The next pass waits for the X motor before it reads the
  // raster and checks its start.
  POCMotorXRunLen(run.direction, length, speed, 0, 0);
  PocLog(kLogGeneral, "动作处理,回车：nRunDir = %04X,speed = %08X,RunLength = %08X", run.direction, speed,
         length);
}
