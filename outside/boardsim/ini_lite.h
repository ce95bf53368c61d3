// A very small reader of ini-form text for the simulator's own selector file: [section] headers and
// key=value lines, ";" or "#" comments. Names are compared exactly. Kept local on purpose so that the
// simulator does not depend on the system's configuration classes; it can give way to them later.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

struct IniText {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::vector<std::string> errors;  // "line N: ..." for lines that are neither header, key nor comment
};

IniText ParseIni(std::string_view text);

}  // namespace boardsim
