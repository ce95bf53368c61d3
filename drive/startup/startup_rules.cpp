// The start-up and take-over decisions (startup_rules.h).
#include "drive/startup/startup_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "common/ini_file.h"
#include "platform/program_folder.h"

namespace corvane::startup {

namespace fs = std::filesystem;

// Turns board, job and machine values into plain answers: a flag, a number, a path or an address.
// The functions share no state and can be called in any order. Only RemoveRotatedCopies and
// TcpServerAddress touch the disk. RemoveRotatedCopies finds its files by the ending that
// RotatedCopyPath gives them, so "_rt.prn" must stay the same in both. Input that no rule covers
// gets a neutral answer, such as false, 0 or loopback.
bool KeepsPrintEndSignal(std::uint16_t wBoardKind) {
  return wBoardKind == 0x102 || wBoardKind == 0x8102 || wBoardKind == 0x103 || wBoardKind == 0x8103;
}

std::uint32_t XLimitRaster(std::uint32_t dwTravel, std::int32_t nAcceleration, std::int32_t nMargin) {
  // Worked out in 64 bits, because 32-bit unsigned arithmetic would wrap: 5000 less 6000 and 2000
  // is -3000 here and clamps to 0.
  const std::int64_t limit = std::int64_t{dwTravel} - nAcceleration - nMargin;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(limit, 0, UINT32_MAX));
}

std::int32_t HeadRowMode(const DataModeInputs& in) {
  if (in.nPrintType != 0) return 0;
  const bool is32 = in.dwChannelCount == 32;
  if (in.nDataMode >= 1 && in.nDataMode <= 3 && (in.dwChannelCount == 16 || is32)) {
    // Two head groups with four colours reach 8 and keep the mode; one group with four colours
    // does not.
    const bool groups = !in.bDoubleHeadMerge && in.wHeadGroupNums * in.wColorChannelNum >= 8;
    const bool merged32 = is32 && in.bDoubleHeadMerge && !in.bWhiteInkCtrlShowEnable;
    return groups || merged32 ? in.nDataMode : 0;
  }
  // Mode 4 needs exactly 32 unmerged channels; the number of head groups plays no part.
  if (in.nDataMode == 4 && is32 && !in.bDoubleHeadMerge) return 4;
  return 0;
}

std::int32_t HalfStepParity(const FillPointInputs& in, std::span<const std::int32_t> channelOrder) {
  const bool normal = in.nPrintType == 0;
  // Types 259 and 513 count only for print type 0, type 514 for every print type.
  const bool on = (in.wHeadType == 259 && normal) || (in.wHeadType == 513 && normal) || in.wHeadType == 514;
  if (!on) return 0;
  int native = 0;
  std::size_t block = 4;
  switch (in.wHeadType) {
    case 259:
      native = 180;
      block = channelOrder.size() == 24 ? 6 : 8;
      break;
    case 513:
      native = 300;
      break;
    default:
      native = 150;
      break;
  }
  // Other than one head per colour, or a resolution that is not the head's native one, decides for
  // 1 without looking at the channels.
  if (in.wHeadsPerColor != 1 || in.wNozzleDPI != native) return 1;
  // A colour twice within one head's block means the head carries both rows of that colour.
  const std::size_t examined = std::min<std::size_t>(in.wUsableHeadNumber, channelOrder.size());
  for (std::size_t i = 0; i < examined; ++i) {
    const std::int32_t kind = channelOrder[i];
    if (kind < 0 || kind > 7) continue;
    // The search stops at the end of i's own block: with blocks of 4, channel 5 is compared with 6
    // and 7 only.
    const std::size_t end = std::min(channelOrder.size(), (i / block + 1) * block);
    for (std::size_t j = i + 1; j < end; ++j)
      if (channelOrder[j] == kind) return 0;
  }
  return 1;
}

double RotateStepAngle(const RotateAngleInputs& in) {
  // The two constants are the machine's own, not pi.
  constexpr double kCircle = 3.141592;
  constexpr double kHalfTurn = 3.1415962;
  const double d = in.dbObjectDiameter, s = in.dbYMoveSpeed;
  if (d == 0 || s == 0 || std::isnan(d) || std::isnan(s)) return 0;
  const double r = in.wHeadType == 513 ? 300 : in.wHeadType == 514 ? 150 : 180;
  // The speed cancels out and leaves step over circumference, yet a speed of 0 must be refused
  // above. A step of 10 mm on a diameter of 100 gives atan(0.0318) * 180 / 3.1416, about 1.82.
  const double angle = std::atan(in.dbStepMM / (d * kCircle / s) / s) * r / kHalfTurn;
  return std::isfinite(angle) ? angle : 0;
}

std::string RotatedCopyPath(const fs::path& programFolder, std::string_view prnFilePath) {
  std::string_view name = prnFilePath;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // "C:\jobs\flower.v2.prn" becomes "flower_rt.prn"; a name without a dot is taken whole.
  name = name.substr(0, name.find('.'));
  return (programFolder / "temp" / (std::string(name) + "_rt.prn")).string();
}

int RemoveRotatedCopies(const fs::path& tempFolder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(tempFolder, ec))) return 0;
  int removed = 0;
  constexpr std::string_view kSuffix = "_rt.prn";
  // A folder that cannot be opened yields an empty iteration, so the result is 0 and nothing is
  // thrown for it.
  for (const fs::directory_entry& e : fs::directory_iterator(tempFolder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    // A folder of that name is not a copy of ours.
    if (fs::is_directory(e.symlink_status(ec))) continue;
    if (fs::remove(e.path(), ec)) ++removed;
  }
  return removed;
}

std::string TcpServerAddress(const fs::path& settingsFile, std::string* why) {
  CIniFile ini;
  ini.SetFileName(settingsFile.string());
  if (ini.Load(0) == 0) return kLoopbackAddress;
  const std::string value = ini.GetString("TcpServer", "Address", kLoopbackAddress);
  in_addr parsed{};
  if (inet_pton(AF_INET, value.c_str(), &parsed) == 1) return value;
  // Written only for a refused value; a missing file leaves why untouched. The cut to 64
  // characters keeps the message short.
  if (why != nullptr) *why = "TcpServer Address \"" + value.substr(0, 64) + "\" is not an IPv4 address";
  return kLoopbackAddress;
}

}  // namespace corvane::startup
