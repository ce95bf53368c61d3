// The arithmetic of the board register models.
#include "board/drumlin/models/board_formulas.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace drumlin {

// Pure calculations that turn motion and grating values into register words and dump rows into
// text, without any board access. The grating check word is layered: GratingRequest lays out the
// bytes, Crc16Modbus runs over them, and GratingRequestCheckWord swaps the result. Nothing here
// keeps state, so the order of calls does not matter.
std::uint32_t MotorRamp(std::uint32_t accelerationDistance, std::uint32_t speed) {
  if (speed == 0) return 0;
  const double ramp = std::sqrt(static_cast<double>(accelerationDistance) * 65536.0) * 50000000.0 /
                      static_cast<double>(speed);
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  // The test precedes the cast because converting a double beyond the integer's range is
  // undefined. Acceleration 1 and speed 1 give 256 × 50000000 = 12800000000, which saturates.
  if (ramp >= kMax) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(ramp);
}

std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::array<std::uint8_t, 11> GratingRequest(std::uint32_t value) {
  // For 0x12345678 the request ends in 56 78 12 34.
  const auto byte = [value](int n) { return static_cast<std::uint8_t>(value >> (8 * n)); };
  // The driver takes the value as two big-endian halves, low half first.
  return {0x01, 0x10, 0x30, 0x16, 0x00, 0x02, 0x04, byte(1), byte(0), byte(3), byte(2)};
}

std::uint16_t GratingRequestCheckWord(std::uint32_t value) {
  const auto request = GratingRequest(value);
  const std::uint16_t crc = Crc16Modbus(request);
  return static_cast<std::uint16_t>((crc << 8) | (crc >> 8));
}

std::string FormatDumpRow(std::uint32_t firstLabel, std::span<const std::uint16_t, kDumpRowWords> words,
                          std::uint16_t unreadMask) {
  // The label takes 12 characters and the words 80, so 92 plus the terminator fit into 97; masking
  // the labels to 16 bits keeps them at four digits.
  char text[16 + kDumpRowWords * 5 + 1];
  int at = std::snprintf(text, sizeof text, "%04X-%04X : ", static_cast<unsigned>(firstLabel & 0xFFFF),
                         static_cast<unsigned>((firstLabel + kDumpRowWords) & 0xFFFF));
  for (std::size_t i = 0; i < kDumpRowWords; ++i) {
    const std::size_t room = sizeof text - static_cast<std::size_t>(at);
    at += (unreadMask >> i) & 1 ? std::snprintf(text + at, room, "---- ")
                                : std::snprintf(text + at, room, "%04X ", static_cast<unsigned>(words[i]));
  }
  return std::string(text, static_cast<std::size_t>(at));
}

}  // namespace drumlin
