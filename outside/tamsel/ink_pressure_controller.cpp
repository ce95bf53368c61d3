// The simulated ink-pressure controller and its host side (ink_pressure_controller.h), and the
// library's two exports.
#include "outside/tamsel/ink_pressure_controller.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>

#include "common/ini_file.h"
#include "common/locale_free.h"
#include "platform/program_folder.h"

namespace tamsel {
namespace {

// COM9999 is the highest name accepted; COM10000 parses as a number but is turned down.
constexpr int kLastPortNumber = 9999;

// The whole text as a number, or nothing: a stray character must not quietly move the controller.
template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
  // Blanks around the number are allowed, anything else left over is not: " 12 " gives 12, while
  // "12x" stops at the 'x' and gives nothing. from_chars ignores the locale, so the decimal sign
  // is a point on every system.
  text = localefree::Trim(text);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// from_chars also reads "inf" and "nan", and callers can pass such floats directly, so finiteness
// needs its own test.
bool AllFinite(const Quad& q) {
  for (float f : q)
    if (!std::isfinite(f)) return false;
  return true;
}

std::filesystem::path SavedPath() { return platform::ProgramPath(kSavedFile); }

// The thresholds the controller saved on an earlier run, when there are four good ones.
std::optional<Quad> ReadSaved() {
  CIniFile ini;
  ini.SetFileName(SavedPath().string());
  // All four or none: one missing or bad value discards the whole set, so saved and configured
  // thresholds are never mixed.
  if (!ini.Load(0)) return std::nullopt;
  Quad q{};
  for (int i = 0; i < 4; ++i) {
    const auto v = WholeNumber<float>(ini.GetString(kSavedSection, "Threshold" + std::to_string(i), ""));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    q[static_cast<std::size_t>(i)] = *v;
  }
  return q;
}

}  // namespace

// Returns the port number, or -1 for null or anything but "COM" in either case followed by digits:
// "com3" gives 3, "COM" and "COM3:" give -1.
int ParsePortName(const char* name) {
  if (name == nullptr) return -1;
  const std::string_view text(name);
  if (text.size() < 4) return -1;
  // Setting bit 0x20 turns an ASCII capital into its small letter, 'C' (0x43) into 'c' (0x63).
  for (std::size_t i = 0; i < 3; ++i)
    if ((text[i] | 0x20) != "com"[i]) return -1;
  const std::string_view digits = text.substr(3);
  // Checked before WholeNumber, which would let blanks and a minus sign through.
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  const auto n = WholeNumber<int>(digits);
  return n && *n <= kLastPortNumber ? *n : -1;
}

// Without a readable file the defaults stand. An absent or empty key keeps its default, but one
// bad value rejects the whole file.
ControllerSetup ReadSetup() {
  ControllerSetup setup;
  CIniFile ini;
  ini.SetFileName(platform::ProgramPath(kSetupFile).string());
  if (!ini.Load(0)) return setup;

  // Values are gathered in a copy, so that on an error the untouched defaults go back with only
  // the error text added.
  ControllerSetup read = setup;
  // Holds the first bad key; later ones do not replace it in the message.
  std::string bad;
  auto readInt = [&](const char* key, int& out) {
    const std::string text = ini.GetString(kSection, key, "");
    if (text.empty()) return;
    if (const auto v = WholeNumber<int>(text))
      out = *v;
    else if (bad.empty())
      bad = key;
  };
  auto readFloat = [&](const std::string& key, float& out) {
    const std::string text = ini.GetString(kSection, key, "");
    if (text.empty()) return;
    const auto v = WholeNumber<float>(text);
    if (v && std::isfinite(*v))
      out = *v;
    else if (bad.empty())
      bad = key;
  };
  readInt("ControllerPort", read.port);
  readInt("BaudRate", read.baudRate);
  readFloat("PushPressure", read.pushPressure);
  for (std::size_t i = 0; i < 4; ++i) {
    readFloat("RestPressure" + std::to_string(i), read.restPressure[i]);
    readFloat("Threshold" + std::to_string(i), read.thresholds[i]);
  }
  const std::string silent = ini.GetString(kSection, "SilentPorts", "");
  // Cuts the list at commas: "3,5" adds 3 and then 5. An empty piece between two commas is an
  // error, but a comma at the very end is not, because the loop stops there.
  for (std::size_t at = 0; at < silent.size() && bad.empty();) {
    const std::size_t comma = std::min(silent.find(',', at), silent.size());
    if (const auto v = WholeNumber<int>(std::string_view(silent).substr(at, comma - at))) {
      read.silentPorts.push_back(*v);
    } else {
      bad = "SilentPorts";
    }
    at = comma + 1;
  }
  if (!bad.empty()) {
    setup.error = std::string(kSetupFile) + ": " + bad + " is not a number; no ink-pressure controller";
    std::fprintf(stderr, "Tamsel: %s\n", setup.error.c_str());
    return setup;
  }
  // All negative numbers become the one value that no opened port can equal.
  if (read.port < 0) read.port = -1;
  return read;
}

// thresholds_ is copied from setup_, not from the parameter that has been moved from, so setup_
// must be declared before thresholds_. Thresholds saved on an earlier run win over the configured
// ones.
SerialPort::SerialPort(ControllerSetup setup) : setup_(std::move(setup)), thresholds_(setup_.thresholds) {
  if (const auto saved = ReadSaved()) thresholds_ = *saved;
}

// Callers hold mutex_. The test for 0 or above is needed because a closed port and an unconfigured
// controller are both -1 and would otherwise compare equal.
bool SerialPort::AnswersLocked() const { return openPort_ >= 0 && openPort_ == setup_.port && lineMatches_; }

// Success means only that the port exists, not that a controller answers; LineConnectionJudgment
// tells that. A failed call still closes the port that was open before. Thresholds and push state
// survive reopening.
int SerialPort::OpenComm(const char* szPort, int nBaudRate, int nDataBits, int /*nParity*/,
                         int /*nFlowControl*/, int /*nStopBits*/, int /*nReserved*/) {
  const int port = ParsePortName(szPort);
  std::lock_guard lock(mutex_);
  openPort_ = -1;  // whatever was open is closed first
  lineMatches_ = false;
  if (port < 0) return 0;
  // Silent ports open like the controller's, but AnswersLocked stays false on them, so the calls
  // that need the controller return 0.
  const bool exists = port == setup_.port || std::find(setup_.silentPorts.begin(), setup_.silentPorts.end(),
                                                       port) != setup_.silentPorts.end();
  if (!exists) return 0;
  openPort_ = port;
  // A port opened at the wrong speed opens, but what comes back is noise.
  lineMatches_ = nBaudRate == setup_.baudRate && nDataBits == setup_.dataBits;
  return 1;
}

int SerialPort::LineConnectionJudgment() {
  std::lock_guard lock(mutex_);
  return AnswersLocked() ? 1 : 0;
}

int SerialPort::GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) {
  // All four pointers are checked before any is written, so a refused call leaves the caller's
  // values as they were.
  if (!pf0 || !pf1 || !pf2 || !pf3) return 0;
  std::lock_guard lock(mutex_);
  if (!AnswersLocked()) return 0;
  *pf0 = thresholds_[0];
  *pf1 = thresholds_[1];
  *pf2 = thresholds_[2];
  *pf3 = thresholds_[3];
  return 1;
}

int SerialPort::SetPressureThresholdSet(float f0, float f1, float f2, float f3) {
  const Quad q{f0, f1, f2, f3};
  if (!AllFinite(q)) return 0;  // the controller refuses a value it cannot hold
  std::lock_guard lock(mutex_);
  if (!AnswersLocked()) return 0;
  // Changes the values in memory only; they outlast this object only after
  // SavePressureThresholdSet.
  thresholds_ = q;
  return 1;
}

int SerialPort::SavePressureThresholdSet() {
  std::lock_guard lock(mutex_);
  if (!AnswersLocked()) return 0;
  std::error_code ec;
  // A failure to make the folder is not reported here; the result of Save below decides.
  std::filesystem::create_directories(SavedPath().parent_path(), ec);
  CIniFile ini;
  ini.SetFileName(SavedPath().string());
  for (std::size_t i = 0; i < 4; ++i)
    ini.WriteString(kSavedSection, "Threshold" + std::to_string(i),
                    localefree::FormatFixed(thresholds_[i], 6));
  return ini.Save() ? 1 : 0;
}

// Channels 0 and 1 follow push A, channels 2 and 3 push B. After PushInkA the first two read
// pushPressure and the others their own rest pressures.
int SerialPort::GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) {
  if (!pf0 || !pf1 || !pf2 || !pf3) return 0;
  std::lock_guard lock(mutex_);
  if (!AnswersLocked()) return 0;
  const float a0 = pushingA_ ? setup_.pushPressure : setup_.restPressure[0];
  const float a1 = pushingA_ ? setup_.pushPressure : setup_.restPressure[1];
  const float b0 = pushingB_ ? setup_.pushPressure : setup_.restPressure[2];
  const float b1 = pushingB_ ? setup_.pushPressure : setup_.restPressure[3];
  *pf0 = a0;
  *pf1 = a1;
  *pf2 = b0;
  *pf3 = b1;
  return 1;
}

// Sets both sides at once, so PushInkA after PushInkB ends the push on B, and cancelling is a push
// of neither.
int SerialPort::Push(bool a, bool b) {
  std::lock_guard lock(mutex_);
  if (!AnswersLocked()) return 0;
  pushingA_ = a;
  pushingB_ = b;
  return 1;
}

int SerialPort::PushInkA() { return Push(true, false); }
int SerialPort::PushInkB() { return Push(false, true); }
int SerialPort::PushInkBoth() { return Push(true, true); }
int SerialPort::PushInkCancel() { return Push(false, false); }

}  // namespace tamsel

extern "C" __attribute__((visibility("default"))) int CreateObjectRPSetupProc(
    CPrintDeviceSerialPortVirtual** ppObject) {
  if (ppObject == nullptr) return 0;
  // Reading the setup and building the object can throw, and no exception may leave through the C
  // interface; the caller gets null and 0 instead.
  try {
    *ppObject = new tamsel::SerialPort(tamsel::ReadSetup());
  } catch (...) {
    *ppObject = nullptr;
  }
  return *ppObject != nullptr ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void DestroyObjectRPSetupProc(
    CPrintDeviceSerialPortVirtual* pObject) {
  // The pointer must come from the factory above, as the cast does not check the type. Deleting
  // here keeps allocation and release in the same library; null does nothing.
  delete static_cast<tamsel::SerialPort*>(pObject);
}
