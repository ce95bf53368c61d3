// The files of the power-cut test and how each is written and read: by the system's own writer (two
// versions in turn) and checked by the system's own reader. Shared by the test and its child program,
// which rewrites one file until it is killed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace powercut {

// The kinds of file: "config_ini", "chac", "chac_n", "tamsel_saved", "nvm", "edge", "dump", "bmp",
// "preview", "section", "history", "log".
const std::vector<std::string>& Kinds();

// The program folder (the current override) gets what the writer needs besides the file itself.
void Prepare(std::string_view kind);
// Writes version v (0 or 1) of the kind's file through the system's writer; for "log" appends line v.
void WriteVersion(std::string_view kind, int v);
// The file of the kind in the program folder.
std::filesystem::path FileOf(std::string_view kind);
// The version (0 or 1) the system's reader finds in the file, or -1 when it does not read as a whole
// version. For "log": 0 when every line is whole, -1 otherwise.
int ReadVersion(std::string_view kind);
// Lines of the log found cut short by ReadVersion so far (see there).
int CutLogLines();

}  // namespace powercut
