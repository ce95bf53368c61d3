// The least bar builders (see bar_builders.h).
#include "mainapp/bars/bar_builders.h"

#include <mutex>

namespace lumvexbars {

namespace {

void NoteOnce(std::once_flag& once, const CBarBuildContext& ctx, const char* what) {
  std::call_once(once, [&] {
    if (ctx.log) ctx.log(what);
  });
}

}  // namespace

int BuildRibbon(CMFCNEWRibbonBar&, const CBarBuildContext& ctx, std::string&, std::string&) {
  static std::once_flag once;
  NoteOnce(once, ctx, "CreateRibbon: stand-in, the ribbon stays empty");
  return 0;
}

int BuildParameterBar(CVUToolBar&, const CBarBuildContext& ctx) {
  static std::once_flag once;
  NoteOnce(once, ctx, "CreateParameterBar: stand-in, the bar stays empty");
  return 0;
}

int BuildStatusBar(CVUToolBar&, const CBarBuildContext& ctx, int& nInkFileLoaded, int& nInkPaneCount) {
  static std::once_flag once;
  NoteOnce(once, ctx, "CreateStatusBar: stand-in, the bar stays empty");
  nInkFileLoaded = 0;
  nInkPaneCount = 0;
  return 0;
}

int BuildErrorBar(CVUToolBar& bar, const CBarBuildContext& ctx) {
  static std::once_flag once;
  NoteOnce(once, ctx, "CreateErrorBar: stand-in, the bar stays empty");
  // The error display writes its message into the bar from the first error on.
  bar.ShowMessage(true);
  bar.SetMessage({});
  return 0;
}

}  // namespace lumvexbars
