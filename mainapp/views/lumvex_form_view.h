// CLumvexFormView: what the four views of the main window share: the print-drive object the frame hands
// every view (its log, and the printer status the views read), and the one-time note of a stand-in.
#pragma once

#include "ui/frame.h"

class CCorvanePoc;

class CLumvexFormView : public ui::View {
 public:
  void SetLogTarget(CCorvanePoc* pPoc) { m_pLogPoc = pPoc; }

 protected:
  CCorvanePoc* Driver() const { return m_pLogPoc; }
  // Logs "<operation>: stand-in, nothing done" once per operation and process.
  void StandIn(const char* szOperation);
  // One line on the process log (nothing without a print-drive object or before its logger exists).
  void WriteLog(const char* szText);

 private:
  CCorvanePoc* m_pLogPoc = nullptr;
};
