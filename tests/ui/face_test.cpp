// The seam to a presenter: the model reports what changed, and user actions come back through input.
#include "ui_fixture.h"

namespace {

class RecordingFace : public ui::Headless {
 public:
  std::vector<std::pair<int, ui::Change>> changes;
  std::vector<int> created, destroyed;
  void WindowCreated(ui::Window& w) override {
    created.push_back(w.Id());
    Headless::WindowCreated(w);
  }
  void WindowDestroyed(ui::Window& w) override {
    destroyed.push_back(w.Id());
    Headless::WindowDestroyed(w);
  }
  void WindowChanged(ui::Window& w, ui::Change c) override {
    changes.push_back({w.Id(), c});
    Headless::WindowChanged(w, c);
  }
};

TEST(FaceSeam, ModelReportsLifetimeAndChanges) {
  auto owned = std::make_unique<RecordingFace>();
  RecordingFace& face = *owned;
  ui::Application app(std::move(owned));
  {
    ui::Dialog dlg("d");
    dlg.SetId(1);
    auto& edit = dlg.Add<ui::Edit>(10, ui::Rect{});
    auto& combo = dlg.Add<ui::ComboBox>(11, ui::Rect{});
    combo.AddString("a");
    EXPECT_TRUE(face.created.empty());  // nothing shown before the window is created
    dlg.Create(nullptr);
    EXPECT_EQ(face.created, (std::vector<int>{1, 10, 11}));
    face.changes.clear();
    edit.SetText("x");
    dlg.EnableItem(11, false);
    combo.SetCurSel(0);
    using C = ui::Change;
    EXPECT_EQ(face.changes,
              (std::vector<std::pair<int, C>>{{10, C::Text}, {11, C::Enabled}, {11, C::Selection}}));
    // What the presenter reports back takes the same path as the headless helpers.
    EXPECT_FALSE(ui::input::Select(combo, 0));  // disabled
    EXPECT_TRUE(ui::input::EditText(edit, "yz"));
    EXPECT_EQ(edit.Text(), "yz");
  }
  EXPECT_EQ(face.destroyed, (std::vector<int>{11, 10, 1}));
  EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
}

TEST(FaceSeam, HeadlessLoopEndsWhenNothingCanHappen) {
  ui::Application app;
  auto& face = *ui::Headless::Current();
  ui::Dialog dlg("d");
  dlg.Create(nullptr);
  auto& list = dlg.Add<ui::ListBox>(5, ui::Rect{0, 0, 100, 100});
  list.AddString("one");
  list.AddString("two");
  int doubles = 0;
  dlg.BindDoubleClicked(5, [&] { ++doubles; });
  int ticks = 0;
  dlg.BindTimer([&](int) {
    if (++ticks == 3) dlg.KillTimer(1);
  });
  dlg.SetTimer(1, 250);
  EXPECT_EQ(app.Run(), 0);  // runs the timer out, then returns
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(face.MouseAt(dlg, ui::MessageType::MouseDoubleClick, {10, list.ItemHeight() + 2}));
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(doubles, 1);
}

}  // namespace
