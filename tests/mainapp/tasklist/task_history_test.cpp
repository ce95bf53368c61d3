// The history file (byte layout, short and hostile files, atomic replacement) and the task re-created
// after a power failure from the print-drive library's recovery files.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "drive/config_file_io.h"
#include "mainapp/tasklist/history_file.h"
#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

namespace fs = std::filesystem;
using HistoryTest = TaskListTest;

// Opened in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The history holds the records as plain memory images, so the bytes of the struct are a record.
// The serial 1000 + k shows later which record was read and in what order.
std::string Record(int k) {
  __PRINT_TASK_INFO t;
  std::snprintf(t.szTaskName, sizeof t.szTaskName, "task%d", k);
  t.nTaskState = TASK_DONE;
  t.stTaskParam.uiSerialNumber = 1000u + static_cast<unsigned>(k);
  return {reinterpret_cast<const char*>(&t), sizeof t};
}

// A 4-byte count, then the records. The count is independent of the number of records, so that
// files can be made whose count is wrong.
std::string File(std::int32_t count, int records) {
  std::string bytes(reinterpret_cast<const char*>(&count), 4);
  for (int k = 0; k < records; ++k) bytes += Record(k);
  return bytes;
}

TEST(HistoryFile, ReadsWholeRecordsUpToItsCountAndTerminatesTheirTexts) {
  struct Case {
    const char* what;
    std::int32_t count;
    int records;
    std::size_t cut;  // bytes taken off the end
    std::size_t loaded;
  };
  // For the record cut short, 4 + 3 * 1168 = 3508 bytes lose 100, leaving two whole records and
  // 1068 bytes of a third, which is dropped. For the file of fewer than 4 bytes, only 2 bytes of
  // the count remain.
  const Case cases[] = {
      {"as many as counted", 3, 3, 0, 3},   {"a count beyond the data", 9, 2, 0, 2},
      {"a record cut short", 3, 3, 100, 2}, {"a negative count", -1, 2, 0, 0},
      {"fewer than 4 bytes", 0, 0, 2, 0},   {"fewer counted than held", 1, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = File(c.count, c.records);
    bytes.resize(bytes.size() - c.cut);
    const auto got =
        tasklist::ParseHistory(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_EQ(got.size(), c.loaded);
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].stTaskParam.uiSerialNumber, 1000u + k);
  }

  std::string hostile = File(1, 1);
  // Offset 4 is past the count, and 520 bytes are the name and the preview path at 260 each.
  std::memset(hostile.data() + 4, 'A', 520);  // both texts without their terminating zero
  // The print parameters start 664 bytes into the record; the file path inside them is filled to
  // its last byte.
  std::memset(hostile.data() + 4 + 664 + offsetof(__TASK_PARAM_TO_PRINT, szPrnFilePath), 'B', 260);
  const auto got = tasklist::ParseHistory(
      std::span(reinterpret_cast<const std::uint8_t*>(hostile.data()), hostile.size()));
  ASSERT_EQ(got.size(), 1u);
  // 259 is the 260-byte field less the zero the parser puts at its end. Without that zero strlen
  // would run on into the next field.
  EXPECT_EQ(std::strlen(got[0].szTaskName), 259u);
  EXPECT_EQ(std::strlen(got[0].szPreviewBmpPath), 259u);
  EXPECT_EQ(std::strlen(got[0].stTaskParam.szPrnFilePath), 259u);
}

TEST_F(HistoryTest, TheHistoryIsSavedAfterEveryChangeAndReadsBackByteForByte) {
  const fs::path file = folder.Path() / "Record/RecordHistory.bat";
  ASSERT_FALSE(fs::exists(file));
  auto tasks = Tasks({TASK_READY, TASK_READY, TASK_READY, TASK_READY, TASK_READY});
  // The file is written by each of these calls; nothing else asks for a save.
  for (int k = 0; k < 5; ++k) view->AddTaskToHistory(k);
  ASSERT_TRUE(fs::exists(file)) << "made when missing";
  EXPECT_EQ(fs::file_size(file), 4 + 5 * 1168u);

  // Two removed: the file holds the three left and nothing behind them.
  ShowTab(1);
  Select(view->HistoryList(), {0, 4});
  view->DeleteTasks(0);
  ASSERT_EQ(view->HistoryTasks().size(), 3u);
  // The file goes from 5844 to 3508 bytes, so old records must not remain behind the new end.
  EXPECT_EQ(fs::file_size(file), 4 + 3 * 1168u);
  const std::string saved = ReadAll(file);

  // A new view reads it back and writes the same bytes at its end.
  host.Destroy();
  EXPECT_EQ(ReadAll(file), saved);
  ui::Dialog again{"again", {1007, 300}};
  again.Create(nullptr);
  // A second view on the same folder, since the first is gone and only the file can carry the
  // entries over.
  auto& other = again.Add<ScriptedTaskList>(100, ui::Rect::FromSize(0, 0, 1007, 300));
  other.InitTaskList(nullptr, &Config(), poc.get(), &language);
  ASSERT_EQ(other.HistoryTasks().size(), 3u);
  EXPECT_EQ(other.HistoryList()->GetItemCount(), 3);
  // Entries 0 and 4 were deleted, so t1, t2 and t3 are left in their old order.
  EXPECT_EQ(std::string(other.HistoryTasks()[0]->szTaskName), "t1.prn");
  // The third record starts at 4 + 2 * 1168 = 2340.
  EXPECT_EQ(std::memcmp(other.HistoryTasks()[2].get(), saved.data() + 4 + 2 * 1168, 1168), 0);
  again.Destroy();
  EXPECT_EQ(ReadAll(file), saved);
}

TEST_F(HistoryTest, ACutBeforeTheRenameLeavesTheOldHistoryWhole) {
  Tasks({TASK_READY, TASK_READY});
  // This first save runs through, so there is an old file to lose.
  view->AddTaskToHistory(0);
  const fs::path file = folder.Path() / "Record/RecordHistory.bat";
  const std::string before = ReadAll(file);
  // Returning false stops the replacement after the new data is written and before it takes the
  // old file's name, as a power cut at that moment would.
  atomicfile::SetBeforeRenameHookForTests([](const fs::path&, const fs::path&) { return false; });
  view->AddTaskToHistory(1);
  // Taken out before the checks, as the hook is set outside the view and would also stop the save
  // at the view's end.
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_TRUE(poc->Logged("历史记录无法保存"));
}

// The recovery files the print-drive library leaves behind a job that was cut off.
struct RecoveryTest : TaskListTest {
  // The language file is written before PCFReadMirrow is given the folder, and the recovery mode
  // is on unless a case turns it off.
  RecoveryTest() {
    folder.Write("Language/lgcfg.cfg", "[CONFIG_CFG]\nstrLanguage=chs\n");
    std::string language, name;
    int show = 0;
    poc->m_PrintConfigFile.PCFReadMirrow(folder.Path().string() + "/", language, name, show);
    Config().nPowerFailureRecoveryPrintingMode = 1;
  }
  // The block of a job printing the given file, cut off in pass 7.
  __TASK_PARAM_TO_PRINT Block(const std::string& path, int station) {
    __TASK_PARAM_TO_PRINT b;
    std::snprintf(b.szPrnFilePath, sizeof b.szPrnFilePath, "%s", path.c_str());
    b.uiSerialNumber = 4242;
    b.nPassMode = 8;
    b.nPropertyPage = station;
    b.dbXMarginWidth = 12.5;
    b.dbYMarginWidth = 3.25;
    b.bWhiteInkBackPrint = 1;
    b.nPrintNum = 6;
    b.nRePrintCopys = 2;
    // Not the normal type on purpose: the recovered task has to come back as PRINT_TYPE_NORMAL all
    // the same.
    b.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(3);
    return b;
  }
  // Recovery needs both files, one with the job's parameters and one with how far it got. A failed
  // assertion here ends only this helper, not the test that called it.
  void Leave(const __TASK_PARAM_TO_PRINT& block, int status) {
    ASSERT_EQ(cfgfile::WriteJobFile(folder.Path() / "config/PFRPFI.sp", block), 1);
    ASSERT_EQ(cfgfile::WriteProgressFile(folder.Path() / "config/PFRPPI.sp", {7, status, 0}), 1);
  }
};

TEST_F(RecoveryTest, TheInterruptedJobComesBackAsAReadyTaskOfItsSerial) {
  const std::string path = Header("cut.prn");
  Leave(Block(path, 1), PRINTER_STATUS_PRINTING);
  // The history is on show first, so that the switch back to the print list can be seen.
  ShowTab(1);
  view->RecoverPowerFailureTask();
  ASSERT_EQ(view->PrintTasks().size(), 1u);
  const __PRINT_TASK_INFO& t = *view->PrintTasks()[0];
  EXPECT_EQ(std::string(t.szTaskName), "cut.prn");
  EXPECT_EQ(std::string(t.szPreviewBmpPath), path + ".bmp");
  EXPECT_EQ(t.stTaskParam.uiSerialNumber, 4242u);
  EXPECT_EQ(t.stTaskParam.nPassMode, 8);
  EXPECT_EQ(t.stTaskParam.nPrintNum, 6);
  EXPECT_EQ(t.stTaskParam.nRePrintCopys, 2);
  EXPECT_EQ(t.stTaskParam.dbXMarginWidth, 12.5);
  EXPECT_EQ(t.stTaskParam.ptdPrintType, PRINT_TYPE_NORMAL);
  EXPECT_EQ(t.nTaskState, TASK_READY);
  // Byte 4 is the low byte of the second header word, the X resolution: 720 is 0x2D0, so 0xD0. The
  // parameter block has no such value.
  EXPECT_EQ(t.byPrnFileHeader[4], 720 & 0xFF) << "the header read from the file";
  EXPECT_EQ(view->PrintList()->SelectedRows(), std::vector<int>{0});
  EXPECT_EQ(view->ShownList(), CPrintTaskListForm::SHOWN_PRINT_LIST);
}

// Each case breaks one condition and keeps the other two, and the list must stay empty throughout.
TEST_F(RecoveryTest, NothingComesBackWithoutTheModeAfterACompletedJobOrWithoutItsFile) {
  struct Case {
    const char* what;
    int mode, status;
    bool fileThere;
  };
  const Case cases[] = {{"mode 0", 0, PRINTER_STATUS_PRINTING, true},
                        {"completed", 1, PRINTER_STATUS_JOB_DONE, true},
                        {"file gone", 1, PRINTER_STATUS_PRINTING, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes the file anew for each case, so only the last case, which deletes it afterwards, runs
    // without it.
    const std::string path = Header("gone.prn");
    Leave(Block(path, 0), c.status);
    if (!c.fileThere) fs::remove(path);
    Config().nPowerFailureRecoveryPrintingMode = c.mode;
    view->RecoverPowerFailureTask();
    EXPECT_TRUE(view->PrintTasks().empty());
  }
}

TEST_F(RecoveryTest, StationThreeKeepsTheDefaultMarginsAndStationMachinesReplaceTheirStationsTasks) {
  const std::string path = Header("station.prn");
  Leave(Block(path, 3), PRINTER_STATUS_PRINTING);
  view->RecoverPowerFailureTask();
  ASSERT_EQ(view->PrintTasks().size(), 1u);
  // A freshly built block supplies the expected values, so the test follows the defaults if they
  // change.
  const __TASK_PARAM_TO_PRINT defaults;
  EXPECT_EQ(view->PrintTasks()[0]->stTaskParam.dbXMarginWidth, defaults.dbXMarginWidth);
  EXPECT_EQ(view->PrintTasks()[0]->stTaskParam.dbYMarginWidth, defaults.dbYMarginWidth);
  EXPECT_EQ(view->PrintTasks()[0]->stTaskParam.bWhiteInkBackPrint, defaults.bWhiteInkBackPrint);

  for (const int type : {5, 10, 15}) {
    SCOPED_TRACE(type);
    Config().nSpecialPrinterType = type;
    view->PrintTasks().clear();
    view->PrintList()->DeleteAllItems();
    auto tasks = Tasks({TASK_READY, TASK_READY, TASK_READY});
    // Stations 1, 2, 1: the recovered job of station 1 pushes out the first and third task and is
    // added behind the one of station 2, which leaves two.
    tasks[0]->stTaskParam.nPropertyPage = 1;
    tasks[1]->stTaskParam.nPropertyPage = 2;
    tasks[2]->stTaskParam.nPropertyPage = 1;
    // Written again for each machine type, now with station 1 in place of the 3 used above.
    Leave(Block(path, 1), PRINTER_STATUS_PRINTING);
    view->RecoverPowerFailureTask();
    ASSERT_EQ(view->PrintTasks().size(), 2u);
    EXPECT_EQ(view->PrintTasks()[0]->stTaskParam.nPropertyPage, 2);
    EXPECT_EQ(view->PrintTasks()[1]->stTaskParam.uiSerialNumber, 4242u);
  }
}

}  // namespace
}  // namespace tasklisttest
