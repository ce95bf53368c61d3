// __PRINT_TASK_INFO: one print task of the main program. Its address crosses deliverables (job start,
// statistics, settings pages, views) and the print history file stores it byte for byte, so every
// deliverable uses this one declaration with its fixed layout (1168 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/task_param.h"

// Task states (nTaskState).
enum __TASK_STATE : std::int32_t {
  TASK_READY = 0,
  TASK_PRINTING = 1,
  TASK_DONE = 2,
  TASK_PAUSED = 3,
  TASK_CANCELLED = 4,
  TASK_WAITING = 5,
  TASK_ERROR = 6,
  TASK_REPEAT = 7,
  TASK_CYCLE = 8,
  TASK_WAIT_RIP_DATA = 9,
};

// A rectangle as the views keep it: four signed 32-bit edges.
struct __TASK_RECT {
  std::int32_t left = -1;
  std::int32_t top = -1;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
};

struct __PRINT_TASK_INFO {
  char szTaskName[260] = {};
  char szPreviewBmpPath[260] = {};
  std::uint32_t dwPrnFileSize = 0;
  std::uint32_t dwPrnFileSizeHigh = 0;
  std::uint8_t byPrnFileHeader[64] = {};  // _VUNT_Prn_Image_Info as bytes
  float fPreviewProgress = 0;
  float fPrintProgress = 0;
  std::int32_t bPreviewBuilding = 0;
  __TASK_STATE nTaskState = TASK_READY;
  std::int64_t tmSubmitTime = 0;      // seconds since 1970-01-01 UTC
  std::int64_t tmStartPrintTime = 0;  // seconds since 1970-01-01 UTC
  std::int64_t tsPrintTime = 0;       // seconds
  __TASK_RECT rcImageRect;
  __TASK_RECT rcTrackerRect;
  __TASK_PARAM_TO_PRINT stTaskParam;
};
static_assert(sizeof(__PRINT_TASK_INFO) == 1168);
static_assert(offsetof(__PRINT_TASK_INFO, szPreviewBmpPath) == 260);
static_assert(offsetof(__PRINT_TASK_INFO, byPrnFileHeader) == 528);
static_assert(offsetof(__PRINT_TASK_INFO, fPreviewProgress) == 592);
static_assert(offsetof(__PRINT_TASK_INFO, nTaskState) == 604);
static_assert(offsetof(__PRINT_TASK_INFO, tmSubmitTime) == 608);
static_assert(offsetof(__PRINT_TASK_INFO, rcImageRect) == 632);
static_assert(offsetof(__PRINT_TASK_INFO, stTaskParam) == 664);
