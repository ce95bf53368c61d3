// The preview of a realistic print file (720 x 720 dpi, 2 bits, 6 colours, 600 x 400 mm: about 290 MB)
// next to reading the blocks the builder reads with pread, and next to reading the whole file, in the
// same run. The file is written once to the temporary folder and kept for later runs; every figure is
// taken from the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "common/prn_header.h"
#include "mainapp/preview/preview_builder.h"

namespace {

_VUNT_Prn_Image_Info JobHeader() {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = 720;
  h.dwYDpi = 720;
  h.dwWidth = 17008;  // 600 mm
  h.dwBytesPerLine = 4252;
  h.dwColorNum = 6;
  h.dwHeight = 11339;  // 400 mm
  h.dwBitsPerPixel = 2;
  return h;
}

std::uint64_t FileBytes() { return 64 + prn::ImageBytes(JobHeader()).value(); }

std::filesystem::path JobFile() {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "pc-bench-preview.prn";
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == FileBytes()) return path;
  const _VUNT_Prn_Image_Info h = JobHeader();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  // Mixed coverage: empty and full stretches (the builder's fast bytes) and random dots.
  std::vector<std::uint8_t> line(prn::BytesPerLineAllColours(h));
  std::mt19937 rng(11);
  for (std::uint32_t y = 0; y < h.dwHeight; ++y) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::size_t band = (i + y) / 512 % 4;
      line[i] = band == 0 ? 0 : band == 1 ? 0xFF : static_cast<std::uint8_t>(rng());
    }
    out.write(reinterpret_cast<const char*>(line.data()), static_cast<std::streamsize>(line.size()));
  }
  return path;
}

void BM_BuildPreview(benchmark::State& state) {
  const std::string path = JobFile().string();
  const std::atomic<int> keepGoing{1};
  std::uint8_t header[64];
  std::vector<std::uint8_t> bmp;
  for (auto _ : state) {
    if (preview::BuildPreviewBmp(path, header, keepGoing, nullptr, bmp) != preview::BuildEnd::Built)
      state.SkipWithError("not built");
    benchmark::DoNotOptimize(bmp.data());
  }
  const auto g = preview::PlanPreview(JobHeader());
  state.counters["rows"] = g->height;
  state.counters["read_MB"] = static_cast<double>(g->blockBytes * g->height) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes()));
}
BENCHMARK(BM_BuildPreview)->Unit(benchmark::kMillisecond);

// The builder's reads alone: one block per picture row at the row's offset.
void BM_PreadPreviewBlocks(benchmark::State& state) {
  const std::filesystem::path path = JobFile();
  const auto g = preview::PlanPreview(JobHeader());
  std::vector<std::uint8_t> block(g->blockBytes);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    for (std::uint32_t r = 0; r < g->height; ++r) {
      const auto line = static_cast<std::uint64_t>(r * g->yRatio * g->factor);
      benchmark::DoNotOptimize(
          ::pread(fd, block.data(), block.size(), static_cast<off_t>(64 + g->lineBytes * line)));
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes()));
}
BENCHMARK(BM_PreadPreviewBlocks)->Unit(benchmark::kMillisecond);

// Every byte of the file, read in 1 MiB pieces: what a builder that read the whole file would pay.
void BM_ReadWholeFile(benchmark::State& state) {
  const std::filesystem::path path = JobFile();
  std::vector<std::uint8_t> buffer(1u << 20);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes()));
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
