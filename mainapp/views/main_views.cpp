// What the four views share (see lumvex_form_view.h).
#include "mainapp/views/main_views.h"

#include <mutex>
#include <set>

#include "common/log_client.h"
#include "drive/corvane_poc.h"

namespace {

std::mutex g_notedMutex;  // protects g_noted
std::set<std::string> g_noted;

// Returns true only the first time an operation name arrives: the insert reports a repeat as
// false.
bool FirstNote(const char* op) {
  std::lock_guard lock(g_notedMutex);
  return g_noted.insert(op).second;
}

}  // namespace

void CLumvexFormView::StandIn(const char* szOperation) {
  // The logger is tested before FirstNote, so a call made without one does not use up the name's
  // single log entry.
  if (m_pLogPoc == nullptr || m_pLogPoc->m_pLogger == nullptr || !FirstNote(szOperation)) return;
  WriteLog((std::string(szOperation) + ": stand-in, nothing done").c_str());
}

void CLumvexFormView::WriteLog(const char* szText) {
  if (m_pLogPoc != nullptr && m_pLogPoc->m_pLogger != nullptr)
    m_pLogPoc->m_pLogger->WriteLog(LOG_LEVEL_ERROR, szText);
}
