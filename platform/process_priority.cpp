// setpriority behind the process priority (process_priority.h).
#include "platform/process_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/last_error.h"

namespace platform {

namespace {
// Sets the nice value on the calling thread first, whose refusal decides the result, then walks
// /proc/self/task for the remaining threads, where failures are ignored.
constexpr int kHighNice = -10;
}  // namespace

bool SetProcessPriority(ProcessPriority priority) {
  const int nice = priority == ProcessPriority::kHigh ? kHighNice : 0;
  // On Linux PRIO_PROCESS with a thread id changes just that thread, hence the walk below.
  const auto self = static_cast<id_t>(::syscall(SYS_gettid));
  if (::setpriority(PRIO_PROCESS, self, nice) != 0) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  // The others: a thread that ends meanwhile is simply gone.
  std::error_code ec;
  // With ec passed, a folder that cannot be opened gives an empty walk instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const unsigned long tid = std::strtoul(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '\0' || tid == self) continue;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
  }
  return true;
}

}  // namespace platform
