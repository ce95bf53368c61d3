// CLumvexFormView: what the main window's four views have in common, the print-drive object through
// which their stand-in notes are logged. A header of its own, so that the task list (in its own folder)
// and the upper views derive from it without including each other.
#pragma once

#include "ui/frame.h"

class CCorvanePoc;

class CLumvexFormView : public ui::View {
 public:
  void SetLogTarget(CCorvanePoc* pPoc) { m_pLogPoc = pPoc; }

 protected:
  // Logs "<operation>: stand-in, nothing done" once per operation and process.
  void StandIn(const char* szOperation);

 private:
  CCorvanePoc* m_pLogPoc = nullptr;
};
