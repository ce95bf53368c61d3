// Report list: selection rules, hit tests and sub-item rectangles, right-click menus.
#include "ui_fixture.h"

namespace {

using uitest::UiTest;
constexpr int kList = 300;

class ReportList : public UiTest {
 protected:
  void SetUp() override {
    host.Create(nullptr);
    // The height fits the header and exactly five rows of 20, so eight rows need scrolling. The
    // columns add up to 210 of the 300 pixels, which leaves an empty strip on the right for the
    // hit tests.
    list = &host.Add<ui::ListView>(kList, ui::Rect{10, 10, 310, 10 + ui::ListView::kHeaderHeight + 5 * 20});
    list->InsertColumn(0, "Name", ui::Align::Left, 100);
    list->InsertColumn(1, "State", ui::Align::Center, 60);
    list->InsertColumn(2, "Copies", ui::Align::Right, 50);
    for (int i = 0; i < 8; ++i) {
      // Row -1 appends, and the result is the new row's index, needed to fill the other cells.
      const int r = list->InsertItem(-1, "task" + std::to_string(i));
      list->SetItemText(r, 1, "ready");
      list->SetItemData(r, 1000 + i);
    }
    list->SetFullRowSelect(true);
    host.BindNotify(kList, ui::Notify::ItemChanged, [this](ui::Notification& n) {
      // XOR keeps the bits that differ, so a row is recorded when its selected state flips and not
      // for other state changes.
      if ((n.oldState ^ n.newState) & ui::LVIS_SELECTED) changed.push_back(n.row);
    });
  }
  ui::Dialog host{"host", {400, 400}};
  ui::ListView* list = nullptr;
  std::vector<int> changed;
};

TEST_F(ReportList, ClicksSelectByTheModifierRules) {
  face.ClickRow(host, kList, 2);
  face.ClickRow(host, kList, 5, 0, ui::kShift);  // range from the mark
  EXPECT_EQ(list->SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
  // The Shift click extends the range but leaves the mark on row 2, so a further Shift click would
  // start there again.
  EXPECT_EQ(list->GetSelectionMark(), 2);
  face.ClickRow(host, kList, 3, 0, ui::kCtrl);  // toggles one
  EXPECT_EQ(list->SelectedRows(), (std::vector<int>{2, 4, 5}));
  changed.clear();
  face.ClickRow(host, kList, 7);  // a plain click keeps only that row
  EXPECT_EQ(list->SelectedRows(), std::vector<int>{7});
  // The old rows are released before the new one is selected. Row 3 is missing because the Ctrl
  // click had already cleared it.
  EXPECT_EQ(changed, (std::vector<int>{2, 4, 5, 7}));
  face.ClickRow(host, kList, -1);  // beside the rows
  EXPECT_EQ(list->GetSelectedCount(), 0);
  EXPECT_EQ(list->GetNextSelected(-1), -1);
}

TEST_F(ReportList, SingleSelectionListKeepsOneRow) {
  list->SetSingleSelection(true);
  list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  // The limit holds for calls from code as well as for clicks: selecting row 6 releases row 1.
  list->SetItemState(6, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  EXPECT_EQ(list->SelectedRows(), std::vector<int>{6});
  // Ctrl would add a row in a list with multiple selection; here it replaces the selected one.
  face.ClickRow(host, kList, 3, 0, ui::kCtrl);
  EXPECT_EQ(list->SelectedRows(), std::vector<int>{3});
}

TEST_F(ReportList, HitTestsAndSubItemRectanglesAgree) {
  struct Case {
    ui::Point p;
    int row, column;
    bool header;
  };
  const int h = ui::ListView::kHeaderHeight;
  // Points are relative to the list. Left and top edges belong to a cell, right and bottom edges
  // do not: x = 209 is still column 2, while 210 is no column. For y = h + 45, 45 / 20 gives row
  // 2. At h + 100 the five visible rows have ended.
  for (const Case& c : {Case{{5, 5}, -1, 0, true}, Case{{5, h}, 0, 0, false},
                        Case{{120, h + 45}, 2, 1, false}, Case{{209, h + 99}, 4, 2, false},
                        Case{{210, h + 10}, 0, -1, false}, Case{{5, h + 100}, -1, -1, false}}) {
    const ui::ListHit hit = list->HitTest(c.p);
    EXPECT_EQ(hit.row, c.row) << c.p.x << "," << c.p.y;
    EXPECT_EQ(hit.column, c.column) << c.p.x << "," << c.p.y;
    EXPECT_EQ(hit.onHeader, c.header);
    // Where both indexes are valid the rectangle exists and must contain the point, which ties the
    // two calculations together.
    if (hit.row >= 0 && hit.column >= 0) {
      EXPECT_TRUE(list->SubItemRect(hit.row, hit.column)->Contains(c.p));
    }
  }
  EXPECT_EQ(*list->SubItemRect(2, 1), (ui::Rect{100, h + 40, 160, h + 60}));
  EXPECT_FALSE(list->SubItemRect(8, 0).has_value());
  // Scrolled: the rows move up under the header.
  EXPECT_EQ(list->CountPerPage(), 5);
  list->EnsureVisible(7);
  // Row 7 becomes the last of five visible rows, so the first is 7 - 5 + 1 = 3.
  EXPECT_EQ(list->GetTopIndex(), 3);
  EXPECT_EQ(list->HitTest({5, h + 1}).row, 3);
  EXPECT_EQ(list->SubItemRect(7, 0)->top, h + 4 * 20);
}

TEST_F(ReportList, ClickByPointFollowsTheHitTest) {
  // These are host coordinates, so the list's offset of 10 is added to both. The point lies in
  // column 1, which matters for the second click.
  const ui::Point inRow3 = {10 + 120, 10 + ui::ListView::kHeaderHeight + 3 * 20 + 5};
  ui::input::ClickAt(host, inRow3);
  EXPECT_EQ(list->SelectedRows(), std::vector<int>{3});
  // Without full-row select a click outside the first column selects nothing.
  list->SetFullRowSelect(false);
  ui::input::ClickAt(host, {inRow3.x, inRow3.y + 20});
  // The click in row 4 selects nothing, and it also clears row 3.
  EXPECT_EQ(list->GetSelectedCount(), 0);
}

TEST_F(ReportList, RightClickSelectsAndOpensTheRegisteredMenu) {
  ui::Menu popup;
  popup.AddItem(32782, "Add").AddItem(32787, "Delete");
  app.Menus().Register(318, ui::Menu().AddPopup("", popup));
  host.BindCommand(32787, [&] { list->DeleteItem(list->GetNextSelected(-1)); });
  list->BindContextMenu([&](ui::Point screen) {
    // Load hands out a copy, so the new text and the graying below apply to this popup alone.
    ui::Menu m = *app.Menus().Load(318);
    ui::Menu* sub = m.SubMenu(0);
    sub->SetText(32787, "Delete task");
    sub->Enable(32782, false, true);
    if (list->GetSelectedCount() > 0) sub->TrackPopup(*list, screen);
  });
  // The answer must be queued first, because the popup opens and is answered within the right
  // click.
  face.AnswerMenu(32787);
  ui::input::RightClickRow(*list, 4, 1);
  ASSERT_EQ(face.Menus().size(), 1u);
  EXPECT_EQ(face.Menus()[0].menu.FindItem(32787)->text, "Delete task");
  EXPECT_TRUE(face.Menus()[0].menu.FindItem(32782)->grayed);
  EXPECT_EQ(list->GetItemCount(), 7);
  // The right click had selected row 4, so the command deleted "task4" and the next row moved up.
  EXPECT_EQ(list->GetItemText(4, 0), "task5");
  // The registered template is unchanged by the popup's edits.
  EXPECT_EQ(app.Menus().Load(318)->SubMenu(0)->FindItem(32787)->text, "Delete");
  // A grayed item chosen anyway is no command.
  face.AnswerMenu(32782);
  ui::input::RightClickRow(*list, 0);
  EXPECT_EQ(face.Menus().back().answer, 32782);
  EXPECT_EQ(list->GetItemCount(), 7);
}

TEST_F(ReportList, CellColoursAndColumnsEdit) {
  list->SetCellColors(1, 2, ui::kWhite, ui::Color{0, 174, 239});
  EXPECT_EQ(list->CellBackColor(1, 2), (ui::Color{0, 174, 239}));
  EXPECT_EQ(list->CellTextColor(1, 1), ui::kBlack);
  // Old columns 1 and 2 become 2 and 3, taking their texts and colours along.
  list->InsertColumn(1, "New", ui::Align::Left, 30);  // cells shift with their column
  EXPECT_EQ(list->CellBackColor(1, 3), (ui::Color{0, 174, 239}));
  EXPECT_EQ(list->GetItemText(0, 2), "ready");
  int resizing = 0;
  host.BindNotify(kList, ui::Notify::HeaderChanging, [&](ui::Notification& n) {
    ++resizing;
    // The position is the proposed width. 5 is refused and the column stays at 100; 140 is
    // accepted. The handler runs for both.
    n.veto = n.pos < 10;
  });
  ui::input::ResizeColumn(*list, 0, 5);
  EXPECT_EQ(list->GetColumnWidth(0), 100);
  ui::input::ResizeColumn(*list, 0, 140);
  EXPECT_EQ(list->GetColumnWidth(0), 140);
  EXPECT_EQ(resizing, 2);
}

}  // namespace
