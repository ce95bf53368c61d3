// The log server Sablet: started by the loggers of the machine, with no arguments and no window.
#include "tools/Sablet/sablet_app.h"

int main() {
  CSabletApp app;
  return app.InitInstance();
}
