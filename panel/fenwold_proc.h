// CFenwoldProc: the operator panel (keypad or touch screen) as the main frame holds it, by value for
// the life of the frame. This is its least form: no panel is driven and no thread runs. It keeps the
// panel-written flag whose address the print-drive object polls, and the five marks that a panel
// thread sets when the operator changes a setting on the panel; the main frame takes and clears them.
#pragma once

#include <atomic>
#include <cstdint>

class CCorvanePoc;
struct __POC_PRINT_PARAM;

class CFenwoldProc {
 public:
  CFenwoldProc() = default;
  ~CFenwoldProc() = default;
  CFenwoldProc(const CFenwoldProc&) = delete;
  CFenwoldProc& operator=(const CFenwoldProc&) = delete;

  // Start-up, once, after the print-drive object came up: keeps both and marks the panel written, so
  // that the printer's initialisation does not wait for a panel that nobody drives.
  void InitFenwold(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam);
  // Reconnection: with nOpenPanelEnable 0 nothing; with 1 or 2 the panel is written again, which
  // without a panel thread means the flag is set again at once.
  void InitFenwold();

  // Take-and-clear: non-zero when the operator changed that setting on the panel since the last call.
  int ListenPrintMarginWidth() { return m_bPrintMarginWidthModified.exchange(0); }
  int ListenPrintSpeedBeModify() { return m_bPrintSpeedModified.exchange(0); }
  int ListenPrintDirectionBeModify() { return m_bPrintDirectionModified.exchange(0); }
  int ListenPrintColorBarPositionBeModify() { return m_bColorBarPositionModified.exchange(0); }
  int ListenPrintEclosionBeModify() { return m_bEclosionModified.exchange(0); }

  // The panel-written flag: its address goes to CCorvanePoc::POCSetPocPrintParam, whose initialisation
  // thread polls it through std::atomic_ref; written here through std::atomic_ref too.
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t m_bInitFenwold = 0;

  // Set by the panel's thread (tests set them), taken by the main frame's timers.
  std::atomic<std::int32_t> m_bPrintMarginWidthModified{0};
  std::atomic<std::int32_t> m_bPrintSpeedModified{0};
  std::atomic<std::int32_t> m_bPrintDirectionModified{0};
  std::atomic<std::int32_t> m_bColorBarPositionModified{0};
  std::atomic<std::int32_t> m_bEclosionModified{0};

  // Calls of the reconnection form that re-wrote the panel (written on the caller's thread, read by
  // tests).
  std::atomic<std::int32_t> m_nReinitCount{0};

 private:
  // Written once at start-up on the UI thread before any other thread reads them.
  CCorvanePoc* m_pPoc = nullptr;
  __POC_PRINT_PARAM* m_pPrintParam = nullptr;
};
