// Texts of the cleaning tool (see wystan_texts.h).
#include "tools/Wystan/wystan_texts.h"

#include "common/ini_file.h"
#include "common/locale_free.h"
#include "platform/program_folder.h"
#include "ui/window.h"

namespace {

// Turns action kinds and the language flag into the texts the dialogs show. The tables are indexed
// directly by kind or motor number, so the order of their rows is part of the data's meaning. The
// flag from LoadLanguage is not kept here; callers pass it into each function, where Tr picks the
// Chinese or English half of a pair.
struct NamePair {
  const char* zh;
  const char* en;
};

// Position = kind. Kind 10 (the Y ink output) has no list name of its own in the layouts; it gets the
// name its neighbours' pattern gives it.
const NamePair kListNames[] = {
    {"X电机运动", "Motor X Sport"},
    {"Y电机运动", "Motor Y Sport"},
    {"Z电机运动", "Motor Z Sport"},
    {"墨栈电机运动", "Motor Inkstack Sport"},
    {"刮墨电机运动", "Motor Scraping Sport"},
    {"RS0信号输出", "RS0 Signal output"},
    {"RS1信号输出", "RS1 Signal output"},
    {"K信号输出", "K Signal output"},
    {"C信号输出", "C Signal output"},
    {"M信号输出", "M Signal output"},
    {"Y信号输出", "Y Signal output"},
    {"Lk信号输出", "Lk Signal output"},
    {"Lc信号输出", "Lc Signal output"},
    {"Lm信号输出", "Lm Signal output"},
    {"Ly信号输出", "Ly Signal output"},
    {"闪喷", " Flash Spray "},
    {"等待电机停止", "Wait For The Motor Stops"},
    {"等待", "Wait"},
    {"小车复位", "X Reposition"},
};

// Indexed by waitMotor, in the same motor order as kinds 0 to 4 of kListNames.
const NamePair kWaitMotorNames[] = {
    {"等待X电机停止", "Wait For The X Motor Stops"},
    {"等待Y电机停止", "Wait For The Y Motor Stops"},
    {"等待Z电机停止", "Wait For The Z Motor Stops"},
    {"等待墨栈电机停止", "Wait For The Inkstack Motor Stops"},
    {"等待刮片电机停止", "Wait For The Scraping Motor Stops"},
};

// Runs parallel to kListNames and needs a row for each kind there, because CleanActionChooserName
// checks its index only against kKinds.
const NamePair kChooserNames[] = {
    {"X电机信号", "Motor X signals"},
    {"Y电机信号", "Motor Y signals"},
    {"Z电机信号", "Motor Z signals"},
    {"墨栈电机信号", "Motor Inkstack signals"},
    {"刮墨电机信号", "Motor Scraping  signals"},
    {"RS0信号开关", "RS0 Signal Switch"},
    {"RS1信号开关", "RS1 Signal Switch"},
    {"K信号开关", "K Signal Switch"},
    {"C信号开关", "C Signal Switch"},
    {"M信号开关", "M Signal Switch"},
    {"Y信号开关", "Y Signal Switch"},
    {"Lk信号开关", "Lk Signal Switch"},
    {"Lc信号开关", "Lc Signal Switch"},
    {"Lm信号开关", "Lm Signal Switch"},
    {"Ly信号开关", "Ly Signal Switch"},
    {"执行闪喷动作", "Flash"},
    {"等待电机停止", "Wait For The Motor Stops"},
    {"等待", "Wait"},
    {"小车复位", "XReposition"},
};

// Signed, so that a negative kind compares as negative instead of turning into a huge unsigned
// number.
constexpr std::int32_t kKinds = static_cast<std::int32_t>(std::size(kListNames));

}  // namespace

int LoadLanguage() {
  CIniFile ini;
  ini.SetFileName(platform::ProgramPath("Language\\langCfg.ini").string());
  ini.Load(0);
  return ini.GetString("language", "value", "") == "enu" ? 1 : 0;
}

void ApplyEnglishCaptions(ui::Window& window, const std::vector<CaptionPair>& table, int english) {
  // The Chinese captions are never written from the table, so calling this with 0 does not undo an
  // earlier English call.
  if (!english) return;
  for (const CaptionPair& c : table) {
    ui::Window* w = c.id == 0 ? &window : window.Find(c.id);
    // Ids that the window does not have are skipped.
    if (w != nullptr) w->SetText(c.en);
  }
}

std::string CleanActionListName(std::int32_t kind, std::int32_t waitMotor, int english) {
  // A motor outside the table falls through to the general name: in English, motor 3 gives "Wait
  // For The Inkstack Motor Stops", motor 7 "Wait For The Motor Stops".
  if (kind == 16 && waitMotor >= 0 && waitMotor < static_cast<std::int32_t>(std::size(kWaitMotorNames))) {
    return Tr(english, kWaitMotorNames[waitMotor].zh, kWaitMotorNames[waitMotor].en);
  }
  if (kind >= 0 && kind < kKinds) return Tr(english, kListNames[kind].zh, kListNames[kind].en);
  // A kind no editor offers (a damaged or foreign file): shown, so that it can be found and removed.
  return Tr(english, "未知动作 ", "Unknown action ") + localefree::FormatInt(kind);
}

const char* CleanActionChooserName(std::int32_t kind, int english) {
  // Unlike the list name, an unknown kind yields an empty text here.
  if (kind < 0 || kind >= kKinds) return "";
  return Tr(english, kChooserNames[kind].zh, kChooserNames[kind].en);
}

const char* RemarkPlaceholder(int english) { return Tr(english, "请添加备注", "Please add a note"); }
