// The decisions of the read, process and write threads as pure functions over small explicit
// structs: the block-to-pass rule of white-ink layered printing (the three threads apply the same
// rule to their own counters), when a pass is read and processed, blank and skip, the inks of a
// record, the data length and media move of a PRINT record, the cropped positions of horizontal
// skip-blank, the data wait of a job still arriving, and the board write's sum and retry counters.
// The thread bodies (read_thread.cpp, process_thread.cpp, write_thread.cpp) read their state, call
// these and act; the tests drive them as tables.
#pragma once

#include <cstdint>
#include <vector>

#include "common/params_pass_info.h"

namespace corvane::job {

// ----- White-ink layers and the block rule.

// The layer values of a job (POCCalculateWhitePrintCount).
struct LayerValues {
  int whiteOn = 0;
  int whiteType = 0;
  int repeatMode = 0;     // 0 none, 1 and 2 layered
  int whiteRepeat = 0;    // w: blocks per white step (doubled in mode 2 by the set-up)
  int varnishRepeat = 1;  // c: blocks per varnish step (1 unless mode 1)
  int layerRuns = 1;      // R
};

// What the block rule reads of the job besides the layer values.
struct BlockRuleJob {
  LayerValues layers;
  bool whitePresent = false, varnishPresent = false;
  const std::vector<std::vector<std::int32_t>>* plan = nullptr;  // per step its flags
};

// Where a block stands: sub-block s, layer-plan index i (the layer run's first step), step index k.
struct BlockCounters {
  int subBlock = 0;
  int planIndex = 0;
  int stepIndex = 0;
};

// The plan entry at index (null outside the plan: the geometry's rule, no entry) and one of its
// flags (1 colour, 2 and 4 white, 3 and 5 varnish).
const std::vector<std::int32_t>* PlanEntryAt(const std::vector<std::vector<std::int32_t>>* plan,
                                             std::int64_t index);
bool PlanFlag(const std::vector<std::int32_t>* entry, std::size_t flag);
bool IsWhiteStep(const std::vector<std::int32_t>* entry);
bool IsVarnishStep(const std::vector<std::int32_t>* entry);

// (w, c) is one of (1, 0), (1, 1), (0, 1): every block of mode 1 with several runs completes.
bool SingleBlockSteps(const LayerValues& v);
// Mode 1 with several layer runs and steps of several blocks: the plan steps count, not sub-blocks.
bool PlanStepped(const LayerValues& v);

// POCIsPassAdd: whether the block completes its pass.
bool BlockCompletesPass(const BlockRuleJob& j, const BlockCounters& b);
// POCCalculateWillWritePass: applies the rule to the counters (the running one back to 0 when the
// block completes, else one up); true when the block completed its pass.
bool AdvanceBlock(const BlockRuleJob& j, BlockCounters& b);
// POCCalculateReadColorPrintCount: the plan position whose inks the block prints.
int ReadColorPrintCount(const BlockRuleJob& j, const BlockCounters& b);
// The plan index of the next layer run: white steps advance by the white repeat count, varnish steps
// by the varnish repeat count (each at least 2), any other step by 1.
int NextLayerPlanIndex(const BlockRuleJob& j, int planIndex);
// bYMove of a PRINT record: whether the media advances after the block (else the small held move).
bool BlockAdvancesMedia(const BlockRuleJob& j, const BlockCounters& b);

// ----- Read and process decisions.

// POCIsCurProcessData: a resumed job reads and processes nothing below the resume pass unless the
// Y-margin feature is on.
struct ResumeState {
  bool resume = false;
  std::int64_t resumePass = 0;
  bool yMarginShown = false, yMarginJob = false;
};
bool IsCurProcessData(const ResumeState& r, std::int64_t passesConsumed);
// The resumed job's passes below the resume pass count as blank while the Y-margin feature is on.
bool ResumeForcesBlank(const ResumeState& r, std::int64_t passesConsumed);
// The passes of a resumed job that count as printed at its begin: those below the resume pass that the
// write thread counts as written without sending them (none while the Y-margin feature is on).
std::int64_t ResumedPassesPrinted(const ResumeState& r);

// POCCalculateJumpWhite: readBlank is the read side's flag, leading the leading-skip state, mode the
// skip-blank mode; scan is the whole-pass blank test (asked only when JumpWhiteNeedsScan).
struct JumpWhite {
  bool blank = false, skip = false;
};
bool JumpWhiteNeedsScan(bool readBlank, bool leading, int mode);
JumpWhite CalculateJumpWhite(bool readBlank, bool leading, int mode, bool scan, bool previousSkip,
                             bool resumeForcedBlank);

// Bytes of one row of a head slot: the rows the pass processor writes and the direction stage reads
// (the colour bar's rows when wider).
std::uint32_t SlotRowBytes(std::uint32_t outPixels, int dotBits, std::uint32_t barRowBytes);

// POCGetCurPrintColor from the pass's three ink marks.
int CurPrintColor(bool colour, bool white, bool varnish);

// Bytes of a PRINT block: the nozzle columns of every channel over the data width, raised to the
// transfer unit.
std::uint64_t NormalDataLength(int dotBits, int nozzles, int channels, std::uint32_t dataWidth,
                               int usbVersion);
// Bytes of a cropped block up to the rounded last column.
std::uint64_t CroppedDataLength(int dotBits, int nozzles, int channels, std::uint32_t lastColumn,
                                int usbVersion);
// The small move of a held block, in mm: 1 / (nozzles x head groups) inch over the white repeat
// count; 0 when any divisor is 0.
double HeldMoveMM(int nozzles, int headGroups, int whiteRepeat);

// With direction mode 2 the flag toggles after each block, except after a blank block that does not
// complete its pass when there is no white-ink layering.
bool TogglesDirection(int directionMode, bool blank, bool complete, int repeatMode);

// The pass's printed columns and positions after horizontal skip-blank (l and r blank columns at the
// left and right of t). An origin side other than 0 or 1 counts as 0.
struct CropInput {
  int originPos = 0;
  int direction = 0;      // the pass's direction flag
  int flashTankMode = 0;  // 1 takes the flash-tank positions
  std::uint32_t left = 0, right = 0, width = 0;
  // Data starts by direction, the data offset, and the columns in grating units and mm.
  std::int64_t start1 = 0, start0 = 0, offset = 0;
  std::int64_t opticLeft = 0, opticRight = 0;
  double mmLeft = 0, mmRight = 0;
  double xStartMM = 0, printWidthMM = 0;
  double fcbStartPos = 0, fcbEdgeBegin = 0;
};
struct Crop {
  std::uint32_t firstColumn = 0, lastColumn = 0;  // [first, last), last rounded up to 4
  std::int64_t dataStart = 0;
  double originMM = 0, endMM = 0;
};
bool CropLeavesNothing(std::uint32_t left, std::uint32_t right, std::uint32_t width);
Crop CroppedPositions(const CropInput& in);

// A deferred record merged with this pass's positions before it is written. With both directions the
// two printed stretches join (both ends take the outer value); else the deferred run reaches to this
// pass's start.
void MergeDeferred(__PARAMS_PASS_INFO& deferred, std::int32_t& origin, std::int32_t& end, int directionMode,
                   int direction);

// ----- The data wait of the read thread.

inline constexpr std::uint32_t kReceivedJobWaitMs = 10;
// Header size by the reader's dialect.
std::uint32_t HeaderSizeOfKind(int kind);
// A received job (kinds 1 to 3) arrives in sections.
inline bool ReceivedJob(int jobType) { return jobType >= 1 && jobType <= 3; }
struct DataWait {
  std::int64_t imageLines = 0, lineBytes = 0, headerSize = 0;  // lineBytes: one line of all planes
  std::int64_t interleave = 1, passMode = 1, stepLines = 0, readLine = 0, sectionLines = 0, printTop = 0;
};
bool FileComplete(const DataWait& w, std::int64_t stored);
std::int64_t BytesNeeded(const DataWait& w);
// The first line the reader may delete sections before.
std::int64_t DeleteSectionsLine(std::int64_t readLine, std::int64_t stepLines, std::int64_t featherLines,
                                std::int64_t passMode, std::int64_t interleave, std::int64_t largestOffset);
// The pass is blank only when every part is.
bool PassBlank(int parts, const int* partBlank);
// The pass lies in the first cycle of the pass mode (the lead-in shrinks, the read line stays).
struct CycleInput {
  bool whiteOn = false;
  std::int64_t delivered = 0, passDivisor = 1, interleave = 1, totalPasses = 0, layerRuns = 1, passMode = 1;
};
bool InFirstCycle(const CycleInput& c);

// ----- The board write.

inline constexpr std::uint32_t kFailuresInARow = 5;
inline constexpr std::uint64_t kHoldBackBytes = 0x800000;
// The wrapping sum of the block as little-endian 32-bit words, the last partial word zero-padded.
std::uint32_t BlockWordSum(const std::uint8_t* data, std::uint64_t length);
// Continues a sum over a piece of a block that starts at a word boundary of the block.
std::uint32_t AddWordSum(std::uint32_t sum, const std::uint8_t* data, std::uint64_t length);

struct WriteCounters {
  std::uint32_t transferFailures = 0, lengthMismatches = 0, sumMismatches = 0;
};
// Counts one attempt; true when it was good in all three ways (the block is done).
bool CountAttempt(WriteCounters& c, bool transferred, bool lengthOk, bool sumOk);
// The code five failures of one kind in a row post (transfer first), 0 while none has.
std::uint32_t WriteFailureCode(const WriteCounters& c);
// Before the first print, a block that would end within 8 MiB of the board ring's end is held back.
bool HoldsBack(bool firstPassPrinted, std::uint64_t address, std::uint64_t length, std::uint64_t ringSize);

}  // namespace corvane::job
