// The statistics window as DisplayStatistics shows it: language, rows, the two ways to close it, and
// result files it refuses.
#include "statistics/ravelin_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "statistics/thornby_proc.h"
#include "statistics_fixture.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace {

using stattest::CountingFolder;

// Entry i of names and of both area tables belongs to the same resolution. The areas are exact in
// binary, so the two-decimal texts the tests expect involve no rounding.
ravelin::RavelinResult TwoResolutions() {
  ravelin::RavelinResult r;
  r.timeText = "3D:4H:5M:6S";
  r.areaText = "12.345678";
  r.names = {"720*600", "1440*1200"};
  r.tables.printedArea = {1.5, 2.25};
  r.tables.unprintedArea = {0.5, 0.0};
  return r;
}

// Copies of what the window showed, since the tests compare them after the dialog has closed. If
// the dialog never opens, the texts stay empty and rowHeight stays 0.
struct Shown {
  std::string caption;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::string time, area;
  int rowHeight = 0;
};

// Shows the window through slot 5, reads it and closes it with the given action; returns the slot's result.
int Display(CThornbyProc& proc, Shown& shown, const std::function<void(ui::Headless&, ui::Dialog&)>& close) {
  auto& face = *ui::Headless::Current();
  // Registered before DisplayStatistics, which returns only once the dialog is closed: the handler
  // runs while it is open, reads everything and calls close last. It writes to shown by reference.
  face.AnswerModal(
      [&](ui::Dialog& d) {
        // The reference cast throws if another kind of dialog turns up.
        auto& dlg = dynamic_cast<CRavelinDlg&>(d);
        ui::ListView* list = dlg.List();
        shown.caption = dlg.Caption();
        shown.rowHeight = list->RowHeight();
        for (int c = 0; c < list->GetColumnCount(); ++c) shown.columns.push_back(list->GetColumnCaption(c));
        for (int r = 0; r < list->GetItemCount(); ++r) {
          shown.rows.emplace_back();
          for (int c = 0; c < 4; ++c) shown.rows.back().push_back(list->GetItemText(r, c));
        }
        shown.time = dlg.GetItemText(CRavelinDlg::IDC_TIME);
        shown.area = dlg.GetItemText(CRavelinDlg::IDC_AREA);
        close(face, d);
      },
      "CRavelinDlg");
  return proc.DisplayStatistics();
}

void CloseButton(ui::Headless& face, ui::Dialog& d) { face.Click(d, CRavelinDlg::IDC_CLOSE); }
// The key goes to the list, not to the dialog, so this also checks that Escape pressed in the list
// closes the window.
void Escape(ui::Headless& face, ui::Dialog& d) { face.Key(d, CRavelinDlg::IDC_LIST, ui::VK_ESCAPE); }

TEST(RavelinDlg, ChineseWithoutALanguageFileTwoResolutionsAndTheirTotal) {
  CountingFolder folder;
  folder.WriteResult(TwoResolutions());
  ui::Application app;
  CThornbyProc proc;
  Shown shown;
  EXPECT_EQ(Display(proc, shown, CloseButton), 1);
  EXPECT_EQ(shown.caption, "Dialog");
  EXPECT_EQ(shown.rowHeight, 50);
  EXPECT_EQ(shown.columns, (std::vector<std::string>{"精度", "完成打印(㎡)", "取消打印(㎡)", "合计(㎡)"}));
  ASSERT_EQ(shown.rows.size(), 3u);
  EXPECT_EQ(shown.rows[0], (std::vector<std::string>{"720*600", "1.50", "0.50", "2.00"}));
  EXPECT_EQ(shown.rows[1], (std::vector<std::string>{"1440*1200", "2.25", "0.00", "2.25"}));
  // Totals run down each column: 1.50 + 2.25 = 3.75 printed, 0.50 + 0.00 = 0.50 cancelled, and
  // 4.25 together.
  EXPECT_EQ(shown.rows[2], (std::vector<std::string>{"统计总量(㎡)", "3.75", "0.50", "4.25"}));
  EXPECT_EQ(shown.time, "打印总时间:3D:4H:5M:6S");
  // This figure is the stored areaText as it stands, not the 4.25 summed from the rows.
  EXPECT_EQ(shown.area, "打印总平方数:12.345678 mm");
  EXPECT_THAT(ui::Headless::Current()->Failures(), ::testing::IsEmpty());
}

TEST(RavelinDlg, EnglishByTheLanguageCodeAndEscapeReturnsZero) {
  CountingFolder folder;
  folder.WriteResult(TwoResolutions());
  // The language file has to be in the folder before the window is shown.
  folder.Write("Language/langCfg.ini", "[language]\nvalue=enu\n");
  ui::Application app;
  CThornbyProc proc;
  Shown shown;
  EXPECT_EQ(Display(proc, shown, Escape), 0);
  EXPECT_EQ(shown.caption, "Output Statistics and Ink Statistics");
  EXPECT_EQ(shown.columns[1], "Print Fininshed(㎡)");
  ASSERT_EQ(shown.rows.size(), 3u);
  EXPECT_EQ(shown.rows[2][0], "Statistics(㎡)");
  EXPECT_EQ(shown.time, "Total Print Time:3D:4H:5M:6S");
}

TEST(RavelinDlg, RefusedFilesShowTheirMessage) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* box;  // null: none
    std::size_t rows;
  };
  const std::string good = ravelin::SerializeRavelinResult(TwoResolutions());
  std::string badCount = good;
  // One overwritten byte is enough for the load to be refused, and the list then stays empty,
  // without even a totals row.
  badCount[520] = 'x';
  std::string badSum = good;
  badSum[good.size() - 2] = 0x30;
  const std::vector<Row> table = {
      {"empty", "", nullptr, 0},
      {"bad N", badCount, "Output_Ravelin serialize load Error!", 0},
      {"wrong size", good + "tail", "Output_Ravelin serialize load Error!", 0},
      // A changed file is shown as read, after the warning.
      {"bad sum", badSum, "Output_RavelinResult.bin Changed!", 3},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    // Folder, application and dialog are made anew for each row, so the message box count below
    // covers this row alone.
    CountingFolder folder;
    folder.Write("Record/RavelinResult.bin", row.bytes);
    ui::Application app;
    auto& face = *ui::Headless::Current();
    // The answer is set up before the window is shown. For the empty file none is given, as no box
    // is expected.
    if (row.box) face.AnswerMessageBox(ui::IDOK, row.box);
    CThornbyProc proc;
    Shown shown;
    // A refused file does not stop the window: it still opens, and the close button still gives 1.
    EXPECT_EQ(Display(proc, shown, CloseButton), 1);
    EXPECT_EQ(shown.rows.size(), row.rows);
    EXPECT_EQ(face.MessageBoxes().size(), row.box ? 1u : 0u);
    EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
  }
}

}  // namespace
