// CCleanPrintHeadProc: the cleaning engine held by value in the print-drive object. This is its least
// form: it runs no programme, so it reports none running and none ever started. The shutdown's closing
// cleaning asks it whether the cleaning it asked for started and whether it has ended.
#pragma once

#include <atomic>
#include <cstdint>

class CCleanPrintHeadProc {
 public:
  CCleanPrintHeadProc() = default;
  ~CCleanPrintHeadProc() = default;
  CCleanPrintHeadProc(const CCleanPrintHeadProc&) = delete;
  CCleanPrintHeadProc& operator=(const CCleanPrintHeadProc&) = delete;

  // Programmes started since construction; the cleaning thread counts one as it starts.
  std::uint32_t ProgrammesStarted() const { return m_nProgrammesStarted.load(); }
  // 1 while a programme runs.
  int IsProgrammeRunning() const { return m_bProgrammeRunning.load(); }

  // Written by the cleaning thread, read by the shutdown.
  std::atomic<std::uint32_t> m_nProgrammesStarted{0};
  std::atomic<int> m_bProgrammeRunning{0};
};
