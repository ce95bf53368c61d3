// The cleaning engine: loading a programme, running it on its own thread with the stage and
// percentage the panel shows, the executors of the action kinds, and the parking after a programme.
// The hand-over with the cleaning tool is in clean_hand_over.cpp.
#include "drive/maintenance/clean_print_head_proc.h"

#include <exception>
#include <utility>

#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/clean_rules.h"
#include "drive/maintenance/maintenance_sleep.h"
#include "drive/motion/motor_rules.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "ui/services.h"

using corvane::clean::RecordLength;
using namespace corvane::motion;

namespace {

constexpr std::uint32_t kCarriageWaitSeconds = 20;
constexpr std::uint32_t kMotorActionWaitSeconds = 100;
constexpr std::uint32_t kParkInkStackWaitSeconds = 100;
constexpr std::uint32_t kRaiseWaitSeconds = 20;
constexpr int kXMoveTries = 5;
constexpr const char* kExceptionText = "CCleanPrintHeadProc Exception!";

// RecordLength turns a negative value or NaN into 0 first; the cast then keeps the low 16 bits, so
// 70000 comes out as 4464.
std::uint16_t Low16(double value) { return static_cast<std::uint16_t>(RecordLength(value)); }

}  // namespace

// An engine that never held a mapping returns early and leaves the shared name alone, since it may
// belong to another holder.
CCleanPrintHeadProc::~CCleanPrintHeadProc() {
  std::lock_guard lock(m_csMapping);
  if (!m_hMapping) return;
  m_hMapping.reset();
  // The record is the printer's own and dies with it, as a named mapping does with its last handle; a
  // tool still holding it keeps its view.
  platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
}

// ----- Setting a programme up.

int CCleanPrintHeadProc::Init(CCorvanePoc* pOwner) {
  // The owner has to be kept first: the load reads nCleanFileChoose through m_pOwner.
  InitPrnPrint(pOwner);
  return _LoadCleanPrintHeadParam();
}

int CCleanPrintHeadProc::InitPrnPrint(CCorvanePoc* pOwner) {
  m_pOwner = pOwner;
  return 1;
}

// Writes into m_setUp, so the caller must hold LockSetUp(). The head and frequency are also copied
// to atomics, because m_setUp is handed away when the thread starts. pProgress is kept as a plain
// pointer and written from the cleaning thread, so its target must outlive the programme.
void CCleanPrintHeadProc::GetCleanPrintHeadMask(int nMode, int nDepth, int nHead,
                                                std::atomic<std::int32_t>* pProgress, int bFlashSwitch,
                                                std::uint16_t wFlashFrequency) {
  m_setUp->nMode = nMode;
  m_setUp->nDepth = nDepth;
  m_setUp->nHead = nHead;
  m_setUp->bFlashSwitch = bFlashSwitch;
  m_setUp->wFlashFrequency = wFlashFrequency;
  m_setUp->pProgress = pProgress;
  m_nLastHead.store(nHead);
  m_wLastFrequency.store(wFlashFrequency);
}

// nHead must already be in the file's numbering; POCCleaning converts it with ProgrammeHead, so
// menu head 3 on a 24-head machine arrives here as 2. A result of 0 does not keep a programme from
// being started.
int CCleanPrintHeadProc::_LoadCleanPrintHeadParam() {
  Programme& p = *m_setUp;
  p.bLoaded =
      LoadCleanPrintHeadProgramme(platform::ProgramFolder(), m_pOwner->stPocPrintParam.nCleanFileChoose,
                                  p.nMode, p.nDepth, p.nHead, &p.programme);
  return p.bLoaded;
}

int CCleanPrintHeadProc::DoHeadCleanThread() {
  CCorvanePoc& owner = *m_pOwner;
  // Sampled when the cleaning is asked for, not when it gets the run lock: a programme still
  // queued when the shutdown begins stops, one asked for afterwards runs to its end.
  m_setUp->bClosing = owner.m_bIsExitSoft.load() != 0;
  // The thread's function object must be copyable; it takes the programme over when it runs.
  auto programme =
      std::make_shared<std::unique_ptr<Programme>>(std::exchange(m_setUp, std::make_unique<Programme>()));
  // Counted before the start, because the thread may run and drop the count before Start returns;
  // a failed start takes it back.
  m_nProgrammesRunning.fetch_add(1);
  if (!owner.m_ThreadOwner.Start("CCleanPrintHeadProc::RunCleaning",
                                 [this, programme] { RunProgramme(std::move(*programme)); })) {
    m_nProgrammesRunning.fetch_sub(1);
    owner.PocLog(LOG_LEVEL_ERROR, "cleaning: no thread started");
    return 0;
  }
  m_nProgrammesStarted.fetch_add(1);
  return 1;
}

void CCleanPrintHeadProc::SetActionObserver(ActionObserver observer) {
  // Waits for a running programme to end. The mutex is not recursive, so the observer must not
  // call this itself.
  std::lock_guard lock(m_csRun);
  m_observer = std::move(observer);
}

// ----- Running.

void CCleanPrintHeadProc::RunProgramme(std::unique_ptr<Programme> programme) {
  bool failed = false;
  {
    // Later programmes queue here. Everything the executors read through m_pRunning and m_active
    // is set and used under this lock.
    std::lock_guard lock(m_csRun);
    m_pRunning = programme.get();
    // A closing cleaning starts with the exit flag already set, so without the negated bClosing it
    // would stop before its first action.
    m_active = Context{programme->nHead, programme->wFlashFrequency, !programme->bClosing};
    try {
      RunCleaning();
    } catch (...) {
      // AfterCleaning did not run: without the status it would leave, the printer stays in a
      // cleaning status no one ends.
      ApplyStatusAfterCleaning();
      failed = true;
    }
    // Cleared under the lock, as the programme is destroyed when this function returns.
    m_pRunning = nullptr;
  }
  // Dropped before the error is reported, so the shutdown does not count the report as a running
  // programme.
  m_nProgrammesRunning.fetch_sub(1);
  if (failed) {
    m_pOwner->PocLog(LOG_LEVEL_ERROR, "%s", kExceptionText);
    ui::MessageBox(kExceptionText);
  }
}

// The static empty vector gives the reference something to point at when nothing runs. Otherwise
// the reference is good only until the running programme ends.
const std::vector<__CLEAN_PRINT_CONFIG_STRUCT>& CCleanPrintHeadProc::GetCleanPrintConfigArray() const {
  static const std::vector<__CLEAN_PRINT_CONFIG_STRUCT> kNone;
  return m_pRunning != nullptr ? m_pRunning->programme.arrActions : kNone;
}

bool CCleanPrintHeadProc::Stopped() const {
  return m_active.bStopAtShutdown && m_pOwner->m_bIsExitSoft.load() != 0;
}

bool CCleanPrintHeadProc::Sleep(std::uint32_t ms) const {
  return corvane::maintenance::SleepUnless(ms, [this] { return Stopped(); });
}

void CCleanPrintHeadProc::RunCleaning() {
  CCorvanePoc& o = *m_pOwner;
  // Checked once the run lock is held: a programme that queued behind another does nothing if that
  // one has already given the status back and no new cleaning status was set.
  if (!corvane::clean::IsCleaningStatus(o.POCGetPrinterStatus())) return;
  o.POCWaitMotoStop(kMotorX, kCarriageWaitSeconds);
  o.POCSetFlashSwitch(0, m_active.wFlashFrequency);
  std::vector<__CLEAN_PRINT_CONFIG_STRUCT>& actions = m_pRunning->programme.arrActions;
  // With 10 actions, 4 of them pumping, and a repeat count of 3, this gives 4 + 4 + 10 = 18 steps.
  // The percentage is k * 100 / 10, so it returns to 0 at each repeat and ends at 90; the 100 is
  // stored after the loop.
  for (const corvane::clean::RunStep& step : corvane::clean::RunOrder(m_pRunning->programme)) {
    if (Stopped()) break;
    o.m_byPrintProgress.store(step.stageDuring);
    // A reference into the programme, not a copy: a distance replaced by RunCleaningAction is what
    // the observer sees and what a repeat finds.
    __CLEAN_PRINT_CONFIG_STRUCT& action = actions[static_cast<std::size_t>(step.k)];
    RunCleaningAction(&action);
    o.m_byPrintProgress.store(step.stageAfter);
    if (m_pRunning->pProgress != nullptr) m_pRunning->pProgress->store(step.progress);
    if (m_observer)
      m_observer(ActionReport{step.k, &action, step.stageDuring, step.stageAfter, step.progress});
  }
  // The shutdown parks the machine itself; the closing cleaning it asks for comes next.
  if (Stopped()) {
    o.PocLog(LOG_LEVEL_ERROR, "cleaning stopped at the shutdown");
    return;
  }
  // An empty programme comes straight here, so it reports 100 and parks.
  if (m_pRunning->pProgress != nullptr) m_pRunning->pProgress->store(100);
  AfterCleaning();
}

int CCleanPrintHeadProc::RunCleaningAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction) {
  if (pAction == nullptr) return 0;
  const std::int32_t kind = pAction->nOutput;
  // nSameID 1 replaces the record's distance with the configured spitting position, for all five
  // motor kinds, before the motor action reads it.
  if (kind >= CLEAN_ACTION_MOTOR_X && kind <= CLEAN_ACTION_MOTOR_SCRAPING && pAction->nSameID == 1)
    pAction->nRunDistance = static_cast<std::int32_t>(m_pOwner->stPocPrintParam.uiFlashPoPosition);
  if (kind >= CLEAN_ACTION_MOTOR_X && kind <= CLEAN_ACTION_MOTOR_SCRAPING) return RunMotorAction(pAction);
  if (kind >= CLEAN_ACTION_OUTPUT_FIRST && kind <= CLEAN_ACTION_OUTPUT_LAST)
    return SwitchOnOffAction(pAction);
  switch (kind) {
    case CLEAN_ACTION_FLASH:
      return FlashJetAction(pAction);
    case CLEAN_ACTION_WAIT_MOTOR_STOP:
      return WaitMotorStopAction(pAction);
    case CLEAN_ACTION_WAIT:
      return WaitTimeAction(pAction);
    case CLEAN_ACTION_X_REPOSITION:
      return RePosition(pAction);
    default:
      return 1;
  }
}

// Issues the move without a motor wait of its own; a programme waits with a kind 16 action.
// Lengths pass through RecordLength, so a -1 in a record becomes 0 and not the board's endless
// run.
int CCleanPrintHeadProc::RunMotorAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction) {
  CCorvanePoc& o = *m_pOwner;
  const __CLEAN_PRINT_CONFIG_STRUCT& a = *pAction;
  const auto dir = static_cast<std::uint32_t>(a.nRunDir);
  switch (a.nOutput) {
    case CLEAN_ACTION_MOTOR_X:
      // The suction holds the media while the carriage crosses the station.
      o.POCSetSuckWindSignal(1);
      // X goes to a position, so nRunDir and nRunAccDistance play no part.
      o.POCXMoveToPosition(a.nRunDistance, a.nRunSpeed, kXMoveTries);
      o.POCSetSuckWindSignal(0);
      break;
    case CLEAN_ACTION_MOTOR_Y:
      o.POCMotorYRunLen(dir, RecordLength(o.POCYMMtoPulse(a.nRunDistance, 1, 0)),
                        RecordLength(o.POCYMMtoPulse(a.nRunSpeed, 1, 0)),
                        Low16(o.POCYMMtoPulse(a.nRunAccDistance, 1, 0)), 0, 0);
      break;
    case CLEAN_ACTION_MOTOR_Z: {
      const double g = o.stPocPrintParam.dbZMotorGearRate;
      // Z values are scaled by the gear rate and cut, not rounded: 33 at a rate of 1.5 gives 49.
      o.POCMotorZRunLen(dir, RecordLength(a.nRunDistance * g), RecordLength(a.nRunSpeed * g),
                        Low16(a.nRunAccDistance * g), 0, 0);
      break;
    }
    case CLEAN_ACTION_MOTOR_INKSTACK:
      o.POCMotorInkStackRunLen(dir, RecordLength(a.nRunDistance), RecordLength(a.nRunSpeed),
                               Low16(a.nRunAccDistance));
      break;
    case CLEAN_ACTION_MOTOR_SCRAPING:
      o.POCMotorScrapingRunLen(dir, RecordLength(a.nRunDistance), RecordLength(a.nRunSpeed),
                               Low16(a.nRunAccDistance));
      break;
    default:
      break;
  }
  return 1;
}

int CCleanPrintHeadProc::SwitchOnOffAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction) {
  if (const auto output = corvane::clean::OutputOfKind(pAction->nOutput))
    m_pOwner->POCSetInkPumpSwitch(*output, pAction->bSwitch);
  return 1;
}

int CCleanPrintHeadProc::FlashJetAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction) {
  CCorvanePoc& o = *m_pOwner;
  // Left before the pump is switched on, so there is nothing to undo.
  if (o.POCGetInitPrinterStatus() == 0) return 0;
  const __CLEAN_PRINT_CONFIG_STRUCT& a = *pAction;
  const auto head = static_cast<std::uint32_t>(m_active.nHead);
  if (a.bOpenPumpingInk != 0) o.POCSetInkPumpSw(head, 1);
  const auto frequency = static_cast<std::uint16_t>(a.nMicrofrequency);
  if (a.nFlashTime > 0 && a.nFlashGapTime <= 0) {
    // Time would never advance: the action would spit for ever.
    o.PocLog(LOG_LEVEL_ERROR, "spitting action: nFlashGapTime %d, nFlashTime %d: not spat", a.nFlashGapTime,
             a.nFlashTime);
  } else {
    const auto gap = static_cast<std::uint32_t>(a.nFlashGapTime > 0 ? a.nFlashGapTime : 0);
    // t counts nominal time, one burst and one pause per turn: nFlashTime 1000 with a gap of 300
    // runs at t = 0 and 600, two bursts over 1200 ms. The 64-bit step keeps twice a large gap from
    // overflowing.
    for (std::int64_t t = 0; t < a.nFlashTime; t += 2 * std::int64_t{gap}) {
      o.POCSetFlashSwitch(1, frequency);
      // The result is kept until the spitting is off, so a sleep cut short by the shutdown never
      // leaves it on.
      const bool on = Sleep(gap);
      o.POCSetFlashSwitch(0, frequency);
      if (!on || !Sleep(gap)) break;
    }
  }
  // Reached after a break and after a refused gap too, so the pump is switched off whenever it was
  // switched on above.
  if (a.bOpenPumpingInk != 0) o.POCSetInkPumpSw(head, 0);
  o.POCSetFlashSwitch(0, m_active.wFlashFrequency);
  return 1;
}

int CCleanPrintHeadProc::WaitMotorStopAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction) {
  // The record's code is not the motor number: 2, the Z axis, becomes motor 4. An unknown code
  // waits for nothing.
  if (const auto motor = corvane::clean::WaitMotorOf(pAction->nWaitMotorStop))
    m_pOwner->POCWaitMotoStop(*motor, kMotorActionWaitSeconds);
  return 1;
}

int CCleanPrintHeadProc::WaitTimeAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction) {
  // An early end needs no handling here, as RunCleaning checks Stopped() before the next action.
  Sleep(pAction->dwWaitTime);
  return 1;
}

int CCleanPrintHeadProc::RePosition(__CLEAN_PRINT_CONFIG_STRUCT* /*pAction*/) {
  m_pOwner->POCXMoveToPosition(0.0, 0, kXMoveTries);
  return 1;
}

// ----- After a programme.

void CCleanPrintHeadProc::AfterCleaning() {
  CCorvanePoc& o = *m_pOwner;
  o.m_bInkStackDown.store(1);
  const int restore = o.m_bFlashSwitch.load();
  Park(restore != 0);
  // Comes last because AutoCleanProgramme polls the status and lets the job go on as soon as it
  // reads printing; set earlier, the job could move the carriage during the parking.
  ApplyStatusAfterCleaning();
}

void CCleanPrintHeadProc::Park(bool bRestoreSpitting) {
  CCorvanePoc& o = *m_pOwner;
  const __POC_PRINT_PARAM& c = o.stPocPrintParam;
  const std::uint16_t f = m_active.wFlashFrequency;
  const double park = c.uiXProtectPosition != 0 ? 0.0 : static_cast<double>(c.uiFlashPoPosition);
  const bool inkStack = c.nInkStackType != 0;
  // The Z axis is commanded before the carriage or ink stack, and only in lifting mode 1.
  if (c.nLiftingMode == 1) o.POCZMoveToPosition(bRestoreSpitting ? c.dbZFlashPosition : 0.0);
  if (bRestoreSpitting) {
    if (inkStack) {
      // Driven fully down first, so that the upward run that follows starts from a known end.
      o.POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
      o.POCWaitMotoStop(kMotorInkStack, kParkInkStackWaitSeconds);
      if (o.POCGetInitPrinterStatus() != 0)
        o.POCMotorInkStackRunLen(0, c.uiInkstackMoveUpFlashPosition, 0, 0);
      o.POCWaitMotoStop(kMotorInkStack, kRaiseWaitSeconds);
      o.POCSetFlashSwitch(1, f);
      o.m_bInkStackDown.store(0);
      o.m_bInkStackProtect.store(1);
    } else {
      o.POCSetFlashSwitch(1, f);
      o.POCXMoveToPosition(park, 0, kXMoveTries);
    }
    return;
  }
  o.POCSetFlashSwitch(0, f);
  // With an ink stack the parking ends at the protecting height and the carriage gets no move
  // here.
  if (inkStack) {
    o.POCInkStackMoveDown(c.uiMaxDistanceOfInkstackMove, 0, 0);
    o.POCWaitMotoStop(kMotorInkStack, kParkInkStackWaitSeconds);
    if (o.POCGetInitPrinterStatus() != 0) o.POCMotorInkStackRunLen(0, c.uiInkstackMoveUpProtectHead, 0, 0);
    o.POCWaitMotoStop(kMotorInkStack, kParkInkStackWaitSeconds);
    return;
  }
  // A carriage beyond the park position goes there first, so it comes home past the station.
  std::int32_t raster = 0;
  o.POCGetXRasterPosition(&raster);
  const std::uint32_t grating = c.dwXUseGratingPrecision;
  // A grating of 0 would divide by zero, so it skips this first move, as a negative raster does. A
  // raster of 1440 at 720 per inch is 50.8 mm; with the park position at 40 the carriage goes to
  // 40, then to 0.
  if (raster >= 0 && grating != 0 &&
      static_cast<double>(static_cast<std::uint32_t>(raster) / grating) * corvane::units::kMMPerInch >= park)
    o.POCXMoveToPosition(park, 0, kXMoveTries);
  o.POCXMoveToPosition(0.0, 0, kXMoveTries);
}

void CCleanPrintHeadProc::ApplyStatusAfterCleaning() {
  CCorvanePoc& o = *m_pOwner;
  const std::uint32_t status = o.POCGetPrinterStatus();
  const std::uint32_t after = corvane::clean::StatusAfterCleaning(status);
  // A status outside the three cleaning ones, such as a cancel set during the run, maps to itself
  // and is not written again.
  if (after != status) o.POCSetPrinterStatus(after);
}
