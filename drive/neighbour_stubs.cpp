// Stand-ins for the operations of the job pipeline, motion and head maintenance that the core calls
// (see neighbour_stubs.h). Each answers as its operation does while the board is not connected;
// thread starts start nothing and leave the flags as their threads leave them when they end.
#include "drive/neighbour_stubs.h"

#include <utility>

#include "common/log_client.h"
#include "drive/corvane_poc.h"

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

void CCorvanePoc::POCCallBackCancelPrinting() { Stub("POCCallBackCancelPrinting", {}, 0); }

int CCorvanePoc::POCCountRotatePRNWidthHeight17(_VUNT_Prn_Image_Info info, double dbAngle, std::uint32_t*,
                                                std::uint32_t*) {
  return Stub("POCCountRotatePRNWidthHeight17", {double(info.dwWidth), double(info.dwHeight), dbAngle}, 0);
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

void CCorvanePoc::CreateYLimitSwitchCheck() { Stub("CreateYLimitSwitchCheck", {}, 0); }

void CCorvanePoc::CreateThreadLimitMovingYMotor() {
  Stub("CreateThreadLimitMovingYMotor", {}, 0);
  m_bIsLimitMovingYMotor.store(0);
}

void CCorvanePoc::CreateThreadZAxisMoveMent() { Stub("CreateThreadZAxisMoveMent", {}, 0); }

// The watch ends at once: the height output stays as the run left it.
void CCorvanePoc::CreateThreadZMotoMonitor() {
  Stub("CreateThreadZMotoMonitor", {}, 0);
  m_bZMonitorRunning.store(0);
}

// The start-up ends at status 1 through the homing; without it the printer would never be ready.
int CCorvanePoc::POCInitPrintReposition() {
  const int result = Stub("POCInitPrintReposition", {}, 1);
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  return result;
}

int CCorvanePoc::POCYReposition(int nArg1, int nArg2) {
  return Stub("POCYReposition", {double(nArg1), double(nArg2)}, 0);
}

// ----- Head maintenance.

int CCorvanePoc::POCCleaning(int nSelection, int nMode, int nDepth) {
  return Stub("POCCleaning", {double(nSelection), double(nMode), double(nDepth)}, 1);
}

void CCorvanePoc::CreateThreadInkStackStatus() {
  Stub("CreateThreadInkStackStatus", {}, 0);
  m_bIsOpenInkStackStatus.store(0);
}

void CCorvanePoc::CreateThreadProtectHead() {
  Stub("CreateThreadProtectHead", {}, 0);
  m_bIsOpenProtectHead.store(0);
}

void CCorvanePoc::DoThreadFreeTimePumpInk() {
  Stub("DoThreadFreeTimePumpInk", {}, 0);
  m_bIsEndFreeTimePumpInkThread.store(1);
}

void CCorvanePoc::DoThreadFreeTimeFlash() {
  Stub("DoThreadFreeTimeFlash", {}, 0);
  m_bIsEndFreeTimeFlashThread.store(1);
}

void CCorvanePoc::DoThreadWhiteInkMixing() {
  Stub("DoThreadWhiteInkMixing", {}, 0);
  m_bIsEndThreadWhiteInkMixing.store(1);
}

// As the homing stand-in: the moisturising machines end their start-up through it.
int CCorvanePoc::POCNozzleMoisturizer(int nArg) {
  const int result = Stub("POCNozzleMoisturizer", {double(nArg)}, 1);
  POCSetPrinterStatus(PRINTER_STATUS_READY);
  return result;
}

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
