// What the main frame's four bar builders fill in: the command ribbon, the parameter bar, the status bar
// and the error bar. The frame makes each bar window and hands it here.
//
// Least forms: each leaves its bar empty, notes once on the process log that it is a stand-in and
// returns 0 (bar not built). Everything the frame does with a bar element looks it up by id and skips
// it when absent, so an empty bar is safe.
#pragma once

#include <functional>
#include <string>

#include "mainapp/bars/vu_tool_bar.h"

class CIniFile;
struct __POC_PRINT_PARAM;

struct CBarBuildContext {
  __POC_PRINT_PARAM* pPrintParam = nullptr;
  CIniFile* pLanguage = nullptr;
  const ui::Font* pFont = nullptr;
  std::function<void(const char*)> log;  // one line on the process log
};

namespace lumvexbars {

// Also reads the pause and continue texts of the pause button.
int BuildRibbon(CMFCNEWRibbonBar& bar, const CBarBuildContext& ctx, std::string& strPauseText,
                std::string& strContinueText);
int BuildParameterBar(CVUToolBar& bar, const CBarBuildContext& ctx);
// Also sets whether config/SISC.ini was read and how many ink panes the status timer serves.
int BuildStatusBar(CVUToolBar& bar, const CBarBuildContext& ctx, int& nInkFileLoaded, int& nInkPaneCount);
int BuildErrorBar(CVUToolBar& bar, const CBarBuildContext& ctx);

}  // namespace lumvexbars
