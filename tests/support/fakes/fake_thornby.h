// A statistics object for tests: records what the pass processing counts, per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "statistics/thornby_virtual.h"

namespace dpfakes {

class FakeThornby : public CThornbyVirtual {
 public:
  struct RavelinCall {
    int channel;
    int length;
    std::vector<std::uint8_t> data;  // the bytes the call was given
  };

  // Whether a job's statistics are open (InitStatistics opens, EndStatistics closes).
  std::atomic<bool> active{true};

  int InitStatistics(__PRINT_TASK_INFO* task, int dropVolumeSwitch, std::uint16_t pointMode) override;
  int StartRavelin(std::uint8_t* data, int length, int channel) override;
  int StartPrintOutputStatistics(int passCount) override;
  int EndStatistics(int completed) override;
  int DisplayStatistics() override;

  std::vector<RavelinCall> RavelinCalls() const;
  int InitCalls() const;
  int EndCalls() const;
  int LastPassCount() const;

 private:
  mutable std::mutex mutex_;  // protects every field below
  std::vector<RavelinCall> ravelin_;
  int init_ = 0;
  int end_ = 0;
  int lastPassCount_ = -1;
};

}  // namespace dpfakes
