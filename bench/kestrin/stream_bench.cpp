// Streaming print data into the simulated board through the whole stack the board command library
// uses (Kestrin.so -> Kestrin_3_0.so -> the USB class library layer -> the board), beside the raw
// simulated bulk path (the layer straight into the board) and memcpy of the same bytes. The stack
// should cost little over the raw path: a lock, a pointer check and an endpoint lookup per chunk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/sim_board.h"
#include "outside/cyapi/usb_device.h"
#include "outside/kestrin/kestrin_interface.h"
#include "platform/dynamic_library.h"

namespace {

using benchsupport::kSimRingBytes;
using benchsupport::PatternBlock;

// The transport library's object of the benchmark's program folder, with the board opened.
std::unique_ptr<CKestrinInfaceVirtual> OpenTransport(benchmark::State& state) {
  auto loaded = platform::LoadObject<CKestrinInfaceVirtual>("Kestrin.dll", kKestrinFactoryName);
  if (!loaded) {
    state.SkipWithError(loaded.error.c_str());
    return nullptr;
  }
  if (!loaded.object->OpenDevice(0, 0)) {
    state.SkipWithError("no board opened");
    return nullptr;
  }
  return std::move(loaded.object);
}

void BM_Memcpy(benchmark::State& state) {
  benchsupport::MemcpyIntoRing(state, PatternBlock(static_cast<std::size_t>(state.range(0))), kSimRingBytes);
}

void BM_RawSimulatedBulk(benchmark::State& state) { benchsupport::SimulatedBulkOut(state); }

void BM_KestrinStack(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const auto src = PatternBlock(chunk);
  benchsupport::LinkedProgramFolder folder(PC_BIN_DIR);
  benchsupport::SimBoardOnBus board;
  const auto transport = OpenTransport(state);
  if (!transport) return;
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
  const auto src = PatternBlock(kBlock);
  std::uint32_t expected = 0;
  for (std::size_t i = 0; i < kBlock; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, src.data() + i, 4);
    expected += w;
  }
  benchsupport::LinkedProgramFolder folder(PC_BIN_DIR);
  benchsupport::SimBoardOnBus board;
  const auto t = OpenTransport(state);
  if (!t) return;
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
    at = static_cast<std::uint32_t>((at + kBlock) % kSimRingBytes);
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
