// A second process that logs: log_writer_helper <tag> <level> <count> <clock scale> [options]. It writes
// "<tag>-00000" ... through a logger of its own and ends once the sender has had time to send them.
// The program folder and IPC namespace come from the environment, as for any program started.
//
// Options, for the log server's suites:
//   --threads N      N writer threads, thread k writing "<tag><k>-00000" ...
//   --levels a,b,..  record i of thread k goes to channel levels[(i + k) % n] instead of <level>
//   --main           stands in for the main program: holds its mutex "Lumvex" for the whole run
//   --wait-server    before writing, waits until the log server its logger started is up
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log_client.h"
#include "common/log_memory.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"

namespace {

std::vector<int> ParseLevels(const char* list) {
  std::vector<int> levels;
  for (const char* p = list; *p != '\0';) {
    char* end = nullptr;
    levels.push_back(static_cast<int>(std::strtol(p, &end, 0)));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return levels;
}

// The server is up once its mutex exists and its channel opens (real time: the clock may be scaled).
bool WaitForServer() {
  for (int i = 0; i < 6000; ++i) {
    if (platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME) &&
        platform::SharedMemory::Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::Read)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s tag level count scale [--threads N] [--levels a,b] [--main] [--wait-server]\n",
                 argv[0]);
    return 2;
  }
  const std::string tag = argv[1];
  std::vector<int> levels = {std::atoi(argv[2])};
  const int count = std::atoi(argv[3]);
  platform::clock::SetScale(std::atof(argv[4]));
  int threads = 1;
  bool holdMain = false;
  bool waitServer = false;
  for (int i = 5; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--levels" && i + 1 < argc) {
      levels = ParseLevels(argv[++i]);
    } else if (a == "--main") {
      holdMain = true;
    } else if (a == "--wait-server") {
      waitServer = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (levels.empty() || threads < 1) return 2;

  // Held until the process ends, after the logger has sent everything, as the main program does.
  std::optional<platform::NamedMutex> mainProgram;
  if (holdMain) {
    mainProgram = platform::NamedMutex::Create("Lumvex");
    if (!mainProgram) return 4;
  }
  {
    CLogClient log;
    log.SetEnable(LOG_ENABLE_ALL);
    if (waitServer && !WaitForServer()) return 3;
    log.StartSender();
    auto writer = [&](int k) {
      const std::string name = threads == 1 ? tag : tag + std::to_string(k);
      for (int i = 0; i < count; ++i) {
        const int level = levels[static_cast<std::size_t>(i + k) % levels.size()];
        WriteLogF(&log, level, "%s-%05d", name.c_str(), i);
      }
    };
    std::vector<std::thread> workers;
    for (int k = 0; k < threads; ++k) workers.emplace_back(writer, k);
    for (std::thread& t : workers) t.join();
    while (log.QueuedCount() != 0) platform::clock::Sleep(10);
    platform::clock::Sleep(3000);  // the last batch is out of the queue; let it reach the channel
  }
  return 0;
}
