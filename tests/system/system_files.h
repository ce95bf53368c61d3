// Files of a program folder as the system suites read and change them: the log files' text and one
// key of an ini file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace systemtest {

// A log file's text: every byte after the first two of each record is stored inverted.
inline std::string LogText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s(std::istreambuf_iterator<char>(in), {});
  for (char& c : s) c = static_cast<char>(~static_cast<unsigned char>(c));
  return s;
}

// Sets "key = value" in an ini file whose line for key is there.
inline void SetKey(const std::filesystem::path& ini, const std::string& key, const std::string& value) {
  std::ifstream in(ini, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {}), out;
  in.close();
  bool found = false;
  for (std::size_t at = 0, end; at < text.size(); at = end) {
    end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (line.substr(0, line.find_first_of(" =\t")) == key) {
      line = key + " = " + value + (line.ends_with("\r\n") ? "\r\n" : "\n");
      found = true;
    }
    out += line;
  }
  ASSERT_TRUE(found) << key;
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << out;
}

}  // namespace systemtest
