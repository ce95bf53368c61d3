// The user's trash, for deletions that can be undone: a file is moved, not removed, into the trash
// folder that desktop file managers share (the freedesktop.org layout: files/ holds the file,
// info/<name>.trashinfo its original path and deletion time), so the operator can restore it there.
#pragma once

#include <filesystem>

namespace platform {

// $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash; empty when neither variable is set.
std::filesystem::path HomeTrashFolder();

// Moves a regular file (or a symbolic link, not what it points to) into the trash: the home trash
// when the file lies on the same file system, else "<mount point>/.Trash-<uid>". A name already in the
// trash gets ".2", ".3", ... False (LastError set, the file where it was) when the file is missing, is
// a folder, or no trash folder can take it.
bool MoveToTrash(const std::filesystem::path& file);

}  // namespace platform
