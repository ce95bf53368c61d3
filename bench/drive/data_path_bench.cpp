// A job's whole data path on its three threads: a 1.6 m print file at 720 dpi, 2 bits, generated once,
// through the real reader, the read, process and write threads, Drumlin.so, Kestrin.so and
// Kestrin_3_0.so into the simulated board (auto-consume on, 2 m of X travel), on the
// default machine set-up (16 slots of 180 nozzles, 360 rows). The action side is a consumer of the
// record ring that keeps the action thread's books. Beside it, in the same run: the single-thread
// pipeline of machine A (pass_pipeline.h) over the same number of passes, and memcpy of one pass's
// board bytes. Figures: wall time per pass, board GB/s (and as a multiple of USB 3.0's 360 MB/s),
// the steady GB/s from the first pass on the board to the last, the time to the first pass on the
// board, the CPU time of all threads per pass, and each thread's busy share of the wall time (the
// process thread's block writer apart). A first job runs unmeasured.
// range(0) of the job is the clock scale: 1000 makes the fixed pauses (5 ms between chunks, 50 ms
// after each transfer) one minimal sleep each; 1 runs them at real speed.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/connected_printer.h"
#include "bench/support/pass_pipeline.h"
#include "bench/support/sim_board.h"
#include "common/prn_header.h"
#include "drive/cli/config_chain.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "outside/boardsim/board.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPixels = 45354;  // 1.6 m at 720 dpi
constexpr std::uint32_t kLines = 1800;
constexpr std::size_t kBoardRing = std::size_t{128} << 20;
// The board's USB 3.0 link carries at most this much: the physical bound the data path must keep ahead of.
constexpr double kUsb3BytesPerSecond = 360e6;

// The print file in the benchmark folder of the build, written once and kept.
fs::path PrintFile(std::uint32_t colours) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = h.dwYDpi = 720;
  h.dwWidth = kPixels;
  h.dwHeight = kLines;
  h.dwColorNum = colours;
  h.dwBitsPerPixel = 2;
  h.dwBytesPerLine = (kPixels * 2 + 31) / 32 * 4;
  h.dwPassNum = 4;
  return benchsupport::JobFile(h, fs::path(PC_BENCH_DIR) / "data-path-job.prn");
}

// The printer object on the simulated board, over a program folder of its own with the default
// machine set-up.
class Printer {
 public:
  Printer() : rig_(PC_BIN_DIR, BenchBoard()) { ok_ = rig_.Made() && Open(); }
  bool Ok() const { return ok_; }
  CCorvanePoc& Poc() { return rig_.Poc(); }

  // One job of the file, to its end; false when it did not start or ended with an error.
  bool RunJob(const fs::path& file) {
    CCorvanePoc& poc = Poc();
    __PRINT_TASK_INFO t;
    _VUNT_Prn_Image_Info h{};
    std::ifstream in(file, std::ios::binary);
    std::uint8_t header[64];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    h = prn::ConvertHeader(1, header);
    std::memcpy(t.byPrnFileHeader, &h, sizeof h);
    t.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
    t.stTaskParam.nPassMode = 4;
    t.stTaskParam.uiSerialNumber = ++serial_;
    std::snprintf(t.stTaskParam.szPrnFilePath, sizeof t.stTaskParam.szPrnFilePath, "%s", file.c_str());
    boardBytes_ = 0;
    steadyBytes_ = 0;
    firstPrinted_ = lastPrinted_ = 0;
    started_ = NowNs();
    poc.m_StubTrace.Script("DoThreadNormalPrintActionProcess", {0, {}, [this] { Consume(); }});
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
    if (poc.POCPrintImage(&t) != 1) return false;
    while (poc.m_bIsEndReadDataProcessThread.load() != 1 || poc.m_bIsEndDataProcessThread.load() != 1 ||
           poc.m_bIsEndWriteDataThread.load() != 1 || poc.m_bIsEndActionProcessThread.load() != 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return poc.POCGetLastError() == 0;
  }
  std::uint64_t BoardBytes() const { return boardBytes_.load(); }
  // The board bytes of the passes after the first and the seconds from the first pass on the board to
  // the last: the rate the data path keeps once it runs, without the job's start and fill.
  std::uint64_t SteadyBytes() const { return steadyBytes_.load(); }
  double SteadySeconds() const {
    return static_cast<double>(lastPrinted_.load() - firstPrinted_.load()) * 1e-9;
  }
  // From the job start to the first pass on the board: the start and the fill of the three threads.
  double FirstPassSeconds() const { return static_cast<double>(firstPrinted_.load() - started_) * 1e-9; }

 private:
  static boardsim::BoardConfig BenchBoard() {
    boardsim::BoardConfig config = benchsupport::SimBoardConfig();
    config.autoConsume = true;
    config.motorTimeScale = 0;
    config.xTravelRaster = 80 * 720;  // 2 m of carriage travel: room for 1.6 m and its margins
    return config;
  }
  static std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool Open() {
    CCorvanePoc& poc = Poc();
    __POC_PRINT_PARAM& p = poc.stPocPrintParam;
    if (!corvanecli::ReadConfigurationChain(poc, rig_.Folder())) return false;
    if (!benchsupport::ConnectPrinter(poc)) return false;
    // The carriage travel the initialisation thread reads from the board, in mm.
    p.dwMaxDistanceOfXMove = static_cast<std::uint32_t>(poc.POCXOptictoMM(rig_.Board().Config().xTravelRaster));
    p.nJumpWhitePrintMode = p.nFirstJumpWhiteMode = 0;
    p.nPowerFailureRecoveryPrintingMode = 0;
    p.bEdgeEclosionPrintEnable = 0;
    return true;
  }

  // The action thread's books: each printed pass waited for on the board, then counted.
  void Consume() {
    CCorvanePoc& poc = Poc();
    std::vector<std::int32_t> shifts(poc.stPocPrintParam.stVersionManagerParam.dwChannelCount + 1);
    for (;;) {
      __PARAMS_PASS_INFO r;
      r.nChannelShift = shifts.data();
      if (poc.POCReadPassParamBlock(&r, &poc.m_bIsEndDataProcessThread) != corvane::job::RingRead::kRead)
        return;
      if (r.nCommand == COMMAND_PRINT) {
        // The action thread's wait tests every 20 ms, at the fast clock every 20 us: a cost of the
        // clock, not of the data path, so the consumer first waits in coarser steps of its own.
        const auto written = [&] {
          const int w = poc.m_nPassesWritten.load(), p = poc.m_nPrintedPass.load();
          return w > p || (w == p && r.nSubBlock < poc.m_nSubBlockWritten.load());
        };
        while (!written() && poc.m_bIsEndWriteDataThread.load() != 1)
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (poc.POCWaitWriteDataToBoard(0, static_cast<std::uint32_t>(r.nSubBlock)) == 0) return;
        poc.m_nPrintedPass.store(r.nPassIndex);
        poc.m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(r.nDataLength) + 16);
        poc.m_bFirstPassPrinted.store(1);
        boardBytes_.fetch_add(static_cast<std::uint64_t>(r.nDataLength));
        const std::int64_t now = NowNs();
        if (firstPrinted_.load() == 0)
          firstPrinted_.store(now);
        else
          steadyBytes_.fetch_add(static_cast<std::uint64_t>(r.nDataLength));
        lastPrinted_.store(now);
      } else if (r.nCommand == COMMAND_SMALL_JUMPWHITE) {
        poc.m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(r.nDataLength));
      } else if (r.nCommand == COMMAND_END) {
        return;
      }
    }
  }

  benchsupport::PrinterOnSimBoard rig_;
  bool ok_ = false;
  std::uint32_t serial_ = 100;
  // Written by the consumer, read after the job.
  std::atomic<std::uint64_t> boardBytes_{0}, steadyBytes_{0};
  std::atomic<std::int64_t> firstPrinted_{0}, lastPrinted_{0};  // steady-clock ns
  std::int64_t started_ = 0;
};

// CPU seconds of the whole process, every thread.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Passes and board bytes of the last job, for the single-thread pipeline's same measure.
std::atomic<int> gPasses{0};
std::atomic<std::uint64_t> gBlockBytes{0};

void BM_DataPath(benchmark::State& state) {
  Printer printer;
  if (!printer.Ok()) return state.SkipWithError("the printer object did not open on the simulated board");
  const fs::path file = PrintFile(printer.Poc().stPocPrintParam.wColorNumber);
  platform::clock::SetScale(static_cast<double>(state.range(0)));
  // One job first, unmeasured, as the single-thread pipeline runs a pass first: the process's first
  // job also takes its memory from the system.
  if (!printer.RunJob(file)) {
    platform::clock::SetScale(1.0);
    return state.SkipWithError("the warm-up job failed");
  }
  double wall = 0, read = 0, process = 0, writer = 0, write = 0, steady = 0, first = 0, cpu = 0;
  std::uint64_t steadyBytes = 0;
  std::uint64_t bytes = 0;
  int passes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    if (!printer.RunJob(file)) {
      platform::clock::SetScale(1.0);
      const std::string why = "the job failed with code " + std::to_string(printer.Poc().POCGetLastError());
      return state.SkipWithError(why.c_str());
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    cpu += ProcessSeconds() - c0;
    CCorvanePoc& poc = printer.Poc();
    wall += s;
    read += static_cast<double>(poc.m_qwReadBusyUs.load()) * 1e-6;
    process += static_cast<double>(poc.m_qwProcessBusyUs.load()) * 1e-6;
    writer += static_cast<double>(poc.m_qwProcessWriterBusyUs.load()) * 1e-6;
    write += static_cast<double>(poc.m_qwWriteBusyUs.load()) * 1e-6;
    passes += poc.m_nPassesWritten.load();
    bytes += printer.BoardBytes();
    steady += printer.SteadySeconds();
    first += printer.FirstPassSeconds();
    steadyBytes += printer.SteadyBytes();
  }
  platform::clock::SetScale(1.0);
  if (passes == 0) return;
  gPasses.store(passes / static_cast<int>(state.iterations()));
  gBlockBytes.store(bytes / static_cast<std::uint64_t>(passes));
  state.counters["ms_per_pass"] = wall / passes * 1e3;
  state.counters["board_GBps"] = static_cast<double>(bytes) / wall / 1e9;
  if (steady > 0) state.counters["steady_GBps"] = static_cast<double>(steadyBytes) / steady / 1e9;
  state.counters["x_usb3"] = static_cast<double>(bytes) / wall / kUsb3BytesPerSecond;
  state.counters["cpu_ms_per_pass"] = cpu / passes * 1e3;
  state.counters["first_pass_ms"] = first / static_cast<double>(state.iterations()) * 1e3;
  state.counters["read_busy"] = read / wall;
  state.counters["process_busy"] = process / wall;
  state.counters["block_writer_busy"] = writer / wall;
  state.counters["write_busy"] = write / wall;
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  state.counters["board_MB_per_pass"] = static_cast<double>(bytes) / passes / 1e6;
}

// The single-thread pipeline of machine A, pass after pass on one thread, in wall time.
void BM_SingleThreadPipelineA(benchmark::State& state) {
  benchsupport::Pipeline p(benchsupport::kMachines[0]);
  if (!p.Valid() || !p.Run(benchsupport::kTotal, 0)) return state.SkipWithError("the pipeline failed");
  std::uint32_t pass = 1;
  const int perJob = std::max(gPasses.load(), 1);
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    for (int i = 0; i < perJob; ++i)
      if (!p.Run(benchsupport::kTotal, pass++)) return state.SkipWithError("a stage failed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    wall += s;
    cpu += ProcessSeconds() - c0;
  }
  const double passes = static_cast<double>(perJob) * static_cast<double>(state.iterations());
  state.counters["ms_per_pass"] = wall / passes * 1e3;
  state.counters["cpu_ms_per_pass"] = cpu / passes * 1e3;
  state.counters["board_GBps"] = static_cast<double>(p.BoardBytes()) * passes / wall / 1e9;
  state.counters["x_usb3"] = static_cast<double>(p.BoardBytes()) * passes / wall / kUsb3BytesPerSecond;
  state.counters["board_MB_per_pass"] = static_cast<double>(p.BoardBytes()) / 1e6;
}

// memcpy of one pass's board bytes into a board-sized ring.
void BM_MemcpyPassBlock(benchmark::State& state) {
  const std::uint64_t block = std::max<std::uint64_t>(gBlockBytes.load(), 1 << 20);
  benchsupport::MemcpyIntoRing(state, benchsupport::PatternBlock(static_cast<std::size_t>(block)),
                               kBoardRing);
  state.counters["board_GBps"] =
      benchmark::Counter(static_cast<double>(block) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

}  // namespace

BENCHMARK(BM_DataPath)
    ->ArgName("clock_scale")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_DataPath)
    ->ArgName("clock_scale")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SingleThreadPipelineA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemcpyPassBlock)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
