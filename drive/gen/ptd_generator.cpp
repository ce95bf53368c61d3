// Build-time generator of the default version-manager file: writes <program folder>/config/PTD.pdc
// from the defaults of __VERSION_MANAGER_PARAM, so that no binary is kept in the source tree.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drive/version_manager_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "config";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto bytes = versionfile::Encode(__VERSION_MANAGER_PARAM{});
  const std::filesystem::path out = folder / "PTD.pdc";
  const std::filesystem::path tmp = folder / "PTD.pdc.tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "cannot rename to %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
