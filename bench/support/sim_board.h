// The simulated board as the streaming benchmarks use it: a board with a 128 MiB ring whose pages were
// touched once (so first-touch costs stay out of the timing, as they do for memcpy into an allocated
// buffer), alone on the simulated bus, and the bulk OUT loop through the USB class library layer.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/usb_device.h"

namespace benchsupport {

inline constexpr std::size_t kSimRingBytes = std::size_t{128} << 20;

inline boardsim::BoardConfig SimBoardConfig() {
  boardsim::BoardConfig config;
  config.ringBytes = kSimRingBytes;
  config.recordLimit = 1024;
  return config;
}

// Streams once over the whole ring.
inline void WarmRing(boardsim::Board& board) {
  const std::vector<std::uint8_t> fill(0x160000);
  for (std::size_t done = 0; done < kSimRingBytes; done += fill.size()) {
    std::size_t taken = 0;
    board.BulkOut(fill.data(), fill.size(), taken);
  }
}

// A warmed USB 3.0 board, the only device of the simulated backend while it lives.
class SimBoardOnBus {
 public:
  SimBoardOnBus()
      : front_(std::make_shared<boardsim::UsbFront>(std::make_shared<boardsim::Board>(SimBoardConfig()),
                                                    boardsim::UsbVariant::kUsb3)) {
    WarmRing(front_->Model());
    boardsim::Attach(front_);
  }
  ~SimBoardOnBus() { boardsim::Detach(front_); }
  SimBoardOnBus(const SimBoardOnBus&) = delete;
  SimBoardOnBus& operator=(const SimBoardOnBus&) = delete;

 private:
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::UsbFront> front_;
};

// Chunks of range(0) bytes through the USB class library layer straight into a simulated board's bulk
// OUT endpoint (0x01), one per iteration: the raw simulated path under every transport.
inline void SimulatedBulkOut(benchmark::State& state) {
  auto src = PatternBlock(static_cast<std::size_t>(state.range(0)));
  SimBoardOnBus board;
  cyapi::UsbDevice device;
  if (!device.Open(0)) return state.SkipWithError("no simulated device");
  cyapi::BulkEndpoint* out = device.BulkEndpointByAddress(0x01);
  if (out == nullptr) return state.SkipWithError("no bulk OUT endpoint");
  for (auto _ : state) {
    out->SetTransferSize(src.size());
    out->SetTimeout(500);
    std::size_t n = src.size();
    out->Transfer(src.data(), n);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}

}  // namespace benchsupport
