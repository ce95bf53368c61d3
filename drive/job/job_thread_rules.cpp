// The job threads' decisions (job_thread_rules.h).
#include "drive/job/job_thread_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dataproc/board_ring_address.h"
#include "drive/job/pass_geometry.h"
#include "drive/printer_codes.h"

namespace corvane::job {

namespace {

// Millimetres to the inch, for the move HeldMoveMM works out.
constexpr double kInch = 25.4;

// Bytes of one column of nozzles in one channel, padded to whole 32-bit words. For 100 nozzles of
// 1 bit, (100 + 31) / 32 = 4 words, or 16 bytes. Negative counts are taken as 0.
std::uint64_t NozzleColumnBytes(int dotBits, int nozzles) {
  const std::uint64_t bits = static_cast<std::uint64_t>(std::max(dotBits, 0)) * std::max(nozzles, 0);
  return (bits + 31) / 32 * 4;
}

}  // namespace

// ----- Layers.

const std::vector<std::int32_t>* PlanEntryAt(const std::vector<std::vector<std::int32_t>>* plan,
                                             std::int64_t index) {
  if (plan == nullptr || index < 0 || index >= static_cast<std::int64_t>(plan->size())) return nullptr;
  return &(*plan)[static_cast<std::size_t>(index)];
}

// A missing or short entry reads as a flag that is not set, so callers need no check of their own.
bool PlanFlag(const std::vector<std::int32_t>* entry, std::size_t flag) {
  return entry != nullptr && flag < entry->size() && (*entry)[flag] != 0;
}

bool IsWhiteStep(const std::vector<std::int32_t>* e) { return PlanFlag(e, 2) || PlanFlag(e, 4); }
bool IsVarnishStep(const std::vector<std::int32_t>* e) { return PlanFlag(e, 3) || PlanFlag(e, 5); }

bool SingleBlockSteps(const LayerValues& v) {
  const int w = v.whiteRepeat, c = v.varnishRepeat;
  return (w == 1 && c == 0) || (w == 1 && c == 1) || (w == 0 && c == 1);
}

bool PlanStepped(const LayerValues& v) {
  return v.repeatMode == 1 && v.layerRuns != 1 && !SingleBlockSteps(v);
}

// Block and step numbers start at 0, so the last of w blocks is w - 1. The rule changes nothing,
// and all three block counters' users must see the same result for the same numbers.
bool BlockCompletesPass(const BlockRuleJob& j, const BlockCounters& b) {
  const LayerValues& v = j.layers;
  const int w = v.whiteRepeat, c = v.varnishRepeat, s = b.subBlock, k = b.stepIndex;
  if (v.repeatMode == 1 && v.layerRuns == 1) {
    if (w == 0 && c == 0) return true;
    if (j.whitePresent && s >= w - 1) return true;
    // With c at 1 the test s >= c - 1 would hold for the very first block and end the pass before
    // the white repeats are done. A single varnish block therefore completes the pass only when
    // there is no white. With w = 3 and c = 1, blocks 0 and 1 go on and block 2 completes.
    return j.varnishPresent && ((s >= c - 1 && c != 1) || (c == 1 && w == 0));
  }
  if (v.repeatMode == 1) {
    if (SingleBlockSteps(v)) return true;
    // The step index is an offset from the layer run's first step: plan index 3 and step 1 look at
    // entry 4. The sum is made in 64 bits so that it cannot overflow.
    const std::vector<std::int32_t>* e = PlanEntryAt(j.plan, std::int64_t{b.planIndex} + k);
    if (IsWhiteStep(e)) return k >= w - 1;
    if (IsVarnishStep(e)) return k >= c - 1;
    // A step that is neither white nor varnish, or lies outside the plan, takes a single block.
    return true;
  }
  if (v.repeatMode == 2) return s >= w - 1;
  return true;
}

// The rule is asked before any counter moves, so the answer is about the block just done. The plan
// index is not touched here; NextLayerPlanIndex works out where the next run starts.
bool AdvanceBlock(const BlockRuleJob& j, BlockCounters& b) {
  const bool complete = BlockCompletesPass(j, b);
  const bool stepped = PlanStepped(j.layers);
  if (complete) {
    (stepped ? b.stepIndex : b.subBlock) = 0;
  } else if (stepped) {
    ++b.stepIndex;
  } else if (j.layers.repeatMode == 1 || j.layers.repeatMode == 2) {
    ++b.subBlock;
  }
  return complete;
}

int ReadColorPrintCount(const BlockRuleJob& j, const BlockCounters& b) {
  return PlanStepped(j.layers) ? b.planIndex + b.stepIndex : b.subBlock;
}

// From index 1, a white step with repeat 3 leads to 4, and one with repeat 1 still leads to 3
// because of the minimum of 2. White is tested first, so it decides for an entry that carries both
// kinds of flag.
int NextLayerPlanIndex(const BlockRuleJob& j, int planIndex) {
  const std::vector<std::int32_t>* e = PlanEntryAt(j.plan, planIndex);
  if (IsWhiteStep(e)) return planIndex + std::max(j.layers.whiteRepeat, 2);
  if (IsVarnishStep(e)) return planIndex + std::max(j.layers.varnishRepeat, 2);
  return planIndex + 1;
}

// In a stepped plan this differs from completing the pass: each varnish block advances the media,
// even one before the last of its step.
bool BlockAdvancesMedia(const BlockRuleJob& j, const BlockCounters& b) {
  if (PlanStepped(j.layers)) {
    // Only a white step's blocks before its last hold the media.
    const std::vector<std::int32_t>* e = PlanEntryAt(j.plan, std::int64_t{b.planIndex} + b.stepIndex);
    return !(IsWhiteStep(e) && b.stepIndex < j.layers.whiteRepeat - 1);
  }
  return BlockCompletesPass(j, b);
}

// ----- Read and process decisions.

bool IsCurProcessData(const ResumeState& r, std::int64_t consumed) {
  // Below the resume pass exactly one of two things happens: with the Y margin off the pass is
  // left out here, with it on the pass is processed and ResumeForcesBlank blanks it.
  return !(r.resume && consumed <= r.resumePass - 1 && !(r.yMarginShown && r.yMarginJob));
}

bool ResumeForcesBlank(const ResumeState& r, std::int64_t consumed) {
  return r.resume && consumed <= r.resumePass - 1 && r.yMarginShown && r.yMarginJob;
}

std::int64_t ResumedPassesPrinted(const ResumeState& r) {
  return r.resume && !(r.yMarginShown && r.yMarginJob) ? std::max<std::int64_t>(r.resumePass, 0) : 0;
}

bool JumpWhiteNeedsScan(bool readBlank, bool leading, int mode) {
  return !readBlank && !(!leading && mode == 0);
}

// Outside the leading stretch a blank pass from the read side keeps the skip state it found;
// inside, it is skipped.
JumpWhite CalculateJumpWhite(bool readBlank, bool leading, int mode, bool scan, bool previousSkip,
                             bool resumeForcedBlank) {
  JumpWhite r;
  if (readBlank) {
    r.blank = true;
    r.skip = leading ? true : previousSkip;
  } else if (!leading && mode == 0) {
    r.blank = false;
    r.skip = previousSkip;
  } else {
    r.blank = r.skip = scan;
  }
  // Only the blank flag is forced. A resumed pass with real data thus becomes blank without being
  // skipped.
  if (resumeForcedBlank) r.blank = true;
  return r;
}

std::uint32_t SlotRowBytes(std::uint32_t outPixels, int dotBits, std::uint32_t barRowBytes) {
  return std::max(PaddedRowBytes(outPixels, static_cast<std::uint64_t>(std::max(dotBits, 0))), barRowBytes);
}

// Later tests overrule earlier ones. Varnish alone gives 2, colour or white without varnish gives
// 1, and varnish together with another ink gives 3, as does a pass with no mark at all.
int CurPrintColor(bool colour, bool white, bool varnish) {
  int r = 3;
  if (!colour && white && !varnish) r = 1;
  if (!colour && !white && varnish) r = 2;
  if ((colour || white) && varnish) r = 3;
  if ((colour || white) && !varnish) r = 1;
  return r;
}

// For 100 nozzles of 1 bit, 4 channels and 1000 columns: 16 x 4 x 1000 = 64000 bytes before the
// rounding to the transfer unit.
std::uint64_t NormalDataLength(int dotBits, int nozzles, int channels, std::uint32_t dataWidth,
                               int usbVersion) {
  const std::uint64_t bytes =
      NozzleColumnBytes(dotBits, nozzles) * static_cast<std::uint64_t>(std::max(channels, 0)) * dataWidth;
  return dataproc::AlignedBlockLength(bytes, usbVersion);
}

std::uint64_t CroppedDataLength(int dotBits, int nozzles, int channels, std::uint32_t lastColumn,
                                int usbVersion) {
  // ((rows x bits + 31) / 8) rounded down to 4: the same padded column as an uncropped block.
  return NormalDataLength(dotBits, nozzles, channels, lastColumn, usbVersion);
}

// For 300 rows and a white repeat of 2 the move is 25.4 / 300 / 2, about 0.042 mm.
double HeldMoveMM(int nozzles, int headGroups, int whiteRepeat) {
  const std::int64_t rows = std::int64_t{nozzles} * headGroups;
  if (rows <= 0 || whiteRepeat == 0) return 0;
  return (1.0 / static_cast<double>(rows)) * kInch / whiteRepeat;
}

bool TogglesDirection(int directionMode, bool blank, bool complete, int repeatMode) {
  if (directionMode != 2) return false;
  return !(blank && !complete && repeatMode == 0);
}

// The sum is made in 64 bits, since two large 32-bit counts could wrap and look small.
bool CropLeavesNothing(std::uint32_t left, std::uint32_t right, std::uint32_t width) {
  return std::uint64_t{left} + right >= width;
}

// Origin 1 counts columns from the left, any other origin from the right. With width 1000, left
// 100 and right 50, origin 1 gives columns 100 to 952 (950 rounded up), the other 50 to 900.
Crop CroppedPositions(const CropInput& in) {
  Crop c;
  const bool originOne = in.originPos == 1;
  const std::uint32_t first = originOne ? in.left : in.right;
  // Unsigned subtraction: CropLeavesNothing must be false beforehand, or this can wrap to a huge
  // column.
  const std::uint32_t last = in.width - (originOne ? in.right : in.left);
  c.firstColumn = first;
  // Rounding up can pass the width by up to 3 columns: 1001 becomes 1004.
  c.lastColumn = (last + 3) / 4 * 4;
  const bool flash = in.flashTankMode == 1;
  const double x = in.printWidthMM;
  // In flash-tank mode the start and the end are measured from two different reference positions;
  // otherwise both use the X start.
  if (originOne) {
    const double base = flash ? in.fcbStartPos : in.xStartMM;
    const double edge = flash ? in.fcbEdgeBegin : in.xStartMM;
    if (in.direction == 1) {
      c.dataStart = in.start1 + in.offset + in.opticLeft;
      c.originMM = base + in.mmLeft;
      c.endMM = edge + x - in.mmRight;
    } else {
      c.dataStart = in.start0 + in.offset - in.opticLeft;
      c.originMM = base + in.mmRight;
      c.endMM = edge + x - in.mmLeft;
    }
  } else if (in.direction == 1) {
    c.dataStart = in.start1 + in.offset + in.opticRight;
    c.originMM = in.xStartMM + in.mmRight;
    c.endMM = in.xStartMM + x - in.mmLeft;
  } else {
    c.dataStart = in.start0 + in.offset - in.opticRight;
    c.originMM = in.xStartMM + in.mmLeft;
    c.endMM = in.xStartMM + x - in.mmRight;
  }
  return c;
}

void MergeDeferred(__PARAMS_PASS_INFO& d, std::int32_t& origin, std::int32_t& end, int directionMode,
                   int direction) {
  // Here the deferred record's own direction decides, below it is this pass's. The chained
  // assignments write the result to both records: ends of 5000 and 4800 both become 5000.
  if (directionMode == 2) {
    if (d.wDirection == 1)
      d.nPrintEndPulse = end = std::max(d.nPrintEndPulse, end);
    else if (d.wDirection == 0)
      d.nPrintOriginPulse = origin = std::min(d.nPrintOriginPulse, origin);
    return;
  }
  if (direction == 1)
    d.nRunOriginPulse = origin;
  else
    d.nRunEndPulse = end;
}

// ----- Data wait.

std::uint32_t HeaderSizeOfKind(int kind) {
  if (kind == 2 || kind == 4) return 48;
  if (kind == 3) return 84;
  return 64;
}

bool FileComplete(const DataWait& w, std::int64_t stored) { return w.imageLines * w.lineBytes <= stored; }

std::int64_t BytesNeeded(const DataWait& w) {
  const std::int64_t lines =
      w.interleave * ((w.passMode + 1) * w.stepLines + w.readLine + w.sectionLines) + w.printTop;
  return lines * w.lineBytes + w.lineBytes + w.headerSize;
}

// Two steps, each with its share of the feathering, are kept behind the read line. The result is
// negative while the read line is still near the start, which means no line may go yet.
std::int64_t DeleteSectionsLine(std::int64_t readLine, std::int64_t stepLines, std::int64_t featherLines,
                                std::int64_t passMode, std::int64_t interleave, std::int64_t largestOffset) {
  const std::int64_t perPass = passMode != 0 ? featherLines / passMode : 0;
  return (readLine - 2 * (stepLines + perPass)) * interleave - largestOffset;
}

// Part counts other than 2 and 4 look at the first flag only, so the array needs at least one
// entry.
bool PassBlank(int parts, const int* b) {
  if (parts == 2) return b[0] != 0 && b[1] != 0;
  if (parts == 4) return b[0] != 0 && b[1] != 0 && b[2] != 0 && b[3] != 0;
  return b[0] != 0;
}

// The delivered count starts at 1. Without white ink the first cycle comes once per job; with it,
// once per layer run. For 40 passes, 2 runs and pass mode 4, the cycle is 20: pass 22 is at
// position 1 and inside, pass 24 is at 3 and outside.
bool InFirstCycle(const CycleInput& c) {
  if (!c.whiteOn) return c.delivered - 1 < c.passDivisor * c.interleave - 1;
  // The geometry's rule: a cycle of 0 passes counts as the job's pass count.
  std::int64_t cycle = c.layerRuns > 0 ? c.totalPasses / c.layerRuns : 0;
  if (cycle <= 0) cycle = c.totalPasses;
  const std::int64_t at = cycle > 0 ? (c.delivered - 1) % cycle : c.delivered - 1;
  return at < c.passMode - 1;
}

// ----- Board write.

std::uint32_t AddWordSum(std::uint32_t sum, const std::uint8_t* data, std::uint64_t length) {
  std::uint64_t i = 0;
  // Eight words at a time into a 64-bit accumulator: its carries fall off in the final truncation.
  std::uint64_t acc = 0;
  for (; i + 32 <= length; i += 32) {
    std::uint32_t w[8];
    // Copied instead of read through a cast pointer, because the data need not be aligned to
    // words.
    std::memcpy(w, data + i, sizeof w);
    acc += std::uint64_t{w[0]} + w[1] + w[2] + w[3] + w[4] + w[5] + w[6] + w[7];
  }
  for (; i + 4 <= length; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, data + i, 4);
    acc += w;
  }
  if (i < length) {
    std::uint32_t w = 0;
    std::memcpy(&w, data + i, static_cast<std::size_t>(length - i));
    acc += w;
  }
  return sum + static_cast<std::uint32_t>(acc);
}

std::uint32_t BlockWordSum(const std::uint8_t* data, std::uint64_t length) {
  return AddWordSum(0, data, length);
}

// A success clears only its own kind, so each counter holds an unbroken run: four failed transfers
// and then a good one leave 0.
bool CountAttempt(WriteCounters& c, bool transferred, bool lengthOk, bool sumOk) {
  c.transferFailures = transferred ? 0 : c.transferFailures + 1;
  c.lengthMismatches = lengthOk ? 0 : c.lengthMismatches + 1;
  c.sumMismatches = sumOk ? 0 : c.sumMismatches + 1;
  return c.transferFailures == 0 && c.lengthMismatches == 0 && c.sumMismatches == 0;
}

std::uint32_t WriteFailureCode(const WriteCounters& c) {
  if (c.transferFailures >= kFailuresInARow) return pocerror::kDataTransfer;
  if (c.lengthMismatches >= kFailuresInARow) return pocerror::kReadBackLength;
  if (c.sumMismatches >= kFailuresInARow) return pocerror::kReadBackSum;
  return 0;
}

// With a 64 MiB ring and a block at 40 MiB, a length of 20 MiB is held back (60 + 8 >= 64) and one
// of 10 MiB is not. After the first print nothing is held.
bool HoldsBack(bool firstPassPrinted, std::uint64_t address, std::uint64_t length, std::uint64_t ringSize) {
  return !firstPassPrinted && address + length + kHoldBackBytes >= ringSize;
}

}  // namespace corvane::job
