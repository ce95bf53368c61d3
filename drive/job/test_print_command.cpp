// The print command of the test-print action thread: one pass of a calibration or test pattern. Its
// frame is the normal print command's (pass parameters, start check, start signal, printing move,
// completion wait, progress, carriage return), at the test speed; its media step is computed for each
// pattern (test_action_rules.h) instead of taken from the record. A carriage that stops short of the
// pass without the board's end-of-print signal is moved on by what it lacks, and the board's column
// counter decides.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "common/log_client.h"
#include "drive/job/action_rules.h"
#include "drive/job/test_action_rules.h"
#include "drive/job/test_action_thread.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"

using namespace corvane::motion;
namespace action = corvane::action;
namespace testaction = corvane::testaction;

namespace {

std::uint32_t Length32(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFEll));
}

}  // namespace

CCorvanePoc::ActionStep CCorvanePoc::TestActionPrint(TestActionThread& t) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  __PARAMS_PASS_INFO& r = t.record;
  const int type = c.nSpecialPrinterType;
  const int printType = static_cast<int>(stTaskParam.ptdPrintType);
  PocLog(kLogGeneral, "DoThreadTestPrintActionProcess COMMAND_PRINT!");
  // 1, 2, 3.
  if (CDrumlinVirtual* board = LinkedBoard()) board->ResetPrintState();
  if (ActionStopped() || !ActionPause() || !TestWaitForData()) return ActionStep::kLeave;
  // 4.
  const __PRINT_PARAM param = PassPrintParam(r);
  const int speedSlot = action::SpeedSlot(c.wXPrintSpeedIndex);
  r.nDataStartOptic = static_cast<std::int32_t>(param.dwStartPosition);
  POCSetPrintingParam(param, t.channels.get());
  // 5, 6.
  POCWaitMotoStop(type == kRotaryMachine ? kMotorX : kMotorY, kShortWaitSeconds);
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  std::int32_t raster = 0;
  POCGetXRasterPosition(&raster);
  PocLog(kLogGeneral, "3小车当前光栅= %ld", static_cast<long>(raster));
  const bool towardEnd = r.wDirection == 1;
  if (Connected() && type != kRotaryMachine &&
      !action::CarriageBeforeStart(towardEnd, raster, r.nDataStartOptic)) {
    PocLog(kLogGeneral, "小车越过其实位置 = %ld", static_cast<long>(raster));
    t.code = pocerror::kPassStartPosition;
    return ActionStep::kLeave;
  }
  // 7, 8.
  if (c.bIsPrintEndAutoRunPaper != 0 && printType != 7) TestStepMove(t, false);
  if (c.bUVLightEnalbe != 0) {
    m_UVLightRangeManager.UV_CalcLightSwitchPosition(r, &c, 0, c.dbXMoveSpeed[speedSlot],
                                                     param.wXResolutionFactor, 0, 0, 0, 0);
    POCOpenUVLightChoose(param.wPrintDirection, static_cast<std::uint32_t>(r.nPrintColor));
  }
  // 9, 10.
  const __VERSION_MANAGER_PARAM& v = c.stVersionManagerParam;
  POCSetPrintDataAddress(static_cast<std::uint32_t>(r.dwBoardAddress),
                         static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.wBitsPerDot) *
                                                    v.wNozzlesPerRow * v.dwChannelCount * r.nFireLen / 8));
  POCStartPrintSignal(1, c.bIsPrintEndAutoRunPaper);
  const std::uint64_t t0 = platform::clock::TickCount64();
  // 11. The bidirection pattern prints at the job's speed, every other pattern at the test speed.
  const double speedMM = printType == 7 ? c.dbXMoveSpeed[speedSlot] : c.dbXMoveSpeedTest;
  const std::uint32_t speed = Speed32(POCXMMtoPulse(speedMM));
  if (type != kRotaryMachine) {
    const std::int64_t pulse = POCXOptictoPulse(raster);
    if (towardEnd) {
      const std::int64_t compensate = std::int64_t{r.nPrintOriginPulse} - pulse - t.runUpOrigin;
      std::int64_t from = r.nPrintOriginPulse;
      if (t.afterClean) {
        from = POCXMMtoPulse(c.uiFlashPoPosition);
        t.afterClean = false;
      }
      const std::int64_t run = r.nPrintEndPulse - from + compensate + t.runUpOrigin + t.runUpEnd;
      POCMotorXRunLen(0, Length32(run), speed, 0, 0);
      PocLog(kLogGeneral, "终点：nRunDir = %04X，speed = %08X,RunLength = %08X", 0u, speed, Length32(run));
    } else {
      const std::int64_t run = pulse - r.nPrintOriginPulse + t.runUpOrigin;
      POCMotorXRunLen(1, Length32(run), speed, 0, 0);
      PocLog(kLogGeneral, "原点：nRunDir = %04X,speed = %08X,RunLength = %08X", 1u, speed, Length32(run));
    }
  }
  // 12.
  const std::int64_t expected = action::ExpectedPassMs(r.nFireLen, POCGetPrintXDPI(), speedMM);
  if (expected == 0 && (POCGetPrintXDPI() == 0 || !(speedMM > 0)))
    PocLog(LOG_LEVEL_ERROR, "test pass %d: no expected pass time (X dpi %u, speed %.3f mm/s)", r.nPassIndex,
           static_cast<unsigned>(POCGetPrintXDPI()), speedMM);
  const auto elapsed = static_cast<std::int64_t>(platform::clock::TickCount64() - t0);
  if (expected > elapsed && Connected())
    platform::clock::Sleep(static_cast<std::uint32_t>(expected - elapsed));
  // 13, 14.
  if (const ActionStep s = TestCompletionWait(t, speed); s != ActionStep::kNext) return s;
  m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(std::max(r.nDataLength, 0)) + 16);
  // The board write holds back blocks near the ring's end only until the first pass has printed.
  m_bFirstPassPrinted.store(1);
  // 15.
  m_nPrintedPass.fetch_add(1);
  std::atomic_ref<std::int32_t>(stTaskParam.nPrintDoneNum).store(r.nDoneCopies);
  const int total = std::max(nTotalPasses.load(), 1);
  SetPrintProgress(static_cast<float>(r.nPassIndex) / static_cast<float>(total) * 100.0f);
  m_byPrintProgress.store(static_cast<std::uint8_t>(std::clamp(PrintProgress(), 0.0f, 255.0f)));
  // 16, 17.
  if (c.bIsPrintEndAutoRunPaper == 0 && printType != 7) TestStepMove(t, true);
  POCStartPrintSignal(0, 0);
  if (ActionStopped()) return ActionStep::kLeave;
  // 18.
  if (PrintProgress() < 100.0f) {
    if (t.autoClean && m_nPrintedPass.load() % std::max(t.cleanInterval, 1) == 0) {
      POCWaitMotoStop(kMotorX, kShortWaitSeconds);
      POCAutoCleanPrinting();
      t.afterClean = true;
    }
    if (type != kRotaryMachine && r.bOneDirection != 0) TestCarriageReturn(t);
  }
  // 19.
  if (CThornbyVirtual* stats = Statistics("StartPrintOutputStatistics"))
    stats->StartPrintOutputStatistics(m_nPrintedPass.load());
  return ActionStep::kNext;
}

// Step 3: until the write thread has sent this pass's block; false when the job ended meanwhile.
bool CCorvanePoc::TestWaitForData() {
  while (m_nPassesWritten.load(std::memory_order_acquire) <= m_nPrintedPass.load()) {
    if (ActionStopped() || !ActionPause()) return false;
    // Threads that feed the board and ended short of this pass never send it.
    if (m_bIsEndDataProcessThread.load() == 1 && m_bIsEndWriteDataThread.load() == 1 &&
        m_nPassesWritten.load(std::memory_order_acquire) <= m_nPrintedPass.load()) {
      PocLog(LOG_LEVEL_ERROR, "test print: the data of pass %d never came", m_nPrintedPass.load() + 1);
      POCCallBackCancelPrinting();
      return false;
    }
    platform::clock::Sleep(testaction::kDataWaitMs);
  }
  return true;
}

// Steps 13 and 14 with the short-run recovery: kNext when the pass counts as printed.
CCorvanePoc::ActionStep CCorvanePoc::TestCompletionWait(TestActionThread& t, std::uint32_t dwSpeed) {
  const __PARAMS_PASS_INFO& r = t.record;
  const int printed = m_nPrintedPass.load();
  auto columns = [&] {
    std::uint32_t n = 0;
    if (CDrumlinVirtual* board = LinkedBoard()) board->GetHeadReg4608(&n);
    return n;
  };
  if (stPocPrintParam.nSpecialPrinterType == kRotaryMachine) {
    // The counter alone ends the rotary pass; a cancel or a lost link ends the wait too.
    while (LinkedBoard() != nullptr && columns() < r.nFireLen) {
      if (ActionStopped()) return ActionStep::kLeave;
      platform::clock::Sleep(action::kCompletionPollMs);
    }
    return ActionStep::kNext;
  }
  // The final check once the board signals the pass's end, and R3 when its end signal never came:
  // the column counter decides.
  auto check = [&](const char* szLine) {
    if (LinkedBoard() == nullptr) return ActionStep::kNext;
    const std::uint32_t n = columns();
    PocLog(kLogGeneral, szLine, printed, static_cast<long>(r.nFireLen), static_cast<long>(n));
    if (n >= r.nFireLen) return ActionStep::kNext;
    t.code = pocerror::kPassDataUnexpected;
    return ActionStep::kLeave;
  };
  auto finalCheck = [&] { return check("打印运动PASS:%d,需要打印的列数 = %ld,实际的打印列数 = %ld"); };
  auto counterCheck = [&] {
    return check("打印运动PASS:%d,马达未停止,需要打印的列数 = %ld,实际的打印列数 = %ld");
  };
  const bool towardEnd = r.wDirection == 1;
  bool recovered = false;
  for (;;) {
    if (POCGetPrintEndSignal() == 1) return finalCheck();
    if (ActionStopped()) return ActionStep::kLeave;
    if (POCIsMotorStop(kMotorX) != 1) {
      platform::clock::Sleep(action::kCompletionPollMs);
      continue;
    }
    if (recovered || LinkedBoard() == nullptr) return counterCheck();
    // R1: what the carriage still lacks of the pass and the lamp margin.
    std::int32_t raster = 0;
    POCGetXRasterPosition(&raster);
    PocLog(kLogGeneral, "错误打印光栅 = %d", raster);
    std::int64_t m = byXDpiDivisor == 2 || byXDpiDivisor == 4 ? byXDpiDivisor : 1;
    if (POCHorCombinEnable() != 0) m *= std::max(nXPassCount, 1);
    const std::int64_t needed = std::int64_t{r.nFireLen} * m;
    const std::int64_t margin = POCXMMtoOptic(towardEnd ? dbUVLeftDistance : dbUVRightDistance);
    const std::int64_t gap = testaction::ShortRunGap(towardEnd, raster, r.nDataStartOptic, needed, margin);
    if (gap == 0) return counterCheck();
    // R2: on in the pass's direction by the gap, at the printing speed.
    platform::clock::Sleep(testaction::kRecoveryPollMs);
    POCMotorXRunLen(towardEnd ? 0 : 1, Length32(POCXOptictoPulse(static_cast<std::int32_t>(gap))), dwSpeed, 0,
                    0);
    recovered = true;
    platform::clock::Sleep(testaction::kRecoveryPollMs);
  }
}

// The media step before (steps 7) or after (step 16) the pass.
void CCorvanePoc::TestStepMove(TestActionThread& t, bool bAfter) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  if (PrintProgress() >= 100.0f || r.bYMove == 0) return;
  const bool rotary = c.nSpecialPrinterType == kRotaryMachine;
  testaction::StepInput in;
  in.machineType = c.nSpecialPrinterType;
  in.printType = static_cast<int>(stTaskParam.ptdPrintType);
  in.headType = c.stVersionManagerParam.wHeadType;
  in.passMode = stTaskParam.nPassMode;
  in.baseStep = t.baseStep;
  in.colours = c.wColorNumber;
  in.yBase = wNozzleDPI;
  in.groups = wHeadsPerColor;
  in.calibrationPasses = m_nCalibrationPassCount;
  in.fourHeadSelect = POCIsEpson4HeadSelect() != 0;
  in.printed = m_nPrintedPass.load();
  in.mediaDistance[0] = c.nHeadsYDistance1;
  in.mediaDistance[1] = c.nHeadsYDistance2;
  in.mediaDistance[2] = c.nHeadsYDistance3;
  std::copy_n(t.headYDistances, 3, in.headDistance);
  in.pixelCorrection = c.fPassStepOffset;
  in.pulseCorrection = c.nPassStepOffset;
  testaction::StepUnits u;
  u.xPixel = [this](double p) { return POCXPixeltoPulse(p); };
  u.yPixel = [this](double p) { return POCYPixeltoPulse(p); };
  u.pixel = rotary ? u.xPixel : u.yPixel;
  u.inchPulses = [this, rotary](double mm) {
    return rotary ? static_cast<double>(POCXMMtoPulse(mm)) : POCYMMtoPulse(mm, 1, 0);
  };
  const std::optional<double> y =
      bAfter ? testaction::StepAfterPass(in, u) : testaction::StepBeforePass(in, u);
  if (!y) {
    if (in.printType != 7)
      PocLog(LOG_LEVEL_ERROR, "test pass %d: no media step (pass count 0)", r.nPassIndex);
    return;
  }
  const auto length = static_cast<std::int64_t>(std::trunc(r.dbYOffsetPulse + *y));
  if (rotary)
    POCMotorXRunLen(0, Length32(length),
                    Speed32(POCXMMtoPulse(c.dbXMoveSpeed[action::SpeedSlot(c.wXPrintSpeedIndex)])), 0, 0);
  else
    POCMotorYRunLen(0, Length32(length), PrintYSpeed(), 0, 0, 0);
}

// Step 18.2: the carriage back for the next one-direction pass.
void CCorvanePoc::TestCarriageReturn(TestActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_PASS_INFO& r = t.record;
  POCWaitMotoStop(kMotorX, kShortWaitSeconds);
  const bool towardEnd = r.wDirection == 1;
  std::int64_t start = towardEnd ? r.nPrintEndPulse : r.nPrintOriginPulse;
  const bool afterClean = t.afterClean;
  if (afterClean) {
    start = POCXMMtoPulse(c.uiFlashPoPosition);
    t.afterClean = false;
  }
  const std::int64_t goal = towardEnd ? r.nRunOriginPulse : r.nRunEndPulse;
  const testaction::Return run = testaction::CarriageReturn(towardEnd, afterClean, start, goal,
                                                            std::int64_t{t.runUpOrigin} + t.runUpEnd);
  POCOpenUVLightChoose(static_cast<std::uint16_t>(run.direction), static_cast<std::uint32_t>(r.nPrintColor));
  POCMotorXRunLen(run.direction, Length32(run.length), Speed32(POCXMMtoPulse(c.dbXPrintReturnMoveSpeed)), 0,
                  0);
}
