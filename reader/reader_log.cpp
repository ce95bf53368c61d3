// Once-per-reason stderr lines of the reader.
#include "reader/reader_log.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace garnock {

namespace {
std::mutex gLogMutex;  // protects gReasonsSaid and the order of the stderr lines
std::set<std::string> gReasonsSaid;
}  // namespace

void LogOnce(std::string_view reason, std::string_view detail) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (!gReasonsSaid.emplace(reason).second) return;
  if (detail.empty()) {
    std::fprintf(stderr, "Garnock: %.*s\n", static_cast<int>(reason.size()), reason.data());
  } else {
    std::fprintf(stderr, "Garnock: %.*s: %.*s\n", static_cast<int>(reason.size()), reason.data(),
                 static_cast<int>(detail.size()), detail.data());
  }
}

}  // namespace garnock
