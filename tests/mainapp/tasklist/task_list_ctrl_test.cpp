// The task list control: its task menu by list, printer status and task state, what a click, a
// double click and the keys do, and the view's small operations behind the menu and the ribbon.
#include "mainapp/views/task_ravelin_page.h"
#include "tasklist_fixture.h"
#include "ui/input.h"

namespace tasklisttest {
namespace {

using ListCtrlTest = TaskListTest;

// The seven items in menu order, each '+' enabled, 'x' greyed, '-' disabled but not grey.
std::string Items(const ui::Menu& menu) {
  // A greyed item gives 'x' before its enabled flag is looked at. A missing id gives '?', which no
  // expected string contains, so a lost item fails the comparison instead of crashing here.
  std::string out;
  for (int id : {32782, 32783, 32788, 32785, 32787, 32851, 32873}) {
    const ui::MenuItem* item = menu.FindItem(id);
    out += item == nullptr ? '?' : item->grayed ? 'x' : item->enabled ? '+' : '-';
  }
  return out;
}

TEST_F(ListCtrlTest, TheTaskMenuFollowsTheListThePrinterAndTheFirstSelectedTask) {
  struct Case {
    int kind;
    std::uint32_t status;
    std::vector<__TASK_STATE> selected;  // rows 0.. selected, in this order
    const char* items;
    const char* pauseText;
  };
  const char* kPause = "暂停打印(Ctrl+Pause)";
  const char* kContinue = "继续打印(Ctrl+Pause)";
  // The marks follow the id order in Items. For "-x++x+x" that is 32782 disabled, 32783 grey,
  // 32788 and 32785 enabled, 32787 grey, 32851 enabled and 32873 grey.
  const Case cases[] = {
      {0, 1, {TASK_READY}, "-+xx+++", kPause},
      {0, 2, {TASK_WAITING}, "-+xx+++", kPause},
      {0, 2, {TASK_PRINTING}, "-x++x+x", kPause},
      {0, 3, {TASK_PAUSED}, "-x++x+x", kContinue},
      {0, 1, {TASK_DONE}, "-x++x+x", kPause},
      {0, 2, {TASK_WAIT_RIP_DATA}, "-xxxx+x", kPause},
      {0, 2, {TASK_PRINTING, TASK_READY}, "-x++x+x", kPause},  // the first selected row decides
      {0, 2, {TASK_READY, TASK_PRINTING}, "-+xx+++", kPause},
      {0, 20, {TASK_READY}, "-xxxx+x", kPause},
      {0, 0, {TASK_READY}, "xxxx+++", kPause},
      {2, 2, {TASK_DONE}, "+xxx++x", kPause},
      {1, 2, {TASK_DONE}, "+xxxx+x", kPause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " status " << c.status << " " << c.items);
    // Kind 1 has no control of its own here: it runs on the print list, and SetListInfo below
    // tells the control which kind it is.
    CTaskListCtrl* list = c.kind == 2 ? view->HistoryList() : view->PrintList();
    CTaskArray& tasks = c.kind == 2 ? view->HistoryTasks() : view->PrintTasks();
    // Records and rows are emptied together because row i stands for tasks[i]; a leftover on
    // either side would shift the pairing for the next case.
    tasks.clear();
    list->DeleteAllItems();
    std::vector<int> rows;
    for (__TASK_STATE s : c.selected) {
      tasks.push_back(std::make_unique<__PRINT_TASK_INFO>());
      tasks.back()->nTaskState = s;
      rows.push_back(list->InsertItem(-1, "t"));
    }
    Select(list, rows);
    list->SetListInfo(c.kind, c.kind);
    poc->Status(c.status);
    const auto menu = list->PrepareContextMenu();
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(Items(*menu), c.items);
    EXPECT_EQ(menu->FindItem(32788)->text, c.pauseText);
  }

  // The last case left a row in the print list, so it is the missing selection, not an empty list,
  // that gives no menu.
  Select(view->PrintList(), {});
  EXPECT_FALSE(view->PrintList()->PrepareContextMenu().has_value());
  view->PrintList()->UserRightClick(-1, 0);
  EXPECT_TRUE(face.Menus().empty()) << "no row, no menu";
}

TEST_F(ListCtrlTest, TheChosenItemGoesToTheMainWindowWithItsLanguageText) {
  language.SetFileName((folder.Path() / "lg.lgl").string());
  // The file must be written before Load reads it. It holds one key on purpose: the delete item
  // takes its text from here, while 32782 has to fall back to its built-in text.
  folder.Write("lg.lgl", "[PRINT_MENU_CONTROL]\nstrDeleteTask=Delete task\n");
  language.Load(0);
  app.SetMainWindow(&host);
  int deleted = 0;
  host.BindCommand(32787, [&] { ++deleted; });
  Add(Header("a.prn"));
  poc->Status(PRINTER_STATUS_READY);
  // The answer is set before the right click, because the menu is opened and answered inside that
  // call.
  face.AnswerMenu(32787);
  view->PrintList()->UserRightClick(0, 0);
  ASSERT_EQ(face.Menus().size(), 1u);
  EXPECT_EQ(face.Menus()[0].menu.FindItem(32787)->text, "Delete task");
  EXPECT_EQ(face.Menus()[0].menu.FindItem(32782)->text, "添加到打印列表");
  EXPECT_EQ(deleted, 1);
}

TEST_F(ListCtrlTest, AClickShowsTheTaskAndHoldsTheSchedulerOffTheViewsForTwentyTicks) {
  Add(Header("a.prn"));
  __PRINT_TASK_INFO* b = Add(Header("b.prn"));
  // A second task is printing so that the scheduler has something else to show once the hold on
  // the views ends.
  b->nTaskState = TASK_PRINTING;
  view->PrintList()->SetListInfo(0, 0);
  view->PrintList()->UserClick(0, 0);
  EXPECT_EQ(image.task, view->PrintTasks()[0].get());
  EXPECT_EQ(image.lastForce, 1);
  EXPECT_EQ(set.task, view->PrintTasks()[0].get());
  EXPECT_EQ(status.task, view->PrintTasks()[0].get());
  EXPECT_EQ(set.clicks, 1);

  // The call count is compared, not the task pointer, so a refresh with the same task would also
  // be noticed. Nineteen ticks leave it unchanged and the twentieth brings b; at 500 ms a tick the
  // hold lasts about ten seconds.
  const int shown = image.calls;
  for (int k = 0; k < 19; ++k) Tick(PRINTER_STATUS_PRINTING);
  EXPECT_EQ(image.calls, shown) << "the operator's choice stays in the views";
  Tick(PRINTER_STATUS_PRINTING);
  EXPECT_EQ(image.task, b) << "then the printing task comes back";
}

TEST_F(ListCtrlTest, DoubleClickDeleteAndPageKeys) {
  __PRINT_TASK_INFO* a = Add(Header("a.prn"));
  // The history gets its own copy of the record, so it outlives the clear below. From then on a
  // points to a deleted task and must not be used.
  AddHistory(*a);
  view->PrintTasks().clear();
  view->PrintList()->DeleteAllItems();
  ShowTab(1);
  view->HistoryList()->UserDoubleClick(0, 0);
  ASSERT_EQ(view->PrintTasks().size(), 1u) << "back to the print list";

  ui::Dialog mainWindow{"main", {100, 100}};
  mainWindow.Create(nullptr);
  app.SetMainWindow(&mainWindow);
  std::vector<int> jogs;
  // The keys are noted in the order they reach the main window, which shows that the list passes
  // them on.
  mainWindow.BindKey([&](const ui::Message& m) {
    jogs.push_back(m.key);
    return true;
  });
  Select(view->PrintList(), {0});
  const int top = view->PrintList()->GetTopIndex();
  ui::input::KeyDown(*view->PrintList(), ui::VK_NEXT);
  ui::input::KeyDown(*view->PrintList(), ui::VK_PRIOR);
  // Pumping first delivers messages that are still queued, so the check does not run ahead of the
  // keys.
  face.Pump();
  EXPECT_EQ(jogs, (std::vector<int>{ui::VK_NEXT, ui::VK_PRIOR}));
  EXPECT_EQ(view->PrintList()->GetTopIndex(), top);

  ui::input::KeyDown(*view->PrintList(), ui::VK_DELETE);
  EXPECT_TRUE(view->PrintTasks().empty());
  // jogs is declared after mainWindow and so is destroyed first; closing the window here means its
  // key handler cannot run with a dead reference.
  mainWindow.Destroy();
}

TEST_F(ListCtrlTest, RowRewriteRibbonQuestionWhiteInkCountAndInkStatistics) {
  __PRINT_TASK_INFO* a = Add(Header("a.prn"));
  a->nTaskState = TASK_PRINTING;
  a->stTaskParam.nPassMode = 6;
  // The record's address travels as an integer, so the view has to find it among its own tasks
  // before using it.
  view->UpdateTaskRow(0, reinterpret_cast<std::intptr_t>(a));
  EXPECT_EQ(Cell(view->PrintList(), 0, 4), "正在打印");
  EXPECT_EQ(Cell(view->PrintList(), 0, 3), "6");
  // The address of a view and a row past the end are both turned down, and row 0 keeps its text.
  view->UpdateTaskRow(0, reinterpret_cast<std::intptr_t>(&status));  // not a record of the list
  view->UpdateTaskRow(5, reinterpret_cast<std::intptr_t>(a));
  EXPECT_EQ(Cell(view->PrintList(), 0, 3), "6");

  a->stTaskParam.bWhiteInkBackPrint = 1;
  Select(view->PrintList(), {0});
  EXPECT_EQ(view->CanEditSelectedTask(), 1);
  ShowTab(1);
  EXPECT_EQ(view->CanEditSelectedTask(), 0) << "not while the history is shown";
  ShowTab(0);
  Select(view->PrintList(), {});
  EXPECT_EQ(view->CanEditSelectedTask(), 0);

  Add(Header("b.prn"));
  // The result is the number of tasks changed, here a.prn and b.prn.
  EXPECT_EQ(view->SetAllTasksWhiteInkRepeatCount(3), 2);
  for (const auto& t : view->PrintTasks()) EXPECT_EQ(t->stTaskParam.wWhiteInkRepeatCount, 3);
  Config().bDefaultSaveInkEnable = 1;
  // Index 9 is set alone, so a reload that copied a shorter table or shifted the indexes would not
  // bring 40 to the same place in the tasks.
  Config().nDefaultInkLevelPerColor[9] = 40;
  view->ReloadTasks();
  for (const auto& t : view->PrintTasks()) {
    EXPECT_EQ(t->stTaskParam.bSaveInk, 1);
    EXPECT_EQ(t->stTaskParam.nSaveInkIndex[9], 40);
  }

  Select(view->PrintList(), {});
  view->ShowRavelinPage();
  EXPECT_TRUE(face.ModalsShown().empty()) << "no row, no dialog";
  Select(view->PrintList(), {1});
  face.AnswerModal(ui::IDCANCEL);
  view->ShowRavelinPage();
  // The count is one over both calls: the call without a selection added none, and the cancelled
  // dialog still counts as shown.
  EXPECT_EQ(face.ModalsShown().size(), 1u);
}

}  // namespace
}  // namespace tasklisttest
