// The process thread of machine type 18, which has no write thread: each pass goes through the process
// thread's pass steps, its PRINT record into the ring, then out to the board itself as position-major
// chunks (the image repeating around the object up to the job's copies), in pieces behind the board
// ring's free space. Passes written rises after each pass, so the action side's data wait sees it.
#include <algorithm>
#include <new>

#include "common/log_client.h"
#include "dataproc/board_ring_address.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/process_thread_state.h"
#include "drive/job/rotary_rules.h"

namespace {

namespace job = corvane::job;

// Entry value in pChannelOrder for a channel that has no head; Type18WriteChunks compares against
// it when it sets up the channel states.
constexpr std::int32_t kNoHead = 10;
constexpr std::uint32_t kNoRoomMs = 300;
constexpr std::uint32_t kAfterPieceMs = 10;

}  // namespace

// State of one run, owned by the thread function's stack frame. The process thread's own state
// sits inside as p, so the shared steps can work on it while the type-18 steps take the whole
// struct.
struct CCorvanePoc::Type18Thread {
  ProcessThread p;
  job::RotaryLayout layout;  // positions: the rows per block H
  std::uint32_t passPositions = 0;
  // Byte size both buffers are built from: the larger of dwPassDataBytes and the aligned block
  // length, so full and short chunks both fit.
  std::uint64_t blockLength = 0;
  std::vector<std::uint8_t> chunk, out;
};

// Set-up runs first, then the loop repeats pass and layer-run end. A pass that returns false skips
// the layer-run end; the reason, if it is an error, is left in t.code for ProcessEnd.
void CCorvanePoc::DoThreadNormalPrintDataProcess_18() {
  m_bIsEndDataProcessThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始正常打印数据处理线程!");
  Type18Thread d;
  ProcessThread& t = d.p;
  t.endLine = "结束正常打印数据处理线程18!";
  RunProcessLoop(
      t, "type-18 process thread", [&] { return Type18SetUp(d); },
      [&](bool& done) { return Type18Pass(d) && ProcessLayerRunEnd(t, done); });
  m_EpsonDecrypt.FreeDataProcessingEpsonDecrypt();
  ProcessEnd(t);
}

bool CCorvanePoc::Type18SetUp(Type18Thread& d) {
  ProcessThread& t = d.p;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  d.layout.positions = dwRotateDataWidth;
  d.layout.lines = ver.wNozzlesPerRow;
  d.layout.channels = ver.dwChannelCount;
  d.passPositions = dwRotateWidth;
  // Zero must be refused here: the chunk loop advances by at most this many positions, so it would
  // never move on.
  if (d.layout.positions == 0) {
    PocLog(LOG_LEVEL_ERROR, "type-18 job refused: no positions per block");
    t.code = pocerror::kDataThreadFault;
    return false;
  }
  const std::uint32_t group =
      std::max<std::uint32_t>(POCGetCommonMultiple(4, std::max<std::uint32_t>(t.combin, 1)), 1);
  // Rounds the source width up to a whole group. With a group of 12, a width of 100 becomes 108.
  t.sourceWidth = (t.sourceWidth + group - 1) / group * group;
  // A short last chunk is raised to the transfer unit: the buffers hold that too.
  d.blockLength = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(dwPassDataBytes, 0)),
                                          dataproc::AlignedBlockLength(d.layout.HalfBytes(), c.nUSBVersion));
  try {
    d.chunk.assign(d.blockLength + d.layout.TailSlack(), 0);
    d.out.assign(
        std::max<std::uint64_t>(d.blockLength, static_cast<std::uint64_t>(std::max(dwPassDataBytes, 0))) + 4,
        0);
  } catch (const std::bad_alloc&) {
    t.code = pocerror::kRingMemory;
    return false;
  }
  return true;
}

// The pass's record, then its chunks to the board.
bool CCorvanePoc::Type18Pass(Type18Thread& d) {
  ProcessThread& t = d.p;
  // A pass not marked processed sends no record and no chunks, yet still advances the counters
  // below.
  if (t.processed) {
    POCSetProcessNormalDataParam(nullptr, nullptr, t.printWidthMM, t.direction, t.dataStart, t.dataEnd,
                                 t.dataOffset, t.divisorOverride, static_cast<std::uint32_t>(dwPrintWidth),
                                 t.record, t.yOffset, t.oneDirection, t.layers.whiteRepeat,
                                 t.layers.varnishRepeat, t.counters.planIndex, t.counters.stepIndex,
                                 t.counters.subBlock, t.layers.layerRuns, &t.length, t.stepPulses,
                                 &t.yMoveState, t.previousComplete ? 1 : 0);
    // A stop leaves t.code alone, so the thread ends without reporting an error of its own.
    if (JobStopped()) return false;
    if (CDrumlinVirtual* board = LinkedBoard()) {
      // Each pass writes from board address 0 again, so this has to come before its first chunk.
      board->SetWriteDataAddress(0);
      board->ResetDataCheck();
    }
    if (!Type18WriteChunks(d)) return false;
  }
  if (job::AdvanceBlock(t.rule, t.counters)) m_nPassesProduced.fetch_add(1, std::memory_order_release);
  // Counted also without a board: the action side waits for it.
  m_nPassesWritten.fetch_add(1, std::memory_order_release);
  t.firstPass = false;
  return true;
}

bool CCorvanePoc::Type18WriteChunks(Type18Thread& d) {
  ProcessThread& t = d.p;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t channels = d.layout.channels;
  const auto copies = static_cast<std::uint32_t>(std::max(stTaskParam.nRePrintCopys, 0));
  // One state per channel for the whole pass. It is built before the chunk loop and handed to
  // every chunk, not started afresh for each.
  std::vector<job::Type18Channel> state(channels);
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    const bool reversed = c.nDirectionMode != 0;
    const std::int32_t* table = reversed ? ppnChannelXOffset[0].get() : ppnChannelXOffset[1].get();
    // The reversed mode reads the offsets from the far end: with 8 channels, channel 0 takes entry
    // 7. A missing table or a negative offset gives start 0.
    const std::uint32_t from = reversed ? channels - 1 - ch : ch;
    state[ch].start = table != nullptr ? static_cast<std::uint64_t>(std::max(table[from], 0)) : 0;
    // The channel begins with its turn already past the job's copies.
    if (pChannelOrder && pChannelOrder[ch] == kNoHead) state[ch].turn = copies + 1;
    if (t.record->nChannelShift != nullptr) t.record->nChannelShift[ch] = 0;
  }
  std::uint64_t first = 0;
  int chunks = 0;
  while (first < d.passPositions) {
    // The buffer is reused, and a channel without a slot lays nothing, so old bytes would
    // otherwise go out again.
    std::fill(d.chunk.begin(), d.chunk.end(), std::uint8_t{0});
    // With 1000 positions per block and 2500 in the pass, the counts are 1000, 1000 and 500.
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(d.layout.positions, d.passPositions - first));
    // A full chunk has the job's fixed size; only a short last one has its length worked out from
    // its count.
    const std::uint64_t length = count == d.layout.positions
                                     ? static_cast<std::uint64_t>(std::max(dwPassDataBytes, 0))
                                     : job::Type18ChunkLength(d.layout.lines, count, channels, c.nUSBVersion);
    job::RotaryLayout chunkLayout = d.layout;
    chunkLayout.positions = count;
    for (std::uint32_t ch = 0; ch < channels && ch < t.slots.size(); ++ch) {
      const job::RotarySource source{t.slots[ch], t.slotRowBytes, t.sourceWidth};
      job::LayType18Chunk(chunkLayout, source, first, count, copies, ch, state[ch], d.chunk.data());
    }
    if (ProcessingWriteBoardData(d.chunk.data(), d.out.data(), static_cast<int>(count), 0,
                                 static_cast<int>(count)) == 0) {
      t.code = pocerror::kDataThreadFault;
      return false;
    }
    // Without a connection the chunks are still laid and converted, and only the transfer is left
    // out.
    if (Connected()) {
      const BulkResult sent =
          POCWriteBulkWithRoom(d.out.data(), std::min<std::uint64_t>(length, d.out.size()),
                               job::kType18PieceBytes, kNoRoomMs, kAfterPieceMs);
      // Both results end the pass, but only a failed transfer sets an error code.
      if (sent == BulkResult::kStopped) return false;
      if (sent == BulkResult::kFailed) {
        t.code = pocerror::kDataTransfer;
        return false;
      }
    }
    ++chunks;
    first += count;
  }
  PocLog(LOG_LEVEL_ERROR, "处理数据18,第%dPass,块数:%d", _POCGetPassCounts(), chunks);
  return true;
}
