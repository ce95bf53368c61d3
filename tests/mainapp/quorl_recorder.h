// A settings plug-in that records every call it gets, for the suites that drive the settings view and
// its binding: the plug-in QuorlEPRecorder.so (quorl_recorder_plugin.cpp) exports the system's factory
// CreateObject_INTERFACE_RESOURCES and, for the test, its state. InstallRecorder puts it into a test's
// program folder and names it in config/QuorlInterface.ini, so that the real binding loads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/quorl_ep_base_virtual.h"

struct QuorlRecorderState {
  // "<plug-in slot> <operation>(<arguments>)", in call order; "0 ~" when the object is deleted.
  std::vector<std::string> calls;
  HostCallback callback = nullptr;
  void* context = nullptr;
  int calibrationChanged = 0;  // TakeCalibrationChanged returns it once
  int answer = 7;              // what every slot with a result returns, so a forward's result shows
  int objects = 0;             // objects alive
  std::vector<std::string> Calls(int slot) const {
    std::vector<std::string> out;
    const std::string prefix = std::to_string(slot) + " ";
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

extern "C" {
typedef QuorlRecorderState* (*PFN_QuorlRecorderState)();
}
inline constexpr const char* kQuorlRecorderState = "GetQuorlRecorderState";

namespace quorltest {

// How the recorder writes its arguments.
inline std::string Ptr(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }
inline std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

#ifdef PC_QUORL_RECORDER
// Links the recorder into the program folder as QuorlEPRecorder.so and names it as the settings plug-in.
inline void InstallRecorder(const std::filesystem::path& programFolder) {
  std::error_code ec;
  std::filesystem::create_directories(programFolder / "config", ec);
  std::filesystem::remove(programFolder / "QuorlEPRecorder.so", ec);
  std::filesystem::create_symlink(PC_QUORL_RECORDER, programFolder / "QuorlEPRecorder.so", ec);
  std::FILE* f = std::fopen((programFolder / "config" / "QuorlInterface.ini").c_str(), "w");
  if (f != nullptr) {
    std::fputs("[QuorlInterface]\nPlugin=QuorlEPRecorder\n", f);
    std::fclose(f);
  }
}
#endif

}  // namespace quorltest
