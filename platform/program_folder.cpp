// Program folder lookup and system-relative paths.
#include "platform/program_folder.h"

#include <cstdlib>
#include <system_error>

namespace platform {

// Finds the program folder and resolves paths below it. A nonempty environment override wins over
// the executable's folder, and the lookup is repeated on every call, so a changed override applies
// at once.
std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link falls back to the working directory.
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

std::filesystem::path ProgramFolder() {
  if (const char* v = std::getenv(kProgramFolderVariable); v != nullptr && *v != '\0') {
    return std::filesystem::absolute(v);
  }
  return ExecutableFolder();
}

void OverrideProgramFolder(const std::filesystem::path& folder) {
  ::setenv(kProgramFolderVariable, std::filesystem::absolute(folder).c_str(), 1);
}

void ClearProgramFolderOverride() { ::unsetenv(kProgramFolderVariable); }

std::string ToNativeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::filesystem::path ProgramPath(std::string_view relative) {
  std::filesystem::path rel(ToNativeSeparators(relative));
  // Tested after the conversion, so "\data\x" counts as absolute and becomes /data/x.
  if (rel.is_absolute()) return rel;
  return ProgramFolder() / rel;
}

}  // namespace platform
