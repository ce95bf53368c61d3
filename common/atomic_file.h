// Replacing a file so that a crash or power cut at any moment leaves either the old or the new
// contents, never a truncated file: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target. Every writer of the system uses this.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace atomicfile {

// Writes bytes as the new contents of path. An existing target keeps its permission bits; a
// symbolic link is followed and its target replaced. Returns false (with the reason in ec) when
// the temporary file could not be written or renamed; the old file is then untouched and the
// temporary file removed.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes, std::error_code* ec = nullptr);

// Test hook: called after the temporary file is complete and flushed, just before the rename. When it
// returns false the write stops there, as if the machine had lost power, and WriteFile fails. Pass
// nullptr to remove the hook. Not for production code.
using BeforeRenameHook = bool (*)(const std::filesystem::path& temporary,
                                  const std::filesystem::path& target);
void SetBeforeRenameHookForTests(BeforeRenameHook hook);

}  // namespace atomicfile
