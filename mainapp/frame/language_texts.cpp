// The main frame's text table (see language_texts.h).
#include "mainapp/frame/language_texts.h"

#include <stdexcept>

#include "common/ini_file.h"

namespace lumvextexts {

namespace {

// Holds the frame's texts in one constant array and answers queries by walking it from the top. A
// caller finds a row by section and key or by bar element, then passes it to Lookup, which asks
// the language file and falls back to the row's own text. The rows live as long as the program, so
// the pointers and references handed out stay valid and need no release. The check of language
// codes stands apart and uses no table data.
constexpr const char* kTool = "TASK_ITEM_TOOL";
constexpr const char* kStatus = "PRINTER_STATUSBAR";
constexpr const char* kError = "ERROR_STATUSBAR";

// Order matters where rows share an element: 36009 lists slow, medium, fast, and moving a row
// would reorder the items built from it. The continue text has element 0 because 35002 already
// belongs to the pause text; it is reached by its key.
constexpr FrameText kTexts[] = {
    {kTool, "ID_BTN_FILE_OPEN", "文件", 32778},
    {kTool, "IDC_BTN_PRINT", "打印", 35000},
    {kTool, "IDC_BTN_STOP", "停止", 35001},
    {kTool, "IDC_BTN_PAUSE", "暂停", 35002},
    {kTool, "IDC_BTN_CONTINUE", "继续", 0},
    {kTool, "IDC_BTN_TEST", "测试", 35014},
    {kTool, "IDC_BTN_CLEAN", "清洗", 35003},
    {kTool, "IDC_BTN_FLASHJET", "闪喷", 35004},
    {kTool, "IDC_BTN_MOVE_TO_LEFT", "左移", 35005},
    {kTool, "IDC_BTN_MOVE_TO_RIGHT", "右移", 35006},
    {kTool, "IDC_BTN_MOVE_TO_BACK", "进料", 35007},
    {kTool, "IDC_BTN_MOVE_TO_HEAD", "退料", 35008},
    {kTool, "IDC_BTN_MOVE_TO_UP", "上移", 35009},
    {kTool, "IDC_BTN_MOVE_TO_DOWN", "下移", 35010},
    {kTool, "IDC_BTN_X_REPOSITION", "X复位", 35011},
    {kTool, "IDC_BTN_Y_REPOSITION", "Y复位", 35012},
    {kTool, "IDC_BTN_Z_REPOSITION", "Z复位", 35013},
    {kTool, "IDC_BTN_ALTIMETRY", "测高", 35029},
    {kTool, "IDC_EDIT_LEAVE_ORIGIN_WIDTH", "白边:", 36000},
    {kTool, "IDC_CHECK_Y_LEAVE_ORIGIN_WIDTH", "Y白边", 36018},
    {kTool, "IDC_EDIT_Z_LEAVE_ORIGIN_WIDTH", "材料厚度:", 36019},
    {kTool, "IDC_STATIC_PASS_MICRO_OFFSET", "步进:", 36013},
    {kTool, "IDC_STATIC_BIDIRECTION_MICRO_OFFSET", "双向:", 36014},
    {kTool, "IDC_STATIC_PRINT_SPEED", "打印速度:", 36015},
    {kTool, "IDC_CB_PRINT_SPEED_SLOW", "低速打印", 36009},
    {kTool, "IDC_CB_PRINT_SPEED_MEDIUM", "中速打印", 36009},
    {kTool, "IDC_CB_PRINT_SPEED_FAST", "高速打印", 36009},
    {kTool, "IDC_STATIC_PRINT_DIRECTION", "打印方向:", 36016},
    {kTool, "IDC_CB_PRINT_DIRECTION_TO_LEFT", "单向向左", 36010},
    {kTool, "IDC_CB_PRINT_DIRECTION_TO_RIGHT", "单向向右", 36010},
    {kTool, "IDC_CB_PRINT_DIRECTION_BI_DIRECTION", "双向打印", 36010},
    {kTool, "IDC_STATIC_WHITE_INK", "白墨", 36022},
    {kTool, "IDC_CB_WHITE_INK_CLOSE", "关闭", 36021},
    {kTool, "IDC_CB_WHITE_INK_OPEN", "开启", 36021},
    {kTool, "IDC_STATIC_NOZZLE_MOISTURIZER", "保湿", 36023},
    {kTool, "IDC_CB_NOZZLE_MOISTURIZER_CLOSE", "关闭", 36024},
    {kTool, "IDC_CB_NOZZLE_MOISTURIZER_OPEN", "开启", 36024},
    {kLanguageSectionName, "IDC_STATIC_LANGUAGE", "语言:", 36012},
    {kStatus, "ID_STATUSBAR_PRINTER_STATUS_LINK", "打印机:连接", 35018},
    {kStatus, "ID_STATUSBAR_PRINTER_STATUS_OFFLINE", "打印机:脱机", 35018},
    {kStatus, "ID_STATUSBAR_CURCARPOS", "小车位置:", 35016},
    {kStatus, "ID_STATUSBAR_FLASH_JET_OPEN", "闪喷:开", 35017},
    {kStatus, "ID_STATUSBAR_FLASH_JET_CLOSE", "闪喷: 关", 35017},
    {kStatus, "IDC_BTN_ERROR_SHOW", "错误信息", 34003},
    {kError, "IDC_BTN_ERROR_PREVIOUS", "前一条", 34001},
    {kError, "IDC_BTN_ERROR_NEXT", "后一条", 34002},
    {kError, "IDC_BTN_ERROR_HIDE", "关闭", 34004},
    {kTool, "ID_STR_FILTER", "支持的打印文件(*.prn,*.prt)|*.prn;*.prt|所有文件(*.*)|*.*|", 0},
    {kTool, "IDR_MENU_NORMAL_CLEAN", "普通", 0},
    {kTool, "IDR_MENU_STRONG_CLEAN", "强度", 0},
    {kTool, "ID_POP_CLEAN_HEAD1", "喷头1", 0},
    {kTool, "ID_POP_CLEAN_HEAD2", "喷头2", 0},
    {kTool, "ID_POP_CLEAN_HEAD3", "喷头3", 0},
    {kTool, "ID_POP_CLEAN_HEAD4", "喷头4", 0},
    {kTool, "ID_POP_CLEAN_ALL_HEAD", "全部", 0},
    {kTool, "ID_POP_CLEAN_TWO_HEAD", "双头", 0},
    {kTool, "ID_POP_HEAD_STATUS", "喷头状态", 0},
    {kTool, "ID_POP_HEAD_HORIZONTAL_CALIBRATION", "水平校准", 0},
    {kTool, "ID_POP_HEAD_VERTICAL_CALIBRATION", "垂直校准", 0},
    {kTool, "ID_POP_FOUR_HEAD_NOZZLES_ADJUST", "喷头间距校准", 0},
    {kTool, "ID_POP_DOUBLE_HEAD_CALIBRATION", "双头校准", 0},
    {"PRINT_CANCEL_PROMPT", "strCloseSoftWarePrompt", "当前正在打印,是否确定关闭软件?", 0},
    {kLanguageSectionName, "strPrompt", kDefaultPrompt, 0},
    {kLanguageSectionName, "strLanguageName", "Chinese", 0},
    {kLanguageSectionName, "strLanguage", "chs", 0},
    {"ERROR_INFORMATION", "strErrorID", "错误编号:", 0},
    {"ERROR_INFORMATION", "strErrorCode", "错误代码:", 0},
    {"ERROR_INFORMATION", "strErrorInfo", "错误信息:", 0},
    {"ERROR_INFORMATION", "strErrorTime", "出错时间:", 0},
};

}  // namespace

// A view of the table, not a copy.
std::span<const FrameText> FrameTexts() { return kTexts; }

// Compares the characters of both names, not their pointers, so the arguments may come from any
// buffer. The first match wins, which makes a second row with the same pair unreachable here.
const FrameText& Row(std::string_view section, std::string_view key) {
  for (const FrameText& t : kTexts)
    if (section == t.section && key == t.key) return t;
  // A misspelt name fails loudly here instead of showing up as an empty label.
  throw std::out_of_range("no frame text " + std::string(section) + "/" + std::string(key));
}

// RowsOf(36021) gives the close row and then the open row; an element the table lacks gives an
// empty vector. Element 0 collects the frame's own texts, which belong to no common control.
std::vector<const FrameText*> RowsOf(int element) {
  std::vector<const FrameText*> rows;
  for (const FrameText& t : kTexts)
    if (t.element == element) rows.push_back(&t);
  return rows;
}

// For an element with several rows this is the topmost: 35018 gives the link text, not the offline
// one. Asking for 0 gives the continue text, so 0 is no useful argument here.
const FrameText* FirstRowOf(int element) {
  for (const FrameText& t : kTexts)
    if (t.element == element) return &t;
  return nullptr;
}

// The row's text goes along as the default, so a missing translation still gives a readable label.
std::string Lookup(CIniFile& language, const FrameText& row) {
  return language.GetString(row.section, row.key, row.text);
}

std::string SafeLanguageCode(const std::string& code, const std::string& fallback) {
  // Tested on its own because the loop below has nothing to object to in an empty code and would
  // let it through.
  if (code.empty()) return fallback;
  for (const char c : code) {
    // Plain range comparisons keep the answer independent of the current locale, and the bytes of
    // non-ASCII characters fall outside the ranges.
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    // One bad character rejects the whole code instead of being cut out: "zh-CN" comes back
    // unchanged, while "a/b" stops at the slash and gives the fallback.
    if (!ok) return fallback;
  }
  return code;
}

}  // namespace lumvextexts
