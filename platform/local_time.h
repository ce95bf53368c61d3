// Wall-clock time and the local calendar, for time stamps and for day rules on file ages.
//
// Wall time follows the process clock: where a test scales or advances the process clock, wall time
// moves with it, so that "ten days later" passes in a moment. Unscaled and unadvanced, it is the
// system time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 0;  // 0 Sunday
};

std::chrono::system_clock::time_point WallClockNow();

LocalTime ToLocalTime(std::chrono::system_clock::time_point t);
inline LocalTime LocalNow() { return ToLocalTime(WallClockNow()); }

// A file's last-modification time; nullopt (LastError set) when it cannot be read.
std::optional<std::chrono::system_clock::time_point> FileModificationTime(const std::filesystem::path& path);

}  // namespace platform
