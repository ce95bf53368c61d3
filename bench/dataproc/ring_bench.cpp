// Pass ring throughput with a writer and a reader thread, as the job threads use it: 16 MiB pass
// blocks through a 128 MiB pass-data ring, and small header + record pairs through the 25 MiB
// pass-record ring; each next to memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "dataproc/buffer_pool_manager.h"

namespace {

constexpr std::uint32_t kBlock = 16u << 20;
constexpr std::uint64_t kDataRing = 128ull << 20;
constexpr int kBlocksPerRun = 32;  // 512 MiB per iteration
constexpr std::uint64_t kRecordRing = 0x1900000;
constexpr std::uint32_t kRecordSize = 86 + 4 * 8;  // a pass record of 8 channels
constexpr int kRecordsPerRun = 100000;

// Touches every page of the storage once, so that the runs measure copies, not first-touch faults.
void Prefault(CBufferPoolManager& ring, std::uint64_t size, std::uint32_t chunk) {
  std::vector<std::uint8_t> buf(chunk);
  for (std::uint64_t done = 0; done < size; done += chunk) {
    ring.DataWrite(buf.data(), chunk);
    ring.DataRead(buf.data(), chunk);
  }
}

void RingBigBlocks(benchmark::State& state) {
  CBufferPoolManager ring;
  ring.Init(kDataRing);
  Prefault(ring, kDataRing, kBlock);
  std::vector<std::uint8_t> in(kBlock, 0x5A), out(kBlock);
  for (auto _ : state) {
    std::thread writer([&] {
      for (int i = 0; i < kBlocksPerRun; ++i) ring.DataWrite(in.data(), kBlock);
    });
    for (int i = 0; i < kBlocksPerRun; ++i) ring.DataRead(out.data(), kBlock);
    writer.join();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBlocksPerRun * std::int64_t{kBlock});
}

// One copy of each block into successive 16 MiB slices of a 128 MiB area, as the ring's storage is
// walked (a fixed destination would stay partly in cache).
void MemcpyBigBlocks(benchmark::State& state) {
  std::vector<std::uint8_t> in(kBlock, 0x5A), area(kDataRing, 0);
  std::uint64_t slice = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBlocksPerRun; ++i) {
      std::memcpy(area.data() + slice * kBlock, in.data(), kBlock);
      slice = (slice + 1) % (kDataRing / kBlock);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * kBlocksPerRun * std::int64_t{kBlock});
}

void RingRecords(benchmark::State& state) {
  CBufferPoolManager ring;
  ring.Init(kRecordRing);
  Prefault(ring, kRecordRing, 1u << 20);
  std::uint8_t record[kRecordSize] = {};
  const std::uint32_t header[2] = {0x1111, kRecordSize};
  for (auto _ : state) {
    std::thread writer([&] {
      for (int i = 0; i < kRecordsPerRun; ++i) {
        ring.DataWrite(header, sizeof header);
        ring.DataWrite(record, kRecordSize);
      }
    });
    std::uint32_t h[2];
    std::uint8_t r[kRecordSize];
    for (int i = 0; i < kRecordsPerRun; ++i) {
      ring.DataRead(h, sizeof h);
      ring.DataRead(r, h[1]);
    }
    writer.join();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * kRecordsPerRun * std::int64_t{kRecordSize + 8});
  state.SetItemsProcessed(state.iterations() * kRecordsPerRun);
}

void MemcpyRecords(benchmark::State& state) {
  std::vector<std::uint8_t> in(kRecordSize + 8, 1), out(kRecordSize + 8);
  for (auto _ : state) {
    for (int i = 0; i < kRecordsPerRun; ++i) {
      std::memcpy(out.data(), in.data(), 8);
      std::memcpy(out.data() + 8, in.data() + 8, kRecordSize);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * kRecordsPerRun * std::int64_t{kRecordSize + 8});
  state.SetItemsProcessed(state.iterations() * kRecordsPerRun);
}

}  // namespace

BENCHMARK(RingBigBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyBigBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RingRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
