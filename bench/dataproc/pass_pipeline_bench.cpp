// The pass pipeline on one core, stage by stage and in total (bench/support/pass_pipeline.h), on
// machines A and B.
// Every case reports ms_per_pass and board_GBps (the pass's board bytes over the stage's time) in CPU
// time of the pipeline's thread, so that a loaded machine does not count, and x_memcpy: the stage's
// time over memcpy of the same board bytes, measured the same way in the same run. Passes alternate
// direction and walk the X phases.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/pass_pipeline.h"

namespace {

using namespace benchsupport;  // the machines, the pipeline and its stages

void BM_Pipeline(benchmark::State& state) {
  const Machine& m = kMachines[state.range(0)];
  const auto stage = static_cast<Stage>(state.range(1));
  // One job per machine for the whole run; stages after the first need their inputs, so the
  // pipeline runs once first.
  static std::unique_ptr<Pipeline> jobs[std::size(kMachines)];
  static double memcpySeconds[std::size(kMachines)];
  static std::uint32_t pass = 0;
  auto& job = jobs[state.range(0)];
  if (!job) {
    job = std::make_unique<Pipeline>(m);
    memcpySeconds[state.range(0)] = job->MemcpySeconds();
    if (!job->Valid() || !job->Run(kTotal, pass++)) {
      state.SkipWithError("the pipeline failed");
      return;
    }
  }
  Pipeline& p = *job;
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    if (!p.Run(stage, pass++)) {
      state.SkipWithError("a stage failed");
      return;
    }
    benchmark::ClobberMemory();
    seconds += ThreadSeconds() - t0;
  }
  const double perPass = seconds / static_cast<double>(state.iterations());
  // Board bytes per second of one core's time.
  state.counters["board_GBps"] = static_cast<double>(p.BoardBytes()) / perPass / 1e9;
  state.counters["ms_per_pass"] = perPass * 1e3;
  state.counters["x_memcpy"] = perPass / memcpySeconds[state.range(0)];
  state.counters["board_MB"] = static_cast<double>(p.BoardBytes()) / 1e6;
  state.SetLabel(m.name);
}

}  // namespace

BENCHMARK(BM_Pipeline)
    ->ArgNames({"machine", "stage"})
    ->ArgsProduct({{0, 1}, {kRead, kProcess, kDirection, kLayout, kRing, kTotal}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
