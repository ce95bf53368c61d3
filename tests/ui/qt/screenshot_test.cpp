// What the Qt face shows: a small sample dialog laid out by the face and saved as a PNG (looked at by
// eye), and a canvas view that shows exactly the pixels the model painted.
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "qt_fixture.h"
#include "support/temp_program_folder.h"
#include "ui/headless.h"

namespace {

enum : int {
  IDC_SHOT_NAME = 1001,
  IDC_SHOT_SPEED,
  IDC_SHOT_SPIN,
  IDC_SHOT_MODE,
  IDC_SHOT_FAST,
  IDC_SHOT_PREVIEW
};

class JobDialog : public ui::Dialog {
 public:
  JobDialog() : Dialog("Job settings", {320, 10}) {}
  void CreateControls() override {
    using K = ui::ControlKind;
    ui::AddControls(*this, {{K::GroupBox, ui::IDC_STATIC, "Job", {}},
                            {K::Static, ui::IDC_STATIC, "Name", {}},
                            {K::Edit, IDC_SHOT_NAME, "bottle-300ml", {}},
                            {K::Static, ui::IDC_STATIC, "Passes", {}},
                            {K::Edit, IDC_SHOT_SPEED, "4", {}, ui::kStyleDigits},
                            {K::Spin, IDC_SHOT_SPIN, "", {}},
                            {K::Static, ui::IDC_STATIC, "Mode", {}},
                            {K::DropList, IDC_SHOT_MODE, "", {}},
                            {K::CheckBox, IDC_SHOT_FAST, "Bidirectional", {}},
                            {K::DefaultButton, ui::IDOK, "OK", {}},
                            {K::Button, ui::IDCANCEL, "Cancel", {}}});
  }
  bool OnInitDialog() override {
    auto* mode = Get<ui::ComboBox>(IDC_SHOT_MODE);
    mode->AddString("Fine");
    mode->SetCurSel(0);
    Get<ui::CheckBox>(IDC_SHOT_FAST)->SetCheck(ui::BST_CHECKED);
    return true;
  }
};

TEST(Screenshot, SampleDialogIsLaidOutAndSavedAsPng) {
  qttest::QtApp qt;
  JobDialog dlg;
  dlg.Create(nullptr);
  qt.face->ProcessEvents(50);
  // Every control got a place inside the dialog, and no two share one (a group box holds its members).
  std::vector<ui::Rect> placed;
  for (ui::Window* c : dlg.Children()) {
    const ui::Rect r = c->WindowRect();
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.Intersect(dlg.ClientRect()), r) << c->Text();
    if (c->GetKind() != ui::Kind::GroupBox) placed.push_back(r);
    EXPECT_EQ(ui::qt::WidgetOf(*c)->geometry(), QRect(r.left, r.top, r.Width(), r.Height()));
  }
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_TRUE(placed[i].Intersect(placed[j]).IsEmpty()) << i << "/" << j;
  // The label sits on its field's line; the dialog's buttons end at the bottom right.
  const ui::Rect name = dlg.Find(IDC_SHOT_NAME)->WindowRect(), ok = dlg.Find(ui::IDOK)->WindowRect(),
                 cancel = dlg.Find(ui::IDCANCEL)->WindowRect();
  EXPECT_EQ(ok.top, cancel.top);
  EXPECT_LT(ok.right, cancel.left);
  EXPECT_GT(ok.top, dlg.Find(IDC_SHOT_FAST)->WindowRect().bottom);
  EXPECT_EQ(dlg.Find(IDC_SHOT_SPIN)->WindowRect().top, dlg.Find(IDC_SHOT_SPEED)->WindowRect().top);
  EXPECT_GT(name.left, 60);

  const QImage shot = ui::qt::Grab(dlg);
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);  // text and frames, not an empty window

  const testsupport::ScratchDir scratch_temp("ui_qt_tests");
  const auto& temp = scratch_temp.Path();
  std::filesystem::create_directories(temp);
  const auto png = temp / "job_dialog.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string()), "PNG"));
  EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
  // A copy to look at; the folder keeps itself out of version control.
  std::error_code ec;
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  std::filesystem::create_directories(look, ec);
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / "job_dialog.png", std::filesystem::copy_options::overwrite_existing,
                             ec);
}

TEST(Canvas, ViewShowsExactlyWhatTheModelPainted) {
  qttest::QtApp qt;
  ui::Dialog host("chart", {200, 120});
  host.Create(nullptr);
  auto& view = host.Add<ui::View>(6, ui::Rect::FromSize(10, 10, 160, 90));
  view.BindPaint([](ui::Canvas& c) {
    c.FillRect({0, 0, 160, 90}, ui::Color{250, 250, 240});
    c.SetPen(ui::Color{200, 0, 0}, 2);
    c.Polyline({{5, 80}, {40, 20}, {80, 60}, {150, 10}});
    c.SetBrush(ui::Color{0, 90, 200});
    c.Ellipse({100, 50, 140, 85});
    c.DrawText("DPI 720", ui::Rect{5, 5, 100, 20}, ui::DT_LEFT | ui::DT_SINGLELINE);
  });
  qt.face->ProcessEvents(20);
  const ui::Image shown = ui::qt::FromQImage(ui::qt::Grab(view));
  ASSERT_EQ(shown.Width(), 160);
  ASSERT_EQ(shown.Height(), 90);
  EXPECT_TRUE(shown == ui::Headless::Render(view));
  EXPECT_EQ(shown.Pixel(120, 67), (ui::Color{0, 90, 200}));
}

}  // namespace
