// The printer object's life: construction with its initial state, the plug-in loaders, the orderly
// shutdown POCFreeCorvanePoc in its eight steps, and destruction.
#include "drive/corvane_poc.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "common/log_client.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"

namespace {

constexpr std::uint32_t kIdleFlashStepMs = 50;
constexpr std::uint32_t kCleaningStepMs = 500;
constexpr std::uint32_t kRepositionStepMs = 100;
constexpr std::uint32_t kThreadFlagStepMs = 20;
constexpr std::uint32_t kPumpOnMs = 2000;
constexpr std::uint32_t kPumpSettleMs = 500;
constexpr std::uint32_t kInkStackWaitSeconds = 20;
constexpr int kShutdownXTries = 5;
constexpr std::uint16_t kPanelFlashWord = 2;
constexpr std::uint16_t kPanelFlashBit = 0x40;
constexpr int kOutputCount = 10;

// Loads dllName from the program folder and creates its object through factoryName into member.
// Missing library or factory: 0, member untouched. Otherwise letGo runs, the member is emptied and the
// factory makes the new object; 1 when it succeeded and stored an object.
template <class T, class LetGo>
int LoadPluginObject(const char* dllName, const char* factoryName, std::unique_ptr<T>& member, LetGo letGo) {
  const platform::PluginFactory<T> factory = platform::FindFactory<T>(dllName, factoryName);
  if (!factory) return 0;
  letGo();
  member.reset();
  member = factory.Make().object;
  return member ? 1 : 0;
}

template <class T>
int LoadPluginObject(const char* dllName, const char* factoryName, std::unique_ptr<T>& member) {
  return LoadPluginObject(dllName, factoryName, member, [] {});
}

}  // namespace

CCorvanePoc::CCorvanePoc() {
  SetInitialState();
  m_CleanPrintHeadProc.InitPrnPrint(this);
  InitPrintEclosion();  // without it edge feathering is off for every job
}

CCorvanePoc::~CCorvanePoc() {
  if (!m_bFreed.load()) {
    // No parking here: the board may already be gone. The threads still end before what they use.
    m_bIsExitSoft.store(1);
  }
  m_ThreadOwner.CloseAndJoin();
  FreeChannelArrays();
  // The board command object holds the process logger: nothing may log through it once it goes.
  HandLogger(nullptr);
  m_pDrumlin.reset();
  m_pPrintEclosion.reset();
  m_pThornby.reset();
  m_pGarnock.reset();
}

void CCorvanePoc::SetInitialState() {
  for (auto* flag : {&m_bIsEndActionProcessThread, &m_bIsEndReadDataProcessThread, &m_bIsEndDataProcessThread,
                     &m_bIsEndWriteDataThread, &m_bIsEndFreeTimePumpInkThread, &m_bIsEndFreeTimeFlashThread,
                     &m_bIsXRepositionOut, &m_bIsEndThreadWhiteInkMixing})
    flag->store(1);
  for (auto* flag :
       {&m_bIsOpenInkStackStatus, &m_bIsOpenProtectHead, &m_bIsLimitMovingYMotor, &m_bIsYLimitSwitchCheck,
        &m_bIsZAxisMoveMent, &m_bIsZPositioning, &m_bIsInitPrinterRunning, &m_bIsEndInitPrinterThread})
    flag->store(0);
  m_bIsExitSoft.store(0);
  m_nInitPrinterStatus.store(0);
  m_nUSBStatus.store(1);
  m_bIsUSBBreak.store(0);
  m_bIsStatusChanged.store(1);
  std::atomic_ref<std::int32_t>(m_nWriteEnable).store(1);
  m_nGratingMultiple.store(2);
  m_byFenwold.store(0);
  m_uLastError.store(0);
  for (auto* value : {&m_nUpdatedPrintMarginWidth, &m_nUpdatedPrintYMarginWidth, &m_nUpdatedObjectDiameter,
                      &m_nUpdatedConeMinDiameter, &m_nUpdatedConeHeight, &m_nUpdatedPropertyPage})
    value->store(0);
  m_bJumpWhiteMoveXPending.store(0);
  m_nPowerFailureResumePass.store(0);
  m_bPowerFailureResume.store(0);
  m_bMoveYStepPulseValid = 0;
  m_plMoveYStepPulse.reset();
}

void CCorvanePoc::FreeChannelArrays() {
  pSlotBitPhase.reset();
  pSlotColumnStart.reset();
  pChannelOrder.reset();
  pChannelDataSlot.reset();
  pwColorParity.reset();
  pnNozzleChannel.reset();
  pnChannelYOffset.reset();
  for (auto& array : ppnChannelXOffset) array.reset();
}

void CCorvanePoc::PocLog(int nLevel, const char* szFormat, ...) {
  if (m_pLogger == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, szFormat);
  std::vsnprintf(text, sizeof text, szFormat, args);
  va_end(args);
  m_pLogger->WriteLog(nLevel, text);
}

// ----- Loaders.

int CCorvanePoc::InitDrumlin() {
  // The old object's logger goes with it.
  const auto letGo = [this] { HandLogger(nullptr); };
  if (LoadPluginObject("Drumlin.dll", kDrumlinFactoryName, m_pDrumlin, letGo) == 0) return 0;
  HandLogger(m_pDrumlin->GetLogger());
  return 1;
}

void CCorvanePoc::HandLogger(CLogClient* pLogger) {
  SetLogClient(pLogger);
  // The configuration object's refusals (a restored backup, an unsafe media name) must reach the log.
  m_PrintConfigFile.PCFSetLogger(m_pLogger);
}

int CCorvanePoc::InitPrintEclosion() {
  return LoadPluginObject("Ostrel.dll", "CreateObject_PRINTECLOSIONVIRTUAL", m_pPrintEclosion);
}

int CCorvanePoc::InitRavelinProc() {
  return LoadPluginObject("Thornby.dll", "CreateObject_RAVELINVIRTUAL", m_pThornby);
}

int CCorvanePoc::InitGarnock() {
  return LoadPluginObject("Garnock.dll", "CreateObject_GARNOCKVIRTUAL", m_pGarnock);
}

int CCorvanePoc::POCGetExitSoftWaveStatus() { return m_bIsExitSoft.load(); }

void CCorvanePoc::POCSetIniFileLanguage(void* pLanguageIniFile) {
  m_pLanguageIniFile.store(static_cast<CIniFile*>(pLanguageIniFile));
  const std::uint32_t grating = stPocPrintParam.dwXGratingPrecision;
  if (grating == 0) {
    PocLog(LOG_LEVEL_ERROR, "dwXGratingPrecision 0: grating multiple stays %d", m_nGratingMultiple.load());
    return;
  }
  m_nGratingMultiple.store(static_cast<std::int32_t>(stPocPrintParam.dwXUseGratingPrecision / grating));
}

// ----- Shutdown.

void CCorvanePoc::POCFreeCorvanePoc() {
  if (m_bFreed.exchange(true)) return;
  m_bIsExitSoft.store(1);  // 1: every idle and watcher thread ends at its next check
  ShutdownWaitIdleFlash();
  ShutdownPark();
  ShutdownWaitReposition();
  ShutdownUVLampsOff();
  ShutdownWaitThreads();
  PocLog(LOG_LEVEL_PROGRESS, "关软件关所有墨泵!");  // 7
  platform::clock::Sleep(kPumpSettleMs);
  ShutdownOutputsOff();
}

// 2. The idle flash thread may be spitting with the carriage at the flash position; it only runs when
// the idle flash time is set.
void CCorvanePoc::ShutdownWaitIdleFlash() {
  if (!(stPocPrintParam.dbFreeTimeFlash > 0.001)) return;
  while (m_bIsEndFreeTimeFlashThread.load() != 1) platform::clock::Sleep(kIdleFlashStepMs);
}

// 3.
void CCorvanePoc::ShutdownPark() {
  bool cleaningStarted = false;
  for (const corvane::park::Step& step :
       corvane::park::ParkingSteps(corvane::park::ParkingInputs::From(stPocPrintParam)))
    RunParkingStep(step, cleaningStarted);
}

void CCorvanePoc::RunParkingStep(const corvane::park::Step& step, bool& cleaningStarted) {
  using corvane::park::Action;
  switch (step.action) {
    case Action::kSetStatusCleaning:
      POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
      break;
    case Action::kCleanPumpOff:
      POCSetCleanPump(0);
      break;
    case Action::kFlashOff:
      ShutdownFlashOff();
      break;
    case Action::kMoveX:
      POCXMoveToPosition(step.value, 0, kShutdownXTries);
      break;
    case Action::kMoveZ:
      POCZMoveToPosition(step.value);
      break;
    case Action::kPump:
      ShutdownPump(step.value != 0);
      break;
    case Action::kClosingCleaning: {
      // The cleaning call returns 1 also when it starts nothing (board not connected); only the
      // engine knows whether a programme began.
      const std::uint32_t before = m_CleanPrintHeadProc.ProgrammesStarted();
      POCCleaning(static_cast<int>(step.value), 0, 0);
      cleaningStarted = m_CleanPrintHeadProc.ProgrammesStarted() != before;
      break;
    }
    case Action::kWaitClosingCleaning:
      // The cleaning sets status 1 as it ends; an engine whose programme ended without doing so (it
      // failed) must not hold the shutdown either.
      if (!cleaningStarted) {
        PocLog(LOG_LEVEL_PROGRESS, "shutdown: the closing cleaning started nothing, no wait");
        break;
      }
      while (POCGetPrinterStatus() != PRINTER_STATUS_READY && m_CleanPrintHeadProc.IsProgrammeRunning() != 0)
        platform::clock::Sleep(kCleaningStepMs);
      break;
    case Action::kInkStackDown:
      POCInkStackMoveDown(static_cast<std::uint32_t>(step.value), 0, 0);
      break;
    case Action::kInkStackUp:
      POCInkStackMoveUp(static_cast<std::uint32_t>(step.value), 0, 0);
      break;
    case Action::kWaitInkStack:
      POCWaitMotoStop(2, kInkStackWaitSeconds);
      break;
    case Action::kReposition:
      POCReposition(1);
      break;
  }
}

void CCorvanePoc::ShutdownFlashOff() {
  POCSetFlashSwitch(0, stPocPrintParam.wflashFrequency);
  std::uint16_t word = 0;
  // A word whose read failed is never written back.
  if (ReadFenwold(kPanelFlashWord, &word, 1) == 0) return;
  word = static_cast<std::uint16_t>(word & ~kPanelFlashBit);
  WriteFenwold(kPanelFlashWord, &word, 1);
}

void CCorvanePoc::ShutdownPump(bool withFlashLines) {
  PocLog(LOG_LEVEL_PROGRESS, "%s", withFlashLines ? "关软件开着闪喷 开墨泵!" : "关软件开墨泵!");
  POCSetCleanPump(1);
  platform::clock::Sleep(kPumpOnMs);
  PocLog(LOG_LEVEL_PROGRESS, "%s", withFlashLines ? "关软件关闭闪喷 关墨泵!" : "关软件 关墨泵!");
  POCSetCleanPump(0);
  platform::clock::Sleep(kPumpSettleMs);
}

// 4.
void CCorvanePoc::ShutdownWaitReposition() {
  while (m_bIsXRepositionOut.load() != 1) platform::clock::Sleep(kRepositionStepMs);
}

// 5.
void CCorvanePoc::ShutdownUVLampsOff() {
  if (stPocPrintParam.bUVLightEnalbe != 0 && Connected() && m_pDrumlin) m_pDrumlin->SetUVLightEnable(0, 0, 0);
}

bool CCorvanePoc::ThreadFlagsDone() const {
  return m_bIsOpenInkStackStatus.load() == 0 && m_bIsOpenProtectHead.load() == 0 &&
         m_bIsXRepositionOut.load() == 1 && m_bIsEndFreeTimePumpInkThread.load() == 1 &&
         m_bIsEndActionProcessThread.load() == 1 && m_bIsEndDataProcessThread.load() == 1 &&
         m_bIsEndWriteDataThread.load() == 1 && m_bIsEndThreadWhiteInkMixing.load() == 1 &&
         m_bIsEndReadDataProcessThread.load() == 1 && m_bIsLimitMovingYMotor.load() == 0 &&
         m_bIsEndFreeTimeFlashThread.load() == 1;
}

// 6. The flags say the threads' work is over; joining them makes sure none still runs when the objects
// they use go (initialisation, save, watcher and socket threads set no flag the wait looks at).
void CCorvanePoc::ShutdownWaitThreads() {
  while (!ThreadFlagsDone()) {
    PocLog(LOG_LEVEL_ERROR,
           "m_bIsOpenInkStackStatus=%d m_bIsOpenProtectHead=%d m_bIsXRepositionOut=%d "
           "m_bIsEndFreeTimePumpInkThread=%d m_bIsEndActionProcessThread=%d m_bIsEndDataProcessThread=%d",
           m_bIsOpenInkStackStatus.load(), m_bIsOpenProtectHead.load(), m_bIsXRepositionOut.load(),
           m_bIsEndFreeTimePumpInkThread.load(), m_bIsEndActionProcessThread.load(),
           m_bIsEndDataProcessThread.load());
    PocLog(LOG_LEVEL_ERROR,
           "m_bIsEndWriteDataThread=%d m_bIsEndThreadWhiteInkMixing=%d m_bIsEndReadDataProcessThread=%d "
           "m_bIsLimitMovingYMotor=%d m_bIsEndFreeTimeFlashThread=%d",
           m_bIsEndWriteDataThread.load(), m_bIsEndThreadWhiteInkMixing.load(),
           m_bIsEndReadDataProcessThread.load(), m_bIsLimitMovingYMotor.load(),
           m_bIsEndFreeTimeFlashThread.load());
    platform::clock::Sleep(kThreadFlagStepMs);
  }
  m_ThreadOwner.CloseAndJoin();
}

// 8. The bottle machines keep their outputs; on machine type 8 output 4 stays as it is.
void CCorvanePoc::ShutdownOutputsOff() {
  const std::int32_t type = stPocPrintParam.nSpecialPrinterType;
  if (IsBottleMachine(type)) return;
  for (int output = 0; output < kOutputCount; ++output) {
    if (type == kDoubleFeedMachine && output == 4) continue;
    if (!Connected() || !m_pDrumlin) return;
    m_pDrumlin->SetOutputSwitch(output, 0);
  }
}
