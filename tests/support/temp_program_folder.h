// A program folder of a test's own: a fresh temporary folder that the process clock of the tests and
// every loaded plug-in take as the program folder, with the built plug-ins and libraries linked in so
// that loads by name find them as the system does. Removed when the fixture ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

class TempProgramFolder {
 public:
  TempProgramFolder();
  ~TempProgramFolder();
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const;

  // Copies a file or folder of the built default program folder (build/bin) into this one, its
  // checked-in files as data/ holds them (a program run from build/bin rewrites its copies), without
  // the stand-ins' settings files a person may have put there (config/boardsim.ini and the like).
  void CopyFromDefault(std::string_view rel) const;
  // Writes a file (creating its folders).
  void Write(std::string_view rel, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// A fresh temporary folder of the test's own (a unique name, so suites and trees running at once never
// share one), removed with everything in it when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// The built default program folder.
std::filesystem::path DefaultProgramFolder();

}  // namespace testsupport
