// Motor calibration for the settings pages: move an axis by a nominal distance, take the operator's
// measurement of how far it went and turn the two into a new gear rate; the carriage's automatic
// variant measures on its own grating; the media's far-limit run measures its largest travel. All run
// on the caller's thread and only from the ready state, so no job or other move runs meanwhile.
// The accounts are in preprint_rules.h.
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/motion/preprint_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kSettleMs = 1000;
// The waits after the operator's X and Y moves take this limit, about 16.7 minutes, because a long
// nominal distance at jog speed can outlast the short wait used elsewhere.
constexpr std::uint32_t kLongMoveSeconds = 1000;
constexpr std::uint32_t kHomingPollMs = 50;

}  // namespace

// A wait or run result: 0 goes on; anything else is posted and ends the operation.
bool CCorvanePoc::CalibrationRun(int nResult) {
  if (nResult == 0) return true;
  // The code goes to the last error, so an operation that ends here only has to return 0.
  POCSetLastError(static_cast<std::uint32_t>(nResult));
  return false;
}

// Called before a run is loaded, so that the new run does not meet a motor still moving. On false
// the wait's code has already been posted.
bool CCorvanePoc::CalibrationWait(std::uint32_t dwMotor) {
  return CalibrationRun(POCWaitMotoStop(dwMotor, kShortWaitSeconds));
}

// The heads out of the carriage's way: the ink stack lowered, the height axis raised.
void CCorvanePoc::CalibrationPrepareCarriage() {
  // Each move is waited out before the next starts. The results are not looked at, so the caller
  // goes on to its carriage run whatever they are.
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nInkStackType != 0) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kShortWaitSeconds);
  }
  if (c.nLiftingMode == 1) {
    POCMotorZRunLen(0, PulsesOf(c.dbMaxDistanceOfZMove * c.dbZMotorGearRate), 0, 0, 0, 0);
    POCWaitMotoStop(kMotorZ, kShortWaitSeconds);
  }
}

// The new rate is commanded pulses per grating count: 20000 pulses that take the grating from 1000
// to 11000 give 20000 / 10000 = 2.0. A result of 1 means the move was made and read, not that the
// rate changed.
int CCorvanePoc::POCXMotorCalibration(int nPulses, double* pdbRate) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (POCGetPrinterStatus() != PRINTER_STATUS_READY || !CalibrationWait(kMotorX)) return 0;
  PocLog(kLogMotor, "X校准齿轮比");
  platform::clock::Sleep(kSettleMs);
  std::int32_t before = 0;
  if (POCGetXRasterPosition(&before) == 0) return 0;
  PocLog(kLogMotor, "X校准齿轮比，移动前的光栅%d，将移动的脉冲值%d", before, nPulses);
  CalibrationPrepareCarriage();
  // A negative count becomes a run of length 0. A plain cast would turn -5 into 4294967291 pulses.
  const std::uint32_t pulses = nPulses > 0 ? static_cast<std::uint32_t>(nPulses) : 0;
  if (!CalibrationRun(POCMotorXRunLen(0, pulses, Speed32(POCXMMtoPulse(c.dbXMoveSpeedProtection)), 0, 0)) ||
      !CalibrationWait(kMotorX))
    return 0;
  std::int32_t after = 0;
  platform::clock::Sleep(kSettleMs);
  // This reading serves the log only. The one taken a second later replaces it and decides the
  // rate, and the two log lines show whether the carriage was still settling.
  POCGetXRasterPosition(&after);
  PocLog(kLogMotor, "X校准齿轮比，等待1s，移动后的光栅%d,移动的总光栅%d", after, after - before);
  platform::clock::Sleep(kSettleMs);
  if (POCGetXRasterPosition(&after) == 0) return 0;
  PocLog(kLogMotor, "X校准齿轮比，等待2s，移动后的光栅%d,移动的总光栅%d", after, after - before);
  const std::int64_t moved = std::int64_t{after} - before;
  // Without a positive grating difference the old rate stays and *pdbRate is not written, which
  // also keeps the division away from zero.
  if (moved >= 1) {
    const double rate = static_cast<double>(nPulses) / static_cast<double>(moved);
    if (pdbRate != nullptr) *pdbRate = rate;
    c.dbXMotorGearRate = rate;
  }
  return 1;
}

// Moves the carriage for the operator to measure. POCXMotorCalibrationXAccount converts the
// nominal distance again itself, so it needs the same distance that was passed here.
int CCorvanePoc::POCXMotorCalibrationMoveX(double dbMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (POCGetPrinterStatus() != PRINTER_STATUS_READY) return 0;
  const std::int32_t n = POCXMMtoPulse(dbMM);
  if (!CalibrationWait(kMotorX)) return 0;
  CalibrationPrepareCarriage();
  if (!CalibrationRun(POCMotorXRunLen(0, Pulses(n), Speed32(POCXMMtoPulse(c.dbXMoveSpeedWhenReady)), 0, 0)))
    return 0;
  POCWaitMotoStop(kMotorX, kLongMoveSeconds);
  return 1;
}

// Moves nothing; it works from the nominal pulses and the operator's measurement. An empty account
// changes no setting and still returns 1, so the result does not prove a new rate.
int CCorvanePoc::POCXMotorCalibrationXAccount(double dbNominal, double dbMeasured, double* pdbRate) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto account = XAccountOf(POCXMMtoPulse(dbNominal), dbMeasured, c.dwXUseGratingPrecision);
  if (!account) return 1;
  if (pdbRate != nullptr) {
    *pdbRate = account->mmRate;
    c.dbXMotorMMRate = account->mmRate;
  }
  // The gear rate is an optional part of the account; without it the present setting is kept.
  if (account->gearRate) c.dbXMotorGearRate = *account->gearRate;
  return 1;
}

int CCorvanePoc::POCYMotorCalibrationMoveY(double dbMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (POCGetPrinterStatus() != PRINTER_STATUS_READY) return 0;
  // Converted with the same last two arguments as in POCYMotorCalibrationYAccount, so move and
  // account start from the same pulse conversion.
  const double n = POCYMMtoPulse(dbMM, 0, 0);
  if (!CalibrationWait(kMotorY)) return 0;
  const bool output7 = c.nSpecialPrinterType == kSpecialActionMachine;
  if (output7) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetOutputSwitch(7, 1);
  }
  if (!CalibrationRun(
          POCMotorYRunLen(0, PulsesOf(n), PulsesOf(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0)), 0, 0, 0)))
    return 0;
  POCWaitMotoStop(kMotorY, kLongMoveSeconds);
  if (output7) POCSetInkPumpSwitch(7, 0);
  return 1;
}

int CCorvanePoc::POCYMotorCalibrationYAccount(double dbNominal, double dbMeasured, double* pdbRate) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto rate = YAccountOf(POCYMMtoPulse(dbNominal, 0, 0), dbMeasured);
  if (!rate) return 1;
  if (pdbRate != nullptr) *pdbRate = *rate;
  // Bottle special mode has its own rate and adjustment, so only the pair in use takes the
  // measured value.
  if (BottleSpecialMode(c)) {
    c.dbYMotorGearRate2 = *rate;
    // The rate in use is the sum of rate and adjustment, as in POCMaxDistanceOfYmove. An old
    // adjustment of 0.3 left beside a measured 50.0 would give 50.3.
    c.dbYAdjustMotorGearRate2 = 0;
  } else {
    c.dbYMotorGearRate = *rate;
    c.dbYAdjustMotorGearRate = 0;
    if (c.nSpecialPrinterType == kRotaryMachine) c.stSignalPrintParam17.dbObjectGearRate = *rate;
  }
  if (IsBottleMachine(c.nSpecialPrinterType) && c.stSignalPrintParam9.bSynchronizeYRate == 1) {
    c.dbYMotorGearRate2 = c.dbYMotorGearRate;
    c.dbYAdjustMotorGearRate2 = c.dbYAdjustMotorGearRate;
  }
  return 1;
}

// Returns as soon as the run is accepted, without waiting for the height axis to stop; the next
// call's wait catches a run still going.
int CCorvanePoc::POCZMotorCalibrationMoveZ(double dbMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (POCGetPrinterStatus() != PRINTER_STATUS_READY || !CalibrationWait(kMotorZ)) return 0;
  return CalibrationRun(POCMotorZRunLen(0, PulsesOf(c.dbZMotorGearRate * dbMM),
                                        Speed32(c.dbZMoveSpeed * c.dbZMotorGearRate), 0, 0, 0))
             ? 1
             : 0;
}

// The present gear rate is an input and is replaced by the result, so a second call for the same
// move would start from the already corrected rate.
int CCorvanePoc::POCZMotorCalibrationZAccount(double dbNominal, double dbMeasured, double* pdbRate) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto rate = ZAccountOf(c.dbZMotorGearRate, dbNominal, dbMeasured);
  if (!rate) return 1;
  if (pdbRate != nullptr) *pdbRate = *rate;
  c.dbZMotorGearRate = *rate;
  return 1;
}

// Homes the media, runs it to the far limit and divides the run count by the pulses per
// millimetre. It also returns 1 when it gives up, and *pdbMM is then left as it was.
int CCorvanePoc::POCMaxDistanceOfYmove(double* pdbMM) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto gone = [&] { return m_bIsExitSoft.load() != 0 || !Connected() || LinkLost(); };
  // The homing runs on its own thread, which sets m_bYRepositionExit to 1 as its last step; the
  // loop below waits for that.
  POCYReposition(1, 0);
  while (m_bYRepositionExit.load() != 1 && !gone()) platform::clock::Sleep(kHomingPollMs);
  const std::uint32_t speed = PulsesOf(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
  bool reached = false;
  // A far limit that never reads 1 (a broken switch, a wrong polarity) would run the media for ever.
  for (int run = 0; run < kMaxYTravelRuns && !reached && !gone(); ++run) {
    POCMotorYRunLen(0, kEndless, speed, 0, 0, 0);
    POCWaitMotoStop(kMotorY, kLongWaitSeconds);
    // Cleared for each run, so that without a linked board the limit counts as not reached.
    std::uint8_t first = 0, second = 0;
    if (CDrumlinVirtual* board = LinkedBoard()) board->GetYLimitInputs(&first, &second);
    reached = second == 1;
  }
  if (!reached) {
    PocLog(LOG_LEVEL_ERROR, "POCMaxDistanceOfYmove: the far limit not reached in %d runs, given up",
           kMaxYTravelRuns);
    return 1;
  }
  std::uint32_t count = 0;
  POCMotorYGetRunCount(&count);
  const bool second = BottleSpecialMode(c);
  const double rate = second ? c.dbYMotorGearRate2 + c.dbYAdjustMotorGearRate2
                             : c.dbYMotorGearRate + c.dbYAdjustMotorGearRate;
  // The count is taken as signed: 50000 at rate 50 gives 1000 mm, and 0xFFFFFF38 is -200 and gives
  // -4 mm. A zero rate writes nothing.
  if (pdbMM != nullptr && rate != 0) *pdbMM = static_cast<std::int32_t>(count) / rate;
  return 1;
}
