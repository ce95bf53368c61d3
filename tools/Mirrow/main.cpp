// The language selector Mirrow: its dialog on the Qt face when there is a display.
#include <cstdio>

#include "tools/Mirrow/mirrow_app.h"
#include "ui/qt/choose_face.h"

int main(int argc, char** argv) {
  // Without a display nobody could make the choice, so the selector says so instead of running
  // headless.
  if (!ui::qt::DisplayAvailable()) {
    std::fputs("Mirrow: no display to show the language selection window on.\n", stderr);
    return 1;
  }
  CMirrowApp app;
  return app.InitInstance(ui::qt::ChooseFace(argc, argv));
}
