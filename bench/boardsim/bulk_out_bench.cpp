// Bulk OUT into the simulated board: into the model directly and through the USB class library layer,
// each beside memcpy of the same bytes into a buffer of the ring's size. The board's own work per byte
// is the ring copy and the word sum; the layers above it should add little.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/usb_device.h"

namespace {

constexpr std::size_t kRingBytes = std::size_t{128} << 20;

// Streams once over the whole ring so that page allocation and first touch stay out of the timing,
// as they do for memcpy into an allocated buffer.
void WarmRing(boardsim::Board& board) {
  const std::vector<std::uint8_t> fill(0x160000);
  for (std::size_t done = 0; done < kRingBytes; done += fill.size()) {
    std::size_t taken = 0;
    board.BulkOut(fill.data(), fill.size(), taken);
  }
}

std::vector<std::uint8_t> Block(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return v;
}

void BM_Memcpy(benchmark::State& state) {
  benchsupport::MemcpyIntoRing(state, Block(static_cast<std::size_t>(state.range(0))), kRingBytes);
}

void BM_BoardBulkOut(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  const auto src = Block(chunk);
  boardsim::BoardConfig config;
  config.ringBytes = kRingBytes;
  config.recordLimit = 1024;
  boardsim::Board board(config);
  WarmRing(board);
  for (auto _ : state) {
    std::size_t taken = 0;
    board.BulkOut(src.data(), chunk, taken);
    benchmark::DoNotOptimize(taken);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
}

void BM_CyapiBulkOut(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  auto src = Block(chunk);
  boardsim::BoardConfig config;
  config.ringBytes = kRingBytes;
  config.recordLimit = 1024;
  auto front = std::make_shared<boardsim::UsbFront>(std::make_shared<boardsim::Board>(config),
                                                    boardsim::UsbVariant::kUsb3);
  WarmRing(front->Model());
  boardsim::Attach(front);
  {
    cyapi::ScopedBackend only(cyapi::SimulatedBackend());
    cyapi::UsbDevice device;
    if (!device.Open(0)) {
      state.SkipWithError("no simulated device");
    } else {
      cyapi::BulkEndpoint* out = device.BulkEndpointByAddress(0x01);
      for (auto _ : state) {
        out->SetTransferSize(chunk);
        out->SetTimeout(500);
        std::size_t n = chunk;
        out->Transfer(src.data(), n);
        benchmark::DoNotOptimize(n);
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
    }
  }
  boardsim::Detach(front);
}

// The write thread's chunk (1.375 MiB) and a small one where per-transfer costs show.
BENCHMARK(BM_Memcpy)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_BoardBulkOut)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_CyapiBulkOut)->Arg(0x160000)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
