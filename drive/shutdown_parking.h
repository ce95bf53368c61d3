// How the shutdown parks the machine: the parking table (by ink-stack type and closing action mode)
// and the closing-cleaning selection (by usable head count and four-head select mode), as pure
// functions over the configuration values they read. The print-drive object runs the steps they give
// (corvane_poc.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/poc_print_param.h"

namespace corvane::park {

enum class Action : std::uint8_t {
  kSetStatusCleaning,    // printer status 21
  kCleanPumpOff,         // the cleaning pump off
  kFlashOff,             // flash jetting off, then bit 0x40 of panel word 2 cleared
  kMoveX,                // the carriage to value mm (default speed, at most 5 tries)
  kMoveZ,                // the lifting axis to value mm
  kPump,                 // the cleaning pump for 2 s; value 0 the parking lines, 1 the flash lines
  kClosingCleaning,      // the closing cleaning with selection value
  kWaitClosingCleaning,  // until it has ended (skipped when it started nothing)
  kInkStackDown,         // the ink stack down by value
  kInkStackUp,           // the ink stack up by value
  kWaitInkStack,         // up to 20 s for the ink-stack motor
  kReposition,           // X homing with mode 1
};

struct Step {
  Action action;
  double value = 0;
  bool operator==(const Step&) const = default;
};

struct ParkingInputs {
  std::int32_t nInkStackType = 0;
  std::int32_t nCloseSoftWareActionMode = 0;
  std::int32_t bflashSwitch = 0;
  std::uint32_t uiXProtectPosition = 0;
  std::uint32_t uiFlashPoPosition = 0;
  double dbZFlashPosition = 0;
  std::int32_t nLiftingMode = 0;
  std::uint16_t wViewLayout = 0;
  std::int32_t bNozzleMoisturizerCtrlShowEnable = 0;
  std::int32_t nSpecialPrinterType = 0;
  std::int32_t nCurSpecialPrinterMode = 0;
  std::uint16_t wUsableHeadNumber = 0;
  std::int32_t nEpson4HSelectMode = 0;
  std::uint32_t uiMaxDistanceOfInkstackMove = 0;
  std::uint32_t uiInkstackMoveUpProtectHead = 0;

  static ParkingInputs From(const __POC_PRINT_PARAM& p);
};

// The cleaning selection for the head count and select mode; none for a head count outside the table.
std::optional<int> ClosingCleaningSelection(std::uint16_t wUsableHeadNumber, std::int32_t nEpson4HSelectMode);

// The parking steps in order; empty when the machine is not parked (moisturiser control shown).
std::vector<Step> ParkingSteps(const ParkingInputs& in);

}  // namespace corvane::park
