// The single-thread pass pipeline of one machine as the benchmarks run it: read (ReadOnePassData over
// rows served from memory), process (ProcessingOnePassData), direction, board layout and ring (drained
// by a second thread as the board-write thread does), each a step. Machines:
//   A: 720 dpi, 2 bits, 1.6 m, 8 channels of 2 heads × 180 nozzles (360 rows), 16 slots, 2 X passes;
//   B: 360 dpi, 1 bit, 1.6 m, 8 channels of 4 heads × 180 nozzles, 32 slots, 1 X pass.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "dataproc/data_processing.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_garnock.h"

namespace benchsupport {

using Driver = dpfakes::FakeDriver<CDataProcessing>;

// CPU time of the calling thread: the cost on one core, whatever else the machine runs.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Machine {
  const char* name;
  std::uint32_t dpi, bits, pixels, channels, headsPerColor, nozzles, slots, xPasses;
};
constexpr Machine kMachines[] = {
    {"A", 720, 2, 45354, 8, 2, 180, 16, 2},
    {"B", 360, 1, 22677, 8, 4, 180, 32, 1},
};
constexpr std::uint32_t kImageLines = 1600;
constexpr std::uint32_t kPassStep = 45;
constexpr std::uint64_t kRingBytes = 64ull << 20;

enum Stage { kRead, kProcess, kDirection, kLayout, kRing, kTotal };

// One job of a machine with every buffer of its passes, and the stages as steps.
class Pipeline {
 public:
  explicit Pipeline(const Machine& m) : m_(m) {
    dp_.config.xDpi = dp_.config.yDpi = m.dpi;
    // The synthetic print file: every byte from its line, plane and place, served from memory.
    _VUNT_Prn_Image_Info h;
    h.dwMagic = prn::kMagicVunt;
    h.dwXDpi = h.dwYDpi = m.dpi;
    h.dwBytesPerLine = (m.pixels * m.bits + 31) / 32 * 4;
    h.dwWidth = m.pixels;
    h.dwHeight = kImageLines;
    h.dwColorNum = m.channels;
    h.dwBitsPerPixel = m.bits;
    h.dwPassNum = 4;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(prn::ImageBytes(h).value()));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    auto* reader = new dpfakes::FakeGarnock;
    reader->SetImage(h, std::move(image));
    dp_.m_pGarnock.reset(reader);
    dp_.stPrnImageInfo = h;

    auto& v = dp_.stPocPrintParam.stVersionManagerParam;
    v.dwChannelCount = m.slots;
    v.wBitsPerDot = static_cast<std::uint16_t>(m.bits);
    v.wNozzlesPerRow = static_cast<std::uint16_t>(m.nozzles);
    v.wHeadType = 257;
    v.wResolutionY = 360;
    dp_.stPocPrintParam.wColorNumber = static_cast<std::uint16_t>(m.channels);
    dp_.stPocPrintParam.bWhiteInkCtrlShowEnable = 1;
    dp_.wColorChannelNum = static_cast<std::uint16_t>(m.channels);
    dp_.wJobNozzles = static_cast<std::uint16_t>(m.nozzles);
    dp_.wNozzleDPI = 360;
    dp_.nTotalPasses = 1000;
    dp_.dwJobLines = 1 << 30;
    dp_.stPocPrintParam.nPrinterOriginPos = 1;
    dp_.stPocPrintParam.dwXGratingPrecision = 2880;
    dp_.nChannelNum = dp_.nChannelNumWhite5 = static_cast<int>(m.channels);
    dp_.nChannelsPerGroup = static_cast<int>(m.channels);
    dp_.wHeadsPerColor = static_cast<std::uint16_t>(m.headsPerColor);
    dp_.nYInterlaceCount = 1;
    dp_.nXPassCount = static_cast<int>(m.xPasses);
    dp_.nTileLines = kImageLines;
    dp_.stTaskParam.dwRealPrintTop = 0;
    dp_.stTaskParam.dwRealPrintLeft = 0;
    dp_.stTaskParam.dwRealPrintRight = m.pixels;
    dp_.stTaskParam.dwRealPrintBottom = kImageLines;

    // Slots: channel c, head row r at slot c × H + r; the heads stagger by 64 raster columns.
    const auto slots = static_cast<std::size_t>(m.slots);
    dp_.pChannelOrder = std::make_unique<std::int32_t[]>(slots);
    dp_.pChannelDataSlot = std::make_unique<std::int32_t[]>(slots);
    dp_.pwColorParity = std::make_unique<std::uint16_t[]>(slots);
    for (auto& a : dp_.ppnChannelXOffset) a = std::make_unique<std::int32_t[]>(slots);
    for (std::uint32_t i = 0; i < m.slots; ++i) {
      dp_.pChannelOrder[i] = dp_.pChannelDataSlot[i] = static_cast<std::int32_t>(i / m.headsPerColor);
      dp_.pwColorParity[i] = static_cast<std::uint16_t>(i % m.headsPerColor);
      dp_.ppnChannelXOffset[0][i] = dp_.ppnChannelXOffset[1][i] = static_cast<std::int32_t>(64 * (i % 8));
    }
    dp_.dwPrintWidth = static_cast<std::int32_t>(m.pixels + 64 * 8);

    rowsPerPlane_ = m.nozzles * m.headsPerColor;
    geometry_ = dp_.POCGetPassGeometry(m.pixels, rowsPerPlane_);
    valid_ = geometry_.valid;
    if (!valid_) return;
    line_.resize(geometry_.lineScratchBytes);
    pass_.resize(geometry_.passBufferBytes);
    scratch_.resize(geometry_.passBufferBytes);
    pos_.resize(geometry_.pointerSlots);
    start_.resize(geometry_.pointerSlots);
    offsets_.assign(geometry_.channelOffsetEntries, 0);
    rowBytes_ = geometry_.lineBytes;
    // The head split's slot buffers are the direction stage's rows.
    const std::uint64_t block = rowBytes_ * m.nozzles;
    slotData_.resize(block * slots);
    for (std::size_t i = 0; i < slots; ++i) slotRows_.push_back(slotData_.data() + i * block);

    direction_.resize(static_cast<std::size_t>(dp_.POCGetDirectionBufferBytes(m.pixels)));
    regionColumns_ = dp_.POCGetDirectionGeometry(m.pixels).RegionColumns();
    const std::int64_t k = (std::int64_t{m.nozzles} * m.bits + 7) / 8;
    boardBytes_ = static_cast<std::uint64_t>(regionColumns_ / 4 * 4 * k * m.slots);
    dp_.dwPassDataBytes = static_cast<std::int32_t>((boardBytes_ + 0x1FF) / 0x200 * 0x200);
    board_.resize(static_cast<std::size_t>(dp_.dwPassDataBytes));
    dp_.m_PassDataPool.Init(kRingBytes);
  }

  ~Pipeline() { StopDrain(); }

  std::uint64_t BoardBytes() const { return boardBytes_; }
  bool Valid() const { return valid_; }

  bool Read(std::uint32_t pass) {
    int blank = 0;
    const int base = static_cast<int>((pass * kPassStep) % (kImageLines - rowsPerPlane_));
    return dp_.ReadOnePassData(line_.data(), pos_.data(), start_.data(), 0, 0, rowsPerPlane_, rowsPerPlane_,
                               pass_.data(), base, offsets_.data(), m_.pixels, 0, &blank, 0) == 1;
  }
  bool Process(std::uint32_t pass) {
    return dp_.ProcessingOnePassData(scratch_.data(), pass_.data(), nullptr, slotRows_.data(), nullptr,
                                     m_.pixels, static_cast<std::uint32_t>(rowBytes_),
                                     static_cast<int>(rowsPerPlane_), m_.pixels, 0, 0, 0, 0, 0,
                                     static_cast<int>(pass)) == 0;
  }

  bool Direction(std::uint32_t pass) {
    const int dir = static_cast<int>(pass % 2), phase = static_cast<int>((pass / 2) % m_.xPasses);
    return dp_.ProcessingOnePassDataDirection(direction_.data(), slotRows_.data(), m_.pixels, dir, phase,
                                              static_cast<int>(pass)) == 0;
  }
  bool Layout() {
    return dp_.ProcessingWriteBoardData(direction_.data(), board_.data(), static_cast<int>(regionColumns_), 0,
                                        static_cast<int>(regionColumns_)) == 1;
  }
  bool Ring(std::uint32_t pass) {
    StartDrain();
    const std::uint32_t header[4] = {0x1111, pass,
                                     static_cast<std::uint32_t>(dp_.m_PassDataPool.GetWriteDataCount()),
                                     static_cast<std::uint32_t>(board_.size())};
    return dp_.m_PassDataPool.DataWrite(header, sizeof header) == 1 &&
           dp_.m_PassDataPool.DataWrite(board_.data(), static_cast<std::uint32_t>(board_.size())) == 1;
  }
  bool Run(Stage s, std::uint32_t pass) {
    switch (s) {
      case kRead:
        return Read(pass);
      case kProcess:
        return Process(pass);
      case kDirection:
        return Direction(pass);
      case kLayout:
        return Layout();
      case kRing:
        return Ring(pass);
      case kTotal:
        return Read(pass) && Process(pass) && Direction(pass) && Layout() && Ring(pass);
      default:
        return false;
    }
  }

  // memcpy of the board bytes, best of a few, between slices of areas four times as large, so that
  // neither side is still in the cache from the copy before (as in the pipeline).
  double MemcpySeconds() const {
    constexpr int kSlices = 4;
    std::vector<std::uint8_t> a(boardBytes_ * kSlices, 1), b(boardBytes_ * kSlices, 2);
    double best = 1e9;
    for (int i = 0; i < 4 * kSlices; ++i) {
      const std::size_t at = static_cast<std::size_t>(i % kSlices) * boardBytes_;
      const double t0 = ThreadSeconds();
      std::memcpy(b.data() + at, a.data() + (kSlices - 1 - i % kSlices) * boardBytes_, boardBytes_);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
      if (i >= kSlices) best = std::min(best, ThreadSeconds() - t0);
    }
    return best;
  }

 private:
  // The board-write thread's side of the ring: takes header and block as they come.
  void StartDrain() {
    if (drain_.joinable()) return;
    drain_ = std::thread([this] {
      std::vector<std::uint8_t> block(board_.size());
      std::uint32_t header[4];
      while (!stop_.load()) {
        if (dp_.m_PassDataPool.DataRead(header, sizeof header) != 1) break;
        if (dp_.m_PassDataPool.DataRead(block.data(), header[3]) != 1) break;
      }
    });
  }
  void StopDrain() {
    stop_.store(true);
    dp_.m_PassDataPool.Cancel();
    if (drain_.joinable()) drain_.join();
  }

  Machine m_;
  Driver dp_;
  std::uint32_t rowsPerPlane_ = 0;
  dataproc::PassGeometry geometry_;
  bool valid_ = false;
  std::vector<std::uint8_t> line_, pass_, scratch_;
  std::vector<std::uint8_t*> pos_, start_;
  std::vector<std::uint32_t> offsets_;
  std::uint64_t rowBytes_ = 0;
  std::vector<std::uint8_t> slotData_;
  std::vector<std::uint8_t*> slotRows_;
  std::vector<std::uint8_t> direction_, board_;
  std::int64_t regionColumns_ = 0;
  std::uint64_t boardBytes_ = 0;
  std::thread drain_;
  std::atomic<bool> stop_{false};  // set by the benchmark thread, read by the drain thread
};

}  // namespace benchsupport
