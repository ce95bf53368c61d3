// The data thread of the decrypt data mode: each pass goes through the process thread's pass steps
// (one block per pass, the arranger skips blank passes itself) and, with its PRINT record, into the
// decrypt arranger, which caches the passes that print over one area and writes their blocks and
// records into the two rings. Every white-ink layer and the image's end flush the cache, so the END
// record follows every pass's record.
#include <algorithm>

#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/process_thread_state.h"

namespace job = corvane::job;

struct CCorvanePoc::DecryptThread {
  ProcessThread p;
  int startDirection = 0;
  int layerRun = 0;
  std::uint32_t handed = 0;  // passes given to the arranger (its pass index from 0)
  bool sized = false, flushDue = false;
  int blocksOut = 0;  // the arranger's count of blocks written
};

void CCorvanePoc::DoThreadNormalDecryptPrintDataProcess() {
  m_bIsEndDataProcessThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始正常打印解密数据处理线程!");
  DecryptThread d;
  ProcessThread& t = d.p;
  t.endLine = "结束正常打印解密数据处理线程!";
  RunProcessLoop(
      t, "decrypt data thread",
      [&] {
        // One block per pass; blank passes are the arranger's to skip.
        t.rule.layers.repeatMode = 0;
        t.jumpMode = 0;
        t.leading = false;
        // The direction reverses unless the mode is 2: the carriage returns only between two passes of
        // one direction.
        t.oneDirection = t.directionMode == 2 ? 1 : 0;
        d.startDirection = t.direction;
        return true;
      },
      [&](bool& done) { return DecryptHandOver(d) && DecryptLayerEnd(d, done); });
  m_EpsonDecrypt.FreeDataProcessingEpsonDecrypt();
  ProcessEnd(t);
}

// The pass's PRINT record, built here (the arranger writes it), and the pass into the cache.
bool CCorvanePoc::DecryptHandOver(DecryptThread& d) {
  ProcessThread& t = d.p;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  if (!t.processed) return true;  // a resumed job's pass below the resume pass
  std::uint32_t width = static_cast<std::uint32_t>(std::max(dwPrintWidth, 0));
  if (POCHorCombinEnable() != 0) {
    const std::uint32_t p = std::max<std::uint32_t>(t.passDivisor, 1);
    const std::uint32_t m = std::max<std::uint32_t>(POCGetCommonMultiple(4, p), 1);
    const std::uint32_t divisor = t.divisorOverride > 0 ? static_cast<std::uint32_t>(t.divisorOverride) : p;
    width = (width + m - 1) / m * m / divisor;
  }
  const std::uint64_t length = job::NormalDataLength(
      ver.wBitsPerDot, ver.wNozzlesPerRow, static_cast<int>(ver.dwChannelCount), width, c.nUSBVersion);
  const std::uint32_t channels = ver.dwChannelCount;
  __PARAMS_PASS_INFO& r = *t.record;
  job::ClearPassInfo(r, channels);
  const int passes = _POCGetPassCounts();
  r.nPassIndex = passes;
  r.nCommand = COMMAND_PRINT;
  // Where the block will lie once every earlier block, header included, precedes it (64-bit: the
  // product passes the 32-bit range long before a job ends).
  const std::uint64_t position =
      static_cast<std::uint64_t>(std::max(passes, 1)) * (length + 16) - length - 16;
  r.dwBoardAddress =
      static_cast<std::int32_t>(dataproc::BoardRingAddress(position, c.nHardWareMemorySizeMultiple));
  double originMM = dbXStartPosition, endMM = dbXStartPosition + t.printWidthMM;
  if (nFlashTankMode == 1) {
    originMM = c.dwFCBStartPos;
    endMM = c.dwFCBEdgeBegin + t.printWidthMM;
  } else if (nFlashTankMode == 2) {
    endMM = c.dwFCBBackPrintEndPos;
  }
  r.nPrintOriginPulse = r.nRunOriginPulse = POCXMMtoPulse(originMM);
  r.nPrintEndPulse = r.nRunEndPulse = POCXMMtoPulse(endMM);
  r.nDataStartOptic = static_cast<std::int32_t>(
      t.dataOffset + static_cast<std::int64_t>(t.direction == 1 ? t.dataStart : t.dataEnd));
  r.nFireLen = static_cast<std::int32_t>(width);
  r.nDataLength = static_cast<std::int32_t>(std::min<std::uint64_t>(length, 0x7FFFFFFF));
  r.dbYOffsetPulse = t.yOffset;
  r.bYMove = 1;
  r.nYMovePulse = POCGetPrintMotoYMovelenght(t.yOffset, t.stepPulses, &t.yMoveState);
  for (std::uint32_t i = 0; i < channels; ++i) r.nChannelShift[i] = pSlotBitPhase ? pSlotBitPhase[i] : 0;
  r.wDirection = static_cast<std::int16_t>(t.direction);
  r.nJobDirectionMode = t.directionMode;
  r.bOneDirection = t.oneDirection;
  r.nDoneCopies = nPrintedCopies.load();
  r.nPrintColor = POCGetCurPrintColor();

  if (!d.sized) {
    if (m_EpsonDecrypt.DPEDSetHeadCacheLen(
            static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(t.regionColumns), &m_PassDataPool,
            static_cast<int>(channels), nullptr, stTaskParam.nPassMode, t.stepPulses, &d.blocksOut) == 0)
      return false;  // the arranger posted its code and stopped the job
    d.sized = true;
  } else if (d.flushDue) {
    m_EpsonDecrypt.DPEDProcessingResidualData(d.handed - 1);
    m_nPassesProduced.store(d.blocksOut, std::memory_order_release);
  }
  d.flushDue = false;
  // Each pass becomes one block of its own; its book is there before the block can be.
  PushBlockBook(BlockBook{});
  if (m_EpsonDecrypt.DPEDSetHeadCacheData(t.DirOut(), d.handed, t.readLine, &r) == 0) {
    if (!JobStopped()) t.code = pocerror::kDataThreadFault;
    return false;
  }
  ++d.handed;
  m_nPassesProduced.store(d.blocksOut, std::memory_order_release);
  if (t.directionMode != 2) t.direction ^= 1;
  return !JobStopped();
}

// The end of the image: the next white-ink layer, or the last flush and END.
bool CCorvanePoc::DecryptLayerEnd(DecryptThread& d, bool& bDone) {
  ProcessThread& t = d.p;
  t.firstPass = false;
  const std::int64_t reached = std::int64_t{nYInterlaceCount} * t.readLine + t.yLine;
  PocLog(LOG_LEVEL_ERROR, "当前处理数据高度%ld，m_dwValidHeight=%d,bIsProcessCurData=%d",
         static_cast<long>(reached), dwJobLines, t.processed ? 1 : 0);
  if (reached < dwJobLines) return true;
  if (t.layers.whiteOn != 0 && d.layerRun + 1 < t.layers.layerRuns) {
    ++d.layerRun;
    d.flushDue = d.handed > 0;
    POCCalculateStartLine(t.passLines, t.featherLines, &t.leadIn, &t.readLine, t.partLeadIn, t.partLines,
                          t.partFeather, t.partReadLine);
    t.direction = d.startDirection;
    return true;
  }
  // The passes still cached print before the job ends; the flush's own layer return is not wanted
  // here.
  if (d.handed > 0) m_EpsonDecrypt.DPEDProcessingResidualData(d.handed - 1, false);
  if (JobStopped()) return false;
  m_nPassesProduced.store(d.blocksOut, std::memory_order_release);
  if (!ProcessWriteEnd(t)) return false;
  bDone = true;
  return true;
}

bool CCorvanePoc::ProcessWriteEnd(ProcessThread& t) {
  job::ClearPassInfo(*t.record, stPocPrintParam.stVersionManagerParam.dwChannelCount);
  t.record->nPassIndex = _POCGetPassCounts();
  t.record->nCommand = COMMAND_END;
  t.record->nPrintOriginPulse = t.beginOrigin;
  t.record->nPrintEndPulse = t.beginEnd;
  t.record->nDoneCopies = nPrintedCopies.load();
  t.record->wDirection = static_cast<std::int16_t>(t.direction);
  t.record->nJobDirectionMode = t.directionMode;
  if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;
  m_bProcessDone.store(1, std::memory_order_release);
  return true;
}
