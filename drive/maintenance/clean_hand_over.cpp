// The printer's side of the cleaning hand-over: the shared record "_CLEAN_PRINT_CONFIG_STRUCT" that
// the cleaning tool fills with one action, and the poller that runs a waiting action once while the
// printer is idle and marks it done (see common/clean_share_memory.h for the protocol).
//
// The record comes from another program: the segment is the printer's own (owner-only, made afresh
// by the printer, never taken over from an earlier run), it starts marked done so that nothing runs
// before the tool has written, and only the action kinds a programme may hold are run.
#include <cstring>

#include "common/clean_share_memory.h"
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/clean_print_head_proc.h"
#include "drive/maintenance/clean_rules.h"
#include "drive/maintenance/maintenance_sleep.h"
#include "platform/clock.h"
#include "ui/services.h"

namespace {

constexpr std::uint32_t kPollMs = 500;
constexpr const char* kExceptionText = "CCleanPrintHeadProc Exception!";

// The idle statuses a tried action may run in: ready, the four manual moves, ready away from home.
bool HandOverStatus(std::uint32_t status) {
  return status == PRINTER_STATUS_READY ||
         (status >= PRINTER_STATUS_MOVING_AHEAD && status <= PRINTER_STATUS_MOVING_RIGHT) ||
         status == PRINTER_STATUS_READY_AWAY;
}

}  // namespace

int CCleanPrintHeadProc::InitShareMemoryThread() {
  if (m_bPollerStarted.exchange(true)) return 1;
  CCorvanePoc& owner = *m_pOwner;
  // The record exists once the printer has started, so a try made right after finds it.
  ShareReadMemoryOnInit();
  const bool started = owner.m_ThreadOwner.Start("CCleanPrintHeadProc::ShareMemory", [this] {
    try {
      ShareMemory();
    } catch (...) {
      m_pOwner->PocLog(LOG_LEVEL_ERROR, "%s", kExceptionText);
      ui::MessageBox(kExceptionText);
    }
  });
  if (!started) {
    m_bPollerStarted.store(false);
    owner.PocLog(LOG_LEVEL_ERROR, "cleaning hand-over: no thread started");
    return 0;
  }
  return 1;
}

bool CCleanPrintHeadProc::ShareReadMemoryOnInit() {
  std::lock_guard lock(m_csMapping);
  if (m_hMapping) return true;
  // A segment left by an earlier run (or made by someone else) is not trusted: a fresh one replaces it.
  platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
  bool created = false;
  auto shm = platform::SharedMemory::Create(kCleanPrintConfigSharedMemory,
                                            sizeof(__CLEAN_PRINT_CONFIG_STRUCT), &created);
  if (!shm || !created || shm->Size() != sizeof(__CLEAN_PRINT_CONFIG_STRUCT)) {
    if (m_pOwner != nullptr) m_pOwner->PocLog(LOG_LEVEL_ERROR, "cleaning hand-over: no shared record");
    return false;
  }
  __CLEAN_PRINT_CONFIG_STRUCT done{};
  done.nReMark = 1;
  CleanShareWriteView(shm->Data(), done);
  m_hMapping = std::move(shm);
  return true;
}

bool CCleanPrintHeadProc::OnReadMemory(__CLEAN_PRINT_CONFIG_STRUCT* pRecord) {
  std::lock_guard lock(m_csMapping);
  if (pRecord == nullptr || !m_hMapping) return false;
  CleanShareReadView(m_hMapping->Data(), pRecord);
  return true;
}

bool CCleanPrintHeadProc::OnWriteMemory(const __CLEAN_PRINT_CONFIG_STRUCT* pRecord) {
  std::lock_guard lock(m_csMapping);
  if (pRecord == nullptr || !m_hMapping) return false;
  CleanShareWriteView(m_hMapping->Data(), *pRecord);
  return true;
}

void CCleanPrintHeadProc::ShareMemory() {
  CCorvanePoc& o = *m_pOwner;
  ShareReadMemoryOnInit();
  const auto shutdown = [&o] { return o.m_bIsExitSoft.load() != 0; };
  const auto pause = [&shutdown](std::uint32_t ms) { corvane::maintenance::SleepUnless(ms, shutdown); };
  while (!shutdown()) {
    if (o.POCGetInitPrinterStatus() == 0 || !HandOverStatus(o.POCGetPrinterStatus())) {
      pause(kPollMs);
      continue;
    }
    __CLEAN_PRINT_CONFIG_STRUCT record{};
    // A failed read (no record) would otherwise spin.
    if (!OnReadMemory(&record)) {
      if (!m_bFailedReadLogged) o.PocLog(LOG_LEVEL_ERROR, "cleaning hand-over: record not readable");
      m_bFailedReadLogged = true;
      ShareReadMemoryOnInit();
      pause(kPollMs);
      continue;
    }
    if (record.nReMark == 1) {
      pause(kPollMs);
      continue;
    }
    if (record.nOutput >= CLEAN_ACTION_MOTOR_X && record.nOutput <= CLEAN_ACTION_X_REPOSITION) {
      std::lock_guard run(m_csRun);
      // A programme may have held the lock meanwhile: the record waits for the next idle poll.
      if (!HandOverStatus(o.POCGetPrinterStatus())) continue;
      m_active = Context{m_nLastHead.load(), m_wLastFrequency.load(), true};
      RunCleaningAction(&record);
    } else {
      o.PocLog(LOG_LEVEL_ERROR, "cleaning hand-over: action kind %d not run", record.nOutput);
    }
    record.nReMark = 1;
    OnWriteMemory(&record);
    pause(kPollMs);
  }
}
