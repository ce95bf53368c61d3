// What the main frame's four bar builders fill in: the command ribbon, the parameter bar, the status bar
// and the error bar. The frame makes each bar window and hands it here; a null bar is a window that
// could not be made: the builder returns 0 and builds nothing.
//
// Texts come from the frame's language file (section, key and the built-in Chinese text of each
// element); values from the machine configuration, which the builders also correct where the bars
// leave a switch without its control (the flash switch, the Y margin, queue print, white ink).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mainapp/bars/vu_tool_bar.h"

class CIniFile;
struct __POC_PRINT_PARAM;

struct CBarBuildContext {
  __POC_PRINT_PARAM* pPrintParam = nullptr;
  CIniFile* pLanguage = nullptr;
  const ui::Font* pFont = nullptr;
  std::function<void(const char*)> log;  // one line on the process log
  std::string strProgramFolder;          // config/SISC.ini lies under it
};

namespace lumvexbars {

// Element ids the frame and its handlers share with the builders.
enum : int {
  ID_RIBBON_FILE_OPEN = 32778,
  ID_RIBBON_PRINT = 35000,
  ID_RIBBON_PAUSE = 35002,
  ID_PANE_INK_HEADER = 35019,
  ID_PANE_INK_FIRST = 35020,
  ID_MOISTURIZER_LIST = 36024,
};
inline constexpr int kMaxInkPanes = 9;
inline constexpr int kEditWidth = 50;
inline constexpr int kListWidth = 58;
inline constexpr double kPi = 3.141592;  // as the machine's grating counts were worked out

// Also reads the pause and continue texts of the pause button.
int BuildRibbon(CMFCNEWRibbonBar* bar, const CBarBuildContext& ctx, std::string& strPauseText,
                std::string& strContinueText);
int BuildParameterBar(CVUToolBar* bar, const CBarBuildContext& ctx);
// Also sets whether config/SISC.ini was read and how many ink panes the status timer serves.
int BuildStatusBar(CVUToolBar* bar, const CBarBuildContext& ctx, int& nInkFileLoaded, int& nInkPaneCount);
int BuildErrorBar(CVUToolBar* bar, const CBarBuildContext& ctx);

// A colour text "r,g,b": each part's leading decimal digits, low 8 bits; "n" gives (0,n,n) and "g,b"
// gives (0,g,b). The value holds red in its low byte, then green, then blue.
std::uint32_t ParseColorText(const std::string& strText);
inline ui::Color ColorOf(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
          static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

// A length in mm as the bar's edits show it: "%0.2f", locale-free.
std::string FormatMm(double dbMM);

// The grating counts of one turn of an object: trunc(diameter x 3.141592 / 25.4 x counts / 4.0), 0 when
// that lies outside 32 bits or is not a number.
std::int32_t GratingCounts(double dbDiameter, std::uint32_t dwCounts);
// The same, none when the counts lie outside 32 bits or are not a number.
std::optional<std::int32_t> TurnGratingCounts(double dbDiameter, std::uint32_t dwCounts);

// The pictures of the buttons 35005 to 35008 (left, right, feed, retract) by the direction table.
void MovePictures(const __POC_PRINT_PARAM& p, int (&pics)[4]);

}  // namespace lumvexbars
