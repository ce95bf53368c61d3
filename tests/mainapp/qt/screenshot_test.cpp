// The ink statistics page after counting a sample print file, the task list with its two tabs and the
// task menu over the print list, shown through the Qt face and saved as PNGs to look at.
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/poc_print_param.h"
#include "drive/corvane_poc.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/views/task_ravelin_page.h"
#include "page_fixture.h"
#include "qt_fixture.h"
#include "save_shot.h"
#include "support/prn_file_writer.h"
#include "support/temp_program_folder.h"
#include "ui/input.h"

namespace {

// Each test here creates a window under a live QtApp, pumps events until it is filled and painted,
// grabs it into a QImage, checks what it shows and only then saves the PNG. The image is copied
// out before the window is destroyed at the end. This first test waits for the page's own timer to
// stop, because the chart is complete only when counting has ended.
TEST(TaskRavelinPageOnQt, ASampleFileIsCountedShownAndSaved) {
  pagetest::TempDir dir;
  const auto file = dir.path / "sample.prn";
  // Eight channels of different coverage and drop mixes, 2-bit, 200 lines.
  pagetest::FileSpec s{.width = 4000, .bytesPerLine = 1000, .colours = 8, .height = 200};
  pagetest::WriteFile(file, s, [](std::uint32_t y, std::uint32_t c, std::uint32_t i) {
    // Coverage grows with the channel: channel 0 inks 1000 * 2 / 10 = 200 bytes of a line, channel
    // 7 inks 900. The bytes from there on stay zero.
    const std::uint32_t covered = 1000 * (c + 2) / 10;
    if (i >= covered) return std::uint8_t{0};
    static constexpr std::uint8_t kMix[8] = {0xFF, 0xAA, 0x55, 0xE4, 0xFA, 0xAF, 0x5F, 0x1B};
    // The pattern shifts by one with every line, so over 200 lines each channel uses each of the
    // eight patterns 25 times. Channels therefore differ in total ink by their coverage alone.
    return static_cast<std::uint8_t>(kMix[(c + y) % 8]);
  });
  auto task = pagetest::Task(s, file);
  auto config = pagetest::Config(8);

  qttest::QtApp qt;
  CTaskRavelinPage page;
  page.SetContext(nullptr, nullptr, config.get(), nullptr, nullptr);
  page.SetTask(task.get());
  page.SetColorOrder(0);
  ASSERT_TRUE(page.Create(nullptr));
  // The count advances while events are processed. The limit of 200 rounds turns a count that
  // never ends into a failed assertion instead of a hang.
  for (int k = 0; k < 200 && page.TimerRunning(); ++k) qt.face->ProcessEvents(20);
  ASSERT_FALSE(page.TimerRunning());
  qt.face->ProcessEvents(100);
  // 900 inked bytes a line against 200, with the same average pattern, must give the last channel
  // the larger value.
  ASSERT_GT(page.Chart().Item(7).value, page.Chart().Item(0).value);

  const QImage shot = ui::qt::Grab(page);
  ASSERT_FALSE(shot.isNull());
  // Every second pixel in both directions is enough to tell a drawn page from a blank one, which
  // would yield a single colour.
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);  // bars of eight inks and their texts

  ASSERT_TRUE(qttest::SaveShot(shot, "task_ravelin_page.png"));
  page.Destroy();
}

}  // namespace

namespace {

// The task list with three print tasks and one history entry, both tabs shown through the Qt face.
TEST(TaskListOnQt, ThreeTasksAndOneHistoryEntryAreShownAndSaved) {
  testsupport::TempProgramFolder folder;
  folder.Write("config/CfDpiDef.ini", "[720x600]\nPass_0=4\n[1440x1200]\nPass_0=8\n");
  struct File {
    const char* name;
    std::uint32_t xdpi, ydpi, width, height;
    __TASK_STATE state;
  } const files[] = {
      {"poster_A1.prn", 720, 600, 16800, 14000, TASK_PRINTING},
      {"bottle_label.prn", 1440, 1200, 9000, 3000, TASK_WAITING},
      {"phone_case.prn", 720, 600, 2400, 4200, TASK_READY},
  };
  qttest::QtApp qt;
  // Declared before the host because the view is given its address; locals are destroyed in
  // reverse order, so the dialog goes first.
  __POC_PRINT_PARAM config;
  ui::Dialog host("Lumvex", {1100, 260});
  ASSERT_TRUE(host.Create(nullptr));
  auto& view = host.Add<CPrintTaskListForm>(100, ui::Rect::FromSize(0, 0, 1100, 260));
  view.InitTaskList(nullptr, &config, nullptr, nullptr);
  for (const File& f : files) {
    const auto path = folder.Path() / "jobs" / f.name;
    std::filesystem::create_directories(path.parent_path());
    _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(f.width, f.height, 4);
    h.dwXDpi = f.xdpi, h.dwYDpi = f.ydpi;
    // Only the header is written, with the resolution already set in it, so these files carry no
    // image data.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&h), sizeof h);
    std::ofstream(path.string() + ".bmp") << "BM";
    view.AddFileTask(path.string(), 0);
  }
  ASSERT_EQ(view.PrintTasks().size(), 3u);
  // The states are put straight into the tasks, by the same index as in files. The rows show them
  // only after RefreshStateTexts below.
  for (std::size_t i = 0; i < 3; ++i) view.PrintTasks()[i]->nTaskState = files[i].state;
  auto done = std::make_unique<__PRINT_TASK_INFO>(*view.PrintTasks()[2]);
  done->nTaskState = TASK_DONE;
  done->tmStartPrintTime = done->tmSubmitTime - 3600;
  done->tsPrintTime = 754;
  // The list takes ownership here and leaves done empty, so the row is added with the pointer read
  // back from the list.
  view.HistoryTasks().push_back(std::move(done));
  view.AddHistoryRow(view.HistoryTasks().back().get(), CPrintTaskListForm::HISTORY_ROW_LOADED);
  view.RefreshStateTexts();
  // Index -1 addresses all rows: the selection is cleared first so that row 1 ends up as the only
  // selected one.
  view.PrintList()->SetItemState(-1, 0, ui::LVIS_SELECTED);
  view.PrintList()->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  view.Move(ui::Rect::FromSize(0, 0, 1100, 260));

  for (int tab : {0, 1}) {
    qt.face->ProcessEvents(50);
    const QImage shot = ui::qt::Grab(host);
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);  // text in rows, headers and tabs
    const std::string name = tab == 0 ? "task_list.png" : "task_list_history.png";
    ASSERT_TRUE(qttest::SaveShot(shot, name));
    // The click comes at the end of a pass, so the first grab shows the print list and the second
    // the history. In the second pass it selects the same tab again and changes nothing.
    ui::input::Select(*view.Tabs(), 1);  // a person's click on the history tab
  }
  EXPECT_EQ(view.ShownList(), CPrintTaskListForm::SHOWN_HISTORY);
  host.Destroy();
}

}  // namespace

namespace {

// The print list with a received job waiting for its data, a printing task and a paused one, whose
// task menu is open (the printer paused): the screenshot shows the list with the menu over it.
TEST(TaskListOnQt, APausedTasksMenuOverTheListIsSaved) {
  testsupport::TempProgramFolder folder;
  folder.Write("config/CfDpiDef.ini", "[720x600]\nPass_0=4\n");
  qttest::QtApp qt;
  CCorvanePoc poc;
  ui::Dialog host("Lumvex", {1100, 300});
  ASSERT_TRUE(host.Create(nullptr));
  auto& view = host.Add<CPrintTaskListForm>(100, ui::Rect::FromSize(0, 0, 1100, 300));
  view.InitTaskList(nullptr, &poc.stPocPrintParam, &poc, nullptr);

  const auto job = folder.Path() / "temp" / "NetJob_7.prn";
  std::filesystem::create_directories(job.parent_path());
  const _VUNT_Prn_Image_Info header = testsupport::MakePrnHeader(7200, 1024, 4);
  // Two sections of 256 lines make 512 of the 1024 that the header announces, which leaves the job
  // incomplete.
  for (std::uint32_t k = 0; k < 2; ++k)  // half of the job
    testsupport::PrnFileWriter(1, header).WriteSection(job.string(), 256, k);
  view.SetReceiveSerial(7);
  view.StartNetworkJobThread(job.string());
  // The received job must be in the list before the two files are added, since the states below
  // are set by index and expect it at 0.
  for (int k = 0; k < 200 && view.PrintTasks().empty(); ++k) qt.face->ProcessEvents(10);
  ASSERT_EQ(view.PrintTasks().size(), 1u);
  for (const char* name : {"poster_A1.prn", "phone_case.prn"}) {
    const auto path = folder.Path() / "jobs" / name;
    std::filesystem::create_directories(path.parent_path());
    testsupport::PrnFileWriter(1, testsupport::MakePrnHeader(16800, 1400, 4)).WriteLines(path, 0);
    std::ofstream(path.string() + ".bmp") << "BM";
    view.AddFileTask(path.string(), 0);
  }
  ASSERT_EQ(view.PrintTasks().size(), 3u);
  view.PrintTasks()[1]->nTaskState = TASK_PRINTING;
  view.PrintTasks()[2]->nTaskState = TASK_PAUSED;
  poc.POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
  view.RefreshProgress();  // the rows show the states
  view.PrintList()->SetItemState(-1, 0, ui::LVIS_SELECTED);
  view.PrintList()->SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  view.PrintList()->SetListInfo(CTaskListCtrl::LIST_KIND_PRINT, CPrintTaskListForm::SHOWN_PRINT_LIST);
  qt.face->ProcessEvents(50);

  // These live outside the hook because it fills them while UserRightClick is still running, and
  // they are checked after that call has returned.
  QImage shot;
  std::string pauseText;
  bool pauseEnabled = false;
  // The hook has to be in place before the right click, as it runs while the menu is open and
  // closes it at the end. A failed assertion inside leaves only the lambda; shot then stays null
  // and the check after the click fails the test.
  qt.face->SetDialogHook([&](QWidget& w) {
    auto* menu = qobject_cast<QMenu*>(&w);
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
      if (a->data().toInt() != CTaskListCtrl::ID_PAUSE_PRINT) continue;
      pauseText = a->text().toStdString();
      pauseEnabled = a->isEnabled();
    }
    // The list with the menu where it opened.
    shot = ui::qt::Grab(host);
    // The menu is a window of its own and is not part of the host's grab, so it is painted in. The
    // list's offset inside the host is the difference of the two screen origins: with the list 30
    // below the host's top and row 2 ending at 90, the menu is drawn at y 120.
    const ui::Point at = view.PrintList()->ClientToScreen({0, 0});
    const ui::Point origin = host.ClientToScreen({0, 0});
    const auto rect = view.PrintList()->ItemRect(2);
    QPainter painter(&shot);
    painter.drawPixmap(at.x - origin.x + 40, at.y - origin.y + (rect ? rect->bottom : 0), menu->grab());
    painter.end();
    menu->close();
  });
  view.PrintList()->UserRightClick(2, 0);
  // The hook refers to locals of this test, so it is taken out before they go away.
  qt.face->SetDialogHook(nullptr);
  ASSERT_FALSE(shot.isNull());
  // With task and printer paused, the pause entry carries the caption for continuing the print.
  EXPECT_EQ(pauseText, "继续打印(Ctrl+Pause)");
  EXPECT_TRUE(pauseEnabled);
  ASSERT_TRUE(qttest::SaveShot(shot, "41-tasklist-menu.png"));
  host.Destroy();
}

}  // namespace
