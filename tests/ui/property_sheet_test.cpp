// Property sheets: pages created on first showing, modified flag and Apply, validation on leaving.
#include "ui_fixture.h"

namespace {

using uitest::UiTest;
constexpr int kValue = 2001;

class ValuePage : public ui::PropertyPage {
 public:
  explicit ValuePage(std::string caption) : PropertyPage(std::move(caption)) {}
  int applied = 0, resets = 0, stored = 0;
  bool valid = true;
  void CreateControls() override {
    Add<ui::Edit>(kValue, ui::Rect{10, 10, 100, 30}).SetDigitsOnly(true);
    BindChange(kValue, [this] { SetModified(true); });
  }
  bool OnKillActive() override { return valid; }
  bool OnApply() override {
    ++applied;
    stored = GetItemInt(kValue);
    return PropertyPage::OnApply();
  }
  void OnReset() override { ++resets; }
};

class Sheet : public UiTest {
 protected:
  Sheet() {
    sheet.AddPage(first);
    sheet.AddPage(second);
  }
  ui::PropertySheet sheet{"Options"};
  ValuePage first{"First"}, second{"Second"};
};

TEST_F(Sheet, ApplyCommitsModifiedPagesAndStaysOpen) {
  face.AnswerModal([&](ui::Dialog& d) {
    ui::Window* apply = d.Find(ui::ID_APPLY_NOW);
    EXPECT_FALSE(apply->IsEnabled());
    EXPECT_FALSE(second.IsCreated());  // not shown yet
    face.Type(d, kValue, "12");
    EXPECT_TRUE(first.IsModified());
    EXPECT_TRUE(apply->IsEnabled());
    face.Click(d, ui::ID_APPLY_NOW);
    EXPECT_FALSE(d.ModalEnded());
    EXPECT_EQ(first.stored, 12);
    EXPECT_EQ(second.applied, 0);  // never shown, nothing to apply
    EXPECT_FALSE(apply->IsEnabled());
    face.Click(d, ui::IDCANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(first.applied, 1);
  EXPECT_EQ(first.resets, 1);
}

TEST_F(Sheet, LeavingAnInvalidPageIsRefused) {
  face.AnswerModal([&](ui::Dialog& d) {
    first.valid = false;
    face.Select(d, ui::kSheetTabId, 1);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.Tabs()->GetCurSel(), 0);
    first.valid = true;
    face.Select(d, ui::kSheetTabId, 1);
    EXPECT_EQ(sheet.GetActivePage(), &second);
    EXPECT_FALSE(first.IsVisible());
    // Controls of several pages share ids: each page finds its own.
    second.SetItemText(kValue, "7");
    EXPECT_EQ(first.GetItemText(kValue), "");
    face.Click(d, ui::IDOK);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  EXPECT_EQ(first.applied, 1);
  EXPECT_EQ(second.stored, 7);
}

// The sheet's own Apply, OK and Cancel handlers may replace the defaults (e.g. an applied sheet
// that reports OK even when cancelled).
TEST_F(Sheet, BoundButtonHandlersReplaceTheDefaults) {
  bool appliedOnce = false;
  sheet.BindCommand(ui::ID_APPLY_NOW, [&] {
    sheet.OnApplyNow();
    appliedOnce = true;
  });
  sheet.BindCommand(ui::IDCANCEL, [&] { sheet.EndDialog(appliedOnce ? ui::IDOK : ui::IDCANCEL); });
  face.AnswerModal([&](ui::Dialog& d) {
    face.Type(d, kValue, "3");
    face.Click(d, ui::ID_APPLY_NOW);
    face.Key(d, kValue, ui::VK_ESCAPE);
  });
  EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  EXPECT_EQ(first.stored, 3);
  EXPECT_EQ(first.resets, 0);
  // Shown again: pages are created afresh.
  face.AnswerModal(ui::IDCANCEL);
  appliedOnce = false;
  EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
}

}  // namespace
