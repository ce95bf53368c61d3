// Where the system's named objects between processes live: named mutexes are lock files in a
// per-user runtime folder, named shared memory is a POSIX segment whose name carries the user's id.
//
// One namespace variable, PRINTER_IPC_NAMESPACE, separates sets of processes that must not see each
// other's objects (parallel test runs); it is inherited by the programs a process starts. Unset, every
// process of the user shares one set, as the system's named objects did.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kIpcNamespaceVariable = "PRINTER_IPC_NAMESPACE";

// Sets or clears the namespace for this process and the programs it starts (tests only).
void SetIpcNamespace(std::string_view ns);
void ClearIpcNamespace();
std::string IpcNamespace();

// The per-user runtime folder: $XDG_RUNTIME_DIR/printer-control when that is ours, else
// /tmp/printer-control-<uid>; created owner-only on first use. nullopt (LastError set) when it cannot be
// made or is not owned by this user with owner-only permissions: then nothing is trusted.
std::optional<std::filesystem::path> RuntimeFolder();

// A system name made safe as one file-name component: characters other than letters, digits, '.',
// '_' and '-' become %XX, so "Global\\x" and "a/b" cannot reach outside the folder; the empty name
// is "%".
std::string EncodeObjectName(std::string_view name);

// The POSIX shared-memory name of a system name: "/printer-<uid>[@<namespace>]@<encoded name>".
std::string SharedMemoryName(std::string_view name);

}  // namespace platform
