// CMirrowApp (see mirrow_app.h).
#include "tools/Mirrow/mirrow_app.h"

#include "tools/Mirrow/mirrow_dlg.h"
#include "ui/application.h"

// Shows the dialog modally and returns 0 whether OK or Cancel closed it.
int CMirrowApp::InitInstance(std::unique_ptr<ui::Face> face) {
  ui::Application app(std::move(face));
  CMirrowDlg dlg;
  app.SetMainWindow(&dlg);
  dlg.DoModal();
  return 0;
}
