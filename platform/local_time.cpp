// Wall time as system time plus how far the process clock has run ahead of real time.
#include "platform/local_time.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"
#include "platform/last_error.h"

namespace platform {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockOrigin {
  std::uint64_t virtualMs = clock::TickCount64();
  Steady::time_point real = Steady::now();
};

// Taken when the library loads, before any test can scale or advance the process clock.
const ClockOrigin gOrigin;

std::chrono::milliseconds ProcessClockLead() {
  const auto virtualMs = static_cast<std::int64_t>(clock::TickCount64() - gOrigin.virtualMs);
  const auto realMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - gOrigin.real).count();
  const std::int64_t lead = virtualMs - realMs;
  // The two clocks are read a moment apart and truncated to milliseconds: a lead this small is that
  // rounding, and leaving it out keeps an unscaled wall time exactly the system's.
  if (lead > -2 && lead < 2) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(lead);
}

}  // namespace

std::chrono::system_clock::time_point WallClockNow() {
  return std::chrono::system_clock::now() + ProcessClockLead();
}

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
  auto ms = sinceEpoch.count() % 1000;
  std::time_t secs = static_cast<std::time_t>(sinceEpoch.count() / 1000);
  if (ms < 0) {
    ms += 1000;
    --secs;
  }
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  LocalTime out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.millisecond = static_cast<int>(ms);
  out.dayOfWeek = tm.tm_wday;
  return out;
}

std::optional<std::chrono::system_clock::time_point> FileModificationTime(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace platform
