// Streaming print data into the simulated board through the whole stack the board command library
// uses (Kestrin.so -> Kestrin_3_0.so -> the USB class library layer -> the board), beside the raw
// simulated bulk path (the layer straight into the board) and memcpy of the same bytes. The stack
// should cost little over the raw path: a lock, a pointer check and an endpoint lookup per chunk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "board/kestrin_interface.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/usb_device.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRingBytes = std::size_t{128} << 20;

std::vector<std::uint8_t> Block(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return v;
}

// A board alone on the bus, its ring touched once so that first-touch costs stay out of the timing.
struct SimBoard {
  SimBoard() {
    boardsim::BoardConfig config;
    config.ringBytes = kRingBytes;
    config.recordLimit = 1024;
    front = std::make_shared<boardsim::UsbFront>(std::make_shared<boardsim::Board>(config),
                                                 boardsim::UsbVariant::kUsb3);
    const std::vector<std::uint8_t> fill(0x160000);
    for (std::size_t done = 0; done < kRingBytes; done += fill.size()) {
      std::size_t taken = 0;
      front->Model().BulkOut(fill.data(), fill.size(), taken);
    }
    boardsim::Attach(front);
  }
  ~SimBoard() { boardsim::Detach(front); }
  std::shared_ptr<boardsim::UsbFront> front;
  cyapi::ScopedBackend only{cyapi::SimulatedBackend()};
};

// A program folder holding the built libraries and nothing else (no selector file, no settings).
struct BenchProgramFolder {
  BenchProgramFolder() {
    std::string tmpl = (fs::temp_directory_path() / "pc-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PC_BIN_DIR, ec))
      if (e.path().extension() == ".so") fs::create_symlink(e.path(), path / e.path().filename(), ec);
    platform::OverrideProgramFolder(path);
  }
  ~BenchProgramFolder() {
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void BM_Memcpy(benchmark::State& state) {
  benchsupport::MemcpyIntoRing(state, Block(static_cast<std::size_t>(state.range(0))), kRingBytes);
}

void BM_RawSimulatedBulk(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  auto src = Block(chunk);
  SimBoard board;
  cyapi::UsbDevice device;
  if (!device.Open(0)) return state.SkipWithError("no simulated device");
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

void BM_KestrinStack(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const auto src = Block(chunk);
  BenchProgramFolder folder;
  SimBoard board;
  const auto library = platform::Library::Load("Kestrin.dll");
  if (!library) return state.SkipWithError("Kestrin.so missing");
  const auto create = library->Function<PFN_CreateObject_KESTRININFACEVIRTUAL>(kKestrinFactoryName);
  CKestrinInfaceVirtual* object = nullptr;
  if (!create || !create(&object) || !object) return state.SkipWithError("no transport object");
  std::unique_ptr<CKestrinInfaceVirtual> transport(object);
  if (!transport->OpenDevice(0, 0)) return state.SkipWithError("no board opened");
  int ok = 1;
  for (auto _ : state) ok &= transport->BulkWrite(src.data(), static_cast<std::uint32_t>(chunk));
  if (!ok) state.SkipWithError("a chunk failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk));
}

// One 4 MiB block as the board command library sends it: write pointer, data-check reset, chunks of
// 1.375 MiB, received length and sum read back and compared.
void BM_KestrinBlockWithReadBack(benchmark::State& state) {
  constexpr std::size_t kBlock = 4 << 20;
  constexpr std::size_t kChunk = 0x160000;
  const auto src = Block(kBlock);
  std::uint32_t expected = 0;
  for (std::size_t i = 0; i < kBlock; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, src.data() + i, 4);
    expected += w;
  }
  BenchProgramFolder folder;
  SimBoard board;
  const auto library = platform::Library::Load("Kestrin.dll");
  if (!library) return state.SkipWithError("Kestrin.so missing");
  const auto create = library->Function<PFN_CreateObject_KESTRININFACEVIRTUAL>(kKestrinFactoryName);
  CKestrinInfaceVirtual* object = nullptr;
  if (!create || !create(&object) || !object) return state.SkipWithError("no transport object");
  std::unique_ptr<CKestrinInfaceVirtual> t(object);
  if (!t->OpenDevice(0, 0)) return state.SkipWithError("no board opened");
  std::uint32_t at = 0;
  bool good = true;
  for (auto _ : state) {
    t->WriteReg32(32, at);
    std::uint16_t control = 0;
    t->ReadReg16(6, &control);
    t->WriteReg16(6, control | 0x20);
    t->WriteReg16(6, control & ~0x20);
    for (std::size_t done = 0; done < kBlock; done += kChunk)
      t->BulkWrite(src.data() + done, static_cast<std::uint32_t>(std::min(kChunk, kBlock - done)));
    std::uint32_t length = 0, sum = 0;
    t->ReadReg32(36, &length);
    t->ReadReg32(38, &sum);
    good &= length == kBlock && sum == expected;
    at = static_cast<std::uint32_t>((at + kBlock) % kRingBytes);
  }
  if (!good) state.SkipWithError("length or sum differed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}

// The write thread's chunk (1.375 MiB) and a small one where per-transfer costs show.
BENCHMARK(BM_Memcpy)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_RawSimulatedBulk)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_KestrinStack)->Arg(0x160000)->Arg(64 * 1024);
BENCHMARK(BM_KestrinBlockWithReadBack);

}  // namespace

BENCHMARK_MAIN();
