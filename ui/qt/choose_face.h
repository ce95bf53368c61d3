// Picks the face a program starts with: the Qt face when there is a display to show windows on (or
// Qt's offscreen platform is asked for), the headless face otherwise. A program calls it once, before
// it makes its ui::Application:
//
//   ui::Application app(ui::qt::ChooseFace(argc, argv));
#pragma once

#include <memory>

#include "ui/face.h"

namespace ui::qt {

// True when QT_QPA_PLATFORM names a platform (offscreen, vnc...), or a Wayland or X display is set.
bool DisplayAvailable();

// The Qt face when DisplayAvailable(), else the headless face. `--headless` on the command line forces
// the headless face.
std::unique_ptr<Face> ChooseFace(int& argc, char** argv);

}  // namespace ui::qt
