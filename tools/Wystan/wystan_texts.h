// Texts of the cleaning tool: the language flag, the English captions its dialogs set over their
// Chinese layout, and the names under which actions are listed and chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
class Window;
}

// 1 when Language/langCfg.ini [language] value is exactly "enu", else 0. Every dialog reads it when
// it opens.
int LoadLanguage();

// One control's captions; id 0 is the window itself.
struct CaptionPair {
  int id;
  const char* zh;
  const char* en;
};
// Sets the English captions of the table when english is 1 (the layouts carry the Chinese ones).
void ApplyEnglishCaptions(ui::Window& window, const std::vector<CaptionPair>& table, int english);

inline const char* Tr(int english, const char* zh, const char* en) { return english ? en : zh; }

// The name of an action's row in the action list (kind 16 by its motor).
std::string CleanActionListName(std::int32_t kind, std::int32_t waitMotor, int english);
// The entry of a kind in the editor's kind box.
const char* CleanActionChooserName(std::int32_t kind, int english);

// Placeholder of an empty remark; a remark equal to it is stored empty.
const char* RemarkPlaceholder(int english);

inline constexpr const char* kWystanTitle = "Wystan";
inline constexpr const char* kNoPrinterMessage = "请打开Varnick!";
