// The idle-time maintenance threads of the printer object: idle spitting (or an idle cleaning
// programme), idle ink pumping, white-ink mixing, covering the heads with the ink stack, head
// protection, the nozzle moisturiser and the spitting before print. Each decides once a second
// through the rules of idle_rules.h and acts through the ink supply and motion operations. Every
// thread is owned by the object; its sleeps end at the shutdown flag, so each ends within a second
// of it, and the flag the shutdown waits for is set on every way out.
#include <exception>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/idle_rules.h"
#include "drive/maintenance/maintenance_sleep.h"
#include "drive/motion/motor_rules.h"
#include "drive/shutdown_parking.h"
#include "platform/clock.h"
#include "ui/services.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kSecondMs = 1000;
constexpr std::uint32_t kPollStepMs = 50;
constexpr std::uint32_t kStationWaitSeconds = 30;
constexpr std::uint32_t kStackWaitSeconds = 20;
constexpr std::uint32_t kZEndlessWaitSeconds = 100;
constexpr std::uint32_t kPumpPulseMs = 2000;
constexpr std::uint32_t kIdlePumpOnMs = 1000, kIdlePumpSettleMs = 500;
// Spitting before the pumps join in, in ms of spitting.
constexpr std::uint32_t kIdlePumpJoinMs = 500;
// How long a start waits for the thread of the last connection, which ends within a second of
// seeing the link gone.
constexpr std::uint32_t kPreviousEndWaitMs = 2000;
// A moisturiser Z position below this means that covering and uncovering go without any Z move.
constexpr double kMoisturizerZUsed = 0.009;
// A Z spitting position closer to zero than this, on either side, counts as none.
constexpr double kZFlashZero = 0.001;
constexpr int kXMoveTries = 5;
constexpr std::uint16_t kNoFrequency = 65535;

}  // namespace

// ----- Helpers.

bool CCorvanePoc::MaintenanceSleep(std::uint32_t ms) {
  // Callers take false as the shutdown and leave their loops; those that ignore it rely on a later
  // test of the same flag.
  return corvane::maintenance::SleepUnless(ms, [this] { return m_bIsExitSoft.load() != 0; });
}

// A lost link ends these threads as the shutdown does. The ink stack and head protection threads
// differ: they wait through a lost link and go on afterwards.
bool CCorvanePoc::IdleThreadMayRun() const { return Connected() && m_bIsExitSoft.load() == 0; }

// The end flag is 1 while no such thread runs and 0 from the claim here until the body sets it
// back as it leaves. It therefore serves both as the lock against a second start and as the sign
// that the thread is done.
bool CCorvanePoc::StartIdleThread(const char* szName, std::atomic<std::int32_t>& endFlag,
                                  void (CCorvanePoc::*body)()) {
  // Gives a thread that is just ending up to two seconds to set its flag. A shutdown during the
  // wait gives up the start.
  for (std::uint32_t waited = 0; endFlag.load() == 0 && waited < kPreviousEndWaitMs;
       waited += corvane::maintenance::kSleepStepMs)
    if (!MaintenanceSleep(corvane::maintenance::kSleepStepMs)) return false;
  std::int32_t ended = 1;
  // Test and claim are one atomic step, so of two simultaneous starts just one gets through.
  if (!endFlag.compare_exchange_strong(ended, 0)) {
    PocLog(LOG_LEVEL_ERROR, "%s: the previous one still runs, not started again", szName);
    return false;
  }
  if (StartOwnedThread(szName, body)) return true;
  // No body will run to release the claim, so it is given back here; otherwise later starts would
  // be refused and a wait for the flag would not end.
  endFlag.store(1);
  return false;
}

// The setting is a plain integer in the parameter struct, and this gives atomic access to it: the
// ink stack thread clears it while the pump thread reads it each second.
std::atomic_ref<std::int32_t> CCorvanePoc::FlashSwitchSetting() {
  return std::atomic_ref<std::int32_t>(stPocPrintParam.bflashSwitch);
}

int CCorvanePoc::FlashSwitchOn() {
  // Starts as off, so a status query that writes nothing counts as not spitting.
  int on = 0;
  POCGetFlashSwitchStatus(&on);
  return on != 0 ? 1 : 0;
}

// Runs Z with no set distance and waits until the motor stands, for at most 100 seconds. Speed and
// ramp are both scaled by the gear rate. The direction is passed on as given, so any polarity
// setting is the caller's business.
void CCorvanePoc::ZEndlessRun(std::uint32_t dwDirection) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const double g = c.dbZMotorGearRate;
  POCMotorZRunLen(dwDirection, kEndless, Speed32(c.dbZMoveSpeed * g), Ramp16(c.dbZAcceDistance * g), 0, 0);
  POCWaitMotoStop(kMotorZ, kZEndlessWaitSeconds);
}

// ----- Launchers.

void CCorvanePoc::CreateThreadFreeTimeFlash() {
  StartIdleThread("DoThreadFreeTimeFlash", m_bIsEndFreeTimeFlashThread, &CCorvanePoc::DoThreadFreeTimeFlash);
}

void CCorvanePoc::CreateThreadFreeTimePumpInk() {
  StartIdleThread("DoThreadFreeTimePumpInk", m_bIsEndFreeTimePumpInkThread,
                  &CCorvanePoc::DoThreadFreeTimePumpInk);
}

void CCorvanePoc::CreateThreadWhiteInkMixing() {
  StartIdleThread("DoThreadWhiteInkMixing", m_bIsEndThreadWhiteInkMixing,
                  &CCorvanePoc::DoThreadWhiteInkMixing);
}

// The caller has set the open flag.
void CCorvanePoc::CreateThreadInkStackStatus() {
  // A failed start must take the caller's open flag back, as the body that normally clears it
  // never runs.
  if (!StartOwnedThread("DoThreadInkStackStatus", &CCorvanePoc::DoThreadInkStackStatus))
    m_bIsOpenInkStackStatus.store(0);
}

void CCorvanePoc::CreateThreadProtectHead() {
  if (!StartOwnedThread("DoThreadProtectHead", &CCorvanePoc::DoThreadProtectHead))
    m_bIsOpenProtectHead.store(0);
}

void CCorvanePoc::CreateThreadNozzleMoisturizer() {
  // This flag has the opposite sense: 1 says the thread is out. Without it a failed start would
  // look like a moisturiser run that never finishes.
  if (!StartOwnedThread("DoThreadNozzleMoisturizer", &CCorvanePoc::DoThreadNozzleMoisturizer))
    m_bIsNozzleMoisturizerOut.store(1);
}

// The caller has set m_bFlashBeforePrintBusy.
void CCorvanePoc::CreateThreadFlashBeforePrint() {
  // Otherwise the busy mark set by the caller would stay, with no thread left to clear it.
  if (!StartOwnedThread("DoThreadFlashBeforePrint", &CCorvanePoc::DoThreadFlashBeforePrint))
    m_bFlashBeforePrintBusy.store(0);
}

// ----- Idle spitting.

void CCorvanePoc::DoThreadFreeTimeFlash() {
  PocLog(LOG_LEVEL_PROGRESS, "开始空闲时间闪喷线程!");
  try {
    // A reference, not a copy: the settings are read afresh each second, so a changed time or mode
    // takes effect without restarting the thread.
    const __POC_PRINT_PARAM& c = stPocPrintParam;
    corvane::idle::FreeTimeFlashState count;
    while (IdleThreadMayRun()) {
      // While the function is off the count stands still rather than going back to zero. The
      // result of the sleep can be ignored because the loop condition tests the shutdown flag
      // next.
      if (!corvane::idle::FreeTimeFlashEnabled(c.dbFreeTimeFlash, c.bFreeCleanEnale)) {
        MaintenanceSleep(kSecondMs);
        continue;
      }
      if (!MaintenanceSleep(kSecondMs)) break;
      const bool spitting = c.byCleaningMode == 0;
      const bool ready = POCGetPrinterStatus() == PRINTER_STATUS_READY;
      // The board is asked for its spitting state only when the printer is ready and in spitting
      // mode, the one case in which the rule uses the answer.
      if (!corvane::idle::FreeTimeFlashSecond(count, ready, spitting,
                                              ready && spitting && FlashSwitchOn() != 0,
                                              corvane::idle::FreeTimeFlashDueSeconds(c.dbFreeTimeFlash)))
        continue;
      // Runs in this thread, so no idle seconds are counted until the heads are back at rest.
      FreeTimeFlashOnce();
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "ThreadFreeTimeFlash Exception!");
    ui::MessageBox("ThreadFreeTimeFlash Exception!");
  }
  // Stands after the catch so that a normal end and an exception both release whoever waits on the
  // flag.
  m_bIsEndFreeTimeFlashThread.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束空闲时间闪喷线程!");
}

// One idle treatment from start to end: to the station, spit or start a cleaning programme, then
// back to rest. The head selection is settled before anything moves, so a refusal leaves the
// machine where it was.
void CCorvanePoc::FreeTimeFlashOnce() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool spitting = c.byCleaningMode == 0;
  const auto head = corvane::park::ClosingCleaningSelection(c.wUsableHeadNumber, c.nEpson4HSelectMode);
  // A programme needs a head index: without one the cleaning status would never end.
  if (!spitting && !head) {
    // The exchange lets the message through once; otherwise it would be logged again each time the
    // idle time ran out.
    if (!m_bIdleNoHeadLogged.exchange(true))
      PocLog(LOG_LEVEL_ERROR, "idle cleaning: wUsableHeadNumber %u has no programme head, nothing started",
             static_cast<unsigned>(c.wUsableHeadNumber));
    return;
  }
  ToSpittingStation(c.dbXMoveSpeedProtection, kStationWaitSeconds);
  if (c.nLiftingMode == 1) POCZMoveToPosition(c.dbZFlashPosition);
  if (spitting) {
    FreeTimeSpit();
  } else {
    // Set before the programme starts, so the once-a-second rules already see cleaning and not an
    // idle, ready printer.
    POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
    POCCleaning(*head, 1, c.wCleaningTimeMode == 1 ? 1 : 0);
  }
  // Back at once: the programme waits for the carriage before its first action.
  if (c.nLiftingMode == 1) POCZMoveToPosition(0.0);
  // With type 0 the carriage itself drives back to 0. With type 1 the ink stack is lowered fully
  // and then raised to the protecting height, each move awaited before the next. Other types have
  // nothing to move back.
  if (c.nInkStackType == 0) {
    POCXMoveToPosition(0.0, c.dbXMoveSpeedProtection, kXMoveTries);
    POCWaitMotoStop(kMotorX, kStationWaitSeconds);
  } else if (c.nInkStackType == 1) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStationWaitSeconds);
    POCInkStackMoveUp(c.uiInkstackMoveUpProtectHead, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStationWaitSeconds);
  }
}

// Brings heads and station together: type 0 moves the carriage to the spitting position, type 1
// leaves the carriage and sets the ink stack to spitting height.
void CCorvanePoc::ToSpittingStation(double dbSpeed, std::uint32_t dwWaitSeconds) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nInkStackType == 0) {
    POCXMoveToPosition(c.uiFlashPoPosition, dbSpeed, kXMoveTries);
    POCWaitMotoStop(kMotorX, dwWaitSeconds);
  } else if (c.nInkStackType == 1) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, dwWaitSeconds);
    POCInkStackMoveUp(c.uiInkstackMoveUpFlashPosition, 0, 0);
    POCWaitMotoStop(kMotorInkStack, dwWaitSeconds);
  }
}

// Spits in pulses, half of each period on and half off, then runs the pumps alone for a second. If
// the period is 0 the pulses are left out, which also avoids dividing by it.
void CCorvanePoc::FreeTimeSpit() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t each = c.wflashEachTimeBeforePrint;
  if (each == 0) {
    PocLog(LOG_LEVEL_ERROR, "idle spitting: wflashEachTimeBeforePrint 0, no spitting, pumps only");
  } else {
    // A spitting time of 5 with a period of 200 ms gives 5000 / 200 = 25 pulses. The 64-bit
    // product can't overflow.
    const std::uint64_t count = std::uint64_t{c.dwFreeFlashTime} * 1000 / each;
    for (std::uint64_t k = 0; k < count; ++k) {
      POCSetFlashSwitch(1, c.wflashFrequencyBeforePrint);
      const bool on = MaintenanceSleep(each / 2);
      // Switched off before the sleep result is looked at, so a shutdown in the middle of a pulse
      // does not leave the heads spitting.
      POCSetFlashSwitch(0, c.wflashFrequencyBeforePrint);
      if (!on || !MaintenanceSleep(each / 2)) break;
      // With a 200 ms period this first holds at k = 3 (600), after the fourth pulse. Later pulses
      // send the command again.
      if (std::uint64_t{each} * k >= kIdlePumpJoinMs) POCSetCleanPump(1);
    }
  }
  // Sent in every case: a short run may never have reached the joining point above, and after a
  // break the switch-off below still has to follow.
  POCSetCleanPump(1);
  MaintenanceSleep(kIdlePumpOnMs);
  POCSetCleanPump(0);
  MaintenanceSleep(kIdlePumpSettleMs);
}

// ----- Idle ink pumping.

void CCorvanePoc::DoThreadFreeTimePumpInk() {
  PocLog(LOG_LEVEL_PROGRESS, "开始空闲时间抽墨线程!");
  // Declared outside the try block because the clean-up after the catch has to know whether the
  // pump still runs.
  corvane::idle::PumpState state;
  try {
    const __POC_PRINT_PARAM& c = stPocPrintParam;
    // Taken once, so a new interval counts from the next start of the thread, whereas the pump
    // time below is read every second.
    const std::uint32_t interval = corvane::idle::PumpIntervalMs(c.dwFreeTimePumpInk);
    while (IdleThreadMayRun()) {
      if (!MaintenanceSleep(kSecondMs)) break;
      // All conditions are gathered into one set first, so the rule decides on fixed values even
      // if other threads change the flags meanwhile.
      corvane::idle::PumpInputs in;
      in.bFlashSwitch = FlashSwitchSetting().load() != 0;
      in.bInkStackCovers = m_bInkStackProtect.load() != 0 && c.nInkStackType == 1;
      in.bMoisturising = m_nMoisturizerMode.load() != 0 && c.bNozzleMoisturizerCtrlShowEnable == 1;
      in.status = POCGetPrinterStatus();
      in.bHeadProtected = m_bHeadProtected.load() != 0 && c.nFreeTimeProtectHead > 0;
      in.dwPumpTimeMs = c.dwFreePumpInkTime;
      in.dwIntervalMs = interval;
      switch (corvane::idle::PumpSecond(state, in)) {
        case corvane::idle::PumpAction::kOn:
          PocLog(LOG_LEVEL_PROGRESS, "空闲时间抽墨 开墨泵!");
          POCSetCleanPump(1);
          break;
        case corvane::idle::PumpAction::kOff:
          PocLog(LOG_LEVEL_PROGRESS, "空闲时间抽墨 关墨泵!");
          POCSetCleanPump(0);
          break;
        case corvane::idle::PumpAction::kNone:
          break;
      }
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "ThreadInkPumpMonitor Exception!");
    // Switched off whatever the state says, since the exception may have come between the decision
    // and the command. Clearing the state then prevents a second switch-off below.
    POCSetCleanPump(0);
    state.pumping = false;
    ui::MessageBox("ThreadInkPumpMonitor Exception!");
  }
  // The loop can end on a lost link or a shutdown while the pump is on, and no later second would
  // switch it off.
  if (state.pumping) POCSetCleanPump(0);
  m_bIsEndFreeTimePumpInkThread.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束空闲时间抽墨线程!");
}

// ----- White-ink mixing.

void CCorvanePoc::DoThreadWhiteInkMixing() {
  PocLog(LOG_LEVEL_PROGRESS, "开始白墨搅拌线程!");
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // Work and interval times are fixed for the life of the thread; the pump signal is read again at
  // each switch.
  const std::int32_t work = c.nWhiteInkMixingWorkTime, interval = c.nWhiteInkMixingIntervalTime;
  corvane::idle::MixState state = corvane::idle::MixStart(interval);
  while (IdleThreadMayRun()) {
    if (!MaintenanceSleep(kSecondMs)) break;
    switch (corvane::idle::MixSecond(state, work, interval)) {
      case corvane::idle::MixAction::kOn:
        PocLog(LOG_LEVEL_PROGRESS, "白墨搅拌开墨泵(Y)!");
        POCSetSingleInkPumpSwitch(c.nWhiteInkMixingSignal, 1);
        break;
      case corvane::idle::MixAction::kOff:
        PocLog(LOG_LEVEL_PROGRESS, "白墨搅拌关墨泵(Y)!");
        POCSetSingleInkPumpSwitch(c.nWhiteInkMixingSignal, 0);
        break;
      case corvane::idle::MixAction::kNone:
        break;
    }
  }
  // Sent without asking the state, so the mixing pump gets its switch-off on leaving even if it
  // was already off.
  POCSetSingleInkPumpSwitch(c.nWhiteInkMixingSignal, 0);
  m_bIsEndThreadWhiteInkMixing.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束白墨搅拌线程!");
}

// ----- Covering the heads with the ink stack.

void CCorvanePoc::DoThreadInkStackStatus() {
  PocLog(LOG_LEVEL_PROGRESS, "开始墨盒状态检测线程!");
  try {
    // Only the shutdown or an exception ends this loop. Without a link it idles in one-second
    // steps and picks up again when the connection returns.
    while (m_bIsExitSoft.load() == 0) {
      if (!Connected()) {
        MaintenanceSleep(kSecondMs);
        continue;
      }
      InkStackStatusCycle();
    }
  } catch (...) {
    POCSetLastError(pocerror::kWatcherException);
  }
  m_bIsOpenInkStackStatus.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "结束墨盒状态检测线程!");
}

// One step of the watch. Until the printer has been ready with both motors standing for longer
// than dwTimeInkstackMoveUp, each disturbance sets the tick back to now. After that the heads are
// covered once, and the flags at the end stop it from repeating.
void CCorvanePoc::InkStackStatusCycle() {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto ready = [this] {
    return POCGetPrinterStatus() == PRINTER_STATUS_READY && POCIsCarPositionAtReady() != 0;
  };
  if (!ready()) {
    m_dwInkStackTick.store(platform::clock::TickCount());
    MaintenanceSleep(kSecondMs);
    return;
  }
  if (POCIsMotorStop(kMotorInkStack) == 0 || POCIsMotorStop(kMotorX) == 0) {
    // Still moving: the rest starts when it stands. A short step keeps the poll off the link.
    m_dwInkStackTick.store(platform::clock::TickCount());
    MaintenanceSleep(kPollStepMs);
    return;
  }
  // The tick is left alone here, so the quiet time keeps adding up from one cycle to the next.
  if (platform::clock::Since(m_dwInkStackTick.load()) <= c.dwTimeInkstackMoveUp) {
    MaintenanceSleep(kSecondMs);
    return;
  }
  // A stack no longer marked as down has nothing left to cover. Position and motor are asked again
  // because they may have changed since the tests above.
  if (m_bInkStackDown.load() == 0 || POCIsCarPositionAtReady() == 0 || POCIsMotorStop(kMotorInkStack) == 0) {
    m_dwInkStackTick.store(platform::clock::TickCount());
    MaintenanceSleep(kSecondMs);
    return;
  }
  const int spitting = FlashSwitchOn();
  // Remembered before spitting is switched off: MoisturizerUncover later restores the spitting
  // from this value.
  m_bFlashSwitch.store(spitting);
  if (spitting != 0) {
    POCSetFlashSwitch(0, c.wflashFrequency);
    PocLog(LOG_LEVEL_PROGRESS, "自动保湿 开墨泵!");
    POCSetCleanPump(1);
    MaintenanceSleep(kPumpPulseMs);
    PocLog(LOG_LEVEL_PROGRESS, "自动保湿 关墨泵!");
    POCSetCleanPump(0);
    // With the setting cleared, PumpSecond finds no reason to pump and stops the idle pump as
    // well.
    FlashSwitchSetting().store(0);
  }
  // The pump pulse took two seconds, in which a job may have started, so readiness is tested again
  // before the stack moves and once more before it rises.
  if (ready()) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
    if (ready()) {
      POCInkStackMoveUp(c.uiInkstackMoveUpProtectHead, 0, 0);
      POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
    }
  }
  // Z goes back to 0 only if the heads were spitting and a real Z spitting position is set;
  // otherwise no lift for spitting is assumed.
  if (c.nLiftingMode == 1 && spitting != 0 &&
      (c.dbZFlashPosition <= -kZFlashZero || c.dbZFlashPosition >= kZFlashZero))
    POCZMoveToPosition(0.0);
  // Clearing this mark makes later cycles stop at the test above, and the protect mark keeps the
  // idle pump off while a type 1 stack covers the heads.
  m_bInkStackDown.store(0);
  m_bInkStackProtect.store(1);
  MaintenanceSleep(kSecondMs);
}

// ----- Head protection.

void CCorvanePoc::DoThreadProtectHead() {
  PocLog(LOG_LEVEL_PROGRESS, "开始喷头保护线程!");
  // Read once at the start; a changed setting does not reach a running thread.
  const std::uint32_t limit = corvane::idle::ProtectLimitMs(stPocPrintParam.nFreeTimeProtectHead);
  corvane::idle::ProtectState state;
  while (MaintenanceSleep(kSecondMs)) {
    if (!Connected()) continue;
    // The rule clears the mark in every case; taking it in one exchange keeps a status set meanwhile.
    bool changed = m_bIsStatusChanged.exchange(0) != 0;
    // The rule works on a copy, and only a cleared mark is written back below.
    bool isProtected = m_bHeadProtected.load() != 0;
    const std::uint32_t now = platform::clock::TickCount();
    const bool due =
        corvane::idle::ProtectSecond(state, now, POCGetPrinterStatus(), &changed, &isProtected, limit);
    if (!isProtected) m_bHeadProtected.store(0);
    if (!due) continue;
    ProtectHeadOnce();
    // Set after the call, because ProtectHeadOnce returns at once when the mark is already there.
    m_bHeadProtected.store(1);
    // Takes a fresh tick, since the moves and the pump pulse last several seconds. The next period
    // runs from their end and not from when they became due.
    corvane::idle::ProtectActed(state, platform::clock::TickCount());
  }
  m_bIsOpenProtectHead.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "结束喷头保护线程!");
}

// Acts only on heads that are spitting and not yet protected. Spitting stops first; a machine with
// an ink stack then lowers it, runs the pump for two seconds and raises it to the protecting
// height.
void CCorvanePoc::ProtectHeadOnce() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr) return;
  // Stays 0 if the board gives no answer, and the heads are then left alone.
  int spitting = 0;
  board->GetHeadStatusBits(&spitting);
  if (spitting == 0 || m_bHeadProtected.load() != 0) return;
  POCSetFlashSwitch(0, c.bShowflashSwitchEnable != 0 ? kNoFrequency : c.wflashFrequency);
  // Without an ink stack, ending the spitting is all there is to do.
  if (c.nInkStackType == 0) return;
  POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
  POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
  PocLog(LOG_LEVEL_PROGRESS, "喷头保湿 开墨泵!");
  POCSetCleanPump(1);
  MaintenanceSleep(kPumpPulseMs);
  PocLog(LOG_LEVEL_PROGRESS, "喷头保湿 关墨泵!");
  POCSetCleanPump(0);
  POCInkStackMoveUp(c.uiInkstackMoveUpProtectHead, 0, 0);
  POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
}

// ----- Nozzle moisturiser.

int CCorvanePoc::POCNozzleMoisturizer(int nMode) {
  if (!Connected()) return 0;
  // Mode and flag must be set before the start: the thread reads the mode at once, and a 0 stored
  // later could wipe out the 1 it sets on finishing. The return value says no more than that the
  // link was up.
  m_nMoisturizerMode.store(nMode);
  m_bIsNozzleMoisturizerOut.store(0);
  CreateThreadNozzleMoisturizer();
  return 1;
}

int CCorvanePoc::POCIsKeepWetStatusReady() {
  return POCGetPrinterStatus() == PRINTER_STATUS_READY && POCIsCarPositionAtReady() != 0 ? 1 : 0;
}

int CCorvanePoc::POCIsThreadNozzleMoisturizerOut() { return m_bIsNozzleMoisturizerOut.load(); }

// Applies to one machine type, where a Z run is refused unless the carriage stands at its ready
// position. True means that the caller must leave the Z run out.
bool CCorvanePoc::Type17AwayFromReady() {
  if (stPocPrintParam.nSpecialPrinterType != kRotaryMachine || POCIsCarPositionAtReady() != 0) return false;
  PocLog(LOG_LEVEL_ERROR, "machine type 17: the carriage is away from its ready position, no Z run");
  return true;
}

void CCorvanePoc::DoThreadNozzleMoisturizer() {
  PocLog(LOG_LEVEL_PROGRESS, "开始喷头保湿线程!");
  if (m_nMoisturizerMode.load() != 0)
    MoisturizerCover();
  else
    MoisturizerUncover();
  m_bIsNozzleMoisturizerOut.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束喷头保湿线程!");
}

// Spitting ends and the stack is lowered before the carriage travels to the moisturiser. Z is
// moved only if a Z position is set, and a type 1 stack comes up last.
void CCorvanePoc::MoisturizerCover() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool useZ = c.dbNozzleMoisturizerZPosition >= kMoisturizerZUsed;
  // Set first: with the printer no longer ready, the idle spitting and ink stack threads restart
  // their waiting times and keep out of the moves.
  POCSetPrinterStatus(PRINTER_STATUS_MOISTURIZING);
  POCSetFlashSwitch(0, c.wflashFrequency);
  POCWaitMotoStop(kMotorX, kStackWaitSeconds);
  if (c.nInkStackType == 1) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
  }
  if (useZ) {
    POCZMoveToPosition(c.dbNozzleMoisturizerZPosition);
    POCWaitMotoStop(kMotorZ, kStackWaitSeconds);
  }
  POCXMoveToPosition(c.dbNozzleMoisturizerXPosition, 0, kXMoveTries);
  POCWaitMotoStop(kMotorZ, kStackWaitSeconds);
  if (useZ) {
    // The status stays 24: the heads stand covered or not, the operator uncovers them.
    if (Type17AwayFromReady()) return;
    // The polarity setting decides which direction value is used: 0 for polarity 2, otherwise 1.
    ZEndlessRun(c.nZMotoDirectionPol == 2 ? 0 : 1);
  }
  // The waits before this can take minutes, so the link is tested again before the stack is
  // raised.
  if (c.nInkStackType == 1 && Connected()) {
    POCInkStackMoveUp(c.uiInkstackMoveUpProtectHead, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
  }
}

// Frees the heads in the order the moves need: stack down, Z away, then the carriage back to the
// spitting position (type 0) or to 0.
void CCorvanePoc::MoisturizerUncover() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool useZ = c.dbNozzleMoisturizerZPosition >= kMoisturizerZUsed;
  POCWaitMotoStop(kMotorX, kStackWaitSeconds);
  if (c.nInkStackType == 1) {
    POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
  }
  if (useZ) ZEndlessRun(0);
  POCXMoveToPosition(c.nInkStackType == 0 ? static_cast<double>(c.uiFlashPoPosition) : 0.0, 0, kXMoveTries);
  // Brings back the spitting state that InkStackStatusCycle recorded, or none if the spitting
  // switch is not enabled.
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? m_bFlashSwitch.load() : 0, c.wflashFrequency);
  if (useZ) {
    POCWaitMotoStop(kMotorZ, kStackWaitSeconds);
    if (Type17AwayFromReady()) return;
    ZEndlessRun(1);
  }
  // Comes last, as the idle rules begin counting again once the status is ready.
  POCSetPrinterStatus(PRINTER_STATUS_READY);
}

// ----- Spitting before print.

void CCorvanePoc::DoThreadFlashBeforePrint() {
  if (Connected()) {
    if (POCGetPrinterStatus() == PRINTER_STATUS_ERROR_STOP) {
      POCCallBackCancelPrinting();
    } else {
      // Waits in 50 ms steps for the carriage to finish its return to the origin. The status is
      // tested first in each round, so a cancelled or stopped job ends the wait without any
      // spitting.
      for (;;) {
        const std::uint32_t status = POCGetPrinterStatus();
        if (status == PRINTER_STATUS_CANCEL || status == PRINTER_STATUS_READY ||
            status == PRINTER_STATUS_ERROR_STOP) {
          POCCallBackCancelPrinting();
          break;
        }
        if (m_bXBackToOriginBusy.load() == 0) {
          const int result = POCFlashBeforePrint();
          // A result other than 0 is an error code, such as the refused Z run.
          if (result != 0) POCSetLastError(static_cast<std::uint32_t>(result));
          break;
        }
        if (!MaintenanceSleep(kPollStepMs)) break;
      }
    }
  }
  // Reached on each path, also without a link, so the next spitting before print is not blocked.
  m_bFlashBeforePrintBusy.store(0);
}

int CCorvanePoc::POCFlashBeforePrint() {
  if (!Connected()) return 0;
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const bool inkStack = c.nInkStackType == 1;
  // Done even when spitting before print is turned off, because the print itself needs the heads
  // free.
  if (inkStack) UncoverForPrint();
  if (c.nIsFlashBeforePrintMode == 0) return 0;
  if (!inkStack) {
    POCXMoveToPosition(c.uiFlashPoPosition, c.dbXMoveSpeedReposition, kXMoveTries);
    POCWaitMotoStop(kMotorX, kStationWaitSeconds);
  } else {
    POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
    if (Connected()) POCInkStackMoveUp(c.uiInkstackMoveUpFlashPosition, 0, 0);
    POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
  }
  // Z is referenced and moved to the spitting position in the first repetition only; later ones
  // skip this.
  if (c.nLiftingMode == 1 && stTaskParam.nReCurPrintTimes == 1 &&
      (c.dbZFlashPosition <= -kZFlashZero || c.dbZFlashPosition >= kZFlashZero)) {
    if (Type17AwayFromReady()) return static_cast<int>(pocerror::kZRefused);
    POCMotorZRunLen(c.nZMotoDirectionPol == 2 ? 0 : 1, kEndless, 0, 0, 0, 0);
    POCWaitMotoStop(kMotorZ, kZEndlessWaitSeconds);
    // Where the endless run ended becomes the new zero, in the board's pulse count and in the
    // stored position alike. The move that follows relies on both.
    POCSetCurZPositionPulse(0);
    c.dbZCurrent = 0.0;
    POCZMoveToPosition(c.dbZFlashPosition);
  }
  POCWaitMotoStop(kMotorX, kStationWaitSeconds);
  std::int32_t raster = 0;
  // Spitting needs proof that the carriage is in place, so a failed position read skips it just as
  // a wrong position does.
  if (POCGetXRasterPosition(&raster) != 0 &&
      corvane::idle::AtFlashPosition(POCXOptictoMM(raster), c.uiFlashPoPosition)) {
    PocLog(LOG_LEVEL_PROGRESS, "打印前闪喷 开墨泵!");
    POCSetCleanPump(1);
    for (std::uint32_t k = 0; k < c.wflashTimesBeforePrint; ++k) {
      POCSetFlashSwitch(1, c.wflashFrequencyBeforePrint);
      const bool slept = MaintenanceSleep(c.wflashEachTimeBeforePrint);
      // Ends each burst before the shutdown is looked at; the pump is switched off after the loop,
      // on a break too.
      POCSetFlashSwitch(0, c.wflashFrequencyBeforePrint);
      if (!slept) break;
    }
    PocLog(LOG_LEVEL_PROGRESS, "打印前闪喷 关墨泵!");
    POCSetCleanPump(0);
  } else {
    PocLog(LOG_LEVEL_PROGRESS, "不在闪喷位，不开打印前闪喷!");
  }
  // The stack was raised to spitting height above, so the heads have to be freed a second time
  // before printing.
  if (inkStack) UncoverForPrint();
  return 0;
}

void CCorvanePoc::UncoverForPrint() {
  // A stack still moving from an earlier command has to stand before the heads are uncovered.
  POCWaitMotoStop(kMotorInkStack, kStackWaitSeconds);
  UncoverHeads();
}
