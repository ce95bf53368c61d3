// The idle-time maintenance decisions (idle_rules.h).
#include "drive/maintenance/idle_rules.h"

#include "drive/printer_codes.h"

namespace corvane::idle {
namespace {

constexpr std::uint32_t kMinPumpIntervalMs = 10000;
constexpr std::uint32_t kMinProtectMs = 10000;
// Equal to 0.01 h, so the due time does not jump where FreeTimeFlashDueSeconds changes over to the
// configured hours.
constexpr std::uint32_t kShortestDueSeconds = 36;

// These states keep PumpSecond from switching the pump on, but they neither stop a running one nor
// hold the count. A pump whose interval ran out during a print can start in the first second after
// it.
bool CountsAsPrinting(std::uint32_t status) {
  return status == PRINTER_STATUS_PRINTING || status == PRINTER_STATUS_COPY_DONE ||
         status == PRINTER_STATUS_PAGE_DONE;
}

bool CountsAsCleaning(std::uint32_t status) {
  return status == PRINTER_STATUS_CLEANING_PAUSED || status == PRINTER_STATUS_AUTO_CLEANING ||
         status == PRINTER_STATUS_CLEANING;
}

}  // namespace

bool FreeTimeFlashEnabled(double dbFreeTimeFlash, std::int32_t bFreeCleanEnale) {
  return dbFreeTimeFlash >= 0.001 && bFreeCleanEnale != 0;
}

// 0.5 h gives 1800; a fraction of a second is cut off. The upper limit is tested on the double,
// because converting a value too large for 32 bits is undefined.
std::uint32_t FreeTimeFlashDueSeconds(double dbFreeTimeFlash) {
  if (dbFreeTimeFlash < 0.01) return kShortestDueSeconds;
  const double seconds = dbFreeTimeFlash * 60 * 60;
  return seconds >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

bool FreeTimeFlashSecond(FreeTimeFlashState& s, bool bReady, bool bSpittingMode, bool bAlreadySpitting,
                         std::uint32_t dwDueSeconds) {
  if (!bReady) {
    s.seconds = 0;
    return false;
  }
  // Counts before comparing, so with 36 due seconds the 36th ready second in a row returns true
  // and the count begins again.
  ++s.seconds;
  // The heads already spit: there is nothing to keep wet.
  if (bSpittingMode && bAlreadySpitting) {
    s.seconds = 0;
    return false;
  }
  if (s.seconds < dwDueSeconds) return false;
  s.seconds = 0;
  return true;
}

std::uint32_t PumpIntervalMs(std::uint32_t dwFreeTimePumpInk) {
  return dwFreeTimePumpInk < kMinPumpIntervalMs ? kMinPumpIntervalMs : dwFreeTimePumpInk;
}

PumpAction PumpSecond(PumpState& s, const PumpInputs& in) {
  // No reason to pump: a pump already running stops too, or nothing would ever switch it off.
  if (!in.bFlashSwitch || in.bInkStackCovers || in.bMoisturising) {
    s.seconds = 0;
    if (!s.pumping) return PumpAction::kNone;
    s.pumping = false;
    return PumpAction::kOff;
  }
  ++s.seconds;
  // Loading ink restarts the count, so neither the idle interval nor the pump time runs on through
  // it.
  if (in.status == PRINTER_STATUS_LOADING_INK) {
    s.seconds = 0;
    return PumpAction::kNone;
  }
  // Here the count keeps running and the pump stays as it is; the decision is merely put off to a
  // later second.
  if (in.bHeadProtected || CountsAsCleaning(in.status)) return PumpAction::kNone;
  // Widened first, as the product would overflow 32 bits after about 49 days of seconds.
  const std::uint64_t elapsedMs = std::uint64_t{s.seconds} * 1000;
  if (s.pumping) {
    if (elapsedMs < in.dwPumpTimeMs) return PumpAction::kNone;
    s.pumping = false;
    s.seconds = 0;
    return PumpAction::kOff;
  }
  if (CountsAsPrinting(in.status) || elapsedMs < in.dwIntervalMs) return PumpAction::kNone;
  s.pumping = true;
  s.seconds = 0;
  return PumpAction::kOn;
}

MixState MixStart(std::int32_t nIntervalSeconds) { return MixState{nIntervalSeconds, 0, false}; }

// Both counters step each second, but only the one for the current state is read. With 3 s work
// and 5 s interval the pump goes on in second 1, goes off in second 5 when on reaches 4, and comes
// on again in second 10.
MixAction MixSecond(MixState& s, std::int32_t nWorkSeconds, std::int32_t nIntervalSeconds) {
  ++s.off;
  ++s.on;
  if (!s.running && s.off >= nIntervalSeconds) {
    s.running = true;
    s.on = 0;
    return MixAction::kOn;
  }
  if (s.running && s.on > nWorkSeconds) {
    s.running = false;
    s.off = 0;
    return MixAction::kOff;
  }
  return MixAction::kNone;
}

// The comparison is signed so that a negative setting gives the 10 s minimum; converted first, it
// would become a huge limit.
std::uint32_t ProtectLimitMs(std::int32_t nFreeTimeProtectHead) {
  return nFreeTimeProtectHead < static_cast<std::int32_t>(kMinProtectMs)
             ? kMinProtectMs
             : static_cast<std::uint32_t>(nFreeTimeProtectHead);
}

bool ProtectSecond(ProtectState& s, std::uint32_t now, std::uint32_t status, bool* pbStatusChanged,
                   bool* pbHeadProtected, std::uint32_t dwLimitMs) {
  if (status != PRINTER_STATUS_READY) {
    *pbStatusChanged = false;
    *pbHeadProtected = false;
    s.armed = false;
    s.t0 = now;
    return false;
  }
  // Any status set, even to 1 again, starts the ready time afresh.
  if (*pbStatusChanged) {
    *pbStatusChanged = false;
    s.armed = false;
    s.t0 = now;
    return false;
  }
  // The first quiet ready second after a restart only arms the timer, and the time runs from that
  // second.
  if (!s.armed) {
    s.armed = true;
    s.t0 = now;
    return false;
  }
  // The unsigned difference stays right when the tick counter wraps past zero.
  return now - s.t0 > dwLimitMs;
}

bool AtFlashPosition(double dbCarriageMM, std::uint32_t uiFlashPoPosition) {
  // Converted to double before 1 is taken off, since an unsigned position of 0 would wrap. At
  // position 50, a carriage at 49.5 passes and one at 49 does not.
  const double at = uiFlashPoPosition;
  return dbCarriageMM > at - 1 && dbCarriageMM < at + 1;
}

}  // namespace corvane::idle
