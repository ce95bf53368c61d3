// CMirrowApp: the language selector's application object. It runs the dialog modally and ends the
// program when the dialog closes. No single-instance guard: two selectors only race on one small file,
// which is replaced whole.
#pragma once

#include <memory>

#include "ui/face.h"

class CMirrowApp {
 public:
  // Runs the selector on the given face (null: the headless one); returns the exit code.
  int InitInstance(std::unique_ptr<ui::Face> face);
};
