// The task list view: its controls and captions in both languages, state texts, the row texts of both
// lists, the column widths after a resize and the tabs.
#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

TEST_F(TaskListTest, WithoutLanguageSectionsEveryTextIsItsChineseDefault) {
  ui::TabControl* tabs = view->Tabs();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->Id(), 1);
  EXPECT_EQ(tabs->GetItemText(0), "打印列表");
  EXPECT_EQ(tabs->GetItemText(1), "历史记录");
  EXPECT_EQ(view->PrintList()->Id(), 382);
  EXPECT_EQ(view->HistoryList()->Id(), 383);
  EXPECT_EQ(view->PrintList()->Parent(), tabs);
  const std::vector<std::string> print = {"任务名",   "精度",     "图片大小",   "PASS模式", "状态",
                                          "提交时间", "打印时间", "已打印幅数", "任务ID",   "文件路径"};
  ASSERT_EQ(view->PrintList()->GetColumnCount(), 10);
  for (int c = 0; c < 10; ++c) {
    EXPECT_EQ(view->PrintList()->GetColumnCaption(c), print[c]);
    EXPECT_EQ(view->HistoryList()->GetColumnCaption(c), c == 5 ? "开始打印时间" : print[c]);
  }
  const char* states[] = {"就绪",     "正在打印", "打印完成", "暂停打印", "取消打印",
                          "等待打印", "打印错误", "重复打印", "循环打印", "等待RIP数据"};
  for (unsigned s = 0; s < 10; ++s) EXPECT_EQ(view->GetTaskStateText(s), states[s]);
  EXPECT_EQ(view->GetTaskStateText(10), "就绪");
  EXPECT_EQ(view->GetTaskStateText(0xFFFFFFFFu), "就绪");
  EXPECT_EQ(view->ShownList(), 1);  // until the first change of tab
}

TEST_F(TaskListTest, ALanguageSwitchRecaptionsEverythingAndRewritesTheStates) {
  __PRINT_TASK_INFO* t = Add(Header("a.prn"));
  ASSERT_NE(t, nullptr);
  AddHistory(*t)->nTaskState = TASK_DONE;
  t->nTaskState = TASK_PAUSED;
  folder.Write("Language/lg_en.lgl",
               "[PRINT_LIST_PRINT]\nstrPrintList=Print list\nstrTaskName=Task\n"
               "[PRINT_LIST_HISTORY]\nstrHistoryList=History\nstrStartPrintTime=Started\n"
               "[PRINT_TASK_STATUS]\nstrPausePrint=Paused\nstrPrintEnd=Done\n");
  language.SetFileName((folder.Path() / "Language/lg_en.lgl").string());
  ASSERT_TRUE(language.Load(0));
  view->ApplyLanguage();
  EXPECT_EQ(view->Tabs()->GetItemText(0), "Print list");
  EXPECT_EQ(view->Tabs()->GetItemText(1), "History");
  EXPECT_EQ(view->PrintList()->GetColumnCaption(0), "Task");
  EXPECT_EQ(view->PrintList()->GetColumnCaption(1), "精度");  // a key the file lacks keeps its default
  EXPECT_EQ(view->HistoryList()->GetColumnCaption(5), "Started");
  EXPECT_EQ(Cell(view->PrintList(), 0, 4), "Paused");
  EXPECT_EQ(Cell(view->HistoryList(), 0, 4), "Done");
  // The tabs are still found by their captions.
  ShowTab(1);
  EXPECT_EQ(view->ShownList(), CPrintTaskListForm::SHOWN_HISTORY);
}

TEST_F(TaskListTest, RowTextsOfThePrintListAndTheHistory) {
  HeaderFields f;  // 10000 x 2000 pixels at 720 x 600 dpi: 352.7 mm x 84.6 mm
  __PRINT_TASK_INFO* t = Add(Header("row.prn", 1, f));
  ASSERT_NE(t, nullptr);
  CTaskListCtrl* list = view->PrintList();
  EXPECT_EQ(Cell(list, 0, 0), "row.prn");
  EXPECT_EQ(Cell(list, 0, 1), "720 x 600");
  EXPECT_EQ(Cell(list, 0, 2), "352mm x 84mm");
  EXPECT_EQ(Cell(list, 0, 3), "4");
  EXPECT_EQ(Cell(list, 0, 4), "就绪");
  EXPECT_EQ(Cell(list, 0, 5), tasklist::ClockText(t->tmSubmitTime));
  EXPECT_NEAR(static_cast<double>(t->tmSubmitTime), static_cast<double>(tasklist::NowSeconds()), 5);
  EXPECT_EQ(Cell(list, 0, 6), "");
  EXPECT_EQ(Cell(list, 0, 7), "0/1");
  EXPECT_EQ(Cell(list, 0, 8), std::to_string(t->stTaskParam.uiSerialNumber));
  EXPECT_EQ(Cell(list, 0, 9), Path("row.prn"));
  EXPECT_EQ(image.task, t);
  EXPECT_EQ(status.task, t);
  EXPECT_EQ(set.task, t);
  EXPECT_EQ(set.row, 0);

  // A zero resolution (a short header) shows 0 mm, not a division by zero.
  HeaderFields zero;
  zero.xdpi = 0;
  ASSERT_NE(Add(Header("zero.prn", 1, zero)), nullptr);
  EXPECT_EQ(Cell(list, 1, 1), "0 x 600");
  EXPECT_EQ(Cell(list, 1, 2), "0mm x 84mm");

  // History: a finished task stores the driver's done count; the row never shows more than the total.
  __PRINT_TASK_INFO done = *t;
  done.nTaskState = TASK_DONE;
  done.stTaskParam.nPrintNum = 5;
  done.tmStartPrintTime = 3600 * 5;
  done.tsPrintTime = 26 * 3600 + 2 * 60 + 3;
  view->HistoryTasks().push_back(std::make_unique<__PRINT_TASK_INFO>(done));
  __PRINT_TASK_INFO* h = view->HistoryTasks().back().get();
  poc->m_nPrintDoneNumAtStart.store(7);
  view->AddHistoryRow(h, CPrintTaskListForm::HISTORY_ROW_FINISHED);
  CTaskListCtrl* history = view->HistoryList();
  EXPECT_EQ(h->stTaskParam.nPrintDoneNum, 7);
  EXPECT_EQ(Cell(history, 0, 4), "打印完成");
  EXPECT_EQ(Cell(history, 0, 5), tasklist::ClockText(3600 * 5));
  EXPECT_EQ(Cell(history, 0, 6), "02:02:03");  // hours within the day
  EXPECT_EQ(Cell(history, 0, 7), "5/5");
  EXPECT_EQ(history->GetColumnWidth(6), 100);
  EXPECT_EQ(image.task, h);
  EXPECT_EQ(status.task, h);

  // Read back from the history file: the stored count, whatever the driver says.
  done.stTaskParam.nPrintDoneNum = 3;
  AddHistory(done);
  EXPECT_EQ(Cell(history, 1, 7), "3/5");
}

TEST_F(TaskListTest, ColumnWidthsFollowTheViewAndTheHistoryHidesTheResolution) {
  const int expected[] = {111, 111, 166, 90, 111, 90, 0, 90, 0, 229};  // w = 1007 - 7 = 1000
  for (int width : {1500, 1007}) view->Move(ui::Rect::FromSize(0, 0, width, 300));
  for (int c = 0; c < 10; ++c) {
    EXPECT_EQ(view->PrintList()->GetColumnWidth(c), expected[c]) << c;
    EXPECT_EQ(view->HistoryList()->GetColumnWidth(c), c == 1 ? 0 : expected[c]) << c;
  }
  EXPECT_EQ(view->Tabs()->WindowRect(), view->ClientRect());
  EXPECT_EQ(view->PrintList()->WindowRect(), view->Tabs()->PageArea());

  // A column a person widened goes back at the next paint; the history's resolution stays hidden.
  view->HistoryList()->UserResizeColumn(1, 80);
  view->PrintList()->UserResizeColumn(0, 300);
  ui::Headless::Render(*view);
  EXPECT_EQ(view->HistoryList()->GetColumnWidth(1), 0);
  EXPECT_EQ(view->PrintList()->GetColumnWidth(0), 111);
}

TEST_F(TaskListTest, TheTabsDecideTheShownListAndWhatTheViewsShow) {
  __PRINT_TASK_INFO* a = Add(Header("a.prn"));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 3; ++i) AddHistory(*a);
  Select(view->HistoryList(), {0});
  ShowTab(1);
  EXPECT_FALSE(view->PrintList()->IsVisible());
  EXPECT_TRUE(view->HistoryList()->IsVisible());
  EXPECT_EQ(view->ShownList(), CPrintTaskListForm::SHOWN_HISTORY);
  EXPECT_EQ(view->HistoryList()->ListKind(), CTaskListCtrl::LIST_KIND_HISTORY);
  EXPECT_EQ(image.task, view->HistoryTasks()[2].get());  // row 0 selected: the last record
  EXPECT_EQ(image.lastForce, 0);
  EXPECT_EQ(set.shownList, 2);

  Select(view->PrintList(), {});
  ShowTab(0);
  EXPECT_EQ(view->ShownList(), CPrintTaskListForm::SHOWN_PRINT_LIST);
  EXPECT_EQ(view->PrintList()->ListKind(), CTaskListCtrl::LIST_KIND_PRINT);
  EXPECT_EQ(image.task, a);  // no selection: task 0
  EXPECT_EQ(status.task, a);
  EXPECT_EQ(set.row, 0);
}

}  // namespace
}  // namespace tasklisttest
