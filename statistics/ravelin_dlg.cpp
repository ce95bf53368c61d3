// The statistics window (see ravelin_dlg.h).
#include "statistics/ravelin_dlg.h"

#include "common/ini_file.h"
#include "common/locale_free.h"
#include "platform/program_folder.h"
#include "ui/controls.h"
#include "ui/services.h"

namespace {

// Fills a modal window from the result file: a row for each listed resolution, then a total row,
// the print time and the total area. OnInitDialog settles the folder, the language and the columns
// before it calls FillList, which has LoadResult read a fresh copy of the file and adds up the two
// area columns as it goes. The two language tables share one shape, and m_bEnglish decides between
// them. Nothing here writes the file or touches the live totals of the statistics object.
struct Texts {
  const char* caption;  // null: the resource's caption stays
  const char* columns[4];
  const char* totalRow;
  const char* time;
  const char* area;
};

const Texts kChinese = {nullptr,
                        {"精度", "完成打印(㎡)", "取消打印(㎡)", "合计(㎡)"},
                        "统计总量(㎡)",
                        "打印总时间:",
                        "打印总平方数:"};
const Texts kEnglish = {"Output Statistics and Ink Statistics",
                        {"Resolution", "Print Fininshed(㎡)", "Print Cancle(㎡)", "Print Statistics(㎡)"},
                        "Statistics(㎡)",
                        "Total Print Time:",
                        "Total Print Squares:"};
constexpr int kColumnWidths[4] = {115, 198, 198, 198};

// Rounds for display only; the sums are kept unrounded. Two rows of 0.004 each show 0.00 while
// their total shows 0.01.
std::string Area(double v) { return localefree::FormatFixed(v, 2); }

// Resource 13000: 490 × 281 dialog units.
ui::Size DialogSize() {
  const ui::Rect r = ui::DialogUnits(0, 0, 490, 281);
  return {r.Width(), r.Height()};
}

}  // namespace

CRavelinDlg::CRavelinDlg() : ui::Dialog("Dialog", DialogSize()) {
  SetId(IDD);
  SetName("CRavelinDlg");
}

CRavelinDlg::~CRavelinDlg() = default;

void CRavelinDlg::CreateControls() {
  using ui::ControlKind;
  using ui::DialogUnits;
  ui::AddControls(*this, {
                             {ControlKind::Button, IDC_CLOSE, "Close", DialogUnits(197, 250, 72, 27)},
                             {ControlKind::ListView, IDC_LIST, "", DialogUnits(0, 2, 489, 216)},
                             {ControlKind::Static, IDC_TIME, "时间", DialogUnits(248, 225, 234, 17)},
                             {ControlKind::Static, IDC_AREA, "平方数", DialogUnits(11, 224, 232, 17)},
                         });
  // DisplayStatistics reports success only when the dialog ends with IDOK.
  BindClicked(IDC_CLOSE, [this] { EndDialog(ui::IDOK); });
}

bool CRavelinDlg::OnInitDialog() {
  m_strFolder = platform::ProgramFolder();
  // Without a program folder there is no path to read, so the window opens with neither columns
  // nor rows.
  if (m_strFolder.empty()) return true;
  m_strResultPath = m_strFolder / "Record" / "RavelinResult.bin";
  CIniFile language;
  language.SetFileName((m_strFolder / "Language" / "langCfg.ini").string());
  // If the ini file does not load, the language is chs. The test below is exact: whatever differs
  // from chs selects English.
  m_strLanguage = language.Load(0) ? language.GetString("language", "value", "chs") : "chs";
  m_bEnglish = m_strLanguage != "chs";
  const Texts& t = m_bEnglish ? kEnglish : kChinese;

  ui::ListView* list = List();
  list->SetRowHeight(kRowHeight);
  list->DeleteAllItems();
  list->SetFullRowSelect(true);
  list->SetGridLines(true);
  if (t.caption) SetText(t.caption);
  // The columns go in before FillList, which addresses them by number.
  for (int c = 0; c < 4; ++c) list->InsertColumn(c, t.columns[c], ui::Align::Left, kColumnWidths[c]);
  FillList();
  return true;
}

bool CRavelinDlg::LoadResult() {
  // Replaced on each call, so m_result points at an object on every return, and the early returns
  // leave it at its defaults.
  m_result = std::make_unique<ravelin::RavelinResult>();
  const ravelin::ResultFileRead read = ravelin::ReadResultFile(m_strResultPath);
  // A missing or an empty file has no totals to list and raises no message.
  if (!read.opened || read.bytes.empty()) return false;
  if (read.error != 0) {
    ui::MessageBox("Output_Ravelin serialize load Error!", std::string("ERROR"), ui::MB_OK | ui::MB_ICONERROR,
                   this);
    return false;
  }
  switch (ravelin::ParseRavelinResult(read.bytes, m_result.get())) {
    case ravelin::ResultStatus::Ok:
      return true;
    case ravelin::ResultStatus::Empty:
      return false;
    case ravelin::ResultStatus::BadCount:
    case ravelin::ResultStatus::BadSize:
      // Nothing of such a file can be placed: no rows.
      ui::MessageBox("Output_Ravelin serialize load Error!", std::string("ERROR"),
                     ui::MB_OK | ui::MB_ICONERROR, this);
      *m_result = ravelin::RavelinResult{};
      return false;
    // The statistics object refuses such a file and sets it aside when a job starts; the window
    // only warns and still lists the values.
    case ravelin::ResultStatus::NotFinite:
    case ravelin::ResultStatus::SumMismatch:
      ui::MessageBox("Output_RavelinResult.bin Changed!", std::string("ERROR"), ui::MB_OK | ui::MB_ICONERROR,
                     this);
      return true;  // shown as read
  }
  return false;
}

void CRavelinDlg::FillList() {
  m_dbPrintedSum = 0.0;
  m_dbUnprintedSum = 0.0;
  // On failure not even the total row is added, and the two labels keep the texts they got in
  // CreateControls.
  if (!LoadResult()) return;
  const Texts& t = m_bEnglish ? kEnglish : kChinese;
  ui::ListView* list = List();
  const ravelin::RavelinTables& tables = m_result->tables;
  // Names and table rows share the index k. The names set the bound because the tables hold 100
  // rows however few are in use.
  for (std::size_t k = 0; k < m_result->names.size(); ++k) {
    const double printed = tables.printedArea[k];
    const double unprinted = tables.unprintedArea[k];
    // The row number returned here addresses the other three cells.
    const int row = list->InsertItem(-1, m_result->names[k]);
    list->SetItemText(row, 1, Area(printed));
    list->SetItemText(row, 2, Area(unprinted));
    list->SetItemText(row, 3, Area(printed + unprinted));
    m_dbPrintedSum += printed;
    m_dbUnprintedSum += unprinted;
  }
  const int total = list->InsertItem(-1, t.totalRow);
  list->SetItemText(total, 1, Area(m_dbPrintedSum));
  list->SetItemText(total, 2, Area(m_dbUnprintedSum));
  list->SetItemText(total, 3, Area(m_dbPrintedSum + m_dbUnprintedSum));
  SetItemText(IDC_TIME, std::string(t.time) + m_result->timeText);
  SetItemText(IDC_AREA, std::string(t.area) + m_result->areaText + " mm");
}
