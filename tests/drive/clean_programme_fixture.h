// Cleaning programmes for the printer object's tests, written into a test's program folder through
// the programme file's own writer: an action by its kind and values, a programme by its five block
// sizes and actions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clean_programme_file.h"
#include "common/ini_file.h"

namespace corvanetest {

struct ActionSpec {
  std::int32_t kind = 0;
  std::int32_t sameId = 0;
  std::int32_t a = 0, b = 0, c = 0, d = 0;  // by kind: run (distance, speed, dir, acc), output (on),
                                            // flash (time, frequency, gap), wait (ms, repeats),
                                            // wait-motor (motor)
};

inline __CLEAN_PRINT_CONFIG_STRUCT MakeAction(const ActionSpec& s) {
  __CLEAN_PRINT_CONFIG_STRUCT r{};
  r.nOutput = s.kind;
  r.nSameID = s.sameId;
  if (s.kind <= CLEAN_ACTION_MOTOR_SCRAPING) {
    r.nRunDistance = s.a;
    r.nRunSpeed = s.b;
    r.nRunDir = s.c;
    r.nRunAccDistance = s.d;
  } else if (s.kind <= CLEAN_ACTION_OUTPUT_LAST) {
    r.bSwitch = s.a;
  } else if (s.kind == CLEAN_ACTION_FLASH) {
    r.nFlashTime = s.a;
    r.nMicrofrequency = s.b;
    r.nFlashGapTime = s.c;
  } else if (s.kind == CLEAN_ACTION_WAIT) {
    r.dwWaitTime = static_cast<std::uint32_t>(s.a);
    r.dwPumpInkTimes = static_cast<std::uint32_t>(s.b);
  } else if (s.kind == CLEAN_ACTION_WAIT_MOTOR_STOP) {
    r.nWaitMotorStop = s.a;
  }
  return r;
}

inline CCleanProgramme MakeProgramme(std::vector<std::int32_t> blocks,
                                     const std::vector<ActionSpec>& actions) {
  CCleanProgramme p;
  for (std::size_t i = 0; i < blocks.size() && i < kCleanStageCount; ++i) p.nStageNum[i] = blocks[i];
  for (const ActionSpec& a : actions) p.arrActions.push_back(MakeAction(a));
  return p;
}

// Adds (or replaces) programme (m, d, h) in the file rel of the folder, creating the file.
inline void WriteProgramme(const std::filesystem::path& folder, const std::string& rel, int m, int d, int h,
                           const CCleanProgramme& programme) {
  const std::filesystem::path file = folder / rel;
  std::filesystem::create_directories(file.parent_path());
  CIniFile ini;
  ini.SetFileName(file.string());
  ini.Load(0);
  WriteCleanProgramme(ini, m, d, h, programme);
  ini.Save();
}

}  // namespace corvanetest
