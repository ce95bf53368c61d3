// The face a program starts with.
#include "ui/qt/choose_face.h"

#include <cstdlib>
#include <cstring>

#include "ui/headless.h"
#include "ui/qt/qt_face.h"

namespace ui::qt {

namespace {
// The argument list is searched before the environment is read, so --headless wins even where a
// display exists, and a variable that is set but empty counts as unset.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

bool DisplayAvailable() { return Set("QT_QPA_PLATFORM") || Set("WAYLAND_DISPLAY") || Set("DISPLAY"); }

std::unique_ptr<Face> ChooseFace(int& argc, char** argv) {
  // The match is exact: --headless=1 does not count.
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return std::make_unique<Headless>();
  if (!DisplayAvailable()) return std::make_unique<Headless>();
  return std::make_unique<QtFace>(argc, argv);
}

}  // namespace ui::qt
