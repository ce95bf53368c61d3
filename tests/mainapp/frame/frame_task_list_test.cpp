// The frame with the real task list over the simulated board: the start-up builds the lists in the
// lower pane with the frame's language file and printer object, and the calls the frame's file, print
// and delete commands make act on the running printer.
#include <fstream>

#include "frame_fixture.h"
#include "support/prn_file_writer.h"

namespace {

using frametest::RealTaskList;

class FrameTaskListTest : public frametest::FrameTest {
 protected:
  FrameTaskListTest() {
    views = std::make_shared<RealTaskList>();
    views_ = views;
  }
  std::shared_ptr<RealTaskList> views;
};

TEST_F(FrameTaskListTest, FilesBecomeTasksThatThePrintCommandQueuesAndDeleteRemoves) {
  ASSERT_TRUE(Start());
  CPrintTaskListForm* list = Frame().m_pTaskList;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list, views->real);
  ASSERT_NE(list->PrintList(), nullptr);
  EXPECT_TRUE(list->IsDescendantOf(Frame()));
  EXPECT_EQ(list->Tabs()->GetItemText(0), "打印列表");  // from the frame's language file or its default

  for (const char* name : {"a.prn", "b.prn"}) {
    const auto path = folder_ / "jobs" / name;
    std::filesystem::create_directories(path.parent_path());
    testsupport::PrnFileWriter(1, testsupport::MakePrnHeader(800, 40, 4)).WriteWhole(path);
    list->AddFileTask(path.string(), 0);  // what File > Open does for each chosen file
  }
  ASSERT_EQ(list->PrintTasks().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "jobs" / "a.prn.bmp"));  // the preview was built

  ASSERT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_READY);
  ASSERT_EQ(list->StartSelectedTasks(), 1);  // both new rows are selected
  for (const auto& t : list->PrintTasks()) EXPECT_EQ(t->nTaskState, TASK_WAITING);
  EXPECT_EQ(Poc().m_nPrintTaskNum.load(), 2);
  EXPECT_EQ(Poc().m_nTaskListTaskNum.load(), 2);

  list->DeleteTasks(0);
  EXPECT_TRUE(list->PrintTasks().empty());
  EXPECT_EQ(list->PrintList()->GetItemCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "jobs" / "a.prn"));  // deleting a task keeps its file
}

}  // namespace
