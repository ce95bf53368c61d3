// CFenwoldProc's life, dispatch and threads (see fenwold_proc.h); the keypad's cycle and tables are in
// fenwold_keypad.cpp, the touch screen's in fenwold_touch.cpp.
#include "panel/fenwold_proc.h"

#include <cstdio>
#include <system_error>

#include "drive/corvane_poc.h"
#include "panel/keypad_words.h"
#include "platform/clock.h"
#include "ui/services.h"

// Runs the operator panel through worker threads that InitFenwold starts according to the panel
// type and ExitFenwold stops and joins. Each loop tests the board connection anew every round, so
// a lost link changes what a round does but does not end the thread. The read thread hands keypad
// rounds to the CPV_DEFAULT methods and touch-screen rounds to the CPV_TSV_DEFAULT ones. A keypad
// round and the reconnection form of InitFenwold exclude each other through m_PanelDataLock, and
// m_bInitFenwold tells the round whether the start words still have to be written.
CFenwoldProc::CFenwoldProc() = default;

CFenwoldProc::~CFenwoldProc() { ExitFenwold(); }

void CFenwoldProc::ExitFenwold() {
  // The flag goes first: the loops test the flag while their sleeps watch the stop source, so a
  // thread woken by the request finds the flag set and leaves instead of running another round.
  m_bStopThread.store(1);
  m_StopSource.request_stop();
  if (m_ReadThread.joinable()) m_ReadThread.join();
  if (m_StatusThread.joinable()) m_StatusThread.join();
}

// ----- Start-up and reconnection.

void CFenwoldProc::InitFenwold(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam) {
  // A thread that has finished but was not joined is still joinable, and assigning a new
  // std::thread over it would terminate the process.
  if (m_ReadThread.joinable() || m_StatusThread.joinable()) return;
  m_pPoc = pPoc;
  m_pPrintParam = pPrintParam;
  // PanelType dereferences the record, so a null must leave here. No thread is running then, and a
  // later call with valid pointers still starts the panel.
  if (m_pPoc == nullptr || m_pPrintParam == nullptr) return;
  switch (PanelType()) {
    case 1: {
      {
        // The words are prepared before the thread exists, so its first round already finds them.
        std::lock_guard lock(m_PanelDataLock);
        InitPanelData_CPV_DEFAULT();
      }
      StartThread(m_ReadThread, m_bReadThreadExit, &CFenwoldProc::_FenwoldReadData);
      break;
    }
    case 2:
      StartThread(m_ReadThread, m_bReadThreadExit, &CFenwoldProc::_FenwoldReadData);
      StartThread(m_StatusThread, m_bStatusThreadExit, &CFenwoldProc::_TouchScreenWritePrinterStatus);
      break;
    default:
      break;
  }
}

void CFenwoldProc::InitFenwold() {
  if (m_pPrintParam == nullptr) return;
  const int type = PanelType();
  if (type == 0) return;
  {
    // One lock covers both the rebuilt words and the cleared mark, so a keypad round sees either
    // both changes or neither.
    std::lock_guard lock(m_PanelDataLock);
    if (type == 1) InitPanelData_CPV_DEFAULT();
    std::atomic_ref<std::int32_t>(m_bInitFenwold).store(0);
  }
  Log(kLogLevel, "重连设置，控制面板");
}

void CFenwoldProc::InitPanelData() {
  if (m_pPrintParam == nullptr || PanelType() != 1) return;
  std::lock_guard lock(m_PanelDataLock);
  InitPanelData_CPV_DEFAULT();
}

// ----- Dispatch.

int CFenwoldProc::_FenwoldWriteInitData() {
  if (!Connected()) return 0;
  if (PanelType() != 1) return 1;
  std::lock_guard lock(m_PanelDataLock);
  return FenwoldWriteInitData_CPV_DEFAULT();
}

int CFenwoldProc::_ProcessingCurKeyCodeDown(std::uint16_t wKeyCode) {
  if (!Connected()) return 0;
  switch (PanelType()) {
    case 1:
      return ProcessingCurKeyCodeDown_CPV_DEFAULT(wKeyCode);
    case 2:
      return ProcessingCurKeyCodeDown_CPV_TSV_DEFAULT(wKeyCode);
    default:
      return 1;
  }
}

int CFenwoldProc::_ProcessingLastKeyCodeUp(std::uint16_t wKeyCode) {
  if (!Connected()) return 0;
  switch (PanelType()) {
    case 1:
      return ProcessingLastKeyCodeUp_CPV_DEFAULT(wKeyCode);
    case 2:
      return ProcessingLastKeyCodeUp_CPV_TSV_DEFAULT(wKeyCode);
    default:
      return 1;
  }
}

void CFenwoldProc::SetFlashJet() {
  if (m_pPoc == nullptr || m_pPoc->POCIsFlashJetStatusReady() == 0) return;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  const int shown = std::atomic_ref<std::int32_t>(p.bShowflashSwitchEnable).load();
  const int on = std::atomic_ref<std::int32_t>(p.bflashSwitch).load();
  // The switch counts only while its enable field is set: enable 0 with switch 1 passes 0, enable
  // 1 with switch 1 passes 1. The frequency is passed in either case.
  m_pPoc->POCSetFlashSwitch(shown != 0 ? on : 0, std::atomic_ref<std::uint16_t>(p.wflashFrequency).load());
}

// ----- Threads.

void CFenwoldProc::StartThread(std::thread& thread, std::atomic<std::int32_t>& exitFlag,
                               void (CFenwoldProc::*body)()) {
  // Cleared before the thread is created; clearing it afterwards could overwrite the 1 of a body
  // that ended at once.
  exitFlag.store(0);
  try {
    thread = std::thread(&CFenwoldProc::ThreadFenwoldReadData, this, body);
  } catch (const std::system_error&) {
    exitFlag.store(1);
    Log(kLogLevel, "panel thread could not be started");
  }
}

int CFenwoldProc::ThreadFenwoldReadData(CFenwoldProc* pThis, void (CFenwoldProc::*body)()) {
  // An exception leaving a thread function would call std::terminate. The catch lies outside the
  // body's loop, so that thread ends after the message.
  try {
    (pThis->*body)();
  } catch (...) {
    ui::MessageBox("ThreadFenwoldReadData Exception!");
  }
  return 0;
}

void CFenwoldProc::_FenwoldReadData() {
  Log(kLogLevel, "进入控制面板读数据线程");
  std::uint16_t buffer[kPanelWordCount] = {};
  std::atomic_ref<std::int32_t> written(m_bInitFenwold);
  while (m_bStopThread.load() == 0) {
    const bool connected = Connected();
    // Dropping the mark on a lost link makes the first connected keypad round write the start
    // words again, even if nobody calls the reconnection form.
    if (!connected) written.store(0);
    const int type = PanelType();
    if (type == 1) {
      std::lock_guard lock(m_PanelDataLock);
      // The mark is tested under the lock, so a reconnection cannot clear it between this test and
      // the cycle that depends on it. The lock is released before the sleep.
      if (connected && written.load() == 0)
        InitSoftwareParamToPanel_CPV_DEFAULT(buffer);
      else
        ProcessingReadFenwoldData_CPV_DEFAULT(buffer);
    } else if (type == 2) {
      ProcessingReadTouchScreenKeyCode_CPV_TSV_DEFAULT();
    }
    Sleep(kReadCycleMs);
  }
  m_bReadThreadExit.store(1);
  Log(kLogLevel, "退出控制面板读数据线程");
}

void CFenwoldProc::_TouchScreenWritePrinterStatus() {
  while (m_bStopThread.load() == 0) {
    if (Connected()) {
      TouchScreenWritePrinterStatus_CPV_TSV_DEFAULT();
      Sleep(kStatusPeriodMs);
    } else {
      Sleep(kStatusRetryMs);
    }
  }
  m_bStatusThreadExit.store(1);
}

void CFenwoldProc::TouchScreenWritePrinterStatus_CPV_TSV_DEFAULT() {
  m_pPoc->POCWritePrinterStatusToTouchScreen(static_cast<std::uint16_t>(m_pPoc->POCGetPrinterStatus()));
}

// ----- Helpers.

bool CFenwoldProc::Connected() const { return m_pPoc != nullptr && m_pPoc->POCGetInitPrinterStatus() != 0; }

int CFenwoldProc::PanelType() const {
  return std::atomic_ref<std::int32_t>(m_pPrintParam->nOpenPanelEnable).load();
}

std::uint32_t CFenwoldProc::Status() const { return m_pPoc->POCGetPrinterStatus(); }

bool CFenwoldProc::StatusIn(std::initializer_list<std::uint32_t> statuses) const {
  return fenwold::In(Status(), statuses);
}

bool CFenwoldProc::Sleep(std::uint32_t dwMs) {
  return platform::clock::Sleep(dwMs, m_StopSource.get_token());
}

bool CFenwoldProc::WaitWhileLinked(const std::function<bool()>& done, std::uint32_t dwStepMs) {
  // The condition is tested before the stop flag and the link, so a wait that is already satisfied
  // returns true even with the board gone.
  while (!done()) {
    if (m_bStopThread.load() != 0 || !Connected()) return false;
    if (!Sleep(dwStepMs)) return false;
  }
  return true;
}

void CFenwoldProc::Log(int nLevel, const char* szFormat, ...) {
  if (m_pPoc == nullptr || m_pPoc->m_pLogger == nullptr) return;
  // vsnprintf cuts longer messages to 511 characters plus the terminator.
  char text[512];
  va_list args;
  va_start(args, szFormat);
  std::vsnprintf(text, sizeof text, szFormat, args);
  va_end(args);
  m_pPoc->m_pLogger->WriteLog(nLevel, text);
}
