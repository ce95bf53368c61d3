// CLumvexFormView: what the main window's four views have in common: the print-drive object the frame
// hands every view (its log, and the printer status the views read), and the one-time note of a
// stand-in. A header of its own, so that the task list (in its own folder) and the upper views derive
// from it without including each other.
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
