// Every suite of this folder draws on Qt's offscreen platform, with or without a display, so that
// what the tests see does not depend on the machine's screen.
#include <cstdlib>

namespace {
const bool kOffscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}();
}  // namespace
