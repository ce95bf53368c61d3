// The decrypt data mode over a realistic pass (180-nozzle heads at 2 bits, 16 board channels,
// 7300 columns: 5.3 MB), each case next to memcpy of the same pass bytes in the same run:
//  - the cache copy and hand-over of one pass (copy into the cache, board layout, ring write);
//  - the board layout alone;
//  - the repair of one pass (default strips, 4 passes per area, dots on half the positions).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dataproc/data_processing.h"
#include "fakes/fake_driver.h"
#include "platform/program_folder.h"

namespace {

// Times the decrypt object's steps on one synthetic pass. MakeJob builds a driver whose pools and
// head cache are ready, or gives null, and each decrypt case stops with an error on null before
// its loop. Pattern supplies the same pass bytes to every case, so the rates compare directly with
// plain memcpy. Only the hand-over case calls Drain, with the clock stopped, to empty the rings
// between passes.
constexpr std::uint32_t kColumns = 7300;
constexpr std::uint32_t kChannels = 16;
// One channel's column: 180 nozzles at 2 bits are 360 bits, or 45 bytes. A pass is then 7300 * 16
// * 45 = 5,256,000 bytes.
constexpr std::uint32_t kColumnBytes = 45;
constexpr std::uint64_t kPassBytes = static_cast<std::uint64_t>(kColumns) * kChannels * kColumnBytes;

using Driver = dpfakes::FakeDriver<CDataProcessing>;

std::vector<std::uint8_t> Pattern() {
  std::vector<std::uint8_t> v(kPassBytes);
  // Bits 24 to 31 of the product scatter the values without a random generator, so every run sees
  // the same data. The mask 0xCC (11001100) clears two of the four 2-bit dots in each byte.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24) & 0xCC;
  return v;
}

std::unique_ptr<Driver> MakeJob(int passes, int groups, bool closeNozzle) {
  platform::OverrideProgramFolder(PC_BIN_DIR);  // the built folder holds SpecialPRN/SpecialPRN.prn
  auto d = std::make_unique<Driver>();
  auto& v = d->stPocPrintParam.stVersionManagerParam;
  v.dwChannelCount = kChannels;
  d->config.channelCount = kChannels;
  d->stPocPrintParam.wHeadGroupNums = static_cast<std::uint16_t>(groups);
  d->stPocPrintParam.nCloseNozzleOption = closeNozzle ? 1 : 0;
  d->stPocPrintParam.nHardWareMemorySizeMultiple = 1;
  d->stTaskParam.nPassMode = passes;
  d->nTotalPasses = 1 << 30;
  d->nXPassCount = 1;
  d->pChannelOrder = std::make_unique<std::int32_t[]>(kChannels);
  // Sixteen channels share eight order values: channels 3 and 11 both get 3.
  for (std::uint32_t i = 0; i < kChannels; ++i) d->pChannelOrder[i] = static_cast<std::int32_t>(i % 8);
  // The data pool must exist before DPEDSetHeadCacheLen below is given its address. 64 MiB has
  // room for about twelve passes of this size.
  d->m_PassDataPool.Init(64u << 20);
  d->m_PassParamPool.Init(1u << 20);
  d->POCSetPrinterStatus(2);
  d->m_EpsonDecrypt.DPEDInitParam(32, 7200, 32);
  if (d->m_EpsonDecrypt.DPEDInit(d.get()) == 0) return nullptr;
  if (d->m_EpsonDecrypt.DPEDSetHeadCacheLen(static_cast<std::uint32_t>(kPassBytes), kColumns,
                                            &d->m_PassDataPool, kChannels, nullptr, 100000, 0, nullptr) == 0)
    return nullptr;
  return d;
}

// Takes everything the rings got, as the write and action threads would.
void Drain(Driver& d, std::vector<std::uint8_t>& sink) {
  for (CBufferPoolManager* ring : {&d.m_PassDataPool, &d.m_PassParamPool}) {
    // Both counts are running totals, so their difference is what still waits in the ring. The
    // sink only grows and is overwritten by the second ring, as its contents are not used.
    const std::uint64_t held = ring->GetWriteDataCount() - ring->GetReadDataCount();
    if (held == 0) continue;
    if (sink.size() < held) sink.resize(held);
    ring->DataRead(sink.data(), static_cast<std::uint32_t>(held));
  }
  // Counts all data read so far as printed, keeping the driver's books level with the emptied
  // ring.
  d.m_ullPrintedDataBytes = d.m_PassDataPool.GetReadDataCount();
}

void BM_Memcpy(benchmark::State& state) {
  const auto src = Pattern();
  std::vector<std::uint8_t> dst(kPassBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kPassBytes);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}

void BM_CacheCopyAndHandOver(benchmark::State& state) {
  auto d = MakeJob(1, 0, false);
  if (!d) return state.SkipWithError("no decrypt job");
  const auto pass = Pattern();
  std::vector<std::uint8_t> sink;
  __PARAMS_PASS_INFO rec;
  std::vector<std::int32_t> shift(kChannels, 0);
  // The record only points at the shifts, so the vector has to live as long as the loop uses the
  // record.
  rec.nChannelShift = shift.data();
  std::uint32_t n = 0;
  for (auto _ : state) {
    d->m_EpsonDecrypt.DPEDSetHeadCacheData(pass.data(), n++, 0, &rec);
    state.PauseTiming();
    Drain(*d, sink);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}

void BM_BoardLayout(benchmark::State& state) {
  auto d = MakeJob(1, 0, false);
  if (!d) return state.SkipWithError("no decrypt job");
  const auto pass = Pattern();
  // BlockLength is asked after MakeJob has set the cache length, and sizes the output for all the
  // columns.
  std::vector<std::uint8_t> board(d->m_EpsonDecrypt.BlockLength());
  for (auto _ : state) {
    d->m_EpsonDecrypt.DPEDProcessingWriteBoardData(pass.data(), board.data(), kColumns, 0, kColumns);
    benchmark::DoNotOptimize(board.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}

void BM_RepairOnePass(benchmark::State& state) {
  auto d = MakeJob(4, 2, true);  // the close-nozzle variant repairs every pass
  if (!d) return state.SkipWithError("no decrypt job");
  const auto pass = Pattern();
  // Fills the four slots directly, one for each pass of the 4-pass mode, so no hand-over is part
  // of this case.
  for (std::uint32_t slot = 0; slot < 4; ++slot)
    std::memcpy(d->m_EpsonDecrypt.SlotData(slot), pass.data(), kPassBytes);
  for (auto _ : state) d->m_EpsonDecrypt.DPEDProcessingEpsonDecryptData2GAnd4G1();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBytes));
}

}  // namespace

// Without UseRealTime the library bases the byte rates on CPU time.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheCopyAndHandOver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairOnePass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
