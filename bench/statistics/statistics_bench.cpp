// StartRavelin over the channel blocks of one realistic pass (8 blocks of 4 MiB of 2-bit data: a
// 1.6 m pass at 720 dpi), and the ink page's count of a realistic print file, each next to memcpy and
// a plain read of the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "mainapp/views/ink_count.h"
#include "platform/program_folder.h"
#include "statistics/thornby_proc.h"

namespace {

constexpr std::size_t kBlock = 4u << 20;
constexpr int kChannels = 8;
constexpr std::size_t kPassBytes = kBlock * kChannels;

// Print data of mixed coverage: a third empty, the rest random 2-bit values.
const std::vector<std::uint8_t>& PassData() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> v(kPassBytes);
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < v.size(); i += 8) {
      const std::uint64_t w = (i / 4096) % 3 == 0 ? 0 : rng();
      std::memcpy(v.data() + i, &w, 8);
    }
    return v;
  }();
  return data;
}

// A program folder of its own with an empty result file, so that the object keeps statistics.
struct CountingFolder {
  std::filesystem::path path;
  CountingFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "pc-bench-stats-XXXXXX").string();
    path = ::mkdtemp(t.data());
    std::filesystem::create_directories(path / "Record");
    std::ofstream(path / "Record/RavelinResult.bin");
    platform::OverrideProgramFolder(path);
  }
  ~CountingFolder() {
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void BM_StartRavelinPass(benchmark::State& state) {
  CountingFolder folder;
  __PRINT_TASK_INFO task;
  _VUNT_Prn_Image_Info h;
  h.dwXDpi = 720;
  h.dwYDpi = 600;
  h.dwWidth = 45354;
  h.dwBytesPerLine = 11340;
  h.dwHeight = 1000;
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
  auto proc = std::make_unique<CThornbyProc>();
  if (!proc->InitStatistics(&task, 257, 0) || !proc->Active()) {
    state.SkipWithError("statistics not active");
    return;
  }
  auto* data = const_cast<std::uint8_t*>(PassData().data());
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) proc->StartRavelin(data + c * kBlock, static_cast<int>(kBlock), c);
  }
  proc->EndStatistics(1);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}
BENCHMARK(BM_StartRavelinPass)->Unit(benchmark::kMillisecond);

void BM_MemcpyPass(benchmark::State& state) {
  std::vector<std::uint8_t> dst(kPassBytes);
  const auto& src = PassData();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kPassBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}
BENCHMARK(BM_MemcpyPass)->Unit(benchmark::kMillisecond);

// Reading every word of the pass once: the bound of any count over it.
void BM_ReadPass(benchmark::State& state) {
  const auto& src = PassData();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kPassBytes; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, src.data() + i, 8);
      sum += w;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}
BENCHMARK(BM_ReadPass)->Unit(benchmark::kMillisecond);

// A 1.6 m wide, 0.5 m long job at 720 × 600 dpi, 8 colours of 2-bit data (about 107 MB), written
// once next to the benchmark in the build tree (not the shared temporary folder) and kept for later runs.
inkcount::TaskImage JobImage() {
  inkcount::TaskImage img;
  img.magic = prn::kMagicVunt;
  img.width = 45354;
  img.bytesPerLine = 11340;
  img.colours = 8;
  img.height = 1181;
  return img;
}

std::filesystem::path JobFile() {
  const inkcount::TaskImage img = JobImage();
  const std::filesystem::path path = platform::ExecutableFolder() / "pc-bench-ink-page.prn";
  const std::uint64_t size = 64 + static_cast<std::uint64_t>(img.bytesPerLine) * img.colours * img.height;
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == size) return path;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  _VUNT_Prn_Image_Info h;
  h.dwMagic = img.magic;
  h.dwWidth = img.width;
  h.dwBytesPerLine = img.bytesPerLine;
  h.dwColorNum = img.colours;
  h.dwHeight = img.height;
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  const auto& pattern = PassData();
  const std::size_t line = static_cast<std::size_t>(img.bytesPerLine) * img.colours;
  for (std::uint32_t y = 0; y < img.height; ++y)
    out.write(reinterpret_cast<const char*>(pattern.data() + (y * 7919 * 64) % (pattern.size() - line)),
              static_cast<std::streamsize>(line));
  return path;
}

std::uint64_t JobBytes() {
  const inkcount::TaskImage img = JobImage();
  return static_cast<std::uint64_t>(img.bytesPerLine) * img.colours * img.height;
}

void BM_InkPageCountFile(benchmark::State& state) {
  const std::filesystem::path path = JobFile();
  std::atomic<int> cancel{0}, progress{0};
  for (auto _ : state) {
    const inkcount::Outcome o = inkcount::CountFile(path, JobImage(), cancel, progress);
    if (o.end != inkcount::End::Counted) state.SkipWithError("not counted");
    benchmark::DoNotOptimize(o.channels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * JobBytes()));
}
BENCHMARK(BM_InkPageCountFile)->Unit(benchmark::kMillisecond);

// The same file read line by line as the page reads it, without counting.
void BM_InkPageReadFile(benchmark::State& state) {
  const std::filesystem::path path = JobFile();
  const inkcount::TaskImage img = JobImage();
  const std::size_t line = static_cast<std::size_t>(img.bytesPerLine) * img.colours;
  std::vector<std::uint8_t> buffer(line);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::uint8_t header[64];
    benchmark::DoNotOptimize(::read(fd, header, sizeof header));
    for (std::uint32_t y = 0; y < img.height; ++y) benchmark::DoNotOptimize(::read(fd, buffer.data(), line));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * JobBytes()));
}
BENCHMARK(BM_InkPageReadFile)->Unit(benchmark::kMillisecond);

void BM_InkPageMemcpy(benchmark::State& state) {
  const std::uint64_t bytes = JobBytes();
  std::vector<std::uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_InkPageMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
