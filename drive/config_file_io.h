// The companion files of the configuration object, one function per file and direction over an
// explicit path: CPrintConfigFile builds the path and holds its lock around them, and a fuzz target
// can drive every reader by writing bytes to a file and calling it. Readers return 1 when the file was
// loaded (missing keys take the table's default) and 0, with nothing changed, when it could not be
// opened or was refused; writers return the save's result.
#pragma once

#include <cstdint>
#include <filesystem>

#include "common/poc_print_param.h"
#include "common/task_param.h"
#include "drive/config_file_keys.h"

namespace cfgfile {

// config/PAOF.p into the four Y read-data offset tables.
int ReadPrintOffset(const std::filesystem::path& file, __POC_PRINT_PARAM& p);

// A media profile. The read sizes the four head offset arrays to dwChannelCount and fills the channel
// switch array, which the machine configuration read sized: it is refused when that array holds fewer
// than dwChannelCount entries (switchEntries). The rotary section belongs to machine type 17 only.
int ReadMediaProfile(const std::filesystem::path& file, __POC_PRINT_PARAM& p, std::uint32_t switchEntries);
// Tracking mode: the file keeps exactly the keys written. newProfile 0 writes the record's values (its
// arrays must hold dwChannelCount entries), any other value the values of a new profile. A missing
// file is created; a missing folder is not.
int WriteMediaProfile(const std::filesystem::path& file, __POC_PRINT_PARAM& p, int newProfile);

// A signal configuration or special printer parameter file into / from its sub-record. The writer
// keeps every other line of the file and never creates it.
int ReadSignalFile(const std::filesystem::path& file, cfgkeys::SignalFile which, __POC_PRINT_PARAM& p);
int WriteSignalFile(const std::filesystem::path& file, cfgkeys::SignalFile which, __POC_PRINT_PARAM& p);

// The power-failure job file (config/PFRPFI.sp) and progress file (config/PFRPPI.sp). Writers keep the
// file's other lines and create a missing file.
int ReadJobFile(const std::filesystem::path& file, __TASK_PARAM_TO_PRINT& block);
int WriteJobFile(const std::filesystem::path& file, const __TASK_PARAM_TO_PRINT& block);
int ReadProgressFile(const std::filesystem::path& file, cfgkeys::PrintProgress& progress);
int WriteProgressFile(const std::filesystem::path& file, const cfgkeys::PrintProgress& progress);

// config/MYSP.sp: count entries (0 to 1000). The writer keeps other lines and never creates the file.
inline constexpr int kMoveYStepPulseEntries = 1000;
int ReadMoveYStepPulse(const std::filesystem::path& file, std::int32_t* table, int count);
int WriteMoveYStepPulse(const std::filesystem::path& file, const std::int32_t* table, int count);

}  // namespace cfgfile
