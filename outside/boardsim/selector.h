// The selector file and the process's bus of simulated boards.
//
// "config/boardsim.ini" in the program folder puts a simulated board on this process's USB device list.
// Without the file the list holds only real devices. A file that cannot be used (a bad value, an
// unknown key, a malformed line) selects nothing either; the reason is kept (SelectorError) and written
// once to standard error, so that a typo never silently turns a real machine into a simulated one.
//
//   [BoardSim]
//   Enabled=1                 ; 0 leaves the file in place but selects nothing
//   Usb=3.0                   ; 3.0 or 2.0: which board's USB front and product string
//   DeviceName=               ; product string override (default by Usb)
//   BoardKind=0x0102          ; main-board register 3
//   RingSizeMultiple=1        ; print-data ring in units of 128 MiB (RingBytes= gives bytes exactly)
//   MotorTimeScale=1          ; factor on motor run durations; 0 = runs end at once
//   ClockScale=               ; if given, the process clock's scale (virtual ms per real ms)
//   PowerUpDelayMs=0, AutoConsume=0, AutoConsumeDelayMs=0, StrictRing=0, OriginFlag=0,
//   XTravelRaster=45360, XGearRate=3.47379, ZOnMainBoard=1, FirmwareVersion=1.0.0.0,
//   KeepMemories=1            ; flash and EEPROM in config/boardsim.nvm
//   PassLog=0                 ; 1: every pass the board ends appended to config/boardsim.passes
//   Control=0                 ; 1: lines appended to config/boardsim.control act on the board
//   [Limits]   XMaxPulses, YMaxPulses, YEndless (rotary axis: no Y limits), ZMaxPulses,
//              InkStackMaxPulses (its upper end, where it stands at power-up)
//   [Inputs]   PaperProbeX, TableLimit1Y, TableLimit2Y = from,to: pulses of the axis over which the
//              paper probe (4508 bit 9) or a table limit (257 bit 5, bit 6) is active
//   [Faults]   BulkFail, BulkShort, WrongLength, WrongSum, PointerReadFail, ControlFail, RegisterWriteFail,
//              NoColumns, InformationBlockFail, PanelReadFail (counts),
//              StuckReadPointer, OpticalLengthMismatch, OpticalSumMismatch (0/1)
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/boardsim/board.h"
#include "outside/boardsim/usb_front.h"

namespace boardsim {

inline constexpr const char* kSelectorFile = "config\\boardsim.ini";
inline constexpr const char* kMemoryFile = "config\\boardsim.nvm";
inline constexpr const char* kPassLogFile = "config\\boardsim.passes";

struct Selection {
  UsbVariant variant = UsbVariant::kUsb3;
  std::string deviceName;
  BoardConfig board;
  std::optional<double> clockScale;
  std::array<std::uint32_t, kFaultCount> faults{};
  bool stuckReadPointer = false;
  bool opticalLengthMismatch = false;
  bool opticalSumMismatch = false;
  bool keepMemories = true;
  bool passLog = false;
  bool control = false;
};

// Parses a selector file's text. Returns nothing (and the reason) when it cannot be used, and nothing
// without a reason when it says Enabled=0.
std::optional<Selection> ParseSelection(std::string_view text, std::string& error);

// Makes the board and its USB front a selection describes; memories go to the program folder's file.
std::shared_ptr<UsbFront> MakeSelectedDevice(const Selection& selection);

// The simulated devices currently plugged into this process's bus: the selector file's board (re-read
// whenever the program folder or the file changes) and any a test attached.
std::vector<std::shared_ptr<UsbFront>> PresentedDevices();
// The selector file's device, plugged or not; null when none is selected.
std::shared_ptr<UsbFront> SelectedDevice();
std::string SelectorError();
void Attach(std::shared_ptr<UsbFront> device);
void Detach(const std::shared_ptr<UsbFront>& device);

}  // namespace boardsim
