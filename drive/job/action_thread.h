// The action thread's working state, made at its start and shared by its command steps
// (action_thread.cpp, action_begin.cpp, action_print.cpp, action_skip.cpp, job_parking.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "common/params_pass_info.h"
#include "drive/corvane_poc.h"

struct CCorvanePoc::ActionThread {
  __PARAMS_PASS_INFO record;
  std::unique_ptr<std::int32_t[]> channels;
  std::uint32_t channelCount = 0;
  std::uint32_t code = 0;  // posted when the thread leaves
  bool finished = false, repeatDue = false, cycleDue = false;
  int passCounter = 1;
  int oddAccumulator = 0;
  int cleanInterval = 1;
  bool autoClean = false;
  std::uint32_t mediaDirection = 0;
  int backPrint = 0;             // the job's back-print flag, as the white-ink returns change it
  std::int32_t runUpOrigin = 0;  // lXRunLenAddByPassOrigin
  std::int32_t runUpEnd = 0;     // lXRunLenAddByPassEnd
  int baseStep = 0;
  int headYDistances[3] = {};
  int speedLimitState = 0;  // POCReadPrintSpeedLimit's look-up state: read once, on the first pass
  // The process-clock ms the current record kept the thread waiting after the job's first pass (0: it
  // was in the ring), counted with the pass's data wait.
  std::uint64_t recordWaitMs = 0;
  bool recordWaited = false;
};
