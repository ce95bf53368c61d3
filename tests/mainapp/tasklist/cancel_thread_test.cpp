// A cancel and a scheduler tick from the main window's reconnection thread while the UI thread keeps
// working: both are carried out on the UI thread, so the lists are never used by two threads at once.
#include <atomic>
#include <thread>

#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

TEST_F(TaskListTest, ACancelFromAnotherThreadRunsOnTheUiThread) {
  const std::string path = Header("a.prn");
  constexpr int kRounds = 40;
  std::atomic<int> cancels{0};
  std::atomic<bool> stop{false}, ended{false};
  std::thread reconnection([&] {
    while (!stop.load()) {
      view->CancelPrinting(0);
      cancels.fetch_add(1);
    }
    ended.store(true);
  });
  for (int i = 0; i < kRounds; ++i) {
    __PRINT_TASK_INFO* t = Add(path);
    ASSERT_NE(t, nullptr);
    t->nTaskState = TASK_PRINTING;
    poc->Status(2);
    const int before = cancels.load();
    // The UI thread serves the waiting cancel between its own steps.
    ASSERT_TRUE(face.RunUntil([&] { return cancels.load() > before + 1; }));
  }
  stop.store(true);
  EXPECT_TRUE(face.RunUntil([&] { return ended.load(); }));
  reconnection.join();
  ASSERT_EQ(view->PrintTasks().size(), static_cast<std::size_t>(kRounds));
  for (const auto& t : view->PrintTasks()) EXPECT_EQ(t->nTaskState, TASK_CANCELLED);
}

TEST_F(TaskListTest, ATickAskedFromAnotherThreadRunsOnTheUiThread) {
  Tasks({TASK_PRINTING});
  poc->Status(PRINTER_STATUS_PAUSED);
  std::thread reconnection([&] { view->RunTaskStateMachine(); });
  reconnection.join();
  EXPECT_EQ(State(0), TASK_PRINTING) << "not on the asking thread";
  face.Pump();
  EXPECT_EQ(State(0), TASK_PAUSED);
}

}  // namespace
}  // namespace tasklisttest
