// Bulk OUT into the simulated board: into the model directly and through the USB class library layer,
// each beside memcpy of the same bytes into a buffer of the ring's size. The board's own work per byte
// is the ring copy and the word sum; the layers above it should add little.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/sim_board.h"
#include "outside/boardsim/board.h"
#include "outside/cyapi/usb_device.h"

namespace {

using benchsupport::kSimRingBytes;
using benchsupport::PatternBlock;

void BM_Memcpy(benchmark::State& state) {
  benchsupport::MemcpyIntoRing(state, PatternBlock(static_cast<std::size_t>(state.range(0))), kSimRingBytes);
}

void BM_BoardBulkOut(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  const auto src = PatternBlock(chunk);
  boardsim::Board board(benchsupport::SimBoardConfig());
  benchsupport::WarmRing(board);
  for (auto _ : state) {
    std::size_t taken = 0;
    board.BulkOut(src.data(), chunk, taken);
    benchmark::DoNotOptimize(taken);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
}

void BM_CyapiBulkOut(benchmark::State& state) { benchsupport::SimulatedBulkOut(state); }

// The write thread's chunk (1.375 MiB) and a small one where per-transfer costs show.
BENCHMARK(BM_Memcpy)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_BoardBulkOut)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_CyapiBulkOut)->Arg(0x160000)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
