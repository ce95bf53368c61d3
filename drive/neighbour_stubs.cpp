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

void CCorvanePoc::POCCallBackCancelPrinting() {
  m_bSkipFlashBeforePrint.store(0);
  Stub("POCCallBackCancelPrinting", {}, 0);
}

int CCorvanePoc::POCPausePrint() { return Stub("POCPausePrint", {}, 1); }

int CCorvanePoc::POCResumePrint() { return Stub("POCResumePrint", {}, 0); }

int CCorvanePoc::POCCountRotatePRNWidthHeight17(_VUNT_Prn_Image_Info info, double dbAngle, std::uint32_t*,
                                                std::uint32_t*) {
  return Stub("POCCountRotatePRNWidthHeight17", {double(info.dwWidth), double(info.dwHeight), dbAngle}, 0);
}

// The job thread bodies. A scripted action holds the thread while it runs (tests).
void CCorvanePoc::JobBodyStub(const char* szName, std::atomic<std::int32_t>& exitFlag) {
  exitFlag.store(0);
  Stub(szName, {}, 0);
  exitFlag.store(1);
}

// The action thread ends the job: once the threads that feed it are done (or the object shuts down)
// it releases the pass-record ring and leaves the printer ready at normal priority.
void CCorvanePoc::ActionBodyStub(const char* szName) {
  m_bIsEndActionProcessThread.store(0);
  Stub(szName, {}, 0);
  while (m_bIsExitSoft.load() == 0 &&
         (m_bIsEndReadDataProcessThread.load() != 1 || m_bIsEndDataProcessThread.load() != 1 ||
          m_bIsEndWriteDataThread.load() != 1))
    platform::clock::Sleep(kActionStubStepMs);
  m_PassParamPool.UnInit();
  m_bJobActive.store(0);
  if (!platform::SetProcessPriority(platform::ProcessPriority::kNormal))
    PocLog(LOG_LEVEL_ERROR, "normal priority refused (error %u)", platform::LastError());
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  m_bIsEndActionProcessThread.store(1);
}

void CCorvanePoc::DoThreadNormalPrintActionProcess() { ActionBodyStub("DoThreadNormalPrintActionProcess"); }
void CCorvanePoc::DoThreadNormalDecryptPrintDataProcess() {
  JobBodyStub("DoThreadNormalDecryptPrintDataProcess", m_bIsEndDataProcessThread);
}
void CCorvanePoc::DoThreadNormalPrintDataProcess_18() {
  JobBodyStub("DoThreadNormalPrintDataProcess_18", m_bIsEndDataProcessThread);
}
void CCorvanePoc::DoThreadNormalPrintDataProcess_17() {
  JobBodyStub("DoThreadNormalPrintDataProcess_17", m_bIsEndDataProcessThread);
}
void CCorvanePoc::DoThreadNormalPrintWriteData17() {
  JobBodyStub("DoThreadNormalPrintWriteData17", m_bIsEndWriteDataThread);
}
void CCorvanePoc::DoThreadRotatePRNData_17() { Stub("DoThreadRotatePRNData_17", {}, 0); }
void CCorvanePoc::DoThreadTestPrintDataProcess() {
  JobBodyStub("DoThreadTestPrintDataProcess", m_bIsEndDataProcessThread);
}
void CCorvanePoc::DoThreadTestPrintActionProcess() { ActionBodyStub("DoThreadTestPrintActionProcess"); }
void CCorvanePoc::DoThreadBidirectionPrintDataProcess() {
  JobBodyStub("DoThreadBidirectionPrintDataProcess", m_bIsEndDataProcessThread);
}
void CCorvanePoc::DoThreadBidirectionPrintActionProcess() {
  ActionBodyStub("DoThreadBidirectionPrintActionProcess");
}

// Later operations of the job pipeline.
int CCorvanePoc::POCSetTurnAroundMode17(int nMode) {
  return Stub("POCSetTurnAroundMode17", {double(nMode)}, 0);
}

std::int32_t CCorvanePoc::POCGetPassPositionOffset(int nAxis) {
  return Stub("POCGetPassPositionOffset", {double(nAxis)}, 0);
}

// ----- Motion.

int CCorvanePoc::POCReposition(int nMode) {
  m_bIsXRepositionOut.store(0);
  const int result = Stub("POCReposition", {double(nMode)}, 0);
  m_bIsXRepositionOut.store(1);  // no homing thread runs
  return result;
}

int CCorvanePoc::POCXMoveToPosition(double dbPositionMM, double dbSpeed, int nTries) {
  return Stub("POCXMoveToPosition", {dbPositionMM, dbSpeed, double(nTries)}, 1);
}

int CCorvanePoc::POCZMoveToPosition(double dbPositionMM) {
  return Stub("POCZMoveToPosition", {dbPositionMM}, 1);
}

int CCorvanePoc::POCWineBottleYMoveToPosition(double dbPositionMM, int nArg1, int nArg2) {
  return Stub("POCWineBottleYMoveToPosition", {dbPositionMM, double(nArg1), double(nArg2)}, 0);
}

// The motion thread bodies; their launchers are the job pipeline's (job/job_threads.cpp).
void CCorvanePoc::DoThreadMovetoLeft() { Stub("DoThreadMovetoLeft", {}, 0); }
void CCorvanePoc::DoThreadMovetoRight() { Stub("DoThreadMovetoRight", {}, 0); }
void CCorvanePoc::DoThreadMovetoAhead() { Stub("DoThreadMovetoAhead", {}, 0); }
void CCorvanePoc::DoThreadMovetoBackwards() { Stub("DoThreadMovetoBackwards", {}, 0); }
void CCorvanePoc::DoThreadYMovetoAhead() { Stub("DoThreadYMovetoAhead", {}, 0); }
void CCorvanePoc::DoThreadYMovetoBackwards() { Stub("DoThreadYMovetoBackwards", {}, 0); }

void CCorvanePoc::DoThreadXReposition() {
  Stub("DoThreadXReposition", {}, 0);
  m_bIsXRepositionOut.store(1);
}

void CCorvanePoc::DoThreadYReposition() { Stub("DoThreadYReposition", {}, 0); }
void CCorvanePoc::DoThreadZReposition() { Stub("DoThreadZReposition", {}, 0); }
void CCorvanePoc::DoThreadYLimitSwitchCheck() { Stub("DoThreadYLimitSwitchCheck", {}, 0); }

void CCorvanePoc::DoThreadLimitMovingYMotor() {
  Stub("DoThreadLimitMovingYMotor", {}, 0);
  m_bIsLimitMovingYMotor.store(0);
}

void CCorvanePoc::DoThreadZAxisMoveMent() { Stub("DoThreadZAxisMoveMent", {}, 0); }
// The watch ends at once: the height output stays as the run left it.
void CCorvanePoc::DoThreadZMotoMonitor() {
  Stub("DoThreadZMotoMonitor", {}, 0);
  m_bZMonitorRunning.store(0);
}
void CCorvanePoc::DoThreadYRepositionBeforePrint() { Stub("DoThreadYRepositionBeforePrint", {}, 0); }

void CCorvanePoc::DoThreadYRepositionBeforePrintAndSpecialAction() {
  Stub("DoThreadYRepositionBeforePrintAndSpecialAction", {}, 0);
  m_bYRepositionBeforePrintBusy.store(0);
}

void CCorvanePoc::DoThreadYPositioning(int nMode) { Stub("DoThreadYPositioning", {double(nMode)}, 0); }
void CCorvanePoc::DoThreadYPositioningAndSpecialAction() {
  Stub("DoThreadYPositioningAndSpecialAction", {}, 0);
}
void CCorvanePoc::DoThreadZPositioning() { Stub("DoThreadZPositioning", {}, 0); }
void CCorvanePoc::DoThreadXBackToOrigin() { Stub("DoThreadXBackToOrigin", {}, 0); }
void CCorvanePoc::DoThreadTestPaperWidth() { Stub("DoThreadTestPaperWidth", {}, 0); }

// The start-up ends at status 1 through the homing; without it the printer would never be ready.
int CCorvanePoc::POCInitPrintReposition() {
  const int result = Stub("POCInitPrintReposition", {}, 1);
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  return result;
}

int CCorvanePoc::POCYReposition(int nArg1, int nArg2) {
  return Stub("POCYReposition", {double(nArg1), double(nArg2)}, 0);
}

// ----- Special prints of job start.

void CCorvanePoc::POCSetPrintSpecialHeadStatus() { Stub("POCSetPrintSpecialHeadStatus", {}, 0); }

void CCorvanePoc::POCSetPrintSpecialImage() { Stub("POCSetPrintSpecialImage", {}, 0); }

// ----- Used by job set-up; built with the job pipeline and head maintenance.

void CCorvanePoc::POCSetPrintCalibrationParam() { Stub("POCSetPrintCalibrationParam", {}, 0); }

void CCorvanePoc::POCSetPrintHeadStatusParam() { Stub("POCSetPrintHeadStatusParam", {}, 0); }

void CCorvanePoc::POCSetPrintBetweenNozzlesVerticalCalibration() {
  Stub("POCSetPrintBetweenNozzlesVerticalCalibration", {}, 0);
}

// Of its work only the repeat mode matters before the rotary job pipeline exists: later set-up
// steps read it.
void CCorvanePoc::POCNotStopCarPrint(int nReCurPrintTimes) {
  Stub("POCNotStopCarPrint", {double(nReCurPrintTimes)}, 0);
  wJobWhiteRepeatPrintMode = stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL ? 1 : 0;
}

int CCorvanePoc::POCGetDoubleSupplyYMotoChoose() { return Stub("POCGetDoubleSupplyYMotoChoose", {}, 0); }

