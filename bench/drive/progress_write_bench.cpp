// The progress file write of power-failure recovery (config/PFRPPI.sp), which the action thread makes
// after each pass's Y advance and before its start signal, so its time is spent between two passes.
// Beside it, in the same run and the same folder: a bare write + fsync of the same bytes into one file
// (what a write without the temporary file, the rename and the folder sync would cost).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "drive/print_config_file.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

// A program folder of the benchmark's own under the temporary folder (same file system as a test's).
struct Folder {
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "pc-bench-progress-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    fs::create_directories(path / "config");
    fs::create_directories(path / "Language");
    std::ofstream(path / "Language/lgcfg.cfg") << "";
    platform::OverrideProgramFolder(path);
  }
  ~Folder() {
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void BM_ProgressFileWrite(benchmark::State& state) {
  Folder folder;
  __POC_PRINT_PARAM record;
  CPrintConfigFile cfg;
  cfg.PCFSetPrintParam(&record);
  std::string lang, name;
  int show = 0;
  if (!cfg.PCFReadMirrow(folder.path.string(), lang, name, show)) state.SkipWithError("no program folder");
  int pass = 0;
  for (auto _ : state) {
    if (!cfg.PCFWritePowerFailureRecoveryPrintingPrintInformation(++pass, 2, 0)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareWriteFsync(benchmark::State& state) {
  Folder folder;
  // The bytes the progress write leaves in its file.
  CPrintConfigFile cfg;
  __POC_PRINT_PARAM record;
  cfg.PCFSetPrintParam(&record);
  std::string lang, name;
  int show = 0;
  cfg.PCFReadMirrow(folder.path.string(), lang, name, show);
  cfg.PCFWritePowerFailureRecoveryPrintingPrintInformation(1234, 2, 0);
  std::ifstream in(folder.path / "config/PFRPPI.sp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path target = folder.path / "config/bare.sp";
  for (auto _ : state) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
      state.SkipWithError("bare write failed");
      if (fd >= 0) ::close(fd);
      break;
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_ProgressFileWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareWriteFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
