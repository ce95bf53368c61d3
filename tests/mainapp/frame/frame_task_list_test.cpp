// The frame with the real task list over the simulated board: the start-up builds the lists in the
// lower pane with the frame's language file and printer object, and the calls the frame's file, print
// and delete commands make act on the running printer.
#include <fstream>

#include "frame_fixture.h"
#include "platform/clock.h"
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

// File > Open with two files chosen adds both as tasks with their previews, 50 ms apart; print queues
// the selection and the scheduler prints it on the simulated board; delete removes what is left.
TEST_F(FrameTaskListTest, FileOpenAddsTheChosenFilesWhichPrintOnTheBoardAndDeleteRemoves) {
  folder_.CopyFromDefault("SpecialPRN");  // the print-file reader's ink-saving patterns
  ASSERT_TRUE(Start());
  CPrintTaskListForm& list = *views->real;
  std::vector<std::string> paths;
  for (const char* name : {"one.prn", "two.prn"}) {
    const auto path = folder_ / "jobs" / name;
    std::filesystem::create_directories(path.parent_path());
    _VUNT_Prn_Image_Info header = testsupport::MakePrnHeader(400, 20, 4);
    header.dwYDpi = Config().stVersionManagerParam.wResolutionY;  // a job the machine takes
    testsupport::PrnFileWriter(1, header).WriteWhole(path);
    paths.push_back(path.string());
  }
  Face().AnswerFileDialog(paths);
  const std::uint64_t before = platform::clock::TickCount64();
  Face().Key(Frame(), 0, 'O', ui::kCtrl);
  ASSERT_EQ(Face().FileDialogs().size(), 1u);
  const ui::FileDialogRequest& shown = Face().FileDialogs().back();
  EXPECT_EQ(shown.kind, ui::FileDialogKind::Open);
  EXPECT_TRUE(shown.multiSelect);
  ASSERT_FALSE(shown.filters.empty());
  EXPECT_THAT(shown.filters[0].patterns, ::testing::ElementsAre("*.prn", "*.prt"));
  EXPECT_GE(platform::clock::TickCount64() - before, 100u);
  ASSERT_EQ(list.PrintTasks().size(), 2u);
  EXPECT_STREQ(list.PrintTasks()[1]->stTaskParam.szPrnFilePath, paths[1].c_str());
  EXPECT_TRUE(std::filesystem::exists(paths[0] + ".bmp"));

  // Only the first task is printed: the scheduler starts it, the job passes its checks against the
  // machine, its data path reads the file and the job ends with the printer ready.
  list.PrintList()->UserClick(0, 0);
  Frame().UpdateCommandSources();
  Face().Key(Frame(), 0, 'P', ui::kCtrl);
  ASSERT_EQ(list.PrintTasks()[0]->nTaskState, TASK_WAITING);
  EXPECT_EQ(list.PrintTasks()[1]->nTaskState, TASK_READY);
  const auto readStarted = [&] {
    const auto texts = LogTexts(LOG_LEVEL_PROGRESS);
    return std::find(texts.begin(), texts.end(), "开始正常打印预读数据线程!") != texts.end();
  };
  ASSERT_TRUE(PumpUntil([&] {
    Tick(500);
    return readStarted() && Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY &&
           list.PrintTasks()[0]->nTaskState != TASK_WAITING;
  }));
  EXPECT_NE(list.PrintTasks()[0]->nTaskState, TASK_ERROR);
  EXPECT_THAT(Errors(), ::testing::IsEmpty());

  // The finished task stays ready or leaves the list, as the machine's settings say; delete removes
  // the other one by its row.
  const std::size_t left = list.PrintTasks().size();
  int other = -1;
  for (std::size_t k = 0; k < left; ++k)
    if (std::string(list.PrintTasks()[k]->stTaskParam.szPrnFilePath) == paths[1]) other = static_cast<int>(k);
  ASSERT_GE(other, 0);
  list.PrintList()->UserClick(other, 0);
  ASSERT_TRUE(Frame().RouteCommand(32787));
  ASSERT_EQ(list.PrintTasks().size(), left - 1);
  for (const auto& task : list.PrintTasks()) EXPECT_STRNE(task->stTaskParam.szPrnFilePath, paths[1].c_str());
}

}  // namespace
