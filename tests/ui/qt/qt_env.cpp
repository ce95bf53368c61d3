// Every suite of this folder draws on Qt's offscreen platform, with or without a display, so that
// what the tests see does not depend on the machine's screen.
#include <cstdlib>

namespace {
const bool kOffscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}();
}  // namespace

// The font library keeps a cache for the life of the process, which the leak checker of sanitizer
// builds would otherwise report; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
