// The layout rules of the five head models, as data. Rules are tried in order; the first whose
// conditions all hold gives the layout for the pass direction.
#include "dataproc/head_layouts.h"

#include <initializer_list>

namespace dataproc {
namespace {

// Turns a head configuration into a rule for copying lines, by matching it against one constant
// table. SelectHeadLayout walks the rules in order and returns the forward or reverse layout of
// the first one that fits. LayoutSourceLine then maps an output line of a row group to a block
// line, asking LayoutWrites first whether that row group takes part. Head models are held as
// single bits so that one rule can serve several of them. Nothing here keeps state, so the calls
// depend only on their arguments.
constexpr std::uint8_t Bit(HeadModel m) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m)); }
constexpr std::uint8_t kTX = Bit(HeadModel::kTX800);
constexpr std::uint8_t kDX = Bit(HeadModel::kDX5_R800);
constexpr std::uint8_t kW = Bit(HeadModel::kW5113);
constexpr std::uint8_t kG5 = Bit(HeadModel::kG5I);
constexpr std::uint8_t kGH = Bit(HeadModel::kGH2220);
constexpr std::uint8_t kRicohW = kW | kG5 | kGH;
constexpr std::uint8_t kNotTX = kDX | kRicohW;
constexpr std::uint8_t kAll = kTX | kNotTX;

// SelectHeadLayout picks kA when the query asks for the merge layouts and kB otherwise; a rule of
// one table is not considered for the other.
enum class Table : std::uint8_t { kA, kB };
// Head-row mode classes of table B: 1 or 2, 4, anything else.
enum class Mode : std::uint8_t { kAny, kTwoRows, kFourRows, kOther };
enum class Op : std::uint8_t { kAny, kEq, kNe };

// A default-constructed test holds for every resolution, which is how a rule leaves a resolution
// open.
struct DpiTest {
  Op op = Op::kAny;
  int value = 0;
  constexpr bool Holds(int v) const { return op == Op::kAny || (op == Op::kEq ? v == value : v != value); }
};
constexpr DpiTest kAnyDpi{};
constexpr DpiTest Eq(int v) { return {Op::kEq, v}; }
constexpr DpiTest Ne(int v) { return {Op::kNe, v}; }

// All conditions of a rule must hold together. Since the first match wins, the kAll rules with
// open conditions have to stay last in their group; moved up, they would hide the specific rules
// below them.
struct Rule {
  std::uint8_t models;
  Table table;
  Mode mode;
  int rowGroups;  // 0: any
  DpiTest headDpi;
  DpiTest dataDpi;
  HeadLayout forward;
  HeadLayout reverse;
};

// The list length becomes the count, and it must not exceed the eight slots of the order array.
// Slots past the count stay 0 and are not read, because LayoutWrites rejects those row groups.
constexpr HeadLayout I(std::initializer_list<int> order) {
  HeadLayout l{LayoutKind::kInterleaved, static_cast<std::uint8_t>(order.size()), {}};
  std::size_t i = 0;
  for (int v : order) l.order[i++] = static_cast<std::uint8_t>(v);
  return l;
}
constexpr HeadLayout kNothing{};
// The count stays 0 here and in kPair: LayoutWrites looks at it for interleaved layouts only.
constexpr HeadLayout kStack{LayoutKind::kStacked, 0, {}};
constexpr HeadLayout kPair{LayoutKind::kPaired, 0, {}};

// clang-format off
constexpr Rule kRules[] = {
    // Table A: the merge layouts.
    {kTX,     Table::kA, Mode::kAny, 2, kAnyDpi,  kAnyDpi, I({0, 1}),                   I({0, 1})},
    {kTX,     Table::kA, Mode::kAny, 3, kAnyDpi,  kAnyDpi, I({0, 1, 2}),                I({0, 1, 2})},
    {kTX,     Table::kA, Mode::kAny, 4, Eq(180),  kAnyDpi, I({0, 1, 2, 3}),             I({3, 2, 1, 0})},
    {kTX,     Table::kA, Mode::kAny, 4, Ne(180),  kAnyDpi, I({0, 2, 1, 3}),             I({1, 3, 0, 2})},
    {kTX,     Table::kA, Mode::kAny, 8, Eq(360),  kAnyDpi, I({4, 0, 5, 1, 6, 2, 7, 3}), I({7, 3, 6, 2, 5, 1, 4, 0})},
    {kDX,     Table::kA, Mode::kAny, 2, kAnyDpi,  kAnyDpi, I({1, 0}),                   I({0, 1})},
    {kDX,     Table::kA, Mode::kAny, 4, kAnyDpi,  kAnyDpi, I({0, 2, 1, 3}),             I({1, 3, 0, 2})},
    {kDX,     Table::kA, Mode::kAny, 6, Eq(360),  kAnyDpi, I({0, 3, 1, 4, 2, 5}),       I({2, 5, 1, 4, 0, 3})},
    {kDX,     Table::kA, Mode::kAny, 8, Eq(360),  kAnyDpi, I({0, 4, 1, 5, 2, 6, 3, 7}), I({3, 7, 2, 6, 1, 5, 0, 4})},
    {kRicohW, Table::kA, Mode::kAny, 2, kAnyDpi,  kAnyDpi, I({1, 0}),                   I({0, 1})},
    {kRicohW, Table::kA, Mode::kAny, 4, kAnyDpi,  kAnyDpi, I({0, 2, 1, 3}),             I({1, 3, 0, 2})},
    {kAll,    Table::kA, Mode::kAny, 0, kAnyDpi,  kAnyDpi, kNothing,                    kNothing},

    // Table B: rows read separately.
    {kTX,     Table::kB, Mode::kTwoRows,  2, kAnyDpi, kAnyDpi, I({1, 0}),               I({1, 0})},
    {kTX,     Table::kB, Mode::kTwoRows,  4, kAnyDpi, kAnyDpi, I({1, 3, 0, 2}),         I({1, 3, 0, 2})},
    {kNotTX,  Table::kB, Mode::kTwoRows,  2, kAnyDpi, kAnyDpi, I({1, 0}),               I({0, 1})},
    {kNotTX,  Table::kB, Mode::kTwoRows,  4, kAnyDpi, kAnyDpi, I({1, 3, 0, 2}),         I({0, 2, 1, 3})},
    {kAll,    Table::kB, Mode::kTwoRows,  0, kAnyDpi, kAnyDpi, kNothing,                kNothing},
    {kAll,    Table::kB, Mode::kFourRows, 8, kAnyDpi, kAnyDpi, I({3, 7, 2, 6, 1, 5, 0, 4}), I({0, 4, 1, 5, 2, 6, 3, 7})},
    {kAll,    Table::kB, Mode::kFourRows, 0, kAnyDpi, kAnyDpi, kNothing,                kNothing},

    // Table B, other head-row modes: by the data resolution.
    {kTX,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(180),  kStack,              kStack},
    {kTX,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(720),  I({0, 1, 2, 3}),     I({0, 1, 2, 3})},
    {kTX,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(540),  I({0, 1, 2}),        I({0, 1, 2})},
    {kDX,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(180),  kStack,              kStack},
    {kDX,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(720),  I({0, 1, 2, 3}),     I({3, 2, 1, 0})},
    {kW,      Table::kB, Mode::kOther, 0, kAnyDpi, Eq(300),  kStack,              kStack},
    {kG5,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(300),  kStack,              kStack},
    {kG5,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(1200), I({0, 1, 2, 3}),     I({3, 2, 1, 0})},
    {kGH,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(150),  kStack,              kStack},
    {kGH,     Table::kB, Mode::kOther, 0, kAnyDpi, Eq(600),  I({0, 1, 2, 3}),     I({3, 2, 1, 0})},
    {kAll,    Table::kB, Mode::kOther, 0, kAnyDpi, kAnyDpi,  kPair,               kPair},
};
// clang-format on

constexpr Mode ModeOf(int headRowMode) {
  // Modes 1 and 2 share the same rules; 0, 3 and anything above 4 fall to the rules that go by
  // data resolution.
  if (headRowMode == 1 || headRowMode == 2) return Mode::kTwoRows;
  if (headRowMode == 4) return Mode::kFourRows;
  return Mode::kOther;
}

}  // namespace

HeadModel HeadModelOf(int headType) {
  switch (headType) {
    case 259:
      return HeadModel::kTX800;
    case 260:
      return HeadModel::kW5113;
    case 513:
      return HeadModel::kG5I;
    case 514:
      return HeadModel::kGH2220;
    default:
      return HeadModel::kDX5_R800;
  }
}

// Example: a kTX800 query with the merge layouts, 4 row groups and a head resolution of 360 passes
// over the Eq(180) rule and takes the Ne(180) one, giving 0, 2, 1, 3 forward and 1, 3, 0, 2 in
// reverse.
HeadLayout SelectHeadLayout(const HeadLayoutQuery& q) {
  const Table table = q.alternative ? Table::kA : Table::kB;
  const Mode mode = ModeOf(q.headRowMode);
  for (const Rule& rule : kRules) {
    if ((rule.models & Bit(q.model)) == 0 || rule.table != table) continue;
    if (rule.mode != Mode::kAny && rule.mode != mode) continue;
    if (rule.rowGroups != 0 && rule.rowGroups != q.rowGroups) continue;
    if (!rule.headDpi.Holds(q.headDpi) || !rule.dataDpi.Holds(q.dataDpi)) continue;
    return q.reverse ? rule.reverse : rule.forward;
  }
  // Each table ends in rules open to every model, so a query with a declared model returns inside
  // the loop.
  return kNothing;
}

bool LayoutWrites(const HeadLayout& layout, int rowGroups, int r) {
  if (r < 0 || r >= rowGroups) return false;
  switch (layout.kind) {
    case LayoutKind::kInterleaved:
      // A first-n layout over fewer row groups would name the next channel's buffers: only the
      // channel's own ones are written.
      return r < layout.count && layout.order[static_cast<std::size_t>(r)] < rowGroups;
    case LayoutKind::kStacked:
    case LayoutKind::kPaired:
      return true;
    case LayoutKind::kNone:
      break;
  }
  return false;
}

// Both r and j are checked before the order array is indexed. The arithmetic runs in 64 bits, so a
// large block does not overflow int.
std::int64_t LayoutSourceLine(const HeadLayout& layout, int rowGroups, int rowLines, int r, int j) {
  if (!LayoutWrites(layout, rowGroups, r) || j < 0 || j >= rowLines) return -1;
  const std::int64_t g = rowGroups, n = rowLines;
  std::int64_t line = -1;
  switch (layout.kind) {
    case LayoutKind::kInterleaved:
      line = layout.order[static_cast<std::size_t>(r)] + j * g;
      break;
    case LayoutKind::kStacked:
      line = r * n + j;
      break;
    case LayoutKind::kPaired:
      // Row groups 0 and 1 share the first 2 × n lines, even and odd, and groups 2 and 3 the next.
      // With n = 100, r = 3 and j = 5 this gives 1 + 2 × (5 + 100) = 211.
      line = (r % 2) + 2 * (j + n * (r / 2));
      break;
    case LayoutKind::kNone:
      break;
  }
  return line >= 0 && line < g * n ? line : -1;
}

}  // namespace dataproc
