// Automatic placement of a dialog's controls when its description gives no coordinates: controls in
// declaration order, one line each, a label beside the field that follows it, a spin beside its field,
// group boxes as frames around the controls declared after them, push buttons side by side, and the
// buttons that end the declaration as the dialog's button row at the bottom right.
//
// A pure function of the controls' kinds and preferred sizes, so that it can be checked without Qt.
#pragma once

#include <vector>

#include "ui/types.h"
#include "ui/window.h"

namespace ui::qt {

struct LayoutItem {
  Kind kind = Kind::Window;
  Size hint;               // the widget's preferred size
  bool multiLine = false;  // a multi-line edit is as tall as a list
};

struct LayoutPlan {
  std::vector<Rect> rects;  // one per item, in the container's client coordinates
  Size size;                // the container size the controls need
};

inline constexpr int kLayoutMargin = 11;
inline constexpr int kLayoutGap = 6;

// `minWidth`: the container's own width; the plan is at least that wide.
LayoutPlan PlanLayout(const std::vector<LayoutItem>& items, int minWidth);

}  // namespace ui::qt
