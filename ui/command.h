// What an update handler sets on a command source (ribbon button, status pane, menu item) while the
// UI thread is idle: enabled, checked, text, picture. Fields left unset keep the element's state.
#pragma once

#include <optional>
#include <string>

namespace ui {

struct CommandUpdate {
  int id = 0;
  std::optional<bool> enabled;
  std::optional<int> checked;
  std::optional<std::string> text;
  std::optional<int> image;

  void Enable(bool on = true) { enabled = on; }
  void SetCheck(int state = 1) { checked = state; }
  void SetText(std::string t) { text = std::move(t); }
  void SetImage(int index) { image = index; }
};

}  // namespace ui
