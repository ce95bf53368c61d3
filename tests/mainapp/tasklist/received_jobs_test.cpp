// Received jobs: a mailslot file listed at once, and section jobs whose worker waits for section 000
// and its whole header, then hands the record to the UI thread.
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

using ReceivedJobTest = TaskListTest;

// Section 000 of a job: the header, then a few bytes of lines.
void WriteSection0(const std::string& jobPath, std::vector<std::uint8_t> bytes) {
  // The file is named by SectionFileName with index 0, so the test writes section 000 under the
  // name that function derives from the job path.
  WriteBytes(prn::SectionFileName(jobPath, 0), std::move(bytes));
}

// A section job carries no name of its own, so the list numbers it: Job_ and the count of tasks
// added before it, padded to three digits.
TEST_F(ReceivedJobTest, SectionJobsAreNamedByTheTasksAddedBeforeThem) {
  __PRINT_TASK_INFO filler;
  // Counts across all three cases, because emptying the list does not set back the number the
  // names are made from.
  int added = 0;
  for (const auto& [before, name] :
       std::vector<std::pair<int, std::string>>{{3, "Job_003"}, {42, "Job_042"}, {100, "Job_100"}}) {
    SCOPED_TRACE(name);
    // The first case adds 3 fillers and the job itself makes 4; the second then adds 38 to reach
    // 42, and the third 57 to get from 43 to 100.
    for (; added < before; ++added) view->AddTaskRow(&filler);
    // Rows and records are emptied together, so that the received job is both record 0 and row 0
    // in the checks below.
    view->PrintList()->DeleteAllItems();
    view->PrintTasks().clear();
    const std::string job = Path("net" + std::to_string(before) + ".prn");
    WriteSection0(job, HeaderBytes(1, {}));
    view->SetReceiveSerial(77);
    view->StartNetworkJobThread(job);
    // The worker hands its record to the UI thread, so the messages have to be run until the task
    // appears; the assertion also guards the index 0 below.
    ASSERT_TRUE(face.RunUntil([&] { return !view->PrintTasks().empty(); }));
    ++added;
    const __PRINT_TASK_INFO& t = *view->PrintTasks()[0];
    EXPECT_EQ(std::string(t.szTaskName), name);
    EXPECT_EQ(std::string(t.stTaskParam.szPrnFilePath), job);
    EXPECT_EQ(std::string(t.szPreviewBmpPath), "");
    // 3 marks a job started as a network job; StartFileJobThread gives 1 and a file listed
    // directly gives 0.
    EXPECT_EQ(t.stTaskParam.byJobType, 3);
    EXPECT_EQ(t.stTaskParam.dwLinePerBlock, 256u);
    EXPECT_EQ(t.stTaskParam.uiSerialNumber, 77u);
    EXPECT_EQ(t.nTaskState, TASK_WAIT_RIP_DATA);
    EXPECT_EQ(t.stTaskParam.nReCurPrintTimes, 0) << "the repeat counts wait for the scheduler";
    EXPECT_EQ(t.stTaskParam.nRePrintCopys, 0);
    EXPECT_EQ(t.stTaskParam.dwCyclePrintCurPrintTimes, 0u);
    EXPECT_EQ(Cell(view->PrintList(), 0, 4), "等待RIP数据");
    EXPECT_EQ(view->QueueStartIndex(), 0) << "a network job opens the queue";
  }
}

TEST_F(ReceivedJobTest, AMailslotFileIsListedAtOnceAndAMissingOneNotAtAll) {
  Config().wWhiteInkRepeatCount = 4;
  const std::string file = Header("whole.prn");
  view->SetReceiveSerial(9);
  view->AddReceivedFileTask(file);
  // The missing file comes second, so a size of 1 below means it added nothing beside the first.
  view->AddReceivedFileTask(Path("missing.prn"));
  ASSERT_EQ(view->PrintTasks().size(), 1u);
  const __PRINT_TASK_INFO& t = *view->PrintTasks()[0];
  EXPECT_EQ(std::string(t.szTaskName), "whole.prn");
  EXPECT_EQ(std::string(t.szPreviewBmpPath), file + ".bmp");
  EXPECT_EQ(t.stTaskParam.byJobType, 0);
  EXPECT_EQ(t.stTaskParam.dwLinePerBlock, 0u);
  EXPECT_EQ(t.stTaskParam.uiSerialNumber, 9u);
  EXPECT_EQ(t.stTaskParam.wWhiteInkRepeatCount, 4);
  EXPECT_EQ(t.stTaskParam.nPassMode, 4);
  EXPECT_EQ(t.nTaskState, TASK_WAIT_RIP_DATA);
}

// A pass count of 8 equals Pass_1 and is kept, while 6 equals neither entry and falls back to
// Pass_0, which is 4.
TEST_F(ReceivedJobTest, TheHeadersPassCountIsKeptOnlyWhenItsResolutionNamesIt) {
  struct Case {
    std::uint32_t passes;
    bool network;
    std::int32_t mode;
  };
  // [720x600] ModeNum=2, Pass_0=4, Pass_1=8: a network job looks from Pass_1 down.
  for (const Case c : {Case{8, false, 8}, Case{8, true, 8}, Case{6, false, 4}, Case{6, true, 4}}) {
    SCOPED_TRACE(testing::Message() << c.passes << (c.network ? " network" : " file"));
    view->PrintTasks().clear();
    view->PrintList()->DeleteAllItems();
    HeaderFields f;
    f.passes = c.passes;
    // Each case gets its own name, such as pass8f.prn or pass6n.prn, so a section left by an
    // earlier case is not picked up.
    const std::string job = Path("pass" + std::to_string(c.passes) + (c.network ? "n" : "f") + ".prn");
    WriteSection0(job, HeaderBytes(1, f));
    c.network ? view->StartNetworkJobThread(job) : view->StartFileJobThread(job);
    ASSERT_TRUE(face.RunUntil([&] { return !view->PrintTasks().empty(); }));
    EXPECT_EQ(view->PrintTasks()[0]->stTaskParam.nPassMode, c.mode);
    // The mode chosen is written into the stored header as well, so that a fallback from 6 to 4
    // leaves header and task parameter equal.
    EXPECT_EQ(tasklist::HeaderOf(*view->PrintTasks()[0]).dwPassNum, static_cast<std::uint32_t>(c.mode));
    EXPECT_EQ(view->PrintTasks()[0]->stTaskParam.byJobType, c.network ? 3 : 1);
  }
}

TEST_F(ReceivedJobTest, AShortFirstSectionKeepsTheNetworkWorkerWaitingUntilAnAbort) {
  const std::string job = Path("short.prn");
  // Two bytes are less than the 4-byte first word: a network worker keeps trying, whereas a file
  // worker gives up.
  WriteSection0(job, {'v', 'u'});
  // Taken before the worker starts, and the elapsed time is read after the attempts. A slow
  // machine can therefore only widen the upper bound, which is 12 attempts for exactly 200 ms.
  const std::uint64_t start = platform::clock::TickCount64();
  view->StartNetworkJobThread(job);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int attempts = view->IntakeAttempts();
  const std::uint64_t elapsed = platform::clock::TickCount64() - start;
  // Delivers whatever the worker might have posted, so that an empty list means no record was
  // handed over.
  face.Pump();
  EXPECT_TRUE(view->PrintTasks().empty());
  EXPECT_EQ(view->RunningIntakeWorkers(), 1);
  EXPECT_GE(attempts, 2);
  EXPECT_LE(attempts, static_cast<int>(elapsed / 20) + 2) << "one attempt per pause of 20 ms";

  view->RequestAbortNetworkJob();
  // This worker has to be gone before the next part, which waits for the same count to reach zero.
  ASSERT_TRUE(face.RunUntil([&] { return view->RunningIntakeWorkers() == 0; }));
  face.Pump();
  EXPECT_TRUE(view->PrintTasks().empty()) << "an abort ends the wait without a task";

  // A mailslot section job whose first section holds no first word is given up at once.
  const std::string file = Path("short_file.prn");
  WriteSection0(file, {'v', 'u'});
  view->StartFileJobThread(file);
  ASSERT_TRUE(face.RunUntil([&] { return view->RunningIntakeWorkers() == 0; }));
  face.Pump();
  EXPECT_TRUE(view->PrintTasks().empty());
}

TEST_F(ReceivedJobTest, TwoWorkersListTheirJobsAndADestroyedViewJoinsAWaitingOne) {
  const std::string first = Path("first.prn"), second = Path("second.prn");
  view->StartFileJobThread(first);
  view->StartNetworkJobThread(second);
  // Neither job has a section yet, so both workers are still waiting when they are counted.
  EXPECT_EQ(view->RunningIntakeWorkers(), 2);
  // The sections arrive in the reverse order of the starts, which would show a path mixed up
  // between the workers.
  WriteSection0(second, HeaderBytes(3, {}));
  WriteSection0(first, HeaderBytes(4, {}));
  ASSERT_TRUE(face.RunUntil([&] { return view->PrintTasks().size() == 2; }));
  std::set<std::string> paths;
  // Collected in a set because the order in which two workers deliver is not fixed.
  for (const auto& t : view->PrintTasks()) paths.insert(t->stTaskParam.szPrnFilePath);
  EXPECT_EQ(paths, (std::set<std::string>{first, second})) << "each worker kept its own path";

  view->StartNetworkJobThread(Path("never.prn"));
  // The two workers that delivered no longer count; only the one without a section is left.
  EXPECT_EQ(view->RunningIntakeWorkers(), 1);
  host.Destroy();  // sets both abort flags and joins the worker
}

}  // namespace
}  // namespace tasklisttest
