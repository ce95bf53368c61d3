// The cleaning hand-over: one __CLEAN_PRINT_CONFIG_STRUCT in the shared memory
// "_CLEAN_PRINT_CONFIG_STRUCT" between the cleaning tool and the printer's cleaning poller.
//
// The record's done flag nReMark is the only synchronisation: the tool writes a new action (flag 0)
// only after the printer has marked the last one done (flag non-zero), the printer runs a record only
// while its flag is not 1 and then sets it. So that a reader never sees a half-written action, every
// writer puts the body in first and the flag last, and every reader takes the flag first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "common/clean_print_config.h"
#include "platform/shared_memory.h"

// Mutexes that tell the tool the printer software runs: the cleaning tool's own partner name, and the
// main program's single-instance guard, which is what this system's printer software holds.
inline constexpr const char* kCleanPartnerMutex = "Varnick";
inline constexpr const char* kCleanMainProgramMutex = "Lumvex";

// Copies between a mapped hand-over view and a record, in the order described above. Both sides use
// these; the view must be at least sizeof(__CLEAN_PRINT_CONFIG_STRUCT) bytes and 4-byte aligned.
void CleanShareReadView(const void* view, __CLEAN_PRINT_CONFIG_STRUCT* record);
void CleanShareWriteView(void* view, const __CLEAN_PRINT_CONFIG_STRUCT& record);

// The tool's side of the hand-over. Belongs to the thread that runs the tool's dialogs.
class CCleanShareMemory {
 public:
  enum class TryResult {
    Sent,       // the new action is in the shared record
    Pending,    // the printer has not yet run the previous action: nothing sent
    NoPrinter,  // neither mutex exists: the printer software does not run
    NotSent,    // the shared memory is missing or unusable
    Refused,    // not an action kind the editors offer
  };

  CCleanShareMemory() = default;
  ~CCleanShareMemory() { Close(); }
  CCleanShareMemory(const CCleanShareMemory&) = delete;
  CCleanShareMemory& operator=(const CCleanShareMemory&) = delete;

  // Opens the existing shared memory for reading and writing; false when it does not exist yet (the
  // printer creates it) or is not one record long. Not an error for the tool.
  bool Open();
  void Close();
  bool IsOpen() const { return m_hMapping.has_value(); }

  // Whole-record copies; false without an open mapping or without a buffer.
  bool OnReadMemory(__CLEAN_PRINT_CONFIG_STRUCT* buffer);
  bool OnWriteMemory(const __CLEAN_PRINT_CONFIG_STRUCT* record);

  // Whether the printer software runs (one of the two mutexes exists).
  static bool PrinterSoftwareRuns();

  // One live try: when the printer runs and has finished the last action, the shared record becomes
  // the last one read with nOutput = kind, the fields fill() sets, the kind's remark cleared and the
  // done flag 0. The mapping is opened afresh for every try, so a printer that was restarted (and made
  // a new segment) is reached.
  TryResult TryAction(std::int32_t kind, const std::function<void(__CLEAN_PRINT_CONFIG_STRUCT&)>& fill);

 private:
  std::optional<platform::SharedMemory> m_hMapping;
};
