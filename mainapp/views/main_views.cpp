// The least form of the task list and what the four views share (see main_views.h).
#include "mainapp/views/main_views.h"

#include <mutex>
#include <set>

#include "common/log_client.h"
#include "drive/corvane_poc.h"

namespace {

std::mutex g_notedMutex;  // protects g_noted
std::set<std::string> g_noted;

bool FirstNote(const char* op) {
  std::lock_guard lock(g_notedMutex);
  return g_noted.insert(op).second;
}

}  // namespace

void CLumvexFormView::StandIn(const char* szOperation) {
  if (m_pLogPoc == nullptr || m_pLogPoc->m_pLogger == nullptr || !FirstNote(szOperation)) return;
  WriteLog((std::string(szOperation) + ": stand-in, nothing done").c_str());
}

void CLumvexFormView::WriteLog(const char* szText) {
  if (m_pLogPoc != nullptr && m_pLogPoc->m_pLogger != nullptr)
    m_pLogPoc->m_pLogger->WriteLog(LOG_LEVEL_ERROR, szText);
}

// ----- CPrintTaskListForm

void CPrintTaskListForm::SetViewPointers(CTaskImageForm*, CTaskStatusForm*, CMainSetForm*) {}

void CPrintTaskListForm::InitTaskList(const ui::Font*, __POC_PRINT_PARAM*, CCorvanePoc* pPoc, CIniFile*) {
  m_pPoc = pPoc;
  SetLogTarget(pPoc);
  StandIn("CPrintTaskListForm::InitTaskList");
}

void CPrintTaskListForm::RecoverPowerFailureTask() { StandIn("CPrintTaskListForm::RecoverPowerFailureTask"); }
void CPrintTaskListForm::ApplyLanguage() { StandIn("CPrintTaskListForm::ApplyLanguage"); }

void CPrintTaskListForm::CancelPrinting(int) {
  StandIn("CPrintTaskListForm::CancelPrinting");
  if (m_pPoc == nullptr) return;
  const std::uint32_t status = m_pPoc->POCGetPrinterStatus();
  if (status != 2 && status != 3 && status != 22 && status != 26) return;
  m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  if (m_pPoc->m_pLogger != nullptr) m_pPoc->m_pLogger->WriteLog(LOG_LEVEL_ERROR, "点击取消打印");
}

int CPrintTaskListForm::PauseTask() {
  StandIn("CPrintTaskListForm::PauseTask");
  return 0;
}

void CPrintTaskListForm::RunTaskStateMachine() { StandIn("CPrintTaskListForm::RunTaskStateMachine"); }
void CPrintTaskListForm::DeleteTasks(int) { StandIn("CPrintTaskListForm::DeleteTasks"); }
void CPrintTaskListForm::SetReceiveSerial(std::uint32_t) { StandIn("CPrintTaskListForm::SetReceiveSerial"); }
void CPrintTaskListForm::AddReceivedFileTask(const std::string&) {
  StandIn("CPrintTaskListForm::AddReceivedFileTask");
}
void CPrintTaskListForm::StartFileJobThread(const std::string&) {
  StandIn("CPrintTaskListForm::StartFileJobThread");
}
void CPrintTaskListForm::StartNetworkJobThread(const std::string&) {
  StandIn("CPrintTaskListForm::StartNetworkJobThread");
}
void CPrintTaskListForm::RequestAbortFileJob() { StandIn("CPrintTaskListForm::RequestAbortFileJob"); }
void CPrintTaskListForm::RequestAbortNetworkJob() { StandIn("CPrintTaskListForm::RequestAbortNetworkJob"); }
int CPrintTaskListForm::TakeStopRipRequest(std::string&) { return 0; }
void CPrintTaskListForm::UpdateTaskRow(std::intptr_t, std::intptr_t) {
  StandIn("CPrintTaskListForm::UpdateTaskRow");
}
void CPrintTaskListForm::ReloadTasks() { StandIn("CPrintTaskListForm::ReloadTasks"); }
void CPrintTaskListForm::AddFileTask(const std::string&, int) { StandIn("CPrintTaskListForm::AddFileTask"); }
