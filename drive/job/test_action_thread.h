// The test-print action thread's working state (test_action_thread.cpp, test_print_command.cpp): the
// normal action thread's, with the after-clean flag of its print command.
#pragma once

#include "drive/corvane_poc.h"
#include "drive/job/action_thread.h"

struct CCorvanePoc::TestActionThread : ActionThread {
  // The carriage stands at the spitting position after an automatic cleaning, until the next printing
  // move toward the end side or carriage return starts from there.
  bool afterClean = false;
};
