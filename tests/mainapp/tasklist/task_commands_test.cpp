// The operator's task commands against a scripted printer: print (queue printing, machine types),
// pause and resume, cancel, delete, removal of one task with its file and its stop request, and the way
// back from the history.
#include <cstdlib>

#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

using CommandTest = TaskListTest;

// Row 1 is selected in every case. With neither queue printing nor type 10 only that task starts
// to wait; with either of them the whole list does.
TEST_F(CommandTest, PrintCommandByQueuePrintingAndMachineType) {
  struct Case {
    int queue, type;
    std::vector<__TASK_STATE> after;
    // waitingSent is the number expected in m_nPrintTaskNum, and firstRow the first selected row
    // after the command. On type 10 without queue printing all three tasks wait, yet the number
    // sent is 0.
    int waitingSent, firstRow;
    bool countersReset;
  } const cases[] = {
      {0, 0, {TASK_READY, TASK_WAITING, TASK_WAIT_RIP_DATA}, 1, 0, false},  // the selection only
      {1, 0, {TASK_WAITING, TASK_WAITING, TASK_WAITING}, 3, 1, false},
      {0, 10, {TASK_WAITING, TASK_WAITING, TASK_WAITING}, 0, 1, true},
      {1, 10, {TASK_WAITING, TASK_WAITING, TASK_WAITING}, 3, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "queue " << c.queue << " type " << c.type);
    view->PrintTasks().clear();
    view->PrintList()->DeleteAllItems();
    auto tasks = Tasks({TASK_READY, TASK_ERROR, TASK_WAIT_RIP_DATA});
    for (auto* t : tasks) {
      // 4, 5 and 6 differ from the values after a reset, which are 1, 1 and 0, so the checks can
      // tell a reset counter from an untouched one.
      t->stTaskParam.nReCurPrintTimes = 4;
      t->stTaskParam.dwCyclePrintCurPrintTimes = 5;
      t->stTaskParam.nPrintDoneNum = 6;
    }
    Config().bQueuePrintEnable = c.queue;
    Config().nSpecialPrinterType = c.type;
    Select(view->PrintList(), {1});
    // No case expects -1, so even the 0 of the third case must have been written by the command.
    poc->m_nPrintTaskNum.store(-1);
    ASSERT_EQ(view->StartSelectedTasks(), 1);
    EXPECT_EQ(States(), c.after);
    EXPECT_EQ(poc->m_nPrintTaskNum.load(), c.waitingSent);
    EXPECT_EQ(poc->m_nTaskListTaskNum.load(), 3);
    EXPECT_EQ(view->FirstSelectedRow(), c.firstRow);
    // Task 2 is not the selected one: its counters show that the reset on type 10 reaches the
    // whole list. With queue printing on, the same machine type leaves them alone.
    EXPECT_EQ(tasks[2]->stTaskParam.nPrintDoneNum, c.countersReset ? 0 : 6);
    EXPECT_EQ(tasks[2]->stTaskParam.nReCurPrintTimes, c.countersReset ? 1 : 4);
    EXPECT_EQ(tasks[2]->stTaskParam.dwCyclePrintCurPrintTimes, c.countersReset ? 1u : 5u);
  }
}

// The command returns 0 and changes nothing, both for an empty selection and for a list with a
// task that counts as active.
TEST_F(CommandTest, PrintCommandIsRefusedWhileATaskIsActiveOrNothingIsSelected) {
  auto tasks = Tasks({TASK_READY, TASK_READY});
  poc->m_nPrintTaskNum.store(-1);
  Select(view->PrintList(), {});
  EXPECT_EQ(view->StartSelectedTasks(), 0);
  Select(view->PrintList(), {0});
  // Finished and cancelled tasks block a start too. Ready, failed and waiting-for-RIP tasks are
  // left out here, as the command starts with them in the list.
  for (__TASK_STATE active :
       {TASK_PRINTING, TASK_DONE, TASK_PAUSED, TASK_CANCELLED, TASK_WAITING, TASK_REPEAT, TASK_CYCLE}) {
    // The active task is not the selected one, so a single such task anywhere in the list is
    // enough to refuse the command.
    tasks[1]->nTaskState = active;
    EXPECT_EQ(view->CanStartPrint(), 0) << active;
    EXPECT_EQ(view->StartSelectedTasks(), 0) << active;
    EXPECT_EQ(tasks[0]->nTaskState, TASK_READY);
  }
  // The value set at the start is still there, so a refused command does not report any number of
  // waiting tasks.
  EXPECT_EQ(poc->m_nPrintTaskNum.load(), -1);
}

// Both commands take one task per call, the first from the top in the state they look for, and
// return 0 when there is none.
TEST_F(CommandTest, PauseAndResumeTheFirstMatchingTask) {
  auto tasks = Tasks({TASK_READY, TASK_PRINTING, TASK_PRINTING});
  EXPECT_EQ(view->ResumeTask(), 0);
  // The first call pauses row 1 and the second row 2; the third finds no printing task left.
  EXPECT_EQ(view->PauseTask(), 1);
  EXPECT_EQ(view->PauseTask(), 1);
  EXPECT_EQ(view->PauseTask(), 0);
  EXPECT_EQ(States(), (std::vector<__TASK_STATE>{TASK_READY, TASK_PAUSED, TASK_PAUSED}));
  EXPECT_EQ(view->ResumeTask(), 1);
  EXPECT_EQ(States(), (std::vector<__TASK_STATE>{TASK_READY, TASK_PRINTING, TASK_PAUSED}));
  // Only the three calls that found a task set a status: 3 for each pause and 2 for the resume.
  // The two refused calls leave no entry.
  EXPECT_EQ(poc->StatusesSet(), (std::vector<std::uint32_t>{3, 3, 2}));
}

// The argument decides whether the operator is asked first: 1 shows the question, 0 cancels
// without it.
TEST_F(CommandTest, CancelAsksWhenToldAndStopsOnlyAnActiveJob) {
  auto tasks = Tasks({TASK_READY, TASK_PRINTING});
  // No printing task: no question at all.
  tasks[1]->nTaskState = TASK_READY;
  view->CancelPrinting(1);
  EXPECT_TRUE(face.MessageBoxes().empty());

  tasks[1]->nTaskState = TASK_PRINTING;
  poc->Status(2);
  // The answer has to be in place before the command, because the message box is modal and the
  // call returns only once it is closed.
  face.AnswerMessageBox(ui::IDCANCEL, "当前正在打印,是否确定停止?");
  view->CancelPrinting(1);
  EXPECT_EQ(tasks[1]->nTaskState, TASK_PRINTING);
  // After a refusal the printer must not have been told anything either, not just the task left
  // alone.
  EXPECT_TRUE(poc->StatusesSet().empty());

  poc->Status(1);  // the printer is not printing: nothing to stop
  view->CancelPrinting(0);
  EXPECT_EQ(tasks[1]->nTaskState, TASK_PRINTING);

  // Status 26 counts as an active job just as 2 does, so the cancel goes through.
  poc->Status(26);
  face.AnswerMessageBox(ui::IDOK);
  view->CancelPrinting(1);
  EXPECT_EQ(tasks[1]->nTaskState, TASK_CANCELLED);
  // The single 5 covers the whole test: none of the three earlier calls set a status.
  EXPECT_EQ(poc->StatusesSet(), (std::vector<std::uint32_t>{5}));
  EXPECT_TRUE(poc->Logged("点击取消打印"));
}

TEST_F(CommandTest, CancelWithQueuePrintingSendsTheQueueBack) {
  // One task of each kind. Those that were waiting, paused, failed or short of RIP data go back to
  // ready, the printing one is cancelled and the finished one keeps its state.
  Tasks({TASK_WAITING, TASK_PAUSED, TASK_ERROR, TASK_WAIT_RIP_DATA, TASK_PRINTING, TASK_DONE});
  Config().bQueuePrintEnable = 1;
  // 3 is the status PauseTask sets, so a job paused at the printer can be cancelled too.
  poc->Status(3);
  view->CancelPrinting(0);
  EXPECT_EQ(States(), (std::vector<__TASK_STATE>{TASK_READY, TASK_READY, TASK_READY, TASK_READY,
                                                 TASK_CANCELLED, TASK_DONE}));
  EXPECT_EQ(poc->StatusesSet(), (std::vector<std::uint32_t>{5}));
}

TEST_F(CommandTest, ACancelledReceivedFileJobLeavesTheListAtOnce) {
  auto tasks = Tasks({TASK_READY, TASK_PRINTING});
  // Type 1 is a received file job. Unlike a local task, which stays listed as cancelled, it is
  // removed within the same call and its path reported as finished.
  tasks[1]->stTaskParam.byJobType = 1;
  poc->Status(2);
  view->CancelPrinting(0);
  ASSERT_EQ(view->PrintTasks().size(), 1u);
  EXPECT_EQ(view->PrintList()->GetItemCount(), 1);
  EXPECT_THAT(view->FinishedJobs(), testing::ElementsAre(Path("t1.prn")));
  // The record is freed with its row, so the image view must no longer point to it.
  EXPECT_EQ(image.task, nullptr);
}

TEST_F(CommandTest, DeleteStopsAtAReceivedJobAndKeepsBusyTasks) {
  auto tasks = Tasks({TASK_READY, TASK_READY, TASK_ERROR, TASK_PRINTING, TASK_WAITING});
  tasks[1]->stTaskParam.byJobType = 3;
  // Positions shift as tasks are deleted, so the two expected survivors are remembered by address.
  // The list owns each record through a pointer, and a record that stays does not move.
  __PRINT_TASK_INFO* first = tasks[0];
  __PRINT_TASK_INFO* printing = tasks[3];
  Select(view->PrintList(), {0, 1, 2, 3, 4});
  view->DeleteTasks(0);
  // From the last row up: 4 and 2 deleted, 3 kept (printing), 1 the received job removed, then stop.
  ASSERT_EQ(view->PrintTasks().size(), 2u);
  // Row 0 was selected and idle, but survives because the loop ended at the received job in row 1.
  EXPECT_EQ(view->PrintTasks()[0].get(), first);
  EXPECT_EQ(view->PrintTasks()[1].get(), printing);
  EXPECT_EQ(view->PrintList()->GetItemCount(), 2);
  EXPECT_EQ(Cell(view->PrintList(), 1, 0), "t3.prn");
  // Only the received job asks for a stop; the two local tasks deleted before it add no request.
  EXPECT_EQ(view->PendingStopRequests(), 1u);
  EXPECT_EQ(set.task, nullptr);
  EXPECT_TRUE(poc->Logged("删除任务，取消打印"));

  view->OnDeleteKey();  // the same, logged as the key's
  EXPECT_TRUE(poc->Logged("弹出，删除任务，取消打印"));
}

TEST_F(CommandTest, DeletingHistoryEntriesLetsEveryViewGoOfThem) {
  auto tasks = Tasks({TASK_READY});
  for (int i = 0; i < 3; ++i) AddHistory(*tasks[0]);
  ShowTab(1);
  // The settings pages must hold a history record beforehand, or the null check after the deletion
  // would prove nothing.
  ASSERT_NE(set.task, nullptr);
  // The two outer entries go and the middle one stays, so deleting one row must not shift the
  // index of the other.
  Select(view->HistoryList(), {0, 2});
  view->DeleteTasks(0);
  EXPECT_EQ(view->HistoryTasks().size(), 1u);
  EXPECT_EQ(view->HistoryList()->GetItemCount(), 1);
  EXPECT_EQ(image.task, nullptr);
  EXPECT_EQ(status.task, nullptr);
  EXPECT_EQ(set.task, nullptr);  // the settings pages would otherwise edit a freed record
  EXPECT_EQ(set.row, 1);
  EXPECT_EQ(view->PrintTasks().size(), 1u);
}

TEST_F(CommandTest, AReceivedJobsCancelTouchesOnlyThatJobWhicheverListIsShown) {
  auto tasks = Tasks({TASK_READY, TASK_READY, TASK_PRINTING});
  // Fixed serials make each task addressable on its own: the receive serial 4711 means task 1 and
  // 4712 means task 2.
  for (std::uint32_t i = 0; i < 3; ++i) tasks[i]->stTaskParam.uiSerialNumber = 4710 + i;  // ticks may repeat
  tasks[1]->stTaskParam.byJobType = 3;
  AddHistory(*tasks[0]);
  ShowTab(1);
  Select(view->HistoryList(), {0});
  view->SetReceiveSerial(4711);
  // With 1 the call looks for the job by its receive serial in the print list and ignores both the
  // selection and the list on show. Task 1 is idle and of type 3, so it is removed with a stop
  // request.
  view->DeleteTasks(1);
  EXPECT_EQ(view->HistoryTasks().size(), 1u);  // the operator's selection stays
  ASSERT_EQ(view->PrintTasks().size(), 2u);
  EXPECT_EQ(view->PendingStopRequests(), 1u);

  // The job being received is printing: it is cancelled, not removed.
  view->SetReceiveSerial(4712);
  poc->Status(2);
  view->DeleteTasks(1);
  // The pointer taken at the start is still good, because removing task 1 moved no other record.
  EXPECT_EQ(tasks[2]->nTaskState, TASK_CANCELLED);
  view->SetReceiveSerial(0xFFFFFFF0u);  // no such task: nothing happens
  view->DeleteTasks(1);
  EXPECT_EQ(view->PrintTasks().size(), 2u);
}

TEST_F(CommandTest, RemovingATaskTrashesItsFileOnlyWhenNoOtherTaskUsesIt) {
  const std::string xdg = (folder.Path() / "xdg").string();
  // Sends the trash into the test folder, so that the user's own one is left alone and the trashed
  // files can be checked by path.
  ASSERT_EQ(::setenv("XDG_DATA_HOME", xdg.c_str(), 1), 0);
  const std::string shared = Header("shared.prn");
  const std::string own = Header("own.prn");
  ASSERT_NE(Add(shared), nullptr);
  ASSERT_NE(Add(shared), nullptr);
  ASSERT_NE(Add(own), nullptr);
  EXPECT_EQ(view->HasTaskForFile(shared), 1);
  // Paths are compared exactly: one trailing space makes it another file.
  EXPECT_EQ(view->HasTaskForFile(shared + " "), 0);
  // The second task still uses the shared file, so the file stays although the flag is set.
  view->RemoveTaskAt(0, 1);
  EXPECT_TRUE(std::filesystem::exists(shared));
  // The list is now shared, own; row 1 is the only user of its file, which therefore goes to the
  // trash.
  view->RemoveTaskAt(1, 1);
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(xdg + "/Trash/files/own.prn"));
  EXPECT_TRUE(std::filesystem::exists(xdg + "/Trash/info/own.prn.trashinfo"));
  view->RemoveTaskAt(0, 0);  // without the flag the file stays
  EXPECT_TRUE(std::filesystem::exists(shared));
  EXPECT_TRUE(view->PrintTasks().empty());
  EXPECT_EQ(set.row, 0);
  ::unsetenv("XDG_DATA_HOME");
}

TEST_F(CommandTest, NetworkJobsRemovedTogetherQueueTheirStopRequestsInOrder) {
  auto tasks = Tasks({TASK_READY, TASK_READY, TASK_READY});
  tasks[0]->stTaskParam.byJobType = 3;
  tasks[1]->stTaskParam.byJobType = 3;
  // Type 2 is reported as finished like the others but queues no stop request, so the queue below
  // is empty after two.
  tasks[2]->stTaskParam.byJobType = 2;
  // Index 0 each time, because every removal moves the next task up.
  view->RemoveTaskAt(0, 0);
  view->RemoveTaskAt(0, 0);  // no wait for the intake to take the first one
  view->RemoveTaskAt(0, 0);
  std::string path;
  // Each call takes one path off the front and returns 1, or returns 0 once the queue is empty.
  // Two removals in a row must not overwrite one another's request.
  ASSERT_EQ(view->TakeStopRipRequest(path), 1);
  EXPECT_EQ(path, Path("t0.prn"));
  ASSERT_EQ(view->TakeStopRipRequest(path), 1);
  EXPECT_EQ(path, Path("t1.prn"));
  EXPECT_EQ(view->TakeStopRipRequest(path), 0);
  EXPECT_THAT(view->FinishedJobs(), testing::ElementsAre(Path("t0.prn"), Path("t1.prn"), Path("t2.prn")));
}

TEST_F(CommandTest, HistoryEntriesGoBackToThePrintList) {
  auto tasks = Tasks({TASK_DONE});
  tasks[0]->stTaskParam.nPrintDoneNum = 4;
  // The first copy keeps the name of the listed task and the second gets a new one. The name
  // decides whether an entry resets the task in the list or becomes another task.
  __PRINT_TASK_INFO listedName = *tasks[0];
  __PRINT_TASK_INFO other = *tasks[0];
  std::strcpy(other.szTaskName, "other.prn");
  other.nTaskState = TASK_DONE;
  other.stTaskParam.nPrintDoneNum = 9;
  AddHistory(listedName);
  AddHistory(other);
  Select(view->HistoryList(), {0, 1});
  view->AddSelectedToPrintList();  // the print list is shown: nothing
  EXPECT_EQ(view->PrintTasks().size(), 1u);

  ShowTab(1);
  // Cleared so that the two selected rows at the end can only come from the command.
  Select(view->PrintList(), {});
  view->AddSelectedToPrintList();
  ASSERT_EQ(view->PrintTasks().size(), 2u);
  EXPECT_EQ(tasks[0]->stTaskParam.nPrintDoneNum, 0);  // the listed name: only reset and selected
  const __PRINT_TASK_INFO& back = *view->PrintTasks()[1];
  EXPECT_STREQ(back.szTaskName, "other.prn");
  EXPECT_EQ(back.nTaskState, TASK_READY);
  EXPECT_EQ(back.stTaskParam.nPrintDoneNum, 0);
  // The entry is stamped with a submit time as it comes back.
  EXPECT_NE(back.tmSubmitTime, 0);
  EXPECT_EQ(view->ShownList(), CPrintTaskListForm::SHOWN_PRINT_LIST);
  EXPECT_TRUE(view->PrintList()->IsVisible());
  EXPECT_EQ(view->PrintList()->GetNextSelected(-1), 0);
  EXPECT_EQ(view->PrintList()->GetItemState(1, ui::LVIS_SELECTED), ui::LVIS_SELECTED);
}

TEST_F(CommandTest, OnStationMachinesAHistoryEntryReplacesItsStationsIdleTasks) {
  Config().nSpecialPrinterType = 10;
  auto tasks = Tasks({TASK_READY, TASK_PRINTING, TASK_READY});
  for (auto* t : tasks) t->stTaskParam.nPropertyPage = 1;
  tasks[2]->stTaskParam.nPropertyPage = 2;
  // Copied after the stations are set, so the entry belongs to station 1 and competes with tasks 0
  // and 1 but not with task 2.
  __PRINT_TASK_INFO entry = *tasks[0];
  std::strcpy(entry.szTaskName, "left.prn");
  AddHistory(entry);
  ShowTab(1);
  Select(view->HistoryList(), {0});
  view->AddSelectedToPrintList();
  // The idle task of station 1 goes; the printing one stays, its record still in the job's hands.
  ASSERT_EQ(view->PrintTasks().size(), 3u);
  EXPECT_EQ(view->PrintTasks()[0].get(), tasks[1]);
  EXPECT_EQ(view->PrintTasks()[1].get(), tasks[2]);
  // Station machines have the Y margin switched on in the task that comes back from the history.
  EXPECT_EQ(view->PrintTasks()[2]->stTaskParam.bYMarginWidthEnable, 1);
}

}  // namespace
}  // namespace tasklisttest
