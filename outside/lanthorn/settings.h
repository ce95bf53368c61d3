// Where the receiver listens: config/Lanthorn.ini of the program folder, read by the receiver and by
// its sender as the default destination.
//
//   [Lanthorn]
//   Address=127.0.0.1   ; a loopback address (127.x.x.x or ::1); others are refused
//   Port=9110           ; 1..65535, or 0 for any free port (tests)
//
// Without the file, or with a value it refuses, the receiver does not listen.
#pragma once

#include <optional>
#include <string>

namespace lanthorn {

inline constexpr const char* kSettingsFile = "config\\Lanthorn.ini";

struct ListenSettings {
  std::string address = "127.0.0.1";
  int port = 0;
};

// The settings, or nullopt with the reason in why.
std::optional<ListenSettings> ReadListenSettings(std::string& why);

// Whether text is a numeric loopback address.
bool IsLoopbackAddress(const std::string& text);

}  // namespace lanthorn
