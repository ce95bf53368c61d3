// The data path against the carriage: the sample flat plate (300 x 200 mm, 720 dpi, 2 bits, CMYK) of
// the program folder printed whole on the simulated board by every job thread, the action thread's
// moves lasting what the board's motor model gives them and the board command library pausing 5 ms
// of process time between chunks. Figures per job: its wall time beside the time the motions alone
// take (the board's motion record), the carriage's standstills between its runs, the action thread's
// waits for pass data after the first pass by cause (gate: the block in the pass-data ring but not on
// the board yet; ring: a ring empty, the pass not processed yet) and the write thread's lead in passes at
// each pass start after the first. Times are wall time; at a clock scale s every process-clock time is
// divided by s. range(0) is the clock scale (1: real time), range(1) the write-data mode (0: the default
// set-up, no flow control; 1: the board command library's flow control with the write-enable gate). Beside it
// in the same run: the single-thread pass pipeline of machine A, per pass.
#include <benchmark/benchmark.h>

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

#include "bench/support/bench_support.h"
#include "bench/support/connected_printer.h"
#include "bench/support/pass_pipeline.h"
#include "bench/support/sim_board.h"
#include "common/prn_header.h"
#include "drive/cli/config_chain.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kJobWallLimit = std::chrono::minutes(20);

fs::path SampleFile() { return fs::path(PC_BIN_DIR) / "samples" / "flat_plate.prn"; }

// The printer object on a simulated board whose motors take their time, over a program folder of its
// own with the default machine set-up; the start-up's homing is left out (the carriage starts at home).
class Printer {
 public:
  explicit Printer(int writeDataMode) : rig_(PC_BIN_DIR, BenchBoard()) {
    ok_ = rig_.Made() && Open(writeDataMode);
  }
  bool Ok() const { return ok_; }
  CCorvanePoc& Poc() { return rig_.Poc(); }
  boardsim::Board& Board() { return rig_.Board(); }

  struct Figures {
    double wallS = 0, firstPassS = 0;
    boardsim::MotionRecord motion;
    CCorvanePoc::DataWaits waits;
    int passes = 0;
    std::uint64_t boardBytes = 0;
  };

  // One job of the file, the scheduler's part played here (6 → 7); false when it did not start, ran
  // past the limit or ended with an error.
  bool RunJob(const fs::path& file, Figures& f) {
    CCorvanePoc& poc = Poc();
    __PRINT_TASK_INFO t;
    std::uint8_t header[prn::kLargestHeader] = {};
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    const _VUNT_Prn_Image_Info h = prn::ConvertHeader(1, header);
    std::memcpy(t.byPrnFileHeader, &h, sizeof h);
    t.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
    t.stTaskParam.nPassMode = static_cast<int>(h.dwPassNum);
    t.stTaskParam.uiSerialNumber = ++serial_;
    std::snprintf(t.stTaskParam.szPrnFilePath, sizeof t.stTaskParam.szPrnFilePath, "%s", file.c_str());
    Board().ClearMotion();
    const auto t0 = std::chrono::steady_clock::now();
    if (poc.POCPrintImage(&t) != 1) return false;
    f.firstPassS = 0;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (f.firstPassS == 0 && poc.m_bFirstPassPrinted.load() == 1)
        f.firstPassS = std::chrono::duration<double>(now - t0).count();
      const std::uint32_t s = poc.POCGetPrinterStatus();
      if (s == PRINTER_STATUS_JOB_DONE) poc.POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
      if (s == PRINTER_STATUS_READY && poc.m_bIsEndActionProcessThread.load() == 1 &&
          poc.m_bJobActive.load() == 0)
        break;
      if (now - t0 > kJobWallLimit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    f.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.motion = Board().Motion();
    f.waits = poc.JobDataWaits();
    f.passes = poc.m_nPrintedPass.load();
    f.boardBytes = poc.m_ullPrintedDataBytes.load();
    return poc.POCGetLastError() == 0;
  }

 private:
  static boardsim::BoardConfig BenchBoard() {
    boardsim::BoardConfig config = benchsupport::SimBoardConfig();
    config.motorTimeScale = 1;
    config.strictRing = true;  // a data path that overran unprinted passes fails the job
    return config;
  }
  bool Open(int writeDataMode) {
    CCorvanePoc& poc = Poc();
    if (!corvanecli::ReadConfigurationChain(poc, rig_.Folder())) return false;
    __POC_PRINT_PARAM& p = poc.stPocPrintParam;
    if (!benchsupport::ConnectPrinter(poc)) return false;
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
    // What the initialisation thread would have left: the carriage travel read from the board, no
    // reposition running.
    p.dwMaxDistanceOfXMove = static_cast<std::uint32_t>(poc.POCXOptictoMM(Board().Config().xTravelRaster));
    poc.m_bIsXRepositionOut.store(1);
    poc.m_bYRepositionExit.store(1);
    p.nWriteDataMode = writeDataMode;
    return true;
  }

  benchsupport::PrinterOnSimBoard rig_;
  bool ok_ = false;
  std::uint32_t serial_ = 200;
};

std::atomic<int> gPasses{0};  // passes of the last job, for the pipeline's same count

void BM_FlatPlateJob(benchmark::State& state) {
  if (!fs::exists(SampleFile()))
    return state.SkipWithError("no samples/flat_plate.prn in the program folder");
  const double scale = static_cast<double>(state.range(0));
  Printer printer(static_cast<int>(state.range(1)));
  if (!printer.Ok()) return state.SkipWithError("the printer object did not open on the simulated board");
  platform::clock::SetScale(scale);
  Printer::Figures sum, f;
  double idleMax = 0;
  int gate = 0, ring = 0, leadMin = 1 << 30, leadMax = 0;
  double leadMean = 0;
  for (auto _ : state) {
    if (!printer.RunJob(SampleFile(), f)) {
      platform::clock::SetScale(1.0);
      const std::string why = "the job failed with code " + std::to_string(printer.Poc().POCGetLastError());
      return state.SkipWithError(why.c_str());
    }
    state.SetIterationTime(f.wallS);
    sum.wallS += f.wallS;
    sum.firstPassS += f.firstPassS;
    sum.motion.movingMs += f.motion.movingMs;
    sum.motion.carriageRunMs += f.motion.carriageRunMs;
    sum.motion.carriageIdleMs += f.motion.carriageIdleMs;
    idleMax = std::max(idleMax, f.motion.longestCarriageIdleMs);
    sum.waits.waitMs += f.waits.waitMs;
    gate += f.waits.gateWaits;
    ring += f.waits.ringWaits;
    leadMin = std::min(leadMin, f.waits.leadMin);
    leadMax = std::max(leadMax, f.waits.leadMax);
    leadMean += f.waits.leadMean;
    sum.passes += f.passes;
    sum.boardBytes += f.boardBytes;
  }
  platform::clock::SetScale(1.0);
  const double n = static_cast<double>(state.iterations());
  const double toWall = 1e-3 / scale;  // process-clock ms to wall seconds
  gPasses.store(f.passes);
  state.counters["passes"] = sum.passes / n;
  state.counters["wall_s"] = sum.wallS / n;
  state.counters["motion_s"] = sum.motion.movingMs * toWall / n;
  state.counters["wall_over_motion"] =
      sum.motion.movingMs > 0 ? sum.wallS / (sum.motion.movingMs * toWall) : 0;
  state.counters["carriage_run_s"] = sum.motion.carriageRunMs * toWall / n;
  state.counters["carriage_idle_s"] = sum.motion.carriageIdleMs * toWall / n;
  state.counters["longest_idle_ms"] = idleMax * toWall * 1e3;
  state.counters["first_pass_s"] = sum.firstPassS / n;
  state.counters["waits_gate"] = gate / n;
  state.counters["waits_ring"] = ring / n;
  state.counters["wait_ms"] = static_cast<double>(sum.waits.waitMs) * toWall * 1e3 / n;
  state.counters["lead_min"] = leadMin;
  state.counters["lead_mean"] = leadMean / n;
  state.counters["lead_max"] = leadMax;
  state.counters["ms_per_pass"] = sum.wallS / std::max(sum.passes, 1) * 1e3;
  state.counters["board_MB_per_pass"] = static_cast<double>(sum.boardBytes) / std::max(sum.passes, 1) / 1e6;
}

// The single-thread pipeline of machine A, as many passes as the job had, on one thread in wall time.
void BM_SingleThreadPipelineA(benchmark::State& state) {
  benchsupport::Pipeline p(benchsupport::kMachines[0]);
  if (!p.Valid() || !p.Run(benchsupport::kTotal, 0)) return state.SkipWithError("the pipeline failed");
  std::uint32_t pass = 1;
  const int perJob = std::max(gPasses.load(), 1);
  double wall = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < perJob; ++i)
      if (!p.Run(benchsupport::kTotal, pass++)) return state.SkipWithError("a stage failed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    wall += s;
  }
  const double passes = static_cast<double>(perJob) * static_cast<double>(state.iterations());
  state.counters["ms_per_pass"] = wall / passes * 1e3;
  state.counters["board_MB_per_pass"] = static_cast<double>(p.BoardBytes()) / 1e6;
}

}  // namespace

// Scaled first (the figures next to the pipeline's), then real time, by hand:
// --benchmark_filter='FlatPlateJob/clock_scale:1/'.
BENCHMARK(BM_FlatPlateJob)
    ->ArgNames({"clock_scale", "write_mode"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SingleThreadPipelineA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlatPlateJob)
    ->ArgNames({"clock_scale", "write_mode"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
