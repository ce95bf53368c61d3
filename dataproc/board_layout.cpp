// The board layout: slot order, group interleave, and ProcessingWriteBoardData over them.
#include "dataproc/board_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "dataproc/data_processing.h"
#include "dataproc/stream_copy.h"

namespace dataproc {

// The order starts as the identity, so slots past count and slots with a refused entry keep their
// own region. With 4 slots, count 3 and entries 2, 7, 0 the order becomes 2, 1, 0, 3 and the
// answer is false. Repeated entries are accepted: two slots may then carry the same region.
bool BoardSlotOrder(int slots, int count, const std::int32_t* nozzleChannel, int* order) {
  for (int i = 0; i < slots; ++i) order[i] = i;
  if (nozzleChannel == nullptr) return true;
  bool ok = true;
  for (int i = 0; i < std::min(count, slots); ++i) {
    const int from = nozzleChannel[i];
    if (from >= 0 && from < slots)
      order[i] = from;
    else
      ok = false;
  }
  return ok;
}

namespace {

constexpr std::size_t kLayoutStageBytes = 24 << 10;  // half the first-level data cache

// A column group (a few hundred bytes at most) without a call per copy: 16 bytes at a time, the
// last 16 overlapping the ones before them.
void CopyShort(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  // Below 16 bytes the overlapping tail copy would start before dst, so these sizes are copied
  // plainly.
  if (n < 16) {
    std::memcpy(dst, src, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
  // For a 100-byte piece the loop copies bytes 0 to 95, then this copy takes 84 to 99, writing 84
  // to 95 a second time with the same values.
  if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
}

// Groups [first, first + count) into dst (which holds just those groups).
void LayoutGroupRange(const std::uint8_t* const* source, int slots, std::size_t g, std::int64_t first,
                      std::int64_t count, bool interleave260, std::uint8_t* dst) {
  const auto piece = static_cast<std::size_t>(kHead260Piece);
  for (std::int64_t k = first; k < first + count; ++k) {
    // The source offset counts from group 0 of the pass, while dst advances from the start of the
    // range. That lets a stage buffer hold just its own batch.
    const std::size_t at = static_cast<std::size_t>(k) * g;
    int i = 0;
    if (interleave260) {
      for (; i + 1 < slots; i += 2) {
        std::uint8_t* d = dst + static_cast<std::size_t>(i) * g;
        const std::uint8_t* a = source[i] + at;
        const std::uint8_t* b = source[i + 1] + at;
        // With 400-byte groups, the first slot's pieces land at 0, 200, 400 and 600 of the pair's
        // 800 bytes and the second slot's at 100, 300, 500 and 700.
        for (std::size_t m = 0; m < 4; ++m) {
          CopyShort(d + (2 * m) * piece, a + m * piece, piece);
          CopyShort(d + (2 * m + 1) * piece, b + m * piece, piece);
        }
      }
    }
    // In the general layout i is still 0 here and every slot is copied whole; after interleaving,
    // only the unpaired last slot of an odd count is left.
    for (; i < slots; ++i) CopyShort(dst + static_cast<std::size_t>(i) * g, source[i] + at, g);
    dst += g * static_cast<std::size_t>(slots);
  }
}

}  // namespace

void LayoutGroups(const std::uint8_t* const* source, int slots, std::int64_t groupBytes, std::int64_t groups,
                  bool interleave260, std::uint8_t* dst) {
  const auto g = static_cast<std::size_t>(groupBytes);
  const std::size_t span = g * static_cast<std::size_t>(std::max(slots, 0));
  // This return also keeps a zero span out of the batch division below.
  if (span == 0 || groups <= 0) return;
  if (span * static_cast<std::size_t>(groups) < kStreamBytes) {
    LayoutGroupRange(source, slots, g, 0, groups, interleave260, dst);
    return;
  }
  // A whole pass: the groups are put together a few at a time in a stage that stays in the first-level
  // cache and streamed out from there.
  const std::int64_t batch = std::max<std::int64_t>(1, static_cast<std::int64_t>(kLayoutStageBytes / span));
  // Each thread keeps its own buffer between calls, so later passes of the same size need no
  // allocation.
  thread_local std::vector<std::uint8_t> stageBuffer;
  stageBuffer.resize(static_cast<std::size_t>(batch) * span);
  for (std::int64_t k = 0; k < groups; k += batch) {
    const std::int64_t n = std::min(batch, groups - k);
    LayoutGroupRange(source, slots, g, k, n, interleave260, stageBuffer.data());
    StreamCopy(dst + static_cast<std::size_t>(k) * span, stageBuffer.data(),
               static_cast<std::size_t>(n) * span);
  }
  // Streaming stores are weakly ordered, so the fence must come before the caller tells another
  // thread that dst is ready.
  StreamFence();
}

}  // namespace dataproc

int CDataProcessing::ProcessingWriteBoardData(const void* src, void* dst, int columns, int firstColumn,
                                              int endColumn) {
  try {
    const auto& v = stPocPrintParam.stVersionManagerParam;
    dataproc::BoardLayoutGeometry g;
    g.slots = SlotCount();
    // Bits are rounded up to whole bytes: 400 nozzles at 2 bits give 100 bytes a column, and 401
    // give 101.
    g.columnBytes = (std::int64_t{v.wNozzlesPerRow} * v.wBitsPerDot + 7) / 8;
    g.regionColumns = columns;
    g.firstColumn = firstColumn;
    g.endColumn = endColumn;
    if (src == nullptr || dst == nullptr || columns < 0 || firstColumn < 0 || endColumn > columns ||
        g.columnBytes <= 0) {
      dataproc::Log(m_pLogger, "ProcessingWriteBoardData: columns %d to %d of %d refused", firstColumn,
                    endColumn, columns);
      return 0;
    }
    const std::int64_t total = std::max(dwPassDataBytes, 0);
    // Checked before the first write to dst, since LayoutGroups has no bound of its own.
    if (g.LayoutBytes() > total) {
      dataproc::Log(m_pLogger, "ProcessingWriteBoardData: %lld bytes of layout exceed the pass's %lld",
                    static_cast<long long>(g.LayoutBytes()), static_cast<long long>(total));
      return 0;
    }
    // The groups are written whole below: only the bytes after them need clearing.
    std::memset(static_cast<std::uint8_t*>(dst) + g.LayoutBytes(), 0,
                static_cast<std::size_t>(total - g.LayoutBytes()));

    const auto* base = static_cast<const std::uint8_t*>(src);
    std::vector<const std::uint8_t*> slot(static_cast<std::size_t>(g.slots));
    // The offset rounds firstColumn down to a multiple of 4: for columns 6 to 18 each slot starts
    // at column 4 and three groups, columns 4 to 15, are laid out.
    for (int i = 0; i < g.slots; ++i) slot[static_cast<std::size_t>(i)] = base + g.SlotSourceOffset(i);
    if (!GetDumpVolume().Root().empty()) {
      char name[160];
      // The dump runs before the head select below, so its file numbers are region numbers, not
      // board slots.
      for (int i = 0; i < g.slots; ++i) {
        std::snprintf(name, sizeof name, "e:\\pemrix\\WriteBoardData\\bbb%02d_%dcolor.bmp",
                      nPassCounts.load(), i);
        _POCTestSaveDib(name, slot[static_cast<std::size_t>(i)], static_cast<int>(g.GroupBytes() * 4),
                        static_cast<int>(g.Groups()), 2, 0, 0);
      }
    }

    // Four-head select: a board slot carries the region of the head it stands for.
    if (bEpson4HeadSelect && pnNozzleChannel) {
      std::vector<int> order(static_cast<std::size_t>(g.slots));
      if (!dataproc::BoardSlotOrder(g.slots, nProcessDataChannels, pnNozzleChannel.get(), order.data()))
        dataproc::Log(m_pLogger, "ProcessingWriteBoardData: a head select entry is outside the %d slots",
                      g.slots);
      // Taken from a second vector because an entry may name a slot already replaced. Only
      // pointers move; the pixel data stays where it is.
      std::vector<const std::uint8_t*> taken(slot.size());
      for (std::size_t i = 0; i < slot.size(); ++i) taken[i] = slot[static_cast<std::size_t>(order[i])];
      slot.swap(taken);
    }

    bool interleave = v.wHeadType == dataproc::kHead260;
    // The interleave copies exactly four 100-byte pieces per slot, so any other group size would
    // be overrun or left partly unwritten.
    if (interleave && g.GroupBytes() != dataproc::kHead260Group) {
      interleave = false;
      const int size = static_cast<int>(g.GroupBytes());
      // The exchange remembers the last size reported, so a run of passes with the same size logs
      // it once.
      if (m_nLogged260GroupBytes.exchange(size) != size)
        dataproc::Log(m_pLogger,
                      "ProcessingWriteBoardData: head type 260 with %d-byte column groups is not configured; "
                      "general layout used",
                      size);
    }
    dataproc::LayoutGroups(slot.data(), g.slots, g.GroupBytes(), g.Groups(), interleave,
                           static_cast<std::uint8_t*>(dst));
    return 1;
  } catch (const std::exception& e) {
    dataproc::Log(m_pLogger, "ProcessingWriteBoardData: %s", e.what());
    return 0;
  }
}
