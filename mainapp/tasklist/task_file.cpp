// Reading print files into tasks, tiling and row texts (see task_file.h).
#include "mainapp/tasklist/task_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/ini_file.h"
#include "platform/local_time.h"
#include "platform/program_folder.h"

namespace tasklist {
namespace {

// Converting a double outside the int32 range is undefined in C++, so both ends are handled before
// the cast. The first test is negated so that NaN, for which every comparison is false, enters
// that branch too.
std::int32_t SaturatingInt(double v) {
  if (!(v > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
    return v != v ? 0 : std::numeric_limits<std::int32_t>::min();  // NaN counts as nothing
  }
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);  // truncated toward zero
}

// Time stamps beyond the clock's range (a damaged record) are shown at the nearest one it holds, about
// 250 years from 1970.
constexpr std::int64_t kSecondsLimit = 8'000'000'000LL;

std::string TwoDigits(int h, int m, int s) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", h, m, s);
  return text;
}

}  // namespace

// The 4 is the length of ".bmp", and the strict comparison leaves room for the terminating zero: a
// path of 255 bytes passes (255 + 4 + 1 = 260), one of 256 does not.
bool PathFitsTask(const std::string& path) { return path.size() + 4 < kTaskTextSize; }

// header64 is written only in the last step, so on any other result than Ok the caller's array
// keeps what it held.
HeaderRead ReadPrintHeader(const ReadAt& readAt, std::uint8_t (&header64)[64]) {
  std::uint8_t magic[4];
  if (readAt(0, magic, sizeof magic) != static_cast<long>(sizeof magic)) return HeaderRead::TooShort;
  std::uint32_t first = 0;
  std::memcpy(&first, magic, sizeof first);
  const int dialect = prn::DialectOf(first);
  std::uint8_t raw[prn::kLargestHeader] = {};  // a short header leaves the rest zero
  // Reads from offset 0 again, so raw holds the first word as well. Only a negative result counts
  // as a failure; a short read is accepted because raw was zeroed.
  if (readAt(0, raw, prn::HeaderSize(dialect)) < 0) return HeaderRead::ReadError;
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(dialect, raw);
  std::memcpy(header64, &h, sizeof h);
  return HeaderRead::Ok;
}

HeaderRead ReadPrintHeaderFile(const std::string& path, std::uint8_t (&header64)[64]) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HeaderRead::Unopenable;
  struct stat st {};
  // The type is checked on the open descriptor, not on the path, so the file tested is the file
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return HeaderRead::Unopenable;
  }
  const HeaderRead result = ReadPrintHeader(
      [fd](std::uint64_t offset, void* buffer, std::size_t size) -> long {
        // pread may deliver less than asked or be interrupted by a signal, hence the loop. At the
        // end of the file it returns the short count, which ReadPrintHeader tells apart from -1.
        std::size_t done = 0;
        while (done < size) {
          const ssize_t n =
              ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return -1;
          if (n == 0) break;
          done += static_cast<std::size_t>(n);
        }
        return static_cast<long>(done);
      },
      header64);
  ::close(fd);
  return result;
}

_VUNT_Prn_Image_Info HeaderOf(const __PRINT_TASK_INFO& task) {
  _VUNT_Prn_Image_Info h;
  std::memcpy(&h, task.byPrnFileHeader, sizeof h);
  return h;
}

std::int32_t FirstPassMode(std::uint32_t xdpi, std::uint32_t ydpi) {
  CIniFile ini;
  ini.SetFileName(platform::ProgramPath("config\\CfDpiDef.ini").string());
  ini.Load(0);
  const std::string section =
      std::to_string(static_cast<std::int32_t>(xdpi)) + "x" + std::to_string(static_cast<std::int32_t>(ydpi));
  return ini.GetInt(section, "Pass_0", 0);
}

// With ModeNum 3 the keys tried are Pass_3 to Pass_0, or Pass_2 to Pass_0 with fromBelowCount.
// With ModeNum 0 and fromBelowCount the loop does not run and Pass_0 is returned unmatched.
std::uint32_t MatchedPassMode(std::uint32_t xdpi, std::uint32_t ydpi, std::uint32_t passes,
                              bool fromBelowCount) {
  CIniFile ini;
  ini.SetFileName(platform::ProgramPath("config\\CfDpiDef.ini").string());
  ini.Load(0);
  const std::string section =
      std::to_string(static_cast<std::int32_t>(xdpi)) + "x" + std::to_string(static_cast<std::int32_t>(ydpi));
  // The count comes from a file: the lookup stays within the modes such a section can name.
  const std::int32_t n = std::clamp(ini.GetInt(section, "ModeNum", 0), 0, 64);
  for (std::int32_t k = fromBelowCount ? n - 1 : n; k >= 0; --k)
    if (static_cast<std::uint32_t>(ini.GetInt(section, "Pass_" + std::to_string(k), -1)) == passes)
      return passes;
  return static_cast<std::uint32_t>(ini.GetInt(section, "Pass_0", 0));
}

Tiles TileCount(std::int32_t limitMm, std::uint32_t dpi, std::uint32_t extent) {
  if (limitMm == 0 || extent == 0) return {};
  const double exact = (limitMm / 25.4 * dpi) / extent;
  return {SaturatingInt(exact), exact};
}

// An overflow means neither factor is 0, so the signs alone tell which end was passed: 100000 x
// 100000 gives 2147483647, and with one factor negative -2147483648.
std::int32_t SaturatingProduct(std::int32_t a, std::int32_t b) {
  std::int32_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int32_t>::min()
                            : std::numeric_limits<std::int32_t>::max();
}

// Example: 10000 pixels at 720 dpi are 352.8 mm and give 352; the fraction is dropped, not
// rounded.
std::int32_t SizeMm(std::uint32_t pixels, std::uint32_t dpi) {
  if (dpi == 0) return 0;
  const float divisor = static_cast<float>(dpi) / 25.4f;
  return SaturatingInt(static_cast<float>(pixels) / divisor);
}

std::string ResolutionText(const _VUNT_Prn_Image_Info& h) {
  char text[48];
  std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(h.dwXDpi), static_cast<int>(h.dwYDpi));
  return text;
}

std::string SizeText(const _VUNT_Prn_Image_Info& h) {
  char text[48];
  std::snprintf(text, sizeof text, "%dmm x %dmm", SizeMm(h.dwWidth, h.dwXDpi), SizeMm(h.dwHeight, h.dwYDpi));
  return text;
}

// The clamp must come before the conversion to a time_point: with a clock counting nanoseconds,
// 8,000,000,000 s is 8.0e18 ticks, just under the 64-bit limit of about 9.2e18.
std::string ClockText(std::int64_t seconds) {
  seconds = std::clamp(seconds, -kSecondsLimit, kSecondsLimit);
  const platform::LocalTime t =
      platform::ToLocalTime(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
  return TwoDigits(t.hour, t.minute, t.second);
}

// Whole days are dropped: 90061 s (a day, an hour, a minute and a second) gives "01:01:01".
std::string SpanText(std::int64_t seconds) {
  return TwoDigits(static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                   static_cast<int>(seconds % 60));
}

std::string CopiesText(std::int32_t done, std::int32_t total) {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", done, total);
  return text;
}

// The cycle count is tested first, so a cycled task shows its repeat pair even when it has fewer
// than 2 repeats. Example: 3 of 10 done, repeat 1 of 2, cycle 1 of 4 gives "[3/10]-[1/2]-[1/4]";
// without cycle and repeat it is "3/10".
std::string CopiesColumnText(const __TASK_PARAM_TO_PRINT& p) {
  char text[160];
  if (p.dwCyclePrintPrintCopys >= 2) {
    std::snprintf(text, sizeof text, "[%d/%d]-[%d/%d]-[%u/%u]", p.nPrintDoneNum, p.nPrintNum,
                  p.nReCurPrintTimes, p.nRePrintCopys, p.dwCyclePrintCurPrintTimes, p.dwCyclePrintPrintCopys);
  } else if (p.nRePrintCopys < 2) {
    return CopiesText(p.nPrintDoneNum, p.nPrintNum);
  } else {
    std::snprintf(text, sizeof text, "[%d/%d]-[%d/%d]", p.nPrintDoneNum, p.nPrintNum, p.nReCurPrintTimes,
                  p.nRePrintCopys);
  }
  return text;
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::WallClockNow().time_since_epoch())
      .count();
}

}  // namespace tasklist
