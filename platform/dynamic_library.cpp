// dlopen-based plug-in loading.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cctype>

#include "platform/program_folder.h"

namespace platform {
namespace {
// Maps a Windows plug-in name to a .so path in the program folder and opens it with dlopen for
// later dlsym lookups. A failed open leaves its reason in a per-thread string, which a later
// successful load does not clear.
thread_local std::string tLoadError;
}

std::filesystem::path Library::PathFor(std::string_view dllName) {
  std::string name = ToNativeSeparators(dllName);
  // "Garnock.DLL" and "Garnock" both become Garnock.so; a bare ".dll" is too short to be stripped
  // and becomes ".dll.so".
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") name.resize(name.size() - 4);
  }
  name += ".so";
  return ProgramPath(name);
}

std::optional<Library> Library::Load(std::string_view dllName) { return LoadPath(PathFor(dllName)); }

std::optional<Library> Library::LoadPath(const std::filesystem::path& path) {
  // RTLD_NOW makes unresolved functions fail here, where the reason can be reported, not at a
  // later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    tLoadError = why != nullptr ? why : "unknown error";
    return std::nullopt;
  }
  Library lib;
  lib.handle_ = handle;
  lib.path_ = path;
  return lib;
}

void* Library::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

std::string LoadError() { return tLoadError; }

}  // namespace platform
