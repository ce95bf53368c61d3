// The log channel end to end, in records per second: the server draining a full channel (4096 lines of
// about 100 bytes over eight channels, each line opened, appended and closed as the server does) and
// the same walk into a sink that writes nothing; the client's side (CLogClient::WriteLog with its
// mutex probe, logmem::TryAppend into the channel); and the bounds: the same lines appended to one
// open file, and copied with memcpy. The drain's time per iteration is one 100 ms tick's work; the
// file-bound rows count wall time, since their cost is in the kernel.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log_client.h"
#include "common/log_memory.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/program_folder.h"
#include "tools/Sablet/log_drain.h"
#include "tools/Sablet/log_file_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = LOG_MEM_SLOT_COUNT;
constexpr std::uint32_t kChannels[] = {0x1, 0x2, 0x10, 0x20, 0x40, 0x1000, 0x2000, 0x4000};

// A program folder and an IPC namespace of the benchmark's own, so that its log files and its
// "Sablet" mutex stay away from the build's program folder and from a running server.
struct BenchFolder {
  BenchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "pc-bench-sablet-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    platform::OverrideProgramFolder(path);
    platform::SetIpcNamespace("bench-sablet-" + std::to_string(::getpid()));
  }
  ~BenchFolder() {
    if (auto f = platform::RuntimeFolder()) fs::remove_all(*f);
    platform::ClearIpcNamespace();
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};
BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

// Line i: about 100 bytes, like the print-data and register lines of the board library.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  char text[128];
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(text, sizeof text,
                  "WritePrintData: pass %5d, chunk %3d of 1441792 bytes written, ring free 0x%08X, status %d",
                  i, i % 97, 0x8000000u - static_cast<unsigned>(i) * 4096u, i % 9);
    lines.emplace_back(text);
  }
  return lines;
}

void Fill(_LOG_MEMSHARE_PARAM& mem, const std::vector<std::string>& lines) {
  for (int i = 0; i < kRecords; ++i) {
    std::memcpy(mem.szLog[i], lines[static_cast<std::size_t>(i)].c_str(),
                lines[static_cast<std::size_t>(i)].size() + 1);
    mem.nLevel[i] = static_cast<std::int32_t>(kChannels[i % std::size(kChannels)]);
  }
  mem.nCount = kRecords;
}

void BM_DrainFullChannelIntoFiles(benchmark::State& state) {
  Folder();
  CLogFileWriter writer;
  writer.SetMask(kLogServerChannelMask);
  writer.SetEnabled(1);
  const auto lines = Lines();
  auto mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  StaleLockWatch watch;
  std::int64_t drained = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(*mem, lines);
    state.ResumeTiming();
    drained +=
        DrainLogChannel(
            *mem, [&](std::uint32_t channel, std::string_view text) { writer.WriteRecord(channel, text); },
            watch, 0)
            .nRecords;
  }
  if (drained != static_cast<std::int64_t>(state.iterations()) * kRecords)
    state.SkipWithError("records lost");
  state.SetItemsProcessed(drained);
}

void BM_DrainFullChannelIntoSink(benchmark::State& state) {
  const auto lines = Lines();
  auto mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  StaleLockWatch watch;
  std::int64_t drained = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(*mem, lines);
    state.ResumeTiming();
    drained += DrainLogChannel(
                   *mem, [&](std::uint32_t, std::string_view text) { bytes += text.size(); }, watch, 0)
                   .nRecords;
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(drained);
}

void BM_ClientWriteLog(benchmark::State& state) {
  Folder();
  // The writer's probe finds a server: the mutex is held, as by a running Sablet.
  auto server = platform::NamedMutex::Create(LOG_SERVER_MUTEX_NAME);
  if (!server) {
    state.SkipWithError("cannot hold the server's mutex");
    return;
  }
  const auto lines = Lines();
  for (auto _ : state) {
    state.PauseTiming();
    auto log = std::make_unique<CLogClient>();  // a fresh queue: the sender is not running
    log->SetEnable(LOG_ENABLE_ALL);
    state.ResumeTiming();
    for (int i = 0; i < kRecords; ++i) {
      log->WriteLog(static_cast<int>(kChannels[i % std::size(kChannels)]),
                    lines[static_cast<std::size_t>(i)]);
    }
    state.PauseTiming();
    if (log->QueuedCount() != static_cast<std::size_t>(kRecords)) state.SkipWithError("records not queued");
    log.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

void BM_TryAppend(benchmark::State& state) {
  const auto lines = Lines();
  auto mem = std::make_unique<_LOG_MEMSHARE_PARAM>();
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      logmem::TryAppend(*mem, static_cast<std::int32_t>(kChannels[i % std::size(kChannels)]),
                        lines[static_cast<std::size_t>(i)]);
    }
    state.PauseTiming();
    if (mem->nCount != kRecords) state.SkipWithError("records not appended");
    mem->nCount = 0;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}

// The stored form of every line: prefix, text, every byte after the second inverted.
std::vector<std::string> StoredLines() {
  Folder();  // the writer makes Log/ in the program folder
  CLogFileWriter prefixer;
  std::vector<std::string> out;
  for (const std::string& l : Lines()) {
    std::string s = prefixer.MakeTimePrefix(l);
    for (std::size_t i = 2; i < s.size(); ++i) s[i] = static_cast<char>(~static_cast<unsigned char>(s[i]));
    out.push_back(std::move(s));
  }
  return out;
}

void BM_AppendToOneOpenFile(benchmark::State& state) {
  const auto stored = StoredLines();
  const fs::path path = Folder().path / "one-open-file.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    state.SkipWithError("cannot open the file");
    return;
  }
  std::int64_t done = 0;
  for (auto _ : state) {
    for (const std::string& s : stored)
      done += ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    state.PauseTiming();
    if (::ftruncate(fd, 0) != 0) state.SkipWithError("cannot truncate");
    state.ResumeTiming();
  }
  ::close(fd);
  state.SetItemsProcessed(done);
}

void BM_MemcpyLines(benchmark::State& state) {
  const auto stored = StoredLines();
  std::size_t total = 0;
  for (const std::string& s : stored) total += s.size();
  std::vector<char> out(total);
  for (auto _ : state) {
    char* p = out.data();
    for (const std::string& s : stored) {
      std::memcpy(p, s.data(), s.size());
      p += s.size();
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

BENCHMARK(BM_DrainFullChannelIntoFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrainFullChannelIntoSink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientWriteLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TryAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendToOneOpenFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
