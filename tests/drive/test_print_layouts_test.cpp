// The calibration and test prints' rules: the pattern file names for a machine's heads and colours,
// and the channel layouts on the working tables (rows picked by machine, what is kept, the bounds of
// the configured channel count), then the printer object's glue over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane_fixture.h"
#include "drive/maintenance/test_print_rules.h"

namespace corvanetest {
namespace {

using corvane::testprint::LayoutMachine;
using corvane::testprint::WorkingLayout;

// The test tables fill this by position, so the member order is part of every row: head type,
// heads, groups, colours, select, white shown, white on. Members left off the end keep their
// defaults, so {257, 8, 1, 4} means select 0 and no white.
struct Machine {
  std::uint16_t headType = 257, heads = 16, groups = 2, colours = 4;
  int select = 0, whiteShown = 0, whiteOn = 0;
};

// Sets just the seven fields a Machine describes. A test that depends on the colour mode, the
// special printer type or the data mode sets it on the returned value itself.
__POC_PRINT_PARAM Config(const Machine& m) {
  __POC_PRINT_PARAM c;
  c.stVersionManagerParam.wHeadType = m.headType;
  c.wUsableHeadNumber = m.heads;
  c.wHeadGroupNums = m.groups;
  c.wColorNumber = m.colours;
  c.nEpson4HSelectMode = m.select;
  c.bWhiteInkCtrlShowEnable = m.whiteShown;
  c.bWhiteInkEnable = m.whiteOn;
  return c;
}

TEST(TestPrintNames, LayoutPartFollowsHeadsGroupsColoursAndWhite) {
  struct Case {
    const char* what;
    Machine m;
    int printType;
    std::string expected;
  };
  // The prefix is passed in and comes back unchanged in front of the layout part. The rows with
  // head type 259 therefore expect this same text, and there the head type shows only in the white
  // count.
  const std::string hs = "HeadStatus_EPSON_DX5_R800";
  // The expected white counts agree with heads / groups - colours: 16 / 2 - 4 = 4, and 8 / 1 - 12
  // = -4. With 0 groups the count is 0 instead of a division, and head type 259 has 0 for 5 or 6
  // colours. Either white flag stops a select of 1 from halving 16 heads to 8, but the white part
  // needs whiteOn.
  const std::vector<Case> cases = {
      {"eight heads", {257, 8, 1, 4}, 1, hs + "8u_1g_4c.prn"},
      {"select 1 halves", {257, 16, 2, 4, 1}, 1, hs + "8u_1g_4c.prn"},
      {"select 2 halves", {257, 16, 2, 4, 2}, 1, hs + "8u_1g_4c.prn"},
      {"step keeps 16", {257, 16, 2, 4, 1}, 8, hs + "16u_2g_4c.prn"},
      {"one group stays 1", {257, 16, 1, 4, 1}, 1, hs + "8u_1g_4c.prn"},
      {"select 0 keeps 16", {257, 16, 2, 4, 0}, 1, hs + "16u_2g_4c.prn"},
      {"white control shown keeps 16", {257, 16, 2, 4, 1, 1}, 1, hs + "16u_2g_4c.prn"},
      {"TX800 white 4 colours", {259, 16, 2, 4, 0, 1, 1}, 4, hs + "16u_2g_4c_4w.prn"},
      {"TX800 white 6 colours", {259, 16, 2, 6, 0, 1, 1}, 9, hs + "16u_2g_6c_0w.prn"},
      {"TX800 white other colours", {259, 16, 2, 5, 0, 1, 1}, 1, hs + "16u_2g_5c_0w.prn"},
      {"white not halved", {257, 16, 2, 4, 1, 0, 1}, 6, hs + "16u_2g_4c_4w.prn"},
      {"white, no groups", {257, 16, 0, 4, 0, 1, 1}, 1, hs + "16u_0g_4c_0w.prn"},
      {"negative white cut to 16 bits", {257, 8, 1, 12, 0, 1, 1}, 10, hs + "8u_1g_12c_-4w.prn"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(corvane::testprint::TestFileName(Config(k.m), k.printType, hs), k.expected);
  }
  // The white part only on the types that carry white.
  for (int type : {1, 4, 6, 9, 10, 12, 13, 17, 7, 8, 11, 14, 15, 16}) {
    SCOPED_TRACE(type);
    // Of the listed types, 1, 4 and 6 meet the first condition. The machine is the same for all of
    // them, so the type alone decides whether the part for 8 / 1 - 4 = 4 whites appears.
    const bool white = type <= 6 || type == 9 || type == 10 || type == 12 || type == 13 || type == 17;
    const std::string name = corvane::testprint::TestFileName(Config({257, 8, 1, 4, 0, 1, 1}), type, "");
    EXPECT_EQ(name, white ? "8u_1g_4c_4w.prn" : "8u_1g_4c.prn");
  }
  EXPECT_EQ(corvane::testprint::HeadSuffix(257), "EPSON_DX5_R800");
  EXPECT_EQ(corvane::testprint::HeadSuffix(514), "RICOH_GH2220");
  EXPECT_EQ(corvane::testprint::HeadSuffix(258), "");
}

// Working tables over `count` channels, with guard entries behind them that no layout may touch.
struct Tables {
  // No expected layout value equals 99, so an entry that still holds it was not written.
  static constexpr std::int32_t kUntouched = 99;
  // The same idea for parity: the layouts tested here write 0 to 3, so a 7 is an entry left alone.
  static constexpr std::uint16_t kParityUntouched = 7;
  // Both vectors are longer than the span a layout receives. Tables(16) holds 20 entries, and
  // Ch(0, 20) reads the four guards along with the channels.
  explicit Tables(std::size_t count, std::size_t guard = 4)
      : count_(count), ch(count + guard, kUntouched), par(count + guard, kParityUntouched) {}
  // The spans point into this object's vectors, so it must outlive the returned layout and the
  // vectors must not be resized meanwhile. The job values start at 3 colours, yBase 720 and 5
  // groups, so a test can tell a value that was set from one that was kept.
  WorkingLayout Layout() {
    return {std::span(ch.data(), count_), std::span(par.data(), count_), 3, 720, 5, 9};
  }
  // Copies the half-open range from `from` up to but not including `to`. The range may run past
  // count_ into the guards, but not past them.
  std::vector<std::int32_t> Ch(std::size_t from, std::size_t to) const {
    return {ch.begin() + from, ch.begin() + to};
  }
  std::vector<std::uint16_t> Par(std::size_t from, std::size_t to) const {
    return {par.begin() + from, par.begin() + to};
  }
  std::size_t count_;
  std::vector<std::int32_t> ch;
  std::vector<std::uint16_t> par;
};

using Ints = std::vector<std::int32_t>;
using Words = std::vector<std::uint16_t>;
// One head of eight channels: six colours, then two channels at 10, the value that `none` further
// down uses for channels without a colour.
const Ints kSix{0, 1, 2, 3, 4, 5, 10, 10};
// A whole head left alone, so expected tables can be put together head by head.
const Ints kKept8(8, Tables::kUntouched);
const Words kParKept8(8, Tables::kParityUntouched);

// T is deduced from the named vectors in the list, because a bare brace list gives the compiler no
// type. At least one part must therefore be a real vector, as kSix is beside the row of eights in
// the calibration test.
template <class T>
std::vector<T> Cat(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> out;
  for (const std::vector<T>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Each pair is a count and then a value: {{6, 3}, {2, 0}} gives six 3s followed by two 0s, the
// parity of one head with six colours.
Words Runs(std::initializer_list<std::pair<int, int>> runs) {
  Words out;
  for (auto [n, v] : runs) out.insert(out.end(), static_cast<std::size_t>(n), static_cast<std::uint16_t>(v));
  return out;
}

TEST(TestPrintLayouts, CalibrationLayoutByHeads) {
  // Every configured channel is colour 0, so no head counts as white unless a block brings its own
  // table.
  const std::vector<std::int32_t> configured(32, 0);
  {  // a normal job takes the configured colour mode and nothing else
    __POC_PRINT_PARAM c = Config({259, 16, 2, 4});
    c.nColorMode = 2;
    Tables t(16);
    WorkingLayout w = t.Layout();
    corvane::testprint::CalibrationLayout(LayoutMachine{c, configured, 0}, w);
    EXPECT_EQ(w.colourMode, 2);
    // Still the starting 3, although the machine has 4 colours: a normal job does not take the
    // colour count here.
    EXPECT_EQ(w.colours, 3);
    EXPECT_EQ(t.Ch(0, 20), Ints(20, Tables::kUntouched));
  }
  {  // 16 heads, select 1: the first head alone, channels 8 to 15 keep theirs
    Tables t(16);
    WorkingLayout w = t.Layout();
    corvane::testprint::CalibrationLayout(LayoutMachine{Config({259, 16, 2, 4, 1}), configured, 1}, w);
    EXPECT_EQ(t.Ch(0, 16), Cat({kSix, kKept8}));
    // Parity follows the channels: the first head's eight entries become 0 and the second head's
    // keep 7.
    EXPECT_EQ(t.Par(0, 16), Cat({Runs({{8, 0}}), kParKept8}));
    EXPECT_EQ(w.colours, 6);
    EXPECT_EQ(w.colourMode, 0);
  }
  {  // 24 heads get the 32-channel layout, four rows of parity
    Tables t(32);
    WorkingLayout w = t.Layout();
    // The machine has 24 heads but all 32 channels are written. Parity falls from 3 on the first
    // head to 0 on the last, and channels 6 and 7 of each head get 0 whatever their row.
    corvane::testprint::CalibrationLayout(LayoutMachine{Config({259, 24, 4, 4}), configured, 4}, w);
    EXPECT_EQ(t.Ch(0, 32), Cat({kSix, kSix, kSix, kSix}));
    EXPECT_EQ(t.Par(0, 32), Runs({{6, 3}, {2, 0}, {6, 2}, {2, 0}, {6, 1}, {2, 0}, {8, 0}}));
  }
  {  // the same layout on a machine configured with 16 channels stops at channel 15
    Tables t(16);
    WorkingLayout w = t.Layout();
    // The bound is the length of the spans, not the head count. 32 heads would ask for channels 16
    // to 31, which lie beyond the configured 16, so the guards at 16 to 19 must still hold 99.
    corvane::testprint::CalibrationLayout(LayoutMachine{Config({259, 32, 4, 4}), configured, 4}, w);
    EXPECT_EQ(t.Ch(0, 20), Cat({kSix, kSix, Ints(4, Tables::kUntouched)}));
    EXPECT_EQ(t.Par(16, 20), Words(4, Tables::kParityUntouched));
  }
  {  // white shown on 32 heads: only heads whose first configured channel is a colour
    // The heads begin with 2, 8, 0 and 9. Those starting with 2 and 0 get the six colours, and
    // those starting with 8 and 9 keep their channels.
    const Ints cfg = Cat({Ints(8, 2), Ints(8, 8), Ints(8, 0), Ints(8, 9)});
    Tables t(32);
    WorkingLayout w = t.Layout();
    corvane::testprint::CalibrationLayout(LayoutMachine{Config({259, 32, 2, 4, 0, 1}), cfg, 12}, w);
    EXPECT_EQ(t.Ch(0, 32), Cat({kSix, kKept8, kSix, kKept8}));
    // Parity is written for the skipped heads too: they hold 0 here, not the 7 they started with.
    EXPECT_EQ(t.Par(0, 32), Runs({{8, 1}, {8, 0}, {8, 1}, {8, 0}}));
  }
  {  // 16 heads, white shown and on, a white channel among the first six
    Ints cfg(16, 1);
    // This single 8 turns all six channels of the first head to 8, while its last two still become
    // 10. The second head has no 8 and gets the ordinary six colours.
    cfg[3] = 8;
    Tables t(16);
    WorkingLayout w = t.Layout();
    corvane::testprint::CalibrationLayout(LayoutMachine{Config({259, 16, 2, 4, 0, 1, 1}), cfg, 6}, w);
    EXPECT_EQ(t.Ch(0, 16), Cat({{8, 8, 8, 8, 8, 8, 10, 10}, kSix}));
  }
}

TEST(TestPrintLayouts, HeadStatusAndSpecialImageRows) {
  const std::vector<std::int32_t> configured(32, 0);
  struct Case {
    const char* what;
    Machine m;
    int printType, machineType, dataMode;
    Ints channels;
    // May be shorter than 32 entries; only the entries given are compared.
    Words parity;
    // A layout that leaves the job values alone is written with the starting ones, as in the last
    // row: 5 groups, yBase 720 and 3 colours.
    int groups, yBase, colours;
    bool specialImage;
  };
  // In `pairs` two neighbouring channels share a colour. Combined with `alt`, the two channels of
  // a colour get parity 0 and 1.
  const Ints pairs{0, 0, 1, 1, 2, 2, 3, 3}, none(8, 10), eight{0, 1, 2, 3, 4, 5, 6, 7};
  const Words alt = Runs({{1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}});
  // Some rows differ in one input to show what it decides. With 32 heads on type 259, machine type
  // 17 gives one group and parity 0 throughout, while machine type 0 gives four groups with parity
  // 3 down to 0. In the one-colour rows, print type 8 gives yBase 360 and 4 colours, and type 7
  // gives 180 and 6.
  const std::vector<Case> cases = {
      {"DX5 select 1", {257, 16, 2, 4, 1}, 1, 0, 0, Cat({pairs, none}), Cat({alt, alt}), 2, 360, 4, false},
      {"DX5 select 2", {257, 8, 1, 4, 3}, 6, 0, 0, Cat({none, pairs}), Cat({alt, alt}), 2, 360, 4, false},
      {"DX5 both heads",
       {257, 16, 2, 4, 0},
       9,
       0,
       0,
       Cat({pairs, pairs}),
       Runs({{1, 2},
            {1, 3},
            {1, 2},
            {1, 3},
            {1, 2},
            {1, 3},
            {1, 2},
            {1, 3},
            {1, 0},
            {1, 1},
            {1, 0},
            {1, 1},
            {1, 0},
            {1, 1},
            {1, 0},
            {1, 1}}),
       4,
       360,
       4,
       false},
      {"TX800 32 rotary",
       {259, 32, 4, 4},
       1,
       17,
       0,
       Cat({eight, eight, eight, eight}),
       Runs({{32, 0}}),
       1,
       180,
       8,
       false},
      {"TX800 32",
       {259, 32, 4, 4},
       6,
       0,
       0,
       Cat({eight, eight, eight, eight}),
       Runs({{8, 3}, {8, 2}, {8, 1}, {8, 0}}),
       4,
       180,
       8,
       false},
      {"TX800 32 horizontal",
       {259, 32, 4, 4},
       12,
       0,
       4,
       Cat({kSix, kSix, kSix, kSix}),
       Runs({{6, 3}, {2, 0}, {6, 2}, {2, 0}, {6, 1}, {2, 0}, {8, 0}}),
       4,
       180,
       6,
       false},
      {"W5113 select 1",
       {260, 16, 2, 1, 1},
       1,
       0,
       0,
       Cat({{0, 1, 2, 3, 3, 2, 1, 0}, none}),
       Cat({alt, alt}),
       2,
       600,
       4,
       false},
      {"TX800 one colour step",
       {259, 16, 2, 1},
       8,
       0,
       0,
       Cat({kSix, kSix}),
       Runs({{6, 1}, {10, 0}}),
       2,
       360,
       4,
       true},
      {"TX800 one colour bidirection",
       {259, 16, 2, 1},
       7,
       0,
       0,
       Cat({kSix, kSix}),
       Runs({{6, 1}, {10, 0}}),
       2,
       180,
       6,
       true},
      {"TX800 32 white shown",
       {259, 32, 2, 4, 0, 1},
       4,
       0,
       0,
       Cat({kSix, kSix, kSix, kSix}),
       Runs({{8, 1}, {8, 0}, {8, 1}, {8, 0}}),
       5,
       720,
       3,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    __POC_PRINT_PARAM c = Config(k.m);
    c.nSpecialPrinterType = k.machineType;
    c.nDataMode = k.dataMode;
    Tables t(32);
    WorkingLayout w = t.Layout();
    const LayoutMachine m{c, configured, k.printType};
    if (k.specialImage)
      corvane::testprint::SpecialImageLayout(m, w);
    else
      corvane::testprint::HeadStatusLayout(m, w);
    const std::size_t n = k.channels.size();
    EXPECT_EQ(t.Ch(0, n), k.channels);
    // Channels beyond the row's list must be untouched, so a 16-channel row also fails if the
    // layout spills into channels 16 to 31.
    EXPECT_EQ(t.Ch(n, 32), Ints(32 - n, Tables::kUntouched));
    EXPECT_EQ(t.Par(0, k.parity.size()), k.parity);
    EXPECT_EQ(w.groups, k.groups);
    EXPECT_EQ(w.yBase, k.yBase);
    EXPECT_EQ(w.colours, k.colours);
  }
  // Rows that change nothing: a normal job, DX5 with 8 heads and select 0, another head type.
  for (const auto& [m, type] : std::vector<std::pair<Machine, int>>{
           {{257, 16, 2, 4, 1}, 0}, {{257, 8, 1, 4, 0}, 1}, {{513, 16, 1, 4, 1}, 1}}) {
    Tables t(32);
    WorkingLayout w = t.Layout();
    // Both layouts run in turn on the same tables, so a write by either one shows in the checks
    // below.
    corvane::testprint::HeadStatusLayout(LayoutMachine{Config(m), configured, type}, w);
    corvane::testprint::SpecialImageLayout(LayoutMachine{Config(m), configured, type}, w);
    EXPECT_EQ(t.Ch(0, 32), Ints(32, Tables::kUntouched));
    EXPECT_EQ(w.yBase, 720);
  }
}

TEST(TestPrintLayouts, BetweenNozzlesLayouts) {
  const Ints configured(16, 0);
  {  // horizontal, 8 heads: no channel value changes, only parity and the job values
    Tables t(16);
    // These layouts read the working table as well as write it, so it starts with real colours
    // instead of 99.
    for (int i = 0; i < 16; ++i) t.ch[static_cast<std::size_t>(i)] = i % 4;
    WorkingLayout w = t.Layout();
    corvane::testprint::BetweenNozzlesLayout(LayoutMachine{Config({257, 8, 1, 4}), configured, 15}, w);
    EXPECT_EQ(t.Ch(0, 8), (Ints{0, 1, 2, 3, 0, 1, 2, 3}));
    // Only the eight channels of the 8 heads get parity, alternating 0 and 1. Entries 8 and 9 keep
    // their 7 although the table has 16 channels.
    EXPECT_EQ(t.Par(0, 10), (Words{0, 1, 0, 1, 0, 1, 0, 1, 7, 7}));
    EXPECT_EQ(w.groups, 2);
    EXPECT_EQ(w.colours, 4);
    EXPECT_EQ(w.yBase, 360);
  }
  {  // horizontal, 16 heads, ascending: channel 0 sees its partner before the partner changes,
     // channel 9 after channel 1 changed
    Tables t(16);
    // Values 4 to 7 fold down by 4, and an 8 or 9 takes its partner's value, eight channels away,
    // if that is below 4. Channel 0 holds 8 and finds channel 8 still at 5, so it stays 8; channel
    // 8 then becomes 1. Channel 9 holds 9 and finds channel 1 already folded from 6 to 2, so it
    // takes 2. A 10 stays even beside a colour, as channel 2 does beside 3.
    const Ints start{8, 6, 10, 9, 4, 3, 2, 1, 5, 9, 3, 10, 0, 0, 0, 0};
    std::copy(start.begin(), start.end(), t.ch.begin());
    WorkingLayout w = t.Layout();
    corvane::testprint::BetweenNozzlesLayout(LayoutMachine{Config({260, 16, 2, 4}), configured, 16}, w);
    EXPECT_EQ(t.Ch(0, 16), (Ints{8, 2, 10, 9, 0, 3, 2, 1, 1, 2, 3, 10, 0, 0, 0, 0}));
    EXPECT_EQ(w.yBase, 600);
  }
  {  // horizontal, 32 heads: the other heads in the partner order
    Tables t(32);
    std::fill(t.ch.begin(), t.ch.begin() + 32, 10);
    // Channel 8 is 10 and gives no colour, so the search goes on to channel 16 and takes its 2
    // before reaching the 1 in channel 24.
    t.ch[0] = 8, t.ch[16] = 2, t.ch[24] = 1;                 // head 0 looks at 1, 2, 3
    // Head 0 comes first in the order, so channel 9 takes the 3 from channel 1 and not the 0 from
    // channel 17.
    t.ch[9] = 9, t.ch[1] = 3, t.ch[17] = 0;                  // head 1 looks at 0, 2, 3
    // Channel 2 holds 10 and is passed over; channel 10 then supplies 1 before channel 18 is
    // considered.
    t.ch[26] = 8, t.ch[2] = 10, t.ch[10] = 1, t.ch[18] = 2;  // head 3 looks at 0, 1, 2
    WorkingLayout w = t.Layout();
    corvane::testprint::BetweenNozzlesLayout(LayoutMachine{Config({257, 32, 4, 4}), Ints(32, 0), 15}, w);
    EXPECT_EQ(t.ch[0], 2);
    EXPECT_EQ(t.ch[9], 3);
    EXPECT_EQ(t.ch[26], 1);
  }
  {  // vertical on a W5113 machine: a white first head takes the second head's colours
    Tables t(16);
    const Ints start{8, 8, 8, 8, 8, 8, 8, 8, 0, 1, 2, 3, 3, 2, 1, 0};
    std::copy(start.begin(), start.end(), t.ch.begin());
    WorkingLayout w = t.Layout();
    corvane::testprint::BetweenNozzlesLayout(LayoutMachine{Config({260, 16, 2, 4}), configured, 14}, w);
    // The first head is replaced before the tail is copied. Channel 8 then takes the new channel
    // 4, which is 3, and channel 12 takes the channel 8 just written, so 3, 2, 1, 0 appears twice.
    EXPECT_EQ(t.Ch(0, 16), (Ints{0, 1, 2, 3, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0}));
    EXPECT_EQ(w.colours, 8);
    EXPECT_EQ(w.yBase, 600);
  }
  {  // vertical, four colours: pairs, then the tail copied from channels 4 to 11 as they stand
    Tables t(16);
    WorkingLayout w = t.Layout();
    corvane::testprint::BetweenNozzlesLayout(LayoutMachine{Config({257, 16, 2, 4}), configured, 14}, w);
    // The copy must run upwards from channel 8: channel 12 reads channel 8 after it became 2. Read
    // earlier, it would still be 99.
    EXPECT_EQ(t.Ch(0, 16), (Ints{0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3, 2, 2, 3, 3}));
    EXPECT_EQ(w.yBase, 360);
  }
  {  // vertical, other colour counts: configured channel i + 4, never past the configured table
    Tables t(16);
    Ints cfg(16);
    for (int i = 0; i < 16; ++i) cfg[static_cast<std::size_t>(i)] = 20 + i;
    WorkingLayout w = t.Layout();
    corvane::testprint::BetweenNozzlesLayout(LayoutMachine{Config({257, 16, 2, 8}), cfg, 14}, w);
    EXPECT_EQ(t.Ch(0, 8), kKept8);
    // Channel 8 takes cfg[12] = 32 and channel 11 takes cfg[15] = 35. Channel 12 would need
    // cfg[16], one past the table, so it and the channels after it keep 99.
    EXPECT_EQ(t.Ch(8, 16), (Ints{32, 33, 34, 35, 99, 99, 99, 99}));
  }
}

TEST(TestPrintLayouts, SpecialHeadStatusOnRicohHeads) {
  // A yBase of 0 is this table's mark for a machine the layout ignores, not a value it sets. Head
  // type 514 appears twice because it is laid out with one group but not with two.
  for (const auto& [m, yBase] : std::vector<std::pair<Machine, int>>{
           {{513, 16, 1, 4}, 300}, {{514, 16, 1, 4}, 150}, {{514, 16, 2, 4}, 0}, {{257, 16, 1, 4}, 0}}) {
    SCOPED_TRACE(m.headType);
    Tables t(16);
    WorkingLayout w = t.Layout();
    corvane::testprint::SpecialHeadStatusLayout(LayoutMachine{Config(m), Ints(16, 0), 1}, w);
    if (yBase == 0) {
      EXPECT_EQ(t.Ch(0, 16), Ints(16, Tables::kUntouched));
      EXPECT_EQ(w.yBase, 720);
      continue;
    }
    // Each channel gets its index modulo 4, the same on both halves of the table.
    EXPECT_EQ(t.Ch(0, 16), (Ints{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(t.Par(0, 16), Words(16, 0));
    EXPECT_EQ(w.yBase, yBase);
    EXPECT_EQ(w.groups, 1);
    EXPECT_EQ(w.colours, 4);
  }
}

// The printer object's layouts work on the first working table and the job values, within the
// configured channel count.
TEST_F(CorvaneTest, TestPrintLayoutsRewriteTheJobsWorkingTables) {
  ReadConfiguration();
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = poc.stPocPrintParam;
  c.stVersionManagerParam.wHeadType = 513;
  c.wUsableHeadNumber = 16;
  c.wHeadGroupNums = 1;
  poc.stTaskParam.ptdPrintType = PTD_HEAD_STATUS;
  // This has to come before the loops below, which index the tables it makes.
  poc.POCSetPrintSpecialImage();  // not a TX800 machine: only makes the working tables
  const int n = static_cast<int>(c.stVersionManagerParam.dwChannelCount);
  // Stops the test here if the configuration has fewer than 16 channels, before the checks that
  // index channel 5.
  ASSERT_GE(n, 16);
  // 7 is not a value this layout writes, so channel 5 turning into 5 % 4 = 1 proves the write, and
  // a 7 left in the second table proves that one was not touched.
  for (int i = 0; i < n; ++i) poc.pChannelOrder[static_cast<std::size_t>(i)] = 7;
  for (int i = 0; i < n; ++i) poc.pChannelDataSlot[static_cast<std::size_t>(i)] = 7;
  poc.POCSetPrintSpecialHeadStatus();
  EXPECT_EQ(poc.pChannelOrder[5], 1);
  EXPECT_EQ(poc.pChannelDataSlot[5], 7);
  // The layout's yBase, groups and colours arrive in these three members, with the same 300, 1 and
  // 4 that the rule gives head type 513 above.
  EXPECT_EQ(poc.wNozzleDPI, 300);
  EXPECT_EQ(poc.wHeadsPerColor, 1);
  EXPECT_EQ(poc.wColorChannelNum, 4);
  // The type changes to a normal job, so the calibration call now only carries the configured
  // colour mode over to the job.
  c.nColorMode = 3;
  poc.stTaskParam.ptdPrintType = PTD_NORMAL;
  poc.POCSetPrintCalibrationParam();
  EXPECT_EQ(poc.nJobColorMode, 3);
}

}  // namespace
}  // namespace corvanetest
