// FileExists: whether a file can be opened for reading right now. The task list, the previews and the
// task status view ask it before they read a print file or its picture.
#pragma once

#include <string>

// 1 when path names an existing regular file that opens for reading (opened and closed at once), else
// 0. A folder is not a file, even though it opens.
int FileExists(const std::string& path);
