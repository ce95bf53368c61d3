// The rules of the motor primitives as pure functions: run lengths, ramps and speeds as the board
// takes them, and the direction polarities.
#pragma once

#include <cstdint>

namespace corvane::motion {

inline constexpr int kLogMotor = 0x20;  // the log channel of motor runs and stops
inline constexpr std::uint32_t kEndless = 0xFFFFFFFFu;

// Motor numbers of the primitives.
enum Motor : std::uint32_t { kMotorX = 0, kMotorY = 1, kMotorInkStack = 2, kMotorScraper = 3, kMotorZ = 4 };

// A bounded length gets 2 pulses more (the board stops 2 short); 0 stays 0 unless zeroMoves. The sum
// saturates below the endless value, so a bounded run never becomes endless or wraps to nothing.
inline std::uint32_t RunLength(std::uint32_t length, bool zeroMoves) {
  if (length == kEndless || (length == 0 && !zeroMoves)) return length;
  return length >= kEndless - 2 ? kEndless - 1 : length + 2;
}

// Pulses as the board's 16-bit ramp word takes them: truncated, saturating at 0 and 65535.
inline std::uint16_t Ramp16(double pulses) {
  if (!(pulses > 0)) return 0;
  if (pulses >= 65535.0) return 65535;
  return static_cast<std::uint16_t>(pulses);
}

// A speed in pulses per second, truncated into 32 bits (NaN and negatives 0).
inline std::uint32_t Speed32(double pulses) {
  if (!(pulses > 0)) return 0;
  if (pulses >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(pulses);
}

inline bool InRange(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; }

// Z polarity 1 and 4 swap the board's direction and negate the position read back.
inline bool ZPolarityInverts(std::int32_t polarity) { return polarity == 1 || polarity == 4; }
inline std::uint32_t Flip(std::uint32_t direction, bool invert) {
  return invert ? (direction == 0 ? 1u : 0u) : direction;
}

}  // namespace corvane::motion
