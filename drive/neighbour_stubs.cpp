// Stand-ins for the operations of the job pipeline, motion and head maintenance that the core calls
// (see neighbour_stubs.h). Each answers as its operation does while the board is not connected;
// thread bodies leave the flags as their threads leave them when they end.
#include "drive/neighbour_stubs.h"

#include <cstring>
#include <utility>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/process_priority.h"

namespace {
constexpr std::uint32_t kActionStubStepMs = 50;
}  // namespace

namespace corvane {

int StubTrace::Answer(const char* name, std::initializer_list<double> args, int fallback,
                      std::initializer_list<std::int32_t*> outs) {
  StubScript script;
  bool scripted = false;
  {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(StubCall{name, std::vector<double>(args)});
    const auto it = m_scripts.find(std::string_view(name));
    if (it != m_scripts.end()) {
      script = it->second;
      scripted = true;
    }
  }
  if (!scripted) return fallback;
  if (script.action) script.action();
  std::size_t i = 0;
  for (std::int32_t* out : outs) {
    if (i >= script.outs.size()) break;
    if (out != nullptr) *out = script.outs[i];
    ++i;
  }
  return script.result;
}

bool StubTrace::FirstCall(const char* name) {
  std::lock_guard lock(m_mutex);
  return m_logged.insert(name).second;
}

void StubTrace::Script(const std::string& name, StubScript script) {
  std::lock_guard lock(m_mutex);
  m_scripts[name] = std::move(script);
}

bool StubTrace::Scripted(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  return m_scripts.find(name) != m_scripts.end();
}

void StubTrace::ClearScripts() {
  std::lock_guard lock(m_mutex);
  m_scripts.clear();
}

std::vector<StubCall> StubTrace::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::vector<StubCall> StubTrace::CallsOf(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  std::vector<StubCall> out;
  for (const StubCall& c : m_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<std::string> StubTrace::Names() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> out;
  for (const StubCall& c : m_calls) out.push_back(c.name);
  return out;
}

void StubTrace::ClearCalls() {
  std::lock_guard lock(m_mutex);
  m_calls.clear();
}

}  // namespace corvane

int CCorvanePoc::Stub(const char* name, std::initializer_list<double> args, int fallback,
                      std::initializer_list<std::int32_t*> outs) {
  if (m_StubTrace.FirstCall(name)) PocLog(LOG_LEVEL_ERROR, "%s: stand-in, nothing done", name);
  return m_StubTrace.Answer(name, args, fallback, outs);
}

// ----- Job pipeline.

// A scripted action holds the action thread while it runs (tests).
// The action thread ends the job: once the threads that feed it are done (or the object shuts down)
// it releases the pass-record ring and leaves the printer ready at normal priority.
void CCorvanePoc::ActionBodyStub(const char* szName) {
  m_bIsEndActionProcessThread.store(0);
  Stub(szName, {}, 0);
  while (m_bIsExitSoft.load() == 0 &&
         (m_bIsEndReadDataProcessThread.load() != 1 || m_bIsEndDataProcessThread.load() != 1 ||
          m_bIsEndWriteDataThread.load() != 1))
    platform::clock::Sleep(kActionStubStepMs);
  m_PassParamPool.Retire();
  m_bJobActive.store(0);
  if (!platform::SetProcessPriority(platform::ProcessPriority::kNormal))
    PocLog(LOG_LEVEL_ERROR, "normal priority refused (error %u)", platform::LastError());
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  m_bIsEndActionProcessThread.store(1);
}


