// The cleaning-configuration tool Wystan: its dialog on the Qt face when there is a display.
#include <cstdio>
#include <memory>

#include "tools/Wystan/wystan_app.h"
#include "ui/qt/choose_face.h"

int main(int argc, char** argv) {
  // Without a display nobody could see or answer the dialog, so the tool says so instead of running
  // it headless.
  if (!ui::qt::DisplayAvailable()) {
    std::fputs("Wystan: no display to show the cleaning-configuration window on.\n", stderr);
    return 1;
  }
  CWystanApp app;
  return app.InitInstance(ui::qt::ChooseFace(argc, argv));
}
