// Per-module texts: each deliverable looks up the captions of its dialogs in its own language file by
// (section = dialog name, key = control name) with the built-in text as the default. The layer only
// offers the hook and a way to apply a table of captions; the deliverables own the files and texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Window;

// Answers a lookup, or nothing when the file has no such key.
using TextSource = std::function<std::optional<std::string>(std::string_view section, std::string_view key)>;

// Installs (or with an empty function removes) the source of one module ("Lumvex", "Wystan", ...).
void SetTextSource(std::string_view module, TextSource source);
// The module's text, or the default when the module has no source or the source has no such key.
std::string Text(std::string_view module, std::string_view section, std::string_view key,
                 std::string_view fallback);

struct CaptionSpec {
  int id;  // control id; 0 is the window itself (its caption)
  std::string_view key;
  std::string_view fallback;
};

// Sets the captions of `window` and its controls from the module's texts, in table order.
void ApplyTexts(Window& window, std::string_view module, std::string_view section,
                const std::vector<CaptionSpec>& table);

}  // namespace ui
