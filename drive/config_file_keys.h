// The key tables of the print-drive library's companion files: the print offset file (config/PAOF.p),
// the media profiles (config/media/<group>/<name>.cfg), the signal configuration and the special
// printer parameter files (config/SIGCFI.sg, config/SpPAM*.sp), the two power-failure recovery files
// (config/PFRPFI.sp, config/PFRPPI.sp) and the Y step pulse file (config/MYSP.sp). Each file has one
// table, in writing order, that its reader, its writer, the default data files and the tests use.
// Reading order is not observable in an ini file, so the writing order is the one kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/poc_print_param.h"
#include "common/task_param.h"
#include "drive/machine_config_keys.h"

namespace cfgkeys {

using machinecfg::KeyDef;
using machinecfg::SectionDef;

// --- config/PAOF.p, over __POC_PRINT_PARAM. One block per (X passes, passes per band N): its key
// names the N; its N entries sit at `start` of the X table.
struct PrintOffsetBlock {
  int x;
  int n;
  const char* name;
  std::uint32_t start;
};
const std::vector<PrintOffsetBlock>& PrintOffsetBlocks();
const SectionDef& PrintOffsetSection();

// --- Media profiles, over __POC_PRINT_PARAM: PARAMS_MOVEMENT, PARAM_NOZZLE_HEAD and the rotary
// section PARAMS_SIGNAL_PRINT_PARAM_17 (machine type 17 only), in writing order. A new profile writes
// every key's default but those marked kNotInNewProfile; the rotary section's defaults are what a
// read of a profile without it gives.
const std::vector<SectionDef>& MediaSections();
inline constexpr std::size_t kMediaRotarySection = 2;

// --- Signal configuration and special printer parameter files, each over its sub-record of
// __POC_PRINT_PARAM (recordOffset).
enum class SignalFile { Signal, Special, Special8, Special9, Special16, Special17, Special19 };
struct SignalFileDef {
  SignalFile file;
  const char* name;  // below config/
  SectionDef section;
  std::size_t recordOffset;
};
const SignalFileDef& Signal(SignalFile file);
// The special printer parameter file of a machine type, or null for a type without one.
const SignalFileDef* SpecialFileOfMachineType(int machineType);

// --- Power-failure recovery. The job file over __TASK_PARAM_TO_PRINT (every missing key reads as 0,
// 0.0 or the empty text); the progress file over PrintProgress.
struct PrintProgress {
  std::int32_t nPassNum = 0;
  std::int32_t nPrintStatus = 0;
  std::int32_t bRunPaper = 0;
};
const SectionDef& JobFileSection();
const SectionDef& ProgressFileSection();

// --- config/MYSP.sp: "lMoveYStepPulse[%d]" for count entries of a table of signed 32-bit values.
SectionDef MoveYStepPulseSection(std::uint32_t count);

}  // namespace cfgkeys
