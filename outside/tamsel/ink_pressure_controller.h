// The stand-in of the outside serial library Tamsel.so: the host side of the ink-pressure controller
// behind CPrintDeviceSerialPortVirtual, talking to a simulated controller instead of a serial line.
//
// The simulated controller sits on one port, set in config\Tamsel.ini; without that file no controller
// answers anywhere, as on a machine that has none. It answers only at its line speed, keeps four
// thresholds (and, once saved, keeps them across program runs in config\TamselSaved.ini) and reports
// four pressures: pressures 0 and 1 belong to ink side A, 2 and 3 to side B; a side being pushed reads
// the push pressure, otherwise its rest pressures.
//
//   [Tamsel]
//   ControllerPort=3        COM number of the controller; absent or -1: none
//   SilentPorts=1,2         ports that open but where nothing answers
//   BaudRate=115200         the controller's line speed (and 8 data bits)
//   RestPressure0..3=-1.5   measured pressures of a side at rest
//   PushPressure=15         measured pressure of a side while it is pushed
//   Threshold0..3           thresholds of a controller that never saved any
//
// A value that is not a number makes the file select no controller, and says so on stderr.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "outside/tamsel/print_device_serial_port_virtual.h"

namespace tamsel {

inline constexpr const char* kSetupFile = "config\\Tamsel.ini";
inline constexpr const char* kSavedFile = "config\\TamselSaved.ini";
inline constexpr const char* kSection = "Tamsel";
inline constexpr const char* kSavedSection = "Saved";

using Quad = std::array<float, 4>;

struct ControllerSetup {
  int port = -1;  // -1: no controller
  std::vector<int> silentPorts;
  int baudRate = 115200;
  int dataBits = 8;
  Quad restPressure{-1.5f, -1.5f, -1.5f, -1.5f};
  float pushPressure = 15.0f;
  Quad thresholds{-3.0f, -0.5f, -3.0f, -0.5f};
  std::string error;  // why a present file selects nothing
};

// Reads config\Tamsel.ini of the program folder.
ControllerSetup ReadSetup();

class SerialPort final : public CPrintDeviceSerialPortVirtual {
 public:
  explicit SerialPort(ControllerSetup setup);
  ~SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int OpenComm(const char* szPort, int nBaudRate, int nDataBits, int nParity, int nFlowControl, int nStopBits,
               int nReserved) override;
  int LineConnectionJudgment() override;
  int GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) override;
  int SetPressureThresholdSet(float f0, float f1, float f2, float f3) override;
  int SavePressureThresholdSet() override;
  int GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) override;
  int PushInkA() override;
  int PushInkB() override;
  int PushInkBoth() override;
  int PushInkCancel() override;
  int SerialReserved15() override { return 0; }
  int SerialReserved16() override { return 0; }
  int SerialReserved17() override { return 0; }
  int SerialReserved18() override { return 0; }

 private:
  // Whether the open port reaches the controller at a speed it understands; under mutex_.
  bool AnswersLocked() const;
  int Push(bool a, bool b);

  const ControllerSetup setup_;
  // Callers reach the object from several threads without a lock of their own.
  mutable std::mutex mutex_;  // protects every member below
  int openPort_ = -1;
  bool lineMatches_ = false;
  Quad thresholds_;
  bool pushingA_ = false;
  bool pushingB_ = false;
};

// "COM7" (any case) is 7; -1 for anything else.
int ParsePortName(const char* name);

}  // namespace tamsel
