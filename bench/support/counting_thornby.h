// A statistics object for the benchmarks: counts the dots of each size as the statistics plug-in does,
// with the plug-in's own counting (statistics/dot_count.h), so a bench pays for reading every block, and
// keeps nothing of the blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "statistics/dot_count.h"
#include "statistics/thornby_virtual.h"

namespace benchsupport {

class CountingThornby : public CThornbyVirtual {
 public:
  int InitStatistics(__PRINT_TASK_INFO*, int, std::uint16_t) override { return 1; }
  int StartRavelin(std::uint8_t* data, int length, int channel) override {
    const dotcount::TwoBitCounts c =
        dotcount::CountTwoBit(data, static_cast<std::size_t>(std::max(length, 0)));
    const std::uint64_t full = c.full, high = c.high, low = c.low;
    ink_[channel & 31] += static_cast<double>(full * 14 + high * 7 + low * 3) * 1e-9;
    return 1;
  }
  int StartPrintOutputStatistics(int) override { return 1; }
  int EndStatistics(int) override { return 1; }
  int DisplayStatistics() override { return 1; }

 private:
  double ink_[32] = {};
};

}  // namespace benchsupport
