// The cleaning engine's rules (clean_rules.h).
#include "drive/maintenance/clean_rules.h"

#include "drive/printer_codes.h"

namespace corvane::clean {
namespace {

constexpr std::int32_t kRepeatWait = 13;  // nSameID of the pumping block's repeat wait
constexpr std::int32_t kPumpWait = 14;    // nSameID of the pump-wait stage
constexpr std::uint8_t kPumpWaitStage = 2;

// The stage an action leaves shown: 1 in the pumping block (but a wait keeps its stage), 3 to 6 in
// the blocks after it, unchanged beyond the five blocks.
std::uint8_t StageAfter(const CCleanProgramme& p, int k, const __CLEAN_PRINT_CONFIG_STRUCT& a,
                        std::uint8_t stage) {
  if (k < p.StageEnd(0)) return a.nOutput == CLEAN_ACTION_WAIT || a.nSameID == kPumpWait ? stage : 1;
  for (int block = 1; block < kCleanStageCount; ++block)
    if (k < p.StageEnd(block)) return static_cast<std::uint8_t>(block + 2);
  return stage;
}

}  // namespace

bool IsCleaningStatus(std::uint32_t status) {
  return status == PRINTER_STATUS_CLEANING_PAUSED || status == PRINTER_STATUS_AUTO_CLEANING ||
         status == PRINTER_STATUS_CLEANING;
}

std::uint32_t StatusAfterCleaning(std::uint32_t status) {
  switch (status) {
    case PRINTER_STATUS_CLEANING_PAUSED:
      return PRINTER_STATUS_PAUSED;
    case PRINTER_STATUS_AUTO_CLEANING:
      return PRINTER_STATUS_PRINTING;
    case PRINTER_STATUS_CLEANING:
      return PRINTER_STATUS_READY;
    default:
      return status;
  }
}

int ProgrammeHead(std::uint16_t usableHeads, int menuHead) {
  return (usableHeads == 24 || usableHeads == 32) && menuHead > 2 ? menuHead - 1 : menuHead;
}

std::vector<RunStep> RunOrder(const CCleanProgramme& programme) {
  std::vector<RunStep> steps;
  const int count = programme.Total();
  const int pumping = programme.nStageNum[0];
  int limit = 1;
  std::uint32_t repeats = 1;
  std::uint8_t stage = 0;
  for (int pass = 0; pass < limit; ++pass) {
    for (int k = 0; k < count; ++k) {
      const __CLEAN_PRINT_CONFIG_STRUCT& a = programme.arrActions[static_cast<std::size_t>(k)];
      const bool inPumping = k < pumping;
      const bool isWait = a.nOutput == CLEAN_ACTION_WAIT;
      if (k == 0) stage = 0;
      if (pass == 0 && inPumping && isWait && a.nSameID == kRepeatWait && a.dwPumpInkTimes > 1)
        repeats = a.dwPumpInkTimes;
      // The pumping block ends a pass until it has run as often as asked.
      if (k == pumping && repeats > static_cast<std::uint32_t>(limit)) {
        ++limit;
        break;
      }
      if (inPumping && isWait && a.nSameID == kPumpWait) stage = kPumpWaitStage;
      RunStep step;
      step.k = k;
      step.stageDuring = stage;
      stage = StageAfter(programme, k, a, stage);
      step.stageAfter = stage;
      step.progress = static_cast<std::int32_t>(static_cast<std::int64_t>(k) * 100 / count);
      steps.push_back(step);
    }
  }
  return steps;
}

std::optional<std::uint32_t> WaitMotorOf(std::int32_t code) {
  // The record counts the axes X, Y, Z, ink stack, scraper; the primitives number Z last.
  static constexpr std::uint32_t kMotors[] = {0, 1, 4, 2, 3};
  if (code < 0 || code > 4) return std::nullopt;
  return kMotors[code];
}

std::optional<std::uint16_t> OutputOfKind(std::int32_t kind) {
  if (kind == 5) return 8;
  if (kind == 6) return 9;
  if (kind >= 7 && kind <= CLEAN_ACTION_OUTPUT_LAST) return static_cast<std::uint16_t>(kind - 7);
  return std::nullopt;
}

std::uint32_t RecordLength(double value) {
  if (!(value > 0)) return 0;
  // Below the endless value: a bounded run stays bounded.
  if (value >= 4294967294.0) return 0xFFFFFFFEu;
  return static_cast<std::uint32_t>(value);
}

}  // namespace corvane::clean
