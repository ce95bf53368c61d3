// The line layouts of the per-head colour split, kept as one table of rules (head_layouts.cpp) that
// the split, its tests and any reader of the head models share.
//
// A channel's block holds rowGroups × rowLines lines; a layout says from which block line output line
// j of row group r comes. The head model, the merge switch, the pass direction, the row-group count,
// the head-row mode and the data and head resolutions pick the layout; the first matching rule wins.
#pragma once

#include <array>
#include <cstdint>

namespace dataproc {

enum class HeadModel : std::uint8_t { kTX800, kDX5_R800, kW5113, kG5I, kGH2220 };

// The head model of a head type word (259 TX800, 260 W5113, 513 G5I, 514 GH2220, any other DX5_R800).
HeadModel HeadModelOf(int headType);

enum class LayoutKind : std::uint8_t {
  kNone,         // the combination names no layout: nothing is copied
  kInterleaved,  // order[r] + j × rowGroups, for r below count
  kStacked,      // r × rowLines + j
  kPaired,       // (r mod 2) + 2 × (j + rowLines × (r div 2))
};

struct HeadLayout {
  LayoutKind kind = LayoutKind::kNone;
  std::uint8_t count = 0;  // interleaved: row groups named (the order's length)
  std::array<std::uint8_t, 8> order{};

  bool operator==(const HeadLayout&) const = default;
};

struct HeadLayoutQuery {
  HeadModel model = HeadModel::kDX5_R800;
  bool alternative = false;  // the merge layouts
  bool reverse = false;      // line order runs the other way
  int rowGroups = 0;
  int headRowMode = 0;
  int dataDpi = 0;  // vertical resolution of the data
  int headDpi = 0;  // vertical resolution of the head
};

HeadLayout SelectHeadLayout(const HeadLayoutQuery& q);

// Whether the layout writes output buffer r of a channel with rowGroups row groups.
bool LayoutWrites(const HeadLayout& layout, int rowGroups, int r);

// The block line of output line j of row group r, or -1 when the layout does not name it or the line
// lies outside the channel's block (a paired layout over an odd row-group count reaches past it).
std::int64_t LayoutSourceLine(const HeadLayout& layout, int rowGroups, int rowLines, int r, int j);

}  // namespace dataproc
