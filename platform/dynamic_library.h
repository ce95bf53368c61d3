// Plug-ins loaded by their Windows file name from the program folder: a load of "Garnock.dll" opens
// <program folder>/Garnock.so. Libraries are never unloaded (their objects may outlive any holder),
// so a Library is only a handle for looking up the plug-in's extern "C" factories.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Library {
 public:
  // Opens the plug-in named like "Name.dll" or "Name" from the program folder; nullopt when it is
  // missing or cannot be loaded (LoadError() then says why).
  static std::optional<Library> Load(std::string_view dllName);
  // Opens a library by path.
  static std::optional<Library> LoadPath(const std::filesystem::path& path);

  // The file a "Name.dll" load opens.
  static std::filesystem::path PathFor(std::string_view dllName);

  // The address of an exported symbol, null when absent.
  void* Symbol(const char* name) const;

  template <typename Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::filesystem::path path_;
};

// The reason the last failed Load on this thread failed.
std::string LoadError();

}  // namespace platform
