// The PRINT writers of the process thread and the skip-blank run: an uncropped pass's record, the
// cropped record of horizontal skip-blank (held back one pass, so that its carriage run can be joined
// with the next pass's), and the IN, SMALL and OUT records that stand for a run of skipped passes.
#include <algorithm>
#include <cmath>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "platform/clock.h"

namespace job = corvane::job;

namespace {

constexpr std::uint32_t kRingDrainStepMs = 5;

// The origin and end of a printed stretch by flash-tank mode, in mm.
struct Stretch {
  double origin = 0, end = 0;
};

}  // namespace

void CCorvanePoc::POCSetProcessNormalDataParam(
    std::uint8_t* pbyBoard, const std::uint8_t* pbyPass, double dbPrintWidthMM, int nDirection,
    std::uint32_t dwDataStart1, std::uint32_t dwDataStart0, int nDataOffset, int nWidthDivisor,
    std::uint32_t dwDataWidth, __PARAMS_PASS_INFO* pRecord, double dbYOffset, int bOneDirection,
    int nWhiteRepeat, int nVarnishRepeat, int nPlanIndex, int nStepIndex, int nSubBlock, int nLayerRuns,
    std::uint32_t* pdwLength, double dbYStep, int* pnYMoveState, int bPreviousComplete) {
  if (pRecord == nullptr) return;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const int type = c.nSpecialPrinterType;
  // 1. Positions by flash-tank mode.
  Stretch s;
  if (nFlashTankMode == 1) {
    s = {static_cast<double>(c.dwFCBStartPos), c.dwFCBEdgeBegin + dbPrintWidthMM};
  } else if (nFlashTankMode == 2) {
    s = {dbXStartPosition, static_cast<double>(c.dwFCBBackPrintEndPos)};
  } else {
    s = {dbXStartPosition, dbXStartPosition + dbPrintWidthMM};
  }
  // 3. and 4. Data width and length.
  std::uint32_t width = dwDataWidth;
  if (POCHorCombinEnable() != 0) {
    std::uint32_t combin = 1, p = 1;
    int override = 0;
    POCCalculateHorCombin(&combin, &p, &override);
    p = std::max<std::uint32_t>(p, 1);
    const std::uint32_t m = std::max<std::uint32_t>(POCGetCommonMultiple(4, p), 1);
    const std::uint32_t divisor = nWidthDivisor > 0 ? static_cast<std::uint32_t>(nWidthDivisor) : p;
    width = (dwDataWidth + m - 1) / m * m / divisor;
  }
  const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      job::NormalDataLength(ver.wBitsPerDot, ver.wNozzlesPerRow, static_cast<int>(ver.dwChannelCount), width,
                            c.nUSBVersion),
      0xFFFFFFFFu));
  if (pdwLength != nullptr) *pdwLength = length;
  // 5. The record.
  __PARAMS_PASS_INFO& r = *pRecord;
  r.nPassIndex = _POCGetPassCounts();
  r.nSubBlock = nSubBlock;
  r.nCommand = COMMAND_PRINT;
  if (type == kRotaryMachine && m_nType17PassCounter.load() != 1) {
    // A restart drops what the ring holds: the blocks not yet taken go to the board first.
    while (m_PassDataPool.GetReadDataCount() != m_PassDataPool.GetWriteDataCount() && !JobStopped())
      platform::clock::Sleep(kRingDrainStepMs);
    m_PassDataPool.Restart();
    std::lock_guard lock(m_BlockBooksMutex);
    m_qBlockSums.clear();  // their byte counts start over too
  }
  r.dwBoardAddress = type == kDirectionMachine ? 0 : static_cast<std::int32_t>(POCPassDataBoardAddress());
  r.nPrintOriginPulse = r.nRunOriginPulse = POCXMMtoPulse(s.origin);
  r.nPrintEndPulse = r.nRunEndPulse = POCXMMtoPulse(s.end);
  r.nDataStartOptic = static_cast<std::int32_t>(
      nDataOffset + static_cast<std::int64_t>(nDirection == 1 ? dwDataStart1 : dwDataStart0));
  r.wDirection = static_cast<std::int16_t>(nDirection);
  r.nFireLen = width;
  r.dbYOffsetPulse = dbYOffset;
  r.bOneDirection = type == kDirectionMachine ? 0 : bOneDirection;
  r.nDataLength = static_cast<std::int32_t>(length);
  r.nDoneCopies = nPrintedCopies.load();
  r.nJobDirectionMode = 0;
  r.bContinuePass = bPreviousComplete != 0 ? 0 : 1;
  r.nPrintColor = POCGetCurPrintColor();
  const std::uint32_t channels = ver.dwChannelCount;
  for (std::uint32_t i = 0; i < channels && r.nChannelShift != nullptr; ++i)
    r.nChannelShift[i] = pSlotBitPhase ? pSlotBitPhase[i] : 0;
  // 6. The media move.
  job::LayerValues v = JobLayerValues();
  v.whiteRepeat = nWhiteRepeat;
  v.varnishRepeat = nVarnishRepeat;
  v.layerRuns = nLayerRuns;
  SetRecordYMove(r, BlockRuleJobOf(v), {nSubBlock, nPlanIndex, nStepIndex}, dbYOffset, dbYStep, pnYMoveState);
  // 7. Write, then arrange the data.
  if (POCWritePassParamBlock(pRecord, job::kPassRecordRingBytes) == 0) return;
  if (JobLaysOutBoard() && pbyBoard != nullptr && pbyPass != nullptr) {
    ProcessingWriteBoardData(pbyPass, pbyBoard, static_cast<int>(m_nRegionColumns), 0,
                             static_cast<int>(m_nRegionColumns));
  }
}

bool CCorvanePoc::JobLaysOutBoard() const {
  const int type = stPocPrintParam.nSpecialPrinterType;
  return type != kDirectionMachine && !(type == kRotaryMachine && bRotatePrint != 0);
}

// bYMove and nYMovePulse: the pass's media move, or a held block's small move (negative on odd passes).
void CCorvanePoc::SetRecordYMove(__PARAMS_PASS_INFO& r, const job::BlockRuleJob& rule,
                                 const job::BlockCounters& b, double dbYOffset, double dbYStep,
                                 int* pnYMoveState) {
  r.bYMove = 1;
  if (job::BlockAdvancesMedia(rule, b)) {
    int state = 0;
    r.nYMovePulse =
        POCGetPrintMotoYMovelenght(dbYOffset, dbYStep, pnYMoveState != nullptr ? pnYMoveState : &state);
    return;
  }
  const auto& ver = stPocPrintParam.stVersionManagerParam;
  const double mm = job::HeldMoveMM(ver.wNozzlesPerRow, wHeadsPerColor, rule.layers.whiteRepeat);
  const double pulses = std::trunc(POCYMMtoPulse(mm, 1, 0));
  const auto move = static_cast<std::int32_t>(std::clamp(pulses, -2147483647.0, 2147483647.0));
  r.nYMovePulse = (r.nPassIndex & 1) != 0 ? -move : move;
}

void CCorvanePoc::POCSetProcessJumpWhiteDataAndParam(
    std::uint8_t* pbyBoard, const std::uint8_t* pbyPass, int bForceSkip, std::uint32_t dwLeft,
    std::uint32_t dwRight, std::uint32_t dwWidth, int* pbRunPending, double* pdbYSum1, double* pdbYSum2,
    double dbYOffset, double dbYStep, int nDirection, int* pbDeferred, std::uint32_t dwDataStart1,
    std::uint32_t dwDataStart0, int nDataOffset, std::uint32_t dwHorCombin, double dbPrintWidthMM,
    __PARAMS_PASS_INFO* pDeferred, __PARAMS_PASS_INFO* pRecord, int bOneDirection, int nWhiteRepeat,
    int nVarnishRepeat, int nPlanIndex, int nStepIndex, int nSubBlock, int nLayerRuns,
    std::uint32_t* pdwLength, int bComplete, int* pbPassHeld, int* pnSkipped, int* pnYMoveState,
    int bPreviousComplete) {
  if (pbRunPending == nullptr || pdbYSum1 == nullptr || pdbYSum2 == nullptr || pbDeferred == nullptr ||
      pDeferred == nullptr || pRecord == nullptr || pdwLength == nullptr || pbPassHeld == nullptr ||
      pnSkipped == nullptr)
    return;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const std::uint32_t channels = ver.dwChannelCount;
  job::LayerValues v = JobLayerValues();
  const bool layered = v.repeatMode == 1 || v.repeatMode == 2;
  v.whiteRepeat = nWhiteRepeat;
  v.varnishRepeat = nVarnishRepeat;
  v.layerRuns = nLayerRuns;
  const job::BlockRuleJob rule = BlockRuleJobOf(v);
  const job::BlockCounters block{nSubBlock, nPlanIndex, nStepIndex};

  std::uint32_t l = dwLeft, r = dwRight;
  const std::uint32_t t = dwWidth;
  if (bForceSkip != 0) l = r = t;
  *pdwLength = 0;
  if (!job::CropLeavesNothing(l, r, t)) {
    // The printed columns into the board layout.
    if (c.nPrinterOriginPos != 0 && c.nPrinterOriginPos != 1 && !m_bOriginPosLogged.exchange(true))
      PocLog(LOG_LEVEL_ERROR, "origin side %d taken as 0 for the cropped passes", c.nPrinterOriginPos);
    std::uint32_t combin = 1, divisor = 1;
    int override = 0;
    POCCalculateHorCombin(&combin, &divisor, &override);
    const std::uint32_t a = std::max<std::uint32_t>(dwHorCombin, 1);
    const auto pixels = [&](std::uint32_t n) {
      return static_cast<std::int32_t>(std::uint64_t{divisor} * n / a);
    };
    job::CropInput in;
    in.originPos = c.nPrinterOriginPos;
    in.direction = nDirection;
    in.flashTankMode = nFlashTankMode;
    in.left = l;
    in.right = r;
    in.width = t;
    in.start1 = dwDataStart1;
    in.start0 = dwDataStart0;
    in.offset = nDataOffset;
    in.opticLeft = POCXPixeltoOptic(pixels(l));
    in.opticRight = POCXPixeltoOptic(pixels(r));
    in.mmLeft = POCXPixeltoMM(pixels(l));
    in.mmRight = POCXPixeltoMM(pixels(r));
    in.xStartMM = dbXStartPosition;
    in.printWidthMM = dbPrintWidthMM;
    in.fcbStartPos = c.dwFCBStartPos;
    in.fcbEdgeBegin = c.dwFCBEdgeBegin;
    const job::Crop crop = job::CroppedPositions(in);
    if (pbyBoard != nullptr && pbyPass != nullptr)
      ProcessingWriteBoardData(pbyPass, pbyBoard, static_cast<int>(t), static_cast<int>(crop.firstColumn),
                               static_cast<int>(crop.lastColumn));
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        job::CroppedDataLength(ver.wBitsPerDot, ver.wNozzlesPerRow, static_cast<int>(channels),
                               crop.lastColumn, c.nUSBVersion),
        0xFFFFFFFFu));
    *pdwLength = length;
    *pbPassHeld = 1;
    std::int32_t origin = POCXMMtoPulse(crop.originMM), end = POCXMMtoPulse(crop.endMM);

    // The previous pass's record, joined with this pass when no run stands between them.
    if (*pbDeferred != 0) {
      if (*pbRunPending == 0) job::MergeDeferred(*pDeferred, origin, end, nPrintDirection, nDirection);
      __PARAMS_PASS_INFO copy = *pDeferred;
      copy.nDoneCopies = nPrintedCopies.load();
      if (layered && bPreviousComplete == 0) copy.bOneDirection = 1;
      *pbDeferred = 0;
      if (POCWritePassParamBlock(&copy, job::kPassRecordRingBytes) == 0) return;
    }

    // This pass's record, held back until the next pass.
    __PARAMS_PASS_INFO& d = *pDeferred;
    d.nPassIndex = _POCGetPassCounts();
    d.nSubBlock = nSubBlock;
    d.nCommand = COMMAND_PRINT;
    d.dwBoardAddress =
        c.nSpecialPrinterType == kDirectionMachine ? 0 : static_cast<std::int32_t>(POCPassDataBoardAddress());
    d.nPrintOriginPulse = d.nRunOriginPulse = origin;
    d.nPrintEndPulse = d.nRunEndPulse = end;
    d.nDataStartOptic = static_cast<std::int32_t>(crop.dataStart);
    d.nFireLen = t - l - r;
    d.nDataLength = static_cast<std::int32_t>(length);
    d.dbYOffsetPulse = dbYOffset;
    d.bOneDirection = bOneDirection;
    d.nPrintColor = POCGetCurPrintColor();
    SetRecordYMove(d, rule, block, dbYOffset, dbYStep, pnYMoveState);
    d.nJobDirectionMode = nPrintDirection;
    d.nDoneCopies = nPrintedCopies.load();
    for (std::uint32_t i = 0; i < channels && d.nChannelShift != nullptr; ++i)
      d.nChannelShift[i] = pSlotBitPhase ? pSlotBitPhase[i] : 0;
    d.wDirection = static_cast<std::int16_t>(nDirection);
    d.bContinuePass = layered && bPreviousComplete == 0 ? 1 : 0;
    d.bStartAtZero = 0;
    *pbDeferred = 1;
    if (*pbRunPending != 0)
      POCWriteJumpWhiteInFormation(pbRunPending, static_cast<int>(channels), pRecord,
                                   job::kPassRecordRingBytes, pdbYSum1, pdbYSum2, pnSkipped, pDeferred,
                                   nSubBlock);
    return;
  }

  // Nothing to print: the pass joins the run of skipped passes.
  if (bComplete != 0) {
    int state = 0;
    const std::int32_t move =
        POCGetPrintMotoYMovelenght(dbYOffset, dbYStep, pnYMoveState != nullptr ? pnYMoveState : &state);
    if (nJumpWhiteMode == 2) {
      *pdbYSum2 += move;
      *pdbYSum1 += 0.0;
    } else {
      m_qJumpWhiteYMoves.push_back(move);
    }
  } else if (nJumpWhiteMode != 2) {
    m_qJumpWhiteYMoves.push_back(0);
  }
  ++*pnSkipped;
  *pbRunPending = 1;

  // The held record goes out as it stands once a skipped pass follows it.
  const int passes = _POCGetPassCounts();
  const bool first = layered ? passes == 0 : passes == 1;
  if (bForceSkip != 0 && *pbDeferred != 0 && *pbPassHeld != 0 && !first) {
    *pbPassHeld = 0;
    *pbDeferred = 0;
    pDeferred->bContinuePass = 0;
    pDeferred->nPrintColor = POCGetCurPrintColor();
    pDeferred->nDoneCopies = nPrintedCopies.load();
    POCWritePassParamBlock(pDeferred, job::kPassRecordRingBytes);
  }
}

void CCorvanePoc::POCWriteJumpWhiteInFormation(int* pbRunPending, int nChannels, __PARAMS_PASS_INFO* pRecord,
                                               std::uint32_t dwRingLimit, double* pdbYSum1, double* pdbYSum2,
                                               int* pnSkipped, const __PARAMS_PASS_INFO* pLastPrinted,
                                               int nSubBlock) {
  if (pRecord == nullptr || pbRunPending == nullptr || pdbYSum1 == nullptr || pdbYSum2 == nullptr ||
      pnSkipped == nullptr)
    return;
  const auto channels = static_cast<std::uint32_t>(std::max(nChannels, 0));
  const int done = nPrintedCopies.load();
  const int passes = _POCGetPassCounts();
  const auto finish = [&] {
    *pnSkipped = 0;
    *pbRunPending = 0;
    *pdbYSum1 = *pdbYSum2 = 0;
    m_qJumpWhiteYMoves.clear();
  };
  __PARAMS_PASS_INFO& r = *pRecord;
  job::ClearPassInfo(r, channels);
  r.nPassIndex = passes;
  r.nCommand = COMMAND_IN_JUMPWHITE;
  r.nDoneCopies = done;
  if (POCWritePassParamBlock(pRecord, dwRingLimit) == 0) return finish();

  const auto small = [&](std::int32_t move, std::int32_t length) {
    job::ClearPassInfo(r, channels);
    r.nPassIndex = passes;
    r.nCommand = COMMAND_SMALL_JUMPWHITE;
    r.nDoneCopies = done;
    r.bYMove = 0;
    r.nYMovePulse = move;
    r.nDataLength = length;
    for (std::uint32_t i = 0; i < channels && r.nChannelShift != nullptr; ++i)
      r.nChannelShift[i] = pLastPrinted != nullptr && pLastPrinted->nChannelShift != nullptr
                               ? pLastPrinted->nChannelShift[i]
                               : 0;
    return POCWritePassParamBlock(pRecord, dwRingLimit) != 0;
  };
  if (nJumpWhiteMode == 2) {
    const double move = std::clamp(std::trunc(*pdbYSum2), -2147483648.0, 2147483647.0);
    const std::int64_t bytes = std::int64_t{16} * *pnSkipped;
    if (!small(static_cast<std::int32_t>(move),
               static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX))))
      return finish();
  } else {
    for (const std::int32_t move : m_qJumpWhiteYMoves)
      if (!small(move, 16)) return finish();
  }

  job::ClearPassInfo(r, channels);
  r.nPassIndex = passes - 1;
  r.nSubBlock = nSubBlock;
  r.nCommand = COMMAND_OUT_JUMPWHITE;
  r.nDoneCopies = done;
  r.bContinuePass = 0;
  POCWritePassParamBlock(pRecord, dwRingLimit);
  finish();
}
