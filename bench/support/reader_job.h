// The reader plug-in as the reading benchmarks use it: Garnock.so of the build's program folder (with
// the built save-ink patterns), opened on a job file.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/program_folder.h"
#include "reader/garnock_virtual.h"

namespace benchsupport {

// Null when the plug-in cannot be loaded or the job cannot be opened.
inline std::unique_ptr<CGarnockVirtual> OpenJobReader(const std::filesystem::path& binDir,
                                                      const std::filesystem::path& job) {
  platform::OverrideProgramFolder(binDir);
  auto loaded = platform::LoadObject<CGarnockVirtual>("Garnock.dll", "CreateObject_GARNOCKVIRTUAL");
  if (!loaded || loaded.object->OpenPrintFile(job.c_str(), 0) != 1) return nullptr;
  return std::move(loaded.object);
}

// The one Job of the program (a type with a bool `opened`), made at its first use: opening a job reads
// a file of hundreds of megabytes, so the benchmarks share it. Null, with the benchmark skipped, when
// it could not be opened.
template <typename Job>
Job* SharedJob(benchmark::State& state) {
  static Job job;
  if (!job.opened) {
    state.SkipWithError("the reader or the job cannot be opened");
    return nullptr;
  }
  return &job;
}

// A pass read row by row through the reader: channels of rows rows each, channel c's rows starting
// offset × c lines after the pass's base; successive passes step their base by step, modulo bases.
struct PassReads {
  std::uint32_t channels, rows, lineBytes, offset, step, bases;
  bool rowOuter = false;  // row by row across the channels instead of channel by channel
  std::uint64_t Bytes() const { return std::uint64_t{channels} * rows * lineBytes; }
};

// One pass per iteration, each row into its place of a pass buffer (channel-major, as the pass
// stage lays it out).
inline void ReadPasses(benchmark::State& state, CGarnockVirtual& reader, const PassReads& r) {
  std::vector<std::uint8_t> pass(r.Bytes());
  std::uint32_t n = 0;
  for (auto _ : state) {
    const std::uint32_t base = (n++ * r.step) % r.bases;
    for (std::uint32_t a = 0; a < (r.rowOuter ? r.rows : r.channels); ++a) {
      for (std::uint32_t b = 0; b < (r.rowOuter ? r.channels : r.rows); ++b) {
        const std::uint32_t row = r.rowOuter ? a : b, c = r.rowOuter ? b : a;
        std::uint8_t* dst = pass.data() + (std::uint64_t{c} * r.rows + row) * r.lineBytes;
        if (reader.ReadColorRow(static_cast<int>(base + c * r.offset + row), dst, static_cast<int>(c)) != 1)
          return state.SkipWithError("ReadColorRow failed");
      }
    }
    benchmark::DoNotOptimize(pass.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.Bytes()));
}

}  // namespace benchsupport
