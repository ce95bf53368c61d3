// The head split of a processed pass: the head model spreads each channel over its row groups, then
// every board slot takes the block of its kind's plane and head row, or is cleared.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dataproc/data_processing.h"
#include "dataproc/stream_copy.h"

namespace {

constexpr int kKindWhite = 8, kKindSpot2 = 9, kKindEmpty = 10, kKindSpot3 = 11;
constexpr int kMaxHeadRows = 16;

// The slots a test print keeps on pass p: [first, end).
struct SlotWindow {
  std::uint32_t first, end;
};

SlotWindow TestPrintWindow(int printType, int pass, std::uint32_t slots, int machineType, int headType) {
  const SlotWindow all{0, slots};
  auto eights = [&](int k) { return SlotWindow{8u * k, k == 3 ? slots : 8u * (k + 1)}; };
  if ((printType == 12 || printType == 13) && (slots == 24 || slots == 32))
    return pass >= 0 && pass <= 3 ? eights(pass) : all;
  if (printType == 15 || printType == 16) {
    if (pass == 0 || pass == 2 || pass == 4 || pass == 6) return eights(0);
    if (pass == 1) return eights(1);
    if (pass == 3) return eights(2);
    if (pass == 5) return eights(3);
    return all;
  }
  if (printType == 1 && machineType == kRotaryMachine && (headType == 513 || headType == 514) && pass >= 0 &&
      pass <= 2)
    return {4u * pass, 4u * (pass + 1)};
  return all;
}

// Every 2-bit pixel of value 1 becomes 0.
void DropSmallDots(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t ones = static_cast<std::uint8_t>(p[i] & ~(p[i] >> 1) & 0x55);
    p[i] = static_cast<std::uint8_t>(p[i] & ~ones);
  }
}

// Whether another of the first n buffers is buffer i.
bool SharedBuffer(std::uint8_t* const* buffers, std::size_t n, std::size_t i) {
  for (std::size_t k = 0; k < n; ++k)
    if (k != i && buffers[k] == buffers[i]) return true;
  return false;
}

}  // namespace

int CDataProcessing::_POCPartColor(std::uint8_t* pbyPass, std::uint8_t** ppbyOut, std::uint32_t dwRowBytes,
                                   std::uint32_t dwOutPixels, std::uint32_t dwImagePixels, int bReverse,
                                   int nPassNumber, const ShareRunner* pRun, bool* pbCounted) {
  const __POC_PRINT_PARAM& cfg = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& v = cfg.stVersionManagerParam;
  const std::size_t N = v.wNozzlesPerRow, H = wHeadsPerColor;
  const int channels = nChannelNum;
  if (pbyPass == nullptr || ppbyOut == nullptr || N == 0 || H == 0 || channels <= 0 || dwRowBytes == 0)
    return 0;
  const std::size_t block = N * dwRowBytes;
  const std::size_t splitBuffers = H * static_cast<std::size_t>(channels);
  auto clearOut = [&](std::size_t k) {
    if (ppbyOut[k] != nullptr) std::memset(ppbyOut[k], 0, block);
  };

  // 1. The model writes only the lines its layout names; buffers with other lines must not carry an
  // older pass (or whatever the caller's buffers held before the first one).
  const dataproc::HeadLayout layout =
      dataproc::SelectHeadLayout({dataproc::HeadModelOf(v.wHeadType), bDoubleHeadMerge != 0, bReverse != 0,
                                  wHeadsPerColor, nHeadRowMode, wNozzleDPI, v.wResolutionY});
  for (std::size_t r = 0; r < H; ++r) {
    bool whole = true;
    for (std::size_t j = 0; j < N && whole; ++j)
      whole = dataproc::LayoutSourceLine(layout, static_cast<int>(H), static_cast<int>(N),
                                         static_cast<int>(r), static_cast<int>(j)) >= 0;
    if (!whole)
      for (std::size_t i = 0; i < static_cast<std::size_t>(channels); ++i) clearOut(i * H + r);
  }
  m_HeadPartColor.SetDumpVolume(&m_DumpVolume);
  auto model = &CHeadPartColor::HPCHeadPartColorEPSON_DX5_R800;
  switch (v.wHeadType) {
    case 259:
      model = &CHeadPartColor::HPCHeadPartColorEPSON_TX800;
      break;
    case 260:
      model = &CHeadPartColor::HPCHeadPartColorEPSON_W5113;
      break;
    case 513:
      model = &CHeadPartColor::HPCHeadPartColorRICOH_G5I;
      break;
    case 514:
      model = &CHeadPartColor::HPCHeadPartColorRICOH_GH2220;
      break;
    default:
      break;
  }
  const std::size_t copied =
      nChannelsPerGroup > 0 ? std::min(H * static_cast<std::size_t>(nChannelsPerGroup), splitBuffers) : 0;
  const bool stream = block * splitBuffers >= dataproc::kStreamBytes;
  const bool dumps = !m_DumpVolume.Root().empty();
  const std::uint32_t slots = v.dwChannelCount;
  const std::size_t outBuffers = std::max<std::size_t>(splitBuffers, slots);

  // 3a. The block each board slot takes (-1: none); the split does not change it.
  const int type = static_cast<int>(stTaskParam.ptdPrintType);
  if (type == 14 && pChannelOrder) {
    auto empty = [&](std::uint32_t from, std::uint32_t to) {
      for (std::uint32_t i = from; i < to && i < slots; ++i) pChannelOrder[i] = kKindEmpty;
    };
    if (nCalibrationGroup == 1 && slots > 16) empty(16, 32);
    if (nCalibrationGroup == 2) {
      empty(8, 16);
      empty(24, 32);
    }
    if (nCalibrationGroup == 3) empty(8, 24);
  }
  const bool dataSlots = type == PRINT_TYPE_NORMAL && (nHeadRowMode == 1 || nHeadRowMode == 2) &&
                         bDoubleHeadMerge && pChannelDataSlot;
  const std::int32_t* kinds = dataSlots ? pChannelDataSlot.get() : pChannelOrder.get();
  const SlotWindow window = TestPrintWindow(type, nPassNumber, slots, cfg.nSpecialPrinterType, v.wHeadType);

  const int spots = wSpotGroup1Num + nSpotGroup2Num + wSpotGroup3Num + wSpotGroup4Num + wSpotGroup5Num;
  const int colourPlanes = std::max(channels - spots, 0);
  const bool tx4Group180 = v.wHeadType == 259 && cfg.wHeadGroupNums == 4 && v.wResolutionY == 180;
  std::array<std::array<int, kMaxHeadRows>, 12> copies{};  // next copy per kind and head row
  std::vector<std::int64_t> takes(slots, -1);
  std::vector<bool> drops(slots, false), blockUsed(static_cast<std::size_t>(channels) * H, false);
  for (std::uint32_t i = 0; i < slots; ++i) {
    if (ppbyOut[i] == nullptr) continue;
    const int kind = kinds != nullptr ? kinds[i] : kKindEmpty;
    const int row = pwColorParity ? pwColorParity[i] : 0;
    const bool enabled = cfg.bColorChannelSwitch == nullptr || cfg.bColorChannelSwitch[i] != 0;
    const bool special = kind == kKindWhite || kind == kKindSpot2 || kind == kKindSpot3;
    int plane = -1;
    if (row >= 0 && row < kMaxHeadRows && kind >= 0 && kind < 12 && kind != kKindEmpty &&
        (enabled || kind == kKindWhite)) {
      const int copy = copies[static_cast<std::size_t>(kind)][static_cast<std::size_t>(row)]++;
      // Repeated heads take successive copies of their plane; with no copy left they start over
      // on the first (and print it a second time).
      if (kind < 8) {
        const int stride = std::max<int>(wColorChannelNum, 1);
        const int available = std::max(colourPlanes / stride, 1);
        const int p = kind + copy % available * stride;
        if (p < colourPlanes) plane = p;
      } else {
        const int base = colourPlanes + (kind == kKindWhite ? 0 : wSpotGroup1Num) +
                         (kind == kKindSpot3 ? nSpotGroup2Num : 0);
        const int count = kind == kKindWhite   ? wSpotGroup1Num
                          : kind == kKindSpot2 ? nSpotGroup2Num
                                               : wSpotGroup3Num;
        if (count > 0) plane = base + copy % count;
        if (kind == kKindWhite && tx4Group180 && (cfg.nEpson4HSelectMode == 2 || cfg.nEpson4HSelectMode == 3))
          plane = 6;
      }
    }
    if (!enabled || (special && !cfg.bWhiteInkCtrlShowEnable) || i < window.first || i >= window.end)
      plane = -1;
    if (plane >= 0 && plane < channels && static_cast<std::size_t>(row) < H) {
      const std::size_t b = static_cast<std::size_t>(plane) * H + static_cast<std::size_t>(row);
      takes[i] = static_cast<std::int64_t>(b);
      drops[i] = tx4Group180 && cfg.nEpson4HSelectMode == 6 && blockUsed[b];
      blockUsed[b] = true;
    }
  }
  // A slot that takes its own split block finds it in its buffer already, unless another slot
  // shares the buffer.
  const auto ownBlock = [&](std::size_t i) {
    return takes[i] == static_cast<std::int64_t>(i) && i < copied && !SharedBuffer(ppbyOut, outBuffers, i);
  };

  // 2. The split blocks go back into the pass, one after another, the rest of the split area cleared
  // (every slot's buffer is written whole below, so only split buffers beyond the slots are cleared).
  // Not for a caller that leaves the pass unread where each block a slot copies stays in a buffer of
  // its own slot that keeps it: the slots then copy from there, and the statistics count each
  // channel's buffers, where they lie one after another as the channel's block.
  const bool count = m_pThornby != nullptr;
  bool inPlace = pRun != nullptr && !dumps && !m_fnStageObserver && copied == splitBuffers &&
                 (!count || H * block <= static_cast<std::size_t>(INT_MAX));
  for (std::size_t i = 0; i < slots && inPlace; ++i) {
    if (ppbyOut[i] == nullptr || takes[i] < 0 || ownBlock(i)) continue;
    const auto b = static_cast<std::size_t>(takes[i]);
    inPlace = b < slots && ppbyOut[b] != nullptr && ownBlock(b);
  }
  for (std::size_t k = 0; k < splitBuffers && count && inPlace; ++k)
    inPlace = ppbyOut[k] != nullptr && ppbyOut[k] == ppbyOut[k - k % H] + (k % H) * block;
  if (pbCounted != nullptr) *pbCounted = inPlace && count;
  // Channels [first, end): the model's split, then the blocks into the pass or counted. A channel
  // touches only its own blocks and buffers.
  const auto splitChannels = [&](int first, int end) {
    if (first >= end) return;
    const std::size_t k0 = static_cast<std::size_t>(first) * H, k1 = static_cast<std::size_t>(end) * H;
    (m_HeadPartColor.*model)(pbyPass + k0 * block, ppbyOut + k0, dwRowBytes, dwOutPixels, dwImagePixels,
                             v.wNozzlesPerRow, wHeadsPerColor, end - first, bDoubleHeadMerge, bReverse,
                             nPassNumber, v.wBitsPerDot, wNozzleDPI, nHeadRowMode, v.wResolutionY);
    if (inPlace) {
      for (int c = first; c < end && count; ++c)
        m_pThornby->StartRavelin(ppbyOut[static_cast<std::size_t>(c) * H], static_cast<int>(H * block), c);
      return;
    }
    for (std::size_t k = k0; k < k1; ++k) {
      if (k < copied && ppbyOut[k] != nullptr)
        dataproc::CopyBytes(pbyPass + k * block, ppbyOut[k], block, stream);
      else
        std::memset(pbyPass + k * block, 0, block);
    }
    if (stream) dataproc::StreamFence();
  };
  // 3b. Slots [first, end) take their data: each writes only its own buffer.
  const auto fillSlots = [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      std::uint8_t* dst = ppbyOut[i];
      if (dst == nullptr) continue;
      if (takes[i] >= 0) {
        const auto b = static_cast<std::size_t>(takes[i]);
        if (!ownBlock(i)) dataproc::CopyBytes(dst, inPlace ? ppbyOut[b] : pbyPass + b * block, block, stream);
        if (drops[i]) DropSmallDots(dst, block);
      } else {
        std::memset(dst, 0, block);
      }
      if (dumps) {
        char name[96];
        std::snprintf(name, sizeof name, "e:\\pemrix\\FillPart\\Fill_Part_Color_%02d_%ucolor.bmp",
                      nPassNumber, static_cast<unsigned>(i));
        _POCTestSaveDib(name, dst, dataproc::DumpPixels(dwOutPixels, dwRowBytes, v.wBitsPerDot),
                        static_cast<int>(N), v.wBitsPerDot, 0, 4);
      }
    }
    if (stream) dataproc::StreamFence();
  };
  // Shares only where no two buffers are one (the later channel's or slot's bytes win there) and no
  // dump names a buffer by its place in the whole pass.
  bool shared = pRun != nullptr && *pRun && !dumps;
  for (std::size_t k = 0; k < outBuffers && shared; ++k)
    shared = ppbyOut[k] == nullptr || !SharedBuffer(ppbyOut, outBuffers, k);
  if (shared && channels > 1)
    (*pRun)([&](int share, int shares) {
      splitChannels(channels * share / shares, channels * (share + 1) / shares);
    });
  else
    splitChannels(0, channels);
  for (std::size_t k = slots; k < splitBuffers; ++k) clearOut(k);
  if (shared)
    (*pRun)([&](int share, int shares) { fillSlots(slots * share / shares, slots * (share + 1) / shares); });
  else
    fillSlots(0, slots);

  if (stream) dataproc::StreamFence();
  if (type == 1) _POCCloseData(ppbyOut, dwRowBytes, dwOutPixels);
  return 1;
}
