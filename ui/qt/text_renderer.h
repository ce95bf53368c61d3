// Canvas text with Qt's glyphs (any script the installed fonts cover), anti-aliased onto the model's
// image. Internal to the Qt face, which installs it for as long as it lives.
#pragma once

#include "ui/canvas.h"

namespace ui::qt {

const TextRenderer& QtTextRenderer();

}  // namespace ui::qt
