// tamsel_setup: any bytes as the ink-pressure controller's files, chosen by the first byte: its
// set-up config/Tamsel.ini and the thresholds it saved, config/TamselSaved.ini. Both are read when the
// serial library makes its object, as the printer does.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "outside/tamsel/print_device_serial_port_virtual.h"
#include "platform/dynamic_library.h"

PC_FUZZ_TARGET(tamsel_setup) {
  static const auto factory = platform::FindFactory<CPrintDeviceSerialPortVirtual>(
      "Tamsel.dll", kTamselFactoryName, kTamselDestroyName);
  FUZZ_CHECK(factory && factory.destroy != nullptr);

  pcfuzz::Input in(data, size);
  const bool saved = (in.Byte() & 1) != 0;
  const std::string_view bytes = in.Rest();
  if (saved) {
    pcfuzz::PutFile("config\\Tamsel.ini", "[Tamsel]\nControllerPort=3\n");
    pcfuzz::PutFile("config\\TamselSaved.ini", bytes);
  } else {
    pcfuzz::PutFile("config\\Tamsel.ini", bytes);
    pcfuzz::RemoveFile("config\\TamselSaved.ini");
  }
  auto made = factory.Make();
  FUZZ_CHECK(made.made == 1 && made);
  CPrintDeviceSerialPortVirtual* port = made.object.get();
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (port->OpenComm(name.c_str(), 115200, 8, 0, 0, 0, 0) == 0) continue;
    float t[4] = {};
    if (port->GetPressureThresholdSet(&t[0], &t[1], &t[2], &t[3]) != 0) {
      for (float f : t) FUZZ_CHECK(std::isfinite(f));
    }
    float p[4] = {};
    (void)port->GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]);
  }
  made.object.reset();
  pcfuzz::RemoveFile("config\\Tamsel.ini");
  pcfuzz::RemoveFile("config\\TamselSaved.ini");
  return 0;
}
