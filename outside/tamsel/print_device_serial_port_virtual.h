// CPrintDeviceSerialPortVirtual: the interface of the outside serial library Tamsel, the host side of
// the ink-pressure controller (two ink sides A and B, four pressure thresholds, four measured
// pressures), and the library's exports.
//
// The library is built apart from the board command library, so the order of the virtual functions is
// the contract: 19 slots, slot 0 OpenComm, and no destructor slot. Deleting through this interface
// would be undefined, so the destructor is protected and the library exports a destroy function.
// Every operation returns non-zero for success.
#pragma once

class CPrintDeviceSerialPortVirtual {
 public:
  // Slot 0: opens the port ("COM3"); the four last values are the line set-up (parity, flow control,
  // stop bits, reserved). Opening another port closes the one open before.
  virtual int OpenComm(const char* /*szPort*/, int /*nBaudRate*/, int /*nDataBits*/, int /*nParity*/,
                       int /*nFlowControl*/, int /*nStopBits*/, int /*nReserved*/) {
    return 0;
  }
  // Slot 1: non-zero when the controller answers on the open port.
  virtual int LineConnectionJudgment() = 0;
  // Slots 2 to 5: the four thresholds the controller works with, and its four measured pressures.
  virtual int GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) = 0;
  virtual int SetPressureThresholdSet(float f0, float f1, float f2, float f3) = 0;
  // Keeps the thresholds in the controller across power cycles.
  virtual int SavePressureThresholdSet() = 0;
  virtual int GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) = 0;
  // Slots 6 to 9: push ink on side A, on side B, on both; stop pushing.
  virtual int PushInkA() = 0;
  virtual int PushInkB() = 0;
  virtual int PushInkBoth() = 0;
  virtual int PushInkCancel() = 0;
  // Slots 10 to 14: reserved, with defaults.
  virtual int SerialReserved10(int, int, int) { return 0; }
  virtual int SerialReserved11(int, int) { return 0; }
  virtual int SerialReserved12(int) { return 0; }
  virtual int SerialReserved13() { return 0; }
  virtual int SerialReserved14(int) { return 0; }
  // Slots 15 to 18: reserved; never called.
  virtual int SerialReserved15() = 0;
  virtual int SerialReserved16() = 0;
  virtual int SerialReserved17() = 0;
  virtual int SerialReserved18() = 0;

 protected:
  CPrintDeviceSerialPortVirtual() = default;
  ~CPrintDeviceSerialPortVirtual() = default;
  CPrintDeviceSerialPortVirtual(const CPrintDeviceSerialPortVirtual&) = default;
  CPrintDeviceSerialPortVirtual& operator=(const CPrintDeviceSerialPortVirtual&) = default;
};

// The factory stores a new object through the pointer (null on failure) and returns non-zero on
// success; the destroy function frees an object the factory made (null is ignored).
extern "C" {
typedef int (*PFN_CreateObjectRPSetupProc)(CPrintDeviceSerialPortVirtual** ppObject);
typedef void (*PFN_DestroyObjectRPSetupProc)(CPrintDeviceSerialPortVirtual* pObject);
}

inline constexpr const char* kTamselFactoryName = "CreateObjectRPSetupProc";
inline constexpr const char* kTamselDestroyName = "DestroyObjectRPSetupProc";
