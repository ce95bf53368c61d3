// A run of one motor block (16 words from its base: control, acceleration distance, ramp, length,
// state, pulses run, raster, position), the way each motor of the boards is loaded and started.
#pragma once

#include <cstdint>

#include "outside/kestrin/kestrin_interface.h"

namespace drumlin {

// Word offsets inside a motor block.
inline constexpr std::uint32_t kMotorControl = 0;
inline constexpr std::uint32_t kMotorAcceleration = 1;
inline constexpr std::uint32_t kMotorRampWord = 2;
inline constexpr std::uint32_t kMotorLength = 4;
inline constexpr std::uint32_t kMotorState = 6;
inline constexpr std::uint32_t kMotorPulsesRun = 7;
inline constexpr std::uint32_t kMotorRaster = 9;
inline constexpr std::uint32_t kMotorPosition = 11;

// Control bits.
inline constexpr std::uint16_t kMotorStart = 1 << 0;
inline constexpr std::uint16_t kMotorStop = 1 << 1;
inline constexpr std::uint16_t kMotorDirection = 1 << 2;
inline constexpr std::uint16_t kMotorStop2 = 1 << 3;
inline constexpr std::uint16_t kMotorFromXRaster = 1 << 4;

// How a motor is loaded (which control bit the load clears) and started.
enum class MotorStyle {
  kX,         // load clears start; start 0, 1, 0
  kPlain,     // Y, ink stack, main-board Z: load clears stop; start 1, 0
  kScraping,  // load clears stop; start clears a start bit left set, then 1, 0
  kHeadZ,     // load only sets or clears the direction; start 1, 0
};

// Loads the block at base and, unless prepareOnly, starts it. Returns 0 without touching the block for
// speed 0 (there is no ramp for it). Every step must succeed: a failed load never starts the motor.
int RunMotorBlock(CKestrinInfaceVirtual* transport, std::uint32_t base, MotorStyle style,
                  std::uint32_t direction, std::uint32_t length, std::uint16_t accelerationDistance,
                  std::uint32_t speed, bool prepareOnly);

}  // namespace drumlin
