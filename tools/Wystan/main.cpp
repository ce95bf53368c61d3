// The cleaning-configuration tool Wystan.
#include <cstdio>
#include <memory>

#include "tools/Wystan/wystan_app.h"

int main() {
  // The display face is the toolkit presenter; until it is part of the build there is nothing a person
  // could see or answer, so the tool says so instead of running headless.
  std::unique_ptr<ui::Face> display;
  if (!display) {
    std::fputs("Wystan: this build has no display presenter.\n", stderr);
    return 1;
  }
  CWystanApp app;
  return app.InitInstance(std::move(display));
}
