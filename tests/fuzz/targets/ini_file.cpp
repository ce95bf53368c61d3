// ini_file: any bytes as an ini file through CIniFile: every value read before a save reads the same
// after it, a value written reads back as written, and the decoded lines are UTF-8.
#include "common/ini_file.h"

#include <string>
#include <utility>
#include <vector>

#include "common/locale_free.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

namespace {

// The (section, key) pairs of the lines as CIniFile sees them: the first of each within its section.
std::vector<std::pair<std::string, std::string>> Keys(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::string section;
  bool inSection = false;
  for (const std::string& line : lines) {
    const std::string_view t = localefree::TrimLeft(line);
    if (t.empty() || t.front() == ';') continue;
    if (t.front() == '[') {
      const std::size_t close = t.find(']');
      inSection = close != std::string_view::npos;
      if (inSection) section = std::string(localefree::Trim(t.substr(1, close - 1)));
      continue;
    }
    const std::size_t eq = t.find('=');
    if (!inSection || eq == std::string_view::npos) continue;
    keys.emplace_back(section, std::string(localefree::Trim(t.substr(0, eq))));
    if (keys.size() >= 64) break;
  }
  return keys;
}

}  // namespace

PC_FUZZ_TARGET(ini_file) {
  pcfuzz::Input in(data, size);
  const std::string_view written = in.Block(64);
  const auto path = pcfuzz::PutFile("config\\fuzz.ini", in.Rest());
  CIniFile ini;
  ini.SetFileName(path.string());
  FUZZ_CHECK(ini.Load(0) != 0);
  for (const std::string& line : ini.Lines()) FUZZ_CHECK(textcodec::IsValidUtf8(line));
  const auto keys = Keys(ini.Lines());
  std::vector<std::string> before;
  for (const auto& [s, k] : keys) before.push_back(ini.GetString(s, k, "\x01"));
  const std::string value = std::string(localefree::Trim(textcodec::DecodeText(written)));
  ini.WriteString("FuzzSection", "FuzzKey", value);
  FUZZ_CHECK(ini.Save() != 0);

  CIniFile again;
  again.SetFileName(path.string());
  FUZZ_CHECK(again.Load(0) != 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].first == "FuzzSection" && keys[i].second == "FuzzKey") continue;
    FUZZ_CHECK(again.GetString(keys[i].first, keys[i].second, "\x01") == before[i]);
  }
  std::string expected = value;
  for (char& ch : expected) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  expected = std::string(localefree::Trim(expected));
  FUZZ_CHECK(again.GetString("FuzzSection", "FuzzKey", "\x01") == expected);
  return 0;
}
