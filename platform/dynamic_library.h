// Plug-ins loaded by their Windows file name from the program folder: a load of "Garnock.dll" opens
// <program folder>/Garnock.so. Libraries are never unloaded (their objects may outlive any holder),
// so a Library is only a handle for looking up the plug-in's extern "C" factories.
//
// LoadObject is the one recipe for a plug-in object: load the library, find the factory, let it store
// the object through the caller's pointer and own the result at once. An interface whose slot 0 is
// its virtual destructor is deleted through it; one without a destructor slot is freed by the
// library's destroy function. FindFactory is its first half, for a holder that must let go of its
// old object before the factory runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

// Frees an object through its library's destroy function; without one the object is left alone,
// since deleting it through an interface without a destructor slot would be undefined.
template <typename T>
struct DestroyWith {
  void (*destroy)(T*) = nullptr;
  void operator()(T* p) const {
    if (p != nullptr && destroy != nullptr) destroy(p);
  }
};

// The owning handle of a plug-in object of interface T.
template <typename T>
using ObjectPtr = std::conditional_t<std::has_virtual_destructor_v<T>, std::unique_ptr<T>,
                                     std::unique_ptr<T, DestroyWith<T>>>;

template <typename T>
struct LoadedObject {
  ObjectPtr<T> object;  // null when the load failed
  Library library;      // the opened library, for its other exports (empty when it did not open)
  std::string error;    // why object is null: "cannot load X.dll: ...", "X.dll has no F", ...
  std::string warning;  // with an object: "X.dll has no D; its object will not be freed"
  int made = 0;         // the factory's own result
  explicit operator bool() const { return object != nullptr; }
};

// The factory of a plug-in object, found but not yet run: for a holder that must let go of its old
// object between finding the factory and making the new one (the print-drive object).
template <typename T>
struct PluginFactory {
  Library library;                  // empty when it did not open
  int (*create)(T**) = nullptr;     // null when the load failed
  void (*destroy)(T*) = nullptr;    // interfaces without a destructor slot
  std::string dll, error, warning;  // as in LoadedObject
  explicit operator bool() const { return create != nullptr; }

  // Runs the factory once and owns what it stored at once: an object made beside a failure is freed.
  LoadedObject<T> Make() const {
    LoadedObject<T> out;
    out.library = library;
    out.warning = warning;
    ObjectPtr<T> owned;
    if constexpr (!std::has_virtual_destructor_v<T>) owned = ObjectPtr<T>(nullptr, DestroyWith<T>{destroy});
    T* raw = nullptr;
    out.made = create(&raw);
    owned.reset(raw);
    if (out.made == 0 || !owned) {
      out.error = dll + " could not make its object";
      out.warning.clear();
      return out;
    }
    out.object = std::move(owned);
    return out;
  }
};

namespace detail {

template <typename T>
PluginFactory<T> FindFactoryWith(std::string_view dllName, const char* factoryName, const char* destroyName) {
  PluginFactory<T> out;
  out.dll = std::string(dllName);
  std::optional<Library> library = Library::Load(dllName);
  if (!library) {
    out.error = "cannot load " + out.dll + ": " + LoadError();
    return out;
  }
  out.library = *library;
  const auto create = library->Function<int (*)(T**)>(factoryName);
  if (create == nullptr) {
    out.error = out.dll + " has no " + factoryName;
    return out;
  }
  if constexpr (!std::has_virtual_destructor_v<T>) {
    out.destroy = library->Function<void (*)(T*)>(destroyName);
    if (out.destroy == nullptr)
      out.warning = out.dll + " has no " + destroyName + "; its object will not be freed";
  }
  out.create = create;
  return out;
}

template <typename T>
LoadedObject<T> LoadObjectWith(std::string_view dllName, const char* factoryName, const char* destroyName) {
  const PluginFactory<T> factory = FindFactoryWith<T>(dllName, factoryName, destroyName);
  if (factory) return factory.Make();
  LoadedObject<T> out;
  out.library = factory.library;
  out.error = factory.error;
  return out;
}

}  // namespace detail

// The factory `factoryName` of plug-in `dllName`, for a holder that runs it later (Make); on failure
// no factory and the reason. T deletes through slot 0.
template <typename T>
requires std::has_virtual_destructor_v<T> PluginFactory<T> FindFactory(std::string_view dllName,
                                                                       const char* factoryName) {
  return detail::FindFactoryWith<T>(dllName, factoryName, nullptr);
}

// The same for an interface without a destructor slot: its objects are freed by `destroyName`.
template <typename T>
requires(!std::has_virtual_destructor_v<T>) PluginFactory<T> FindFactory(std::string_view dllName,
                                                                         const char* factoryName,
                                                                         const char* destroyName) {
  return detail::FindFactoryWith<T>(dllName, factoryName, destroyName);
}

// An object of interface T made by the factory `factoryName` of plug-in `dllName` ("Name.dll"); on
// failure no object and the reason, for the caller to log once. T deletes through slot 0.
template <typename T>
requires std::has_virtual_destructor_v<T> LoadedObject<T> LoadObject(std::string_view dllName,
                                                                     const char* factoryName) {
  return detail::LoadObjectWith<T>(dllName, factoryName, nullptr);
}

// The same for an interface without a destructor slot: the object is freed by `destroyName`.
template <typename T>
requires(!std::has_virtual_destructor_v<T>) LoadedObject<T> LoadObject(std::string_view dllName,
                                                                       const char* factoryName,
                                                                       const char* destroyName) {
  return detail::LoadObjectWith<T>(dllName, factoryName, destroyName);
}

}  // namespace platform
