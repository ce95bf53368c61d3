// Selector keys as one table; numbers are parsed without the locale.
#include "outside/boardsim/selector.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "outside/boardsim/ini_lite.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

namespace boardsim {
namespace {

// The whole text must be one number. Trailing characters, blanks, a plus sign, and a value outside
// T's range all return false, so the type of the target field is also its range check. On trailing
// characters the leading number is already in out, so a caller must drop its target when this
// fails.
template <typename T>
bool ParseInteger(std::string_view s, T& out) {
  int base = 10;
  // std::from_chars takes no 0x prefix itself, so it is cut off here and the base set to 16:
  // "0x0102" gives 258. A bare "0x" stays decimal and fails at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc{} && end == s.data() + s.size() && !s.empty();
}

// Unlike the integers, this also lets the words inf and nan through, so callers have to test the
// range themselves.
bool ParseDouble(std::string_view s, double& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size() && !s.empty();
}

// Just the single characters 1 and 0 count; "true" or "yes" is a bad value and leaves out
// untouched.
bool ParseBool(std::string_view s, bool& out) {
  if (s == "1") return out = true, true;
  if (s == "0") return out = false, true;
  return false;
}

using Setter = std::function<bool(std::string_view, Selection&)>;

// The setter makers bind a pointer to member, so one table row names the field and the parser
// writes straight into the Selection handed in later.
Setter Bool(bool Selection::*field) {
  return [field](std::string_view v, Selection& s) { return ParseBool(v, s.*field); };
}
Setter BoardBool(bool BoardConfig::*field) {
  return [field](std::string_view v, Selection& s) { return ParseBool(v, s.board.*field); };
}
// T is deduced from the field, so the accepted range follows the field's declaration and a number
// too big for it is refused instead of cut.
template <typename T>
Setter BoardInt(T BoardConfig::*field) {
  return [field](std::string_view v, Selection& s) { return ParseInteger(v, s.board.*field); };
}
Setter BoardDouble(double BoardConfig::*field, double min) {
  return [field, min](std::string_view v, Selection& s) {
    double d = 0;
    // Written as !(d >= min) because a NaN compares false with everything and is refused this way;
    // d < min would let it in.
    if (!ParseDouble(v, d) || !(d >= min)) return false;
    s.board.*field = d;
    return true;
  };
}
// The fault's enum value is the index into faults, and MakeSelectedDevice casts the index back to
// a Fault, so both must keep the same numbering.
Setter FaultCount(Fault f) {
  return [f](std::string_view v, Selection& s) {
    return ParseInteger(v, s.faults[static_cast<std::size_t>(f)]);
  };
}
// The far limit has to be above zero. It is parsed into a local first, so a refused value leaves
// the configured limit as it was.
Setter LimitMax(MotorId m) {
  return [m](std::string_view v, Selection& s) {
    std::int64_t max = 0;
    if (!ParseInteger(v, max) || max <= 0) return false;
    s.board.limits[static_cast<std::size_t>(m)].max = max;
    return true;
  };
}

// "from,to": the span of an axis (pulses) over which the input bit is active.
Setter AxisSpan(std::uint16_t reg, std::uint16_t mask, MotorId motor) {
  // "1000,2000" gives from 1000 and to 2000. A missing comma, a second comma, a blank, or from
  // above to makes the value bad; equal ends are allowed. The span is added to the list only after
  // both ends have passed.
  return [reg, mask, motor](std::string_view v, Selection& s) {
    const auto comma = v.find(',');
    if (comma == std::string_view::npos) return false;
    AxisInput in{reg, mask, motor, 0, 0};
    if (!ParseInteger(v.substr(0, comma), in.from) || !ParseInteger(v.substr(comma + 1), in.to) ||
        in.from > in.to)
      return false;
    s.board.axisInputs.push_back(in);
    return true;
  };
}

// One row of the table: section and name are compared exactly, case included, and set returns
// false for a value it does not accept.
struct Key {
  const char* section;
  const char* name;
  Setter set;
};

// The table is built on the first call and shared from then on. The setters keep no state between
// calls; what they change is the Selection they are given.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"BoardSim", "Enabled", [](std::string_view, Selection&) { return true; }},  // read before the table
      {"BoardSim", "Usb",
       [](std::string_view v, Selection& s) {
         // The comma expression stores the variant and then yields true as the return value.
         if (v == "3.0") return s.variant = UsbVariant::kUsb3, true;
         if (v == "2.0") return s.variant = UsbVariant::kUsb2, true;
         return false;
       }},
      {"BoardSim", "DeviceName", [](std::string_view v, Selection& s) { return s.deviceName = v, true; }},
      {"BoardSim", "BoardKind", BoardInt(&BoardConfig::boardKind)},
      {"BoardSim", "RingSizeMultiple",
       [](std::string_view v, Selection& s) {
         std::uint32_t n = 0;
         // The multiple is limited to 1..32, so the ring stays between 128 MiB and 4 GiB.
         if (!ParseInteger(v, n) || n == 0 || n > 32) return false;
         // The widening must come before the shift: 32 << 27 is 4294967296, which no longer fits
         // 32 bits. A multiple of 1 gives 134217728 bytes.
         s.board.ringBytes = std::uint64_t{n} << 27;
         return true;
       }},
      {"BoardSim", "RingBytes",
       [](std::string_view v, Selection& s) {
         // This writes the same field as RingSizeMultiple, so when a file gives both, the one
         // applied later stands.
         return ParseInteger(v, s.board.ringBytes) && s.board.ringBytes > 0;
       }},
      {"BoardSim", "MotorTimeScale", BoardDouble(&BoardConfig::motorTimeScale, 0.0)},
      {"BoardSim", "ClockScale",
       [](std::string_view v, Selection& s) {
         double d = 0;
         // Zero is refused here, unlike for MotorTimeScale, and the negated comparison also turns
         // away NaN.
         if (!ParseDouble(v, d) || !(d > 0)) return false;
         s.clockScale = d;
         return true;
       }},
      {"BoardSim", "PowerUpDelayMs", BoardInt(&BoardConfig::powerUpDelayMs)},
      {"BoardSim", "AutoConsume", BoardBool(&BoardConfig::autoConsume)},
      {"BoardSim", "AutoConsumeDelayMs", BoardInt(&BoardConfig::autoConsumeDelayMs)},
      {"BoardSim", "StrictRing", BoardBool(&BoardConfig::strictRing)},
      {"BoardSim", "OriginFlag", BoardBool(&BoardConfig::originFlag)},
      {"BoardSim", "XTravelRaster", BoardInt(&BoardConfig::xTravelRaster)},
      {"BoardSim", "XGearRate", BoardDouble(&BoardConfig::xGearRate, 1e-6)},
      {"BoardSim", "ZOnMainBoard", BoardBool(&BoardConfig::zOnMainBoard)},
      {"BoardSim", "FirmwareVersion",
       [](std::string_view v, Selection& s) {
         std::array<std::uint8_t, 4> parts{};
         // Four parts are needed, with a dot after the first three and none after the last.
         // "1.2.3" fails at i = 2, where the dot is missing, and "1.2.3.4.5" fails at i = 3, where
         // one is left over. A part above 255 does not fit its byte and fails too.
         for (std::size_t i = 0; i < 4; ++i) {
           const auto dot = v.find('.');
           if ((dot == std::string_view::npos) != (i == 3)) return false;
           if (!ParseInteger(v.substr(0, dot), parts[i])) return false;
           v = i == 3 ? std::string_view{} : v.substr(dot + 1);
         }
         // Copied only once all four parts are good, so a half-read version does not reach the
         // configuration.
         s.board.firmwareVersion = parts;
         return true;
       }},
      {"BoardSim", "KeepMemories", Bool(&Selection::keepMemories)},
      {"BoardSim", "PassLog", Bool(&Selection::passLog)},
      {"BoardSim", "Control", Bool(&Selection::control)},
      {"Limits", "XMaxPulses", LimitMax(MotorId::kX)},
      {"Limits", "YMaxPulses", LimitMax(MotorId::kY)},
      {"Limits", "YEndless",
       [](std::string_view v, Selection& s) {
         bool endless = false;
         if (!ParseBool(v, endless)) return false;
         // The key says endless while the field says limited, hence the negation: YEndless=1
         // switches the Y limits off.
         s.board.limits[static_cast<std::size_t>(MotorId::kY)].enabled = !endless;
         return true;
       }},
      {"Limits", "ZMaxPulses",
       [](std::string_view v, Selection& s) {
         // One key sets both Z motors, so the limit holds whichever board ZOnMainBoard puts the
         // motor on.
         return LimitMax(MotorId::kZMain)(v, s) && LimitMax(MotorId::kZHead)(v, s);
       }},
      {"Limits", "InkStackMaxPulses",
       [](std::string_view v, Selection& s) {
         // The ink stack stands at its upper end at power-up.
         auto& ink = s.board.limits[static_cast<std::size_t>(MotorId::kInkStack)];
         // ink is a reference into the same Selection, so after this call ink.max is the new
         // limit. Copying it to start any earlier would take the old one.
         if (!LimitMax(MotorId::kInkStack)(v, s)) return false;
         ink.start = ink.max;
         return true;
       }},
      {"Inputs", "PaperProbeX", AxisSpan(reg::kHeadInputs, reg::kPaperProbeBit, MotorId::kX)},
      {"Inputs", "TableLimit1Y", AxisSpan(reg::kInputs, reg::kTableLimit1Bit, MotorId::kY)},
      {"Inputs", "TableLimit2Y", AxisSpan(reg::kInputs, reg::kTableLimit2Bit, MotorId::kY)},
      {"Faults", "BulkFail", FaultCount(Fault::kBulkFail)},
      {"Faults", "BulkShort", FaultCount(Fault::kBulkShort)},
      {"Faults", "WrongLength", FaultCount(Fault::kWrongLength)},
      {"Faults", "WrongSum", FaultCount(Fault::kWrongSum)},
      {"Faults", "PointerReadFail", FaultCount(Fault::kPointerReadFail)},
      {"Faults", "ControlFail", FaultCount(Fault::kControlFail)},
      {"Faults", "NoColumns", FaultCount(Fault::kNoColumns)},
      {"Faults", "RegisterWriteFail", FaultCount(Fault::kRegisterWriteFail)},
      {"Faults", "InformationBlockFail", FaultCount(Fault::kInformationBlockFail)},
      {"Faults", "PanelReadFail", FaultCount(Fault::kPanelReadFail)},
      {"Faults", "ShortRun", FaultCount(Fault::kShortRun)},
      {"Faults", "ShortRunRaster", BoardInt(&BoardConfig::shortRunRaster)},
      {"Faults", "StuckReadPointer", Bool(&Selection::stuckReadPointer)},
      {"Faults", "OpticalLengthMismatch", Bool(&Selection::opticalLengthMismatch)},
      {"Faults", "OpticalSumMismatch", Bool(&Selection::opticalSumMismatch)},
  };
  return keys;
}

}  // namespace

// The error text is cleared first because callers tell the two empty results apart by it: text
// means unusable, no text means switched off. The keys are checked before Enabled is looked at, so
// a file with Enabled=0 and a misspelt key is still reported as an error.
std::optional<Selection> ParseSelection(std::string_view text, std::string& error) {
  error.clear();
  const IniText ini = ParseIni(text);
  if (!ini.errors.empty()) {
    // Only the first malformed line is reported; none of the keys are applied in that case.
    error = ini.errors.front();
    return std::nullopt;
  }
  Selection s;
  for (const auto& [section, keys] : ini.sections) {
    for (const auto& [key, value] : keys) {
      const auto& table = Keys();
      const std::string_view sectionName = section, keyName = key;  // bindings cannot be captured by clang 14
      // A linear search is enough for a table this short that is read when the file changes. The
      // section is part of the match, so a known key under the wrong heading counts as unknown.
      const auto it = std::find_if(table.begin(), table.end(), [&](const Key& k) {
        return sectionName == k.section && keyName == k.name;
      });
      if (it == table.end()) {
        error = "unknown key [" + section + "] " + key;
        return std::nullopt;
      }
      if (!it->set(value, s)) {
        error = "bad value for [" + section + "] " + key + ": '" + value + "'";
        return std::nullopt;
      }
    }
  }
  // A file with only [Limits] or [Faults] passes the loop above and is refused here, so a board
  // has to be asked for by its own section.
  const auto main = ini.sections.find("BoardSim");
  if (main == ini.sections.end()) {
    error = "no [BoardSim] section";
    return std::nullopt;
  }
  // The table row accepts any text for Enabled, so its value is checked here. Without the key the
  // board counts as enabled.
  if (const auto e = main->second.find("Enabled"); e != main->second.end()) {
    bool enabled = true;
    if (!ParseBool(e->second, enabled)) {
      error = "bad value for [BoardSim] Enabled: '" + e->second + "'";
      return std::nullopt;
    }
    // Returning with the error still empty is what marks the file as switched off.
    if (!enabled) return std::nullopt;
  }
  // The X far limit follows the travel unless it was given.
  auto& x = s.board.limits[static_cast<std::size_t>(MotorId::kX)];
  // This has to wait until all keys are applied, since the limit depends on two of them and their
  // order in the file must not matter. A travel of 45360 at a rate of 3.47379 gives 157571.11,
  // stored as 157571 pulses.
  const auto limits = ini.sections.find("Limits");
  if (limits == ini.sections.end() || !limits->second.count("XMaxPulses")) {
    const double pulses = s.board.xTravelRaster * s.board.xGearRate;
    // A travel no axis has (beyond 2^62 pulses) is a typo, not a board.
    if (!(pulses >= 0 && pulses < 0x1p62)) {
      error = "XTravelRaster x XGearRate is beyond any X axis";
      return std::nullopt;
    }
    x.max = static_cast<std::int64_t>(pulses);
  }
  return s;
}

// Works on a copy of the board settings, since the file paths are added here and the selection
// stays as parsed. The paths are filled only for the features switched on; with an empty memory
// path the memories last only as long as the board.
std::shared_ptr<UsbFront> MakeSelectedDevice(const Selection& selection) {
  BoardConfig config = selection.board;
  if (selection.keepMemories) config.nvmFile = platform::ProgramPath(kMemoryFile);
  if (selection.passLog) config.passLog = platform::ProgramPath(kPassLogFile);
  auto board = std::make_shared<Board>(config);
  for (std::size_t i = 0; i < kFaultCount; ++i) {
    // Zero counts are skipped, so just the faults the file asks for reach the board.
    if (selection.faults[i] > 0) board->InjectFault(static_cast<Fault>(i), selection.faults[i]);
  }
  board->SetStuckReadPointer(selection.stuckReadPointer);
  board->SetOpticalMismatch(selection.opticalLengthMismatch, selection.opticalSumMismatch);
  // The board pointer is moved into the front and is empty afterwards, so faults and mismatches
  // have to be set before this.
  auto front = std::make_shared<UsbFront>(std::move(board), selection.variant, selection.deviceName);
  if (selection.control) front->SetControlFile(platform::ProgramPath(kControlFile));
  return front;
}

namespace {

// Identifies one state of the selector file. The path takes part in the comparison, so moving to
// another program folder counts as a change even if time and size agree.
struct FileStamp {
  std::filesystem::path path;
  bool exists = false;
  std::filesystem::file_time_type time{};
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// The selected device comes from the file and is replaced when the file changes; the attached ones
// stay until Detach. loaded makes the first refresh read the file whatever the stamp holds.
struct Bus {
  std::mutex mutex;  // protects every field below
  bool loaded = false;
  FileStamp stamp;
  std::shared_ptr<UsbFront> selected;
  std::string error;
  std::vector<std::shared_ptr<UsbFront>> attached;
};

// A local static is built on first use, which C++ guarantees to happen once even when several
// threads arrive together.
Bus& TheBus() {
  static Bus bus;
  return bus;
}

// The error_code overloads do not throw, so a file that vanishes between two of these calls yields
// their error values and a later refresh sees a different stamp. For a missing file time and size
// keep their defaults, so two such stamps of one path are equal.
FileStamp Stamp(const std::filesystem::path& path) {
  FileStamp s;
  s.path = path;
  std::error_code ec;
  s.exists = std::filesystem::is_regular_file(path, ec);
  if (s.exists) {
    s.time = std::filesystem::last_write_time(path, ec);
    s.size = std::filesystem::file_size(path, ec);
  }
  return s;
}

// The caller must hold bus.mutex. Every query of the bus comes through here first, so an edited
// file takes effect at the next query without a watcher.
void RefreshLocked(Bus& bus) {
  const FileStamp now = Stamp(platform::ProgramPath(kSelectorFile));
  if (bus.loaded && now == bus.stamp) return;
  bus.loaded = true;
  // The stamp is kept before the text is parsed, so a bad file is reported once and not read again
  // until it changes.
  bus.stamp = now;
  // Only the bus lets go of the old device; a caller still holding its pointer keeps that board
  // alive beside the new one.
  bus.selected.reset();
  bus.error.clear();
  if (!now.exists) return;
  std::ifstream in(now.path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const auto selection = ParseSelection(text, error);
  // The error is tested before the selection because both failure and Enabled=0 come back without
  // one.
  if (!error.empty()) {
    bus.error = now.path.string() + ": " + error + "; no simulated board is presented";
    std::cerr << "boardsim: " << bus.error << '\n';
    return;
  }
  if (!selection) return;
  // The scale belongs to the whole process, not to this board, and is left alone when the key is
  // absent.
  if (selection->clockScale) platform::clock::SetScale(*selection->clockScale);
  bus.selected = MakeSelectedDevice(*selection);
  // Memories that could not be loaded are reported but do not withdraw the board, which is already
  // selected at this point.
  const std::string nvmError = bus.selected->Model().NvmLoadError();
  if (!nvmError.empty()) std::cerr << "boardsim: " << nvmError << '\n';
}

}  // namespace

// The list is copied under the lock, the file's device first, and callers get shared pointers that
// stay valid after a later refresh or Detach.
std::vector<std::shared_ptr<UsbFront>> PresentedDevices() {
  Bus& bus = TheBus();
  std::vector<std::shared_ptr<UsbFront>> all;
  {
    std::lock_guard lock(bus.mutex);
    RefreshLocked(bus);
    if (bus.selected) {
      bus.selected->PollControl();  // a pulled cable's return comes this way while nothing is opened
      all.push_back(bus.selected);
    }
    all.insert(all.end(), bus.attached.begin(), bus.attached.end());
  }
  // Only the copy is filtered. An unplugged device stays on the bus and shows up again once its
  // link is back.
  std::erase_if(all, [](const std::shared_ptr<UsbFront>& d) { return !d->Model().LinkUp(); });
  return all;
}

// Returns the device without asking for its link, so it can be reached while unplugged. It does
// not poll the control file either.
std::shared_ptr<UsbFront> SelectedDevice() {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  RefreshLocked(bus);
  return bus.selected;
}

// Refreshes first, so the text belongs to the file as it is now and is empty when that file is
// usable, switched off or missing.
std::string SelectorError() {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  RefreshLocked(bus);
  return bus.error;
}

// Null and a device already attached are ignored, so one Detach is enough however often Attach was
// called.
void Attach(std::shared_ptr<UsbFront> device) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (device && std::find(bus.attached.begin(), bus.attached.end(), device) == bus.attached.end()) {
    bus.attached.push_back(std::move(device));
  }
}

// Removing a device that is not attached does nothing. The file's device is not in this list and
// cannot be removed this way.
void Detach(const std::shared_ptr<UsbFront>& device) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  std::erase(bus.attached, device);
}

}  // namespace boardsim
