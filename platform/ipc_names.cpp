// Runtime folder and object names for named mutexes and shared memory.
#include "platform/ipc_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/last_error.h"

namespace platform {
namespace {

bool OwnedPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Creates folder owner-only when missing, then checks that what is there is ours and private.
std::optional<std::filesystem::path> EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  if (!OwnedPrivateFolder(folder)) {
    SetLastError(EACCES);
    return std::nullopt;
  }
  return folder;
}

}  // namespace

void SetIpcNamespace(std::string_view ns) { ::setenv(kIpcNamespaceVariable, std::string(ns).c_str(), 1); }

void ClearIpcNamespace() { ::unsetenv(kIpcNamespaceVariable); }

std::string IpcNamespace() {
  const char* v = std::getenv(kIpcNamespaceVariable);
  return v != nullptr ? EncodeObjectName(v) : std::string();
}

std::optional<std::filesystem::path> RuntimeFolder() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR");
      xdg != nullptr && *xdg == '/' && OwnedPrivateFolder(xdg)) {
    base = std::filesystem::path(xdg) / "printer-control";
  } else {
    base = "/tmp/printer-control-" + std::to_string(::getuid());
  }
  auto folder = EnsurePrivateFolder(base);
  if (!folder) return std::nullopt;
  const std::string ns = IpcNamespace();
  if (ns.empty()) return folder;
  return EnsurePrivateFolder(*folder / ("ns-" + ns));
}

std::string EncodeObjectName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // An empty name would be no component at all (the folder itself); '%' alone is no other name's form.
  if (name.empty()) return "%";
  std::string out;
  out.reserve(name.size());
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    // A leading '.' would make "." and ".." names.
    if (plain && !(c == '.' && out.empty())) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string SharedMemoryName(std::string_view name) {
  std::string out = "/printer-" + std::to_string(::getuid());
  const std::string ns = IpcNamespace();
  // '@' never survives the encoding, so the parts cannot run into each other.
  if (!ns.empty()) out += "@" + ns;
  out += "@";
  out += EncodeObjectName(name);
  return out;
}

}  // namespace platform
