// Processing one pass: stage order and buffer choice, reversal, the white/colour split, the
// closed-nozzle move, the board slot assignment (kinds, copies, test-print windows), the ink
// statistics, and the job-start head modes (merge, Epson mode, real pass, nozzle adjustment, base step).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "dataproc/data_processing.h"
#include "dataproc/pass_geometry.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_log.h"
#include "fakes/fake_thornby.h"

namespace {

using Driver = dpfakes::FakeDriver<CDataProcessing>;
constexpr std::uint8_t kUntouchedPlane = 0xEE;

// Every row of a pass filled with one byte naming it: channel c, row r gives c * 64 + r + 1.
std::uint8_t RowId(int c, int r) { return static_cast<std::uint8_t>(c * 64 + r + 1); }

// A small machine: nozzles per row N, heads per colour H, board slots, 16-pixel 2-bit rows (4 bytes).
// Colour slots in head-row order (slot i: colour i mod channels, head row i / channels). Data at
// 180 dpi on the default head type, so the head split stacks the row groups.
struct Machine {
  Driver dp;
  dpfakes::FakeThornby* stats = new dpfakes::FakeThornby;
  dpfakes::FakeLog log;
  int N, H, channels, slots;
  std::uint32_t rowBytes = 4, pixels = 16;
  std::vector<std::uint8_t> pass, bar, scratch;
  std::vector<std::vector<std::uint8_t>> out;
  std::vector<std::uint8_t*> ptrs;

  Machine(int n, int h, int c, int s) : N(n), H(h), channels(c), slots(s) {
    auto& v = dp.stPocPrintParam.stVersionManagerParam;
    v.wNozzlesPerRow = static_cast<std::uint16_t>(N);
    v.dwChannelCount = static_cast<std::uint32_t>(slots);
    v.wBitsPerDot = 2;
    v.wHeadType = 257;
    v.wResolutionY = 360;
    dp.wNozzleDPI = 180;
    dp.wHeadsPerColor = static_cast<std::uint16_t>(H);
    dp.nChannelNum = channels;
    dp.nChannelNumWhite5 = channels;
    dp.nChannelsPerGroup = channels;
    dp.wColorChannelNum = static_cast<std::uint16_t>(channels);
    dp.stPocPrintParam.bWhiteInkCtrlShowEnable = 1;
    dp.pChannelOrder = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(slots));
    dp.pwColorParity = std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(slots));
    for (int i = 0; i < slots; ++i) {
      dp.pChannelOrder[i] = i % channels;
      dp.pwColorParity[i] = static_cast<std::uint16_t>(i / channels);
    }
    dp.m_pThornby.reset(stats);
    dp.SetLogger(&log);
    Reset();
  }
  int Rows() const { return N * H; }
  std::size_t Block() const { return static_cast<std::size_t>(N) * rowBytes; }
  void Reset() {
    pass.assign(static_cast<std::size_t>(channels * Rows()) * rowBytes, 0);
    for (int c = 0; c < channels; ++c)
      for (int r = 0; r < Rows(); ++r) std::fill_n(RowPtr(pass, c, r), rowBytes, RowId(c, r));
    bar.assign(pass.size() * 4, kUntouchedPlane);
    scratch.assign(pass.size() * 4, kUntouchedPlane);
    out.assign(static_cast<std::size_t>(std::max(slots, channels * H)),
               std::vector<std::uint8_t>(Block(), kUntouchedPlane));
    ptrs.clear();
    for (auto& o : out) ptrs.push_back(o.data());
  }
  std::uint8_t* RowPtr(std::vector<std::uint8_t>& buf, int c, int r, std::uint32_t stride = 0) {
    const std::uint32_t s = stride != 0 ? stride : rowBytes;
    return buf.data() + (static_cast<std::size_t>(c) * Rows() + static_cast<std::size_t>(r)) * s;
  }
  // The id in the first byte of each row of a plane.
  std::vector<int> PlaneIds(std::vector<std::uint8_t>& buf, int c, std::uint32_t stride = 0) {
    std::vector<int> ids;
    for (int r = 0; r < Rows(); ++r) ids.push_back(*RowPtr(buf, c, r, stride));
    return ids;
  }
  // The id of each row of slot i's output (first byte).
  std::vector<int> SlotIds(int i) const {
    std::vector<int> ids;
    for (int r = 0; r < N; ++r)
      ids.push_back(out[static_cast<std::size_t>(i)][static_cast<std::size_t>(r) * rowBytes]);
    return ids;
  }
  // The ids a slot shows when it holds head row h of channel c.
  std::vector<int> BlockIds(int c, int h) const {
    std::vector<int> ids;
    for (int r = 0; r < N; ++r) ids.push_back(RowId(c, h * N + r));
    return ids;
  }
  int Run(int bReverse = 0, int passNumber = 0, std::uint32_t outRowBytes = 0) {
    return dp.ProcessingOnePassData(scratch.data(), pass.data(), nullptr, ptrs.data(), bar.data(), pixels,
                                    outRowBytes != 0 ? outRowBytes : rowBytes, Rows(), pixels, 0, 0, 0,
                                    Rows(), bReverse, passNumber);
  }
};

std::vector<int> Zeros(int n) { return std::vector<int>(static_cast<std::size_t>(n), 0); }

// ----- Stage order, buffer choice, failure.

TEST(ProcessOnePass, RunsTheStagesInOrderAndGivesEverySlotItsBlock) {
  Machine m(4, 2, 2, 4);
  std::vector<int> stages;
  m.dp.m_fnStageObserver = [&](int s) {
    stages.push_back(s);
    return 1;
  };
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(stages, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(m.dp.PostedErrors(), std::vector<std::uint32_t>{0});
  // Slot i holds colour i mod 2 at head row i / 2.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.SlotIds(i), m.BlockIds(i % 2, i / 2)) << "slot " << i;
  // Without a bar the pass was processed in place; the bar buffer is never touched.
  EXPECT_TRUE(std::all_of(m.bar.begin(), m.bar.end(), [](std::uint8_t b) { return b == kUntouchedPlane; }));
}

TEST(ProcessOnePass, AFailedColourBarPostsTheErrorStopsTheJobAndSkipsTheLaterStages) {
  Machine m(4, 2, 2, 4);
  std::vector<int> stages;
  m.dp.m_fnStageObserver = [&](int s) {
    stages.push_back(s);
    return s == 3 ? 0 : 1;
  };
  EXPECT_EQ(m.Run(), 10013);
  EXPECT_EQ(stages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.dp.ErrorCodes(), std::vector<std::uint32_t>{10013});
  EXPECT_EQ(m.dp.PeekLastError(), 10013u);
  EXPECT_EQ(m.dp.POCGetPrinterStatus(), 4u);
  EXPECT_TRUE(m.stats->RavelinCalls().empty());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(m.out[static_cast<std::size_t>(i)], std::vector<std::uint8_t>(m.Block(), kUntouchedPlane));
}

TEST(ProcessOnePass, WithAColourBarTheLaterStagesWorkOnTheBarBuffer) {
  Machine m(4, 2, 2, 4);
  m.dp.nColorBarSides = 1;  // bar at the right: the image keeps the start of the row
  m.dp.nColorBarWidthPixels = 8;
  m.dp.nColorBarDistancePixels = 4;
  m.dp.nBandPassCount = 1;
  m.dp.dwJobLines = 1000;
  m.dp.nYInterlaceCount = 1;
  const auto outRow = static_cast<std::uint32_t>(dataproc::ColorBarRowBytes(m.pixels, 2, 1, 2, 8, 4));
  ASSERT_GT(outRow, m.rowBytes);
  m.ptrs.clear();
  for (auto& o : m.out) {
    o.assign(static_cast<std::size_t>(m.N) * outRow, kUntouchedPlane);
    m.ptrs.push_back(o.data());
  }
  const std::vector<std::uint8_t> before = m.pass;
  EXPECT_EQ(m.Run(1, 0, outRow), 0);  // reversed: the reversal too works on the bar buffer
  EXPECT_EQ(m.pass, before);
  // Slot 0 holds head row 0 of colour 0 after the reversal of the plane: rows 7, 6, 5, 4.
  for (int r = 0; r < m.N; ++r)
    EXPECT_EQ(m.out[0][static_cast<std::size_t>(r) * outRow], RowId(0, m.Rows() - 1 - r)) << r;
}

TEST(ProcessOnePass, PlanesThatAreNotTheHeadsRowsLeaveTheSlotsBlank) {
  Machine m(4, 2, 2, 4);
  EXPECT_EQ(m.dp.ProcessingOnePassData(m.scratch.data(), m.pass.data(), nullptr, m.ptrs.data(), m.bar.data(),
                                       m.pixels, m.rowBytes, 7, m.pixels, 0, 0, 0, 7, 0, 0),
            0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.SlotIds(i), Zeros(4));
  EXPECT_EQ(m.log.Count("slots left blank"), 1);
  EXPECT_TRUE(m.stats->RavelinCalls().empty());
}

// ----- Reversal.

struct ReverseCase {
  int bReverse, yMirror, machineType, directionMode;
  bool reversed;
};

TEST(ProcessOnePass, ReversesOnlyWhenExactlyOneMirrorSettingIsSet) {
  const ReverseCase cases[] = {
      {0, 0, 0, 0, false}, {1, 0, 0, 0, true},  {0, 1, 0, 0, true},   {1, 1, 0, 0, false},
      {1, 1, 18, 1, true}, {0, 0, 18, 1, true}, {0, 0, 18, 0, false},
  };
  for (const ReverseCase& c : cases) {
    Machine m(8, 1, 1, 1);
    m.dp.wYMirror = static_cast<std::uint16_t>(c.yMirror);
    m.dp.stPocPrintParam.nSpecialPrinterType = c.machineType;
    m.dp.stPocPrintParam.nDirectionMode = c.directionMode;
    EXPECT_EQ(m.dp._POCReversePass(m.pass.data(), m.rowBytes, 8, c.bReverse), c.reversed ? 1 : 0);
    std::vector<int> want;
    for (int r = 0; r < 8; ++r) want.push_back(RowId(0, c.reversed ? 7 - r : r));
    EXPECT_EQ(m.PlaneIds(m.pass, 0), want) << c.bReverse << c.yMirror << c.machineType << c.directionMode;
  }
}

TEST(ProcessOnePass, ReversalKeepsClosedRowsAndTheRowParityOfTwoRowHeads) {
  Machine m(8, 1, 1, 1);
  m.dp.wCloseNozzleStart = 1;
  m.dp.wCloseNozzleEnd = 1;
  m.dp._POCReversePass(m.pass.data(), m.rowBytes, 8, 1);
  EXPECT_EQ(m.PlaneIds(m.pass, 0), (std::vector<int>{1, 7, 6, 5, 4, 3, 2, 8}));
  m.Reset();
  m.dp.nHeadRowMode = 2;
  m.dp._POCReversePass(m.pass.data(), m.rowBytes, 8, 1);
  EXPECT_EQ(m.PlaneIds(m.pass, 0), (std::vector<int>{1, 6, 7, 4, 5, 2, 3, 8}));
}

// ----- White/colour split heads.

struct SplitCase {
  int type, n;
  int colourAt, whiteAt, colourRows, whiteRows;  // at -1: dropped
};

TEST(ProcessOnePass, WhiteColourSplitPlacesEachPartByTheWhiteInkType) {
  const SplitCase cases[] = {
      {0, 10, 80, 90, 10, 10},
      {1, 10, 90, 80, 10, 10},
      {0, 90, 0, 90, 90, 90},
      {1, 90, 90, 0, 90, 90},
      {2, 10, -1, 85, 0, 10},
      {3, 10, 85, -1, 10, 0},
      // 90 rows and more: the centred rule, not a blank pass.
      {2, 90, -1, 45, 0, 90},
      {3, 90, 45, -1, 90, 0},
      {3, 120, 30, -1, 120, 0},
  };
  for (const SplitCase& c : cases) {
    Machine m(180, 1, 2, 2);
    m.dp.bCloseNozzleByGroup = 1;
    m.dp.wWhiteChannelNum = 1;  // channel 1 is the white one
    m.dp.wJobNozzles = static_cast<std::uint16_t>(c.n);
    m.dp.stTaskParam.wWhiteInkType = static_cast<std::uint16_t>(c.type);
    EXPECT_EQ(m.dp.POCCheckWhiteColorSplit(), 1);
    m.dp._POCWhiteColorSplit(m.pass.data(), m.scratch.data(), m.rowBytes, 180);
    for (int ch = 0; ch < 2; ++ch) {
      const int at = ch == 0 ? c.colourAt : c.whiteAt, count = ch == 0 ? c.colourRows : c.whiteRows;
      std::vector<int> want = Zeros(180);
      for (int r = 0; r < count; ++r) want[static_cast<std::size_t>(at + r)] = RowId(ch, r);
      EXPECT_EQ(m.PlaneIds(m.pass, ch), want) << "type " << c.type << " rows " << c.n << " channel " << ch;
    }
  }
}

TEST(ProcessOnePass, JobSetUpRefusesASplitBeyondHalfTheHead) {
  Machine m(180, 1, 2, 2);
  m.dp.bCloseNozzleByGroup = 1;
  m.dp.wWhiteChannelNum = 1;
  struct {
    int type, n, ok;
  } cases[] = {{0, 90, 1}, {0, 91, 0}, {1, 100, 0}, {2, 180, 1}, {2, 181, 0}, {3, 0, 0}};
  for (auto c : cases) {
    m.dp.stTaskParam.wWhiteInkType = static_cast<std::uint16_t>(c.type);
    m.dp.wJobNozzles = static_cast<std::uint16_t>(c.n);
    EXPECT_EQ(m.dp.POCCheckWhiteColorSplit(), c.ok) << c.type << " " << c.n;
  }
  // Without white channels colour takes the whole head, centred.
  m.dp.wWhiteChannelNum = 0;
  m.dp.stTaskParam.wWhiteInkType = 0;
  m.dp.wJobNozzles = 180;
  EXPECT_EQ(m.dp.POCCheckWhiteColorSplit(), 1);
}

// ----- Closed-nozzle move.

TEST(ProcessOnePass, MoveDataShiftsTheImageInsideThePlaneAndLeavesTheBarAlone) {
  // 8 rows, one closed at each end; the bar at the left covers 2 bytes of each row.
  auto setUp = [](Machine& m, int down, int up) {
    m.dp.wCloseNozzleStart = 1;
    m.dp.wCloseNozzleEnd = 1;
    m.dp.nColorBarSides = 2;
    m.dp.nColorBarWidthPixels = 4;
    m.dp.nColorBarDistancePixels = 4;
    m.dp.wHead1DataMoveDownLine = static_cast<std::uint16_t>(down);
    m.dp.wHead1DataMoveUpLine = static_cast<std::uint16_t>(up);
    m.dp.stPrnImageInfo.dwColorNum = 1;
  };
  auto imageBytes = [](Machine& m) {  // byte 2 of every row: the image part
    std::vector<int> ids;
    for (int r = 0; r < 8; ++r) ids.push_back(m.RowPtr(m.pass, 0, r)[2]);
    return ids;
  };
  {
    Machine m(8, 1, 1, 1);
    setUp(m, 3, 0);
    EXPECT_EQ(m.dp._POCMoveData(m.pass.data(), m.rowBytes, m.pixels, 0), 1);
    EXPECT_EQ(imageBytes(m), (std::vector<int>{1, 0, 0, 0, 2, 3, 4, 5}));          // rows 6 and 7 fell off
    EXPECT_EQ(m.PlaneIds(m.pass, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));  // bar bytes stay
  }
  {
    Machine m(8, 1, 1, 1);
    setUp(m, 0, 2);
    m.dp._POCMoveData(m.pass.data(), m.rowBytes, m.pixels, 0);
    EXPECT_EQ(imageBytes(m), (std::vector<int>{3, 4, 5, 6, 7, 0, 0, 8}));  // row 2 fell off the top
  }
}

// ----- Board slots.

TEST(ProcessOnePass, SlotsTakeTheirKindsPlaneCopiesOrAreCleared) {
  // Two colours and one white plane, two head rows: planes 0, 1 colour, 2 white.
  Machine m(4, 2, 3, 8);
  m.dp.wColorChannelNum = 2;
  m.dp.wSpotGroup1Num = 1;
  const std::int32_t kinds[8] = {0, 1, 8, 10, 0, 8, 8, 9};
  const std::uint16_t rows[8] = {0, 0, 0, 0, 1, 1, 0, 0};
  std::int32_t use[8] = {1, 0, 1, 1, 1, 1, 1, 1};
  m.dp.stPocPrintParam.bColorChannelSwitch = use;
  for (int i = 0; i < 8; ++i) {
    m.dp.pChannelOrder[i] = kinds[i];
    m.dp.pwColorParity[i] = rows[i];
  }
  ASSERT_EQ(m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0), 1);
  EXPECT_EQ(m.SlotIds(0), m.BlockIds(0, 0));
  EXPECT_EQ(m.SlotIds(1), Zeros(4));  // switched off
  EXPECT_EQ(m.SlotIds(2), m.BlockIds(2, 0));
  EXPECT_EQ(m.SlotIds(3), Zeros(4));  // empty slot
  EXPECT_EQ(m.SlotIds(4), m.BlockIds(0, 1));
  EXPECT_EQ(m.SlotIds(5), m.BlockIds(2, 1));
  EXPECT_EQ(m.SlotIds(6), m.BlockIds(2, 0));  // a second white head on row 0: the one white plane again
  EXPECT_EQ(m.SlotIds(7), Zeros(4));          // no second special ink in the job

  // Without the white controls no special slot prints.
  m.Reset();
  m.dp.stPocPrintParam.bWhiteInkCtrlShowEnable = 0;
  m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0);
  EXPECT_EQ(m.SlotIds(2), Zeros(4));
  EXPECT_EQ(m.SlotIds(5), Zeros(4));
  EXPECT_EQ(m.SlotIds(0), m.BlockIds(0, 0));
  m.dp.stPocPrintParam.bColorChannelSwitch = nullptr;
}

TEST(ProcessOnePass, ASwitchedOffWhiteSlotStillTakesItsCopy) {
  // Two colours and two white planes on one head row.
  Machine m(4, 1, 4, 3);
  m.dp.wColorChannelNum = 2;
  m.dp.wSpotGroup1Num = 2;
  std::int32_t use[3] = {0, 1, 1};
  m.dp.stPocPrintParam.bColorChannelSwitch = use;
  m.dp.pChannelOrder[0] = 8;
  m.dp.pChannelOrder[1] = 8;
  m.dp.pChannelOrder[2] = 8;  // a third white head: the first white plane again
  m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0);
  EXPECT_EQ(m.SlotIds(0), Zeros(4));
  EXPECT_EQ(m.SlotIds(1), m.BlockIds(3, 0));
  EXPECT_EQ(m.SlotIds(2), m.BlockIds(2, 0));
  m.dp.stPocPrintParam.bColorChannelSwitch = nullptr;
}

TEST(ProcessOnePass, TwoRowHeadsInMergeModeTakeTheirDataSlotKinds) {
  Machine m(4, 2, 2, 4);
  m.dp.nHeadRowMode = 2;
  m.dp.bDoubleHeadMerge = 1;
  m.dp.pChannelDataSlot = std::make_unique<std::int32_t[]>(4);
  for (int i = 0; i < 4; ++i) {
    m.dp.pChannelDataSlot[i] = i % 2;
    m.dp.pChannelOrder[i] = 10;
  }
  m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_NE(m.SlotIds(i), Zeros(4)) << i;
  // A test print goes by the channel order.
  m.Reset();
  m.dp.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(6);
  m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.SlotIds(i), Zeros(4)) << i;
}

TEST(ProcessOnePass, FourGroupTx800SelectModesPickTheWhitePlaneAndThinRepeatedBlocks) {
  // One colour on four head rows, printed twice over eight slots.
  Machine m(2, 4, 1, 8);
  auto& cfg = m.dp.stPocPrintParam;
  cfg.stVersionManagerParam.wHeadType = 259;
  cfg.stVersionManagerParam.wResolutionY = 180;
  cfg.wHeadGroupNums = 4;
  cfg.nEpson4HSelectMode = 6;
  for (int i = 0; i < 8; ++i) {
    m.dp.pChannelOrder[i] = 0;
    m.dp.pwColorParity[i] = static_cast<std::uint16_t>(i % 4);
  }
  std::fill(m.pass.begin(), m.pass.end(), 0x5B);  // pixels 1, 1, 2, 3
  m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(m.out[static_cast<std::size_t>(i)], std::vector<std::uint8_t>(m.Block(), i < 4 ? 0x5B : 0x0B))
        << i;

  // Select modes 2 and 3 print white from plane 6.
  Machine w(2, 4, 8, 4);
  auto& wc = w.dp.stPocPrintParam;
  wc.stVersionManagerParam.wHeadType = 259;
  wc.stVersionManagerParam.wResolutionY = 180;
  wc.wHeadGroupNums = 4;
  wc.nEpson4HSelectMode = 3;
  w.dp.wColorChannelNum = 4;
  w.dp.wSpotGroup1Num = 1;
  w.dp.pChannelOrder[0] = 8;
  w.dp.pwColorParity[0] = 1;
  w.dp._POCPartColor(w.pass.data(), w.ptrs.data(), w.rowBytes, w.pixels, w.pixels, 0, 0);
  EXPECT_EQ(w.SlotIds(0), w.BlockIds(6, 1));
}

struct WindowCase {
  int printType, slots, machineType, headType, pass;
  int first, end;  // slots kept
};

TEST(ProcessOnePass, TestPrintsKeepTheSlotWindowOfThePass) {
  const WindowCase cases[] = {
      {12, 32, 0, 257, 0, 0, 8},   {12, 32, 0, 257, 1, 8, 16},  {13, 32, 0, 257, 3, 24, 32},
      {12, 32, 0, 257, 4, 0, 32},  {12, 16, 0, 257, 1, 0, 16},  {15, 32, 0, 257, 2, 0, 8},
      {16, 32, 0, 257, 3, 16, 24}, {15, 32, 0, 257, 5, 24, 32}, {15, 16, 0, 257, 7, 0, 16},
      {1, 16, 17, 513, 1, 4, 8},   {1, 16, 17, 514, 2, 8, 12},  {1, 16, 17, 257, 1, 0, 16},
      {0, 32, 0, 257, 1, 0, 32},
  };
  for (const WindowCase& c : cases) {
    // Eight colours, so every slot has a block of its own.
    Machine m(2, c.slots / 8, 8, c.slots);
    m.dp.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(c.printType);
    m.dp.stPocPrintParam.nSpecialPrinterType = c.machineType;
    m.dp.stPocPrintParam.stVersionManagerParam.wHeadType = static_cast<std::uint16_t>(c.headType);
    if (c.headType != 257) m.dp.wNozzleDPI = c.headType == 513 ? 300 : 150;  // stacked there too
    m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, c.pass);
    for (int i = 0; i < c.slots; ++i) {
      const bool kept = i >= c.first && i < c.end;
      EXPECT_EQ(m.SlotIds(i), kept ? m.BlockIds(i % 8, i / 8) : Zeros(2))
          << "type " << c.printType << " pass " << c.pass << " slot " << i;
    }
  }
}

TEST(ProcessOnePass, ACalibrationPrintEmptiesTheSlotsOutsideItsHeadGroup) {
  struct {
    int group, slots;
    std::vector<std::pair<int, int>> empty;
  } cases[] = {{1, 32, {{16, 32}}}, {1, 16, {}}, {2, 32, {{8, 16}, {24, 32}}}, {3, 32, {{8, 24}}}};
  for (const auto& c : cases) {
    Machine m(2, c.slots / 8, 8, c.slots);
    m.dp.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(14);
    m.dp.nCalibrationGroup = c.group;
    m.dp._POCPartColor(m.pass.data(), m.ptrs.data(), m.rowBytes, m.pixels, m.pixels, 0, 0);
    for (int i = 0; i < c.slots; ++i) {
      const bool empty = std::any_of(c.empty.begin(), c.empty.end(),
                                     [i](auto range) { return i >= range.first && i < range.second; });
      EXPECT_EQ(m.dp.pChannelOrder[i] == 10, empty) << "group " << c.group << " slot " << i;
      EXPECT_EQ(m.SlotIds(i), empty ? Zeros(2) : m.BlockIds(i % 8, i / 8));
    }
  }
}

TEST(ProcessOnePass, HeadSplitOutputsStartZeroedSoUnnamedRowGroupsPrintNothing) {
  // Four row groups at 540 dpi on TX800 heads: the layout names only the first three.
  Machine m(2, 4, 1, 4);
  m.dp.stPocPrintParam.stVersionManagerParam.wHeadType = 259;
  m.dp.wNozzleDPI = 540;
  for (int i = 0; i < 4; ++i) {
    m.dp.pChannelOrder[i] = 0;
    m.dp.pwColorParity[i] = static_cast<std::uint16_t>(i);
  }
  EXPECT_EQ(m.Run(), 0);
  for (int r = 0; r < 3; ++r)  // interleaved: row group r holds block lines r and r + 4
    EXPECT_EQ(m.SlotIds(r), (std::vector<int>{RowId(0, r), RowId(0, r + 4)}));
  EXPECT_EQ(m.SlotIds(3), Zeros(2));
}

// ----- Ink statistics.

TEST(ProcessOnePass, InkStatisticsReceiveEachChannelsWholeBlock) {
  Machine m(4, 2, 2, 4);
  EXPECT_EQ(m.Run(), 0);
  const auto calls = m.stats->RavelinCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(calls[static_cast<std::size_t>(c)].channel, c);
    EXPECT_EQ(calls[static_cast<std::size_t>(c)].length, static_cast<int>(2 * m.Block()));
    // The block is the channel's two head rows of data, as the slots print them.
    std::vector<std::uint8_t> want;
    for (int h = 0; h < 2; ++h) {
      const auto& slot = m.out[static_cast<std::size_t>(h * 2 + c)];
      want.insert(want.end(), slot.begin(), slot.end());
    }
    EXPECT_EQ(calls[static_cast<std::size_t>(c)].data, want);
  }
}

// The head split and the statistics on shares leave the slots and the counted blocks of one run,
// whichever share runs first, for slot maps where each slot takes its own block, where every slot
// copies one block, a mix with cleared slots, and two slots on one buffer (no shares there). The
// slot buffers lie one after another, as the process thread's do.
TEST(ProcessOnePass, OnSharesTheSlotsAndTheCountedBlocksAreThoseOfOneRun) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> kinds;
    std::vector<std::uint16_t> rows;
    bool aliased;
  };
  const Case cases[] = {
      {"own blocks", {0, 0, 1, 1, 2, 2}, {0, 1, 0, 1, 0, 1}, false},
      {"one block everywhere", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, false},
      {"mixed", {0, 10, 2, 1, 0, 2}, {0, 1, 1, 0, 1, 0}, false},
      {"aliased", {0, 0, 1, 1, 2, 2}, {0, 1, 0, 1, 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::uint8_t>> slots[2];
    std::vector<dpfakes::FakeThornby::RavelinCall> calls[2];
    for (int run = 0; run < 2; ++run) {
      Machine m(4, 2, 3, 6);
      for (int i = 0; i < 6; ++i) {
        m.dp.pChannelOrder[i] = c.kinds[static_cast<std::size_t>(i)];
        m.dp.pwColorParity[i] = c.rows[static_cast<std::size_t>(i)];
      }
      std::vector<std::uint8_t> slotData(6 * m.Block(), kUntouchedPlane);
      for (std::size_t i = 0; i < 6; ++i) m.ptrs[i] = slotData.data() + i * m.Block();
      if (c.aliased) m.ptrs[5] = m.ptrs[4];
      int shareRuns = 0;
      const CDataProcessing::ShareRunner later = [&](const std::function<void(int, int)>& task) {
        task(1, 2);
        task(0, 2);
        ++shareRuns;
      };
      const int r = run == 0 ? m.Run()
                             : m.dp.ProcessingOnePassDataOnShares(
                                   later, m.scratch.data(), m.pass.data(), m.ptrs.data(), m.bar.data(),
                                   m.pixels, m.rowBytes, m.Rows(), m.pixels, 0, m.Rows(), 0, 0);
      ASSERT_EQ(r, 0);
      if (run == 1) {
        EXPECT_GT(shareRuns, 0);
      }
      for (std::size_t i = 0; i < 6; ++i) slots[run].emplace_back(m.ptrs[i], m.ptrs[i] + m.Block());
      calls[run] = m.stats->RavelinCalls();
      std::sort(calls[run].begin(), calls[run].end(),
                [](const auto& a, const auto& b) { return a.channel < b.channel; });
    }
    EXPECT_EQ(slots[1], slots[0]);
    ASSERT_EQ(calls[1].size(), calls[0].size());
    for (std::size_t k = 0; k < calls[0].size(); ++k) {
      EXPECT_EQ(calls[1][k].channel, calls[0][k].channel);
      EXPECT_EQ(calls[1][k].length, calls[0][k].length);
      EXPECT_EQ(calls[1][k].data, calls[0][k].data) << "channel " << calls[0][k].channel;
    }
  }
}

// ----- Merge mode, Epson mode change, real pass.

struct MergeCase {
  int headType, grouping, headDpi, yDpi;
  bool merge;
  int nozzleDpi, headsYDistance, realPasses;  // real passes of an 8-pass job
};

TEST(HeadModes, MergeModeEpsonModeAndRealPassFollowTheMergeTable) {
  const MergeCase cases[] = {
      {259, 4, 180, 720, true, 720, 180, 2},   {259, 4, 180, 1080, false, 360, 77, 0},
      {259, 4, 360, 1440, true, 720, 180, 4},  {259, 3, 180, 540, true, 540, 0, 8},
      {259, 8, 360, 1440, true, 1440, 180, 2}, {257, 2, 180, 360, true, 360, 180, 4},
      {257, 6, 360, 1080, true, 1080, 360, 2}, {257, 8, 360, 2880, true, 1440, 360, 2},
      {260, 2, 300, 600, true, 600, 400, 4},   {260, 4, 600, 1200, true, 1200, 800, 4},
      {513, 2, 300, 1200, true, 600, 600, 4},  {513, 4, 600, 1200, true, 1200, 1200, 4},
      {514, 2, 150, 300, true, 300, 300, 4},   {514, 4, 300, 600, true, 1200, 600, 4},
      {514, 4, 150, 600, false, 360, 77, 0},   {257, 3, 360, 720, false, 360, 77, 4},
  };
  for (const MergeCase& c : cases) {
    Driver dp;
    auto& cfg = dp.stPocPrintParam;
    cfg.stVersionManagerParam.wHeadType = static_cast<std::uint16_t>(c.headType);
    cfg.stVersionManagerParam.wResolutionY = static_cast<std::uint16_t>(c.headDpi);
    cfg.wHeadGroupNums = static_cast<std::uint16_t>(c.grouping);
    dp.wHeadsPerColor = static_cast<std::uint16_t>(c.grouping);
    cfg.bDoubleEpsonHead720Mode = 1;
    cfg.nHeadsYDistance = 77;
    dp.POCInitDoubleHeadMergeMode(0, c.yDpi, PRINT_TYPE_NORMAL, 0);
    EXPECT_EQ(dp.POCIsDoubleHeaddMergeMode(), c.merge ? 1 : 0)
        << c.headType << "/" << c.grouping << "/" << c.yDpi;
    EXPECT_EQ(dp.POCEpsonModeChangeSet(PRINT_TYPE_NORMAL), 1);
    EXPECT_EQ(dp.wNozzleDPI, c.nozzleDpi);
    EXPECT_EQ(cfg.nHeadsYDistance, c.headsYDistance);
    EXPECT_EQ(dp.POCCalcDoubleHeadMergeModeRealPass(0, c.yDpi, 8, 1), c.realPasses);
  }
}

TEST(HeadModes, MergeModeStaysOffForTestPrintsAndSelectModesAndSetsItsOffsets) {
  Driver dp;
  auto& cfg = dp.stPocPrintParam;
  cfg.stVersionManagerParam.wHeadType = 259;
  cfg.stVersionManagerParam.wResolutionY = 180;
  cfg.wHeadGroupNums = 4;
  cfg.bDoubleEpsonHead720Mode = 1;
  cfg.nHeadsYDistanceOffset = -3;
  cfg.nHeadsYDistanceOffset1 = 2;
  cfg.nHeadsYDistanceOffset2 = 5;
  dp.nMergeOffset[9] = 4;
  dp.POCInitDoubleHeadMergeMode(0, 720, PRINT_TYPE_NORMAL, 0);
  ASSERT_EQ(dp.bDoubleHeadMerge, 1);
  EXPECT_EQ((std::vector<int>(dp.nMergeOffset, dp.nMergeOffset + 5)), (std::vector<int>{3, 0, 5, 8, 0}));
  EXPECT_EQ(dp.nMergeOffset[9], 0);

  dp.POCInitDoubleHeadMergeMode(0, 720, static_cast<__PRINT_TYPE_DEFINED>(1), 0);
  EXPECT_EQ(dp.bDoubleHeadMerge, 0);
  EXPECT_EQ(dp.nMergeOffset[1], 0);
  dp.bEpson4HeadSelect = 1;
  dp.POCInitDoubleHeadMergeMode(0, 720, PRINT_TYPE_NORMAL, 0);
  EXPECT_EQ(dp.bDoubleHeadMerge, 0);
  dp.bEpson4HeadSelect = 0;
  cfg.wUsableHeadNumber = 16;
  cfg.nEpson4HSelectMode = 2;
  dp.POCInitDoubleHeadMergeMode(0, 720, PRINT_TYPE_NORMAL, 0);
  EXPECT_EQ(dp.bDoubleHeadMerge, 0);
  // Without merge mode the Epson mode change leaves the nozzle resolution.
  dp.wNozzleDPI = 360;
  dp.POCEpsonModeChangeSet(PRINT_TYPE_NORMAL);
  EXPECT_EQ(dp.wNozzleDPI, 360);

  // Odd pass counts cannot be merged; without division the count is kept.
  EXPECT_EQ(dp.POCCalcDoubleHeadMergeModeRealPass(0, 720, 7, 1), 0);
  EXPECT_EQ(dp.POCCalcDoubleHeadMergeModeRealPass(0, 720, 8, 0), 8);
  EXPECT_EQ(dp.POCCalcDoubleHeadMergeModeRealPass(0, 0, 8, 1), 0);
}

// ----- Nozzle adjustment.

// A plane of 12 rows in three segments of 4, overlaps 1 and 2 at the two boundaries.
struct AdjustPlane {
  Driver dp;
  dpfakes::FakeLog log;
  std::vector<std::uint8_t> plane;
  std::int32_t overlaps[4] = {1, 2, 0, 0};

  explicit AdjustPlane(int mode) {
    dp.SetLogger(&log);
    dp.stPocPrintParam.wHeadGroupNums = 1;
    dp.stPocPrintParam.stVersionManagerParam.dwChannelCount = 4;
    dp.nNozzlesAdjustUnit = 4;
    dp.nNozzlesAdjustMode = mode;
    dp.pNozzlesAdjust = std::make_unique<std::int32_t[]>(4);
    std::copy(overlaps, overlaps + 4, dp.pNozzlesAdjust.get());
    plane.resize(12 * 4);
    for (int r = 0; r < 12; ++r) std::fill_n(plane.data() + r * 4, 4, static_cast<std::uint8_t>(r + 1));
  }
  std::vector<std::uint8_t> Row(int r) const { return {plane.begin() + r * 4, plane.begin() + r * 4 + 4}; }
  std::vector<std::uint8_t> Ids() const {
    std::vector<std::uint8_t> ids;
    for (int r = 0; r < 12; ++r)
      ids.push_back(plane[static_cast<std::size_t>(r) * 4] | plane[static_cast<std::size_t>(r) * 4 + 1]);
    return ids;
  }
};

using Bytes = std::vector<std::uint8_t>;
Bytes Masked(std::uint8_t v, Bytes mask) {
  for (auto& b : mask) b &= v;
  return mask;
}

TEST(NozzleAdjust, CompactsTheSegmentsAndClearsOrMasksTheOverlaps) {
  // The segments move up over the overlaps: rows 0-3 stay, 4-7 come from 3-6, 8-11 from 5-8
  // (1-based ids). Boundaries at rows 4 (overlap 1) and 8 (overlap 2).
  {
    AdjustPlane a(0);  // any other mode: the overlap rows below each boundary are cleared
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 12, 4);
    EXPECT_EQ(a.Ids(), (Bytes{1, 2, 3, 4, 0, 5, 6, 7, 0, 0, 8, 9}));
  }
  {
    AdjustPlane a(1);  // complementary byte masks above and below each boundary
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 12, 4);
    EXPECT_EQ(a.Row(3), Masked(4, {0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(a.Row(4), Masked(4, {0xFF, 0, 0xFF, 0}));
    EXPECT_EQ(a.Row(6), Masked(6, {0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(a.Row(7), Masked(7, {0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(a.Row(8), Masked(6, {0xFF, 0, 0xFF, 0}));
    EXPECT_EQ(a.Row(9), Masked(7, {0xFF, 0, 0xFF, 0}));
    EXPECT_EQ(a.Row(5), Bytes(4, 5));
  }
  {
    // The templates have their own stride (8 bytes a row, a 2-byte pattern) and one row only:
    // the second overlap row falls back to the fixed masks.
    AdjustPlane a(2);
    a.dp.nAdjustTemplateWidth = 1;
    a.dp.nAdjustTemplateHeight = 8;
    a.dp.nAdjustTemplateParam = 2;
    a.dp.pbyAdjustTemplate1 = std::make_unique<std::uint8_t[]>(8);
    a.dp.pbyAdjustTemplate2 = std::make_unique<std::uint8_t[]>(8);
    std::fill_n(a.dp.pbyAdjustTemplate1.get(), 8, 0x11);
    std::fill_n(a.dp.pbyAdjustTemplate2.get(), 8, 0x22);
    a.dp.pbyAdjustTemplate1[0] = 0xF0;
    a.dp.pbyAdjustTemplate1[1] = 0x0F;
    a.dp.pbyAdjustTemplate2[0] = 0x0F;
    a.dp.pbyAdjustTemplate2[1] = 0xF0;
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 12, 4);
    EXPECT_EQ(a.Row(3), Masked(4, {0xF0, 0x0F, 0xF0, 0x0F}));
    EXPECT_EQ(a.Row(4), Masked(4, {0x0F, 0xF0, 0x0F, 0xF0}));
    EXPECT_EQ(a.Row(6), Masked(6, {0xF0, 0x0F, 0xF0, 0x0F}));
    EXPECT_EQ(a.Row(7), Masked(7, {0, 0xFF, 0, 0xFF}));
  }
  {
    AdjustPlane a(3);  // calibration: marks at the boundaries, the rest cleared
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 12, 4);
    EXPECT_EQ(a.Row(3), Bytes(4, 0xFF));
    EXPECT_EQ(a.Row(4), (Bytes{0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(a.Row(7), Bytes(4, 0xFF));
    EXPECT_EQ(a.Row(9), (Bytes{0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(a.Row(0), Bytes(4, 0));
    EXPECT_EQ(a.Row(8), Bytes(4, 0));
  }
}

TEST(NozzleAdjust, LeavesThePassWhenThereIsLessThanTwoSegmentsOrTheOverlapsDoNotFit) {
  {
    AdjustPlane a(0);
    const Bytes before = a.plane;
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 7, 4);  // one segment of 4
    EXPECT_EQ(a.plane, before);
  }
  {
    AdjustPlane a(0);
    a.dp.pNozzlesAdjust[0] = 5;
    a.dp.pNozzlesAdjust[1] = 5;
    const Bytes before = a.plane;
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 12, 4);
    a.dp.POCNozzlesAdjustProc(1, a.plane.data(), 12, 4);
    EXPECT_EQ(a.plane, before);
    EXPECT_EQ(a.log.Count("exceed"), 1);
  }
}

TEST(NozzleAdjust, SetUpTakesTheOverlapsOfTheSegmentBoundaries) {
  Driver dp;
  auto& cfg = dp.stPocPrintParam;
  cfg.stVersionManagerParam.dwChannelCount = 4;
  std::int32_t array[4] = {1, 2, 9, 9};
  cfg.nNozzlesAdjustArray = array;
  cfg.nNozzlesAdjustUnit = 4;
  cfg.wHeadGroupNums = 1;
  cfg.bEnableNozzlesAdjust = 1;
  dp.wJobNozzles = 12;
  dp.POCInitNozzlesAdjust(PRINT_TYPE_NORMAL);
  EXPECT_EQ(dp.POCIsNozzlesAdjust(), 1);
  EXPECT_EQ(dp.nNozzlesAdjustMode, 2);
  EXPECT_EQ(dp.nNozzlesAdjustSum, 3);
  EXPECT_EQ((std::vector<int>(dp.pNozzlesAdjust.get(), dp.pNozzlesAdjust.get() + 3)),
            (std::vector<int>{1, 2, 0}));

  dp.POCInitNozzlesAdjust(static_cast<__PRINT_TYPE_DEFINED>(11));  // the calibration print
  EXPECT_EQ(dp.nNozzlesAdjustMode, 3);
  EXPECT_EQ(dp.POCIsNozzlesAdjust(), 1);
  dp.POCInitNozzlesAdjust(static_cast<__PRINT_TYPE_DEFINED>(1));
  EXPECT_EQ(dp.POCIsNozzlesAdjust(), 0);
  dp.wJobNozzles = 7;  // one segment
  dp.POCInitNozzlesAdjust(PRINT_TYPE_NORMAL);
  EXPECT_EQ(dp.POCIsNozzlesAdjust(), 0);
  EXPECT_EQ(dp.nNozzlesAdjustSum, 0);
  cfg.nNozzlesAdjustArray = nullptr;
}

// ----- Base step.

TEST(HeadModes, BaseStepFollowsTheHeadModes) {
  struct {
    const char* name;
    void (*set)(Driver&);
    int step;
  } cases[] = {
      {"base", [](Driver&) {}, 720},
      {"two rows", [](Driver& d) { d.nHeadRowMode = 2; }, 360},
      {"two rows in merge",
       [](Driver& d) {
         d.nHeadRowMode = 1;
         d.bDoubleHeadMerge = 1;
       },
       720},
      {"four rows", [](Driver& d) { d.nHeadRowMode = 4; }, 180},
      {"split heads",
       [](Driver& d) {
         d.bCloseNozzleByGroup = 1;
         d.wJobNozzles = 88;
       },
       88},
      {"closed nozzles",
       [](Driver& d) {
         d.stPocPrintParam.nCloseNozzleOption = 1;
         d.wCloseNozzleStart = 2;
         d.wCloseNozzleEnd = 1;
       },
       714},
      {"select mode",
       [](Driver& d) {
         d.bEpson4HeadSelect = 1;
         d.wHeadsPerColor = 4;
       },
       1440},
      {"TX800 test print",
       [](Driver& d) {
         d.stPocPrintParam.stVersionManagerParam.wHeadType = 259;
         d.stPocPrintParam.wUsableHeadNumber = 32;
         d.stPocPrintParam.wColorNumber = 4;
         d.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(6);
       },
       360},
      {"calibration", [](Driver& d) { d.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(14); },
       360},
      {"calibration W5113",
       [](Driver& d) {
         d.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(14);
         d.stPocPrintParam.stVersionManagerParam.wHeadType = 260;
       },
       800},
      {"adjust sum", [](Driver& d) { d.nNozzlesAdjustSum = 5; }, 715},
  };
  for (const auto& c : cases) {
    Driver dp;
    dp.stPocPrintParam.wStepOffsetBase = 720;
    dp.stPocPrintParam.wHeadGroupNums = 2;
    dp.wHeadsPerColor = 2;
    c.set(dp);
    EXPECT_EQ(dp.POCGetEpson4HSelectBaseStep(), c.step) << c.name;
  }
}

}  // namespace
