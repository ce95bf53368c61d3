// Automatic placement: lines in declaration order, label/field pairs, groups, button rows.
#include "ui/qt/layout.h"

#include <algorithm>

namespace ui::qt {

namespace {

// Plans a container in two passes over its items: the first finds the width from the widest line,
// the second walks down with y and fills in the rectangles. The buttons at the end are split off
// beforehand and placed last, against the right margin. While a group box is open, x0 and right
// hold a narrower span, and closing it restores them. The plan's rectangles keep the index order
// of the items, so a caller can match them up by position.
constexpr int kIndent = 10;      // controls inside a group box
constexpr int kGroupTitle = 20;  // room for a group box's caption
constexpr int kGroupBottom = 8;
constexpr int kMinButton = 75;
constexpr int kSpinWidth = 20;

bool IsField(Kind k) {
  return k == Kind::Edit || k == Kind::ComboBox || k == Kind::Slider || k == Kind::Progress ||
         k == Kind::Spin;
}
bool IsTall(const LayoutItem& i) {
  switch (i.kind) {
    case Kind::Edit:
      return i.multiLine;
    case Kind::ListBox:
    case Kind::ListView:
    case Kind::Tab:
    case Kind::Picture:
    case Kind::View:
    case Kind::Window:
    case Kind::Dialog:
    case Kind::PropertyPage:
    case Kind::Splitter:
      return true;
    default:
      return false;
  }
}
// The hint counts only between the base and 240: a list view hinting 100 gets 160, one hinting 300
// gets 240.
int TallHeight(const LayoutItem& i) {
  const int base = i.kind == Kind::ListView || i.kind == Kind::Tab ? 160 : 120;
  return std::max(base, std::min(i.hint.cy, 240));
}
int ButtonWidth(const LayoutItem& i) { return std::max(kMinButton, i.hint.cx); }

}  // namespace

LayoutPlan PlanLayout(const std::vector<LayoutItem>& items, int minWidth) {
  const int n = static_cast<int>(items.size());
  LayoutPlan plan;
  plan.rects.assign(items.size(), Rect{});
  // A label pairs only with a one-line field right after it; before a multi-line edit it takes a
  // line of its own.
  auto isLabelOfField = [&](int i) {
    return items[i].kind == Kind::Static && i + 1 < n && IsField(items[i + 1].kind) && !IsTall(items[i + 1]);
  };
  // A spin that follows another spin is no buddy and gets its own line.
  auto isBuddy = [&](int i) {
    return items[i].kind == Kind::Spin && i > 0 && IsField(items[i - 1].kind) &&
           items[i - 1].kind != Kind::Spin;
  };

  // The buttons that end the declaration are the dialog's button row.
  int bottomStart = n;
  while (bottomStart > 0 && items[bottomStart - 1].kind == Kind::Button) --bottomStart;

  // Width: the widest line, the label column, the button rows.
  int labelW = 0;
  // One label column serves the whole container, so that the fields line up.
  for (int i = 0; i < bottomStart; ++i)
    if (isLabelOfField(i)) labelW = std::max(labelW, items[i].hint.cx);
  const bool grouped =
      std::any_of(items.begin(), items.end(), [](auto& i) { return i.kind == Kind::GroupBox; });
  int content = 0;
  for (int i = 0; i < bottomStart; ++i) {
    const LayoutItem& it = items[i];
    if (isLabelOfField(i)) {
      content = std::max(content, labelW + kLayoutGap + std::max(120, items[i + 1].hint.cx));
    } else if (it.kind == Kind::Button) {
      int row = 0;
      // Each button adds a gap, and the last gap is taken off below: two buttons of 75 make 162 -
      // 6 = 156.
      for (; i < bottomStart && items[i].kind == Kind::Button; ++i) row += ButtonWidth(items[i]) + kLayoutGap;
      // The inner loop stopped one past the run; stepping back lets the outer ++i land on that
      // item instead of skipping it.
      --i;
      content = std::max(content, row - kLayoutGap);
    } else if (it.kind != Kind::GroupBox) {
      content = std::max(content, std::min(it.hint.cx, 480));
    }
  }
  int bottomW = 0;
  for (int i = bottomStart; i < n; ++i) bottomW += ButtonWidth(items[i]) + (i > bottomStart ? kLayoutGap : 0);
  const int inner = content + (grouped ? 2 * kIndent : 0);
  const int width = std::max({minWidth, inner + 2 * kLayoutMargin, bottomW + 2 * kLayoutMargin});

  int y = kLayoutMargin;
  int x0 = kLayoutMargin, right = width - kLayoutMargin;
  int group = -1, groupTop = 0;
  // Here y already includes the gap after the last control. With y = 100 the frame ends at 100 - 6
  // + 8 = 102, and the next line starts at 108.
  auto closeGroup = [&] {
    if (group < 0) return;
    plan.rects[group] = {kLayoutMargin, groupTop, width - kLayoutMargin, y - kLayoutGap + kGroupBottom};
    y = plan.rects[group].bottom + kLayoutGap;
    x0 = kLayoutMargin;
    right = width - kLayoutMargin;
    group = -1;
  };

  for (int i = 0; i < bottomStart; ++i) {
    const LayoutItem& it = items[i];
    if (it.kind == Kind::GroupBox) {
      // Groups do not nest: a new box ends the open one.
      closeGroup();
      group = i;
      groupTop = y;
      y += kGroupTitle;
      x0 = kLayoutMargin + kIndent;
      right = width - kLayoutMargin - kIndent;
      continue;
    }
    if (isLabelOfField(i)) {
      const LayoutItem& field = items[i + 1];
      const bool buddy = i + 2 < bottomStart && isBuddy(i + 2);
      const int h = std::max({it.hint.cy, field.hint.cy, buddy ? items[i + 2].hint.cy : 0});
      plan.rects[i] = {x0, y, x0 + labelW, y + h};
      // The spin is cut from the field's right end, so the line keeps its full width.
      const int fieldRight = buddy ? right - kSpinWidth : right;
      plan.rects[i + 1] = {x0 + labelW + kLayoutGap, y, fieldRight, y + h};
      if (buddy) plan.rects[i + 2] = {fieldRight, y, right, y + h};
      i += buddy ? 2 : 1;
      y += h + kLayoutGap;
      continue;
    }
    if (it.kind == Kind::Button) {
      int x = x0, h = 0;
      for (; i < bottomStart && items[i].kind == Kind::Button; ++i) {
        const int w = ButtonWidth(items[i]);
        plan.rects[i] = Rect::FromSize(x, y, w, items[i].hint.cy);
        h = std::max(h, items[i].hint.cy);
        x += w + kLayoutGap;
      }
      --i;
      y += h + kLayoutGap;
      continue;
    }
    if (IsField(it.kind) && i + 1 < bottomStart && isBuddy(i + 1)) {
      const int h = std::max(it.hint.cy, items[i + 1].hint.cy);
      plan.rects[i] = {x0, y, right - kSpinWidth, y + h};
      plan.rects[i + 1] = {right - kSpinWidth, y, right, y + h};
      ++i;
      y += h + kLayoutGap;
      continue;
    }
    const int h = IsTall(it) ? TallHeight(it) : it.hint.cy;
    const int w = it.kind == Kind::Spin ? kSpinWidth : right - x0;
    plan.rects[i] = Rect::FromSize(x0, y, w, h);
    y += h + kLayoutGap;
  }
  // Closed before the button row is placed, so that the row lies below the frame.
  closeGroup();

  if (bottomStart < n) {
    int h = 0;
    for (int i = bottomStart; i < n; ++i) h = std::max(h, items[i].hint.cy);
    y += kLayoutGap;  // a little air above the dialog's buttons
    // The width was made at least bottomW plus both margins, so x cannot fall left of the margin.
    int x = width - kLayoutMargin - bottomW;
    for (int i = bottomStart; i < n; ++i) {
      const int w = ButtonWidth(items[i]);
      plan.rects[i] = Rect::FromSize(x, y, w, h);
      x += w + kLayoutGap;
    }
    y += h + kLayoutGap;
  }
  // The gap after the last line gives way to the bottom margin.
  plan.size = {width, y - kLayoutGap + kLayoutMargin};
  return plan;
}

}  // namespace ui::qt
