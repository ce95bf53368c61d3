// The arithmetic of the board register models, kept apart from the register traffic so that it can be
// checked on its own: the motor ramp, the CRC of the motor driver's grating request, and the text of
// one row of a register dump.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace drumlin {

// The ramp word of a motor block: sqrt(acceleration × 65536) × 50000000 / speed, truncated toward zero.
// A ramp beyond 32 bits saturates at 0xFFFFFFFF, because its low 32 bits would be a much steeper ramp.
// Speed 0 has no ramp: the result is 0 and callers must not run the motor.
std::uint32_t MotorRamp(std::uint32_t accelerationDistance, std::uint32_t speed);

// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, no final xor.
std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes);

// The eleven bytes of the second grating variant's request for a grating value.
std::array<std::uint8_t, 11> GratingRequest(std::uint32_t value);
// The word the board expects in register 43: the request's CRC with its two bytes swapped.
std::uint16_t GratingRequestCheckWord(std::uint32_t value);

inline constexpr std::size_t kDumpRowWords = 16;
// One logged row of a register dump: "%04X-%04X : " with the row's first label and the next row's,
// then the sixteen words as "%04X " each. A word whose bit is set in unreadMask could not be read and
// shows as "----", so that a failed read never passes for a register value.
std::string FormatDumpRow(std::uint32_t firstLabel, std::span<const std::uint16_t, kDumpRowWords> words,
                          std::uint16_t unreadMask = 0);

}  // namespace drumlin
