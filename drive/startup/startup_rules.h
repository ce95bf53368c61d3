// The decisions of the printer's start-up and of the task take-over as pure functions over small
// explicit inputs: the board-kind rules, the X travel limit, the head-row data mode, the fill-point
// mode, the rotary machine's rotated-print geometry, and the TCP server address setting. The members
// of CCorvanePoc read their state, call these and act; the tests drive both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace corvane::startup {

// Board kinds on which the print-end signal can be checked.
bool KeepsPrintEndSignal(std::uint16_t wBoardKind);
// Only the 0x102 board drives the double-station Y rules of machine type 8.
inline bool KeepsMachineType8(std::uint16_t wBoardKind) { return wBoardKind == 0x102; }

// The acceleration distance in pulses the X motor accepts.
inline constexpr std::int32_t kMinAccelerationPulses = 256;
inline constexpr std::int32_t kMaxAccelerationPulses = 65535;
inline constexpr double kXLimitMarginMM = 10.0;

// The X limit the board is given: the measured travel less the acceleration distance and the margin
// (all in raster units). A travel too short for them gives 0, never a wrapped limit beyond the rail.
std::uint32_t XLimitRaster(std::uint32_t dwTravel, std::int32_t nAcceleration, std::int32_t nMargin);

// The head-row data mode of the next job.
struct DataModeInputs {
  std::int32_t nDataMode = 0;
  std::int32_t nPrintType = 0;
  std::uint32_t dwChannelCount = 0;
  bool bDoubleHeadMerge = false;
  std::uint32_t wHeadGroupNums = 0;
  std::uint32_t wColorChannelNum = 0;
  bool bWhiteInkCtrlShowEnable = false;
};
std::int32_t HeadRowMode(const DataModeInputs& in);

// Whether the pass reader takes every other line by half steps (bHalfStepParity).
struct FillPointInputs {
  std::uint16_t wHeadType = 0;
  std::int32_t nPrintType = 0;
  std::uint16_t wHeadsPerColor = 0;
  std::uint16_t wNozzleDPI = 0;
  std::uint16_t wUsableHeadNumber = 0;
};
// channelOrder holds one kind per channel (its size is the channel count).
std::int32_t HalfStepParity(const FillPointInputs& in, std::span<const std::int32_t> channelOrder);

// The rotary machine's step angle: the degrees the object turns while the media advances one pass.
struct RotateAngleInputs {
  double dbStepMM = 0;          // one pass advance in mm
  double dbObjectDiameter = 0;  // mm
  double dbYMoveSpeed = 0;
  std::uint16_t wHeadType = 0;
};
double RotateStepAngle(const RotateAngleInputs& in);

// The rotated copy's name: "<folder>/temp/<print file name before its first dot>_rt.prn".
std::string RotatedCopyPath(const std::filesystem::path& programFolder, std::string_view prnFilePath);
// Earlier rotated copies ("*_rt.prn") directly in the folder, removed; everything else there (the
// sections of received jobs) stays. Links are removed as links, never followed; a folder that is a
// link is left alone. The number removed.
int RemoveRotatedCopies(const std::filesystem::path& tempFolder);

// The TCP server address of machine type 16: "Address" of [TcpServer] in config/Corvane.ini. Absent
// file or key: loopback, so nothing listens on the machine's network unless configured. A value that
// is not a dotted IPv4 address is refused (why says so) and loopback is taken.
inline constexpr const char* kStartupSettingsFile = "config\\Corvane.ini";
inline constexpr const char* kLoopbackAddress = "127.0.0.1";
std::string TcpServerAddress(const std::filesystem::path& settingsFile, std::string* why = nullptr);

}  // namespace corvane::startup
