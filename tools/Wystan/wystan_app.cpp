// CWystanApp (see wystan_app.h).
#include "tools/Wystan/wystan_app.h"

#include "tools/Wystan/wystan_dlg.h"
#include "ui/application.h"

int CWystanApp::InitInstance(std::unique_ptr<ui::Face> face) {
  // The controls need no registration here and the tool keeps no settings of its own.
  ui::Application app(std::move(face));
  CWystanDlg dlg;
  app.SetMainWindow(&dlg);
  dlg.DoModal();
  return 0;
}
