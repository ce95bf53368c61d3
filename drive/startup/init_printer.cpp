// The printer's start-up as the main program drives it: the panel flag's address, the per-channel
// arrays, the first initialisation, every later POCInitPrinter after a lost link, the reconnection
// after a short break, the link state, the data mode of the next job and the configuration save
// thread. The initialisation thread itself is in init_thread.cpp.
#include <cstring>
#include <memory>
#include <string>

#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/startup/startup_rules.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

namespace {

constexpr std::uint16_t kTcpServerPort = 9104;

template <class T>
std::unique_ptr<T[]> Zeroed(std::uint32_t n) {
  return std::make_unique<T[]>(n);  // value-initialised: every element 0
}

}  // namespace

void CCorvanePoc::POCSetPocPrintParam(std::int32_t* pbInitFenwold) { m_pbInitFenwold = pbInitFenwold; }

void CCorvanePoc::Init() {
  const std::uint32_t n = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  pSlotBitPhase = Zeroed<std::int32_t>(n);
  pSlotColumnStart = Zeroed<std::int32_t>(n);
  pChannelOrder = Zeroed<std::int32_t>(n);
  pChannelDataSlot = Zeroed<std::int32_t>(n);
  pwColorParity = Zeroed<std::uint16_t>(n);
  pnNozzleChannel = Zeroed<std::int32_t>(n);
  pnChannelYOffset = Zeroed<std::int32_t>(n);
  for (auto& array : ppnChannelXOffset) array = Zeroed<std::int32_t>(n);
}

int CCorvanePoc::POCInitPrinterDrive() {
  // Start-up goes on without any of them; every use of a missing object answers 0.
  InitDrumlin();
  InitRavelinProc();
  InitGarnock();
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (c.nSpecialPrinterType == kTileMachine) {
    std::string why;
    const std::string address = corvane::startup::TcpServerAddress(
        platform::ProgramPath(corvane::startup::kStartupSettingsFile), &why);
    if (!why.empty()) PocLog(LOG_LEVEL_ERROR, "%s: %s", corvane::startup::kStartupSettingsFile, why.c_str());
    StartSocketServer(kTcpServerPort, address);
  }
  if (m_pDrumlin) {
    m_pDrumlin->InitDevice(0, 0, c.stVersionManagerParam.wHeadType, c.nReadRegisterMode,
                           c.nCommunicationType);
    m_pDrumlin->LoadWaveTable();
  }
  m_UVLightRangeManager.UV_InitUVLightRangeManager(static_cast<std::uint8_t>(c.nPrinterOriginPos),
                                                   static_cast<float>(c.dbXAcceDistance));
  // The cleaning tool's live try reaches the printer through the hand-over's poller; once per process.
  m_CleanPrintHeadProc.InitShareMemoryThread();
  POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
  return POCInitPrinter();
}

int CCorvanePoc::POCInitPrinter() {
  // The main program's timer and its reconnect thread may both call: the test and the set are one step.
  if (m_bIsInitPrinterRunning.exchange(1) != 0) return 1;
  if (POCGetPrinterStatus() == PRINTER_STATUS_INITIALISING) {
    m_bIsInitPrinterRunning.store(0);
    return 1;
  }
  POCSetPrinterStatus(PRINTER_STATUS_INITIALISING);
  __POC_PRINT_PARAM& c = stPocPrintParam;
  if (!m_pDrumlin || m_pDrumlin->ConnectPrinter(0, &m_nWriteEnable, &c.dwPrinterStatus) == 0) {
    POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
    POCSetInitPrinterStatus(0);
    m_bIsInitPrinterRunning.store(0);
    return 0;
  }
  m_pDrumlin->GetBoardKind(&c.wBoardsType);
  if (c.nSpecialPrinterType == kDoubleFeedMachine && !corvane::startup::KeepsMachineType8(c.wBoardsType)) {
    c.nSpecialPrinterType = 0;
    c.nIPrintEndYRepositionMode = 0;
  }
  if (c.nCheckPrintEndSignal == 1 && !corvane::startup::KeepsPrintEndSignal(c.wBoardsType))
    c.nCheckPrintEndSignal = 0;
  m_dwTabletBottleLen.store(
      corvane::units::TruncToInt32(POCYMMtoPulse(c.stSignalPrintParam9.dbSwitchModelsMoveYLen, 1, 1)));
  if (!StartOwnedThread("DoThreadInitPrinter", &CCorvanePoc::DoThreadInitPrinter)) {
    // Only a closing object refuses threads.
    m_bIsInitPrinterRunning.store(0);
    return 0;
  }
  StartWatchers();
  return 1;  // the thread clears the running flag
}

void CCorvanePoc::StartWatchers() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::int32_t type = c.nSpecialPrinterType;
  // Each is marked first and started at most once while its mark stands.
  if ((type == 5 || type == 13 || type == 15) && m_bIsYLimitSwitchCheck.exchange(1) == 0)
    CreateYLimitSwitchCheck();
  if (c.nInkStackType != 0 && m_bIsOpenInkStackStatus.exchange(1) == 0) CreateThreadInkStackStatus();
  if (c.nFreeTimeProtectHead > 0 && m_bIsOpenProtectHead.exchange(1) == 0) CreateThreadProtectHead();
  if (c.nLimitMovingYMotorMode != 0 && m_bIsLimitMovingYMotor.exchange(1) == 0)
    CreateThreadLimitMovingYMotor();
  if (type == 12 && m_bIsZAxisMoveMent.exchange(1) == 0) CreateThreadZAxisMoveMent();
}

bool CCorvanePoc::StartOwnedThread(const char* szName, void (CCorvanePoc::*body)()) {
  if (m_ThreadOwner.Start(szName, [this, body] { (this->*body)(); })) return true;
  PocLog(LOG_LEVEL_ERROR, "%s: no thread started", szName);
  return false;
}

void CCorvanePoc::CreateThreadInitPrinter() {
  StartOwnedThread("DoThreadInitPrinter", &CCorvanePoc::DoThreadInitPrinter);
}

int CCorvanePoc::POCReconnectionPrinter() {
  if (m_bIsInitPrinterRunning.exchange(1) != 0) return 1;
  std::uint16_t state = 0;
  const bool ok = m_pDrumlin &&
                  m_pDrumlin->ConnectPrinter(0, &m_nWriteEnable, &stPocPrintParam.dwPrinterStatus) != 0 &&
                  m_pDrumlin->GetBoardState(&state) != 0;
  m_bIsInitPrinterRunning.store(0);
  return ok ? 1 : 0;
}

void CCorvanePoc::POCSetUSBStatus(int nStatus) {
  m_nUSBStatus.store(nStatus);
  if (nStatus == 2) m_bIsUSBBreak.store(1);
}

int CCorvanePoc::POCGetUSBStatus() { return m_nUSBStatus.load(); }

int CCorvanePoc::POCIsShortBreak() { return m_nUSBStatus.load() == 2 ? 1 : 0; }

void CCorvanePoc::POCInitDataMode() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  corvane::startup::DataModeInputs in;
  in.nDataMode = c.nDataMode;
  in.nPrintType = static_cast<std::int32_t>(stTaskParam.ptdPrintType);
  in.dwChannelCount = c.stVersionManagerParam.dwChannelCount;
  in.bDoubleHeadMerge = POCIsDoubleHeaddMergeMode() != 0;
  in.wHeadGroupNums = c.wHeadGroupNums;
  in.wColorChannelNum = wColorChannelNum;
  in.bWhiteInkCtrlShowEnable = c.bWhiteInkCtrlShowEnable != 0;
  nHeadRowMode = corvane::startup::HeadRowMode(in);
}

// ----- Configuration save thread.

void CCorvanePoc::CreateThreadSaveConfigParam() {
  if (!StartOwnedThread("DoThreadSaveConfigParam", &CCorvanePoc::DoThreadSaveConfigParam))
    m_bIsSaveConfigParamRunning.store(0);
}

void CCorvanePoc::WaitConfigParamSaved() {
  while (m_bIsSaveConfigParamRunning.load() != 0 && m_bIsExitSoft.load() == 0) platform::clock::Sleep(1);
}

void CCorvanePoc::DoThreadSaveConfigParam() {
  PocLog(LOG_LEVEL_PROGRESS, "开始参数保存线程!");
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::string group(c.szMediaStorePath, strnlen(c.szMediaStorePath, sizeof c.szMediaStorePath));
  const std::string name(c.szCurMediaType, strnlen(c.szCurMediaType, sizeof c.szCurMediaType));
  POCWriteMediaIni(group, name, 0);
  m_PrintConfigFile.PCFWriteConfigIni();
  m_bIsSaveConfigParamRunning.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "结束参数保存线程!");
}
