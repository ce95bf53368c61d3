// The passes a simulated board ended, as its pass log (PassLog=1, or BoardConfig::passLog) holds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct FiredPass {
  std::uint32_t address = 0, length = 0, columns = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const FiredPass&) const = default;
};

inline std::vector<FiredPass> ReadPassLog(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<FiredPass> passes;
  FiredPass p;
  while (in.read(reinterpret_cast<char*>(&p.address), 4) && in.read(reinterpret_cast<char*>(&p.length), 4) &&
         in.read(reinterpret_cast<char*>(&p.columns), 4)) {
    p.bytes.resize(p.length);
    if (!in.read(reinterpret_cast<char*>(p.bytes.data()), p.length)) break;
    passes.push_back(p);
  }
  return passes;
}

// Where the bytes of two passes part: "" when they are equal, else the first differing byte.
inline std::string BytesDiffer(const FiredPass& a, const FiredPass& b) {
  if (a.bytes == b.bytes) return "";
  std::size_t at = 0;
  while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at]) ++at;
  return "the bytes differ from byte " + std::to_string(at) + " of " + std::to_string(a.bytes.size()) +
         " and " + std::to_string(b.bytes.size());
}

}  // namespace testsupport
