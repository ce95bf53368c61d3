// The one process clock: every tick count, sleep and poll of the system goes through it, so that tests
// and the simulated board can run a job's long waits in a fraction of the time.
//
// The clock runs at a scale (virtual milliseconds per real millisecond, 1 by default) and can be moved
// forward at once. Sleep(ms) waits ms virtual milliseconds.
#pragma once

#include <cstdint>
#include <stop_token>

namespace platform::clock {

// Milliseconds since the process started, in virtual time; the 32-bit form wraps like a tick count and
// callers subtract ticks with unsigned arithmetic.
std::uint64_t TickCount64();
std::uint32_t TickCount();

// Waits ms virtual milliseconds (0 yields).
void Sleep(std::uint32_t ms);
// The same wait, cut short when stop is requested: false when the stop ended it (or came before).
bool Sleep(std::uint32_t ms, std::stop_token stop);

// Sets the scale; values <= 0 are ignored. Time already passed is kept.
void SetScale(double virtualPerReal);
double Scale();

// Moves virtual time forward by ms without waiting (tests: grace periods, day rules).
void Advance(std::uint64_t ms);

// Elapsed virtual milliseconds since a tick taken with TickCount(), wrap-safe.
inline std::uint32_t Since(std::uint32_t tick) { return TickCount() - tick; }

}  // namespace platform::clock
