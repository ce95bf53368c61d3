// Automatic placement of controls that come without coordinates, and the choice of face at start.
#include "ui/qt/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/headless.h"
#include "ui/qt/choose_face.h"
#include "ui/qt/qt_face.h"

namespace {

using ui::Kind;
using ui::qt::LayoutItem;

TEST(AutoLayout, LinesGroupsAndTheButtonRow) {
  // group A { label+edit+spin, check }, group B { label, tall list, button, edit }, then OK/Cancel.
  const std::vector<LayoutItem> items = {
      {Kind::GroupBox, {60, 20}}, {Kind::Static, {40, 17}},   {Kind::Edit, {150, 24}},
      {Kind::Spin, {18, 24}},     {Kind::CheckBox, {90, 20}}, {Kind::GroupBox, {60, 20}},
      {Kind::Static, {70, 17}},   {Kind::ListBox, {200, 80}}, {Kind::Button, {60, 26}},
      {Kind::Edit, {150, 24}},    {Kind::Button, {50, 26}},   {Kind::Button, {90, 26}}};
  const auto plan = ui::qt::PlanLayout(items, 300);
  const auto& r = plan.rects;
  ASSERT_EQ(r.size(), items.size());
  EXPECT_EQ(plan.size.cx, 300);
  // Label, field and spin share a line; the label column ends before the field.
  EXPECT_EQ(r[1].top, r[2].top);
  EXPECT_EQ(r[2].top, r[3].top);
  EXPECT_LE(r[1].right, r[2].left);
  EXPECT_EQ(r[2].right, r[3].left);
  // Each group box frames the controls declared after it, up to the next group box.
  for (int i : {1, 2, 3, 4}) EXPECT_EQ(r[i].Intersect(r[0]), r[i]) << i;
  for (int i : {6, 7, 8, 9}) EXPECT_EQ(r[i].Intersect(r[5]), r[i]) << i;
  EXPECT_LT(r[0].bottom, r[5].top);
  // A label before a tall control stands on its own line above it.
  EXPECT_LT(r[6].bottom, r[7].top);
  EXPECT_GE(r[7].Height(), 120);
  // The push button inside the flow keeps its line; the last two are the bottom-right row.
  EXPECT_LT(r[8].bottom, r[9].top);
  EXPECT_EQ(r[10].top, r[11].top);
  EXPECT_GT(r[10].top, r[5].bottom);
  EXPECT_EQ(r[11].right, plan.size.cx - ui::qt::kLayoutMargin);
  EXPECT_LT(r[10].right, r[11].left);
  EXPECT_EQ(plan.size.cy, r[11].bottom + ui::qt::kLayoutMargin);
  for (std::size_t i = 0; i < r.size(); ++i)
    for (std::size_t j = i + 1; j < r.size(); ++j)
      if (items[i].kind != Kind::GroupBox && items[j].kind != Kind::GroupBox) {
        EXPECT_TRUE(r[i].Intersect(r[j]).IsEmpty()) << i << "/" << j;
      }
}

TEST(AutoLayout, WidensForWideContent) {
  const auto plan = ui::qt::PlanLayout({{Kind::Static, {400, 17}}, {Kind::Button, {75, 26}}}, 100);
  EXPECT_EQ(plan.size.cx, 400 + 2 * ui::qt::kLayoutMargin);
  EXPECT_EQ(plan.rects[0].Width(), 400);
}

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ChooseFace, QtWhenADisplayOrOffscreenIsThereHeadlessOtherwise) {
  struct Case {
    const char* platform;
    const char* display;
    bool forceHeadless;
    bool qt;
  };
  for (const Case& c : {Case{"offscreen", nullptr, false, true}, Case{nullptr, ":0", false, true},
                        Case{nullptr, nullptr, false, false}, Case{"offscreen", nullptr, true, false}}) {
    EnvVar p("QT_QPA_PLATFORM", c.platform), d("DISPLAY", c.display), w("WAYLAND_DISPLAY", nullptr);
    std::string prog = "printer", flag = "--headless";
    char* argv[] = {prog.data(), flag.data(), nullptr};
    int argc = c.forceHeadless ? 2 : 1;
    EXPECT_EQ(ui::qt::DisplayAvailable(), c.platform || c.display);
    // Only the offscreen case may start Qt here: there is no X server behind ":0".
    if (c.display && !c.platform) continue;
    auto face = ui::qt::ChooseFace(argc, argv);
    EXPECT_EQ(dynamic_cast<ui::qt::QtFace*>(face.get()) != nullptr, c.qt) << (c.platform ? c.platform : "-");
    EXPECT_EQ(dynamic_cast<ui::Headless*>(face.get()) != nullptr, !c.qt);
  }
}

}  // namespace
