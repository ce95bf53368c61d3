// The error display: timer 1033 takes the print-drive object's error history one entry per tick and
// shows it on the error bar; commands 34001 to 34004 page through it and show or hide the bar (see
// main_frame.h and error_show_list.h).
#include "mainapp/frame/main_frame.h"

void CMainFrame::OnErrorShowTimer() {
  // The history is appended by any thread; its size and entries are read under its lock.
  const std::uint32_t size = m_CorvanePoc.POCGetErrorHistorySize();
  if (size <= m_nErrorsTaken) return;
  std::uint32_t code = 0;
  m_CorvanePoc.POCGetErrorHistoryEntry(m_nErrorsTaken, &code);
  ++m_nErrorsTaken;
  if (code == 0) return;
  m_ErrorShowList.AddEntry(static_cast<int>(code));
  m_nCurrentError = m_nErrorsTaken;
  ShowErrorEntry(m_nCurrentError);
  ShowErrorBar(true);
}

void CMainFrame::ShowErrorEntry(unsigned nNumber) {
  std::string text;
  if (m_ErrorShowList.FormatEntry(nNumber, text) == 0 || m_pErrorBar == nullptr) return;
  m_pErrorBar->SetMessage(text);
}

void CMainFrame::ShowErrorBar(bool bShow) {
  if (m_pErrorBar == nullptr) return;
  m_pErrorBar->Show(bShow);
  RecalcLayout();
  m_pErrorBar->Invalidate();
}

void CMainFrame::OnErrorNext() {
  if (m_nErrorsTaken >= m_nCurrentError + 1) ++m_nCurrentError;
  ShowErrorEntry(m_nCurrentError);
}

void CMainFrame::OnErrorPrevious() {
  // Stops at the oldest entry the list still keeps (the first one until a thousand were taken).
  if (m_nCurrentError > m_ErrorShowList.FirstNumber()) --m_nCurrentError;
  ShowErrorEntry(m_nCurrentError);
}
