// A logger for tests of the pass-data library: keeps every line it is given.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataproc/halbeck_log.h"

namespace dpfakes {

class FakeLog : public dataproc::LogSink {
 public:
  void WriteLog(int level, const char* text) override;

  std::vector<std::pair<int, std::string>> Lines() const;
  // Lines that contain the text.
  int Count(std::string_view text) const;

 private:
  mutable std::mutex mutex_;  // protects lines_
  std::vector<std::pair<int, std::string>> lines_;
};

}  // namespace dpfakes
