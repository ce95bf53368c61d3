// The once-a-second decisions of the idle-time maintenance threads as pure functions over small state
// structs: when idle spitting is due, when the idle pumps go on and off, when the white-ink mixing
// pump switches, and when the head protection acts. The threads (idle_threads.cpp) read the printer,
// call these and act; the tables of tests/drive drive them second by second.
#pragma once

#include <cstdint>

namespace corvane::idle {

// ----- Idle spitting.
// Off below 0.001 h or without bFreeCleanEnale.
bool FreeTimeFlashEnabled(double dbFreeTimeFlash, std::int32_t bFreeCleanEnale);
// Seconds of ready status before it acts: 36 below 0.01 h, else the hours in whole seconds.
std::uint32_t FreeTimeFlashDueSeconds(double dbFreeTimeFlash);
struct FreeTimeFlashState {
  std::uint32_t seconds = 0;
};
// One second: true when the spitting (or the idle programme) is due now. The count restarts outside
// status 1 and, in spitting mode, while the heads already spit.
bool FreeTimeFlashSecond(FreeTimeFlashState& s, bool bReady, bool bSpittingMode, bool bAlreadySpitting,
                         std::uint32_t dwDueSeconds);

// ----- Idle ink pumping.
// The idle time before pumping, at least 10 s.
std::uint32_t PumpIntervalMs(std::uint32_t dwFreeTimePumpInk);
struct PumpInputs {
  bool bFlashSwitch = false;       // bflashSwitch
  bool bInkStackCovers = false;    // m_bInkStackProtect with nInkStackType 1
  bool bMoisturising = false;      // m_nMoisturizerMode with bNozzleMoisturizerCtrlShowEnable 1
  std::uint32_t status = 0;        // the printer status
  bool bHeadProtected = false;     // m_bHeadProtected with nFreeTimeProtectHead > 0
  std::uint32_t dwPumpTimeMs = 0;  // dwFreePumpInkTime
  std::uint32_t dwIntervalMs = 0;  // PumpIntervalMs
};
struct PumpState {
  std::uint32_t seconds = 0;
  bool pumping = false;
};
enum class PumpAction { kNone, kOn, kOff };
PumpAction PumpSecond(PumpState& s, const PumpInputs& in);

// ----- White-ink mixing: W seconds on (plus the second it starts in), P seconds off.
struct MixState {
  std::int32_t off = 0;  // start with off = P, so the pump starts in the first second
  std::int32_t on = 0;
  bool running = false;
};
MixState MixStart(std::int32_t nIntervalSeconds);
enum class MixAction { kNone, kOn, kOff };
MixAction MixSecond(MixState& s, std::int32_t nWorkSeconds, std::int32_t nIntervalSeconds);

// ----- Head protection.
// The ready time before it acts, at least 10 s.
std::uint32_t ProtectLimitMs(std::int32_t nFreeTimeProtectHead);
struct ProtectState {
  bool armed = true;
  std::uint32_t t0 = 0;
};
// One second at tick now: true when the protection acts now (the caller then sets *pbHeadProtected
// and calls ProtectActed). Clears *pbStatusChanged and *pbHeadProtected as the timing restarts.
bool ProtectSecond(ProtectState& s, std::uint32_t now, std::uint32_t status, bool* pbStatusChanged,
                   bool* pbHeadProtected, std::uint32_t dwLimitMs);
inline void ProtectActed(ProtectState& s, std::uint32_t now) { s.t0 = now; }

// ----- Spitting before print: only with the carriage strictly within 1 mm of the spitting position.
bool AtFlashPosition(double dbCarriageMM, std::uint32_t uiFlashPoPosition);

}  // namespace corvane::idle
