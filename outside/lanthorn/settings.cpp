// Reading config/Lanthorn.ini.
#include "outside/lanthorn/settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "common/ini_file.h"
#include "platform/program_folder.h"

namespace lanthorn {

bool IsLoopbackAddress(const std::string& text) {
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<ListenSettings> ReadListenSettings(std::string& why) {
  const std::string path = platform::ProgramPath(kSettingsFile).string();
  CIniFile ini;
  ini.SetFileName(path);
  if (!ini.Load(0)) {
    why = path + " cannot be read";
    return std::nullopt;
  }
  ListenSettings s;
  s.address = ini.GetString("Lanthorn", "Address", s.address);
  if (!IsLoopbackAddress(s.address)) {
    why = "Address=" + s.address + " is not a loopback address";
    return std::nullopt;
  }
  const std::string port = ini.GetString("Lanthorn", "Port", "");
  // The order of tests matters: with one to five digits proven, std::stoi sees at most 99999 and
  // can neither throw nor overflow. A missing key reads as empty and is refused too.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
      std::stoi(port) > 65535) {
    why = "Port=" + port + " is not a port number";
    return std::nullopt;
  }
  s.port = std::stoi(port);
  return s;
}

}  // namespace lanthorn
