// __CLEAN_PRINT_CONFIG_STRUCT: one cleaning action (move a motor, switch an output, spit, wait). The
// same 1620 bytes are the record in memory, the hand-over shared memory between the cleaning tool and
// the printer, and, key by key, an action of the cleaning programme file, so the layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

// Name of the hand-over shared memory that holds one record.
inline constexpr const char* kCleanPrintConfigSharedMemory = "_CLEAN_PRINT_CONFIG_STRUCT";

// Action kinds (nOutput): 0 to 4 motor runs, 5 to 14 board outputs, then the rest.
enum : std::int32_t {
  CLEAN_ACTION_MOTOR_X = 0,
  CLEAN_ACTION_MOTOR_Y = 1,
  CLEAN_ACTION_MOTOR_Z = 2,
  CLEAN_ACTION_MOTOR_INKSTACK = 3,
  CLEAN_ACTION_MOTOR_SCRAPING = 4,
  CLEAN_ACTION_OUTPUT_FIRST = 5,
  CLEAN_ACTION_OUTPUT_LAST = 14,
  CLEAN_ACTION_FLASH = 15,
  CLEAN_ACTION_WAIT_MOTOR_STOP = 16,
  CLEAN_ACTION_WAIT = 17,
  CLEAN_ACTION_X_REPOSITION = 18,
};

// Texts fill their field without a terminating zero when they are 256 bytes long; the record is
// zeroed before it is filled.
struct __CLEAN_PRINT_CONFIG_STRUCT {
  std::int32_t IsShowInCleanInterface = 0;
  std::int32_t nOutput = 0;
  std::int32_t nSameID = 0;
  std::int32_t bSpeedEditable = 0;
  std::int32_t bMoveLenEditable = 0;
  std::int32_t bMotoAccEditable = 0;
  std::int32_t nRunSpeed = 0;
  std::int32_t nRunDistance = 0;
  std::int32_t nRunDir = 0;
  std::int32_t nRunAccDistance = 0;
  char strRemarkMoto[256] = {};
  std::int32_t bSwitch = 0;
  char strRemarkSwitch[256] = {};
  std::int32_t nFlashTime = 0;
  std::int32_t nMicrofrequency = 0;
  std::int32_t nFlashGapTime = 0;
  std::int32_t bOpenPumpingInk = 0;
  char strRemarkFlash[256] = {};
  std::uint32_t dwWaitTime = 0;
  std::uint32_t dwPumpInkTimes = 0;
  char strRemarkWaitTime[256] = {};
  std::int32_t nWaitMotorStop = 0;
  char strRemarkWaitMotoStop[256] = {};
  std::uint8_t byReserved[260] = {};
  std::int32_t nReMark = 0;  // hand-over done flag: 0 a new action waits, 1 executed
  std::int32_t nShowAction = 0;
};
static_assert(sizeof(__CLEAN_PRINT_CONFIG_STRUCT) == 1620);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, nRunAccDistance) == 36);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, strRemarkMoto) == 40);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, bSwitch) == 296);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, strRemarkSwitch) == 300);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, nFlashTime) == 556);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, strRemarkFlash) == 572);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, dwWaitTime) == 828);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, strRemarkWaitTime) == 836);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, nWaitMotorStop) == 1092);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, strRemarkWaitMotoStop) == 1096);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, byReserved) == 1352);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, nReMark) == 1612);
static_assert(offsetof(__CLEAN_PRINT_CONFIG_STRUCT, nShowAction) == 1616);
