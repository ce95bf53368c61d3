// The system suites' temporary folders stay in the build tree, not in the machine's temporary folder:
// their print data, pass logs and program logs are large.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace systemtest {

// TMPDIR points into the build tree while the object lives; a base class constructed before the
// fixture's folders are made.
class ScratchTmpDir {
 public:
  ScratchTmpDir() {
    if (const char* tmp = std::getenv("TMPDIR")) old_ = tmp;
    std::filesystem::create_directories(PC_SYSTEM_SCRATCH);
    ::setenv("TMPDIR", PC_SYSTEM_SCRATCH, 1);
  }
  ~ScratchTmpDir() {
    if (old_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", old_.c_str(), 1);
  }
  ScratchTmpDir(const ScratchTmpDir&) = delete;
  ScratchTmpDir& operator=(const ScratchTmpDir&) = delete;

 private:
  std::string old_;
};

}  // namespace systemtest
