// Temporary program folders for tests.
#include "support/temp_program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace testsupport {

fs::path DefaultProgramFolder() { return fs::path(PC_BIN_DIR); }

// The checked-in files of the default folder as the tree holds them: a program a person ran from
// build/bin writes back into its copies there what it learned from its board.
static fs::path CheckedInProgramFolder() { return fs::path(PC_DATA_DIR); }

ScratchDir::ScratchDir(std::string_view prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

TempProgramFolder::TempProgramFolder() {
  std::string tmpl = (fs::temp_directory_path() / "pc-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary program folder";
  }
  path_ = tmpl;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(DefaultProgramFolder(), ec)) {
    if (entry.path().extension() == ".so" ||
        entry.path().filename().string().find(".so.") != std::string::npos) {
      fs::create_symlink(entry.path(), path_ / entry.path().filename(), ec);
    }
  }
  platform::OverrideProgramFolder(path_);
}

TempProgramFolder::~TempProgramFolder() {
  platform::ClearProgramFolderOverride();
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempProgramFolder::operator/(std::string_view rel) const {
  return path_ / platform::ToNativeSeparators(rel);
}

void TempProgramFolder::CopyFromDefault(std::string_view rel) const {
  // Settings of the stand-ins a person put into build/bin to run the programs by hand (scripts/run
  // writes the simulated board's) are never a test's: each test sets up its own board and links.
  static constexpr const char* kByHand[] = {"config/boardsim.ini", "config/Lanthorn.ini",
                                            "config/Kestrin.ini", "config/Tamsel.ini"};
  std::vector<std::pair<fs::path, std::string>> own;  // the test's own, written before the copy
  for (const char* f : kByHand) {
    std::ifstream in(*this / f, std::ios::binary);
    if (in) own.emplace_back(*this / f, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const fs::path from = DefaultProgramFolder() / platform::ToNativeSeparators(rel);
  const fs::path to = *this / rel;
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path checkedIn = CheckedInProgramFolder() / platform::ToNativeSeparators(rel);
  if (fs::exists(checkedIn))
    fs::copy(checkedIn, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const char* f : kByHand) fs::remove(*this / f);
  for (const auto& [path, bytes] : own) std::ofstream(path, std::ios::binary) << bytes;
}

void TempProgramFolder::Write(std::string_view rel, std::string_view bytes) const {
  const fs::path to = *this / rel;
  fs::create_directories(to.parent_path());
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
