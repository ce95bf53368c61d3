// Starting another program of the program folder (the log server, the tools) so that it runs on its
// own: it gets a session of its own, stdin from /dev/null, the default signal state and our
// environment (so it sees the same program-folder override and IPC namespace). The starter never
// waits for it; its exit status is collected in the background so that it leaves no zombie.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file a start of "Name.exe" or "Name" runs: <program folder>/Name.
std::filesystem::path ProgramFile(std::string_view exeName);

// Starts program with args (argv[0] is the program's path). nullopt (LastError set: ENOENT when the
// file is missing, EACCES when it is not executable) when it could not be started.
std::optional<pid_t> StartDetached(const std::filesystem::path& program,
                                   const std::vector<std::string>& args = {});

// StartDetached(ProgramFile(exeName)).
std::optional<pid_t> StartProgram(std::string_view exeName, const std::vector<std::string>& args = {});

}  // namespace platform
