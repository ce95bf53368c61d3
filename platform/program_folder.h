// The program folder: the folder of the running executable, where plug-ins are found and below which
// config/, system/, Language/, Log/, temp/, Template/, SpecialPRN/ and Record/ live.
//
// One override exists, for tests and for programs started by them: the environment variable
// PRINTER_PROGRAM_FOLDER. When it is set, it names the program folder instead of the executable's.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

inline constexpr const char* kProgramFolderVariable = "PRINTER_PROGRAM_FOLDER";

// The program folder (absolute).
std::filesystem::path ProgramFolder();

// The folder of /proc/self/exe, regardless of the override.
std::filesystem::path ExecutableFolder();

// Sets the override for this process and the programs it starts (tests only).
void OverrideProgramFolder(const std::filesystem::path& folder);
void ClearProgramFolderOverride();

// A path below the program folder from the system's relative form: "config\\media\\x.cfg" becomes
// <program folder>/config/media/x.cfg. Absolute inputs are returned unchanged.
std::filesystem::path ProgramPath(std::string_view relative);

// Turns backslashes into slashes (the system's paths were written for Windows).
std::string ToNativeSeparators(std::string_view path);

}  // namespace platform
