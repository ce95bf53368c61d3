// CPrintTaskListForm: the operator's task commands (print, pause, resume, cancel, delete, back from the
// history) and the removal of one print-list task they share. They reach the print-drive object only
// through the printer status and two counters.
#include <algorithm>

#include "common/log_client.h"
#include "common/poc_print_param.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/tasklist/task_file.h"
#include "mainapp/views/main_views.h"
#include "platform/trash.h"
#include "ui/application.h"
#include "ui/services.h"

namespace {

bool Printable(__TASK_STATE s) { return s == TASK_READY || s == TASK_ERROR || s == TASK_WAIT_RIP_DATA; }

// A task the print-drive object or the scheduler is still following.
bool Active(__TASK_STATE s) {
  return s == TASK_PRINTING || s == TASK_DONE || s == TASK_PAUSED || s == TASK_CANCELLED ||
         s == TASK_WAITING || s == TASK_REPEAT || s == TASK_CYCLE;
}

bool PrinterJobActive(std::uint32_t status) {
  return status == 2 || status == 3 || status == 22 || status == 26;
}

bool ReceivedFileJob(const __PRINT_TASK_INFO& t) {
  return t.stTaskParam.byJobType == 1 || t.stTaskParam.byJobType == 2;
}
bool ReceivedJob(const __PRINT_TASK_INFO& t) {
  return t.stTaskParam.byJobType >= 1 && t.stTaskParam.byJobType <= 3;
}

}  // namespace

int CPrintTaskListForm::CanStartPrint() {
  for (const auto& t : m_arrPrintTasks)
    if (t && Active(t->nTaskState)) return 0;
  return 1;
}

int CPrintTaskListForm::StartSelectedTasks() {
  if (m_pPrintList == nullptr || m_pPrintList->GetSelectedCount() == 0 || !CanStartPrint()) return 0;
  m_nFirstSelectedRow = 0;
  m_nWaitingCount = 0;
  const std::int32_t type = m_pPrintParam != nullptr ? m_pPrintParam->nSpecialPrinterType : 0;
  if (m_pPoc != nullptr) m_pPoc->POCSetTaskListTaskNum(static_cast<std::int32_t>(m_arrPrintTasks.size()));
  if (m_pPrintParam != nullptr && m_pPrintParam->bQueuePrintEnable) {
    m_nFirstSelectedRow = m_pPrintList->GetNextSelected(-1);
    for (auto& t : m_arrPrintTasks) {
      if (!t || !Printable(t->nTaskState)) continue;
      t->nTaskState = TASK_WAITING;
      ++m_nWaitingCount;
    }
  } else if (tasklist::IsStationMachine(type)) {
    // The stations print in turn: every task waits, counted from its first copy, and the driver is told
    // no count.
    m_nFirstSelectedRow = m_pPrintList->GetNextSelected(-1);
    for (auto& t : m_arrPrintTasks) {
      if (!t || !Printable(t->nTaskState)) continue;
      t->nTaskState = TASK_WAITING;
      t->stTaskParam.nReCurPrintTimes = 1;
      t->stTaskParam.dwCyclePrintCurPrintTimes = 1;
      t->stTaskParam.nPrintDoneNum = 0;
    }
  } else {
    const std::vector<int> rows = m_pPrintList->SelectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      if (*it >= static_cast<int>(m_arrPrintTasks.size())) continue;
      auto& t = m_arrPrintTasks[*it];
      if (!t || !Printable(t->nTaskState)) continue;
      t->nTaskState = TASK_WAITING;
      ++m_nWaitingCount;
    }
  }
  if (m_pPoc != nullptr) m_pPoc->POCSetPrintTaskNum(m_nWaitingCount);
  return 1;
}

int CPrintTaskListForm::PauseTask() {
  for (auto& t : m_arrPrintTasks) {
    if (!t || t->nTaskState != TASK_PRINTING) continue;
    t->nTaskState = TASK_PAUSED;
    if (m_pPoc != nullptr) m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_PAUSED);
    return 1;
  }
  return 0;
}

int CPrintTaskListForm::ResumeTask() {
  for (auto& t : m_arrPrintTasks) {
    if (!t || t->nTaskState != TASK_PAUSED) continue;
    t->nTaskState = TASK_PRINTING;
    if (m_pPoc != nullptr) m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    return 1;
  }
  return 0;
}

// ----- Cancel

void CPrintTaskListForm::CancelPrinting(int bAsk) {
  if (ui::Application* app = ui::Application::Current(); app != nullptr && !app->IsUiThread()) {
    // The lists belong to the UI thread: the reconnection thread's cancel runs there, and returns
    // when it is done (or when the program is ending).
    app->Invoke([this, bAsk] { CancelPrintingOnUiThread(bAsk); });
    return;
  }
  CancelPrintingOnUiThread(bAsk);
}

void CPrintTaskListForm::CancelPrintingOnUiThread(int bAsk) {
  auto confirmed = [&] {
    if (!bAsk) return true;
    const std::string prompt =
        Text("PRINT_CANCEL_PROMPT", "strCancelPrintPrompt", "当前正在打印,是否确定停止?");
    return ui::MessageBox(prompt, std::nullopt, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) == ui::IDOK;
  };
  auto printerActive = [&] { return m_pPoc != nullptr && PrinterJobActive(m_pPoc->POCGetPrinterStatus()); };
  const bool queue = m_pPrintParam != nullptr && m_pPrintParam->bQueuePrintEnable;

  if (queue) {
    if (!confirmed() || !printerActive()) return;
    m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    Log("点击取消打印");
    for (auto& t : m_arrPrintTasks) {
      if (!t) continue;
      switch (t->nTaskState) {
        case TASK_WAITING:
        case TASK_PAUSED:
        case TASK_ERROR:
        case TASK_WAIT_RIP_DATA:
          t->nTaskState = TASK_READY;
          break;
        case TASK_PRINTING:
          t->nTaskState = TASK_CANCELLED;
          break;
        default:
          break;
      }
    }
    return;
  }

  const auto it = std::find_if(m_arrPrintTasks.begin(), m_arrPrintTasks.end(), [](const auto& t) {
    return t && (t->nTaskState == TASK_PRINTING || t->nTaskState == TASK_PAUSED);
  });
  if (it == m_arrPrintTasks.end()) return;
  const __PRINT_TASK_INFO* found = it->get();
  if (!confirmed() || !printerActive()) return;
  m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  Log("点击取消打印");
  // The prompt ran a message loop, in which the list may have changed: find the task again.
  const auto again = std::find_if(m_arrPrintTasks.begin(), m_arrPrintTasks.end(),
                                  [found](const auto& t) { return t.get() == found; });
  if (again == m_arrPrintTasks.end()) return;
  __PRINT_TASK_INFO& task = **again;
  task.nTaskState = TASK_CANCELLED;
  if (ReceivedFileJob(task)) RemoveTaskAt(static_cast<int>(again - m_arrPrintTasks.begin()), 0);
}

// ----- Delete

void CPrintTaskListForm::DeleteTasks(int bReceived) {
  Log("删除任务，取消打印");
  // A cancel of the job being received concerns that job alone, whichever list the operator looks at.
  if (bReceived) {
    const auto it = std::find_if(m_arrPrintTasks.begin(), m_arrPrintTasks.end(), [this](const auto& t) {
      return t && t->stTaskParam.uiSerialNumber == m_dwReceiveSerial;
    });
    if (it == m_arrPrintTasks.end()) return;
    if ((*it)->nTaskState == TASK_PRINTING || (*it)->nTaskState == TASK_PAUSED) {
      CancelPrinting(0);
    } else {
      RemoveTaskAt(static_cast<int>(it - m_arrPrintTasks.begin()), 0);
    }
    return;
  }
  if (m_nShownList == SHOWN_HISTORY) {
    DeleteSelectedHistory();
    return;
  }
  DeleteSelectedPrintTasks();
}

void CPrintTaskListForm::OnDeleteKey() {
  Log("弹出，删除任务，取消打印");
  if (m_nShownList == SHOWN_HISTORY) {
    DeleteSelectedHistory();
    return;
  }
  DeleteSelectedPrintTasks();
}

void CPrintTaskListForm::DeleteSelectedHistory() {
  if (m_pHistoryList == nullptr) return;
  const std::vector<int> rows = m_pHistoryList->SelectedRows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it >= static_cast<int>(m_arrHistoryTasks.size())) continue;
    m_pHistoryList->DeleteItem(*it);
    m_arrHistoryTasks.erase(m_arrHistoryTasks.begin() + *it);
  }
  // Every view that may still show a freed record lets go of it, the settings pages too.
  ClearViews(m_pHistoryList->GetItemCount());
  if (!rows.empty()) SaveHistory();
}

void CPrintTaskListForm::DeleteSelectedPrintTasks() {
  if (m_pPrintList == nullptr) return;
  const std::vector<int> rows = m_pPrintList->SelectedRows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int row = *it;
    if (row >= static_cast<int>(m_arrPrintTasks.size()) || !m_arrPrintTasks[row]) continue;
    __PRINT_TASK_INFO& task = *m_arrPrintTasks[row];
    if (ReceivedJob(task)) {
      if (task.nTaskState == TASK_PRINTING || task.nTaskState == TASK_PAUSED) {
        CancelPrinting(0);
      } else {
        RemoveTaskAt(row, 0);
      }
      break;  // a received job ends the deletion
    }
    if (Printable(task.nTaskState) || task.nTaskState == TASK_WAITING) {
      m_pPrintList->DeleteItem(row);
      m_arrPrintTasks[row].reset();
      ClearViews(m_pPrintList->GetItemCount());
    }
  }
  std::erase_if(m_arrPrintTasks, [](const auto& t) { return !t; });
}

int CPrintTaskListForm::HasTaskForFile(const std::string& strPath) {
  for (const auto& t : m_arrPrintTasks)
    if (t && strPath == t->stTaskParam.szPrnFilePath) return 1;
  return 0;
}

void CPrintTaskListForm::RemoveTaskAt(int nIndex, int bDeleteFile) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_arrPrintTasks.size())) return;
  if (m_pPrintList != nullptr) m_pPrintList->DeleteItem(nIndex);
  std::unique_ptr<__PRINT_TASK_INFO> task = std::move(m_arrPrintTasks[nIndex]);
  m_arrPrintTasks.erase(m_arrPrintTasks.begin() + nIndex);
  if (!task) return;
  const std::string path = task->stTaskParam.szPrnFilePath;

  // A file another listed task still prints from stays; otherwise it goes where it can be restored.
  if (bDeleteFile && !path.empty() && !HasTaskForFile(path) && !platform::MoveToTrash(path))
    Log(("打印文件未能移入回收站: " + path).c_str());

  switch (task->stTaskParam.byJobType) {
    case 1:
    case 2:
      m_arrFinishedJobs.push_back(path);
      break;
    case 3:
      // Each removal queues its own request: several network jobs removed at once never wait for the
      // intake tick, which runs on this same thread.
      if (!m_bDestroying.load()) m_StopRipRequests.push_back(path);
      m_arrFinishedJobs.push_back(path);
      break;
    default:
      break;
  }
  task.reset();
  if (m_pImageView != nullptr) m_pImageView->SetTask(nullptr, 0);
  if (m_pStatusView != nullptr) m_pStatusView->SetTask(nullptr);
  if (m_pSetView != nullptr)
    m_pSetView->SelectTask(nullptr, m_pPrintList != nullptr ? m_pPrintList->GetItemCount() : 0, m_nShownList);
}

int CPrintTaskListForm::TakeStopRipRequest(std::string& strPath) {
  if (m_StopRipRequests.empty()) return 0;
  strPath = std::move(m_StopRipRequests.front());
  m_StopRipRequests.pop_front();
  return 1;
}

// ----- Back from the history

void CPrintTaskListForm::AddSelectedToPrintList() {
  if (m_pHistoryList == nullptr || ShownTabCaption() != HistoryCaption()) return;
  const std::vector<int> rows = m_pHistoryList->SelectedRows();
  if (rows.empty()) return;
  const std::int32_t type = m_pPrintParam != nullptr ? m_pPrintParam->nSpecialPrinterType : 0;
  for (int row : rows) {
    if (row >= static_cast<int>(m_arrHistoryTasks.size()) || !m_arrHistoryTasks[row]) continue;
    auto copy = std::make_unique<__PRINT_TASK_INFO>(*m_arrHistoryTasks[row]);
    const auto same = std::find_if(m_arrPrintTasks.begin(), m_arrPrintTasks.end(), [&](const auto& t) {
      return t && std::string(t->szTaskName) == copy->szTaskName;
    });
    if (same != m_arrPrintTasks.end()) {
      (*same)->stTaskParam.nPrintDoneNum = 0;
      m_pPrintList->SetItemState(static_cast<int>(same - m_arrPrintTasks.begin()), ui::LVIS_SELECTED,
                                 ui::LVIS_SELECTED);
      continue;
    }
    if (tasklist::IsStationMachine(type)) {
      // A station takes one task: the new one replaces those listed for its station. A task the
      // print-drive object is printing keeps its record, which the job still reads.
      for (int i = static_cast<int>(m_arrPrintTasks.size()) - 1; i >= 0; --i) {
        const auto& t = m_arrPrintTasks[i];
        if (!t || t->stTaskParam.nPropertyPage != copy->stTaskParam.nPropertyPage) continue;
        if (t->nTaskState == TASK_PRINTING || t->nTaskState == TASK_PAUSED) continue;
        RemoveTaskAt(i, 0);
      }
      copy->stTaskParam.bYMarginWidthEnable = 1;
    }
    copy->nTaskState = TASK_READY;
    copy->stTaskParam.nPrintDoneNum = 0;
    __PRINT_TASK_INFO* listed = copy.get();
    m_arrPrintTasks.push_back(std::move(copy));
    AddTaskRow(listed);
  }
  ShowPrintListTab();
  const int last = m_pPrintList->GetItemCount() - 1;
  if (last >= 0) m_pPrintList->SetItemState(last, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
}
