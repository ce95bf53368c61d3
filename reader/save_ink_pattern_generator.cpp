// Build-time generator of the save-ink patterns: writes SpecialPRN/SaveTavenor_1.prn and
// SaveTavenor_2.prn into the program folder given as argv[1] (temporary file, then rename).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "reader/save_ink_pattern.h"

namespace fs = std::filesystem;

static bool WritePattern(const fs::path& folder, int bits) {
  const auto bytes = saveink::MakePattern(bits);
  const fs::path target = folder / ("SaveTavenor_" + std::to_string(bits) + ".prn");
  // The temporary file sits beside its target, so the rename stays within one file system and
  // replaces the old pattern in one step.
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in an error state, so this one check covers both as
    // well as the flush, and the target stays untouched.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  return !ec;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = fs::path(argv[1]) / "SpecialPRN";
  std::error_code ec;
  // The error code is not read: without the folder, opening the temporary file fails and
  // WritePattern returns false.
  fs::create_directories(folder, ec);
  if (!WritePattern(folder, 1) || !WritePattern(folder, 2)) {
    std::fprintf(stderr, "cannot write the save-ink patterns into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
