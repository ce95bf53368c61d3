// Job set-up of the printer object: the offset tables, POCInitPrintParam's job values, the refusals
// and the hand-over to the feathering library. Set-up does no board traffic; the fixture gives the
// object and a program folder for the mode files it reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "corvane_fixture.h"

namespace {

// A feathering library that records its calls and reports the sizes it is given.
class RecordingEclosion : public CPrintEclosionVirtual {
 public:
  // One entry per call in call order, with the setters' argument appended, so a single vector
  // comparison checks both the sequence and the values passed. Entries pile up until a test clears
  // them.
  std::vector<std::string> calls;
  std::vector<int> initArgs;
  // Chosen so that the products tell the formula: 64 bytes are requested for 16 x 4 and 18 for 6 x
  // 3, so width times height sizes a mask and the param value stays out of it.
  int width = 16, param = 8, height = 4;
  int adjustWidth = 6, adjustParam = 2, adjustHeight = 3;
  // Byte counts as announced by the caller, one per fill call, in the same order as the fill names
  // in calls.
  std::vector<int> filledBytes;

  // Keeps the arguments of the latest call only, in parameter order; a second job overwrites them
  // while calls keeps growing. The return value 1 lets the set-up go on.
  int Initialize(int headType, int jobNozzles, int bitsPerDot, int usableHeads, int colorNumber,
                 int headsPerColor, int edgeFeathering) override {
    calls.push_back("Initialize");
    initArgs = {headType, jobNozzles, bitsPerDot, usableHeads, colorNumber, headsPerColor, edgeFeathering};
    return 1;
  }
  void SetFeatheringPercent(int p) override { calls.push_back("SetFeatheringPercent " + std::to_string(p)); }
  void SetPassCount(int p) override { calls.push_back("SetPassCount " + std::to_string(p)); }
  void SetHeadRowMode(int m) override { calls.push_back("SetHeadRowMode " + std::to_string(m)); }
  void SetDoubleHeadMerge(int on) override { calls.push_back("SetDoubleHeadMerge " + std::to_string(on)); }
  // The comma operator records the call first and then yields the reported size, so a getter fits
  // on one line.
  int GetTemplateWidth() override { return calls.push_back("GetTemplateWidth"), width; }
  int GetTemplateParam() override { return calls.push_back("GetTemplateParam"), param; }
  int GetTemplateHeight() override { return calls.push_back("GetTemplateHeight"), height; }
  int FillStartMask(std::uint8_t* b, int bytes) override { return Fill("FillStartMask", b, bytes); }
  int FillEndMask(std::uint8_t* b, int bytes) override { return Fill("FillEndMask", b, bytes); }
  int PrepareNozzleAdjustMasks() override { return calls.push_back("PrepareNozzleAdjustMasks"), 1; }
  int GetAdjustTemplateWidth() override { return calls.push_back("GetAdjustTemplateWidth"), adjustWidth; }
  int GetAdjustTemplateParam() override { return calls.push_back("GetAdjustTemplateParam"), adjustParam; }
  int GetAdjustTemplateHeight() override { return calls.push_back("GetAdjustTemplateHeight"), adjustHeight; }
  int FillAdjustMaskAbove(std::uint8_t* b, int bytes) override {
    return Fill("FillAdjustMaskAbove", b, bytes);
  }
  int FillAdjustMaskBelow(std::uint8_t* b, int bytes) override {
    return Fill("FillAdjustMaskBelow", b, bytes);
  }
  void Finish() override { calls.push_back("Finish"); }

 private:
  // Shared by the four mask fills. It records the request even for a null buffer, then writes
  // exactly the announced number of bytes, so the caller must hand over a buffer of at least that
  // size. The non-zero pattern lets a test see that the data arrived.
  int Fill(const char* name, std::uint8_t* b, int bytes) {
    calls.push_back(name);
    filledBytes.push_back(bytes);
    if (b != nullptr)
      for (int i = 0; i < bytes; ++i) b[i] = 0xA5;
    return 1;
  }
};

class JobSetupTest : public corvanetest::CorvaneTest {
 protected:
  // A machine of `channels` board channels on one head type, four colours over two head groups, the
  // channels in colour order per group; a 720 x 720 dpi print file of 1000 x 500 pixels, 4 passes.
  void Machine(int channels = 8, int headType = 257) {
    // Can be run again inside a test: the arrays are allocated anew for the given channel count
    // and the job header and task are cleared. Switches it doesn't assign, such as white ink,
    // feathering or the close-nozzle option, keep their values, so a loop over cases has to reset
    // those itself.
    CCorvanePoc& poc = Poc();
    __POC_PRINT_PARAM& c = poc.stPocPrintParam;
    __VERSION_MANAGER_PARAM& v = c.stVersionManagerParam;
    v.dwChannelCount = static_cast<std::uint32_t>(channels);
    v.wHeadType = static_cast<std::uint16_t>(headType);
    v.wNozzlesPerRow = 180;
    v.wHeadResolution = 360;
    v.wResolutionY = 360;
    v.wBitsPerDot = 2;
    v.wSkipNozzlesTop = v.wSkipNozzlesBottom = 0;
    const auto n = static_cast<std::uint32_t>(channels);
    PocAllocChannelArray(c.nColorChannel, n);
    PocAllocChannelArray(c.wColorParity, n);
    PocAllocChannelArray(c.nHeadOffsetBaseY, n);
    PocAllocChannelArray(c.nHeadOffsetY, n);
    PocAllocChannelArray(c.nHeadOffsetBaseLeftX, n);
    PocAllocChannelArray(c.nHeadOffsetBaseRightX, n);
    PocAllocChannelArray(c.nHeadOffsetLeftX, n);
    PocAllocChannelArray(c.nHeadOffsetRightX, n);
    c.wColorNumber = 4;
    c.wHeadGroupNums = 2;
    c.wUsableHeadNumber = static_cast<std::uint16_t>(channels);
    c.dwXGratingPrecision = c.dwXUseGratingPrecision = 720;
    c.dbXMotorGearRate = 1.0;
    c.dbXAcceDistance = 10.0;
    c.nDirectionMode = 2;
    c.nSpecialPrinterType = 0;
    // make_unique zero-fills these arrays, so a slot that no channel writes reads as 0 in the
    // expectations.
    poc.pChannelOrder = std::make_unique<std::int32_t[]>(n);
    poc.pChannelDataSlot = std::make_unique<std::int32_t[]>(n);
    poc.pwColorParity = std::make_unique<std::uint16_t[]>(n);
    poc.pnChannelYOffset = std::make_unique<std::int32_t[]>(n);
    for (auto& x : poc.ppnChannelXOffset) x = std::make_unique<std::int32_t[]>(n);
    // Has to come after both groups of allocations, since SetKind writes into the configuration
    // arrays and the object's own. Channel 5, for example, gets kind 1 and parity 1.
    for (int i = 0; i < channels; ++i) SetKind(i, i % 4, static_cast<std::uint16_t>((i / 4) % 2));
    poc.nProcessDataChannels = channels;
    poc.nColorJobNum = 4;  // as counting the channels gives
    // Drops a feathering library left by an earlier case, so InstallRecorder has to be called
    // after Machine.
    poc.m_pPrintEclosion.reset();

    _VUNT_Prn_Image_Info& h = poc.stPrnImageInfo;
    h = {};
    h.dwXDpi = h.dwYDpi = 720;
    h.dwWidth = 1000;
    h.dwHeight = 500;
    // 1000 pixels of 2 bits are 250 bytes, padded to a multiple of 4.
    h.dwBytesPerLine = 252;
    h.dwColorNum = 4;
    h.dwBitsPerPixel = 2;
    poc.stTaskParam = {};
    poc.stTaskParam.nPassMode = 4;
    // Comes last because it copies from the configuration filled in above.
    TakeOver();
  }
  // What taking the task over sets.
  void TakeOver() {
    // The object works on its own copies of these four values. A test that changes the resolution,
    // the head groups or the nozzles per row in the configuration has to call this again, or the
    // job still runs with the old ones.
    CCorvanePoc& poc = Poc();
    poc.wColorChannelNum = poc.stPocPrintParam.wColorNumber;
    poc.wNozzleDPI = poc.stPocPrintParam.stVersionManagerParam.wResolutionY;
    poc.wHeadsPerColor = poc.stPocPrintParam.wHeadGroupNums;
    poc.wJobNozzles = poc.stPocPrintParam.stVersionManagerParam.wNozzlesPerRow;
  }
  // Writes the configuration and the object's copies together so that they agree. The data slot
  // starts out equal to the kind, and leaving out the parity sets it back to 0.
  void SetKind(int i, int kind, std::uint16_t parity = 0) {
    Poc().stPocPrintParam.nColorChannel[i] = kind;
    Poc().stPocPrintParam.wColorParity[i] = parity;
    Poc().pChannelOrder[i] = kind;
    Poc().pChannelDataSlot[i] = kind;
    Poc().pwColorParity[i] = parity;
  }
  std::vector<int> YOffsets() {
    const int n = static_cast<int>(Config().stVersionManagerParam.dwChannelCount);
    return {Poc().pnChannelYOffset.get(), Poc().pnChannelYOffset.get() + n};
  }
  // Array 0 holds the offsets built from the left X values, array 1 those from the right X values.
  std::vector<int> XOffsets(int array) {
    const int n = static_cast<int>(Config().stVersionManagerParam.dwChannelCount);
    return {Poc().ppnChannelXOffset[array].get(), Poc().ppnChannelXOffset[array].get() + n};
  }
  // The object owns the recorder; the returned pointer is only for looking at it and is dead after
  // the next Machine call or reset.
  RecordingEclosion* InstallRecorder() {
    auto* r = new RecordingEclosion;
    Poc().m_pPrintEclosion.reset(r);
    return r;
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // job set-up reads it. An existing file of that name is replaced.
  void WriteConfigFile(const char* name, const std::string& text) {
    std::ofstream(folder_.Path() / "config" / name) << text;
  }
  void SetUp() override { Machine(); }
};

// ----- Offset tables.

TEST_F(JobSetupTest, YOffsetsAreNormalisedToZeroFromEitherSide) {
  // headY is the offset given per channel, slots the expected table per data slot, and max the
  // largest entry after the shift.
  struct Case {
    std::vector<int> headY;
    std::vector<int> slots;
    int max;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      // A negative smallest offset lifts everything; the unused slots 4-7 rise too.
      {{-5, 2, 0, 0, 0, 0, 0, 0}, {0, 7, 5, 5, 5, 5, 5, 5}, 7},
  };
  for (const Case& k : cases) {
    for (int i = 0; i < 8; ++i) Config().nHeadOffsetY[i] = k.headY[static_cast<std::size_t>(i)];
    // Channels 4-7 share the planes of channels 0-3 and would overwrite their slots with 0, as the
    // last writer wins. As kind 10 they write nothing, so the first four offsets remain visible.
    for (int i = 4; i < 8; ++i) SetKind(i, 10);
    int max = 0, min = 0, shift = 0;
    Poc().POCCalculationVerOffset(&max, &min, &shift, 0);
    EXPECT_EQ(YOffsets(), k.slots);
    EXPECT_EQ(max, k.max);
    // The minimum is reported as it stands after the shift: for -5 and 2 the table becomes 0 and
    // 7, and min is 0, not -5.
    EXPECT_EQ(min, 0);
    EXPECT_EQ(shift, 0);
  }
  // A positive smallest offset (every slot carries one) is lowered to 0.
  for (int i = 0; i < 8; ++i) {
    // Giving each channel its own kind fills all eight slots, with 3 to 10. One empty slot would
    // hold 0 and already be the minimum, and nothing would be lowered.
    SetKind(i, i);
    Config().nHeadOffsetY[i] = 3 + i;
  }
  // min starts at 100 so that the 0 expected below must have been written by the call.
  int max = 0, min = 100, shift = 0;
  Poc().POCCalculationVerOffset(&max, &min, &shift, 0);
  EXPECT_EQ(YOffsets(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(max, 7);
  EXPECT_EQ(min, 0);
}

TEST_F(JobSetupTest, KindTenGetsAnOffsetOnlyInTheColourModeWithWhiteTypeZero) {
  // Equal offsets leave only two possible readings per slot: 4 where a channel wrote, 0 where none
  // did.
  for (int i = 0; i < 8; ++i) Config().nHeadOffsetY[i] = 4;
  SetKind(2, 10);
  SetKind(6, 10);
  // Plain and close-nozzle paths: plane 2 has only kind-10 channels and keeps 0.
  for (int closeNozzle = 0; closeNozzle < 2; ++closeNozzle) {
    // Both settings of the option have to treat kind 10 alike, so the same table is expected from
    // each.
    Config().nCloseNozzleOption = closeNozzle;
    int max = 0, min = 0, shift = 0;
    Poc().POCCalculationVerOffset(&max, &min, &shift, 170);
    EXPECT_EQ(YOffsets(), (std::vector<int>{4, 4, 0, 4, 0, 0, 0, 0})) << closeNozzle;
  }
  Config().nCloseNozzleOption = 0;
  // On 16 channels slot 10 exists: only the colour mode with white ink of type 0 writes it.
  Machine(16);
  for (int i = 0; i < 16; ++i) Config().nHeadOffsetY[i] = 4;
  // Only channel 2 changes; channels 6, 10 and 14 still feed plane 2. Slot 10 can therefore be
  // written by channel 2 alone.
  SetKind(2, 10);
  struct Case {
    int byGroup, white, type, slot10, slot0;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 4},
      {1, 1, 0, 4, 92},  // colour planes sit wJobNozzles (88) below
      {1, 1, 1, 0, 4},
      {1, 0, 0, 0, 4},
  };
  for (const Case& k : cases) {
    Poc().bCloseNozzleByGroup = k.byGroup;
    // The value shows up in slot 0 of the white-ink case: 4 + 88 = 92, while slot 10 keeps its
    // plain 4.
    Poc().wJobNozzles = 88;
    Poc().bWhiteInkJob = k.white;
    Poc().stTaskParam.wWhiteInkType = static_cast<std::uint16_t>(k.type);
    int max = 0, min = 0, shift = 0;
    Poc().POCCalculationVerOffset(&max, &min, &shift, 0);
    EXPECT_EQ(YOffsets()[10], k.slot10) << k.byGroup << k.white << k.type;
    EXPECT_EQ(YOffsets()[0], k.slot0) << k.byGroup << k.white << k.type;
  }
}

// State carries over from call to call. The mirror flag flips on each one, 0 to 1 to 0 to 1, but
// the two heads' values are exchanged only when it turns to 1. Head 1's up value therefore runs 3,
// 3, 1 from a start of 1.
TEST_F(JobSetupTest, CylinderDirectionTwoAlternatesAndSwapsTheHeadMoves) {
  Config().nCloseNozzleOption = 1;
  Config().wCylinderYPrintDirection = 2;
  Poc().wYMirror = 0;
  Poc().wHead1DataMoveUpLine = 1;
  Poc().wHead1DataMoveDownLine = 2;
  Poc().wHead2DataMoveUpLine = 3;
  Poc().wHead2DataMoveDownLine = 4;
  const std::uint16_t expectedMirror[] = {1, 0, 1};
  const std::uint16_t expectedHead1Up[] = {3, 3, 1};
  for (int job = 0; job < 3; ++job) {
    int max = 0, min = 0, shift = 0;
    Poc().POCCalculationVerOffset(&max, &min, &shift, 170);
    EXPECT_EQ(Poc().wYMirror, expectedMirror[job]) << "job " << job;
    EXPECT_EQ(Poc().wHead1DataMoveUpLine, expectedHead1Up[job]) << "job " << job;
    // The sums 1 + 3 and 2 + 4 stay the same only if the values are truly exchanged; copying one
    // head over the other would change them.
    EXPECT_EQ(Poc().wHead1DataMoveUpLine + Poc().wHead2DataMoveUpLine, 4);
    EXPECT_EQ(Poc().wHead1DataMoveDownLine + Poc().wHead2DataMoveDownLine, 6);
  }
}

TEST_F(JobSetupTest, IndexesFromFilesAreBoundedByTheChannelCount) {
  // A parity of 40 in the merge counters, a data slot of 99 and a head index of 70 in the off-head
  // map: each channel is skipped, the rest computed.
  Config().nHeadOffsetY[1] = 6;
  // Channels 1 and 5 both feed plane 1, so with 6 on each the slot reads 6 whichever of them
  // writes last.
  Config().nHeadOffsetY[5] = 6;
  Poc().bDoubleHeadMerge = 1;
  Poc().nHeadRowMode = 2;
  // Changes the object's copy only, for this one call; it is put back below so that the second
  // call meets just its own bad indexes.
  Poc().pwColorParity[0] = 40;
  int max = 0, min = 0, shift = 0;
  // Nothing is compared after this call: the point is that it comes back without using the parity
  // as an index past the counters.
  Poc().POCCalculationVerOffset(&max, &min, &shift, 0);
  Poc().bDoubleHeadMerge = 0;
  Poc().nHeadRowMode = 0;
  Poc().pwColorParity[0] = 0;

  Poc().bWhiteInkJob = 1;
  SetKind(3, 8);
  Poc().pwColorParity[3] = 31;
  Config().wColorNumber = 90;  // pushes the white slot past the channels
  Poc().wWhiteChannelNum = 1;
  Poc().bEpson4HeadSelect = 1;
  // Machine doesn't allocate these two arrays, so they are made here with one entry for each of
  // the 8 channels.
  Poc().pnNozzleChannel = std::make_unique<std::int32_t[]>(8);
  Poc().pnCloseHeadVerOffset = std::make_unique<std::int32_t[]>(8);
  for (int i = 0; i < 8; ++i) Poc().pnNozzleChannel[i] = i;
  Poc().pnNozzleChannel[2] = 0x10046;  // low 16 bits 70
  max = min = 0;
  Poc().POCCalculationVerOffset(&max, &min, &shift, 0);
  // Slot 1 still gets its 6, which shows that a skipped channel doesn't end the loop for the
  // others.
  EXPECT_EQ(YOffsets()[1], 6);
  EXPECT_EQ(YOffsets()[2], 0);
  Poc().bEpson4HeadSelect = 0;
}

TEST_F(JobSetupTest, HorizontalLayoutOf24ChannelsDependsOnTheHeadType) {
  struct Case {
    int headType;
    std::vector<int> blockOf;  // distance index per channel
  };
  std::vector<int> sixes, eights;
  // Channel 7 shows the difference: it lies in block 1 when six channels share a distance and in
  // block 0 when eight do.
  for (int j = 0; j < 24; ++j) {
    sixes.push_back(j / 6);
    eights.push_back(j / 8);
  }
  const Case cases[] = {{259, sixes}, {257, eights}, {260, eights}};
  for (const Case& k : cases) {
    // The channel count changes the size of the tables, so each head type starts from freshly
    // allocated arrays.
    Machine(24, k.headType);
    Config().nHeadsDistance1 = 10;
    Config().nHeadsDistance2 = 20;
    Config().nHeadsDistance3 = 30;
    // The distances named Right end up in array 0 and the plain ones in array 1. The two sets
    // differ tenfold, so mixing them up would show.
    Config().nHeadsDistanceRight1 = 1;
    Config().nHeadsDistanceRight2 = 2;
    Config().nHeadsDistanceRight3 = 3;
    int a = 0, b = 0, ma = 0, mb = 0, w = 0;
    Poc().POCCalculationHorOffset(&a, &b, &ma, &mb, &w);
    std::vector<int> right, left;
    const int D[4] = {0, 10, 20, 30}, E[4] = {0, 1, 2, 3};
    for (int j = 0; j < 24; ++j) {
      // For head type 259, channel 7 is in block 1 and gets 10 x 2 = 20; for 257 it is in block 0
      // and gets 0.
      right.push_back(D[k.blockOf[static_cast<std::size_t>(j)]] * 2);  // 720 dpi on 720 grating: x 2
      left.push_back(E[k.blockOf[static_cast<std::size_t>(j)]] * 2);
    }
    EXPECT_EQ(XOffsets(1), right) << k.headType;
    EXPECT_EQ(XOffsets(0), left) << k.headType;
    // The last channel lies in the farthest block and so carries the widest offset: 30 x 2 = 60
    // with blocks of six, 20 x 2 = 40 with blocks of eight.
    EXPECT_EQ(w, right.back()) << k.headType;
  }
}

TEST_F(JobSetupTest, HorizontalOffsetsShiftNegativeDistancesAndNormalise) {
  Machine(16, 257);
  Config().nHeadsDistance1 = -3;  // group 2 left of group 1: everything moves right by 3
  for (int j = 0; j < 16; ++j) {
    // Only channel 0 is negative, so the shift it causes can be read off the other channels.
    Config().nHeadOffsetRightX[j] = j == 0 ? -10 : 0;
    Config().nHeadOffsetLeftX[j] = 5;
  }
  int a = 0, b = 0, ma = 0, mb = 0, w = 0;
  Poc().POCCalculationHorOffset(&a, &b, &ma, &mb, &w);
  // Array 1: channel 0 (-10 + 3) x 2 = -14, 1-7 (0 + 3) x 2 = 6, 8-15 (-3 + 3) x 2 = 0; lowered by -14.
  EXPECT_EQ(XOffsets(1)[0], 0);
  // Lowering by -14 means adding 14: 6 becomes 20, and the 0 of channels 8-15 becomes 14.
  EXPECT_EQ(XOffsets(1)[1], 20);
  EXPECT_EQ(XOffsets(1)[8], 14);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(mb, -14);  // minima are left as they were
  // Array 0 only positive: it is lowered only when no minimum is negative, so it stays at 10.
  EXPECT_EQ(XOffsets(0)[0], 10);
  EXPECT_EQ(a, 10);
  // The width matches the larger of the two maxima, 20 against 10.
  EXPECT_EQ(w, 20);
  int each[16] = {};
  Poc().nXPassCount = 2;
  SetKind(3, 10);
  // Preset to a value that no offset here takes, so an unchanged -1 proves that the kind-10
  // channel was left out.
  each[3] = -1;
  Poc().POCCountEachColorDataHorOffset(each);
  EXPECT_EQ(each[1], 10);
  EXPECT_EQ(each[3], -1);
}

// ----- POCInitPrintParam.

TEST_F(JobSetupTest, PassStructureFromResolutionAndPassMode) {
  // passModeAfter is the pass mode as the set-up leaves it in the task, since it may raise the one
  // requested.
  struct Case {
    int passMode, interlace, xPasses, band, passModeAfter;
  };
  // 720 dpi over 180 gives 4 interlace steps. Mode 8 then makes 8 / 4 = 2 X passes. Mode 2 can't
  // cover the 4 steps, so it is raised to 4 with a single X pass.
  const Case cases[] = {{8, 4, 2, 8, 8}, {2, 4, 1, 4, 4}};
  for (const Case& k : cases) {
    Machine();
    Config().stVersionManagerParam.wResolutionY = 180;
    TakeOver();
    Poc().stTaskParam.nPassMode = k.passMode;
    ASSERT_EQ(Poc().POCInitPrintParam(), 1);
    EXPECT_EQ(Poc().nYInterlaceCount, k.interlace);
    EXPECT_EQ(Poc().nXPassCount, k.xPasses);
    EXPECT_EQ(Poc().nBandPassCount, k.band);
    EXPECT_EQ(Poc().stTaskParam.nPassMode, k.passModeAfter);
  }
}

TEST_F(JobSetupTest, AccelerationBelow256PulsesIsRaised) {
  Config().dbXAcceDistance = 3.53;  // 100 pulses at 720 raster per inch and gear rate 1
  // Guards the arrangement: 3.53 x 720 / 25.4 is just over 100, clearly under the limit of 256.
  ASSERT_EQ(Poc().POCXMMtoPulse(3.53), 100);
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  // The raised value, about 9.03 mm, passes through a float before it is stored as a double.
  // Without the same cast here the exact comparison would fail in the last digits.
  const double expected = static_cast<float>(Poc().POCXPulsetoMM(256));
  EXPECT_EQ(Config().dbXAcceDistance, expected);
  EXPECT_EQ(Poc().dbJobXAcceDistance, expected);
  // The job before wrote its raised distance back into the configuration, so the value has to be
  // set afresh.
  Config().dbXAcceDistance = 10.0;  // 283 pulses: kept
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  EXPECT_EQ(Config().dbXAcceDistance, 10.0);
}

TEST_F(JobSetupTest, ValidNozzlesOfOneHeadGroup) {
  struct Case {
    // nozzles is twice the valid count. With 4 passes, 45 leaves a remainder of 1 and drops to 44,
    // giving 88 nozzles. The test against 45 is made on the lowered count, so the file's skips 7
    // and 9 stay. Otherwise the 180 - 90 spare nozzles are split into 45 on each side.
    int valid, passMode, nozzles, start, end, remainder;
  };
  // The file's skips are 7 and 9.
  const Case cases[] = {
      {44, 1, 88, 7, 9, 0},    // below 45 the file's skips stay
      {45, 1, 90, 45, 45, 0},  // 90 of 180 centred
      {45, 4, 88, 7, 9, 1},    // lowered to 44 with 4 passes per band
  };
  for (const Case& k : cases) {
    Machine();
    // One head group together with colour mode 1 is what makes the job come out with
    // bCloseNozzleByGroup set and use the valid-nozzle entry of the file.
    Config().wHeadGroupNums = 1;
    Config().nColorMode = 1;
    Config().stVersionManagerParam.wResolutionY = 720;  // one interlace step
    TakeOver();
    Poc().stTaskParam.nPassMode = k.passMode;
    WriteConfigFile("CNOFI.co", "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum = 1\nwOneHeadValidNozzle_0 = " +
                                    std::to_string(k.valid) +
                                    "\nwInvalidNozzlesOfTop_0 = 7\nwInvalidNozzlesOfBottom_0 = 9\n");
    ASSERT_EQ(Poc().POCInitPrintParam(), 1) << k.valid;
    EXPECT_EQ(Poc().bCloseNozzleByGroup, 1);
    EXPECT_EQ(Poc().wJobNozzles, k.nozzles) << k.valid << "/" << k.passMode;
    EXPECT_EQ(Poc().wCloseNozzleStart, k.start);
    EXPECT_EQ(Poc().wCloseNozzleEnd, k.end);
    EXPECT_EQ(Poc().wValidNozzleRemainder, k.remainder);
  }
}

TEST_F(JobSetupTest, FixedWidthOnlyUpToTheLimit) {
  Config().nHorizontalWidthLimit = 254;  // 7200 pixels at 720 dpi
  // The limit is inclusive: 7200 pixels are 10 inches, exactly 254 mm, and are accepted; one pixel
  // more gives 0, meaning no fixed width.
  for (const auto& [width, fixed] : {std::pair{7200u, 254}, std::pair{7201u, 0}}) {
    Poc().stPrnImageInfo.dwWidth = width;
    ASSERT_EQ(Poc().POCInitPrintParam(), 1);
    EXPECT_EQ(Poc().nRepeatWidthMM, fixed) << width;
  }
}

TEST_F(JobSetupTest, ColourBarFlashTankAndDecryptMode) {
  // A bar of 1 mm over 4 colours is 7 pixels per colour: widened to 8.
  Config().nColorBarPosition = 1;
  Config().nColorBarWidth = 1;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  EXPECT_EQ(Poc().nColorBarWidthPixels, 8);
  EXPECT_EQ(Poc().nColorBarSides, 1);
  // One side of 4 colours x 8 pixels, with no distance set. The total is built from the widened 8,
  // not the computed 7.
  EXPECT_EQ(Poc().nColorBarExtraWidth, 32);
  // No colours: no bar (nothing divided by 0).
  Poc().wColorChannelNum = 0;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  EXPECT_EQ(Poc().nColorBarSides, 0);
  EXPECT_EQ(Poc().nColorBarExtraWidth, 0);
  // Brings the colour count back to 4 from the configuration for the jobs that follow.
  TakeOver();

  Config().nColorBarPosition = 0;
  Config().bFlashTankMode = 1;
  Config().dwFCBStartPos = 600000;
  Config().dwFCBEdgeBegin = 60;
  Config().dwFCBEdgeEnd = 80;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  EXPECT_EQ(Poc().nFlashTankMode, 1);
  // The oversized start position is cut to 50 in the configuration itself, not just in the job's
  // copy.
  EXPECT_EQ(Config().dwFCBStartPos, 50u);
  EXPECT_LE(Poc().dbXStartPosition, 50.0);
  Config().bFlashTankMode = 0;

  Config().nDecryptMode = 3;
  Poc().stPrnImageInfo.dwWidth = 8000;  // the white interval fits the pass
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  EXPECT_EQ(Poc().nJobDecryptMode, 1);
}

TEST_F(JobSetupTest, PassTotalsAndCopies) {
  struct Case {
    int yDpi, passMode, xPasses, interlace, total;
  };
  // 180 nozzles of one head group at 180 dpi, 1000 job lines.
  const Case cases[] = {{720, 4, 1, 4, 9}, {360, 4, 2, 2, 15}};
  // The advance u is nozzles / band passes x interlace x X passes, and the total is ceil(lines x X
  // passes / u) - 1 + band passes. Both cases have u = 180. The first gives ceil(1000 / 180) - 1 +
  // 4 = 9, the second ceil(2000 / 180) - 1 + 4 = 15.
  for (const Case& k : cases) {
    Machine();
    Config().wHeadGroupNums = 1;
    Config().stVersionManagerParam.wResolutionY = 180;
    TakeOver();
    Poc().stPrnImageInfo.dwYDpi = static_cast<std::uint32_t>(k.yDpi);
    Poc().stPrnImageInfo.dwHeight = 1000;
    Poc().stTaskParam.nPassMode = k.passMode;
    ASSERT_EQ(Poc().POCInitPrintParam(), 1);
    EXPECT_EQ(Poc().nXPassCount, k.xPasses);
    EXPECT_EQ(Poc().nYInterlaceCount, k.interlace);
    EXPECT_EQ(Poc().dwJobLines, 1000);
    EXPECT_EQ(Poc().nTotalPasses, k.total);
  }
  // Three Y copies of 500 lines, 10 lines apart (10 lines = 10 / 720 inch).
  Machine();
  Poc().stTaskParam.nYPrintNum = 3;
  // The tiny addition keeps the spacing from falling just under 10 lines in floating point, where
  // cutting off the fraction would give 9.
  Poc().stTaskParam.dbYPrintSpace = 10.0 * 25.4 / 720 + 1e-9;
  for (int i = 0; i < 8; ++i) Config().nHeadOffsetY[i] = 0;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  // 3 x 500 lines plus two gaps of 10: the spacing lies between copies and isn't added after the
  // last one.
  EXPECT_EQ(Poc().dwCopyLines, 1520);
  EXPECT_EQ(Poc().nTileLines, 500);
  EXPECT_EQ(Poc().dwJobLines, 1520);  // no head-group lines with offsets 0
}

TEST_F(JobSetupTest, RefusedJobsPostTheirCode) {
  // arrange runs on a fresh machine with the optional features off and brings in the one condition
  // that must be refused; what names the case in a failure message.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"wNozzleDPI 0", [this] { Poc().wNozzleDPI = 0; }, pocerror::kYResolution},
      {"grating 1", [this] { Config().dwXGratingPrecision = 1; }, pocerror::kXResolution},
      {"wHeadsPerColor 0", [this] { Poc().wHeadsPerColor = 0; }, pocerror::kPlaneLayout},
      {"wBitsPerDot 0", [this] { Config().stVersionManagerParam.wBitsPerDot = 0; }, pocerror::kPlaneLayout},
      {"u <= 0", [this] { Poc().nNozzlesAdjustSum = 1000; }, pocerror::kPlaneLayout},
      {"u - T <= 0",
       [this] {
         // The default machine advances 360 / 4 x 2 x 2 = 360 lines, so a template 400 wide leaves
         // a negative rest.
         Config().bEdgeEclosionPrintEnable = 1;
         InstallRecorder()->width = 400;
       },
       pocerror::kPlaneLayout},
      {"q 0 in merge mode",
       [this] {
         Config().bEdgeEclosionPrintEnable = 1;
         Config().bFirstPassEclosionEnable = 1;
         InstallRecorder();
         Poc().bDoubleHeadMerge = 1;
         Poc().wNozzleDPI = 180;
         Poc().stPrnImageInfo.dwYDpi = 360;
       },
       pocerror::kPlaneLayout},
      {"no white-ink layers",
       [this] {
         Config().bWhiteInkEnable = 1;
         Poc().nWhiteLayerCount = 0;
       },
       pocerror::kPlaneLayout},
      {"repeat factor 0",
       [this] {
         Config().bWhiteInkEnable = 1;
         Config().wWhiteInkRepeatPrintMode = 1;
         Poc().nWhiteLayerCount = 0;
         // Adds a channel of kind 8 and one of kind 9, so that the job has white and varnish to
         // repeat, yet no layers to derive a repeat count from.
         SetKind(6, 8);
         SetKind(7, 9);
       },
       pocerror::kPlaneLayout},
      {"valid nozzles beyond half a row",
       [this] {
         // One group of 180 nozzles has 90 in each half, so the 100 valid nozzles written below
         // cannot fit.
         Config().wHeadGroupNums = 1;
         Config().nColorMode = 1;
         TakeOver();
         WriteConfigFile("CNOFI.co",
                         "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum = 1\nwOneHeadValidNozzle_0 = 100\n");
       },
       pocerror::kPlaneLayout},
      {"skips leaving no nozzle",
       [this] {
         // Option 1 goes with the entries ending in _1. Their skips, 100 + 80, use up all 180
         // nozzles of the row.
         Config().nCloseNozzleOption = 1;
         WriteConfigFile("CNOFI.co",
                         "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum = 2\nwInvalidNozzlesOfTop_1 = 100\n"
                         "wInvalidNozzlesOfBottom_1 = 80\n");
       },
       pocerror::kPlaneLayout},
      {"mask too large",
       [this] {
         Config().bEdgeEclosionPrintEnable = 1;
         auto* r = InstallRecorder();
         // 65536 x 65536 is 2 to the power of 32, more than the int byte count of the fill calls
         // can hold, so the product has to be checked in a wider type before anything is
         // allocated.
         r->width = r->height = 1 << 16;
       },
       pocerror::kRingMemory},
      {"adjust mask size negative",
       [this] {
         Poc().bNozzlesAdjust = 1;
         Poc().nNozzlesAdjustMode = 2;
         InstallRecorder()->adjustHeight = -1;
       },
       pocerror::kRingMemory},
  };
  for (const Case& k : cases) {
    Machine();
    // Machine leaves these switches alone, so without the reset a feature turned on by one case
    // would still be on in the next and could refuse the job for another reason.
    Config().bEdgeEclosionPrintEnable = Config().bFirstPassEclosionEnable = Config().bWhiteInkEnable = 0;
    Config().nCloseNozzleOption = Config().nColorMode = 0;
    Config().wWhiteInkRepeatPrintMode = 0;
    Poc().bNozzlesAdjust = Poc().nNozzlesAdjustSum = Poc().bDoubleHeadMerge = 0;
    k.arrange();
    // Fetches and drops any code left from before, so the one read after the job belongs to this
    // refusal.
    Poc().POCGetLastError();
    EXPECT_EQ(Poc().POCInitPrintParam(), 0) << k.what;
    EXPECT_EQ(Poc().POCGetLastError(), k.code) << k.what;
  }
}

// The order is part of the contract: Initialize comes first, the settings precede the size
// queries, sizes precede the fills that need buffers of that size, and Finish closes the sequence.
// The adjust masks follow the edge masks.
TEST_F(JobSetupTest, FeatheringLibraryGetsTheJobInOrder) {
  RecordingEclosion* r = InstallRecorder();
  Config().bEdgeEclosionPrintEnable = 1;
  Config().wEclosionDstPercent = 30;
  Poc().bNozzlesAdjust = 1;
  Poc().nNozzlesAdjustMode = 2;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  const std::vector<std::string> expected = {"Initialize",
                                             "SetFeatheringPercent 30",
                                             "SetPassCount 4",
                                             "SetHeadRowMode 0",
                                             "SetDoubleHeadMerge 0",
                                             "GetTemplateWidth",
                                             "GetTemplateParam",
                                             "GetTemplateHeight",
                                             "FillStartMask",
                                             "FillEndMask",
                                             "PrepareNozzleAdjustMasks",
                                             "GetAdjustTemplateWidth",
                                             "GetAdjustTemplateParam",
                                             "GetAdjustTemplateHeight",
                                             "FillAdjustMaskAbove",
                                             "FillAdjustMaskBelow",
                                             "Finish"};
  EXPECT_EQ(r->calls, expected);
  // Head type 257, 180 nozzles, 2 bits, 8 usable heads, 4 colours, 2 heads per colour, and 1 for
  // edge feathering.
  EXPECT_EQ(r->initArgs, (std::vector<int>{257, 180, 2, 8, 4, 2, 1}));
  // Two edge masks of 16 x 4 bytes and two adjust masks of 6 x 3.
  EXPECT_EQ(r->filledBytes, (std::vector<int>{64, 64, 18, 18}));
  EXPECT_EQ(Poc().nEclosionTemplateWidth, 16);
  EXPECT_EQ(Poc().nAdjustTemplateWidth, 6);
  EXPECT_EQ(Poc().nAdjustTemplateHeight, 3);
  // Index 17 is the last of the 18 bytes, so the fill reached the end of the buffer the object
  // keeps.
  EXPECT_EQ(Poc().pbyAdjustTemplate2[17], 0xA5);

  // Without edge feathering the library is initialised for the adjust masks alone.
  Config().bEdgeEclosionPrintEnable = 0;
  // The recorder adds to its list across jobs, so the first job's calls have to go before front()
  // can speak for the second.
  r->calls.clear();
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  // Fatal on purpose, because front() on an empty vector is undefined.
  ASSERT_FALSE(r->calls.empty());
  EXPECT_EQ(r->calls.front(), "Initialize");
  EXPECT_EQ(r->initArgs.back(), 0);
}

TEST_F(JobSetupTest, CalibrationLayoutsRunInSetUp) {
  Config().stVersionManagerParam.wHeadType = 259;
  Config().stVersionManagerParam.wResolutionY = 180;
  Config().nColorMode = 2;
  Config().nPrintSpecialPictureMode = 1;
  Config().nSpecialPrinterType = kDoubleFeedMachine;
  TakeOver();
  // Forgets calls made while the fixture was prepared, so the empty list checked below covers the
  // set-up alone.
  Poc().m_StubTrace.ClearCalls();
  // Starts from a different value, so the 2 expected at the end must come from the configuration.
  Poc().nJobColorMode = 0;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  EXPECT_TRUE(StubNames().empty());
  EXPECT_EQ(Poc().nJobColorMode, 2);  // a normal job takes the configured colour mode
}

// ----- Whole configurations, every value worked out by hand from the steps.

TEST_F(JobSetupTest, EightChannelsTwoBitsHead257) {
  __POC_PRINT_PARAM& c = Config();
  for (int i = 0; i < 8; ++i) {
    c.nHeadOffsetBaseY[i] = i < 4 ? 0 : 10;
    // Together with the base, channel 6 (plane 2) gets 10 + 3 = 13, which replaces the 3 of
    // channel 2 in slot 2.
    c.nHeadOffsetY[i] = i % 4 + 1;
    c.nHeadOffsetRightX[i] = 2 * i;
    // Channel 0 gives -4 x 2 = -8, so the whole of array 0 rises by 8: the zeros become 8, and
    // channel 7 becomes 6 x 2 + 8 = 20.
    c.nHeadOffsetLeftX[i] = i == 0 ? -4 : i == 7 ? 6 : 0;
  }
  c.dbXMarginWidth = 10;
  c.dbXMarginWidthOffset = 5;
  c.nColorBarPosition = 3;
  c.nColorBarWidth = 5;
  c.nColorBarDistance = 2;
  c.nJumpWhitePrintMode = 1;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  CCorvanePoc& p = Poc();
  // 720 / 360 = 2 interlace steps, 4 / 2 = 2 X passes.
  EXPECT_EQ(p.nYInterlaceCount, 2);
  EXPECT_EQ(p.nXPassCount, 2);
  EXPECT_EQ(p.nBandPassCount, 4);
  EXPECT_EQ(p.stTaskParam.nPassMode, 4);
  EXPECT_EQ(p.wJobNozzles, 180);
  EXPECT_EQ(p.nColorGroupNum, 4);  // 8 colour channels over 2 groups
  EXPECT_EQ(p.nChannelNum, 4);
  EXPECT_EQ(p.nChannelNumWhite5, 4);
  EXPECT_EQ(p.byXDpiDivisor, 1);
  EXPECT_EQ(p.dbJobXMargin, 10.0);
  // Each plane takes its second group's offset (10 + 1 .. 10 + 4); the last writer wins.
  EXPECT_EQ(YOffsets(), (std::vector<int>{11, 12, 13, 14, 0, 0, 0, 0}));
  EXPECT_EQ(p.nVerOffsetMax, 14);
  // X: (offset) x 720 / 360; array 0 lifted by its -8.
  EXPECT_EQ(XOffsets(1), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
  EXPECT_EQ(XOffsets(0), (std::vector<int>{0, 8, 8, 8, 8, 8, 8, 20}));
  EXPECT_EQ(p.nHorOffsetMaxA, 20);
  EXPECT_EQ(p.nHorOffsetMaxB, 28);
  // Bar: 5 mm = 141.7 px / 4 = 35 -> 32 per colour, 2 mm = 56 px; both sides: 2 x (128 + 56).
  EXPECT_EQ(p.nColorBarWidthPixels, 32);
  EXPECT_EQ(p.nColorBarDistancePixels, 56);
  EXPECT_EQ(p.nColorBarExtraWidth, 368);
  // 1000 + 28 + 368 = 1396, to a multiple of 8: 1400; 12 words of 180 x 2 bits per column x 8 slots.
  EXPECT_EQ(p.dwPrintWidth, 1400);
  EXPECT_EQ(p.dwPassDataBytes, 537600);
  EXPECT_EQ(p.nChannelsPerGroup, 4);
  EXPECT_DOUBLE_EQ(p.dbXStartPosition, 5.0);  // 5 + 10 - 10 acceleration
  EXPECT_EQ(p.nJumpWhiteMode, 1);
  EXPECT_EQ(p.nJobFirstJumpWhiteMode, 0);
  // 500 lines + 14 x 2 head-offset lines.
  EXPECT_EQ(p.dwJobLines, 528);
  // The tile and the copy keep the bare 500 image lines; only the job carries the 28 extra ones.
  // The pass total further down counts those 528 lines once per X pass, 528 x 2 = 1056.
  EXPECT_EQ(p.nTileLines, 500);
  EXPECT_EQ(p.dwCopyLines, 500);
  EXPECT_EQ(p.nPrintDirection, 2);
  EXPECT_EQ(p.bDirectionReverse, 1);
  // u = 360 / 4 x 2 x 2 = 360: ceil(1056 / 360) - 1 + 4.
  EXPECT_EQ(p.nTotalPasses, 6);
  EXPECT_EQ(p.nRepeatFactor, 1);
  EXPECT_EQ(p.nJobDecryptMode, 0);
  EXPECT_EQ(p.nFlashTankMode, 0);
}

TEST_F(JobSetupTest, DecryptModeJobLeavesTheMediaXOffsetsOut) {
  __POC_PRINT_PARAM& c = Config();
  for (int i = 0; i < 8; ++i) {
    // Were these included, channel 0 alone would start at 200 and the table below would not run
    // from 0 to 14.
    c.nHeadOffsetRightX[i] = 100;  // media: left out in decrypt mode 3
    c.nHeadOffsetBaseRightX[i] = i;
  }
  c.nDecryptMode = 3;
  c.stVersionManagerParam.wHeadType = 260;
  c.stVersionManagerParam.wHeadResolution = 600;
  Poc().stPrnImageInfo.dwWidth = 15000;
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  CCorvanePoc& p = Poc();
  // 8 channels on head 260 lay out the base offsets alone: (0..7) x 2.
  EXPECT_EQ(XOffsets(1), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(p.nHorOffsetMaxB, 14);
  // 15000 + 14 to a multiple of 8; the white interval of head 260 (14400) fits it: mode 3 is used as 1.
  EXPECT_EQ(p.dwPrintWidth, 15016);
  EXPECT_EQ(p.nJobDecryptMode, 1);
  // A column of 180 nozzles x 2 bits is 45 bytes, padded to 12 words or 48 bytes, then multiplied
  // by the width and the 8 slots.
  EXPECT_EQ(p.dwPassDataBytes, 48 * 15016 * 8);
}

TEST_F(JobSetupTest, WhiteInkWithRepeatedWhiteLayers) {
  __POC_PRINT_PARAM& c = Config();
  c.wHeadGroupNums = 1;
  // Needed after the change of wHeadGroupNums, because the job reads its own wHeadsPerColor.
  TakeOver();
  const int kinds[8] = {0, 1, 2, 3, 8, 9, 10, 10};
  for (int i = 0; i < 8; ++i) {
    SetKind(i, kinds[i]);
    // A different offset per channel shows which channel filled which slot: the white one brings 4
    // and the varnish one 5, while 6 and 7 belong to kind 10 and must not appear.
    c.nHeadOffsetY[i] = i;
  }
  c.bWhiteInkEnable = 1;
  Poc().stTaskParam.wWhiteInkRepeatCount = 3;
  Poc().stTaskParam.wVarnishInkRepeatCount = 2;
  // Three layers (white, colour, varnish) of white type 2, in the repeat form the counts select.
  WriteConfigFile(
      "WHIPC.wct",
      "[PARAMS_NUM]\nnColorNameCount = 6\n[WHITE_INK_MODE_NAME]\nnRepeatPrintCount[0] = 3\n"
      "nRepeatColorCount[0] = 1\nnWhiteType[0] = 2\n[REPEAT_WHITE_INK_COLOR_0]\nnColor[0][0] = 2\n"
      "nColor[1][0] = 1\nnColor[2][0] = 3\n");
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  CCorvanePoc& p = Poc();
  EXPECT_EQ(p.bWhiteInkJob, 1);
  // Machine cleared the task, so the 2 can only come from nWhiteType in the file.
  EXPECT_EQ(p.stTaskParam.wWhiteInkType, 2);
  EXPECT_EQ(p.nWhiteLayerCount, 3);
  EXPECT_EQ(p.wSpotGroup1Num, 1);
  EXPECT_EQ(p.nSpotGroup2Num, 1);
  EXPECT_EQ(p.wWhiteChannelNum, 1);
  EXPECT_EQ(p.nVarnishChannelNum, 1);
  // Four colours plus one white and one varnish channel; the two kind-10 channels are not counted.
  EXPECT_EQ(p.nChannelNum, 6);
  EXPECT_EQ(p.nChannelNumWhite5, 6);
  EXPECT_EQ(p.bWhiteChannelFirst, 1);
  // White after the colour planes, varnish after white; kind 10 keeps its kind.
  EXPECT_EQ(std::vector<int>(p.pChannelDataSlot.get(), p.pChannelDataSlot.get() + 8),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 10, 10}));
  EXPECT_EQ(YOffsets(), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 0}));
  EXPECT_EQ(p.dwJobLines, 510);  // 500 + 5 x 2
  EXPECT_EQ(p.bDirectionReverse, 1);
  // u = 180 / 4 x 2 x 2 = 180: ceil(1020 / 180) - 1 + 4 = 9 passes; white repeats 3 - 2 + 3 = 4 times.
  EXPECT_EQ(p.nWhiteRepeat, 4);
  EXPECT_EQ(p.nVarnishRepeat, 2);
  EXPECT_EQ(p.nColorRepeat, 1);
  EXPECT_EQ(p.wJobWhiteRepeatPrintMode, 0);
  // Equals the largest of the three repeats, 4 for white, 2 for varnish and 1 for colour, and
  // multiplies the 9 passes to 36.
  EXPECT_EQ(p.nRepeatFactor, 4);
  EXPECT_EQ(p.nTotalPasses, 36);
  // 48 bytes per column x 1000 columns x 8 slots. The slots of the kind-10 channels are included.
  EXPECT_EQ(p.dwPassDataBytes, 384000);
}

TEST_F(JobSetupTest, RotaryMachinePrintingByTurningTheObject) {
  __POC_PRINT_PARAM& c = Config();
  c.nSpecialPrinterType = kRotaryMachine;
  // With 1000 pulses the distance is well over the minimum of 256, so the set-up leaves it
  // unchanged.
  c.dbXMotorMMRate = 100;  // 10 mm of acceleration are 1000 pulses
  c.stSignalPrintParam17.dbObjectDiameter = 50;
  c.stSignalPrintParam17.nVerSeamlessEclosionMode = 1;  // wrap-around wider than the print: off
  c.stSignalPrintParam17.nVerSeamlessEclosionColumns = 100;
  c.nJumpWhitePrintMode = 1;
  Poc().bRotatePrint = 1;
  Poc().m_StubTrace.ClearCalls();
  ASSERT_EQ(Poc().POCInitPrintParam(), 1);
  CCorvanePoc& p = Poc();
  // The layer row of a job without white ink: colour only.
  EXPECT_EQ(p.m_bRowColorLayer.load(), 1);
  EXPECT_EQ(p.m_bRowWhiteLayer.load(), 0);
  EXPECT_EQ(p.m_nRowFirstLayer.load(), 2);
  EXPECT_EQ(p.wJobWhiteRepeatPrintMode, 1);  // set by the layer record of a normal print
  // Circumference 720 x 50 x 3.141592 / 25.4 = 4452 pixels, P - 100 is not below the width 1000.
  EXPECT_EQ(p.bConeExtra, 0);
  EXPECT_EQ(p.nConeExtraPixels, 0);
  EXPECT_EQ(p.dwPrintWidth, 1000);
  // 4452 lowered to a multiple of 4 x 2 = 4448, per X pass 2224; data width to the unit: 2560.
  EXPECT_EQ(p.dwRotateWidth, 2224u);
  EXPECT_EQ(p.dwRotateDataWidth, 2560u);
  // Here the column counts its bare 180 x 2 / 8 = 45 bytes, without the padding to 48 used when
  // the carriage moves across the print.
  EXPECT_EQ(p.dwPassDataBytes, 45 * 2560 * 8);
  EXPECT_EQ(p.dbXStartPosition, 0.0);
  // Turning the object overrides what was configured: the jump-white mode set to 1 above comes out
  // as 0, and the direction mode 2 from Machine comes out as 1.
  EXPECT_EQ(p.nJumpWhiteMode, 0);
  EXPECT_EQ(p.nPrintDirection, 1);
  EXPECT_EQ(p.bDirectionReverse, 1);
  EXPECT_EQ(p.dwJobLines, 500);
  // u = 360 / 4 x 2 x 2 = 360: ceil(1000 / 360) - 1 + 4.
  EXPECT_EQ(p.nTotalPasses, 6);
  EXPECT_EQ(p.nRepeatFactor, 1);
  // One turned width of 2224 for each of the 6 passes; the padded data width plays no part in the
  // distance.
  EXPECT_EQ(p.dwRotateTotalWidth, 2224u * 6);
}

}  // namespace
