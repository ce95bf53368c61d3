// Message boxes and file dialogs as services: callable from any thread (a worker blocks until the UI
// thread has the answer), shown by the face, with the rules that are the model's (default extension,
// overwrite prompt, must-exist check, single selection) applied the same in every face.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/face.h"

namespace ui {

// The answer when there is no UI to ask (or it went away): the safe choice of each button set.
int DefaultMessageBoxAnswer(unsigned style);

int MessageBox(std::string_view text, std::optional<std::string> caption = std::nullopt,
               unsigned style = MB_OK, Window* owner = nullptr);

// "Print files (*.prn)|*.prn;*.prt|All files (*.*)|*.*||" into filters; empty pieces end the list.
std::vector<FileFilter> ParseFilters(std::string_view text);

FileDialogResult ShowFileDialog(FileDialogRequest request);
// Shorthands.
std::optional<std::string> BrowseForFolder(std::string title, std::string initialFolder = {},
                                           Window* owner = nullptr);

}  // namespace ui
