// The state of a process thread over a job, shared by the normal process thread and the variants
// that take its pass steps (decrypt mode, rotary): the pass geometry, buffers, line model, counters
// and skip-blank books.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"

struct CCorvanePoc::ProcessThread : PassShape {
  bool offNozzle = false;
  std::uint32_t code = 0;
  double stepPulses = 0;
  double printWidthMM = 0, startMM = 0, end = 0;
  std::uint32_t dataStart = 0, dataEnd = 0;
  // Buffers: the pass (swapped with the hand-over), its kept copy for later blocks, the slots, the
  // direction output and the board layout.
  std::unique_ptr<std::uint8_t[]> pass, kept;
  std::vector<std::uint8_t> scratch, slotData, barOut, dirOut, board;
  std::vector<std::uint8_t*> slots;
  std::uint8_t* bitBuffer = nullptr;
  std::int64_t regionColumns = 0;
  __PARAMS_PASS_INFO* record = nullptr;
  __PARAMS_PASS_INFO* deferred = nullptr;
  __PARAMS_PASS_INFO lastPrinted;
  std::vector<std::int32_t> lastPrintedShift;
  std::int32_t beginOrigin = 0, beginEnd = 0;
  int oneDirection = 0;
  // The line model of this side.
  std::uint32_t leadIn = 0, readLine = 0;
  std::int64_t partLeadIn[4] = {};
  std::uint32_t partReadLine[4] = {};
  int interpolation = 0;
  // The pass.
  int yLine = 0, phase = 0;
  double yOffset = 0, lastA = 0, lastB = 0;
  bool firstPass = true;
  bool processed = true, readBlank = false, complete = true, previousComplete = true;
  int blank = 0, skip = 0;
  std::uint32_t left = 0, right = 0;
  int dataOffset = 0, imagesDone = 0;
  int direction = 0, directionMode = 0;
  std::uint32_t length = 0;
  bool taken = false;  // the pass of the current block is in `pass` (or `kept`)
  // Blocks and layers.
  corvane::job::LayerValues layers;
  corvane::job::BlockRuleJob rule;
  corvane::job::BlockCounters counters;
  int layerRun = 0;
  bool leading = false;
  int jumpMode = 0;
  // Skip-blank books.
  int runPending = 0, skipped = 0, deferredFlag = 0, passHeld = 0, yMoveState = 0;
  double ySum1 = 0, ySum2 = 0;
  PassWork work;
  const char* endLine = "结束正常打印数据处理线程!";  // a variant's own end line
};
