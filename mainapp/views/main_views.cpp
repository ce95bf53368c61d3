// The least forms of the upper views (see main_views.h) and the stand-in note of all four.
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
  m_pLogPoc->m_pLogger->WriteLog(LOG_LEVEL_ERROR,
                                 (std::string(szOperation) + ": stand-in, nothing done").c_str());
}

// ----- The upper views

void CTaskImageForm::SetTask(__PRINT_TASK_INFO*, std::intptr_t) { StandIn("CTaskImageForm::SetTask"); }
void CTaskImageForm::CenterPreviewFrame() { StandIn("CTaskImageForm::CenterPreviewFrame"); }

void CTaskStatusForm::SetViewInfo(const ui::Font*, CIniFile*) { StandIn("CTaskStatusForm::SetViewInfo"); }
void CTaskStatusForm::ApplyLanguage() { StandIn("CTaskStatusForm::ApplyLanguage"); }
void CTaskStatusForm::SetTask(__PRINT_TASK_INFO*) { StandIn("CTaskStatusForm::SetTask"); }

void CMainSetForm::InitPlugin(CCorvanePoc* pPoc, __POC_PRINT_PARAM*, const ui::Font*, CIniFile*) {
  SetLogTarget(pPoc);
  StandIn("CMainSetForm::InitPlugin");
}
void CMainSetForm::SetPluginCallback(HostCallback, void*) { StandIn("CMainSetForm::SetPluginCallback"); }
void CMainSetForm::RefreshPlugin() { StandIn("CMainSetForm::RefreshPlugin"); }
void CMainSetForm::ApplyLanguage() { StandIn("CMainSetForm::ApplyLanguage"); }
void CMainSetForm::SelectTask(__PRINT_TASK_INFO*, int, int) { StandIn("CMainSetForm::SelectTask"); }
