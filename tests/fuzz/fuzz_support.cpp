// The fuzz targets' program folder and registry (see fuzz_support.h, fuzz_target.h).
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/ini_file.h"
#include "fuzz/fuzz_target.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace pcfuzz {
namespace {

// Keeps the list of fuzz targets and gives them one process-wide folder to work in. Static
// registrars fill the list before main, so it is a function-local static that exists whenever the
// first of them runs, whatever the link order. The first call of ProgramFolder() builds the
// folder, points the platform layer at it and speeds up the clock; PutFile, RemoveFile and
// NewReader go through that call, so each of them triggers the same setup.
std::vector<Target>& Registry() {
  static std::vector<Target> targets;
  return targets;
}

fs::path MakeFolder() {
  std::error_code ec;
  fs::path root = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  // The process id keeps programs that run side by side apart; the removal below clears what an
  // earlier process with the same id left.
  fs::path dir = root / ("pcfuzz-" + std::to_string(::getpid()));
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  // What the readers expect beside their input: patterns, templates and plug-ins of the build.
  const fs::path built = BuiltProgramFolder();
  for (const char* rel : {"SpecialPRN", "Template", "config/PTD.pdc"}) {
    fs::create_directories((dir / rel).parent_path(), ec);
    fs::copy(built / rel, dir / rel, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  }
  for (const auto& entry : fs::directory_iterator(built, ec)) {
    if (entry.path().extension() == ".so")
      fs::create_symlink(entry.path(), dir / entry.path().filename(), ec);
  }
  return dir;
}

}  // namespace

// The pointer leads into the registry's vector, so a later Register() can make it dangle.
const Target* Targets(std::size_t* count) {
  *count = Registry().size();
  return Registry().data();
}

void Register(const char* name, FuzzFn fn) { Registry().push_back({name, fn}); }

void CheckFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
  std::abort();
}

fs::path BuiltProgramFolder() { return fs::path(PC_BIN_DIR); }

const fs::path& ProgramFolder() {
  static const fs::path folder = [] {
    fs::path dir = MakeFolder();
    platform::OverrideProgramFolder(dir);
    platform::clock::SetScale(10000);
    // Built before atexit is called, so it is destroyed only after the handler has run. Being
    // static also lets the lambda use it without a capture, which atexit's plain function pointer
    // requires.
    static const fs::path removeAtExit = dir;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removeAtExit, ec);
    });
    return dir;
  }();
  return folder;
}

fs::path PutFile(std::string_view rel, std::string_view bytes) {
  const fs::path path = ProgramFolder() / platform::ToNativeSeparators(rel);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void RemoveFile(std::string_view rel) {
  std::error_code ec;
  fs::remove(ProgramFolder() / platform::ToNativeSeparators(rel), ec);
}

}  // namespace pcfuzz

#include "platform/dynamic_library.h"
#include "reader/garnock_virtual.h"

namespace pcfuzz {

CGarnockVirtual* NewReader() {
  ProgramFolder();
  static const auto factory =
      platform::FindFactory<CGarnockVirtual>("Garnock.dll", "CreateObject_GARNOCKVIRTUAL");
  if (!factory) CheckFailed(__FILE__, __LINE__, "Garnock.so loads");
  auto made = factory.Make();
  if (!made) CheckFailed(__FILE__, __LINE__, "Garnock.so makes a reader");
  // Ownership passes to the caller, who has to delete the reader.
  return made.object.release();
}

}  // namespace pcfuzz

namespace pcfuzz {

void CheckKeysKeptByRewrite(const std::filesystem::path& file, const std::function<void()>& rewrite) {
  CIniFile a;
  a.SetFileName(file.string());
  FUZZ_CHECK(a.Load(0) != 0);
  rewrite();
  CIniFile b;
  b.SetFileName(file.string());
  FUZZ_CHECK(b.Load(0) != 0);
  std::string section;
  for (const std::string& line : a.Lines()) {
    if (!line.empty() && line.front() == '[') {
      // For "[TcpServer]" the bracket is at 10, so 9 characters from 1 give "TcpServer".
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::string key = line.substr(0, line.find_first_of(" ="));
    // The default "\x01" tells a key that was lost from one whose value is empty.
    FUZZ_CHECK(a.GetString(section, key, "\x01") == b.GetString(section, key, "\x01"));
  }
}

}  // namespace pcfuzz
