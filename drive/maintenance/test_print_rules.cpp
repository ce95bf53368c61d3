// The pattern names and the channel layouts of the calibration and test prints. Every layout is a
// table of rows; the code only picks the row. A row's channel and parity runs are written channel by
// channel from 0 and stop at the end of the working table.
#include "drive/maintenance/test_print_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace corvane::testprint {
namespace {

// Picks ready-made rows of channels, parities and counts for a test print and copies them into the
// job's working layout. A layout function reads the machine and print type from LayoutMachine,
// chooses a row and hands it to Apply, which skips whatever the row leaves open. The
// between-nozzles layouts instead rewrite the channels already in the working table, so their
// result depends on what it held before. File names are built separately: PatternName gives the
// stem and TestFileName appends the head, group and colour counts.
struct SuffixRow {
  std::uint16_t headType;
  const char* suffix;
};
constexpr SuffixRow kSuffixes[] = {
    {257, "EPSON_DX5_R800"}, {259, "EPSON_TX800"},  {260, "EPSON_W5113"},
    {513, "RICOH_G5I"},      {514, "RICOH_GH2220"},
};

constexpr int N = 10;  // no plane: the channel prints nothing
constexpr int W = 8;   // the white channels' value

// Channel runs.
constexpr int kSixThenNone[] = {0, 1, 2, 3, 4, 5, N, N, N, N, N, N, N, N, N, N};
// The two unused entries after the six colours keep the run at eight channels per head, the stride
// that the rest of the code relies on.
constexpr int kNoneThenSix[] = {N, N, N, N, N, N, N, N, 0, 1, 2, 3, 4, 5, N, N};
constexpr int kSixOneHead[] = {0, 1, 2, 3, 4, 5, N, N};
constexpr int kSixTwoHeads[] = {0, 1, 2, 3, 4, 5, N, N, 0, 1, 2, 3, 4, 5, N, N};
constexpr int kWhiteThenSix[] = {W, W, W, W, W, W, N, N, 0, 1, 2, 3, 4, 5, N, N};
constexpr int kSixThenWhite[] = {0, 1, 2, 3, 4, 5, N, N, W, W, W, W, W, W, N, N};
constexpr int kSixFourHeads[] = {0, 1, 2, 3, 4, 5, N, N, 0, 1, 2, 3, 4, 5, N, N,
                                 0, 1, 2, 3, 4, 5, N, N, 0, 1, 2, 3, 4, 5, N, N};
constexpr int kPairsThenNone[] = {0, 0, 1, 1, 2, 2, 3, 3, N, N, N, N, N, N, N, N};
constexpr int kNoneThenPairs[] = {N, N, N, N, N, N, N, N, 0, 0, 1, 1, 2, 2, 3, 3};
constexpr int kPairsTwoHeads[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3};
constexpr int kEightThenNone[] = {0, 1, 2, 3, 4, 5, 6, 7, N, N, N, N, N, N, N, N};
constexpr int kNoneThenEight[] = {N, N, N, N, N, N, N, N, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kEightTwoHeads[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kEightFourHeads[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                   0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kMirrorThenNone[] = {0, 1, 2, 3, 3, 2, 1, 0, N, N, N, N, N, N, N, N};
constexpr int kNoneThenMirror[] = {N, N, N, N, N, N, N, N, 0, 1, 2, 3, 3, 2, 1, 0};
constexpr int kFourFourTimes[] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

// Parity runs.
constexpr int kZero16[16] = {};
constexpr int kZero8[8] = {};
constexpr int kZero32[32] = {};
// The first head's six printing channels take parity 1 and the second head's take 0, so the same
// colour on both heads lands on different rows.
constexpr int kSixOnes[] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Parity falls by one per head, 3 to 0, giving four heads with the same colours a row each.
constexpr int kFourRowsSix[] = {3, 3, 3, 3, 3, 3, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0,
                                1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kFourRowsEight[] = {3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2,
                                  1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
// Heads 1 and 3 share parity 1 and heads 2 and 4 share parity 0, so there are two rows, each used
// twice.
constexpr int kTwoRowsTwice[] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kTwoRows[] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kAlternate[] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
// Together with kPairsTwoHeads this gives colour 0, on channels 0, 1, 8 and 9, the parities 2, 3,
// 0 and 1: four distinct rows per colour.
constexpr int kAlternateFour[] = {2, 3, 2, 3, 2, 3, 2, 3, 0, 1, 0, 1, 0, 1, 0, 1};

constexpr int kKeep = -1;  // a value the row leaves as it is

// A row may set only part of a layout: an empty span or kKeep leaves the working value alone. The
// spans do not own their data, so they must refer to tables that outlive the row.
struct LayoutRow {
  std::span<const int> channels;  // empty: unchanged
  std::span<const int> parity;
  int groups = kKeep, yBase = kKeep, colours = kKeep;
};

// Copies as much as both sides hold. A run of 16 fills a table of 8 and stops; a run of 8 on a
// table of 16 leaves channels 8 to 15 as they were.
template <class T>
void Put(std::span<T> dst, std::span<const int> run) {
  const std::size_t n = std::min(dst.size(), run.size());
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<T>(run[i]);
}

void Apply(const LayoutRow& r, WorkingLayout& w) {
  Put(w.channels, r.channels);
  Put(w.parity, r.parity);
  if (r.groups != kKeep) w.groups = static_cast<std::uint16_t>(r.groups);
  if (r.yBase != kKeep) w.yBase = static_cast<std::uint16_t>(r.yBase);
  if (r.colours != kKeep) w.colours = static_cast<std::uint16_t>(r.colours);
}

bool OneOf(int v, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// "select 2" of the layouts: any non-zero select other than 1.
bool SelectOther(int select) { return select != 0 && select != 1; }

// Configured channel i, or nullopt past the configured table.
std::optional<int> Configured(const LayoutMachine& m, int i) {
  // The configured table can be shorter than the head count or empty. A missing entry becomes
  // nullopt, which never equals a plane number, so callers can compare without a size check.
  if (i < 0 || static_cast<std::size_t>(i) >= m.configured.size()) return std::nullopt;
  return m.configured[static_cast<std::size_t>(i)];
}

int Heads(const LayoutMachine& m) { return m.c.wUsableHeadNumber; }

// Channels below heads that the working table holds.
int HeadChannels(const LayoutMachine& m, const WorkingLayout& w) {
  // The head count comes from the configuration and the table size from the job, so loops over
  // heads use the smaller of the two.
  return std::min<int>(Heads(m), static_cast<int>(w.channels.size()));
}

// --- POCSetPrintCalibrationParam.
const LayoutRow kCal8Select1{kSixThenNone, kZero16};
const LayoutRow kCal8Other{kNoneThenSix, kZero16};
// This run covers only the first head; channels 8 to 15 keep what the working table already held.
const LayoutRow kCal16HiddenSelect1{kSixOneHead, kZero8};
const LayoutRow kCal16HiddenOther{kSixTwoHeads, kSixOnes};
const LayoutRow kCal16OffWhiteFirst{kNoneThenSix, kZero16};
const LayoutRow kCal16OffNoWhite{kSixThenNone, kZero16};
const LayoutRow kCal16OnWhiteFirst{kWhiteThenSix, kZero16};
const LayoutRow kCal16OnNoWhite{kSixThenWhite, kZero16};
const LayoutRow kCal32Hidden{kSixFourHeads, kFourRowsSix};

// Tells which of the two heads carries white, looking at the configured channels and not the
// working ones.
bool WhiteAmongFirstSix(const LayoutMachine& m) {
  for (int i = 0; i < 6; ++i)
    if (Configured(m, i) == W) return true;
  return false;
}

// Rewrites only the heads whose first configured channel is a colour from 0 to 3. If channel 16 is
// configured as 1, working channels 16 to 23 become 0 to 5 and two unused; a head that starts with
// white, 8, keeps its channels.
void CalibrationShown32(const LayoutMachine& m, WorkingLayout& w) {
  for (int k = 0; k < 4; ++k) {
    const std::optional<int> first = Configured(m, 8 * k);
    if (!first || *first < 0 || *first > 3) continue;
    const std::size_t from = static_cast<std::size_t>(8 * k);
    // The heads are visited in ascending order, so once one starts past the table the later ones
    // do too.
    if (from >= w.channels.size()) break;
    Put(w.channels.subspan(from), std::span<const int>(kSixOneHead));
  }
  // Any group count other than 1 or 2 leaves the parities untouched.
  if (m.c.wHeadGroupNums == 1) Put(w.parity, std::span<const int>(kZero32));
  if (m.c.wHeadGroupNums == 2) Put(w.parity, std::span<const int>(kTwoRowsTwice));
}

}  // namespace

// An unknown head type gives an empty string, which PatternName takes as a reason to return no
// name at all.
std::string HeadSuffix(std::uint16_t wHeadType) {
  for (const SuffixRow& r : kSuffixes)
    if (r.headType == wHeadType) return r.suffix;
  return {};
}

std::string PatternName(const __POC_PRINT_PARAM& c, int nPrintType, int nValue) {
  // The counted names carry the pass count or head index in front.
  struct NameRow {
    int printType;
    const char* head;
    bool counted;
  };
  static constexpr NameRow kNames[] = {
      {1, "HeadStatus_", false},
      {11, "HeadStatus_", false},
      {6, "Head_Vertical_", false},
      {7, "Bidirection_", false},
      {8, "Pass_Step_", true},
      {9, "Head_Horizontal_", false},
      {10, "Double_Head_", false},
      {14, "Between_Nozzles_Vertical_", true},
      {15, "Between_Nozzles_Horizontal_", false},
      {16, "Between_Nozzles_Horizontal_RIGHT_", false},
      {17, "CircumferenceCalibration_", false},
  };
  const std::string suffix = HeadSuffix(c.stVersionManagerParam.wHeadType);
  if (suffix.empty()) return {};
  // These three types share one stem, chosen by the side of the origin; 12 and 13 add Left or
  // Right directly after the suffix, with no separator.
  if (nPrintType == 4 || nPrintType == 12 || nPrintType == 13) {
    const std::string name =
        (c.nPrinterOriginPos == 0 ? "Horizontal_Origin_Left_" : "Horizontal_Origin_Right_") + suffix;
    return nPrintType == 12 ? name + "Left" : nPrintType == 13 ? name + "Right" : name;
  }
  // For type 8 with value 4 the result is "4Pass_Step_" plus the suffix. nValue is ignored for
  // names that are not counted, and an unlisted type returns an empty string.
  for (const NameRow& r : kNames)
    if (r.printType == nPrintType)
      return (r.counted ? std::to_string(nValue) : std::string()) + r.head + suffix;
  return {};
}

std::string TestFileName(const __POC_PRINT_PARAM& c, int nPrintType, const std::string& name) {
  const int heads = c.wUsableHeadNumber, groups = c.wHeadGroupNums, colours = c.wColorNumber;
  int h = heads, g = groups;
  // With the white control hidden and a single head selected, 16 channels are named as 8. Two
  // groups and six colours then give "8u_1g_6c.prn"; the lower bound of 1 keeps a single group
  // from halving to 0.
  if (heads == 16 && c.bWhiteInkCtrlShowEnable == 0 && nPrintType != 8 &&
      (c.nEpson4HSelectMode == 1 || c.nEpson4HSelectMode == 2)) {
    h = heads / 2;
    g = std::max(groups / 2, 1);
  }
  char layout[96];
  // The listed types never carry a white count, even when white ink is enabled.
  if (c.bWhiteInkEnable == 0 || OneOf(nPrintType, {7, 8, 11, 14, 15, 16})) {
    std::snprintf(layout, sizeof layout, "%du_%dg_%dc.prn", h, g, colours);
    return name + layout;
  }
  int white = 0;
  if (groups != 0) {  // no head groups configured: no white channels rather than a division by 0
    // White channels are what the colours leave over, per group. For type 259 with 16 heads, one
    // group and six colours this is 16 - 2 * (2 + 3) = 6; for another type with 16 heads, two
    // groups and four colours it is (16 - 8) / 2 = 4.
    if (c.stVersionManagerParam.wHeadType == 259)
      white = colours == 6   ? (heads - 2 * (heads / 8 + 3 * groups)) / groups
              : colours == 4 ? (heads - 4 * groups) / groups
                             : 0;
    else
      white = (heads - colours * groups) / groups;
  }
  // The name with white uses the full head and group counts, not the halved h and g. The example
  // with six white channels ends in "16u_1g_6c_6w.prn".
  std::snprintf(layout, sizeof layout, "%du_%dg_%dc_%dw.prn", heads, groups, colours,
                static_cast<int>(static_cast<std::int16_t>(white)));
  return name + layout;
}

void CalibrationLayout(const LayoutMachine& m, WorkingLayout& w) {
  const __POC_PRINT_PARAM& c = m.c;
  // Other print types only get the configured colour mode back; their channels, parities and
  // counts stay as they are.
  if (!OneOf(m.printType, {1, 4, 6, 10, 12, 13})) {
    w.colourMode = c.nColorMode;
    return;
  }
  const bool select1 = c.nEpson4HSelectMode == 1, shown = c.bWhiteInkCtrlShowEnable != 0;
  // The hidden white control selects fixed rows, while the shown one also looks at where the
  // configuration puts white.
  switch (Heads(m)) {
    case 8:
      Apply(select1 ? kCal8Select1 : kCal8Other, w);
      break;
    case 16:
      if (!shown)
        Apply(select1 ? kCal16HiddenSelect1 : kCal16HiddenOther, w);
      else if (c.bWhiteInkEnable == 0)
        Apply(WhiteAmongFirstSix(m) ? kCal16OffWhiteFirst : kCal16OffNoWhite, w);
      else
        Apply(WhiteAmongFirstSix(m) ? kCal16OnWhiteFirst : kCal16OnNoWhite, w);
      break;
    // A count of 24 uses the tables for 32; Put cuts them at the end of the working table.
    case 24:
    case 32:
      if (!shown)
        Apply(kCal32Hidden, w);
      else
        CalibrationShown32(m, w);
      break;
    default:
      break;
  }
  // Set for every head count, including those that matched no row above.
  w.colours = 6;
  w.colourMode = 0;
}

void SpecialImageLayout(const LayoutMachine& m, WorkingLayout& w) {
  const __POC_PRINT_PARAM& c = m.c;
  if (c.stVersionManagerParam.wHeadType != 259 || m.printType == 0) return;
  // The three numbers at the end of a row are groups, yBase and colours, in the order of the
  // LayoutRow fields.
  static const LayoutRow k8{kSixThenNone, kZero16, 1, 180, 6};
  static const LayoutRow k16Bidirection{kSixTwoHeads, kSixOnes, 2, 180, 6};
  static const LayoutRow k16Step{kSixTwoHeads, kSixOnes, 2, 360, 4};
  static const LayoutRow k16Other{kSixTwoHeads, kSixOnes, 2, 360, 6};
  // No counts are given, so groups, yBase and colours stay as the job set them.
  static const LayoutRow k32TwoRows{kSixFourHeads, kTwoRowsTwice};
  static const LayoutRow k32FourRows{kSixFourHeads, kFourRowsSix, 4, 180, 6};
  const int heads = Heads(m), groups = c.wHeadGroupNums, colours = c.wColorNumber;
  const bool shown = c.bWhiteInkCtrlShowEnable != 0;
  if (colours == 1) {
    if (heads == 8) Apply(k8, w);
    // Types 7 and 8 have rows of their own; every other non-zero type takes the last one.
    if (heads == 16) Apply(m.printType == 7 ? k16Bidirection : m.printType == 8 ? k16Step : k16Other, w);
    return;
  }
  if (heads != 32) return;
  // With four colours and two groups the white control decides: shown keeps the two groups, hidden
  // switches to four. A single group takes the four-row table whatever the colour count.
  if (colours == 4 && groups == 2 && shown)
    Apply(k32TwoRows, w);
  else if (groups == 1 || (colours == 4 && groups == 2 && !shown))
    Apply(k32FourRows, w);
}

void HeadStatusLayout(const LayoutMachine& m, WorkingLayout& w) {
  const __POC_PRINT_PARAM& c = m.c;
  // Each colour sits on two neighbouring channels with parities 0 and 1, hence two groups from a
  // single head.
  static const LayoutRow kDx5Select1{kPairsThenNone, kAlternate, 2, 360, 4};
  static const LayoutRow kDx5Select2{kNoneThenPairs, kAlternate, 2, 360, 4};
  static const LayoutRow kDx5Both{kPairsTwoHeads, kAlternateFour, 4, 360, 4};
  static const LayoutRow kTxSelect1{kEightThenNone, kZero16, 1, 180, 8};
  static const LayoutRow kTxSelect2{kNoneThenEight, kZero16, 1, 180, 8};
  static const LayoutRow kTxBoth{kEightTwoHeads, kTwoRows, 2, 180, 8};
  static const LayoutRow kTx32Rotary{kEightFourHeads, kZero32, 1, 180, 8};
  static const LayoutRow kTx32{kEightFourHeads, kFourRowsEight, 4, 180, 8};
  static const LayoutRow kTx32Horizontal{kSixFourHeads, kFourRowsSix, 4, 180, 6};
  // The colours run forwards and then backwards, so colour 0 is on channels 0 and 7. Their
  // parities are 0 and 1, which gives each colour both rows.
  static const LayoutRow kW5113Select1{kMirrorThenNone, kAlternate, 2, 600, 4};
  static const LayoutRow kW5113Select2{kNoneThenMirror, kAlternate, 2, 600, 4};
  const int heads = Heads(m), select = c.nEpson4HSelectMode, type = m.printType;
  const bool eightOr16 = heads == 8 || heads == 16;
  // Stays null for a combination without a row, and the working layout is then left entirely
  // unchanged.
  const LayoutRow* row = nullptr;
  switch (c.stVersionManagerParam.wHeadType) {
    case 257:
      if (type == 0) break;
      if (eightOr16 && select == 1)
        row = &kDx5Select1;
      else if (eightOr16 && SelectOther(select))
        row = &kDx5Select2;
      else if (heads == 16 && select == 0)
        row = &kDx5Both;
      break;
    case 259:
      if (OneOf(type, {1, 6})) {
        if (eightOr16 && select == 1)
          row = &kTxSelect1;
        else if (eightOr16 && SelectOther(select))
          row = &kTxSelect2;
        else if (heads == 16 && select == 0)
          row = &kTxBoth;
        else if (heads == 32)
          row = c.nSpecialPrinterType == 17 ? &kTx32Rotary : &kTx32;
      } else if (OneOf(type, {4, 12, 13}) && heads == 32 && c.nDataMode == 4) {
        // Needs all three conditions; with another data mode these print types keep the job's
        // layout.
        row = &kTx32Horizontal;
      }
      break;
    case 260:
      if (type == 0 || c.wColorNumber != 1 || !eightOr16) break;
      if (select == 1)
        row = &kW5113Select1;
      else if (SelectOther(select))
        row = &kW5113Select2;
      break;
    default:
      break;
  }
  if (row != nullptr) Apply(*row, w);
}

namespace {

// Every channel i from 8 to heads - 1 takes channel (i mod 8) + 4 as it stands.
void CopyHeadTail(const LayoutMachine& m, WorkingLayout& w) {
  const int n = HeadChannels(m, w);
  // The ascending order matters because channels written early are read again later. Channel 8
  // takes channel 4, then channel 12 takes channel 8, which now holds the value of channel 4. Both
  // halves of every later head therefore end up as a copy of channels 4 to 7.
  for (int i = 8; i < n; ++i) {
    const std::size_t from = static_cast<std::size_t>(i % 8 + 4);
    if (from < w.channels.size()) w.channels[static_cast<std::size_t>(i)] = w.channels[from];
  }
}

void VerticalBetweenNozzles(const LayoutMachine& m, WorkingLayout& w) {
  const __POC_PRINT_PARAM& c = m.c;
  const std::span<std::int32_t> ch = w.channels;
  if (c.stVersionManagerParam.wHeadType == 260) {
    // A white first head takes the second head's colours.
    if (ch.size() > 8 && ch[0] == W && ch[8] != 8 && ch[8] != 9)
      for (std::size_t j = 0; j < 8 && j + 8 < ch.size(); ++j) ch[j] = ch[j + 8];
    CopyHeadTail(m, w);
  } else if (OneOf(c.wColorNumber, {1, 4, 6})) {
    // Only the first head is written from the run, giving 0, 0, 1, 1, 2, 2, 3, 3. CopyHeadTail
    // then fills channels 8 to 15 with 2, 2, 3, 3, 2, 2, 3, 3.
    Put(ch, std::span<const int>(kPairsThenNone).first(8));
    CopyHeadTail(m, w);
  } else {
    const int n = HeadChannels(m, w);
    // Channel 8 takes configured channel 12, and so on. Where i + 4 lies past the configured table
    // the working value stays, and channels 0 to 7 are not touched.
    for (int i = 8; i < n; ++i)
      if (const std::optional<int> v = Configured(m, i + 4)) ch[static_cast<std::size_t>(i)] = *v;
  }
}

// The first value below 4 in the same row of another head, or nullopt.
std::optional<int> OtherHeadColour(const WorkingLayout& w, int heads, int i) {
  // For each head, the other three in ascending order; the first one with a usable colour wins.
  static constexpr int kOrder[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  const auto at = [&](int j) -> std::optional<int> {
    if (j < 0 || static_cast<std::size_t>(j) >= w.channels.size()) return std::nullopt;
    return w.channels[static_cast<std::size_t>(j)];
  };
  if (heads == 16) {
    // With two heads the partner is the same position on the other one: channel 3 looks at 11, and
    // 11 at 3.
    const std::optional<int> v = at(i < 8 ? i + 8 : i - 8);
    return v && *v < 4 ? v : std::nullopt;
  }
  if (heads == 32) {
    for (int other : kOrder[i / 8]) {
      // Channel 18 is position 2 of the third head, so channels 2, 10 and 26 are tried in turn.
      // The caller keeps i below the head count, which keeps i / 8 inside kOrder.
      const std::optional<int> v = at(other * 8 + i % 8);
      if (v && *v < 4) return v;
    }
  }
  return std::nullopt;
}

void HorizontalBetweenNozzles(const LayoutMachine& m, WorkingLayout& w) {
  const int n = HeadChannels(m, w), heads = Heads(m);
  for (int i = 0; i < n; ++i) {
    std::int32_t& v = w.channels[static_cast<std::size_t>(i)];
    // Planes 4 to 7 fold onto 0 to 3. Values are changed in place, so a later 8 or 9 sees folded
    // neighbours: with 5 on channel 0 and 8 on channel 8 of a 16-channel machine, channel 0
    // becomes 1 and channel 8 then takes that 1. With no colour found the value stays.
    if (v >= 4 && v <= 7)
      v -= 4;
    else if (v == 8 || v == 9)
      v = OtherHeadColour(w, heads, i).value_or(v);
  }
}

}  // namespace

void BetweenNozzlesLayout(const LayoutMachine& m, WorkingLayout& w) {
  const bool vertical = m.printType == 14;
  // Other print types return before the parities and counts below are overwritten.
  if (!vertical && m.printType != 15 && m.printType != 16) return;
  if (vertical)
    VerticalBetweenNozzles(m, w);
  else
    HorizontalBetweenNozzles(m, w);
  // The parity table has its own length, so it is bounded separately from the channels.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Heads(m)), w.parity.size());
  // Neighbouring channels alternate between the two groups set below: channel 4 gets 0, channel 5
  // gets 1.
  for (std::size_t i = 0; i < n; ++i) w.parity[i] = static_cast<std::uint16_t>(i % 2);
  w.groups = 2;
  w.colours = vertical ? 8 : 4;
  w.yBase = m.c.stVersionManagerParam.wHeadType == 260 ? 600 : 360;
}

void SpecialHeadStatusLayout(const LayoutMachine& m, WorkingLayout& w) {
  const std::uint16_t type = m.c.stVersionManagerParam.wHeadType;
  if ((type != 513 && type != 514) || Heads(m) != 16 || m.c.wHeadGroupNums != 1) return;
  // Each colour repeats every four channels, colour 0 on 0, 4, 8 and 12, all with parity 0 in one
  // group. The two head types differ only in yBase.
  Apply(LayoutRow{kFourFourTimes, kZero16, 1, type == 513 ? 300 : 150, 4}, w);
}

// Returns a bit mask of passages for a head counted from 1, or 0 outside 1 to 8. Head 3 gives 0x04
// with one group and 0x30 otherwise; heads 5 to 8 give the same single bit either way.
std::uint8_t LeaveOriginPassages(int nHead, bool bOneGroup) {
  // Heads 1 to 4 span two passages each when the heads are grouped.
  static constexpr std::uint8_t kGrouped[8] = {0x03, 0x0C, 0x30, 0xC0, 0x10, 0x20, 0x40, 0x80};
  if (nHead < 1 || nHead > 8) return 0;
  return bOneGroup ? static_cast<std::uint8_t>(1u << (nHead - 1)) : kGrouped[nHead - 1];
}

}  // namespace corvane::testprint
