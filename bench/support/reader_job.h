// The reader plug-in as the reading benchmarks use it: Garnock.so of the build's program folder (with
// the built save-ink patterns), opened on a job file.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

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

}  // namespace benchsupport
