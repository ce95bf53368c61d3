// __TASK_PARAM_TO_PRINT: everything the operator chose for one print task. The record is copied whole
// as bytes between the task list, the settings pages and the data-processing object, so its layout is
// fixed (504 bytes, the original 32-bit layout with 8-byte aligned doubles).
#pragma once

#include <cstddef>
#include <cstdint>

// The print type of a job: 0 normal; 1, 4 and 6 to 17 head-status, calibration and test patterns
// (17 the circumference calibration of rotary printing). The values are stored in task records.
enum __PRINT_TYPE_DEFINED : std::int32_t {
  PTD_NORMAL = 0,
  PRINT_TYPE_NORMAL = PTD_NORMAL,  // the older name of PTD_NORMAL
  PTD_HEAD_STATUS = 1,
  PTD_HORIZONTAL = 4,
  PTD_HEAD_VERTICAL = 6,
  PTD_BIDIRECTION = 7,
  PTD_STEP = 8,
  PTD_HEAD_HORIZONTAL = 9,
  PTD_DOUBLE_HEAD = 10,
  PTD_NOZZLES_ADJUST = 11,
  PTD_HORIZONTAL_LEFT = 12,
  PTD_HORIZONTAL_RIGHT = 13,
  PTD_BETWEEN_NOZZLES_VERTICAL = 14,
  PTD_BETWEEN_NOZZLES_LEFT = 15,
  PTD_BETWEEN_NOZZLES_RIGHT = 16,
  PTD_CIRCUMFERENCE = 17,
};

struct __TASK_PARAM_TO_PRINT {
  std::uint32_t uiSerialNumber = 0;
  char szPrnFilePath[260] = {};
  std::int32_t bRegionalPrint = 0;
  std::int32_t bSaveInk = 0;
  std::uint32_t dwRealPrintLeft = 0xFFFFFFFFu;   // used signed: -1
  std::uint32_t dwRealPrintTop = 0xFFFFFFFFu;
  std::uint32_t dwRealPrintRight = 0xFFFFFFFFu;  // exclusive
  std::uint32_t dwRealPrintBottom = 0xFFFFFFFFu;
  std::int32_t nSaveInkIndex[10] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  std::int32_t nInkCount = 0;
  std::int32_t nPassMode = 1;
  std::int32_t nPrintNum = 1;
  std::int32_t nReCurPrintTimes = 1;
  std::int32_t nRePrintCopys = 1;
  std::uint32_t dwCyclePrintCurPrintTimes = 1;
  std::uint32_t dwCyclePrintPrintCopys = 1;
  std::int32_t nXPrintNum = 1;
  std::int32_t nYPrintNum = 1;
  double dbXPrintNum = 0;
  double dbYPrintNum = 0;
  std::int32_t nPrintDoneNum = 0;
  double dbXPrintSpace = 0;  // mm
  double dbYPrintSpace = 0;  // mm
  std::int32_t nXPrintSpace = 0;
  std::int32_t nYPrintSpace = 0;  // lines
  __PRINT_TYPE_DEFINED ptdPrintType = PRINT_TYPE_NORMAL;
  std::int16_t nPointMode = 0;
  std::uint8_t byJobType = 0;  // 1 to 3: the job arrives in section files
  std::uint32_t dwLinePerBlock = 256;
  std::int32_t bWhiteInkBackPrint = 0;
  std::int32_t bWhiteInkBackPrint2 = 0;
  std::uint16_t wWhiteInkType = 0;
  std::int32_t bWhiteInkAutoFill = 0;
  std::uint16_t wWhiteInkRepeatCount = 1;
  std::uint16_t wColorInkRepeatCount = 1;
  std::uint16_t wVarnishInkRepeatCount = 1;
  double dbXMarginWidth = 0;
  double dbXMarginWidth2 = 0;
  double dbYMarginWidth = 0;
  double dbYMarginWidth2 = 0;
  std::int32_t bYMarginWidthEnable = 0;
  std::int32_t bYMarginWidthEnable2 = 0;
  std::int32_t nPropertyPage = 0;
  std::uint32_t dwSingleStationCycleCount = 0;
};

static_assert(sizeof(__TASK_PARAM_TO_PRINT) == 504);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, szPrnFilePath) == 4);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, bRegionalPrint) == 264);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, nSaveInkIndex) == 288);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, nPassMode) == 332);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, dbXPrintNum) == 368);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, nPrintDoneNum) == 384);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, dbXPrintSpace) == 392);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, ptdPrintType) == 416);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, nPointMode) == 420);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, byJobType) == 422);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, dwLinePerBlock) == 424);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, wWhiteInkType) == 436);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, wWhiteInkRepeatCount) == 444);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, dbXMarginWidth) == 456);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, bYMarginWidthEnable) == 488);
static_assert(offsetof(__TASK_PARAM_TO_PRINT, dwSingleStationCycleCount) == 500);
