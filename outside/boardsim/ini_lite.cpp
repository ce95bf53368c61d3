// Line-by-line parse; the first occurrence of a key in a section wins.
#include "outside/boardsim/ini_lite.h"

namespace boardsim {
namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  // Blank text has no last character to measure to, so it returns early.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

IniText ParseIni(std::string_view text) {
  IniText out;
  // A UTF-8 byte order mark would otherwise stick to the first line and hide its '[' or ';'.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  bool inSection = false;
  std::size_t lineNo = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNo;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      if (close == std::string_view::npos) {
        out.errors.push_back("line " + std::to_string(lineNo) + ": section header without ']'");
        // Keys below a broken header are then reported, not added to the section before it.
        inSection = false;
        continue;
      }
      section = std::string(Trim(line.substr(1, close - 1)));
      // Creates the section even if no key follows; a repeated header goes on filling the existing
      // one.
      out.sections[section];
      inSection = true;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || !inSection) {
      out.errors.push_back("line " + std::to_string(lineNo) +
                           (inSection ? ": not a key=value line" : ": key outside any section"));
      continue;
    }
    // Only the first '=' splits, so "a = b=c" stores "b=c" under "a". emplace leaves a key that is
    // already there untouched.
    out.sections[section].emplace(std::string(Trim(line.substr(0, eq))),
                                  std::string(Trim(line.substr(eq + 1))));
  }
  return out;
}

}  // namespace boardsim
