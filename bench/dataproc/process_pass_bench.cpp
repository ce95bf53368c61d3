// ProcessingOnePassData over a realistic pass (720 dpi, 2 bits, 1.6 m wide, 8 channels on two heads
// of 180 nozzles each, 360 rows per channel, 16 board slots), next to memcpy of the same pass bytes
// in the same run:
//  - the whole stage: edge feathering, feathering templates, the colour bar on both sides, reversal,
//    the head split onto the slots and the ink statistics (a statistics object that counts the dots);
//  - the plain stage: no feathering, templates or bar, forward pass (split and statistics only).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/counting_thornby.h"
#include "dataproc/data_processing.h"
#include "dataproc/pass_geometry.h"
#include "fakes/fake_driver.h"
#include "platform/program_folder.h"

namespace {

// Times ProcessingOnePassData on a synthetic pass against a row-by-row copy of its output size.
// ProcessJob sets the driver's fields, asks it for the pass geometry and sizes all buffers from
// that, so the settings must be complete before the geometry is taken. Both benchmarks check its
// ok flag before touching a buffer. The processing case restores the input from source before each
// call, outside the timed part.
constexpr std::uint32_t kPixels = 45354;  // 1.6 m at 720 dpi
constexpr int kChannels = 8;
constexpr int kNozzles = 180;
constexpr int kHeads = 2;
constexpr int kRows = kNozzles * kHeads;
constexpr int kSlots = 16;
// Bytes of a row rounded up to whole 32-bit words: 45354 pixels are 90708 bits, which need 2835
// words, or 11340 bytes.
constexpr std::uint64_t kLineBytes = (kPixels * 2 + 31) / 32 * 4;

using Driver = dpfakes::FakeDriver<CDataProcessing>;

// Owns the driver and every buffer of a run. The entries of ptrs point into the vectors of out, so
// those must not be resized once the constructor is done. When ok is false the buffers may still
// be empty.
struct ProcessJob {
  Driver dp;
  dataproc::PassGeometry g;
  std::vector<std::uint8_t> source, pass, bar, scratch;
  std::vector<std::vector<std::uint8_t>> out;
  std::vector<std::uint8_t*> ptrs;
  std::uint32_t outRowBytes = 0, outPixels = 0;
  bool ok = true;

  explicit ProcessJob(bool full) {
    platform::OverrideProgramFolder(PC_BIN_DIR);
    _VUNT_Prn_Image_Info h;
    h.dwXDpi = h.dwYDpi = 720;
    h.dwBytesPerLine = static_cast<std::uint32_t>(kLineBytes);
    h.dwWidth = kPixels;
    h.dwHeight = 100000;
    h.dwColorNum = kChannels;
    h.dwBitsPerPixel = 2;
    dp.stPrnImageInfo = h;
    auto& v = dp.stPocPrintParam.stVersionManagerParam;
    v.dwChannelCount = kSlots;
    v.wBitsPerDot = 2;
    v.wNozzlesPerRow = kNozzles;
    v.wHeadType = 257;
    v.wResolutionY = 360;
    dp.stPocPrintParam.wColorNumber = kChannels;
    dp.stPocPrintParam.bWhiteInkCtrlShowEnable = 1;
    dp.nChannelNum = dp.nChannelNumWhite5 = dp.nChannelsPerGroup = kChannels;
    dp.wColorChannelNum = kChannels;
    dp.wHeadsPerColor = kHeads;
    dp.wJobNozzles = kNozzles;
    dp.wNozzleDPI = 360;
    dp.nYInterlaceCount = 1;
    dp.nXPassCount = 1;
    dp.nBandPassCount = 4;
    dp.stTaskParam.nPassMode = 4;
    dp.nTotalPasses = 1000;
    dp.dwJobLines = 1 << 30;
    dp.pChannelOrder = std::make_unique<std::int32_t[]>(kSlots);
    dp.pwColorParity = std::make_unique<std::uint16_t[]>(kSlots);
    for (int i = 0; i < kSlots; ++i) {
      // Slots run through the channels of one head, then the other: slot 11 gets channel 3 and
      // parity 1.
      dp.pChannelOrder[i] = i % kChannels;
      dp.pwColorParity[i] = static_cast<std::uint16_t>(i / kChannels);
    }
    dp.m_pThornby = std::make_unique<benchsupport::CountingThornby>();
    if (full) {
      dp.bEdgeEclosion = 1;
      dp.nEclosionTemplateWidth = 40;
      dp.nEclosionTemplateParam = 16;
      dp.nEclosionTemplateHeight = 4;
      dp.pbyEclosionTemplate1 = std::make_unique<std::uint8_t[]>(40 * 4);
      dp.pbyEclosionTemplate2 = std::make_unique<std::uint8_t[]>(40 * 4);
      // The 160 bytes are 40 by 4, the template width times its height. The second template is the
      // bitwise complement of the first.
      for (int i = 0; i < 160; ++i) {
        dp.pbyEclosionTemplate1[i] = static_cast<std::uint8_t>(0x5A ^ i);
        dp.pbyEclosionTemplate2[i] = static_cast<std::uint8_t>(~(0x5A ^ i));
      }
      dp.nTemplateCombineMode = 1;
      // A quarter of the 360 rows, matching the 4-pass mode.
      dp.nPassStepRows = 90;
      // Here 1 means success, while ProcessingOnePassData below reports success with 0. The
      // template fields above have to be set before this call.
      ok = dp._POCInitVerTemplate() == 1;
      dp.nColorBarSides = 3;
      dp.nColorBarWidthPixels = 32;
      dp.nColorBarDistancePixels = 16;
    }
    // Taken after the colour bar fields, because the row and pass sizes used below include the
    // bar.
    g = dp.POCGetPassGeometry(kPixels, kRows);
    ok = ok && g.valid;
    if (!ok) return;
    outRowBytes = static_cast<std::uint32_t>(g.colorBarRowBytes);
    // Four 2-bit pixels fit in a byte, so this is the full width of an output row, padding
    // included.
    outPixels = outRowBytes * 4;
    source.resize(g.readPassBytes);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    pass.resize(g.passBufferBytes);
    bar.resize(g.colorBarPassBytes);
    scratch.resize(g.passBufferBytes);
    // Each slot takes one head's 180 rows of one channel. The 16 slots together hold 2880 rows,
    // the same as 8 channels of 360.
    out.assign(kSlots, std::vector<std::uint8_t>(static_cast<std::size_t>(kNozzles) * outRowBytes));
    for (auto& o : out) ptrs.push_back(o.data());
  }
};

void BM_ProcessPass(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  ProcessJob job(full);
  if (!job.ok) {
    state.SkipWithError("the job or the templates cannot be set up");
    return;
  }
  int n = 100;
  for (auto _ : state) {
    // The read stage's part: a fresh pass each time, not timed.
    state.PauseTiming();
    // Only the read part of the buffer is restored, and passBufferBytes must be at least
    // readPassBytes for it to fit. Any bytes beyond it keep what the previous call left.
    std::memcpy(job.pass.data(), job.source.data(), job.source.size());
    state.ResumeTiming();
    // The argument before the pass number turns reversal on for the full case only. The number
    // itself rises with each call, starting at 100.
    const int r = job.dp.ProcessingOnePassData(job.scratch.data(), job.pass.data(), nullptr, job.ptrs.data(),
                                               job.bar.data(), kPixels, job.outRowBytes, kRows, job.outPixels,
                                               0, 0, 0, kRows, full ? 1 : 0, n++);
    if (r != 0) {
      state.SkipWithError("ProcessingOnePassData failed");
      return;
    }
    benchmark::DoNotOptimize(job.ptrs.data());
    benchmark::ClobberMemory();
  }
  // Counts output bytes. The plain case has no bar, so its geometry, and with it this count, is
  // taken without one.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.g.colorBarPassBytes));
}
BENCHMARK(BM_ProcessPass)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound: the pass's output bytes copied once, row by row.
void BM_MemcpyProcessedPass(benchmark::State& state) {
  // Built in full mode only for its sizes, so the copy covers the pass with the bar.
  ProcessJob job(true);
  if (!job.ok) {
    state.SkipWithError("the job cannot be set up");
    return;
  }
  std::vector<std::uint8_t> dst(job.g.colorBarPassBytes);
  const std::size_t rowBytes = job.outRowBytes;
  const std::vector<std::uint8_t> src(job.g.colorBarPassBytes, 0x3C);
  for (auto _ : state) {
    // Every copy takes a whole row, so the pass size must be a multiple of rowBytes or the last
    // one would run past the end.
    for (std::size_t off = 0; off < dst.size(); off += rowBytes)
      std::memcpy(dst.data() + off, src.data() + off, rowBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.g.colorBarPassBytes));
}
BENCHMARK(BM_MemcpyProcessedPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
