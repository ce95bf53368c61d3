// Reading and writing the statistics result file (see ravelin_result_file.h).
#include "statistics/ravelin_result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace ravelin {
namespace {

// Turns the statistics totals into the bytes of the result file and back, and reads those bytes
// from disk. Parsing goes from the resolution count to the exact size, then to the texts, the four
// tables and the stored sum; serializing lays the same parts down at the same offsets. Both sides
// compute the check sum with TableSum, so a table left out of its walk would go unchecked. Numbers
// are put together byte by byte, which keeps the file independent of the machine's byte order.
std::uint64_t LoadLe64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint32_t LoadLe32(const std::uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 128 or more shifted by 24
  // would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void StoreLe64(std::uint64_t v, char* p) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void StoreLe32(std::uint32_t v, char* p) {
  // The lowest byte goes first: a count of 300 is stored as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bits are carried over unchanged, so a double reads back exactly. A NaN or an infinity also
// comes through as such, and ParseRavelinResult has to test for it.
double LoadDouble(const std::uint8_t* p) { return std::bit_cast<double>(LoadLe64(p)); }
void StoreDouble(double v, char* p) { StoreLe64(std::bit_cast<std::uint64_t>(v), p); }

// A zero-padded text field: its bytes up to the first zero (all of them when there is none).
std::string LoadText(const std::uint8_t* p) {
  // The search is bounded by the field, so a text without a zero cannot run on into the next
  // field.
  const void* zero = std::memchr(p, 0, kTextSize);
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : kTextSize;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Leaves at least one zero, so the field reads back to the same text.
void StoreText(const std::string& text, char* p) {
  // Copies at most 259 bytes and writes no zero itself: the field must be zeroed beforehand, as
  // SerializeRavelinResult does.
  std::memcpy(p, text.data(), std::min(text.size(), kTextSize - 1));
}

// Serves both table shapes: a row is a double in the area tables and an array in the ink tables.
// The branch is chosen at compile time because the inner loop would not compile for a plain
// double. Nothing is checked against the buffer's end, so the caller must have proved that the
// whole table lies inside it.
template <class Table>
void LoadTable(const std::uint8_t* p, Table& table) {
  for (auto& row : table) {
    if constexpr (std::is_same_v<std::decay_t<decltype(row)>, double>) {
      row = LoadDouble(p);
      p += 8;
    } else {
      for (double& v : row) {
        v = LoadDouble(p);
        p += 8;
      }
    }
  }
}

// Must walk the rows and columns in the same order as LoadTable, or values would come back under
// another resolution or channel.
template <class Table>
void StoreTable(const Table& table, char* p) {
  for (const auto& row : table) {
    if constexpr (std::is_same_v<std::decay_t<decltype(row)>, double>) {
      StoreDouble(row, p);
      p += 8;
    } else {
      for (double v : row) {
        StoreDouble(v, p);
        p += 8;
      }
    }
  }
}

// Visits 2 × 3200 ink values and 2 × 100 areas, 6600 in all. The fixed order matters a little,
// because the rounding of a floating-point sum depends on it.
template <class F>
void ForEachValue(const RavelinTables& t, F&& f) {
  for (const auto& row : t.completedInk)
    for (double v : row) f(v);
  for (const auto& row : t.otherInk)
    for (double v : row) f(v);
  for (double v : t.printedArea) f(v);
  for (double v : t.unprintedArea) f(v);
}

}  // namespace

double TableSum(const RavelinTables& tables) {
  double sum = 0.0;
  ForEachValue(tables, [&](double v) { sum += v; });
  return sum;
}

ResultStatus ParseRavelinResult(std::span<const std::uint8_t> bytes, RavelinResult* out) {
  *out = RavelinResult{};
  if (bytes.empty()) return ResultStatus::Empty;
  // The count ends at byte 524, so a shorter input is refused before the count is read.
  if (bytes.size() < kNamesOffset) return ResultStatus::BadSize;
  const auto count = static_cast<std::int32_t>(LoadLe32(bytes.data() + kCountOffset));
  // Tested while still signed; as a size, a negative count would turn into a huge one.
  if (count < 0 || count > kMaxResolutions) return ResultStatus::BadCount;
  const auto n = static_cast<std::size_t>(count);
  // Once the size matches exactly, every offset used below lies inside the input: 3 names ask for
  // 53332 + 780 = 54112 bytes.
  if (bytes.size() != ResultFileSize(n)) return ResultStatus::BadSize;

  const std::uint8_t* p = bytes.data();
  out->timeText = LoadText(p + kTimeTextOffset);
  out->areaText = LoadText(p + kAreaTextOffset);
  for (std::size_t k = 0; k < n; ++k) {
    std::string name = LoadText(p + kNamesOffset + k * kTextSize);
    if (name.empty()) break;  // an empty name ends the list
    out->names.push_back(std::move(name));
  }
  // Reckoned from the stored count, not from names.size(), because the tables follow all n name
  // fields even when an empty name ended the list early.
  const std::uint8_t* tables = p + kNamesOffset + n * kTextSize;
  LoadTable(tables + kCompletedInkAfterNames, out->tables.completedInk);
  LoadTable(tables + kOtherInkAfterNames, out->tables.otherInk);
  LoadTable(tables + kPrintedAreaAfterNames, out->tables.printedArea);
  LoadTable(tables + kUnprintedAreaAfterNames, out->tables.unprintedArea);
  out->storedSum = LoadDouble(tables + kSumAfterNames);

  // A NaN would pass the tolerance test below (every comparison with it is false) and then poison
  // every total it is added to.
  bool finite = std::isfinite(out->storedSum);
  ForEachValue(out->tables, [&](double v) { finite = finite && std::isfinite(v); });
  const double sum = TableSum(out->tables);
  if (!finite || !std::isfinite(sum)) return ResultStatus::NotFinite;
  if (std::fabs(sum - out->storedSum) > kSumTolerance) return ResultStatus::SumMismatch;
  return ResultStatus::Ok;
}

std::string SerializeRavelinResult(const RavelinResult& result) {
  // Names past the hundredth are dropped, since the reader refuses a larger count.
  const std::size_t n = std::min<std::size_t>(result.names.size(), kMaxResolutions);
  // The zero fill supplies the padding and the closing zero of every text field.
  std::string bytes(ResultFileSize(n), '\0');
  char* p = bytes.data();
  StoreText(result.timeText, p + kTimeTextOffset);
  StoreText(result.areaText, p + kAreaTextOffset);
  StoreLe32(static_cast<std::uint32_t>(n), p + kCountOffset);
  for (std::size_t k = 0; k < n; ++k) StoreText(result.names[k], p + kNamesOffset + k * kTextSize);
  char* tables = p + kNamesOffset + n * kTextSize;
  StoreTable(result.tables.completedInk, tables + kCompletedInkAfterNames);
  StoreTable(result.tables.otherInk, tables + kOtherInkAfterNames);
  StoreTable(result.tables.printedArea, tables + kPrintedAreaAfterNames);
  StoreTable(result.tables.unprintedArea, tables + kUnprintedAreaAfterNames);
  StoreDouble(TableSum(result.tables), tables + kSumAfterNames);
  return bytes;
}

ResultFileRead ReadResultFile(const std::filesystem::path& path) {
  ResultFileRead out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  out.opened = true;
  // The largest valid file has 53332 + 26000 = 79332 bytes. One byte more is enough for the parser
  // to refuse an oversized file.
  const std::size_t limit = kLargestResultFile + 1;
  out.bytes.resize(limit);
  std::size_t have = 0;
  while (have < limit) {
    const ssize_t n = ::read(fd, out.bytes.data() + have, limit - have);
    // A read cut short by a signal is repeated, and a partial read only moves have forward.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read before the failure are still returned, so a caller has to look at error as well
      // as at bytes.
      out.error = errno;
      break;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.bytes.resize(have);
  return out;
}

const char* DescribeStatus(ResultStatus status) {
  switch (status) {
    case ResultStatus::Ok:
      return "ok";
    case ResultStatus::Empty:
      return "empty";
    case ResultStatus::BadCount:
      return "resolution count outside 0 to 100";
    case ResultStatus::BadSize:
      return "size does not match the resolution count";
    case ResultStatus::NotFinite:
      return "a value or the check sum is not a finite number";
    case ResultStatus::SumMismatch:
      return "check sum does not match";
  }
  // Reached only for a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a status added later.
  return "?";
}

}  // namespace ravelin
