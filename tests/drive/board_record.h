// What the printer object did to the simulated board, read back from the board's record of host
// actions: motor runs as each block was loaded (and whether it was started), spitting switches and
// changes of the ten outputs, as short texts a test can compare in order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "outside/boardsim/board.h"

namespace corvanetest {

namespace simreg = boardsim::reg;

// The table drive bit of main register 4 (bit 15).
inline constexpr std::uint16_t kTableDriveBit = 0x8000;

struct BoardRun {
  std::uint16_t base = 0;
  bool towardMin = false;  // direction bit set
  std::uint32_t length = 0;
  std::uint16_t acc = 0;
  std::uint32_t ramp = 0;
  bool started = false;
  std::size_t at = 0;  // the record entry that loaded it, then the one that started it
};

// The ramp word the board models write for an acceleration and a speed.
inline std::uint32_t RampOf(std::uint32_t acc, std::uint32_t speed) {
  return static_cast<std::uint32_t>(std::sqrt(acc * 65536.0) * 50000000.0 / speed);
}

// Every load of the motor block at base (its length word written), in order; a later rising start
// bit marks the last load started (a start without a new load repeats the last one).
inline std::vector<BoardRun> Runs(const std::vector<boardsim::HostAction>& record, std::uint16_t base) {
  std::map<std::uint16_t, std::uint16_t> words;
  std::vector<BoardRun> runs;
  auto word32 = [&](std::uint16_t r) {
    return static_cast<std::uint32_t>(words[r]) | static_cast<std::uint32_t>(words[r + 1]) << 16;
  };
  for (std::size_t i = 0; i < record.size(); ++i) {
    const boardsim::HostAction& a = record[i];
    if (a.kind != boardsim::HostAction::Kind::kRegisterWrite || a.reg < base || a.reg >= base + 16) continue;
    const std::uint16_t old = words[a.reg];
    words[a.reg] = a.value;
    const auto current = [&] {
      return BoardRun{base,
                      (words[base] & 4) != 0,
                      word32(base + simreg::kMotorLength),
                      words[base + simreg::kMotorAccel],
                      word32(base + simreg::kMotorRamp),
                      false,
                      i};
    };
    if (a.reg == base + simreg::kMotorLength + 1) runs.push_back(current());
    if (a.reg == base && !(old & 1) && (a.value & 1)) {
      if (runs.empty() || runs.back().started) runs.push_back(current());
      runs.back().started = true;
      runs.back().at = i;
    }
  }
  return runs;
}

inline std::vector<BoardRun> StartedRuns(const std::vector<boardsim::HostAction>& record,
                                         std::uint16_t base) {
  std::vector<BoardRun> out;
  for (const BoardRun& r : Runs(record, base))
    if (r.started) out.push_back(r);
  return out;
}

// One text per spitting switch ("flash(on,period)"), started ink-stack run ("ink(dir,length)") and
// change of the outputs ("out(0x..)"), each with the index of the record entry that made it.
struct BoardEvent {
  std::size_t at;
  std::string text;
};
inline std::vector<BoardEvent> MaintenanceEvents(const std::vector<boardsim::HostAction>& record) {
  std::vector<BoardEvent> out;
  std::uint16_t headControl = 0, outputs = 0, inkControl = 0;
  std::map<std::uint16_t, std::uint16_t> ink;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const boardsim::HostAction& a = record[i];
    if (a.kind != boardsim::HostAction::Kind::kRegisterWrite) continue;
    char text[64] = {};
    if (a.reg == simreg::kHeadControl) {
      headControl = a.value;
    } else if (a.reg == 4109) {
      std::snprintf(text, sizeof text, "flash(%d,%u)", headControl & 1, a.value);
    } else if (a.reg == simreg::kOutputs) {
      if (a.value != outputs) std::snprintf(text, sizeof text, "out(0x%X)", a.value);
      outputs = a.value;
    } else if (a.reg >= simreg::kMotorInkStack && a.reg < simreg::kMotorInkStack + 16) {
      ink[a.reg] = a.value;
      if (a.reg == simreg::kMotorInkStack) {
        if (!(inkControl & 1) && (a.value & 1)) {
          const std::uint32_t length = ink[simreg::kMotorInkStack + 4] |
                                       static_cast<std::uint32_t>(ink[simreg::kMotorInkStack + 5]) << 16;
          std::snprintf(text, sizeof text, "ink(%d,%u)", (a.value >> 2) & 1, length);
        }
        inkControl = a.value;
      }
    }
    if (text[0] != 0) out.push_back({i, text});
  }
  return out;
}

// One text "label(dir,length)" per started run of the motor block at base, with the index of the
// record entry that started it (the media, scraper and Z blocks; MaintenanceEvents has the ink stack).
inline std::vector<BoardEvent> RunEvents(const std::vector<boardsim::HostAction>& record, std::uint16_t base,
                                         const char* label) {
  std::vector<BoardEvent> out;
  std::map<std::uint16_t, std::uint16_t> words;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const boardsim::HostAction& a = record[i];
    if (a.kind != boardsim::HostAction::Kind::kRegisterWrite || a.reg < base || a.reg >= base + 16) continue;
    const std::uint16_t old = words[a.reg];
    words[a.reg] = a.value;
    if (a.reg != base || (old & 1) || !(a.value & 1)) continue;
    const std::uint32_t length = words[base + simreg::kMotorLength] |
                                 static_cast<std::uint32_t>(words[base + simreg::kMotorLength + 1]) << 16;
    char text[64];
    std::snprintf(text, sizeof text, "%s(%d,%u)", label, (a.value >> 2) & 1, length);
    out.push_back({i, text});
  }
  return out;
}

// One text "label(stop)" per stop of the motor block at base (a rising stop bit), with the index of
// the record entry that made it; merged by index with RunEvents it gives a motor's runs and stops.
inline std::vector<BoardEvent> StopEvents(const std::vector<boardsim::HostAction>& record, std::uint16_t base,
                                          const char* label) {
  std::vector<BoardEvent> out;
  std::uint16_t control = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const boardsim::HostAction& a = record[i];
    if (a.kind != boardsim::HostAction::Kind::kRegisterWrite || a.reg != base + simreg::kMotorControl)
      continue;
    if (!(control & 2) && (a.value & 2)) out.push_back({i, std::string(label) + "(stop)"});
    control = a.value;
  }
  return out;
}

}  // namespace corvanetest
