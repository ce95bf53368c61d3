// ink_status: config/SISC.ini as the status bar reads it when it builds its ink panes: at most nine
// panes, each with the name and the colours of its keys by the colour-text rule, and the error button
// last whatever the file holds.
#include <string>

#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "mainapp/bars/bar_builders.h"

PC_FUZZ_TARGET(ink_status) {
  const std::string_view text = pcfuzz::AsText(data, size);
  pcfuzz::PutFile("config/SISC.ini", text);
  __POC_PRINT_PARAM param;
  param.nInkStatusCtrlShowMode = 1;
  CBarBuildContext ctx;
  ctx.pPrintParam = &param;
  ctx.strProgramFolder = pcfuzz::ProgramFolder().string();
  CVUToolBar bar;
  int loaded = 0, count = -1;
  FUZZ_CHECK(lumvexbars::BuildStatusBar(&bar, ctx, loaded, count) == 1);
  FUZZ_CHECK(loaded == 1);
  FUZZ_CHECK(count >= 0 && count <= lumvexbars::kMaxInkPanes);
  FUZZ_CHECK(bar.Panes().size() == 5u + static_cast<unsigned>(count));
  FUZZ_CHECK(bar.Panes().back().id == 34003);
  CIniFile ini;
  ini.SetFileName((pcfuzz::ProgramFolder() / "config/SISC.ini").string());
  ini.Load(0);
  for (int n = 0; n < count; ++n) {
    const CStatusBarInkStatusPane* pane = bar.FindInkPane(lumvexbars::ID_PANE_INK_FIRST + n);
    FUZZ_CHECK(pane != nullptr);
    const std::string k = std::to_string(n);
    FUZZ_CHECK(pane->Name() == ini.GetString("INK_STATUS", "InkStatus_Name_" + k, ""));
    const std::string back = ini.GetString("INK_STATUS", "InkStatus_Bk_Color_" + k, "0,0,0");
    FUZZ_CHECK(pane->BackColor() == lumvexbars::ColorOf(lumvexbars::ParseColorText(back)));
  }
  return 0;
}
