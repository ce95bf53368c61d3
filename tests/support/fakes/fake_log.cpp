// The recording logger.
#include "fakes/fake_log.h"

namespace dpfakes {

// Keeps each line with its level under one mutex, a null text as an empty line, so threads may log
// while a test reads.
void FakeLog::WriteLog(int level, const char* text) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(level, text ? text : "");
}

std::vector<std::pair<int, std::string>> FakeLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// A line counts once however often it holds the text.
int FakeLog::Count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [level, line] : lines_)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace dpfakes
