// The main frame's own texts as one table: each row is the language file's section and key, the
// built-in text and the bar element it labels (0: a text of the frame itself). The language switch, the
// status timer and the tests all read it. Rows of one element come in its order (a selector's items).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

class CIniFile;

namespace lumvextexts {

struct FrameText {
  const char* section;
  const char* key;
  const char* text;  // built-in, used when the language file lacks the key
  int element;
};

std::span<const FrameText> FrameTexts();
// The row of a section and key; throws std::out_of_range for a pair the table does not hold.
const FrameText& Row(std::string_view section, std::string_view key);
// Rows of one element, in table order.
std::vector<const FrameText*> RowsOf(int element);
// The first row of an element, or null.
const FrameText* FirstRowOf(int element);

// The row's text from the language file (its built-in text when the file or key is missing).
std::string Lookup(CIniFile& language, const FrameText& row);

// A language code builds file names (lg_<code>.lgl, Error_<code>.er): only ASCII letters, digits, '_'
// and '-' are taken; any other code, the empty one included, gives the fallback.
std::string SafeLanguageCode(const std::string& code, const std::string& fallback);

// Section and key names of the texts the frame reads outside the table.
inline constexpr const char* kConfigSection = "CONFIG_CFG";
inline constexpr const char* kLanguageSectionName = "LANGUAGE_CONFIG";
inline constexpr const char* kDefaultPrompt = "已经开始Lumvex!";
// The one-second update's text for flash jetting off, which differs from the switch's.
inline constexpr const char* kFlashJetOffTimerText = "闪喷:关";

}  // namespace lumvextexts
