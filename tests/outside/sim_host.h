// What the tests of the board model share: a fixture that stops the process clock's own run (only
// Advance moves it), and the host's register steps as the board access layer performs them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "outside/boardsim/board.h"
#include "platform/clock.h"

namespace simtest {

// Virtual time barely moves by itself (a real second is a virtual microsecond), so a test's
// Advance(ms) is what the board sees.
class FrozenClock : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::SetScale(1e-6); }
  void TearDown() override { platform::clock::SetScale(1.0); }
  static void Advance(std::uint64_t ms) { platform::clock::Advance(ms); }
};

inline void Pulse(boardsim::Board& b, std::uint16_t reg, std::uint16_t bit) {
  const std::uint16_t v = b.Read16(reg);
  b.Write16(reg, static_cast<std::uint16_t>(v | bit));
  b.Write16(reg, static_cast<std::uint16_t>(v & ~bit));
}

inline std::uint32_t Ramp(std::uint32_t acc, std::uint32_t speed) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::sqrt(acc * 65536.0) * 50000000.0 / speed));
}

// A motor run as the main-board model loads and starts it (X pulses start 0-1-0, the others 1-0).
inline void MotorRun(boardsim::Board& b, std::uint16_t base, bool dir, std::uint32_t length,
                     std::uint16_t acc, std::uint32_t speed) {
  std::uint16_t c = b.Read16(base);
  c = static_cast<std::uint16_t>(dir ? (c | 4) : (c & ~4));
  c = static_cast<std::uint16_t>(base == boardsim::reg::kMotorX ? (c & ~1) : (c & ~2));
  b.Write16(base, c);
  b.Write16(base + 1, acc);
  b.Write32(base + 2, Ramp(acc, speed));
  b.Write32(base + 4, length);
  if (base == boardsim::reg::kMotorX) b.Write16(base, static_cast<std::uint16_t>(b.Read16(base) & ~1));
  b.Write16(base, static_cast<std::uint16_t>(b.Read16(base) | 1));
  b.Write16(base, static_cast<std::uint16_t>(b.Read16(base) & ~1));
}

// The host's sum of a block: little-endian 32-bit words over ceil(length / 4) words.
inline std::uint32_t HostSum(const std::vector<std::uint8_t>& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4 && i + k < data.size(); ++k)
      w |= static_cast<std::uint32_t>(data[i + k]) << (8 * k);
    sum += w;
  }
  return sum;
}

inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 37 + (i >> 8));
  return v;
}

}  // namespace simtest
