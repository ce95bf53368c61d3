// Wall time following the process clock, the local calendar and file modification times.
#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "platform/clock.h"
#include "support/temp_program_folder.h"

using namespace std::chrono;

namespace {

TEST(LocalTime, CalendarFieldsInTheLocalZone) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  // 2024-02-29 23:59:58.250 UTC is 2024-03-01 07:59:58 in UTC+8.
  const auto t = system_clock::time_point(seconds(1709251198)) + milliseconds(250);
  const platform::LocalTime lt = platform::ToLocalTime(t);
  EXPECT_EQ(lt.year, 2024);
  EXPECT_EQ(lt.month, 3);
  EXPECT_EQ(lt.day, 1);
  EXPECT_EQ(lt.hour, 7);
  EXPECT_EQ(lt.minute, 59);
  EXPECT_EQ(lt.second, 58);
  EXPECT_EQ(lt.millisecond, 250);
  // Days count from Sunday as 0, so this Friday is 5. It is the local day: in UTC it is still
  // Thursday.
  EXPECT_EQ(lt.dayOfWeek, 5);
  // Before 1970 the milliseconds still count forward within their second.
  EXPECT_EQ(platform::ToLocalTime(system_clock::time_point(milliseconds(-1))).millisecond, 999);
  // Unset and empty are different settings for the C library, so a variable that was absent is
  // removed again rather than set to an empty string.
  if (old != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(LocalTime, WallTimeIsSystemTimeUntilTheProcessClockIsMoved) {
  const auto drift = platform::WallClockNow() - system_clock::now();
  // The two clocks are read one after the other, so a small difference is allowed in either
  // direction.
  EXPECT_LT(abs(duration_cast<milliseconds>(drift).count()), 50);

  // The advance is 10 days, or 240 hours, and the 5 seconds of slack cover the time between the
  // two reads. Nothing here moves the clock back, so it stays advanced for whatever runs later in
  // this process.
  const auto before = platform::WallClockNow();
  platform::clock::Advance(10LL * 24 * 3600 * 1000);
  const auto after = platform::WallClockNow();
  EXPECT_GE(after - before, hours(240));
  EXPECT_LT(after - before, hours(240) + seconds(5));
}

TEST(LocalTime, FileModificationTime) {
  testsupport::TempProgramFolder folder;
  folder.Write("a.txt", "x");
  // 9 days and 23 hours are 239 hours, and the age must come out between 238 and 240. The file
  // clock may count from another epoch than the system clock, and a conversion that missed this
  // would land far outside. The age is taken against system_clock, which the process clock's
  // advance does not touch.
  const auto set = std::filesystem::file_time_type::clock::now() - hours(24 * 9 + 23);
  std::filesystem::last_write_time(folder / "a.txt", set);
  const auto mtime = platform::FileModificationTime(folder / "a.txt");
  ASSERT_TRUE(mtime);
  const auto age = system_clock::now() - *mtime;
  EXPECT_GT(age, hours(24 * 9 + 22));
  EXPECT_LT(age, hours(24 * 9 + 24));
  EXPECT_FALSE(platform::FileModificationTime(folder / "missing.txt"));
}

}  // namespace
