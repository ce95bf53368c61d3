// The rotary job's process and write threads. The process thread takes the process thread's pass
// steps, places every pass into the two half-buffers around the object and emits each half, once all
// channels have filled it, as one raw block of the block length; a layer ends padded to the positions
// the started layers need. The write thread sends a layer's blocks only once the action side has
// started that layer, in pieces behind the board ring's free-space rule. Also the board's turn-around
// operations, and the piece writer that type 18 shares.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/process_thread_state.h"
#include "drive/job/rotary_rules.h"
#include "platform/clock.h"

namespace {

namespace job = corvane::job;

constexpr std::uint32_t kLayerWaitMs = 20;
constexpr std::uint32_t kRingRoomWaitMs = 20;
constexpr std::uint32_t kWriteWaitMs = 25;
constexpr std::uint32_t kExitWaitMs = 20;
constexpr std::int32_t kNoHead = 10;

}  // namespace

struct CCorvanePoc::RotaryThread {
  ProcessThread p;
  job::RotaryLayout layout;
  std::uint32_t blockLength = 0, advance = 0, rowsPerLayer = 0, combine = 1;
  std::vector<std::uint8_t> half[2], out;
  std::vector<job::RotaryChannel> channels;
  std::vector<bool> used;
  int nextHalf = 0;  // the half the next padding block takes
  bool layerFirst = true;
  int layer = 1;
};

// ----- Turn-around operations of the board.

int CCorvanePoc::POCSetTurnAroundMode17(int nMode) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->SetTurnAroundMode(nMode) : 0;
}

int CCorvanePoc::POCSetTurnAroundPrintStartPosition17(std::uint32_t dwPosition) {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->SetTurnAroundPrintStartPosition(dwPosition) : 0;
}

int CCorvanePoc::POCMotoYUseXRasterStart17() {
  CDrumlinVirtual* board = LinkedBoard();
  return board != nullptr ? board->MotorYUseXRasterStart() : 0;
}

// ----- The piece writer.

CCorvanePoc::BulkResult CCorvanePoc::POCWriteBulkWithRoom(const std::uint8_t* pData, std::uint64_t qwLength,
                                                          std::uint32_t dwPiece, std::uint32_t dwNoRoomMs,
                                                          std::uint32_t dwAfterMs) {
  const std::uint64_t ring = dataproc::BoardRingSize(stPocPrintParam.nHardWareMemorySizeMultiple);
  std::uint64_t done = 0;
  int failures = 0;
  while (done < qwLength) {
    if (JobStopped()) {
      POCCallBackCancelPrinting();
      return BulkResult::kStopped;
    }
    CDrumlinVirtual* board = LinkedBoard();
    if (board == nullptr) return BulkResult::kSent;  // the link went: the rest counts as sent
    std::uint32_t write = 0, read = 0;
    // A pointer that cannot be read gives no room.
    if (board->GetWriteDataAddress(&write) == 0 || board->GetPrintDataAddress(&read) == 0 ||
        job::BoardRingFree(write, read, ring) <= job::kBoardRingReserve) {
      platform::clock::Sleep(dwNoRoomMs);
      continue;
    }
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(dwPiece, qwLength - done));
    if (board->WriteBulkData(pData + done, piece) == 0) {
      if (++failures >= job::kBulkAttempts) {
        PocLog(LOG_LEVEL_ERROR, "bulk write: %d failed transfers of %u bytes", failures, piece);
        return BulkResult::kFailed;
      }
      continue;  // the same piece again, after the status test
    }
    failures = 0;
    done += piece;
    platform::clock::Sleep(dwAfterMs);
  }
  return BulkResult::kSent;
}

// ----- The process thread.

void CCorvanePoc::DoThreadNormalPrintDataProcess_17() {
  m_bIsEndDataProcessThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始正常打印数据处理线程!");
  RotaryThread r;
  ProcessThread& t = r.p;
  t.endLine = "结束正常打印数据处理线程17!";
  RunProcessLoop(
      t, "rotary process thread", [&] { return RotarySetUp(r); },
      [&](bool& done) { return RotaryPlacePass(r) && RotaryLayerEnd(r, done); });
  // The rotation opens its copy through the same reader that the end closes: a job stopped early
  // waits for it (it ends with the file it turns).
  const auto rotating = [this] {
    const std::vector<std::string> running = m_ThreadOwner.Running();
    return std::find(running.begin(), running.end(), "DoThreadRotatePRNData_17") != running.end();
  };
  while (rotating()) platform::clock::Sleep(10);
  ProcessEnd(t);
}

bool CCorvanePoc::RotarySetUp(RotaryThread& r) {
  ProcessThread& t = r.p;
  const __VERSION_MANAGER_PARAM& ver = stPocPrintParam.stVersionManagerParam;
  r.layout.positions = dwRotateDataWidth;
  r.layout.lines = ver.wNozzlesPerRow;
  r.layout.channels = ver.dwChannelCount;
  r.blockLength = static_cast<std::uint32_t>(std::max(dwPassDataBytes, 0));
  r.advance = dwRotateWidth;
  r.rowsPerLayer = dwRotateTotalWidth;
  r.combine = std::max<std::uint32_t>(t.combin, 1);
  if (r.rowsPerLayer == 0 || r.layout.positions == 0 || r.layout.HalfBytes() > r.blockLength) {
    PocLog(LOG_LEVEL_ERROR,
           "rotary job refused: %u positions per layer, %u per block, %llu of %u block bytes", r.rowsPerLayer,
           r.layout.positions, static_cast<unsigned long long>(r.layout.HalfBytes()), r.blockLength);
    t.code = pocerror::kDataThreadFault;
    return false;
  }
  // The arrangement takes whole groups of K columns.
  const std::uint32_t group = std::max<std::uint32_t>(POCGetCommonMultiple(4, r.combine), 1);
  t.sourceWidth = (t.sourceWidth + group - 1) / group * group;
  try {
    r.half[0].assign(r.blockLength + r.layout.TailSlack(), 0);
    r.half[1].assign(r.blockLength + r.layout.TailSlack(), 0);
    r.out.assign(r.blockLength + 4, 0);
    r.channels.assign(r.layout.channels, {});
    r.used.assign(r.layout.channels, true);
  } catch (const std::bad_alloc&) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  for (std::uint32_t c = 0; c < r.layout.channels; ++c)
    r.used[c] = !(pChannelOrder && pChannelOrder[c] == kNoHead);
  m_dwAllPassPrintColumn.store(r.rowsPerLayer);
  m_nRotateBlockCount.store(0);
  return true;
}

// Steps 3 to 6: the layer's record, the placement, the full halves out as blocks.
bool CCorvanePoc::RotaryPlacePass(RotaryThread& r) {
  ProcessThread& t = r.p;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // A pass without data of its own places blank positions, not the last pass's.
  const bool placed = t.processed && !((t.jumpMode != 0 && t.blank != 0) || t.skip != 0);
  if (!placed) std::fill(t.slotData.data(), t.slotData.data() + t.slotData.size(), 0);
  bool arrange = true;
  if (r.layerFirst) {
    POCSetProcessNormalDataParam(nullptr, nullptr, t.printWidthMM, t.direction, t.dataStart, t.dataEnd,
                                 t.dataOffset, t.divisorOverride, static_cast<std::uint32_t>(dwPrintWidth),
                                 t.record, t.yOffset, t.oneDirection, t.layers.whiteRepeat,
                                 t.layers.varnishRepeat, t.counters.planIndex, t.counters.stepIndex,
                                 t.counters.subBlock, t.layers.layerRuns, &t.length, t.stepPulses,
                                 &t.yMoveState, t.previousComplete ? 1 : 0);
    if (JobStopped()) return false;
    if (CDrumlinVirtual* board = LinkedBoard()) {
      board->SetWriteDataAddress(0);
      board->ResetDataCheck();
    }
    arrange = c.nPrinterOriginPos == 0 ? t.direction != 1 : t.direction == 1;
    for (std::uint32_t ch = 0; ch < r.layout.channels; ++ch) {
      r.channels[ch] = {};
      std::int32_t q = 0;
      if (arrange && ppnChannelXOffset[1])
        q = std::max(ppnChannelXOffset[1][ch], 0) / static_cast<std::int32_t>(r.combine);
      r.channels[ch].position = static_cast<std::uint32_t>(q) / 4 * 4;
      if (pSlotBitPhase) pSlotBitPhase[ch] = arrange ? q % 4 : 0;
    }
    r.layerFirst = false;
  }
  if (arrange) {
    const std::uint32_t phase =
        static_cast<std::uint32_t>(std::max(POCGetHorCombinDataOffset(1, t.phase, 0), 0)) % r.combine;
    for (std::uint32_t ch = 0; ch < r.layout.channels && ch < t.slots.size(); ++ch) {
      if (!r.used[ch]) continue;
      const job::RotarySource source{t.slots[ch], t.slotRowBytes, t.sourceWidth};
      job::PlaceRotaryPass(r.layout, source, r.combine, phase, r.advance, ch, r.channels[ch],
                           r.half[0].data(), r.half[1].data());
    }
  }
  for (int h = 0; h < 2; ++h) {
    bool full = true;
    for (std::uint32_t ch = 0; ch < r.layout.channels; ++ch)
      full = full && (!r.used[ch] || r.channels[ch].full[h]);
    if (full && !RotaryEmitHalf(r, h)) return false;
  }
  if (job::AdvanceBlock(t.rule, t.counters)) m_nPassesProduced.fetch_add(1, std::memory_order_release);
  t.firstPass = false;
  return true;
}

// One half out as a block: laid out for the board, into the ring behind the room rule, then cleared.
bool CCorvanePoc::RotaryEmitHalf(RotaryThread& r, int h) {
  if (ProcessingWriteBoardData(r.half[h].data(), r.out.data(), static_cast<int>(r.layout.positions), 0,
                               static_cast<int>(r.layout.positions)) == 0) {
    r.p.code = pocerror::kDataThreadFault;
    return false;
  }
  const auto ringSize = static_cast<std::int64_t>(m_PassDataPool.GetPoolSize());
  for (;;) {
    if (JobStopped()) return false;
    const std::int64_t queued = static_cast<std::int64_t>(m_PassDataPool.GetWriteDataCount()) +
                                r.blockLength + 16 - static_cast<std::int64_t>(m_qwRotateBytesSent.load());
    if (queued < ringSize) break;
    platform::clock::Sleep(kRingRoomWaitMs);
  }
  m_PassDataPool.DataWrite(r.out.data(), r.blockLength);
  m_nRotateBlockCount.fetch_add(1, std::memory_order_release);
  std::fill(r.half[h].begin(), r.half[h].end(), 0);
  for (job::RotaryChannel& ch : r.channels) ch.full[h] = false;
  r.nextHalf = h ^ 1;
  return true;
}

// Step 7: at the image's end the padding, then END or the next layer once the action side started it.
bool CCorvanePoc::RotaryLayerEnd(RotaryThread& r, bool& bDone) {
  ProcessThread& t = r.p;
  const std::int64_t reached = std::int64_t{nYInterlaceCount} * t.readLine + t.yLine;
  if (!(reached >= dwJobLines && t.complete)) {
    t.previousComplete = t.complete;
    return true;
  }
  while (std::int64_t{m_nRotateBlockCount.load()} * r.layout.positions <
         std::int64_t{m_nTurnAroundLayer.load()} * r.rowsPerLayer)
    if (!RotaryEmitHalf(r, r.nextHalf)) return false;
  const std::uint32_t channels = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  const int done = nPrintedCopies.load();
  if (t.layers.whiteOn == 0 || t.layerRun + 1 >= t.layers.layerRuns) {
    job::ClearPassInfo(*t.record, channels);
    t.record->nPassIndex = _POCGetPassCounts();
    t.record->nCommand = COMMAND_END;
    t.record->nPrintOriginPulse = t.beginOrigin;
    t.record->nPrintEndPulse = t.beginEnd;
    t.record->nDoneCopies = done;
    t.record->wDirection = static_cast<std::int16_t>(t.directionMode == 2 ? t.direction : t.direction ^ 1);
    t.record->nJobDirectionMode = t.directionMode;
    if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;
    m_bProcessDone.store(1, std::memory_order_release);
    bDone = true;
    return true;
  }
  ++t.layerRun;
  t.counters.planIndex = job::NextLayerPlanIndex(t.rule, t.counters.planIndex);
  int back = bJobBackPrint != 0 ? 1 : 0;
  if (t.layerRun < static_cast<int>(pnLayerBackPrint.size()) &&
      pnLayerBackPrint[static_cast<std::size_t>(t.layerRun)] == 1)
    back = 1;
  if (stPocPrintParam.stSignalPrintParam17.nMultiplePrintMode == 1) back = 0;
  job::ClearPassInfo(*t.record, channels);
  t.record->nPassIndex = _POCGetPassCounts();
  t.record->nCommand = COMMAND_WHITEINK_YMOTOBACK;
  t.record->nDoneCopies = done;
  t.record->dwBoardAddress = back;
  t.record->nPrintColor = t.counters.planIndex;
  if (POCWritePassParamBlock(t.record, job::kPassRecordRingBytes) == 0) return false;
  POCCalculateStartLine(t.passLines, t.featherLines, &t.leadIn, &t.readLine, t.partLeadIn, t.partLines,
                        t.partFeather, t.partReadLine);
  t.firstPass = true;
  r.layerFirst = true;
  ++r.layer;
  // The next layer is arranged once the action side has started it.
  while (m_nTurnAroundLayer.load() != r.layer) {
    if (JobStopped()) return false;
    platform::clock::Sleep(kLayerWaitMs);
  }
  t.previousComplete = t.complete;
  return true;
}

// ----- The write thread.

void CCorvanePoc::DoThreadNormalPrintWriteData17() {
  m_nPassesWritten.store(0);
  m_dwRotatePositionsSent.store(0);
  m_bIsEndWriteDataThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始写数据线程17!");
  std::uint32_t code = 0;
  try {
    const std::uint32_t block = static_cast<std::uint32_t>(std::max(dwPassDataBytes, 0));
    const std::uint32_t positions = dwRotateDataWidth,
                        rowsPerLayer = std::max<std::uint32_t>(dwRotateTotalWidth, 1);
    std::vector<std::uint8_t> buffer(std::max<std::uint32_t>(block, 1));
    const auto ringSize = static_cast<std::int64_t>(m_PassDataPool.GetPoolSize());
    for (;;) {
      if (JobStopped()) {
        POCCallBackCancelPrinting();
        break;
      }
      if (m_bProcessDone.load(std::memory_order_acquire) == 1 &&
          m_nPassesWritten.load() == m_nRotateBlockCount.load())
        break;
      // A layer's blocks go only once the action side has started it.
      if (m_dwRotatePositionsSent.load() / rowsPerLayer >=
          static_cast<std::uint32_t>(std::max(m_nTurnAroundLayer.load(), 0))) {
        platform::clock::Sleep(kWriteWaitMs);
        continue;
      }
      const std::int64_t held = static_cast<std::int64_t>(m_PassDataPool.GetWriteDataCount()) -
                                static_cast<std::int64_t>(m_PassDataPool.GetReadDataCount());
      if (!(held > 0 && held < ringSize && held >= block)) {
        // The process thread ended short of its END: nothing more comes.
        if (m_bIsEndDataProcessThread.load() == 1 && m_bProcessDone.load() == 0) break;
        platform::clock::Sleep(kWriteWaitMs);
        continue;
      }
      if (m_PassDataPool.DataRead(buffer.data(), block) == 0) break;
      if (Connected()) {
        const BulkResult sent =
            POCWriteBulkWithRoom(buffer.data(), block, corvane::job::kRotaryPieceBytes, 10, 0);
        if (sent == BulkResult::kStopped) break;
        if (sent == BulkResult::kFailed) {
          code = pocerror::kDataTransfer;
          break;
        }
      }
      m_qwRotateBytesSent.fetch_add(block);
      m_dwRotatePositionsSent.fetch_add(positions);
      const int sentBlocks = m_nPassesWritten.fetch_add(1) + 1;
      PocLog(LOG_LEVEL_ERROR, "写数据17,已经写的块数:%d,已经写的列数:%u", sentBlocks,
             m_dwRotatePositionsSent.load());
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "rotary write thread: unexpected fault");
    code = pocerror::kWriteThreadFault;
  }
  if (code != 0) {
    JobStopWithError(code);
  } else {
    nTotalPasses.store(_POCGetPassCounts());
    JobClearErrorUnlessStopped();
  }
  while (m_bIsEndDataProcessThread.load() != 1) platform::clock::Sleep(kExitWaitMs);
  m_PassDataPool.UnInit();
  m_bIsEndWriteDataThread.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束写数据线程17!");
}
