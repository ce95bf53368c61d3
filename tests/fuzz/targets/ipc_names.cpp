// ipc_names: any name (and any namespace) of a named object becomes one safe file-name component.
#include "platform/ipc_names.h"

#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

namespace {

bool SafeComponent(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '%';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

PC_FUZZ_TARGET(ipc_names) {
  pcfuzz::Input in(data, size);
  const std::string ns(in.Block(64));
  const std::string_view name = in.Rest();
  const std::string encoded = platform::EncodeObjectName(name);
  FUZZ_CHECK(SafeComponent(encoded));
  // Two names never meet in one object.
  if (!name.empty()) {
    const std::string other = std::string(name.substr(1));
    if (other != name) FUZZ_CHECK(platform::EncodeObjectName(other) != encoded);
  }
  platform::SetIpcNamespace(ns);
  const std::string shm = platform::SharedMemoryName(name);
  platform::ClearIpcNamespace();
  FUZZ_CHECK(shm.size() > 1 && shm[0] == '/' && shm.find('/', 1) == std::string::npos);
  FUZZ_CHECK(shm.find('\0') == std::string::npos);
  return 0;
}
