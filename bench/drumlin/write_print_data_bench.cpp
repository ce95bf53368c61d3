// WritePrintData of a 16 MiB pass block through the whole stack (Drumlin.so, Kestrin.so,
// Kestrin_3_0.so, the USB class library layer) into the simulated board, beside memcpy of the same
// bytes. The 5 ms pauses between chunks are taken out of the figure by running the process clock
// fast (each pause then costs one minimal sleep); what they cost at real speed is measured apart.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "board/drumlin_virtual.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"

namespace {

constexpr std::uint32_t kBlock = 16u << 20;
constexpr std::uint32_t kRing = 1u << 27;
constexpr std::uint32_t kChunk = 0x160000;
constexpr std::uint32_t kChunks = (kBlock + kChunk - 1) / kChunk;

// A program folder of the benchmark's own with the built plug-ins linked in, so that the logger's
// notes and the transport's settings stay out of the build's program folder.
class Stack {
 public:
  Stack() {
    if (!folder_.Made()) return;
    boardsim::BoardConfig config;
    config.ringBytes = kRing;
    config.recordLimit = 1024;
    config.autoConsume = true;  // the board prints as fast as data comes: the ring never fills
    board_ = std::make_shared<boardsim::Board>(config);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);

    auto loaded = platform::LoadObject<CDrumlinVirtual>("Drumlin.dll", kDrumlinFactoryName);
    if (!loaded) return;
    facade_ = std::move(loaded.object);
    if (facade_->InitDevice(0, 0, 257, 0, 0) == 0 || facade_->ConnectPrinter(0, &gate_, &status_) == 0)
      facade_.reset();
  }
  ~Stack() {
    facade_.reset();
    if (front_) boardsim::Detach(front_);
  }
  CDrumlinVirtual* Facade() { return facade_.get(); }

 private:
  benchsupport::LinkedProgramFolder folder_{PC_BIN_DIR};
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::unique_ptr<CDrumlinVirtual> facade_;
  int gate_ = 1;
  std::uint32_t status_ = 2;
};

void BM_Memcpy(benchmark::State& state) {
  benchsupport::MemcpyIntoRing(state, benchsupport::PatternBlock(kBlock), kRing);
}

// range(0): write mode (0 without flow control, 1 with it); range(1): clock scale (virtual ms per real
// ms; 1 is real time, pauses included).
void BM_WritePrintData(benchmark::State& state) {
  const int writeMode = static_cast<int>(state.range(0));
  const double scale = static_cast<double>(state.range(1));
  Stack stack;
  if (stack.Facade() == nullptr) {
    state.SkipWithError("the board stack did not open");
    return;
  }
  const auto src = benchsupport::PatternBlock(kBlock);
  // First touch of the board's ring pages stays out of the timing.
  for (std::uint32_t done = 0; done < kRing; done += kBlock)
    stack.Facade()->WriteBulkData(src.data(), kBlock);
  platform::clock::SetScale(scale);
  for (auto _ : state) {
    if (stack.Facade()->WritePrintData(src.data(), kBlock, kRing, 0, writeMode, 1) == 0) {
      state.SkipWithError("a chunk failed");
      break;
    }
  }
  platform::clock::SetScale(1.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
  state.counters["chunks"] = kChunks;
  state.counters["pacing_ms"] = kChunks * 5.0;  // what the pauses add per block at real speed
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePrintData)->Args({0, 1000000})->Args({1, 1000000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePrintData)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
