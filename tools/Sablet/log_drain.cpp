// The log channel's drain (see log_drain.h).
#include "tools/Sablet/log_drain.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool BadCount(std::int32_t count) { return count < 0 || count > LOG_MEM_SLOT_COUNT; }

int Drain(_LOG_MEMSHARE_PARAM& mem, const LogRecordSink& sink) {
  return logmem::TryDrain(mem, [&](std::int32_t level, std::string_view text) {
    if (sink) sink(static_cast<std::uint32_t>(level), text);
  });
}

}  // namespace

DrainReport DrainLogChannel(_LOG_MEMSHARE_PARAM& mem, const LogRecordSink& sink, StaleLockWatch& watch,
                            std::uint32_t now) {
  DrainReport report;
  // Writers refuse a bad count and never change it, so the one read here is the one the drain finds.
  report.nCount = logmem::Count(mem).load(std::memory_order_relaxed);
  int drained = Drain(mem, sink);
  if (drained < 0) {
    if (!watch.bHeld) {
      watch.bHeld = true;
      watch.dwSince = now;
    }
    if (now - watch.dwSince < kStaleLockMs) {
      report.bBusy = true;
      return report;
    }
    // Held for seconds: no live writer holds it longer than one copy of a text.
    std::int32_t held = logmem::LockWord(mem).load(std::memory_order_relaxed);
    if (held != 0) logmem::LockWord(mem).compare_exchange_strong(held, 0, std::memory_order_acq_rel);
    report.bStaleReset = true;
    report.nCount = logmem::Count(mem).load(std::memory_order_relaxed);
    drained = Drain(mem, sink);
    if (drained < 0) {
      // A writer took the freed word at once: it is alive, and the next tick drains.
      report.bBusy = true;
      watch.bHeld = false;
      return report;
    }
  }
  watch.bHeld = false;
  report.nRecords = drained;
  report.bBadCount = BadCount(report.nCount);
  return report;
}

int DrainLogMemoryBytes(const std::uint8_t* data, std::size_t size, const LogRecordSink& sink) {
  // Zeroed, so that a short input leaves the rest of the layout empty.
  auto mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  if (data != nullptr) std::memcpy(mem.get(), data, std::min(size, sizeof(_LOG_MEMSHARE_PARAM)));
  StaleLockWatch watch;
  DrainReport report = DrainLogChannel(*mem, sink, watch, 0);
  if (report.bBusy) report = DrainLogChannel(*mem, sink, watch, kStaleLockMs);
  return report.nRecords;
}
