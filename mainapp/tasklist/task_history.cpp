// CPrintTaskListForm: the history file (read at set-up, written after every change and at the end),
// the task a power failure interrupted, and the small operations the main window and the settings
// plug-in's notifications call.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/file_exists.h"
#include "common/poc_print_param.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "mainapp/tasklist/history_file.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/tasklist/task_file.h"
#include "mainapp/views/main_views.h"
#include "mainapp/views/task_ravelin_page.h"

// Records are appended without clearing the list, so a second call would list them twice. Each
// gets its own allocation, which keeps its address fixed while the array grows; UpdateTaskRow
// identifies records by address.
int CPrintTaskListForm::LoadHistory() {
  std::vector<__PRINT_TASK_INFO> records;
  if (!tasklist::ReadHistoryFile(tasklist::HistoryFilePath(), records)) return 0;
  for (const __PRINT_TASK_INFO& r : records) {
    m_arrHistoryTasks.push_back(std::make_unique<__PRINT_TASK_INFO>(r));
    AddHistoryRow(m_arrHistoryTasks.back().get(), HISTORY_ROW_LOADED);
  }
  return 1;
}

// Writes the whole list, not just the change, and skips empty slots. The pointers are borrowed
// from m_arrHistoryTasks for the length of the call. A failure is logged and returns 0, with the
// list in memory unchanged.
int CPrintTaskListForm::SaveHistory() {
  std::vector<const __PRINT_TASK_INFO*> records;
  for (const auto& t : m_arrHistoryTasks)
    if (t) records.push_back(t.get());
  if (tasklist::WriteHistoryFile(tasklist::HistoryFilePath(), records)) return 1;
  Log(("历史记录无法保存: " + tasklist::HistoryFilePath().string()).c_str());
  return 0;
}

// Rebuilds the interrupted task from its print file, then lays the parameters kept by the
// print-drive object over it and lists it as ready. Printing is not started here.
void CPrintTaskListForm::RecoverPowerFailureTask() {
  if (m_pPoc == nullptr || m_pPrintParam == nullptr) return;
  // The status is preset to "job done", so if the call leaves it alone the method returns before
  // anything in block is read.
  int nPassNum = 0, nPrintStatus = PRINTER_STATUS_JOB_DONE, bRunPaper = 0;
  __TASK_PARAM_TO_PRINT block;
  m_pPoc->POCPowerFailureRecoveryPrintingInit(&nPassNum, &nPrintStatus, &bRunPaper, &block);
  if (nPrintStatus == PRINTER_STATUS_JOB_DONE) return;
  // The path comes from a stored block, so a terminator is forced before it is read as a C string.
  block.szPrnFilePath[sizeof block.szPrnFilePath - 1] = '\0';
  const std::string path = block.szPrnFilePath;

  auto task = std::make_unique<__PRINT_TASK_INFO>();
  if (!ReadTaskFromFile(path, *task)) return;  // the print file is gone: no task
  if (!FileExists(task->szPreviewBmpPath)) RunPreviewDialog(*task);

  __TASK_PARAM_TO_PRINT& p = task->stTaskParam;
  // Fields are copied one by one rather than as a block: whatever is not named below, such as the
  // file path and the job type, stays as ReadTaskFromFile set it. nPrintDoneNum is carried over,
  // unlike for a task taken back from the history, which starts at 0.
  p.nPassMode = block.nPassMode;
  p.uiSerialNumber = block.uiSerialNumber;
  p.wWhiteInkType = block.wWhiteInkType;
  p.bWhiteInkAutoFill = block.bWhiteInkAutoFill;
  p.wWhiteInkRepeatCount = block.wWhiteInkRepeatCount;
  p.bSaveInk = block.bSaveInk;
  p.bYMarginWidthEnable = block.bYMarginWidthEnable;
  std::copy(std::begin(block.nSaveInkIndex), std::end(block.nSaveInkIndex), std::begin(p.nSaveInkIndex));
  p.dbXPrintSpace = block.dbXPrintSpace;
  p.dbYPrintSpace = block.dbYPrintSpace;
  p.nPrintDoneNum = block.nPrintDoneNum;
  p.dwRealPrintLeft = block.dwRealPrintLeft;
  p.dwRealPrintTop = block.dwRealPrintTop;
  p.dwRealPrintRight = block.dwRealPrintRight;
  p.dwRealPrintBottom = block.dwRealPrintBottom;
  p.nInkCount = block.nInkCount;
  p.nPropertyPage = block.nPropertyPage;
  p.nXPrintNum = block.nXPrintNum;
  p.dbXPrintNum = block.dbXPrintNum;
  p.nYPrintNum = block.nYPrintNum;
  p.dbYPrintNum = block.dbYPrintNum;
  p.nPrintNum = block.nPrintNum;
  p.nRePrintCopys = block.nRePrintCopys;
  // For any other page number the margins and the bWhiteInkBackPrint flag read with the file stay;
  // CanEditSelectedTask later depends on that flag.
  if (block.nPropertyPage >= 0 && block.nPropertyPage <= 2) {
    p.dbXMarginWidth = block.dbXMarginWidth;
    p.dbYMarginWidth = block.dbYMarginWidth;
    p.bWhiteInkBackPrint = block.bWhiteInkBackPrint;
  }
  p.ptdPrintType = PRINT_TYPE_NORMAL;
  task->nTaskState = TASK_READY;

  // A station holds one task: the recovered one takes the place of those listed for its station.
  if (tasklist::IsStationMachine(m_pPrintParam->nSpecialPrinterType)) {
    // Runs from the end because RemoveTaskAt erases the slot: the indexes still to be visited do
    // not shift. The 0 leaves the print file on disk.
    for (int i = static_cast<int>(m_arrPrintTasks.size()) - 1; i >= 0; --i)
      if (m_arrPrintTasks[i] && m_arrPrintTasks[i]->stTaskParam.nPropertyPage == block.nPropertyPage)
        RemoveTaskAt(i, 0);
  }
  // The raw pointer is taken before the move, which empties task. Record and row are both added
  // because the array index and the row number must agree: RemoveTaskAt uses one index for both.
  __PRINT_TASK_INFO* listed = task.get();
  m_arrPrintTasks.push_back(std::move(task));
  AddTaskRow(listed);
  if (m_pPrintList != nullptr) {
    // Selecting the new row lets StartSelectedTasks accept a start at once, as it refuses when
    // nothing is selected.
    const int last = m_pPrintList->GetItemCount() - 1;
    m_pPrintList->SetItemState(last, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  }
  ShowPrintListTab();
}

// ----- Notifications and small operations

void CPrintTaskListForm::UpdateTaskRow(std::intptr_t nRow, std::intptr_t pTask) {
  // The visible tab decides which list is meant; list and tasks are set together, so the null
  // check on list covers both.
  const std::string shown = ShownTabCaption();
  CTaskListCtrl* list = nullptr;
  CTaskArray* tasks = nullptr;
  if (shown == PrintListCaption()) {
    list = m_pPrintList, tasks = &m_arrPrintTasks;
  } else if (shown == HistoryCaption()) {
    list = m_pHistoryList, tasks = &m_arrHistoryTasks;
  }
  if (list == nullptr) return;
  // The plug-in's row and record must name a record of that list: nothing else is written from.
  const auto* wanted = reinterpret_cast<const __PRINT_TASK_INFO*>(pTask);
  // The bounds come before the indexing, and the address is compared before the record is read, so
  // a row number or pointer left over from a deleted record is refused without being dereferenced.
  if (nRow < 0 || nRow >= static_cast<std::intptr_t>(tasks->size()) || nRow >= list->GetItemCount() ||
      (*tasks)[nRow].get() != wanted || wanted == nullptr)
    return;
  const __PRINT_TASK_INFO& task = *wanted;
  const int row = static_cast<int>(nRow);
  WriteTaskRow(*list, row, task, GetTaskStateText(task.nTaskState));
  // Written after WriteTaskRow so that these texts are the ones that remain in columns 5 and 7.
  // Column 7 restarts the done count: a record with 10 prints shows "0/10".
  list->SetItemText(row, 5, tasklist::ClockText(task.tmSubmitTime));
  list->SetItemText(row, 7, "0/" + std::to_string(task.stTaskParam.nPrintNum));
}

// Reads no file: it overwrites the ink saving switch and the ten ink levels of every listed task,
// whatever its state, with the current defaults. History records and row texts are not touched.
void CPrintTaskListForm::ReloadTasks() {
  if (m_pPrintParam == nullptr) return;
  for (auto& t : m_arrPrintTasks) {
    if (!t) continue;
    t->stTaskParam.bSaveInk = m_pPrintParam->bDefaultSaveInkEnable;
    for (int k = 0; k < 10; ++k) t->stTaskParam.nSaveInkIndex[k] = m_pPrintParam->nDefaultInkLevelPerColor[k];
  }
}

// Only the first selected row counts, and the answer is its bWhiteInkBackPrint flag; the task's
// state plays no part.
int CPrintTaskListForm::CanEditSelectedTask() {
  if (m_pPrintList == nullptr || ShownTabCaption() != PrintListCaption() || m_arrPrintTasks.empty()) return 0;
  const int row = m_pPrintList->GetNextSelected(-1);
  if (row < 0 || row >= static_cast<int>(m_arrPrintTasks.size()) || !m_arrPrintTasks[row]) return 0;
  return m_arrPrintTasks[row]->stTaskParam.bWhiteInkBackPrint != 0 ? 1 : 0;
}

// The cast keeps the low 16 bits, so 65537 would be stored as 1. The result is the size of the
// array, empty slots included.
int CPrintTaskListForm::SetAllTasksWhiteInkRepeatCount(int nCount) {
  for (auto& t : m_arrPrintTasks)
    if (t) t->stTaskParam.wWhiteInkRepeatCount = static_cast<std::uint16_t>(nCount);
  return static_cast<int>(m_arrPrintTasks.size());
}

void CPrintTaskListForm::ShowRavelinPage() {
  if (m_pPrintList == nullptr) return;
  const int row = m_pPrintList->GetNextSelected(-1);
  if (row < 0 || row >= static_cast<int>(m_arrPrintTasks.size()) || !m_arrPrintTasks[row]) return;
  CTaskRavelinPage page;
  page.SetContext(nullptr, m_pPoc, m_pPrintParam, m_pFont, m_pLanguage);
  // The page gets the listed record itself, not a copy, so that record must stay in
  // m_arrPrintTasks until DoModal returns.
  page.SetTask(m_arrPrintTasks[row].get());
  page.SetColorOrder(0);
  page.DoModal(nullptr);
}
