// The ink-pressure controller slots of the facade: the outside serial library Tamsel makes the
// controller object, the facade finds the controller's port and forwards the rest. None of this
// touches the control board, so it never takes the facade lock; its own guard keeps one caller at a
// time on the serial line and the object alive while it is used.
#include <cstdio>

#include "board/drumlin/drumlin_proc.h"
#include "platform/dynamic_library.h"

template <typename F>
int CDrumlinProc::OnSerial(F&& f) {
  std::lock_guard lock(m_csSerial);
  return m_pSerial ? f(*m_pSerial) : 0;
}

int CDrumlinProc::ZELQ_Init_Comm() {
  std::lock_guard lock(m_csSerial);
  m_pSerial.reset();
  auto loaded = platform::LoadObject<CPrintDeviceSerialPortVirtual>("Tamsel.dll", kTamselFactoryName,
                                                                    kTamselDestroyName);
  if (!loaded.warning.empty())
    WriteLogF(&m_LogClient, LOG_LEVEL_ERROR, "ZELQ_Init_Comm: %s", loaded.warning.c_str());
  if (!loaded) {
    WriteLogF(&m_LogClient, LOG_LEVEL_ERROR, "ZELQ_Init_Comm: %s", loaded.error.c_str());
    return 0;
  }
  m_pSerial = std::move(loaded.object);
  return 1;
}

int CDrumlinProc::ZELQ_Open_Comm() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) {
    // Rising port numbers, no close between tries: the first port where the controller answers wins.
    for (int n = 0; n < drumlin::kSerialPortCount; ++n) {
      char port[16];
      std::snprintf(port, sizeof port, "COM%d", n);
      if (s.OpenComm(port, drumlin::kSerialBaudRate, 8, 0, 0, 1, 0) != 0 && s.LineConnectionJudgment() != 0)
        return 1;
    }
    return 0;
  });
}

int CDrumlinProc::ZELQ_LineConnectionJudgment() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) { return s.LineConnectionJudgment(); });
}
int CDrumlinProc::ZELQ_GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) {
  return OnSerial(
      [&](CPrintDeviceSerialPortVirtual& s) { return s.GetPressureThresholdSet(pf0, pf1, pf2, pf3); });
}
int CDrumlinProc::ZELQ_SetPressureThresholdSet(float f0, float f1, float f2, float f3) {
  return OnSerial(
      [&](CPrintDeviceSerialPortVirtual& s) { return s.SetPressureThresholdSet(f0, f1, f2, f3); });
}
int CDrumlinProc::ZELQ_SavePressureThresholdSet() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) { return s.SavePressureThresholdSet(); });
}
int CDrumlinProc::ZELQ_GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) {
  return OnSerial(
      [&](CPrintDeviceSerialPortVirtual& s) { return s.GetPressureAcquisition(pf0, pf1, pf2, pf3); });
}
int CDrumlinProc::ZELQ_PushInkA() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) { return s.PushInkA(); });
}
int CDrumlinProc::ZELQ_PushInkB() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) { return s.PushInkB(); });
}
int CDrumlinProc::ZELQ_PushInkBoth() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) { return s.PushInkBoth(); });
}
int CDrumlinProc::ZELQ_PushInkCancel() {
  return OnSerial([](CPrintDeviceSerialPortVirtual& s) { return s.PushInkCancel(); });
}
