// The scheduler against a scripted printer: each test sets the printer status the print-drive library
// would report and runs the 500 ms tick, then reads the task states, the history, the job starts and
// the statuses the tick wrote.
#include <filesystem>

#include "mainapp/tasklist/task_file.h"
#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

namespace fs = std::filesystem;
// Shared steps for driving the scheduler. The tests keep raw task pointers, which the view owns,
// so a pointer is good only until its task is removed or ClearLists runs.
struct SchedulerTest : TaskListTest {
  // Prints the selected rows: the print command, then the tick that starts the first.
  void StartPrinting(std::vector<int> rows) {
    // The command only queues the rows; the tick at ready starts one of them, and the others stay
    // waiting. A failed ASSERT leaves this helper but not the test that called it.
    Select(view->PrintList(), rows);
    ASSERT_EQ(view->StartSelectedTasks(), 1);
    Tick(PRINTER_STATUS_READY);
  }
  // Empties records and rows together to keep their indexes matched, and drops the recorded
  // starts, whose pointers would dangle. The settings, the scripted answer and the last error stay
  // as they were, so a test that loops must set those itself.
  void ClearLists() {
    view->PrintTasks().clear();
    view->PrintList()->DeleteAllItems();
    view->HistoryTasks().clear();
    view->HistoryList()->DeleteAllItems();
    view->started.clear();
    poc->Status(PRINTER_STATUS_READY);
  }
  // A received job of that many lines (256 per section) whose sections have not come yet.
  __PRINT_TASK_INFO* SectionJob(const std::string& name, std::uint32_t lines) {
    HeaderFields f;
    f.height = lines, f.bytesPerLine = 10, f.colours = 4;
    __PRINT_TASK_INFO* task = Add(Header(name, 1, f));
    task->stTaskParam.byJobType = 1;
    task->stTaskParam.dwLinePerBlock = 256;
    // The state is set after Add has made the task, so the scheduler finds it as a job still
    // waiting for data. The section count follows from the lines: 1024 at 256 per section makes
    // four.
    task->nTaskState = TASK_WAIT_RIP_DATA;
    return task;
  }
  static void Arrive(const __PRINT_TASK_INFO* job, int k) {
    // One byte is enough, since an arrived section is counted by its file being there: one such
    // file of four already gives 25 percent.
    WriteBytes(prn::SectionFileName(job->stTaskParam.szPrnFilePath, k), {0});
  }
};

TEST_F(SchedulerTest, OneTasksLifeEndsReadyOrRemovedAndItsFileStays) {
  struct Case {
    int seamless, deleteAfter;
    bool removed;
  };
  // The third case sets both options: with seamless printing on, the finished task stays in the
  // list although deletion is asked for.
  for (const Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "seamless " << c.seamless << " delete " << c.deleteAfter);
    Config().bSeamlessEclosionEnable = c.seamless;
    Config().bDeletePrnAfterTaskFinish = c.deleteAfter;
    ClearLists();
    __PRINT_TASK_INFO* task = Add(Header("life.prn"));

    StartPrinting({0});
    EXPECT_EQ(State(0), TASK_PRINTING);
    ASSERT_EQ(view->started, std::vector<__PRINT_TASK_INFO*>{task});
    EXPECT_EQ(task->stTaskParam.nReCurPrintTimes, 1);
    Tick(PRINTER_STATUS_PRINTING);
    EXPECT_EQ(State(0), TASK_PRINTING);
    EXPECT_EQ(Cell(view->PrintList(), 0, 4), "正在打印");

    Tick(PRINTER_STATUS_JOB_DONE);
    EXPECT_EQ(State(0), TASK_DONE);
    // The tick replaces the status it has handled, so the next tick does not meet the same job end
    // again.
    EXPECT_EQ(poc->POCGetPrinterStatus(), PRINTER_STATUS_JOB_DONE_SEEN) << "the tick takes the end over";
    EXPECT_TRUE(view->HistoryTasks().empty());

    // The history entry is made on this ready tick, not when the job reports its end. The same
    // tick puts the task back to ready or removes it, and does not start it again.
    Tick(PRINTER_STATUS_READY);
    ASSERT_EQ(view->HistoryTasks().size(), 1u);
    EXPECT_EQ(view->HistoryList()->GetItemCount(), 1);
    EXPECT_EQ(view->PrintTasks().size(), c.removed ? 0u : 1u);
    if (!c.removed) {
      EXPECT_EQ(State(0), TASK_READY);
    }
    EXPECT_TRUE(fs::exists(Path("life.prn"))) << "the history entry keeps its print file";
    EXPECT_EQ(view->started.size(), 1u) << "nothing else was started";
  }
}

TEST_F(SchedulerTest, RepeatCopiesAndAOneTaskCyclePrintStartTheJobAgain) {
  __PRINT_TASK_INFO* task = Add(Header("repeat.prn"));
  task->stTaskParam.nRePrintCopys = 3;
  StartPrinting({0});
  // One finished copy is entered by hand so that its reset shows. After the tick the column reads
  // "[0/1]-[2/3]": none of one copy done, in the second of three repeats.
  task->stTaskParam.nPrintDoneNum = 1;
  Tick(PRINTER_STATUS_COPY_DONE);
  EXPECT_EQ(State(0), TASK_PRINTING);
  EXPECT_EQ(task->stTaskParam.nReCurPrintTimes, 2);
  EXPECT_EQ(view->started.size(), 2u);
  EXPECT_EQ(Cell(view->PrintList(), 0, 7), "[0/1]-[2/3]");

  // A cycle print of one task: 26 starts the same task again, and past its count it is in the history.
  ClearLists();
  __PRINT_TASK_INFO* cycle = Add(Header("cycle.prn"));
  cycle->stTaskParam.dwCyclePrintPrintCopys = 2;
  StartPrinting({0});
  Tick(PRINTER_STATUS_PAGE_DONE);
  EXPECT_EQ(State(0), TASK_PRINTING);
  EXPECT_EQ(cycle->stTaskParam.dwCyclePrintCurPrintTimes, 2u);
  EXPECT_EQ(view->started, (std::vector<__PRINT_TASK_INFO*>{cycle, cycle}));
  EXPECT_TRUE(view->HistoryTasks().empty());
  // The counter goes from 2 to 3, past the two cycles asked for, which brings the history entry.
  // The job is still started once more, so the starts are one from the command and two from the
  // page ends.
  Tick(PRINTER_STATUS_PAGE_DONE);
  EXPECT_EQ(cycle->stTaskParam.dwCyclePrintCurPrintTimes, 3u);
  EXPECT_EQ(view->HistoryTasks().size(), 1u);
  EXPECT_EQ(view->started.size(), 3u);
}

TEST_F(SchedulerTest, AnErrorStopOrARefusedStartFailsTheTaskAndSendsTheWaitingBack) {
  enum class End { kErrorStop, kErrorStopBetweenTicks, kRefused };
  for (const End end : {End::kErrorStop, End::kErrorStopBetweenTicks, End::kRefused}) {
    SCOPED_TRACE(static_cast<int>(end));
    ClearLists();
    // The error code is set before the start, so the scheduler can tell an old code from a new
    // one. In the second round it changes to 10046 while the job runs, and ready then means
    // failure.
    poc->POCSetLastError(10045);  // an earlier error: not this job's
    view->answer = end == End::kRefused ? 0 : 1;
    Tasks({TASK_READY, TASK_READY});
    StartPrinting({0, 1});
    if (end != End::kRefused) {
      EXPECT_EQ(States(), (std::vector<__TASK_STATE>{TASK_PRINTING, TASK_WAITING}));
      if (end == End::kErrorStop) {
        Tick(PRINTER_STATUS_ERROR_STOP);
      } else {  // the job failed and parked within one tick: the scheduler sees only ready
        poc->POCSetLastError(10046);
        Tick(PRINTER_STATUS_READY);
      }
      // A job that was started and then failed is entered in the history; a refused start never
      // printed and leaves no entry.
      EXPECT_EQ(view->HistoryTasks().size(), 1u);
    } else {
      EXPECT_TRUE(view->HistoryTasks().empty());
    }
    // The failure also releases the second task from waiting to ready, so it does not start by
    // itself after the error.
    EXPECT_EQ(States(), (std::vector<__TASK_STATE>{TASK_ERROR, TASK_READY}));
    EXPECT_EQ(view->PrintTasks()[0]->fPrintProgress, 0.0f);
  }
  // Ready again with no new error (a cancel over within one tick): the task is ready, not failed.
  ClearLists();
  // The last round left the answer at 0, which would refuse this start. The error code stays at
  // 10045 throughout, so the ready tick finds nothing new and does not fail the task.
  view->answer = 1;
  Tasks({TASK_READY});
  StartPrinting({0});
  ASSERT_EQ(State(0), TASK_PRINTING);
  Tick(PRINTER_STATUS_READY);
  EXPECT_EQ(State(0), TASK_READY);
  EXPECT_TRUE(view->HistoryTasks().empty());
}

// The operator's pick of a row holds the scheduler's view refresh off for a while: a task it starts
// must show its new state at once, not the waiting it leaves.
TEST_F(SchedulerTest, AStartedTaskShowsItsNewStateInTheStatusView) {
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer == 1 ? "started" : "refused");
    ClearLists();
    view->answer = answer;
    Add(Header("shown.prn"));
    StartPrinting({0});
    // The view double copies the state at the moment it is called. Reading it through the task
    // pointer would show the present state even if the view had been refreshed too early.
    EXPECT_EQ(status.state, answer == 1 ? TASK_PRINTING : TASK_ERROR);
    EXPECT_EQ(status.task, view->PrintTasks()[0].get());
  }
}

TEST_F(SchedulerTest, APausedTaskFollowsThePrinter) {
  struct Case {
    std::uint32_t status;
    __TASK_STATE after;
    int history, starts, repeat;
    std::uint32_t cycle;
  };
  // Copy done and page done keep the task paused but start the job again, and each raises its own
  // counter from 1 to 2. The other four start nothing, and only the error stop writes history.
  const Case cases[] = {
      {PRINTER_STATUS_PRINTING, TASK_PRINTING, 0, 0, 1, 1},
      {PRINTER_STATUS_ERROR_STOP, TASK_ERROR, 1, 0, 1, 1},
      {PRINTER_STATUS_CANCEL, TASK_CANCELLED, 0, 0, 1, 1},
      {PRINTER_STATUS_JOB_DONE, TASK_DONE, 0, 0, 1, 1},
      {PRINTER_STATUS_COPY_DONE, TASK_PAUSED, 0, 1, 2, 1},
      {PRINTER_STATUS_PAGE_DONE, TASK_PAUSED, 0, 1, 1, 2},
  };
  __PRINT_TASK_INFO* task = Add(Header("paused.prn"));
  // Three cycles leave room for the counter to go from 1 to 2 without passing the end, which would
  // bring in the history as well.
  task->stTaskParam.dwCyclePrintPrintCopys = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // One task serves all the cases, so its state, both counters, the history and the recorded
    // starts are put back before each tick.
    task->nTaskState = TASK_PAUSED;
    task->stTaskParam.nReCurPrintTimes = 1;
    task->stTaskParam.dwCyclePrintCurPrintTimes = 1;
    view->HistoryTasks().clear();
    view->started.clear();
    Tick(c.status);
    EXPECT_EQ(State(0), c.after);
    EXPECT_EQ(static_cast<int>(view->HistoryTasks().size()), c.history);
    EXPECT_EQ(static_cast<int>(view->started.size()), c.starts);
    EXPECT_EQ(task->stTaskParam.nReCurPrintTimes, c.repeat);
    EXPECT_EQ(task->stTaskParam.dwCyclePrintCurPrintTimes, c.cycle) << "done does not count a cycle here";
    if (c.status == PRINTER_STATUS_JOB_DONE) {
      EXPECT_EQ(poc->POCGetPrinterStatus(), PRINTER_STATUS_JOB_DONE_SEEN);
    }
  }
}

TEST_F(SchedulerTest, ACalibrationTaskGoesFirstAndTheQueueRestartsAtTheTopWithoutASelection) {
  auto tasks = Tasks({TASK_READY, TASK_READY, TASK_READY});
  // The last of the three rows gets a print type of 1. It is started first although two rows stand
  // above it in the queue.
  tasks[2]->stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(1);
  StartPrinting({0, 1, 2});
  EXPECT_EQ(view->started, std::vector<__PRINT_TASK_INFO*>{tasks[2]});

  ClearLists();
  Config().bQueuePrintEnable = 1;
  tasks = Tasks({TASK_READY, TASK_READY});
  StartPrinting({1});
  EXPECT_EQ(view->started, std::vector<__PRINT_TASK_INFO*>{tasks[1]}) << "the queue starts at the selection";
  Tick(PRINTER_STATUS_JOB_DONE);
  // The selection is dropped before the ready tick, because the queue takes its new starting point
  // from it. With none, the index goes back to 0.
  Select(view->PrintList(), {});
  // This tick closes the finished task and sets both rows to waiting, but starts nothing. The
  // start of tasks[0] comes with the next ready tick.
  Tick(PRINTER_STATUS_READY);
  EXPECT_EQ(view->QueueStartIndex(), 0);
  EXPECT_EQ(States(), (std::vector<__TASK_STATE>{TASK_WAITING, TASK_WAITING})) << "the list is queued again";
  Tick(PRINTER_STATUS_READY);
  EXPECT_EQ(view->started, (std::vector<__PRINT_TASK_INFO*>{tasks[1], tasks[0]}));
}

TEST_F(SchedulerTest, ACancelledTaskWhoseCopiesAreAllDoneShowsNoneDone) {
  __PRINT_TASK_INFO* task = Add(Header("cancel.prn"));
  StartPrinting({0});
  Tick(PRINTER_STATUS_CANCEL);
  EXPECT_EQ(State(0), TASK_CANCELLED);
  // The count is set on the drive object's copy of the parameters, not on the list's task, so the
  // scheduler has to fetch it from there.
  poc->stTaskParam.nPrintDoneNum = task->stTaskParam.nPrintNum;  // the job's own count
  // Two job ends in a row check that a cancelled task is neither finished early nor entered twice;
  // it leaves on ready.
  Tick(PRINTER_STATUS_JOB_DONE);
  Tick(PRINTER_STATUS_JOB_DONE);
  EXPECT_TRUE(view->HistoryTasks().empty()) << "still waiting for the printer";
  Tick(PRINTER_STATUS_READY);
  ASSERT_EQ(view->HistoryTasks().size(), 1u) << "copied once";
  // The history copy is taken before the reset: it keeps the one finished copy, while the task in
  // the list goes back to 0 and shows "0/1".
  EXPECT_EQ(view->HistoryTasks()[0]->stTaskParam.nPrintDoneNum, 1);
  EXPECT_EQ(State(0), TASK_READY);
  EXPECT_EQ(task->stTaskParam.nPrintDoneNum, 0);
  EXPECT_EQ(Cell(view->PrintList(), 0, 7), "0/1");
}

TEST_F(SchedulerTest, AReceivedJobLeavesOnReadyOrXRepositionAndTheTickEndsThere) {
  for (const std::uint32_t status : {PRINTER_STATUS_READY, PRINTER_STATUS_X_REPOSITION}) {
    SCOPED_TRACE(status);
    ClearLists();
    auto tasks = Tasks({TASK_PRINTING, TASK_WAITING});
    tasks[0]->stTaskParam.byJobType = 3;
    // The path is copied out now, because the tick deletes the task that holds it.
    const std::string path = tasks[0]->stTaskParam.szPrnFilePath;
    // The scheduler writes 0 or 1 to this flag, so a 7 that is still there proves that the tick
    // stopped before reaching it.
    poc->POCSetCyclePrint(7);
    view->started.clear();
    Tick(status);
    ASSERT_EQ(view->PrintTasks().size(), 1u);
    EXPECT_EQ(State(0), TASK_WAITING) << "the rest waits for the next tick";
    EXPECT_EQ(poc->m_bCyclePrint.load(), 7) << "the flag waits too";
    EXPECT_EQ(view->FinishedJobs().back(), path);
    std::string stop;
    // Removing a received job also leaves a stop request with its path, which this call hands
    // over.
    EXPECT_EQ(view->TakeStopRipRequest(stop), 1);
    EXPECT_EQ(stop, path);
    // The next tick does what the first left undone: it starts the waiting task and writes the
    // flag.
    Tick(PRINTER_STATUS_READY);
    EXPECT_EQ(view->started.size(), 1u);
    EXPECT_EQ(poc->m_bCyclePrint.load(), 0);
  }
}

TEST_F(SchedulerTest, AReceivedJobWaitsForItsDataAsMuchAsTheSettingsAsk) {
  Config().nRipDataPercentNeedToPrint = 50;
  for (const int autoStart : {1, 0}) {
    SCOPED_TRACE(autoStart);
    Config().bAutoRIPPrintTask = autoStart;
    ClearLists();
    // The name differs between the rounds, so sections left on disk by the first are not counted
    // for the second.
    const __PRINT_TASK_INFO* job = SectionJob("rip" + std::to_string(autoStart), 1024);  // four sections
    Arrive(job, 0);
    // The printer is kept printing, so a job that becomes waiting is not started at once and its
    // state can be read.
    Tick(PRINTER_STATUS_PRINTING);
    float percent = -1;
    EXPECT_EQ(view->IsJobDataComplete(0, &percent), 0);
    EXPECT_FLOAT_EQ(percent, 25.0f);
    EXPECT_EQ(State(0), TASK_WAIT_RIP_DATA);
    // Two of four sections make 50 percent, which meets the setting. With automatic start the job
    // joins the queue now; without it, even that much data leaves it waiting for the rest.
    Arrive(job, 1);
    Tick(PRINTER_STATUS_PRINTING);
    EXPECT_EQ(State(0), autoStart ? TASK_WAITING : TASK_WAIT_RIP_DATA);
    if (autoStart) continue;
    Arrive(job, 2);
    Arrive(job, 3);
    Tick(PRINTER_STATUS_PRINTING);
    EXPECT_EQ(State(0), TASK_READY) << "whole, it waits for the operator";
  }
}

TEST_F(SchedulerTest, DataArrivalByJobKindAndAnEmptyHeaderIsComplete) {
  HeaderFields big;
  // The size is 2^30 lines by 2^18 bytes by 2^3 colours, which would wrap to 0 in 32 bits. The
  // file holds just its header, so the true share is tiny but above zero.
  big.height = 0x40000000, big.bytesPerLine = 0x40000, big.colours = 8;  // 2^51 bytes: no 32-bit product
  __PRINT_TASK_INFO* file = Add(Header("file.prn", 1, big));
  file->stTaskParam.byJobType = 0;
  float percent = -1;
  EXPECT_EQ(view->IsJobDataComplete(0, &percent), 0);
  EXPECT_GT(percent, 0.0f);
  EXPECT_LT(percent, 0.001f);

  HeaderFields none;
  // No lines means an expected size of 0. The job counts as complete at 100 percent, with no
  // division by that size.
  none.height = 0;
  Add(Header("zero.prn", 1, none))->stTaskParam.byJobType = 3;
  EXPECT_EQ(view->IsJobDataComplete(1, &percent), 1);
  EXPECT_FLOAT_EQ(percent, 100.0f);

  Add(Header("other.prn"))->stTaskParam.byJobType = 9;
  // The value is set back to -1 because the call before wrote 100; otherwise an untouched result
  // could not be told from a written one.
  percent = -1;
  EXPECT_EQ(view->IsJobDataComplete(2, &percent), 1);
  EXPECT_EQ(percent, -1.0f) << "the percentage is not written";
}

TEST(CopiesColumnText, PlainRepeatAndCycleForms) {
  struct Case {
    std::int32_t repeats;
    std::uint32_t cycles;
    const char* text;
  };
  // The numbers differ so that a swapped field shows: 2 of 4 copies, then repeat 1 of 3, then
  // cycle 1 of 5. A single repeat and a single cycle leave the plain form without brackets.
  for (const Case c : {Case{1, 1, "2/4"}, Case{3, 1, "[2/4]-[1/3]"}, Case{3, 5, "[2/4]-[1/3]-[1/5]"}}) {
    __TASK_PARAM_TO_PRINT p;
    p.nPrintDoneNum = 2, p.nPrintNum = 4, p.nReCurPrintTimes = 1, p.nRePrintCopys = c.repeats;
    p.dwCyclePrintCurPrintTimes = 1, p.dwCyclePrintPrintCopys = c.cycles;
    EXPECT_EQ(tasklist::CopiesColumnText(p), c.text);
  }
}

TEST_F(SchedulerTest, TheCyclePrintFlagCountsTheCopiesLeftOnStationMachines) {
  struct Case {
    std::int32_t type;
    std::vector<std::uint32_t> copies;  // one task each, at its first cycle
    int flag;
  };
  // Type 0 keeps the flag at 0 even with five copies. On the other types the copies left are added
  // up over the tasks: a total of 1 gives 0, while 2 gives 1, whether from one task or from 1 + 1.
  const Case cases[] = {{0, {5}, 0}, {5, {1}, 0}, {10, {2}, 1}, {15, {1, 1}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Config().nSpecialPrinterType = c.type;
    ClearLists();
    for (std::uint32_t n : c.copies) {
      // The list size goes into the name, so two tasks in one case get separate files.
      __PRINT_TASK_INFO* t = Add(Header("c" + std::to_string(view->PrintTasks().size()) + ".prn"));
      t->stTaskParam.dwCyclePrintPrintCopys = n;
      t->stTaskParam.dwCyclePrintCurPrintTimes = 1;
    }
    poc->POCSetCyclePrint(7);
    Tick(PRINTER_STATUS_READY);
    EXPECT_EQ(poc->m_bCyclePrint.load(), c.flag);
  }
}

TEST_F(SchedulerTest, TheCleanUpDeletesOnlyTheSectionsOfTheRemovedJob) {
  const fs::path temp = folder.Path() / "temp";
  const std::vector<std::string> mine = {"Job_1~section000.emp", "Job_1~section012.emp"};
  // Each name misses the pattern in one place: a longer job name with the same beginning, a letter
  // where the number belongs, no section part, and another extension.
  const std::vector<std::string> kept = {"Job_12~section000.emp", "Job_1~sectionX.emp", "Job_1.emp",
                                         "Job_1~section001.bmp"};
  for (const auto& f : mine) WriteBytes(temp / f, {1});
  for (const auto& f : kept) WriteBytes(temp / f, {1});
  __PRINT_TASK_INFO* task = Add(Header("job1.prn"));
  task->stTaskParam.byJobType = 1;
  // The task is made from a real header file first and then pointed at the job's base path in
  // temp, for which no file exists under that exact name.
  std::snprintf(task->stTaskParam.szPrnFilePath, sizeof task->stTaskParam.szPrnFilePath, "%s",
                (temp / "Job_1").c_str());
  // Removal only notes the job as finished; its sections are deleted later by the clean-up timer.
  view->RemoveTaskAt(0, 0);

  poc->Status(PRINTER_STATUS_PRINTING);
  // With the printer busy the timer deletes nothing and keeps the job noted, so the same call
  // succeeds once the printer is ready.
  view->OnTimer(CPrintTaskListForm::kTimerSectionCleanUp);
  EXPECT_TRUE(fs::exists(temp / mine[0])) << "only while the printer is ready";
  poc->Status(PRINTER_STATUS_READY);
  view->OnTimer(CPrintTaskListForm::kTimerSectionCleanUp);
  for (const auto& f : mine) EXPECT_FALSE(fs::exists(temp / f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(temp / f)) << f;
  // The job leaves the list once its sections are gone, so later timer calls do not look for them
  // again.
  EXPECT_TRUE(view->FinishedJobs().empty());
}

}  // namespace
}  // namespace tasklisttest
