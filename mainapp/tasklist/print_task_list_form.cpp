// CPrintTaskListForm: the view itself, its controls and captions, the rows, the column widths, the
// tabs, the timers and destruction. Adding tasks is in task_intake.cpp, the operator's commands in
// task_commands.cpp, the scheduler in task_scheduler.cpp, the history file, the recovered task and the
// small notifications in task_history.cpp.
#include "mainapp/tasklist/print_task_list_form.h"

#include <iterator>

#include "common/ini_file.h"
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "mainapp/tasklist/task_file.h"
#include "mainapp/views/main_views.h"
#include "ui/application.h"
#include "ui/canvas.h"

namespace {

// Keeps two list controls in step with two arrays of task records, where row r of a list shows
// element r of its array. InitTaskList builds the tabs and lists, loads the history and starts the
// timers last, so that a tick finds the controls in place. Rows are then appended by AddTaskRow
// and AddHistoryRow, and a change of tab passes the chosen record to the image, settings and
// status views. Tabs are recognised by their caption in the current language, which ties the
// language methods to the tab methods. OnDestroy stops the workers and saves before it empties the
// arrays.
struct LanguageText {
  const char* key;
  const char* text;
};

// Display texts of the task states, by state value.
constexpr const char* kStateSection = "PRINT_TASK_STATUS";
// GetTaskStateText indexes this array with the state number, so the order is fixed: a new state's
// text goes at the position of its value.
constexpr LanguageText kStateTexts[] = {
    {"strReady", "就绪"},           {"strPrinting", "正在打印"},    {"strPrintEnd", "打印完成"},
    {"strPausePrint", "暂停打印"},  {"strPrintStop", "取消打印"},   {"strWaitPrint", "等待打印"},
    {"strPrintError", "打印错误"},  {"strRepeatPrint", "重复打印"}, {"strCyclePrint", "循环打印"},
    {"strWaitData", "等待RIP数据"},
};

constexpr const char* kPrintSection = "PRINT_LIST_PRINT";
constexpr const char* kHistorySection = "PRINT_LIST_HISTORY";
constexpr LanguageText kPrintTab = {"strPrintList", "打印列表"};
constexpr LanguageText kHistoryTab = {"strHistoryList", "历史记录"};

// The width counts only when the column is inserted; ApplyColumnWidths replaces it at the next
// size change or paint.
struct ColumnSpec {
  LanguageText caption;
  int width;
};
// The ten columns of both lists; the history list's column 5 is its own (kHistoryColumn5).
constexpr ColumnSpec kColumns[] = {
    {{"strTaskName", "任务名"}, 200},      {{"strResolution", "精度"}, 100},
    {{"strSize", "图片大小"}, 100},        {{"strPassMode", "PASS模式"}, 70},
    {{"strStatus", "状态"}, 100},          {{"strSubmissionTime", "提交时间"}, 100},
    {{"strTimeConsuming", "打印时间"}, 0}, {{"strNumberOfCopiesPrinted", "已打印幅数"}, 100},
    {{"strTaskID", "任务ID"}, 0},          {{"strFilePath", "文件路径"}, 300},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
constexpr ColumnSpec kHistoryColumn5 = {{"strStartPrintTime", "开始打印时间"}, 100};

// Positions shared by kColumns and the width table in ApplyColumnWidths; a column moved here must
// move in both.
enum Column {
  COL_NAME,
  COL_RESOLUTION,
  COL_SIZE,
  COL_PASS,
  COL_STATE,
  COL_TIME,
  COL_SPAN,
  COL_COPIES,
  COL_ID,
  COL_PATH
};

// Column 5 holds the submit time in the print list but the start of printing in the history, so
// its caption has to differ.
const ColumnSpec& ColumnOf(int column, bool history) {
  return history && column == COL_TIME ? kHistoryColumn5 : kColumns[column];
}

}  // namespace

CPrintTaskListForm::CPrintTaskListForm() {
  SetName("CPrintTaskListForm");
  SetBackground(kBackground);
  SetOwnerDrawn(true);
}

// Destroy here, while the members the destruction uses still exist.
CPrintTaskListForm::~CPrintTaskListForm() { Destroy(); }

// ----- Language texts and logging

std::string CPrintTaskListForm::Text(const char* szSection, const char* szKey, const char* szDefault) {
  // Without a language file the built-in text is used, so captions are available before
  // InitTaskList has supplied one.
  return m_pLanguage != nullptr ? m_pLanguage->GetString(szSection, szKey, szDefault)
                                : std::string(szDefault);
}

std::string CPrintTaskListForm::PrintListCaption() {
  return Text(kPrintSection, kPrintTab.key, kPrintTab.text);
}
std::string CPrintTaskListForm::HistoryCaption() {
  return Text(kHistorySection, kHistoryTab.key, kHistoryTab.text);
}

std::string CPrintTaskListForm::ShownTabCaption() {
  return m_pTabs != nullptr ? m_pTabs->GetItemText(m_pTabs->GetCurSel()) : std::string();
}

std::string CPrintTaskListForm::GetTaskStateText(unsigned nState) {
  // An unknown state shows the ready text. As nState is unsigned, a negative state arrives as a
  // huge number (-1 as 4294967295) and fails the same bound.
  const LanguageText& t = nState < std::size(kStateTexts) ? kStateTexts[nState] : kStateTexts[TASK_READY];
  return Text(kStateSection, t.key, t.text);
}

void CPrintTaskListForm::Log(const char* szText) {
  if (m_pPoc != nullptr && m_pPoc->m_pLogger != nullptr) m_pPoc->m_pLogger->WriteLog(LOG_LEVEL_ERROR, szText);
}

// ----- Start-up

void CPrintTaskListForm::SetViewPointers(CTaskImageForm* pImage, CTaskStatusForm* pStatus,
                                         CMainSetForm* pSet) {
  // May be called before or after InitTaskList: the stored pointers are given to the lists when
  // those are made, and lists that already exist get them here.
  m_pImageView = pImage;
  m_pStatusView = pStatus;
  m_pSetView = pSet;
  for (CTaskListCtrl* list : {m_pPrintList, m_pHistoryList})
    if (list != nullptr) list->SetViews(pImage, pStatus, pSet);
}

void CPrintTaskListForm::InitTaskList(const ui::Font* pFont, __POC_PRINT_PARAM* pPrintParam,
                                      CCorvanePoc* pPoc, CIniFile* pLanguage) {
  m_pLanguage = pLanguage;
  m_pPrintParam = pPrintParam;
  m_pPoc = pPoc;
  m_pFont = pFont;
  SetLogTarget(pPoc);
  // A repeated call therefore only replaces the stored pointers and the log target; a second pass
  // would add another set of tabs and timers.
  if (m_pTabs != nullptr) return;  // the controls are made once

  m_pTabs = &Add<ui::TabControl>(IDC_TAB, ClientRect());
  m_pTabs->SetBackground(kBackground);
  BindSelChange(IDC_TAB, [this] {
    ShowTabPage(m_pTabs->GetCurSel());
    OnChangeActiveTab(m_pTabs->GetCurSel());
  });

  const ui::Rect page = m_pTabs->PageArea();
  CTaskArray* arrays[] = {&m_arrPrintTasks, &m_arrHistoryTasks};
  const int ids[] = {IDC_PRINT_LIST, IDC_HISTORY_LIST};
  for (int k = 0; k < 2; ++k) {
    auto list = std::make_unique<CTaskListCtrl>();
    list->SetDriveObjects(pPrintParam, pPoc);
    // Both lists get the address of the same hold-off counter, so a value set through one is seen
    // by the other.
    list->SetTaskArray(arrays[k], &m_nSelectHoldOff);
    list->SetViews(m_pImageView, m_pStatusView, m_pSetView);
    list->SetLanguageFile(pLanguage);
    if (pFont != nullptr) list->SetFont(*pFont);
    list->SetFullRowSelect(true);
    // The tab control takes ownership of the list; m_pPrintList and m_pHistoryList only point to
    // it and must not be deleted.
    auto& made = static_cast<CTaskListCtrl&>(m_pTabs->Adopt(std::move(list), ids[k], page));
    InsertColumns(made, k == 1);
    (k == 0 ? m_pPrintList : m_pHistoryList) = &made;
  }
  m_pTabs->InsertItem(0, PrintListCaption(), 1);
  m_pTabs->InsertItem(1, HistoryCaption(), 2);
  m_pTabs->SetCurSel(0);
  ShowTabPage(0);

  // Comes after the lists are made, because AddHistoryRow does nothing while m_pHistoryList is
  // null.
  LoadHistory();
  SetTimer(kTimerScheduler, 500);
  SetTimer(kTimerSectionCleanUp, 5000);
  SetTimer(kTimerIdle, 3000);
}

void CPrintTaskListForm::InsertColumns(CTaskListCtrl& list, bool bHistory) {
  const char* section = bHistory ? kHistorySection : kPrintSection;
  for (int c = 0; c < kColumnCount; ++c) {
    const ColumnSpec& column = ColumnOf(c, bHistory);
    list.InsertColumn(c, Text(section, column.caption.key, column.caption.text), ui::Align::Left,
                      column.width);
  }
}

void CPrintTaskListForm::ApplyLanguage() {
  LoadListCaptions();
  RefreshStateTexts();
}

void CPrintTaskListForm::LoadListCaptions() {
  if (m_pTabs == nullptr) return;
  // FindTab and OnChangeActiveTab compare tab captions with the current language texts. After a
  // change of language these must be rewritten before a tab is looked up, or no tab would match.
  m_pTabs->SetItemText(0, PrintListCaption());
  m_pTabs->SetItemText(1, HistoryCaption());
  for (CTaskListCtrl* list : {m_pPrintList, m_pHistoryList}) {
    const bool history = list == m_pHistoryList;
    for (int c = 0; c < kColumnCount; ++c) {
      const ColumnSpec& column = ColumnOf(c, history);
      list->SetColumnCaption(
          c, Text(history ? kHistorySection : kPrintSection, column.caption.key, column.caption.text));
    }
  }
}

void CPrintTaskListForm::RefreshStateTexts() {
  if (m_pTabs == nullptr) return;
  const std::pair<CTaskListCtrl*, CTaskArray*> lists[] = {{m_pPrintList, &m_arrPrintTasks},
                                                          {m_pHistoryList, &m_arrHistoryTasks}};
  for (const auto& [list, tasks] : lists) {
    // Bounded by the shorter of the two, since a record may already be in the array before its row
    // exists: with 4 rows and 5 records, only rows 0 to 3 are written.
    const int rows = std::min(list->GetItemCount(), static_cast<int>(tasks->size()));
    for (int r = 0; r < rows; ++r)
      if ((*tasks)[r]) list->SetItemText(r, COL_STATE, GetTaskStateText((*tasks)[r]->nTaskState));
  }
}

// ----- Rows

void CPrintTaskListForm::WriteTaskRow(CTaskListCtrl& list, int nRow, const __PRINT_TASK_INFO& task,
                                      const std::string& strState) {
  // Fills only the columns that both lists treat alike. Time, duration and copies differ between
  // them and are left to the callers.
  const _VUNT_Prn_Image_Info h = tasklist::HeaderOf(task);
  list.SetItemText(nRow, COL_NAME, task.szTaskName);
  list.SetItemText(nRow, COL_RESOLUTION, tasklist::ResolutionText(h));
  list.SetItemText(nRow, COL_SIZE, tasklist::SizeText(h));
  list.SetItemText(nRow, COL_PASS, std::to_string(task.stTaskParam.nPassMode));
  list.SetItemText(nRow, COL_STATE, strState);
  list.SetItemText(nRow, COL_ID, std::to_string(task.stTaskParam.uiSerialNumber));
  list.SetItemText(nRow, COL_PATH, task.stTaskParam.szPrnFilePath);
}

void CPrintTaskListForm::AddTaskRow(__PRINT_TASK_INFO* pTask) {
  if (m_pPrintList == nullptr || pTask == nullptr) return;
  // The new row's number is the current row count, so the task must already be the last element of
  // m_arrPrintTasks for row and index to agree.
  const int row = m_pPrintList->GetItemCount();
  pTask->tmSubmitTime = tasklist::NowSeconds();
  m_pPrintList->InsertItem(row, pTask->szTaskName);
  WriteTaskRow(*m_pPrintList, row, *pTask, GetTaskStateText(TASK_READY));
  m_pPrintList->SetItemText(row, COL_TIME, tasklist::ClockText(pTask->tmSubmitTime));
  // A new row starts at none printed: an order of 3 copies shows as 0/3.
  m_pPrintList->SetItemText(row, COL_COPIES, "0/" + std::to_string(pTask->stTaskParam.nPrintNum));
  ++m_nRowsAdded;
  ShowTaskInViews(pTask, row, 0);
}

void CPrintTaskListForm::AddHistoryRow(__PRINT_TASK_INFO* pTask, int nMode) {
  if (m_pHistoryList == nullptr || pTask == nullptr) return;
  __TASK_PARAM_TO_PRINT& p = pTask->stTaskParam;
  std::int32_t done = p.nPrintDoneNum;
  // A task that has just finished takes its count from the drive and keeps it in the record. A row
  // loaded from the file keeps its stored count, as the drive's counter does not belong to that
  // old job.
  if (nMode != HISTORY_ROW_LOADED && m_pPoc != nullptr) {
    done = m_pPoc->POCGetPrintDoneNum();
    p.nPrintDoneNum = done;
  }
  // Limits the displayed count only: if the drive reports 6 for an order of 5, the record keeps 6
  // and the cell is given 5.
  if (done > p.nPrintNum) done = p.nPrintNum;
  const int row = m_pHistoryList->InsertItem(-1, pTask->szTaskName);
  WriteTaskRow(*m_pHistoryList, row, *pTask, GetTaskStateText(pTask->nTaskState));
  m_pHistoryList->SetItemText(row, COL_TIME, tasklist::ClockText(pTask->tmStartPrintTime));
  m_pHistoryList->SetItemText(row, COL_SPAN, tasklist::SpanText(pTask->tsPrintTime));
  m_pHistoryList->SetItemText(row, COL_COPIES, tasklist::CopiesText(done, p.nPrintNum));
  m_pHistoryList->SetColumnWidth(COL_SPAN, 100);
  // Each added row also puts its task on display, so after several calls in a row the last one
  // stays visible. The settings view is not told.
  if (m_pImageView != nullptr) m_pImageView->SetTask(pTask, 0);
  if (m_pStatusView != nullptr) m_pStatusView->SetTask(pTask);
}

// ----- Views

void CPrintTaskListForm::ShowTaskInViews(__PRINT_TASK_INFO* pTask, int nRow, int nForce) {
  if (m_pImageView != nullptr) m_pImageView->SetTask(pTask, nForce);
  // The settings view also receives m_nShownList, so a caller changing tabs must update that value
  // before calling here.
  if (m_pSetView != nullptr) m_pSetView->SelectTask(pTask, nRow, m_nShownList);
  if (m_pStatusView != nullptr) m_pStatusView->SetTask(pTask);
}

void CPrintTaskListForm::ClearViews(int nRowCount) {
  if (m_pImageView != nullptr) m_pImageView->SetTask(nullptr, 0);
  if (m_pStatusView != nullptr) m_pStatusView->SetTask(nullptr);
  if (m_pSetView != nullptr) m_pSetView->SelectTask(nullptr, nRowCount, m_nShownList);
}

// ----- Tabs

int CPrintTaskListForm::FindTab(const std::string& strCaption) {
  if (m_pTabs == nullptr) return -1;
  for (int i = 0; i < m_pTabs->GetItemCount(); ++i)
    if (m_pTabs->GetItemText(i) == strCaption) return i;
  // SetActiveTab ignores -1, so a caption that is not found leaves the tab as it is.
  return -1;
}

void CPrintTaskListForm::ShowTabPage(int nTab) {
  // Checking one pointer covers both, since InitTaskList makes the two lists in the same loop.
  if (m_pPrintList == nullptr) return;
  m_pPrintList->Show(nTab == 0);
  m_pHistoryList->Show(nTab == 1);
}

void CPrintTaskListForm::SetActiveTab(int nTab) {
  // Choosing the tab already in front does nothing, so the views are not refreshed in that case.
  if (m_pTabs == nullptr || nTab < 0 || nTab >= m_pTabs->GetItemCount() || m_pTabs->GetCurSel() == nTab)
    return;
  m_pTabs->SetCurSel(nTab);
  ShowTabPage(nTab);
  OnChangeActiveTab(nTab);
}

void CPrintTaskListForm::ShowPrintListTab() {
  if (m_pPrintList == nullptr) return;
  // Set here directly because SetActiveTab returns early when the print list is already in front,
  // and OnChangeActiveTab would then not set it.
  m_pPrintList->SetListInfo(CTaskListCtrl::LIST_KIND_PRINT, m_nShownList);
  SetActiveTab(FindTab(PrintListCaption()));
}

void CPrintTaskListForm::OnChangeActiveTab(int nTab) {
  if (m_pTabs == nullptr || nTab < 0 || nTab >= m_pTabs->GetItemCount()) return;
  const std::string caption = m_pTabs->GetItemText(nTab);
  // The print list is tested first, so the two captions must differ in every language; with equal
  // texts the history tab would be taken for the print list.
  if (caption == PrintListCaption()) {
    // Set before the check for an empty list, so that the shown-list value is right even when
    // there is no task to display.
    m_nShownList = SHOWN_PRINT_LIST;
    m_pPrintList->SetListInfo(CTaskListCtrl::LIST_KIND_PRINT, m_nShownList);
    if (m_arrPrintTasks.empty()) return;
    int row = m_pPrintList->GetNextSelected(-1);
    // With no selection, or one beyond the array, the first task is shown.
    if (row < 0 || row >= static_cast<int>(m_arrPrintTasks.size())) row = 0;
    ShowTaskInViews(m_arrPrintTasks[row].get(), row, 1);
  } else if (caption == HistoryCaption()) {
    m_nShownList = SHOWN_HISTORY;
    m_pHistoryList->SetListInfo(CTaskListCtrl::LIST_KIND_HISTORY, m_nShownList);
    const int count = static_cast<int>(m_arrHistoryTasks.size());
    if (count == 0) return;
    const int selected = m_pHistoryList->GetNextSelected(-1);
    // Without a selection the last record is shown, which is the latest one appended: three
    // records give row 2.
    int row = count - 1;
    if (count == 1 && selected >= 0)
      row = 0;
    else if (selected >= 1 && selected < count)
      row = selected;
    __PRINT_TASK_INFO* task = m_arrHistoryTasks[row].get();
    if (m_pImageView != nullptr) m_pImageView->SetTask(task, selected >= 1 ? 1 : 0);
    if (m_pSetView != nullptr) m_pSetView->SelectTask(task, row, m_nShownList);
    if (m_pStatusView != nullptr) m_pStatusView->SetTask(task);
  }
}

// ----- Layout and painting

void CPrintTaskListForm::ApplyColumnWidths(int cx) {
  if (m_pPrintList == nullptr) return;
  const int w = cx - 7;
  // The path column takes what the others leave, including the remainders of the integer
  // divisions. For cx = 997, w is 990 and the widths are 110, 110, 165, 90, 110, 90, 0, 90, 0 and
  // 223. A very small window can make entries negative (cx = 0 gives -8 for the last), hence the
  // lower limit of 0 below.
  const int widths[kColumnCount] = {
      w / 9,  w / 9, w / 6,  w / 11, w / 9,
      w / 11, 0,     w / 11, 0,      w - w / 9 - w / 9 - w / 6 - w / 11 - w / 9 - w / 11 - w / 11 - 2,
  };
  for (CTaskListCtrl* list : {m_pPrintList, m_pHistoryList}) {
    for (int c = 0; c < kColumnCount; ++c) {
      // The resolution stays hidden in the history.
      const int width = list == m_pHistoryList && c == COL_RESOLUTION ? 0 : std::max(0, widths[c]);
      // This runs on every paint, so columns that already have their width are left alone.
      if (list->GetColumnWidth(c) != width) list->SetColumnWidth(c, width);
    }
  }
}

void CPrintTaskListForm::OnSize() {
  ApplyColumnWidths(ClientRect().Width());
  if (m_pTabs == nullptr) return;
  m_pTabs->Move(ClientRect());
  if (m_pPrintList == nullptr) return;
  // Read after the tab control has been moved, so that the lists get the page of the new size.
  const ui::Rect page = m_pTabs->PageArea();
  m_pPrintList->Move(page);
  m_pHistoryList->Move(page);
  m_pTabs->Invalidate();
  m_pHistoryList->Invalidate();
  m_pPrintList->Invalidate();
}

void CPrintTaskListForm::OnPaint(ui::Canvas& canvas) {
  canvas.FillRect(ClientRect(), kBackground);
  // Widths a person dragged go back to the view's proportions, as at every size change.
  ApplyColumnWidths(ClientRect().Width());
}

// ----- Timers and destruction

void CPrintTaskListForm::OnTimer(int nId) {
  switch (nId) {
    case kTimerScheduler:
      // The state machine goes first, so that the progress display works on the states this tick
      // has produced.
      RunTaskStateMachine();
      RefreshProgress();
      return;
    case kTimerSectionCleanUp:
      CleanUpFinishedJobSections();
      return;
    case kTimerIdle:
      return;
    default:
      CLumvexFormView::OnTimer(nId);
  }
}

void CPrintTaskListForm::OnDestroy() {
  // The order matters. The flag is raised first so that no further stop request is queued, then
  // the workers are joined so that none is still running when the records go. The history is saved
  // while its records exist, and only then are the arrays emptied.
  m_bDestroying.store(1);
  JoinIntakeWorkers();
  SaveHistory();
  m_arrPrintTasks.clear();
  m_arrHistoryTasks.clear();
  m_StopRipRequests.clear();
  CLumvexFormView::OnDestroy();
}
