// Scaled monotonic clock. The state is rebased whenever the scale changes, so virtual time never
// jumps backwards.
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::clock {
namespace {

using Steady = std::chrono::steady_clock;

struct State {
  std::mutex mutex;  // protects the three fields below
  Steady::time_point realBase = Steady::now();
  double virtualBaseMs = 0.0;
  double scale = 1.0;

  double NowLocked(Steady::time_point now) const {
    const double realMs = std::chrono::duration<double, std::milli>(now - realBase).count();
    return virtualBaseMs + realMs * scale;
  }
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

std::uint64_t TickCount64() {
  State& s = TheState();
  const auto now = Steady::now();
  std::lock_guard lock(s.mutex);
  return static_cast<std::uint64_t>(s.NowLocked(now));
}

std::uint32_t TickCount() { return static_cast<std::uint32_t>(TickCount64()); }

void Sleep(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  const double realMs = static_cast<double>(ms) / Scale();
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(realMs));
}

bool Sleep(std::uint32_t ms, std::stop_token stop) {
  if (ms == 0) {
    std::this_thread::yield();
    return !stop.stop_requested();
  }
  const std::uint64_t until = TickCount64() + ms;
  std::mutex mutex;  // protects nothing: the wait needs one
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The scale may change meanwhile: each round waits what is left at the scale of that moment.
  for (;;) {
    if (stop.stop_requested()) return false;
    const std::uint64_t now = TickCount64();
    if (now >= until) return true;
    const double realMs = static_cast<double>(until - now) / Scale();
    wake.wait_for(lock, stop, std::chrono::duration<double, std::milli>(realMs), [] { return false; });
  }
}

void SetScale(double virtualPerReal) {
  if (!(virtualPerReal > 0.0)) return;
  State& s = TheState();
  const auto now = Steady::now();
  std::lock_guard lock(s.mutex);
  s.virtualBaseMs = s.NowLocked(now);
  s.realBase = now;
  s.scale = virtualPerReal;
}

double Scale() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.scale;
}

void Advance(std::uint64_t ms) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.virtualBaseMs += static_cast<double>(ms);
}

}  // namespace platform::clock
