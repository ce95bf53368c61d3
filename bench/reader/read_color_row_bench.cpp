// ReadColorRow over the passes of a realistic job (720 dpi, 2 bits, 1.6 m wide, 8 channels, 360 rows
// per channel and pass, channels 800 lines apart so that every channel lies in another window),
// next to memcpy of the same bytes from memory, in the same run.
//
// The job file (about 630 MB) is written once into the temporary folder and kept for later runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/reader_job.h"
#include "common/prn_header.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"
#include "reader/garnock_virtual.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWidth = 45354;  // 1.6 m at 720 dpi
constexpr std::uint32_t kBytesPerLine = (kWidth * 2 + 31) / 32 * 4;
constexpr std::uint32_t kChannels = 8;
constexpr std::uint32_t kRows = 360;
constexpr std::uint32_t kChannelOffset = 800;  // lines; one window holds about 720
constexpr std::uint32_t kPassStep = 45;        // 8 passes per band
constexpr std::uint32_t kBases = 1000;
constexpr std::uint32_t kHeight = kBases + (kChannels - 1) * kChannelOffset + kRows;
constexpr std::uint64_t kPassBytes = static_cast<std::uint64_t>(kChannels) * kRows * kBytesPerLine;

fs::path JobFile() {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = h.dwYDpi = 720;
  h.dwBytesPerLine = kBytesPerLine;
  h.dwHeight = kHeight;
  h.dwWidth = kWidth;
  h.dwColorNum = kChannels;
  h.dwBitsPerPixel = 2;
  h.dwPassNum = 8;
  return benchsupport::JobFile(h);
}

struct Reader {
  std::unique_ptr<CGarnockVirtual> reader = benchsupport::OpenJobReader(PC_BIN_DIR, JobFile());
  bool opened = reader != nullptr;
};

void BM_ReadColorRowPass(benchmark::State& state) {
  Reader* r = benchsupport::SharedJob<Reader>(state);
  if (!r) return;
  benchsupport::ReadPasses(
      state, *r->reader,
      {kChannels, kRows, kBytesPerLine, static_cast<std::uint32_t>(state.range(0)), kPassStep, kBases});
}
// Argument: lines between channels; 800 puts every channel in another window (the case to judge),
// 40 puts the whole pass in one window (the reader's cost without re-mapping).
BENCHMARK(BM_ReadColorRowPass)->Arg(kChannelOffset)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows copied from memory: the bound the reader is measured against.
void BM_MemcpyPass(benchmark::State& state) {
  benchsupport::MemcpyPassRows(state, kBytesPerLine, kChannels * kRows);
}
BENCHMARK(BM_MemcpyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
