// CFenwoldProc: the operator panel of the machine, a keypad (nOpenPanelEnable 1) with a small memory
// of 16-bit words, or a touch screen (2) that shows the printer status and reports one key code. The
// main window holds one by value for the life of the process and polls its five take-and-clear
// marks; the print-drive library's start-up waits on a keypad machine for m_bInitFenwold, whose
// address it keeps, so the object never moves.
//
// Threads: the read thread (one keypad cycle or touch-screen step every 80 ms) and, for a touch
// screen, the status thread (the printer status once a second). Both are owned and joined by the
// object; they sleep on the process clock and the stop request wakes them. Every panel action is a
// call of the print-drive object; the read thread also writes fields of the machine configuration
// record, always through std::atomic_ref, and the print-drive object's atomic jog and ink flags.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class CCorvanePoc;
struct __POC_PRINT_PARAM;

class CFenwoldProc {
 public:
  static constexpr std::uint32_t kReadCycleMs = 80;
  static constexpr std::uint32_t kStatusPeriodMs = 1000;
  static constexpr std::uint32_t kStatusRetryMs = 2000;  // while the board is not connected
  static constexpr std::uint32_t kWaitStepMs = 20;       // key-up waits for the move worker
  static constexpr int kLogLevel = 0x4000;
  static constexpr int kCancelLogLevel = 1;
  static constexpr std::uint16_t kPanelWordCount = 5;  // words 0..4, read and written each cycle

  CFenwoldProc();
  // Ends and joins both threads (ExitFenwold).
  ~CFenwoldProc();
  CFenwoldProc(const CFenwoldProc&) = delete;
  CFenwoldProc& operator=(const CFenwoldProc&) = delete;

  // ----- Life (fenwold_proc.cpp).
  // Start-up, once: keeps both and starts the threads of the configured panel; a second call does
  // nothing.
  void InitFenwold(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam);
  // Reconnection: type 0 nothing; type 1 rebuilds the start words; every other type then clears
  // m_bInitFenwold, so the start words are written again once the board is back.
  void InitFenwold();
  // Sets the stop request and joins both threads; the main window calls it before it frees the
  // print-drive object, which the threads use. Later calls return at once.
  void ExitFenwold();

  void InitPanelData();
  // Dispatch by panel type; 0 while the board is not connected, 1 for a type without a panel.
  int _FenwoldWriteInitData();
  int _ProcessingCurKeyCodeDown(std::uint16_t wKeyCode);
  int _ProcessingLastKeyCodeUp(std::uint16_t wKeyCode);

  // Take-and-clear: 1 once per change made on the panel, then 0 until the next.
  int ListenPrintSpeedBeModify() { return m_bSpeedModify.exchange(0); }
  int ListenPrintDirectionBeModify() { return m_bDirectionModify.exchange(0); }
  int ListenPrintColorBarPositionBeModify() { return m_bColorBarPositionModify.exchange(0); }
  int ListenPrintEclosionBeModify() { return m_bEclosionModify.exchange(0); }
  int ListenPrintMarginWidth() { return m_bMarginWidthModify.exchange(0); }

  // Applies the record's flash switch when the printer status allows it.
  void SetFlashJet();

  // Thread bodies.
  void _FenwoldReadData();
  void _TouchScreenWritePrinterStatus();
  void TouchScreenWritePrinterStatus_CPV_TSV_DEFAULT();

  // ----- Keypad (fenwold_keypad.cpp); the read thread, holding m_PanelDataLock.
  void InitPanelData_CPV_DEFAULT();
  int InitSoftwareParamToPanel_CPV_DEFAULT(std::uint16_t* pBuffer);
  int FenwoldWriteInitData_CPV_DEFAULT();
  int ProcessingReadFenwoldData_CPV_DEFAULT(std::uint16_t* pBuffer);
  int ProcessingReadPanelActionData_CPV_DEFAULT(std::uint16_t* pWords, std::uint16_t wCount);
  int ProcessingReadPanelParamData_CPV_DEFAULT(std::uint16_t* pWords, std::uint16_t wCount);
  int ProcessingCurKeyCodeDown_CPV_DEFAULT(std::uint16_t wKeyWord);
  int ProcessingLastKeyCodeUp_CPV_DEFAULT(std::uint16_t wKeyWord);

  // ----- Touch screen (fenwold_touch.cpp); the read thread.
  void ProcessingReadTouchScreenKeyCode_CPV_TSV_DEFAULT();
  int ProcessingCurKeyCodeDown_CPV_TSV_DEFAULT(std::uint16_t wCode);
  int ProcessingLastKeyCodeUp_CPV_TSV_DEFAULT(std::uint16_t wCode);

  // ----- Members, in the order of the panel's data model.
  // Set by ExitFenwold (main thread), read by both threads.
  std::atomic<std::int32_t> m_bStopThread{0};
  // 1 while no read thread runs: cleared by InitFenwold, set by the read thread as it ends.
  std::atomic<std::int32_t> m_bReadThreadExit{1};
  // Keypad adjust mode: keys 0x76 and 0x77 (read thread); kept across cycles and connections.
  std::atomic<std::int32_t> m_bAdjustMode{0};
  // 1 while no status thread runs: cleared by InitFenwold, set by the status thread as it ends.
  std::atomic<std::int32_t> m_bStatusThreadExit{1};
  // Not owned; written once by InitFenwold before any thread starts.
  CCorvanePoc* m_pPoc = nullptr;
  __POC_PRINT_PARAM* m_pPrintParam = nullptr;
  // 1 once the keypad's start words were written since the board connected. Its address goes to
  // CCorvanePoc::POCSetPocPrintParam, whose initialisation thread polls it; read and written here
  // through std::atomic_ref (read thread, and the reconnection form on the main thread).
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t m_bInitFenwold = 0;
  // Keypad words 0..4 as last written: the baseline against which the operator's changes are found.
  std::uint16_t m_wPanelData[kPanelWordCount] = {};
  // Raised by the read thread, taken by the main window's Listen calls (one exchange each).
  std::atomic<std::int32_t> m_bSpeedModify{0};
  std::atomic<std::int32_t> m_bDirectionModify{0};
  std::atomic<std::int32_t> m_bColorBarPositionModify{0};
  std::atomic<std::int32_t> m_bEclosionModify{0};
  std::atomic<std::int32_t> m_bMarginWidthModify{0};
  // Touch-screen codes: the one read last and the one before the last change (read thread only).
  std::uint16_t m_wCurKeyCode = 0xFFFF;
  std::uint16_t m_wLastKeyCode = 0xFFFF;

 private:
  bool Connected() const;
  int PanelType() const;
  std::uint32_t Status() const;
  bool StatusIn(std::initializer_list<std::uint32_t> statuses) const;
  void Log(int nLevel, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));
  // Polls done every stepMs; false when the stop request or a lost link ended the wait first, so a
  // pulled cable never holds the read thread (and with it the destructor).
  bool WaitWhileLinked(const std::function<bool()>& done, std::uint32_t dwStepMs);
  bool Sleep(std::uint32_t dwMs);
  void StartThread(std::thread& thread, std::atomic<std::int32_t>& exitFlag, void (CFenwoldProc::*body)());
  static int ThreadFenwoldReadData(CFenwoldProc* pThis, void (CFenwoldProc::*body)());

  // Key actions both panels share and keypad helpers (fenwold_keypad.cpp).
  void StartCleaning(int nHeads, int nDepth);
  void StartLoadInk(std::uint16_t wHeadCode);
  void StopLoadInk();
  void AdjustBiDirection(int nDelta);
  void AdjustPassStep(int nDelta);
  void TakeMarginFromCarriage();
  int CancelPrinting(bool bLog);
  int StopCarriageMove(std::atomic<std::int32_t>& bStop, std::atomic<std::int32_t>& bExit,
                       int (CCorvanePoc::*stop)());
  void MergeWord0(std::uint16_t& wWord);
  void MergeWord1(std::uint16_t& wWord, std::uint16_t wLast);
  void MergeWord2(std::uint16_t& wWord, std::uint16_t wLast);
  void WriteCalibrationWords();

  // Keeps the reconnection form (main thread) from rewriting m_wPanelData and m_bInitFenwold in the
  // middle of a keypad cycle of the read thread: protects m_wPanelData.
  std::mutex m_PanelDataLock;
  std::stop_source m_StopSource;
  std::thread m_ReadThread;
  std::thread m_StatusThread;
};
