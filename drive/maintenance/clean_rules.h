// The rules of the cleaning engine as pure functions: which statuses a cleaning runs in and leaves,
// the programme head index of a menu head, the order in which a programme's actions run with the
// stage and percentage shown for each, and the motors and outputs the actions name.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/clean_print_config.h"
#include "common/clean_programme_file.h"

namespace corvane::clean {

// 19 cleaning while paused, 20 automatic cleaning during a print, 21 cleaning while idle.
bool IsCleaningStatus(std::uint32_t status);
// 19 → 3, 20 → 2, 21 → 1; any other status stays.
std::uint32_t StatusAfterCleaning(std::uint32_t status);

// The file's head index of a menu head index (0 head 1, 1 head 2, 2 both, 3 head 3, 4 head 4, 5 all):
// the four-slot machines have no index for "both", so their heads 3, 4 and all move down by one.
int ProgrammeHead(std::uint16_t usableHeads, int menuHead);

// One executed action of a programme: its index, the stage shown while it runs and after it, and
// the percentage after it.
struct RunStep {
  int k = 0;
  std::uint8_t stageDuring = 0;
  std::uint8_t stageAfter = 0;
  std::int32_t progress = 0;
  bool operator==(const RunStep&) const = default;
};

// The actions in the order the engine runs them: the pumping block as many times as its repeat wait
// (kind 17, nSameID 13) asks, the stage back to 0 at the start of each run, then the rest once.
std::vector<RunStep> RunOrder(const CCleanProgramme& programme);

// The motor a wait-for-motor action names (0 X, 1 Y, 2 Z, 3 ink stack, 4 scraper), as the motor
// primitives number them; none for another code.
std::optional<std::uint32_t> WaitMotorOf(std::int32_t code);

// The board output of an output action (kinds 5 and 6 outputs 8 and 9, kinds 7 to 14 outputs 0 to 7).
std::optional<std::uint16_t> OutputOfKind(std::int32_t kind);

// A length or speed of a motor action taken from a record: a negative value is no distance (the
// record may come from another program, and -1 is the board's endless run).
std::uint32_t RecordLength(double value);

}  // namespace corvane::clean
