// CWystanApp: the cleaning tool's application object. It runs the main dialog modally and ends the
// program when the dialog closes.
#pragma once

#include <memory>

#include "ui/face.h"

class CWystanApp {
 public:
  // Runs the tool on the given face (null: the headless one); returns the exit code.
  int InitInstance(std::unique_ptr<ui::Face> face);
};
