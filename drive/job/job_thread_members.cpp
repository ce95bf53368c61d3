// What the read, process and write threads share: the decision members over the object's job
// values (thin glue over job_thread_rules.h), the counters a job start resets, the hand-over wait,
// and the pass steps both the process thread and the off-nozzle read thread run.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "platform/clock.h"

namespace job = corvane::job;

namespace {

// The hand-over waits wake on each hand-over; between them they test the job's status this often.
constexpr double kHandOverWaitStepMs = 5;

}  // namespace

// The plan is handed on by pointer, not copied, so the result may be used only while this object
// lives and ppnLayerRoleFlags stays unchanged. The two presence flags count only in repeat mode 1
// with a single layer run.
job::BlockRuleJob CCorvanePoc::BlockRuleJobOf(const job::LayerValues& layers) const {
  job::BlockRuleJob j;
  j.layers = layers;
  j.whitePresent = wWhiteChannelNum != 0;
  j.varnishPresent = nVarnishChannelNum != 0;
  j.plan = &ppnLayerRoleFlags;
  return j;
}

// The repeat mode is worked out here because the call above has no output for it. Both places must
// use the same expression, or the varnish count would belong to another mode than the one
// reported.
job::LayerValues CCorvanePoc::JobLayerValues() {
  job::LayerValues v;
  POCCalculateWhitePrintCount(&v.whiteOn, &v.whiteType, &v.whiteRepeat, &v.varnishRepeat, &v.layerRuns);
  v.repeatMode = bWhiteInkJob != 0 ? wJobWhiteRepeatPrintMode : 0;
  return v;
}

// Each output may be null and is then left out. Without white ink the mode counts as 0, so the
// varnish repeat is 1 whatever nVarnishRepeat holds, while the white repeat is passed on
// unchanged. A repeat factor of 0 or less becomes one layer run.
void CCorvanePoc::POCCalculateWhitePrintCount(int* pbWhiteOn, int* pnWhiteType, int* pnWhiteRepeat,
                                              int* pnVarnishRepeat, int* pnLayerRuns) {
  const int mode = bWhiteInkJob != 0 ? wJobWhiteRepeatPrintMode : 0;
  if (pbWhiteOn != nullptr) *pbWhiteOn = bWhiteInkJob != 0 ? 1 : 0;
  if (pnWhiteType != nullptr) *pnWhiteType = stTaskParam.wWhiteInkType;
  if (pnWhiteRepeat != nullptr) *pnWhiteRepeat = nWhiteRepeat;
  if (pnVarnishRepeat != nullptr) *pnVarnishRepeat = mode == 1 ? nVarnishRepeat : 1;
  if (pnLayerRuns != nullptr) *pnLayerRuns = std::max(nRepeatFactor, 1);
}

// Only asks the rule and moves no counter; POCCalculateWillWritePass is the one that advances. The
// job values are gathered anew at each call, so a change to them in mid-job would change the
// answer.
int CCorvanePoc::POCIsPassAdd(int nSubBlock, int nPlanIndex, int nStepIndex) {
  return job::BlockCompletesPass(BlockRuleJobOf(JobLayerValues()), {nSubBlock, nPlanIndex, nStepIndex}) ? 1
                                                                                                        : 0;
}

// With any pointer null it returns 0 and changes nothing. In mode 2 with a white repeat of 4,
// calls starting at sub-block 0 return 0, 0, 0, 1 and leave the sub-block at 1, 2, 3, 0. The plan
// index comes back unchanged, because AdvanceBlock moves only the step or the sub-block.
int CCorvanePoc::POCCalculateWillWritePass(int* pnSubBlock, int* pnPlanIndex, int* pnStepIndex) {
  if (pnSubBlock == nullptr || pnPlanIndex == nullptr || pnStepIndex == nullptr) return 0;
  job::BlockCounters b{*pnSubBlock, *pnPlanIndex, *pnStepIndex};
  const bool complete = job::AdvanceBlock(BlockRuleJobOf(JobLayerValues()), b);
  *pnSubBlock = b.subBlock;
  *pnPlanIndex = b.planIndex;
  *pnStepIndex = b.stepIndex;
  return complete ? 1 : 0;
}

int CCorvanePoc::POCCalculateReadColorPrintCount(int nSubBlock, int nPlanIndex, int nStepIndex) {
  return job::ReadColorPrintCount(BlockRuleJobOf(JobLayerValues()), {nSubBlock, nPlanIndex, nStepIndex});
}

// Only the value 1 switches resuming on. The flag and the pass are two separate atomic loads, so
// they form a consistent pair only while nobody is changing them.
job::ResumeState CCorvanePoc::JobResumeState() const {
  job::ResumeState r;
  r.resume = m_bPowerFailureResume.load() == 1;
  r.resumePass = m_nPowerFailureResumePass.load();
  r.yMarginShown = stPocPrintParam.bYMarginWidthShowEnable != 0;
  r.yMarginJob = bJobYMarginEnable != 0;
  return r;
}

// The count of processed passes doubles as the index of the pass at hand. With resume pass 5 and
// the Y margin off, counts 0 to 4 give 0 and count 5 gives 1.
int CCorvanePoc::POCIsCurProcessData() {
  return job::IsCurProcessData(JobResumeState(), nProcessedPasses.load()) ? 1 : 0;
}

// pbSkip is input as well as output: on entry it must hold the skip state of the pass before,
// which some cases carry over. With either output null nothing is done.
void CCorvanePoc::POCCalculateJumpWhite(int bReadBlank, int bLeading, int nJumpWhiteMode,
                                        std::uint32_t dwRowBytes, std::uint32_t dwNozzleRows,
                                        const std::uint8_t* pbyPass, int* pbBlank, int* pbSkip) {
  if (pbBlank == nullptr || pbSkip == nullptr) return;
  bool scan = false;
  if (job::JumpWhiteNeedsScan(bReadBlank != 0, bLeading != 0, nJumpWhiteMode) && pbyPass != nullptr) {
    // The product is widened to 64 bits before the multiplication because the check takes an int
    // length. A pass above 0x7FFFFFFF bytes is not scanned and counts as not blank, so its data is
    // kept rather than skipped.
    const std::uint64_t bytes = std::uint64_t(std::max(nChannelNum, 0)) * dwRowBytes * dwNozzleRows;
    scan = bytes <= 0x7FFFFFFF && _POCVerJumpWhiteCheck(pbyPass, static_cast<int>(bytes)) != 0;
  }
  const job::JumpWhite r =
      job::CalculateJumpWhite(bReadBlank != 0, bLeading != 0, nJumpWhiteMode, scan, *pbSkip != 0,
                              job::ResumeForcesBlank(JobResumeState(), nProcessedPasses.load()));
  *pbBlank = r.blank ? 1 : 0;
  *pbSkip = r.skip ? 1 : 0;
}

int CCorvanePoc::POCGetCurPrintColor() {
  return job::CurPrintColor(m_bPassColorInk.load() != 0, m_bPassWhiteInk.load() != 0,
                            m_bPassVarnishInk.load() != 0);
}

// The stores happen one by one, so a thread that reads these counters meanwhile can see old and
// new values mixed.
void CCorvanePoc::ResetJobThreadCounters() {
  m_nPassesDelivered.store(0);
  nProcessedPasses.store(0);
  nPassCounts.store(0);
  m_bHandOverBlank.store(0);
  m_nPassesProduced.store(0);
  m_bProcessDone.store(0);
  m_nPassesWritten.store(0);
  m_nSubBlockWritten.store(0);
  m_ullPrintedDataBytes.store(0);
  m_nPrintedPass.store(0);
  m_qwReadBusyUs.store(0);
  m_qwProcessBusyUs.store(0);
  m_qwWriteBusyUs.store(0);
  m_qwProcessWriterBusyUs.store(0);
  m_bOriginPosLogged.store(false);
  m_nTurnAroundLayer.store(1);
  m_nRotateBlockCount.store(0);
  m_dwRotatePositionsSent.store(0);
  m_qwRotateBytesSent.store(0);
  // The two queues are not atomic and need the mutex that the push and take members hold. Entries
  // left from an earlier job would otherwise be paired with the new job's blocks.
  std::lock_guard lock(m_BlockBooksMutex);
  m_qBlockBooks.clear();
  m_qBlockSums.clear();
}

// Books leave in the order they came in. This wakes nobody: a thread in YieldUntil notices the new
// book at its next timed test unless NotifyHandOver follows.
void CCorvanePoc::PushBlockBook(BlockBook book) {
  std::lock_guard lock(m_BlockBooksMutex);
  m_qBlockBooks.push_back(book);
}

// Never waits for a book. On an empty queue the caller's book stays as it was.
bool CCorvanePoc::TakeBlockBook(BlockBook& book) {
  std::lock_guard lock(m_BlockBooksMutex);
  if (m_qBlockBooks.empty()) return false;
  book = m_qBlockBooks.front();
  m_qBlockBooks.pop_front();
  return true;
}

// Relies on the sums being queued in rising order of position. With sums at 0, 100 and 200, asking
// for 100 drops the first, hands out the second and keeps the third.
bool CCorvanePoc::TakeBlockSum(std::uint64_t qwAt, std::uint32_t& dwSum) {
  std::lock_guard lock(m_BlockBooksMutex);
  // Sums of blocks before this one (a ring that started over) are of no use any more.
  while (!m_qBlockSums.empty() && m_qBlockSums.front().first < qwAt) m_qBlockSums.pop_front();
  // A front entry beyond qwAt stays queued for the later block it belongs to, and dwSum is left
  // untouched.
  if (m_qBlockSums.empty() || m_qBlockSums.front().first != qwAt) return false;
  dwSum = m_qBlockSums.front().second;
  m_qBlockSums.pop_front();
  return true;
}

// The condition is tested before the stop, so a hand-over that is already there is still taken
// from a stopped job. The condition runs both without and with m_HandOverMutex held, and any
// number of times, so it must work in both states and have no side effects that add up.
bool CCorvanePoc::YieldUntil(const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    if (JobStopped()) return false;
    std::unique_lock lock(m_HandOverMutex);
    // The second test, now under the mutex, catches a change made since the first. A wake-up
    // proves nothing by itself, so the loop tests again after each one. The step shrinks with the
    // clock scale: at scale 2 it lasts 2.5 ms.
    if (!ready())
      m_HandOverCv.wait_for(
          lock, std::chrono::duration<double, std::milli>(kHandOverWaitStepMs / platform::clock::Scale()));
  }
}

// The caller must have made its change before this call, or the woken threads find nothing new and
// wait again.
void CCorvanePoc::NotifyHandOver() {
  // Taken once so that a waiter between its test and its wait cannot miss the change.
  { std::lock_guard lock(m_HandOverMutex); }
  // One condition variable serves all conditions given to YieldUntil, so waking a single thread
  // could wake the wrong one.
  m_HandOverCv.notify_all();
}

// Nozzle adjustment and, with white ink, the inks the block prints.
void CCorvanePoc::PassInks(const PassWork& w) {
  if (POCIsNozzlesAdjust() != 0)
    POCNozzlesAdjustProc(nChannelNum, w.pass, w.rows, static_cast<int>(w.rowBytes));
  if (!w.whiteOn) return;
  // The marks are members that outlive the pass. Without this reset, inks of the pass before would
  // still count in POCGetCurPrintColor.
  m_bPassColorInk.store(0);
  m_bPassWhiteInk.store(0);
  m_bPassVarnishInk.store(0);
  m_dwPassInkBits.store(0);
  POCClearNoPrintData(w.plan, w.pass, w.rowBytes, static_cast<std::uint32_t>(std::max(w.rows, 0)), w.width);
}

// One-bit dots widened for the heads that need it; the row bytes follow.
void CCorvanePoc::PassDots(PassWork& w) {
  // The row bytes go in by address, so PassSlots must run after this to work with the new row
  // length.
  POCDotTransformationProcess(stPocPrintParam.stVersionManagerParam.wBitsPerDot, w.passBytes, w.rows, w.width,
                              w.sourceRowBytes, w.bitBuffer, w.pass, w.data, &w.rowBytes, w.passNumber);
}

// The pass into the heads' slots: 0, or the pass processor's code.
int CCorvanePoc::PassSlots(const PassWork& w, const ShareRunner* run) {
  // With a colour bar the rows are longer, so the row bytes and the pixel count must both switch
  // to the bar's values together.
  const bool bar = nColorBarSides != 0;
  // The step base travels through a member instead of an argument, so it has to be set before the
  // call and belongs to one pass at a time.
  nColorBarStepBase = static_cast<std::int32_t>(w.stepBase);
  return ProcessingOnePassDataOnShares(run != nullptr ? *run : ShareRunner(), w.scratch, w.data, w.slots,
                                       w.barOut, w.width, bar ? w.barRowBytes : w.rowBytes, w.rows,
                                       w.OutPixels(bar), 0, w.firstLineShift, w.reverse, w.passNumber);
}

// The order of the calls matters: the pass divisor feeds the line counts and the bar alignment,
// the source width feeds the row layout, and that layout feeds the bar and the geometry. On false
// the shape is only partly filled and must not be used.
bool CCorvanePoc::JobPassShape(PassShape& s, bool bOffNozzle) {
  const _VUNT_Prn_Image_Info& h = stPrnImageInfo;
  const __VERSION_MANAGER_PARAM& ver = stPocPrintParam.stVersionManagerParam;
  POCCalculateHorCombin(&s.combin, &s.passDivisor, &s.divisorOverride);
  POCCalculatePrintDataLine(s.passDivisor, &s.stepLines, &s.featherLines, &s.passLines, &s.nozzleRows,
                            s.partLines, s.partStep, s.partFeather, s.partPassLines);
  // Integer division drops the line padding: 1004 bytes for 4000 pixels give 8032 / 4000 = 2 bits.
  // A width of 0 gives 0 bits instead of a division by zero.
  const int sourceBits =
      h.dwWidth != 0 ? static_cast<int>(std::uint64_t{h.dwBytesPerLine} * 8 / h.dwWidth) : 0;
  POCCalculateSourceWidth(sourceBits, &s.sourceWidth, &s.sourceRowBytes);
  POCCalculatePartColorInfo(ver.wBitsPerDot, s.sourceWidth, &s.rows, &s.width, &s.rowBytes, &s.rowsPerHead,
                            &s.passSize, &s.width2);
  s.barWidth = s.width;
  POCCalculateColorBarInfo(ver.wBitsPerDot, s.width, POCGetCommonMultiple(4, s.passDivisor), s.rows,
                           &s.barWidth, &s.barRowBytes, &s.barPassSize);
  s.g = POCGetPassGeometry(s.sourceWidth, static_cast<std::uint32_t>(std::max(s.rows, 0)));
  if (!s.g.valid) {
    PocLog(LOG_LEVEL_ERROR, "job threads: no pass geometry (%s)", s.g.error);
    return false;
  }
  s.outPixels = nColorBarSides != 0 ? s.barWidth : s.sourceWidth;
  // The largest of the three counts wins, so that each user of the slots finds enough of them. A
  // negative product is raised to 0 first, since as an unsigned value it would be huge.
  s.slotCount =
      std::max<std::uint32_t>({ver.dwChannelCount, s.g.pointerSlots,
                               static_cast<std::uint32_t>(std::max(0, int{wHeadsPerColor} * nChannelNum))});
  s.slotRowBytes = job::SlotRowBytes(s.outPixels, ver.wBitsPerDot, s.barRowBytes);
  s.slotBlock = std::uint64_t{s.slotRowBytes} * ver.wNozzlesPerRow;
  // The 1 keeps the pass buffer from having size zero.
  s.passBytes = std::max<std::uint64_t>({s.g.passBufferBytes, s.barPassSize, 1});
  // Off-nozzle, the buffer must also be able to hold all slots at once: 100 bytes a row, 300
  // nozzles and 8 slots need 240000 bytes.
  if (bOffNozzle) s.passBytes = std::max<std::uint64_t>(s.passBytes, s.slotBlock * s.slotCount);
  return true;
}
