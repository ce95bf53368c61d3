// The seam to a presenter: the model reports what changed, and user actions come back through input.
#include <fstream>

#include "support/bmp_writer.h"
#include "support/temp_program_folder.h"
#include "ui/image_file.h"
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

namespace {

// The pointer as the model knows it: where the last mouse message put it, unless the face knows
// better; a test can move it without any message, as a person leaving a window quickly does. Statics
// that do not notify let the mouse through.
TEST(FaceSeam, PointerPositionAndPartRepaints) {
  ui::Application app;
  auto& face = *ui::Headless::Current();
  ui::Dialog dlg("d");
  dlg.Move(ui::Rect::FromSize(100, 50, 300, 200));
  auto& child = dlg.Add<ui::Static>(7, ui::Rect{20, 30, 120, 60});
  dlg.Create(nullptr);
  std::vector<ui::Point> seen;
  dlg.BindMouse([&](const ui::Message& m) { seen.push_back(m.point); });
  face.MouseAt(dlg, ui::MessageType::MouseMove, {25, 35});
  EXPECT_EQ(app.CursorPos(), (ui::Point{125, 85}));
  // The static does not notify, so the dialog below it hears the mouse, at its own coordinates.
  EXPECT_THAT(seen, ::testing::ElementsAre(ui::Point{25, 35}));
  face.MovePointer(dlg, {400, 5});
  EXPECT_EQ(app.CursorPos(), (ui::Point{500, 55}));
  EXPECT_EQ(child.ScreenToClient(app.CursorPos()), (ui::Point{380, -25}));

  const int before = face.ChangeCount();
  child.InvalidateRect({5, 6, 50, 20});
  EXPECT_EQ(child.LastInvalidated(), (ui::Rect{5, 6, 50, 20}));
  child.Invalidate();
  EXPECT_EQ(child.LastInvalidated(), child.ClientRect());
  EXPECT_EQ(face.ChangeCount(), before + 2);
}

TEST(FaceSeam, PictureFilesLoadThroughTheFace) {
  const testsupport::ScratchDir dir("ui_image_file");
  const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  };
  const std::string bmp = write("logo.bmp", testsupport::MakeBmp(3, -2, 32, 10, 20, 30));
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const std::string jpg = write("logo.jpg", jpeg);
  std::vector<std::uint8_t> cut = testsupport::MakeBmp(3, 2, 24, 1, 2, 3);
  cut.resize(cut.size() - 4);
  const std::string shortFile = write("short.bmp", cut);

  // Without an application the model's reader answers; the headless face reads BMP only.
  EXPECT_EQ(ui::LoadImageFile(bmp).Pixel(2, 1), (ui::Color{10, 20, 30}));
  ui::Application app;
  const ui::Image img = ui::LoadImageFile(bmp);
  ASSERT_EQ(img.Width(), 3);
  EXPECT_EQ(img.Height(), 2);
  EXPECT_EQ(img.Pixel(0, 0), (ui::Color{10, 20, 30}));
  EXPECT_TRUE(ui::LoadImageFile(jpg).IsNull());
  EXPECT_TRUE(ui::LoadImageFile(shortFile).IsNull());
  EXPECT_TRUE(ui::LoadImageFile((dir / "none.bmp").string()).IsNull());
}

}  // namespace
