// The job threads' decisions as tables: the block-to-pass rule of white-ink layers, blank and skip,
// the inks of a record, the cropped positions of horizontal skip-blank and the joined runs of a
// deferred record, the data wait of a job still arriving, and the board write's sum and counters.
#include "drive/job/job_thread_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drive/printer_codes.h"

namespace {

namespace job = corvane::job;

// ----- The block rule.

// A layer run's plan: a colour step, a white step of 3 blocks, a varnish step of 2, a colour step.
const std::vector<std::int32_t> kColour = {0, 1, 0, 0, 0, 0}, kWhite = {0, 0, 1, 0, 0, 0},
                                kVarnish = {0, 0, 0, 0, 0, 1};
const std::vector<std::vector<std::int32_t>> kPlan = {kColour,  kWhite,   kWhite, kWhite,
                                                      kVarnish, kVarnish, kColour};

job::BlockRuleJob Rule(int mode, int w, int c, int runs, bool white = true, bool varnish = true) {
  job::BlockRuleJob j;
  j.layers.whiteOn = 1;
  j.layers.repeatMode = mode;
  j.layers.whiteRepeat = w;
  j.layers.varnishRepeat = c;
  j.layers.layerRuns = runs;
  j.whitePresent = white;
  j.varnishPresent = varnish;
  j.plan = &kPlan;
  return j;
}

TEST(JobThreadRules, TheBlockRuleCompletesPassesByModeAndStep) {
  struct Row {
    const char* what;
    job::BlockRuleJob j;
    job::BlockCounters b;
    bool completes;
  };
  const Row rows[] = {
      {"no layering", Rule(0, 3, 3, 1), {5, 0, 0}, true},
      {"mode 1, one run, nothing repeated", Rule(1, 0, 0, 1), {0, 0, 0}, true},
      {"mode 1, one run, white s < w - 1", Rule(1, 3, 0, 1, true, false), {1, 0, 0}, false},
      {"mode 1, one run, white s = w - 1", Rule(1, 3, 0, 1, true, false), {2, 0, 0}, true},
      {"mode 1, one run, varnish c = 0 completes any block", Rule(1, 3, 0, 1), {0, 0, 0}, true},
      {"mode 1, one run, varnish c = 1 without white", Rule(1, 0, 1, 1, false, true), {0, 0, 0}, true},
      {"mode 1, one run, varnish c = 1 with white", Rule(1, 2, 1, 1, false, true), {0, 0, 0}, false},
      {"mode 1, runs, single-block steps", Rule(1, 1, 1, 3), {0, 0, 4}, true},
      {"mode 1, runs, white step k < w - 1", Rule(1, 3, 2, 3), {0, 1, 1}, false},
      {"mode 1, runs, white step k = w - 1", Rule(1, 3, 2, 3), {0, 1, 2}, true},
      {"mode 1, runs, varnish step k < c - 1", Rule(1, 3, 2, 3), {0, 4, 0}, false},
      {"mode 1, runs, varnish step k = c - 1", Rule(1, 3, 2, 3), {0, 4, 1}, true},
      {"mode 1, runs, colour step", Rule(1, 3, 2, 3), {0, 0, 0}, true},
      {"mode 1, runs, outside the plan", Rule(1, 3, 2, 3), {0, 9, 0}, true},
      {"mode 2", Rule(2, 4, 1, 1), {2, 0, 0}, false},
      {"mode 2, last block", Rule(2, 4, 1, 1), {3, 0, 0}, true},
  };
  for (const Row& r : rows) EXPECT_EQ(job::BlockCompletesPass(r.j, r.b), r.completes) << r.what;
}

TEST(JobThreadRules, CountersRunToTheCompletingBlockAndStartOver) {
  // Mode 2 with 3 blocks per pass: s runs 0, 1, 2 and completes on the third.
  job::BlockRuleJob two = Rule(2, 3, 1, 1);
  job::BlockCounters b;
  std::vector<bool> completed;
  for (int i = 0; i < 6; ++i) completed.push_back(job::AdvanceBlock(two, b));
  EXPECT_EQ(completed, (std::vector<bool>{false, false, true, false, false, true}));
  EXPECT_EQ(b.subBlock, 0);
  // Mode 1 with runs: the step index runs over the white step at plan index 1, the ink choice follows
  // the plan position, and the media holds only within the white step.
  job::BlockRuleJob one = Rule(1, 3, 2, 3);
  job::BlockCounters p{0, 1, 0};
  EXPECT_EQ(job::ReadColorPrintCount(one, p), 1);
  EXPECT_FALSE(job::BlockAdvancesMedia(one, p));
  EXPECT_FALSE(job::AdvanceBlock(one, p));
  EXPECT_EQ(p.stepIndex, 1);
  EXPECT_EQ(job::ReadColorPrintCount(one, p), 2);  // the plan entry i + k
  EXPECT_FALSE(job::BlockAdvancesMedia(one, p));
  EXPECT_FALSE(job::AdvanceBlock(one, p));
  EXPECT_TRUE(job::BlockAdvancesMedia(one, p));  // the white step's last block
  EXPECT_TRUE(job::AdvanceBlock(one, p));
  EXPECT_EQ(p.stepIndex, 0);
  // Without plan steps the sub-block is the ink choice.
  EXPECT_EQ(job::ReadColorPrintCount(two, {2, 7, 5}), 2);
}

TEST(JobThreadRules, TheNextLayerRunStepsOverTheRepeatedBlocks) {
  const job::BlockRuleJob j = Rule(1, 3, 1, 3);
  EXPECT_EQ(job::NextLayerPlanIndex(j, 0), 1);   // colour step
  EXPECT_EQ(job::NextLayerPlanIndex(j, 1), 4);   // white step: w = 3
  EXPECT_EQ(job::NextLayerPlanIndex(j, 4), 6);   // varnish step: c = 1 counts as 2
  EXPECT_EQ(job::NextLayerPlanIndex(j, 9), 10);  // outside the plan: one step
}

// ----- Read and process decisions.

TEST(JobThreadRules, BlankAndSkipFollowTheReadFlagTheLeadingStateAndTheScan) {
  struct Row {
    bool readBlank, leading;
    int mode;
    bool scan, previousSkip, forced;
    bool needsScan, blank, skip;
  };
  const Row rows[] = {
      {true, true, 0, false, false, false, false, true, true},
      {true, false, 2, false, false, false, false, true, false},  // skip keeps its value
      {true, false, 2, false, true, false, false, true, true},
      {false, false, 0, true, true, false, false, false, true},  // no skip-blank, no leading skip
      {false, true, 0, true, false, false, true, true, true},
      {false, false, 1, false, true, false, true, false, false},
      {false, false, 1, false, false, true, true, true, false},  // the resume forces blank
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.readBlank << r.leading << r.mode << r.scan << r.previousSkip);
    EXPECT_EQ(job::JumpWhiteNeedsScan(r.readBlank, r.leading, r.mode), r.needsScan);
    const job::JumpWhite j =
        job::CalculateJumpWhite(r.readBlank, r.leading, r.mode, r.scan, r.previousSkip, r.forced);
    EXPECT_EQ(j.blank, r.blank);
    EXPECT_EQ(j.skip, r.skip);
  }
}

TEST(JobThreadRules, AResumedJobSkipsThePassesBelowItsResumePass) {
  job::ResumeState r{true, 5, false, false};
  EXPECT_FALSE(job::IsCurProcessData(r, 4));
  EXPECT_TRUE(job::IsCurProcessData(r, 5));
  EXPECT_FALSE(job::ResumeForcesBlank(r, 0));
  r.yMarginShown = r.yMarginJob = true;  // the Y margin: read, but blank
  EXPECT_TRUE(job::IsCurProcessData(r, 0));
  EXPECT_TRUE(job::ResumeForcesBlank(r, 4));
  EXPECT_TRUE(job::IsCurProcessData({false, 5, false, false}, 0));
}

TEST(JobThreadRules, TheRecordsInksAndMovesFollowTheirRules) {
  // colour, white, varnish -> nPrintColor; the later rule wins.
  EXPECT_EQ(job::CurPrintColor(false, false, false), 3);
  EXPECT_EQ(job::CurPrintColor(false, true, false), 1);
  EXPECT_EQ(job::CurPrintColor(false, false, true), 2);
  EXPECT_EQ(job::CurPrintColor(true, false, true), 3);
  EXPECT_EQ(job::CurPrintColor(true, true, false), 1);
  // 180 nozzles x 2 groups, white repeat 2: 25.4 / 360 / 2 mm; a zero divisor gives no move.
  EXPECT_DOUBLE_EQ(job::HeldMoveMM(180, 2, 2), 25.4 / 360 / 2);
  EXPECT_EQ(job::HeldMoveMM(180, 0, 2), 0);
  EXPECT_EQ(job::HeldMoveMM(0, 2, 2), 0);
  EXPECT_EQ(job::HeldMoveMM(180, 2, 0), 0);
  // 2 bits x 180 nozzles: 12 words of column; x 8 channels x 1000 columns, up to 0x200 or 0x4000.
  EXPECT_EQ(job::NormalDataLength(2, 180, 8, 1000, 0), 384000u);
  EXPECT_EQ(job::NormalDataLength(2, 180, 8, 1001, 0), (384384u + 0x1FF) / 0x200 * 0x200);
  EXPECT_EQ(job::NormalDataLength(2, 180, 8, 1001, 1), (384384u + 0x3FFF) / 0x4000 * 0x4000);
  // Both directions toggle, except a blank incomplete block without layering.
  EXPECT_TRUE(job::TogglesDirection(2, false, true, 0));
  EXPECT_FALSE(job::TogglesDirection(2, true, false, 0));
  EXPECT_TRUE(job::TogglesDirection(2, true, false, 1));
  EXPECT_FALSE(job::TogglesDirection(1, false, true, 0));
}

// The crop table: origin side, direction flag and flash-tank mode give the printed columns, the data
// start and the stretch (left blank 10, right blank 30 of 200 columns).
TEST(JobThreadRules, CroppedPositionsFollowTheOriginSideTheDirectionAndTheFlashTank) {
  job::CropInput base;
  base.left = 10;
  base.right = 30;
  base.width = 200;
  base.start1 = 1000;
  base.start0 = 5000;
  base.offset = 7;
  base.opticLeft = 40;
  base.opticRight = 120;
  base.mmLeft = 1;
  base.mmRight = 3;
  base.xStartMM = 100;
  base.printWidthMM = 50;
  base.fcbStartPos = 20;
  base.fcbEdgeBegin = 25;
  struct Row {
    int origin, direction, flash;
    std::uint32_t first, last;
    std::int64_t start;
    double originMM, endMM;
  };
  const Row rows[] = {
      {1, 1, 1, 10, 172, 1000 + 7 + 40, 20 + 1, 25 + 50 - 3},
      {1, 1, 0, 10, 172, 1000 + 7 + 40, 100 + 1, 100 + 50 - 3},
      {1, 0, 1, 10, 172, 5000 + 7 - 40, 20 + 3, 25 + 50 - 1},
      {1, 0, 0, 10, 172, 5000 + 7 - 40, 100 + 3, 100 + 50 - 1},
      {0, 1, 1, 30, 192, 1000 + 7 + 120, 100 + 3, 100 + 50 - 1},
      {0, 0, 0, 30, 192, 5000 + 7 - 120, 100 + 1, 100 + 50 - 3},
      {2, 0, 0, 30, 192, 5000 + 7 - 120, 100 + 1, 100 + 50 - 3},  // another side counts as 0
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "origin " << r.origin << " direction " << r.direction << " flash " << r.flash);
    job::CropInput in = base;
    in.originPos = r.origin;
    in.direction = r.direction;
    in.flashTankMode = r.flash;
    const job::Crop c = job::CroppedPositions(in);
    EXPECT_EQ(c.firstColumn, r.first);
    EXPECT_EQ(c.lastColumn, r.last);  // rounded up to 4
    EXPECT_EQ(c.dataStart, r.start);
    EXPECT_DOUBLE_EQ(c.originMM, r.originMM);
    EXPECT_DOUBLE_EQ(c.endMM, r.endMM);
  }
  EXPECT_TRUE(job::CropLeavesNothing(100, 100, 200));
  EXPECT_FALSE(job::CropLeavesNothing(100, 99, 200));
}

TEST(JobThreadRules, ADeferredRecordJoinsTheNextPassesStretch) {
  __PARAMS_PASS_INFO d;
  d.nPrintOriginPulse = d.nRunOriginPulse = 100;
  d.nPrintEndPulse = d.nRunEndPulse = 900;
  // Both directions: a forward record and the pass take the farther end, a return one the nearer origin.
  d.wDirection = 1;
  std::int32_t origin = 50, end = 1200;
  job::MergeDeferred(d, origin, end, 2, 0);
  EXPECT_EQ(d.nPrintEndPulse, 1200);
  EXPECT_EQ(end, 1200);
  d.wDirection = 0;
  origin = 50;
  end = 800;
  job::MergeDeferred(d, origin, end, 2, 1);
  EXPECT_EQ(d.nPrintOriginPulse, 50);
  EXPECT_EQ(end, 800);
  // One direction: the deferred run reaches the pass's start.
  __PARAMS_PASS_INFO e = d;
  origin = 300;
  end = 700;
  job::MergeDeferred(e, origin, end, 1, 1);
  EXPECT_EQ(e.nRunOriginPulse, 300);
  job::MergeDeferred(e, origin, end, 1, 0);
  EXPECT_EQ(e.nRunEndPulse, 700);
  EXPECT_EQ(e.nPrintOriginPulse, d.nPrintOriginPulse);
}

// ----- The data wait.

TEST(JobThreadRules, TheDataWaitNeedsTheNextPassesLinesAndDeletesUsedSections) {
  job::DataWait w;
  w.imageLines = 1000;
  w.lineBytes = 4 * 256;
  w.headerSize = 64;
  w.interleave = 2;
  w.passMode = 4;
  w.stepLines = 45;
  w.readLine = 90;
  w.sectionLines = 100;
  w.printTop = 3;
  EXPECT_FALSE(job::FileComplete(w, 1000 * 1024 - 1));
  EXPECT_TRUE(job::FileComplete(w, 1000 * 1024));
  // (2 x (5 x 45 + 90 + 100) + 3) x B + B + 64
  EXPECT_EQ(job::BytesNeeded(w), (2 * (5 * 45 + 90 + 100) + 3) * 1024 + 1024 + 64);
  // (read line - 2 x (step + feathering / pass mode)) x interleave - largest offset
  EXPECT_EQ(job::DeleteSectionsLine(400, 45, 20, 4, 2, 30), (400 - 2 * (45 + 5)) * 2 - 30);
  EXPECT_EQ(job::DeleteSectionsLine(400, 45, 20, 0, 1, 0), 400 - 90);
  EXPECT_EQ(job::HeaderSizeOfKind(1), 64u);
  EXPECT_EQ(job::HeaderSizeOfKind(2), 48u);
  EXPECT_EQ(job::HeaderSizeOfKind(4), 48u);
  EXPECT_EQ(job::HeaderSizeOfKind(3), 84u);
}

TEST(JobThreadRules, APassIsBlankOnlyWhenEveryPartIs) {
  const int one[4] = {1, 0, 0, 0}, twoHalf[4] = {1, 0, 1, 1}, two[4] = {1, 1, 0, 0}, four[4] = {1, 1, 1, 1},
            fourHalf[4] = {1, 1, 1, 0};
  EXPECT_TRUE(job::PassBlank(1, one));
  EXPECT_FALSE(job::PassBlank(2, twoHalf));
  EXPECT_TRUE(job::PassBlank(2, two));
  EXPECT_TRUE(job::PassBlank(4, four));
  EXPECT_FALSE(job::PassBlank(4, fourHalf));
}

TEST(JobThreadRules, TheFirstCycleOfABandKeepsTheReadLine) {
  job::CycleInput c;
  c.passDivisor = 4;
  c.interleave = 1;
  c.delivered = 3;
  EXPECT_TRUE(job::InFirstCycle(c));
  c.delivered = 4;
  EXPECT_FALSE(job::InFirstCycle(c));
  // With white ink the cycle restarts with each layer run: 12 passes in 2 runs.
  c.whiteOn = true;
  c.totalPasses = 12;
  c.layerRuns = 2;
  c.passMode = 4;
  c.delivered = 9;  // the third pass of the second run
  EXPECT_TRUE(job::InFirstCycle(c));
  c.delivered = 11;
  EXPECT_FALSE(job::InFirstCycle(c));
}

// ----- The board write.

TEST(JobThreadRules, TheSumZeroPadsTheLastWordAndAddsUpInPieces) {
  std::vector<std::uint8_t> block(1030);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::uint32_t want = 0;
  for (std::size_t i = 0; i + 4 <= 1028; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, &block[i], 4);
    want += w;
  }
  want += std::uint32_t{block[1028]} | std::uint32_t{block[1029]} << 8;
  EXPECT_EQ(job::BlockWordSum(block.data(), block.size()), want);
  // The bytes after the block do not count.
  std::vector<std::uint8_t> longer = block;
  longer.resize(1032, 0xFF);
  EXPECT_EQ(job::BlockWordSum(longer.data(), 1030), want);
  // Pieces of whole words add up to the whole.
  std::uint32_t pieces = job::AddWordSum(0, block.data(), 512);
  pieces = job::AddWordSum(pieces, block.data() + 512, 516);
  pieces = job::AddWordSum(pieces, block.data() + 1028, 2);
  EXPECT_EQ(pieces, want);
  // The 32-bit sum wraps.
  const std::vector<std::uint8_t> ones(64, 0xFF);
  EXPECT_EQ(job::BlockWordSum(ones.data(), ones.size()), 0xFFFFFFF0u);
}

TEST(JobThreadRules, OnlyFiveFailuresOfAKindInARowPostTheirCode) {
  job::WriteCounters c;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(job::CountAttempt(c, false, true, true));
  EXPECT_EQ(job::WriteFailureCode(c), 0u);
  EXPECT_TRUE(job::CountAttempt(c, true, true, true));  // a success resets every counter
  EXPECT_EQ(c.transferFailures, 0u);
  for (int i = 0; i < 5; ++i) job::CountAttempt(c, false, true, true);
  EXPECT_EQ(job::WriteFailureCode(c), pocerror::kDataTransfer);
  job::WriteCounters length, sum, mixed;
  for (int i = 0; i < 5; ++i) {
    job::CountAttempt(length, true, false, true);
    job::CountAttempt(sum, true, true, false);
    job::CountAttempt(mixed, true, i % 2 == 0, i % 2 == 1);
  }
  EXPECT_EQ(job::WriteFailureCode(length), pocerror::kReadBackLength);
  EXPECT_EQ(job::WriteFailureCode(sum), pocerror::kReadBackSum);
  EXPECT_EQ(job::WriteFailureCode(mixed), 0u);
}

TEST(JobThreadRules, BeforeTheFirstPrintBlocksNearTheRingEndWait) {
  const std::uint64_t ring = 128ull << 20;
  EXPECT_TRUE(job::HoldsBack(false, ring - job::kHoldBackBytes - 100, 100, ring));
  EXPECT_FALSE(job::HoldsBack(false, ring - job::kHoldBackBytes - 101, 100, ring));
  EXPECT_FALSE(job::HoldsBack(true, ring - 100, 100, ring));
}

}  // namespace
