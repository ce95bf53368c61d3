// The result file's layout, byte for byte, and what its reader refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "statistics/ravelin_result_file.h"
#include "statistics_fixture.h"

namespace {

using ravelin::ResultStatus;

// Builds result files by hand, byte by byte, and compares them with the serializer's output, then
// gives altered copies to the parser and checks the status of each. Most tests start from
// Sample(), go through SerializeRavelinResult() and come back through Parse(), which only wraps
// the string as a byte span. The offsets are written out as numbers, so a changed layout fails
// here instead of moving both sides together. The Put helpers overwrite bytes in place, so the
// string must already be long enough.
void PutLe(std::string& bytes, std::size_t at, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutDouble(std::string& bytes, std::size_t at, double v) {
  // The bit pattern is copied unchanged, so a NaN or an infinity reaches the file as it is.
  PutLe(bytes, at, std::bit_cast<std::uint64_t>(v), 8);
}

// The four table values, 1.25 + 0.5 + 2.0 + 0.25, add up to exactly 4.0 in binary, so the check
// sum can be compared without a tolerance.
ravelin::RavelinResult Sample() {
  ravelin::RavelinResult r;
  r.timeText = "1D:2H:3M:4S";
  r.areaText = "1.500000";
  r.names = {"720*600", "1440*1200"};
  r.tables.completedInk[0][0] = 1.25;
  r.tables.otherInk[1][31] = 0.5;
  r.tables.printedArea[0] = 2.0;
  r.tables.unprintedArea[1] = 0.25;
  return r;
}

ResultStatus Parse(const std::string& bytes, ravelin::RavelinResult* out) {
  return ravelin::ParseRavelinResult({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                     out);
}

TEST(ResultFile, GoldenBytes) {
  // Starts as all zeros, so the padding behind each text and every unset table cell is compared
  // too. Each name takes 260 bytes on top of the fixed 53332.
  std::string expect(53332 + 2 * 260, '\0');
  expect.replace(0, 11, "1D:2H:3M:4S");
  expect.replace(260, 8, "1.500000");
  PutLe(expect, 520, 2, 4);
  expect.replace(524, 7, "720*600");
  expect.replace(784, 9, "1440*1200");
  // The names start at 524, so two of them end at 524 + 2 * 260 = 1044.
  const std::size_t tables = 1044;
  PutDouble(expect, tables + 0, 1.25);                     // completed ink [0][0]
  PutDouble(expect, tables + 25600 + (32 + 31) * 8, 0.5);  // other ink [1][31]
  PutDouble(expect, tables + 51200, 2.0);                  // printed area [0]
  PutDouble(expect, tables + 52000 + 8, 0.25);             // unprinted area [1]
  PutDouble(expect, tables + 52800, 4.0);                  // check sum
  EXPECT_EQ(ravelin::SerializeRavelinResult(Sample()), expect);

  ravelin::RavelinResult back;
  ASSERT_EQ(Parse(expect, &back), ResultStatus::Ok);
  EXPECT_EQ(back.timeText, "1D:2H:3M:4S");
  EXPECT_EQ(back.areaText, "1.500000");
  EXPECT_EQ(back.names, Sample().names);
  EXPECT_EQ(back.tables.otherInk[1][31], 0.5);
  EXPECT_EQ(back.storedSum, 4.0);
}

TEST(ResultFile, StoredSumMayDifferByTwoButNotMore) {
  const std::string good = ravelin::SerializeRavelinResult(Sample());
  const std::size_t sumAt = good.size() - 8;
  ravelin::RavelinResult r;
  struct Row {
    double stored;
    ResultStatus expect;
  };
  // The tables add up to 4.0. Stored sums of 6.0 and 2.0 are off by exactly 2 and still pass, so
  // the limit itself is allowed.
  for (const Row& row : {Row{6.0, ResultStatus::Ok}, Row{2.0, ResultStatus::Ok},
                         Row{6.1, ResultStatus::SumMismatch}, Row{1.9, ResultStatus::SumMismatch}}) {
    std::string bytes = good;
    PutDouble(bytes, sumAt, row.stored);
    EXPECT_EQ(Parse(bytes, &r), row.expect) << row.stored;
  }
}

TEST(ResultFile, DamagedFilesAreToldApart) {
  const std::string good = ravelin::SerializeRavelinResult(Sample());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto withCount = [&](std::int64_t n) {
    std::string b = good;
    PutLe(b, 520, static_cast<std::uint64_t>(n), 4);
    return b;
  };
  // Takes the bytes by value so that edits can be stacked; the overflow row below needs two large
  // cells in one file.
  auto withDoubleIn = [](std::string b, std::size_t at, double v) {
    PutDouble(b, at, v);
    return b;
  };
  auto withDouble = [&](std::size_t at, double v) { return withDoubleIn(good, at, v); };
  const std::size_t tables = 1044;
  struct Row {
    const char* what;
    std::string bytes;
    ResultStatus expect;
  };
  // Each row breaks one rule. A cut at 523 bytes ends inside the four-byte count at 520, and two
  // cells of 1.7e308 are finite alone but add up to infinity.
  const std::vector<Row> rows = {
      {"empty", "", ResultStatus::Empty},
      {"too short for N", good.substr(0, 523), ResultStatus::BadSize},
      {"negative N", withCount(-1), ResultStatus::BadCount},
      {"N of 101", withCount(101), ResultStatus::BadCount},
      {"N of 3 in a file of 2", withCount(3), ResultStatus::BadSize},
      {"one byte short", good.substr(0, good.size() - 1), ResultStatus::BadSize},
      {"one byte long", good + '\0', ResultStatus::BadSize},
      // The stored sum matches a NaN within the tolerance test, since every comparison is false.
      {"NaN in a table", withDouble(tables + 8, nan), ResultStatus::NotFinite},
      {"NaN sum", withDouble(tables + 52800, nan), ResultStatus::NotFinite},
      {"infinite value", withDouble(tables + 51200, inf), ResultStatus::NotFinite},
      {"sums that overflow", withDoubleIn(withDouble(tables, 1.7e308), tables + 8, 1.7e308),
       ResultStatus::NotFinite},
      {"sum off by 2.1", withDouble(tables + 52800, 6.1), ResultStatus::SumMismatch},
  };
  for (const Row& row : rows) {
    ravelin::RavelinResult r;
    EXPECT_EQ(Parse(row.bytes, &r), row.expect) << row.what;
  }
}

TEST(ResultFile, AnEmptyNameEndsTheListAndNoNameIsFine) {
  ravelin::RavelinResult r = Sample();
  // The name behind the empty one is lost in the round trip, not moved up.
  r.names = {"720*600", "", "360*360"};
  ravelin::RavelinResult back;
  ASSERT_EQ(Parse(ravelin::SerializeRavelinResult(r), &back), ResultStatus::Ok);
  EXPECT_EQ(back.names, std::vector<std::string>{"720*600"});

  r.names.clear();
  const std::string none = ravelin::SerializeRavelinResult(r);
  EXPECT_EQ(none.size(), 53332u);
  EXPECT_EQ(Parse(none, &back), ResultStatus::Ok);
}

}  // namespace
