// The interruptible sleep of the maintenance threads, the cleaning engine and the hand-over poller:
// short steps on the process clock, so a shutdown ends every wait within one step.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace corvane::maintenance {

inline constexpr std::uint32_t kSleepStepMs = 100;

// Sleeps ms, ending early once stop() holds; true when it slept the whole time. Each step aims at the
// deadline rather than adding up step lengths, so a loaded machine does not stretch a thread's
// once-a-second rhythm.
template <class Stop>
bool SleepUnless(std::uint32_t ms, Stop stop) {
  const std::uint64_t end = platform::clock::TickCount64() + ms;
  for (;;) {
    if (stop()) return false;
    const std::uint64_t now = platform::clock::TickCount64();
    if (now >= end) return true;
    const std::uint64_t left = end - now;
    platform::clock::Sleep(static_cast<std::uint32_t>(left < kSleepStepMs ? left : kSleepStepMs));
  }
}

}  // namespace corvane::maintenance
