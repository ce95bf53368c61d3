// WritePrintData of a 16 MiB pass block through the whole stack (Drumlin.so, Kestrin.so,
// Kestrin_3_0.so, the USB class library layer) into the simulated board, beside memcpy of the same
// bytes. The 5 ms pauses between chunks are taken out of the figure by running the process clock
// fast (each pause then costs one minimal sleep); what they cost at real speed is measured apart.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "board/drumlin_virtual.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBlock = 16u << 20;
constexpr std::uint32_t kRing = 1u << 27;
constexpr std::uint32_t kChunk = 0x160000;
constexpr std::uint32_t kChunks = (kBlock + kChunk - 1) / kChunk;

std::vector<std::uint8_t> Block() {
  std::vector<std::uint8_t> v(kBlock);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return v;
}

// A program folder of the benchmark's own with the built plug-ins linked in, so that the logger's
// notes and the transport's settings stay out of the build's program folder.
class Stack {
 public:
  Stack() {
    std::string tmpl = (fs::temp_directory_path() / "pc-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    folder_ = tmpl;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PC_BIN_DIR, ec))
      if (e.path().extension() == ".so" || e.path().filename().string().find(".so.") != std::string::npos)
        fs::create_symlink(e.path(), folder_ / e.path().filename(), ec);
    platform::OverrideProgramFolder(folder_);

    boardsim::BoardConfig config;
    config.ringBytes = kRing;
    config.recordLimit = 1024;
    config.autoConsume = true;  // the board prints as fast as data comes: the ring never fills
    board_ = std::make_shared<boardsim::Board>(config);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);

    const auto library = platform::Library::Load("Drumlin.dll");
    if (!library) return;
    const auto create = library->Function<PFN_CreateObject_DRUMLINVIRTUAL>(kDrumlinFactoryName);
    CDrumlinVirtual* object = nullptr;
    if (create == nullptr || create(&object) == 0 || object == nullptr) return;
    facade_.reset(object);
    if (facade_->InitDevice(0, 0, 257, 0, 0) == 0 || facade_->ConnectPrinter(0, &gate_, &status_) == 0) facade_.reset();
  }
  ~Stack() {
    facade_.reset();
    if (front_) boardsim::Detach(front_);
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  CDrumlinVirtual* Facade() { return facade_.get(); }

 private:
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  fs::path folder_;
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::unique_ptr<CDrumlinVirtual> facade_;
  int gate_ = 1;
  std::uint32_t status_ = 2;
};

void BM_Memcpy(benchmark::State& state) {
  const auto src = Block();
  std::vector<std::uint8_t> ring(kRing);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + kBlock > ring.size()) at = 0;
    std::memcpy(ring.data() + at, src.data(), kBlock);
    benchmark::DoNotOptimize(ring.data() + at);
    at += kBlock;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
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
  const auto src = Block();
  // First touch of the board's ring pages stays out of the timing.
  for (std::uint32_t done = 0; done < kRing; done += kBlock) stack.Facade()->WriteBulkData(src.data(), kBlock);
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
BENCHMARK(BM_WritePrintData)->Args({0, 1})->Args({1, 1})->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
