// A statistics object for the benchmarks: counts the dots of each size as the statistics plug-in does,
// so a bench pays for reading every block (with the machine's popcount instruction: the library call
// would dominate the figures), and keeps nothing of the blocks.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "statistics/thornby_virtual.h"

namespace benchsupport {

class CountingThornby : public CThornbyVirtual {
 public:
  int InitStatistics(__PRINT_TASK_INFO*, int, std::uint16_t) override { return 1; }
  __attribute__((target("popcnt"))) int StartRavelin(std::uint8_t* data, int length, int channel) override {
    std::uint64_t full = 0, high = 0, low = 0;
    int i = 0;
    for (; i + 8 <= length; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      const std::uint64_t lo = w & 0x5555555555555555ull, hi = (w >> 1) & 0x5555555555555555ull;
      full += static_cast<std::uint64_t>(std::popcount(lo & hi));
      high += static_cast<std::uint64_t>(std::popcount(hi));
      low += static_cast<std::uint64_t>(std::popcount(lo));
    }
    for (; i < length; ++i) {
      const unsigned b = data[i];
      full += static_cast<std::uint64_t>(std::popcount(b & (b >> 1) & 0x55u));
      high += static_cast<std::uint64_t>(std::popcount((b >> 1) & 0x55u));
      low += static_cast<std::uint64_t>(std::popcount(b & 0x55u));
    }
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
