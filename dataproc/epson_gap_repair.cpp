// Gap repair of the decrypt data mode: the dots that fall into a pass's white strips are taken out of
// that pass (with feathered edges, through the head and tail masks) and moved into other cached
// passes that print the same dot position and have no dot there.
//
// Addressing: a cached pass holds, per board channel, its columns in X order, each column
// (row lines x dot bits + 7) / 8 bytes; a unit is four columns. The repair buffer of a strip holds one
// unit per mask byte of a row; mask row b applies to byte b of every unit, so the masks have as many
// rows as a unit has bytes. Passes of a bidirectional job at odd positions hold their columns
// mirrored, so the same paper column is found at the mirrored index there.
//
// A pass never receives a dot inside one of its own blank strips. Dots that no cached pass can take: in the
// feathered edges of the strip they go back into the repaired pass (they print there); in the strip itself
// the board prints nothing, so they are carried on the lack ring and offered to the passes that arrive later.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dataproc/data_processing.h"
#include "dataproc/epson_decrypt.h"
#include "dataproc/halbeck_log.h"

namespace {

constexpr int kEmptyChannel = 10;

}  // namespace

struct CDataProcessingEpsonDecrypt::RepairView {
  std::vector<int> order;
  std::uint32_t base = 0;
  std::int64_t passIndex = 0;  // of the pass being repaired, within the cache cycle
  bool closeNozzle = false;
  std::uint32_t columnBytes = 0, unitBytes = 0, regionUnits = 0;
  std::int64_t lineShift = 0;  // bytes per pass of distance (half the line advance), signed by Y-reverse
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint8_t> gather;
  std::vector<std::uint8_t*> targets;

  std::int64_t EntryPass(std::size_t j) const { return static_cast<std::int64_t>(base) + order[j]; }
  std::int64_t RepairedPass() const { return EntryPass(order.size() - 1); }
};

void CDataProcessingEpsonDecrypt::EclosionMergeBytes(std::uint8_t* bytes, int count) {
  if (bytes == nullptr || count <= 0) return;
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t mask = static_cast<std::uint8_t>(3u << (2 * k));
    for (int j = 0; j < count; ++j) {
      if ((bytes[j] & mask) != 0) continue;
      // j == 0: the first byte has no dot here, nothing to move.
      if (j > 0) {
        bytes[j] = static_cast<std::uint8_t>(bytes[j] | (bytes[0] & mask));
        bytes[0] = static_cast<std::uint8_t>(bytes[0] & ~mask);
      }
      break;
    }
  }
}

int CDataProcessingEpsonDecrypt::DPEDProcessingPartData(std::uint8_t** sources, std::uint8_t** secondSources,
                                                        int channel, int, std::uint32_t stripPos,
                                                        std::uint32_t firstSlot, int* shift, std::uint32_t) {
  if (shift) *shift = 0;
  const std::int64_t n = m_dwCachedPasses;
  for (std::int64_t i = 0; i < n; ++i) {
    if (sources) sources[i] = nullptr;
    if (secondSources) secondSources[i] = nullptr;
  }
  const std::int64_t cols = m_dwPassColumns;
  const std::int64_t start = static_cast<std::int64_t>(stripPos) - m_dwMargin;
  if (stripPos >= cols || start < 0 || start >= cols) return 0;
  if (!TwoGroupArithmetic() || sources == nullptr || m_PassBuffers.size() != m_dwCachedPasses) return 1;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t q = static_cast<std::int64_t>(firstSlot) + i;
    const bool mirrored = m_dwDirectionMode == 2 && (q & 1) != 0;
    const std::int64_t column = mirrored ? (channel + 1) * cols - start : channel * cols + start;
    sources[i] = m_PassBuffers[static_cast<std::size_t>(q % n)].get() + column * m_dwColumnBytes;
  }
  return 1;
}

bool CDataProcessingEpsonDecrypt::RowAdmitted(const RepairView& v, std::uint32_t byteInUnit) const {
  if (!v.closeNozzle) return true;
  const std::uint32_t g = m_wGroupCount;
  if (g != 2 && g != 4) return false;
  const std::uint32_t perByte = m_wDotBits ? 8u / m_wDotBits : 4u;
  const std::uint32_t nozzle = (byteInUnit % v.columnBytes) * perByte;
  const auto inside = [&](std::uint16_t a, std::uint16_t b) { return nozzle >= a / g && nozzle < b / g; };
  return inside(m_wWindow[0], m_wWindow[1]) || inside(m_wWindow[2], m_wWindow[3]);
}

bool CDataProcessingEpsonDecrypt::InBlankStrip(std::int64_t q, std::int64_t x) {
  const std::int64_t start = LackStartOf(q);
  const std::int64_t core = 4 * (static_cast<std::int64_t>(m_dwStripEndBytes) - m_dwTemplateRowBytes);
  if (x < start || m_dwHalfInterval == 0) return false;
  return (x - start) % m_dwHalfInterval < core;
}

std::uint32_t CDataProcessingEpsonDecrypt::GapStart(int channel, std::int64_t reach,
                                                    std::uint32_t* previous) const {
  const CDataProcessing& o = *m_pOwner;
  if (o.wYMirror != 0 && channel > 0) return *previous;
  const std::int64_t g = m_wGroupCount, rows = m_wRowLines;
  if (g == 0) return *previous = 0;
  const int job = o.pChannelOrder ? o.pChannelOrder[channel] : 0;
  const std::int64_t startLine =
      o.pnChannelYOffset && job >= 0 && job < m_nBoardChannels ? o.pnChannelYOffset[job] : 0;
  const std::int64_t m = g * rows;
  const bool rowMode2 = o.nHeadRowMode == 2;
  std::int64_t u = std::min(reach - startLine, rowMode2 ? m / 2 : m);
  std::int64_t gap = rowMode2 ? (rows * (g / 2) - u) / 2 : (m - u) / 2;
  const int phase = o.pwColorParity ? o.pwColorParity[channel] : 0;
  if ((u & 1) != 0 && (phase == 1 || phase == 3)) --gap;
  if (gap < 0) gap = 0;
  return *previous = static_cast<std::uint32_t>(gap);
}

void CDataProcessingEpsonDecrypt::RepairStrip(RepairView& v, int channel, std::int64_t stripPos) {
  const std::int64_t cols = m_dwPassColumns;
  const std::int64_t n = m_dwCachedPasses;
  const std::int64_t regionStart = stripPos - m_dwMargin;
  const std::uint32_t K = v.columnBytes, U = v.unitBytes;
  const std::int64_t repaired = v.RepairedPass();
  std::fill(v.buffer.begin(), v.buffer.end(), 0);
  auto byteAt = [&](std::int64_t q, std::int64_t column, std::uint32_t nb) -> std::uint8_t* {
    if (column < 0 || column >= cols || q < 0) return nullptr;
    const bool mirrored = m_dwDirectionMode == 2 && (q & 1) != 0;
    const std::int64_t c = mirrored ? cols - 1 - column : column;
    return m_PassBuffers[static_cast<std::size_t>(q % n)].get() + (channel * cols + c) * K + nb;
  };
  bool carried = false;
  for (std::uint32_t u = 0; u < v.regionUnits; ++u) {
    const std::int64_t x0 = regionStart + 4 * static_cast<std::int64_t>(u);
    if (x0 < 0 || x0 + 4 > cols) continue;  // only whole units inside the pass
    const bool edge = u < m_dwTemplateRowBytes || u >= m_dwStripEndBytes;
    for (std::uint32_t b = 0; b < U; ++b) {
      if (!RowAdmitted(v, b)) continue;
      std::uint8_t* own = byteAt(repaired, x0 + b / K, b % K);
      if (own == nullptr) continue;
      const std::uint8_t head = m_pHeadMask[static_cast<std::size_t>(b) * m_dwRegionRowBytes + u];
      const std::uint8_t take = static_cast<std::uint8_t>(*own & head);
      if (take == 0) continue;
      *own =
          static_cast<std::uint8_t>(*own & m_pTailMask[static_cast<std::size_t>(b) * m_dwRegionRowBytes + u]);
      v.gather[0] = take;
      for (std::size_t j = 0; j + 1 < v.order.size(); ++j) {
        const std::int64_t q = v.EntryPass(j);
        const std::int64_t d = b + (q - repaired) * v.lineShift;
        std::uint8_t* p = d >= 0 && d < U && !InBlankStrip(q, x0 + d / K)
                              ? byteAt(q, x0 + d / K, static_cast<std::uint32_t>(d % K))
                              : nullptr;
        v.targets[j] = p;
        v.gather[j + 1] = p ? *p : 0xFF;  // no position: counts as full
      }
      EclosionMergeBytes(v.gather.data(), static_cast<int>(v.order.size()));
      for (std::size_t j = 0; j + 1 < v.order.size(); ++j)
        if (v.targets[j]) *v.targets[j] = v.gather[j + 1];
      if (v.gather[0] == 0) continue;
      if (edge) {
        *own = static_cast<std::uint8_t>(*own | v.gather[0]);
      } else {
        v.buffer[static_cast<std::size_t>(u) * U + b] = v.gather[0];
        carried = true;
      }
    }
  }
  LackRecord rec;
  rec.dwKind = kLackRepairData;
  rec.dwPassIndex = static_cast<std::uint32_t>(v.passIndex);
  rec.dwStripPos = static_cast<std::uint32_t>(stripPos);
  rec.dwChannel = static_cast<std::uint32_t>(channel);
  // An empty buffer is not carried: the record alone marks the strip.
  rec.dwLength = carried ? static_cast<std::uint32_t>(v.buffer.size()) : 0;
  LackWrite(rec, v.buffer.data(), rec.dwLength);
}

void CDataProcessingEpsonDecrypt::MergeCarried(RepairView& v, const LackRecord& rec, std::uint8_t* buffer) {
  const std::int64_t cols = m_dwPassColumns;
  const std::int64_t n = m_dwCachedPasses;
  const std::uint32_t K = v.columnBytes, U = v.unitBytes;
  const int channel = static_cast<int>(rec.dwChannel);
  if (channel < 0 || channel >= m_nBoardChannels) return;
  const std::int64_t regionStart = static_cast<std::int64_t>(rec.dwStripPos) - m_dwMargin;
  const std::int64_t origin = rec.dwPassIndex;
  const std::size_t count = v.order.size();
  for (std::uint32_t u = 0; u < v.regionUnits; ++u) {
    const std::int64_t x0 = regionStart + 4 * static_cast<std::int64_t>(u);
    if (x0 < 0 || x0 + 4 > cols) continue;
    for (std::uint32_t b = 0; b < U; ++b) {
      std::uint8_t& carried = buffer[static_cast<std::size_t>(u) * U + b];
      if (carried == 0) continue;
      v.gather[0] = carried;
      for (std::size_t j = 0; j < count; ++j) {
        const std::int64_t q = v.EntryPass(j);
        const std::int64_t d = b + (q - origin) * v.lineShift;
        std::uint8_t* p = nullptr;
        if (d >= 0 && d < U) {
          const std::int64_t column = x0 + d / K;
          const bool mirrored = m_dwDirectionMode == 2 && (q & 1) != 0;
          const std::int64_t c = mirrored ? cols - 1 - column : column;
          if (column >= 0 && column < cols && !InBlankStrip(q, column))
            p = m_PassBuffers[static_cast<std::size_t>(q % n)].get() + (channel * cols + c) * K + d % K;
        }
        v.targets[j] = p;
        v.gather[j + 1] = p ? *p : 0xFF;
      }
      EclosionMergeBytes(v.gather.data(), static_cast<int>(count + 1));
      for (std::size_t j = 0; j < count; ++j)
        if (v.targets[j]) *v.targets[j] = v.gather[j + 1];
      carried = v.gather[0];
    }
  }
}

void CDataProcessingEpsonDecrypt::ReadBackChannel(RepairView& v, int) {
  // Everything the pass N positions back left on the ring, up to its end record. The current pass's
  // records are written after this, so the ring holds only older passes here.
  const std::int64_t back = v.passIndex - static_cast<std::int64_t>(m_dwCachedPasses);
  std::vector<std::uint8_t> data;
  LackRecord rec;
  while (LackRead(&rec, sizeof rec)) {
    if (rec.dwMagic != kLackMagic) {
      dataproc::Log(m_pOwner->m_pLogger, "decrypt mode: lack ring out of step, emptied");
      LackReset();
      return;
    }
    if (rec.dwKind == kLackRepairData && rec.dwLength > 0) {
      data.resize(rec.dwLength);
      if (!LackRead(data.data(), rec.dwLength)) return;
      if (rec.dwLength == v.buffer.size()) MergeCarried(v, rec, data.data());
    }
    if (static_cast<std::int64_t>(rec.dwPassIndex) > back) return;  // newer pass: nothing more is due
    if (rec.dwKind == kLackPassEnd) return;
  }
}

void CDataProcessingEpsonDecrypt::RepairOnePass(bool closeNozzle) {
  if (m_pOwner == nullptr || !m_bCycleReady) return;
  RepairView v;
  v.order.resize(m_dwCachedPasses);
  DPEDGetCurPassNumSort(v.order.data(), &v.base);
  v.passIndex = static_cast<std::int64_t>(m_dwPassesRepaired) - m_dwCycleStart;
  // Without the close-nozzle windows only the first three passes of a cycle are repaired.
  if (!closeNozzle && v.passIndex > 2) return;
  const std::int64_t lack = DPEDGetLackStartingPosition();
  const CDataProcessing& o = *m_pOwner;
  v.closeNozzle = closeNozzle;
  v.columnBytes = m_dwColumnBytes;
  v.unitBytes = 4 * m_dwColumnBytes;
  v.regionUnits = m_dwRegionRowBytes;
  v.lineShift = static_cast<std::int64_t>(o.nPassStepRows / 2) * (o.wYMirror ? -1 : 1);
  v.buffer.assign(static_cast<std::size_t>(v.regionUnits) * v.unitBytes, 0);
  v.gather.assign(m_dwCachedPasses + 1, 0);
  v.targets.assign(m_dwCachedPasses, nullptr);
  const bool masks = m_pHeadMask && m_pTailMask && m_dwTemplateHeight == v.unitBytes;

  if (v.passIndex >= static_cast<std::int64_t>(m_dwCachedPasses) && masks) ReadBackChannel(v, 0);

  const std::uint32_t index = static_cast<std::uint32_t>(v.passIndex);
  DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(index, 0, kLackPassBegin);
  std::vector<std::uint8_t*> sources(m_dwCachedPasses);
  std::uint32_t previousGap = 0;
  const std::int64_t reach =
      (static_cast<std::int64_t>(v.order.back()) + v.base) * o.nPassStepRows + m_nStartOffset;
  for (int channel = 0; channel < m_nBoardChannels; ++channel) {
    DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(index, channel, kLackChannelBegin);
    const int job = o.pChannelOrder ? o.pChannelOrder[channel] : 0;
    const std::int64_t startLine =
        o.pnChannelYOffset && job >= 0 && job < m_nBoardChannels ? o.pnChannelYOffset[job] : 0;
    if (job == kEmptyChannel || startLine >= reach || !masks) {
      DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(index, channel, kLackChannelEnd);
      continue;
    }
    const std::uint32_t gap = GapStart(channel, reach, &previousGap);
    if (gap == m_wRowLines) {
      DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(index, channel, kLackChannelEnd);
      continue;
    }
    for (std::int64_t s = lack; s >= 0 && s < m_dwPassColumns; s += m_dwHalfInterval) {
      int shift = 0;
      const std::uint32_t first = v.base;
      if (DPEDProcessingPartData(sources.data(), nullptr, channel, 0, static_cast<std::uint32_t>(s), first,
                                 &shift, index) == 0)
        break;
      if (sources[0] == nullptr) break;  // other group arithmetic: nothing moves
      RepairStrip(v, channel, s);
      if (m_dwHalfInterval == 0) break;
    }
    DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(index, channel, kLackChannelEnd);
  }
  DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(index, 0, kLackPassEnd);
  ++m_dwPassesRepaired;
}

void CDataProcessingEpsonDecrypt::DPEDProcessingEpsonDecryptData2GAnd4G() { RepairOnePass(false); }

void CDataProcessingEpsonDecrypt::DPEDProcessingEpsonDecryptData2GAnd4G1() { RepairOnePass(true); }

void CDataProcessingEpsonDecrypt::DPEDProcessingEpsonDecryptData() {
  if (m_pOwner == nullptr || !m_bCycleReady) return;
  const std::int64_t n = m_dwCachedPasses;
  const std::int64_t p = m_dwCurrentPass;
  const std::int64_t i = p - m_dwCycleStart;
  const bool closeNozzle = m_pOwner->stPocPrintParam.nCloseNozzleOption != 0;
  const bool last = p + 1 == m_pOwner->nTotalPasses;
  auto repair = [&] {
    if (closeNozzle)
      DPEDProcessingEpsonDecryptData2GAnd4G1();
    else
      DPEDProcessingEpsonDecryptData2GAnd4G();
  };
  if (i + 1 == n) {
    for (std::int64_t k = 0; k < n; ++k) repair();
    DPEDGetProcessingEpsonDecryptData();
  } else if (i >= n) {
    repair();
    DPEDGetProcessingEpsonDecryptData();
    if (n == 1 && last) m_LackRing.UnInit();
  }
  if (last && n > 1) {
    while (m_dwPassesOut < p + 1 && !Stopped())
      if (DPEDGetProcessingEpsonDecryptData() == 0) break;
    m_LackRing.UnInit();
  }
}
