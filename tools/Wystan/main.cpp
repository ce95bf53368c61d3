// The cleaning-configuration tool Wystan.
#include "tools/Wystan/wystan_app.h"

int main() {
  CWystanApp app;
  return app.InitInstance(nullptr);
}
