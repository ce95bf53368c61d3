// The rotary job's host work beside the bounds it must keep ahead of: the rotation of a realistic
// print file (a 100 mm bottle at 720 dpi, 8 colours, 2 bits, 6000 lines, about 107 MB), which the job
// waits for before its first pass, next to memcpy of the copy's bytes; and the placement of one pass
// into the half-buffers with the board layout of a half, next to memcpy of the same bytes and the
// USB 3.0 link's 360 MB/s (counter usb3_x: how many times faster than the link).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataproc/board_layout.h"
#include "drive/job/rotary_rules.h"
#include "drive/job/rotate_prn_rules.h"

namespace job = corvane::job;

namespace {

constexpr double kUsb3BytesPerSecond = 360e6;
constexpr std::uint32_t kWidth = 8904;  // 100 mm x 3.141592 x 720 / 25.4, in groups of 8
constexpr std::uint32_t kColours = 8, kLines = 6000, kShift = 90;

struct Bottle {
  job::RotationPlan plan;
  std::vector<std::uint8_t> source, image;
  std::vector<double> offsets;
  Bottle() {
    _VUNT_Prn_Image_Info src;
    src.dwWidth = kWidth;
    src.dwHeight = kLines;
    src.dwBytesPerLine = kWidth / 4;
    src.dwColorNum = kColours;
    src.dwBitsPerPixel = 2;
    _VUNT_Prn_Image_Info rotated = src;
    rotated.dwHeight = kLines + kShift;
    job::PlanRotation(src, rotated, &plan);
    source.resize(static_cast<std::size_t>(plan.lineBytes * kLines));
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    image.resize(static_cast<std::size_t>(plan.imageBytes));
    offsets.resize(plan.pixels);
  }
};

void BM_RotateBottle(benchmark::State& state) {
  static Bottle b;
  for (auto _ : state) {
    std::memset(b.image.data(), 0, b.image.size());
    job::ShearOffsets(b.plan, b.offsets.data());
    for (std::uint32_t r = 0; r < kLines; ++r)
      job::ShearLine(b.plan, b.offsets.data(), r, b.source.data() + r * b.plan.lineBytes, b.image.data());
    benchmark::DoNotOptimize(b.image.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.image.size()));
}
BENCHMARK(BM_RotateBottle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyCopyBytes(benchmark::State& state) {
  static Bottle b;
  for (auto _ : state) {
    std::memcpy(b.image.data(), b.source.data(), std::min(b.image.size(), b.source.size()));
    benchmark::DoNotOptimize(b.image.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * std::min(b.image.size(), b.source.size())));
}
BENCHMARK(BM_MemcpyCopyBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass of 8 channels of 180 lines, K = 1, placed around a circumference of 8904 positions in
// halves of 2048, and one half laid out for the board.
struct Pass {
  static constexpr std::uint32_t kChannels = 8, kNozzles = 180, kHalf = 2048;
  job::RotaryLayout layout{kHalf, kNozzles, kChannels};
  std::uint32_t rowBytes = kWidth / 4;
  std::vector<std::uint8_t> rows, half1, half2, board;
  Pass()
      : rows(std::size_t{kChannels} * kNozzles * (kWidth / 4)),
        half1(layout.HalfBytes()),
        half2(layout.HalfBytes()),
        board(layout.HalfBytes()) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 40503u >> 7);
  }
  std::uint64_t PassBytes() const { return std::uint64_t{kChannels} * kNozzles * (kWidth / 4); }
};

void BM_RotaryPlaceAndLayOutPass(benchmark::State& state) {
  static Pass p;
  std::vector<job::RotaryChannel> channels(Pass::kChannels);
  const std::int64_t G = 4 * p.layout.LineBytes();
  std::vector<const std::uint8_t*> slots(Pass::kChannels);
  for (std::uint32_t c = 0; c < Pass::kChannels; ++c) slots[c] = p.half1.data() + c * p.layout.ChannelBytes();
  for (auto _ : state) {
    for (std::uint32_t c = 0; c < Pass::kChannels; ++c) {
      const job::RotarySource s{p.rows.data() + std::size_t{c} * Pass::kNozzles * p.rowBytes, p.rowBytes,
                                kWidth};
      job::PlaceRotaryPass(p.layout, s, 1, 0, kWidth, c, channels[c], p.half1.data(), p.half2.data());
    }
    // A pass of 8904 positions fills more than four halves' worth: lay out the halves it fills.
    for (std::uint32_t k = 0; k < kWidth / Pass::kHalf; ++k)
      dataproc::LayoutGroups(slots.data(), Pass::kChannels, G, Pass::kHalf / 4, false, p.board.data());
    benchmark::DoNotOptimize(p.board.data());
  }
  const double bytes = static_cast<double>(p.PassBytes());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.PassBytes()));
  state.counters["usb3_x"] =
      benchmark::Counter(bytes / kUsb3BytesPerSecond, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RotaryPlaceAndLayOutPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pass as type-18 chunks of 2048 positions (the last one short), each laid out for the board.
void BM_Type18LayOutPassChunks(benchmark::State& state) {
  static Pass p;
  std::vector<std::uint8_t> chunk(p.layout.HalfBytes() + p.layout.TailSlack());
  const std::int64_t G = 4 * p.layout.LineBytes();
  for (auto _ : state) {
    std::vector<job::Type18Channel> channels(Pass::kChannels);
    for (std::uint64_t first = 0; first < kWidth; first += Pass::kHalf) {
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(Pass::kHalf, kWidth - first));
      job::RotaryLayout layout = p.layout;
      layout.positions = count;
      std::fill(chunk.begin(), chunk.end(), std::uint8_t{0});
      std::vector<const std::uint8_t*> slots(Pass::kChannels);
      for (std::uint32_t c = 0; c < Pass::kChannels; ++c) {
        const job::RotarySource s{p.rows.data() + std::size_t{c} * Pass::kNozzles * p.rowBytes, p.rowBytes,
                                  kWidth};
        job::LayType18Chunk(layout, s, first, count, 3, c, channels[c], chunk.data());
        slots[c] = chunk.data() + c * layout.ChannelBytes();
      }
      dataproc::LayoutGroups(slots.data(), Pass::kChannels, G, count / 4, false, p.board.data());
    }
    benchmark::DoNotOptimize(p.board.data());
  }
  const double bytes = static_cast<double>(p.PassBytes());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.PassBytes()));
  state.counters["usb3_x"] =
      benchmark::Counter(bytes / kUsb3BytesPerSecond, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Type18LayOutPassChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPassBytes(benchmark::State& state) {
  static Pass p;
  std::vector<std::uint8_t> dst(p.rows.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), p.rows.data(), p.rows.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.rows.size()));
}
BENCHMARK(BM_MemcpyPassBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
