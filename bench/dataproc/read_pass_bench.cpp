// ReadOnePassData over a realistic pass (720 dpi, 2 bits, 1.6 m wide, 8 channels, 360 rows per
// channel), each case next to memcpy of the same pass bytes in the same run:
//  - assembly alone, rows served from memory by the test reader: plain, three X copies with a gap of
//    7 pixels (14 bits: every copy bit-exact at an odd bit offset), ink saving, mirrored;
//  - the whole read through Garnock.so over a job file, with channels 800 lines apart (each channel
//    in another window of the reader) and 40 apart (one window), and the reader alone in the two
//    loop orders (channel-outer, as ReadOnePassData runs, and row-outer).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/reader_job.h"
#include "dataproc/data_processing.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_garnock.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"
#include "reader/garnock_virtual.h"
#include "reader/save_ink_pattern.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPixels = 45354;  // 1.6 m at 720 dpi
constexpr std::uint32_t kChannels = 8;
constexpr std::uint32_t kRows = 360;
constexpr std::uint32_t kGapPixels = 7;
constexpr std::uint32_t kCopyPixels = (kPixels - 2 * kGapPixels) / 3;
constexpr std::uint32_t kMemLines = 1400;
constexpr std::uint32_t kPassStep = 45;
constexpr std::uint64_t kLineBytes = (kPixels * 2 + 31) / 32 * 4;
constexpr std::uint64_t kPassBytes = kLineBytes * kRows * kChannels;

using Driver = dpfakes::FakeDriver<CDataProcessing>;

_VUNT_Prn_Image_Info Header(std::uint32_t width, std::uint32_t height) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = h.dwYDpi = 720;
  h.dwBytesPerLine = (width * 2 + 31) / 32 * 4;
  h.dwHeight = height;
  h.dwWidth = width;
  h.dwColorNum = kChannels;
  h.dwBitsPerPixel = 2;
  h.dwPassNum = 8;
  return h;
}

// A memory reader with the save-ink pattern loaded.
class MemoryReader : public dpfakes::FakeGarnock {
 public:
  MemoryReader() : pattern_(saveink::MakePattern(2)) {}
  int IsSaveInkPatternLoaded() override { return 1; }
  const std::uint8_t* GetSaveInkPattern() override { return pattern_.data(); }

 private:
  std::vector<std::uint8_t> pattern_;
};

void SetJob(CDataProcessing& dp, const _VUNT_Prn_Image_Info& h) {
  dp.stPrnImageInfo = h;
  dp.stPocPrintParam.stVersionManagerParam.dwChannelCount = kChannels;
  dp.stPocPrintParam.stVersionManagerParam.wBitsPerDot = 2;
  dp.stPocPrintParam.stVersionManagerParam.wNozzlesPerRow = kRows;
  dp.stPocPrintParam.wColorNumber = kChannels;
  dp.nChannelNum = dp.nChannelNumWhite5 = kChannels;
  dp.nYInterlaceCount = 1;
  dp.nTileLines = static_cast<int>(h.dwHeight);
  dp.wHeadsPerColor = 1;
  dp.stTaskParam.dwRealPrintTop = 0;
}

struct Pass {
  std::vector<std::uint8_t> line, pass;
  std::vector<std::uint8_t*> pos, start;
  std::vector<std::uint32_t> offsets;
  Pass(const dataproc::PassGeometry& g, std::uint32_t offset)
      : line(g.lineScratchBytes), pass(g.passBufferBytes), pos(g.pointerSlots), start(g.pointerSlots) {
    for (std::uint32_t c = 0; c < kChannels; ++c) offsets.push_back(c * offset);
  }
};

void RunPasses(benchmark::State& state, Driver& dp, std::uint32_t offset, std::uint32_t bases) {
  const dataproc::PassGeometry g = dp.POCGetPassGeometry(kPixels, kRows);
  if (!g.valid) {
    state.SkipWithError(g.error);
    return;
  }
  Pass p(g, offset);
  std::uint32_t n = 0;
  for (auto _ : state) {
    int blank = 0;
    const int base = static_cast<int>((n++ * kPassStep) % bases + (kChannels - 1) * offset);
    if (dp.ReadOnePassData(p.line.data(), p.pos.data(), p.start.data(), 0, 0, kRows, kRows, p.pass.data(),
                           base, p.offsets.data(), kPixels, 0, &blank, 0) != 1) {
      state.SkipWithError("ReadOnePassData failed");
      return;
    }
    benchmark::DoNotOptimize(p.pass.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}

// --- Assembly alone: rows from memory.

struct MemoryJob {
  Driver dp;
  MemoryReader* reader = new MemoryReader;
  explicit MemoryJob(std::uint32_t width) {
    dp.m_pGarnock.reset(reader);
    const auto h = Header(width, kMemLines);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(prn::ImageBytes(h).value()));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    reader->SetImage(h, std::move(image));
    SetJob(dp, h);
  }
};

enum Case { kPlain, kCopies, kInkSaving, kMirrored };

void BM_AssemblePass(benchmark::State& state) {
  const auto c = static_cast<Case>(state.range(0));
  MemoryJob job(c == kCopies ? kCopyPixels : kPixels);
  if (c == kCopies) {
    job.dp.stTaskParam.nXPrintNum = 3;
    job.dp.stTaskParam.dbXPrintSpace = (kGapPixels + 0.5) * 25.4 / 720;
  }
  if (c == kInkSaving) {
    job.dp.stTaskParam.bSaveInk = 1;
    for (int& level : job.dp.stTaskParam.nSaveInkIndex) level = 70;
  }
  if (c == kMirrored) job.dp.bHorMirror = 1;
  RunPasses(state, job.dp, 20, kMemLines - kRows - 7 * 20);
}
BENCHMARK(BM_AssemblePass)
    ->ArgName("case")
    ->Arg(kPlain)
    ->Arg(kCopies)
    ->Arg(kInkSaving)
    ->Arg(kMirrored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bound: the pass's bytes copied row by row from memory.
void BM_MemcpyPass(benchmark::State& state) {
  benchsupport::MemcpyPassRows(state, kLineBytes, kChannels * kRows);
}
BENCHMARK(BM_MemcpyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The whole read through the reader plug-in. The job file is the one of the reader's benchmark
// (same path and size): written once into the temporary folder and kept.

constexpr std::uint32_t kFileOffset = 800;
constexpr std::uint32_t kFileBases = 1000;
constexpr std::uint32_t kFileHeight = kFileBases + (kChannels - 1) * kFileOffset + kRows;

fs::path JobFile() { return benchsupport::JobFile(Header(kPixels, kFileHeight)); }

struct FileJob {
  Driver dp;
  bool opened = false;
  FileJob() {
    dp.m_pGarnock = benchsupport::OpenJobReader(PC_BIN_DIR, JobFile());
    opened = dp.m_pGarnock != nullptr;
    SetJob(dp, Header(kPixels, kFileHeight));
  }
};

void BM_ReadPassFromFile(benchmark::State& state) {
  FileJob* job = benchsupport::SharedJob<FileJob>(state);
  if (!job) return;
  RunPasses(state, job->dp, static_cast<std::uint32_t>(state.range(0)), kFileBases);
}
// Argument: lines between channels.
BENCHMARK(BM_ReadPassFromFile)
    ->ArgName("offset")
    ->Arg(kFileOffset)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader alone, channel-outer against row-outer, channels 800 lines apart.
void BM_ReaderLoopOrder(benchmark::State& state) {
  FileJob* job = benchsupport::SharedJob<FileJob>(state);
  if (!job) return;
  benchsupport::ReadPasses(state, *job->dp.m_pGarnock,
                           {kChannels, kRows, static_cast<std::uint32_t>(kLineBytes), kFileOffset, kPassStep,
                            kFileBases, state.range(0) != 0});
}
BENCHMARK(BM_ReaderLoopOrder)
    ->ArgName("row_outer")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
