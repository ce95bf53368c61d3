// Build-time generator of the grey feathering template: writes SpecialPRN/SpecialPRN.prn into the
// program folder given as argv[1] (temporary file, then rename).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "reader/grey_template_file.h"

namespace fs = std::filesystem;

// Builds the ramp in memory, writes it beside its final name and renames it into place, so a
// failed write leaves an earlier template as it was. Exit code 2 means a missing argument, 1 a
// failed write or rename.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = fs::path(argv[1]) / "SpecialPRN";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const auto bytes = specialprn::MakeRamp();
  const fs::path target = folder / "SpecialPRN.prn";
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, for instance because the folder was not
    // made.
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::fprintf(stderr, "cannot rename %s: %s\n", temp.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
