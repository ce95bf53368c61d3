// The statistics result file Record/RavelinResult.bin (and its copy RavelinResult.bak): the running
// totals of print time, printed area and ink per print resolution, kept between jobs and program runs.
//
// The file is outside input (an operator may copy, edit or truncate it), so it is read by one
// function over bytes, ParseRavelinResult, that every reader uses and a fuzz target can drive: it
// checks the resolution count, the exact size, that every value is finite and the stored check sum,
// before any value is trusted.
//
// Layout, little-endian, tables of IEEE 754 doubles in row order (row = resolution, column = channel):
//   0      260       total print time text "%dD:%dH:%dM:%dS", zero-padded
//   260    260       total area text "%0.6f" (m²), zero-padded
//   520    4         N, number of resolution names (int32)
//   524    260 × N   resolution names "%d*%d", each zero-padded
//   then   25600     completed ink [100][32] (mL)
//          25600     other ink [100][32] (mL)
//          800       printed area [100] (m²)
//          800       unprinted area [100] (m²)
//          8         check sum: the sum of every value of the four tables
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace ravelin {

inline constexpr int kMaxResolutions = 100;
inline constexpr int kChannels = 32;
inline constexpr std::size_t kTextSize = 260;

inline constexpr std::size_t kTimeTextOffset = 0;
inline constexpr std::size_t kAreaTextOffset = 260;
inline constexpr std::size_t kCountOffset = 520;
inline constexpr std::size_t kNamesOffset = 524;
// Offsets after the names, from the end of the last name.
inline constexpr std::size_t kInkTableBytes = kMaxResolutions * kChannels * 8;
inline constexpr std::size_t kAreaTableBytes = kMaxResolutions * 8;
inline constexpr std::size_t kCompletedInkAfterNames = 0;
inline constexpr std::size_t kOtherInkAfterNames = kCompletedInkAfterNames + kInkTableBytes;
inline constexpr std::size_t kPrintedAreaAfterNames = kOtherInkAfterNames + kInkTableBytes;
inline constexpr std::size_t kUnprintedAreaAfterNames = kPrintedAreaAfterNames + kAreaTableBytes;
inline constexpr std::size_t kSumAfterNames = kUnprintedAreaAfterNames + kAreaTableBytes;
inline constexpr std::size_t kFixedSize = kNamesOffset + kSumAfterNames + 8;
static_assert(kOtherInkAfterNames == 25600 && kSumAfterNames == 52800 && kFixedSize == 53332);

// The size of a file with n resolution names.
constexpr std::size_t ResultFileSize(std::size_t n) { return kFixedSize + kTextSize * n; }
inline constexpr std::size_t kLargestResultFile = ResultFileSize(kMaxResolutions);

using InkTable = std::array<std::array<double, kChannels>, kMaxResolutions>;
using AreaTable = std::array<double, kMaxResolutions>;

struct RavelinTables {
  InkTable completedInk{};
  InkTable otherInk{};
  AreaTable printedArea{};
  AreaTable unprintedArea{};
};

struct RavelinResult {
  std::string timeText;            // "" when new
  std::string areaText = "0";      // "0" when new
  std::vector<std::string> names;  // the file's names up to the first empty one
  RavelinTables tables;
  double storedSum = 0.0;  // as read; the writer stores the computed sum
};

enum class ResultStatus {
  Ok,
  Empty,        // no bytes: new totals
  BadCount,     // N outside 0 to 100
  BadSize,      // not 53332 + 260 × N bytes (or too short to hold N)
  NotFinite,    // a table value or the stored sum is not a finite number, or their sum overflows
  SumMismatch,  // the stored and the computed sums differ by more than 2.0
};

// The check-sum test's tolerance: sums that differ by exactly this much are accepted.
inline constexpr double kSumTolerance = 2.0;

// Reads a result file's bytes into *out (cleared first). With BadCount or BadSize nothing but the
// count is read; with NotFinite and SumMismatch *out holds the values as read.
ResultStatus ParseRavelinResult(std::span<const std::uint8_t> bytes, RavelinResult* out);

// The bytes of a result file for the contents (at most 100 names; the check sum is computed).
std::string SerializeRavelinResult(const RavelinResult& result);

// The sum of every value of the four tables, in file order.
double TableSum(const RavelinTables& tables);

// The bytes of a result file as read from disk: at most kLargestResultFile + 1 of them, so that a
// giant is told apart without loading it. opened is false when the file cannot be opened; error holds
// the errno of a failed open or read.
struct ResultFileRead {
  bool opened = false;
  int error = 0;
  std::vector<std::uint8_t> bytes;
};
ResultFileRead ReadResultFile(const std::filesystem::path& path);

// A short English description of a status, for log lines.
const char* DescribeStatus(ResultStatus status);

}  // namespace ravelin
