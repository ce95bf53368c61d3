// The task take-over at job start: the task's job block and print-file header into the data-processing
// base, the head values everything later depends on, and on the rotary machine (type 17) the region
// alignment, the print file's open or the rotated print's geometry; the fill-point mode that job
// set-up asks for, and the rotary machine's white-type query on the white-ink mode file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "common/ini_file.h"
#include "common/log_client.h"
#include "drive/conversions.h"
#include "drive/corvane_poc.h"
#include "drive/mode_files.h"
#include "drive/startup/startup_rules.h"
#include "platform/program_folder.h"
#include "ui/services.h"

namespace {

constexpr std::int32_t kPrintTypeHeadStatus = 1;
constexpr std::int32_t kPrintTypeRotaryCalibration = 17;
constexpr std::size_t kPassStepEntries = 33;  // nPassStepOffset, fPassStepOffset
constexpr std::size_t kYSpeeds = 3;           // dbYMoveSpeed
constexpr double kCircle = 3.141592;

using corvane::units::TruncToInt32;

}  // namespace

void CCorvanePoc::POCCopyPrintParam(const __PRINT_TASK_INFO* pTask) {
  if (pTask == nullptr) {
    PocLog(LOG_LEVEL_ERROR, "POCCopyPrintParam: no task");
    return;
  }
  // The whole block, also the fields the power-failure file does not keep.
  static_assert(sizeof stPrnImageInfo == sizeof pTask->byPrnFileHeader);
  std::memcpy(&stTaskParam, &pTask->stTaskParam, sizeof stTaskParam);
  std::memcpy(&stPrnImageInfo, pTask->byPrnFileHeader, sizeof stPrnImageInfo);
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  wColorChannelNum = c.wColorNumber;
  wNozzleDPI = c.stVersionManagerParam.wResolutionY;
  wHeadsPerColor = c.wHeadGroupNums;
  wJobNozzles = c.stVersionManagerParam.wNozzlesPerRow;
  if (c.nSpecialPrinterType != kRotaryMachine) {
    bRotatePrint = 0;
    nRotateShapeMode = 0;
    return;
  }
  TakeOverRotary();
}

void CCorvanePoc::TakeOverRotary() {
  const __PARAMS_SIGNAL_PRINT_PARAM_17& r = stPocPrintParam.stSignalPrintParam17;
  nRotateShapeMode = r.nShapeTypePrintMode;
  bRotatePrint = r.nPrintMode;
  const std::int32_t type = static_cast<std::int32_t>(stTaskParam.ptdPrintType);
  if (type == kPrintTypeRotaryCalibration) {
    bRotatePrint = 1;
    AlignRegionRight();
    OpenTaskPrintFile();
  } else if (type == kPrintTypeHeadStatus) {
    OpenTaskPrintFile();
    bRotatePrint = 0;
  } else if (stTaskParam.bRegionalPrint != 0) {
    AlignRegionRight();
    OpenTaskPrintFile();
  } else if (bRotatePrint != 0) {
    PrepareRotatedPrint();
  }
}

// The rotary pass arrangement takes the region in columns of four.
void CCorvanePoc::AlignRegionRight() {
  const std::int64_t left = static_cast<std::int32_t>(stTaskParam.dwRealPrintLeft);
  const std::int64_t right = static_cast<std::int32_t>(stTaskParam.dwRealPrintRight);
  if (right <= left) return;  // no region (both -1) or none that could be narrowed
  stTaskParam.dwRealPrintRight = static_cast<std::uint32_t>(right - (right - left) % 4);
}

// The open's result is the job start's to look at.
void CCorvanePoc::OpenTaskPrintFile() {
  if (m_pGarnock) {
    char path[sizeof stTaskParam.szPrnFilePath];
    std::memcpy(path, stTaskParam.szPrnFilePath, sizeof path);
    path[sizeof path - 1] = '\0';
    m_pGarnock->OpenPrintFile(path, stTaskParam.byJobType);
  } else {
    PocLog(LOG_LEVEL_ERROR, "POCCopyPrintParam: no reader to open the print file");
  }
  bPrintFileOpened.store(1);
}

void CCorvanePoc::PrepareRotatedPrint() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __PARAMS_SIGNAL_PRINT_PARAM_17& r = c.stSignalPrintParam17;
  _VUNT_Prn_Image_Info& header = stPrnImageInfo;
  std::int32_t& passMode = stTaskParam.nPassMode;
  // A task without a pass mode prints as one pass; a head without a resolution as one interlace.
  if (passMode < 1) {
    PocLog(LOG_LEVEL_ERROR, "rotated print: nPassMode %d taken as 1", passMode);
    passMode = 1;
  }
  std::int64_t h = passMode == 1 ? c.wStepOffsetBase : c.wStepOffsetBase / passMode;
  const std::int64_t interlace = wNozzleDPI == 0 ? 1 : std::max<std::int64_t>(1, header.dwYDpi / wNozzleDPI);
  const std::int64_t xPasses = std::max<std::int64_t>(1, passMode / interlace);
  passMode = static_cast<std::int32_t>(std::min<std::int64_t>(xPasses * interlace, INT32_MAX));

  if (stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL) {
    bEdgeEclosion = c.bEdgeEclosionPrintEnable;
    if (bEdgeEclosion != 0)
      h -= (std::int64_t{c.wEclosionDstPercent} * c.stVersionManagerParam.wNozzlesPerRow * c.wHeadGroupNums /
            200) /
           passMode;
  }
  const auto entry = static_cast<std::size_t>(passMode);
  const float fStep = entry < kPassStepEntries ? c.fPassStepOffset[entry] : 0.0f;
  const std::int32_t nStep = entry < kPassStepEntries ? c.nPassStepOffset[entry] : 0;
  const double pulses = POCXPixeltoPulse(static_cast<double>(h) + fStep);
  corvane::startup::RotateAngleInputs angle;
  angle.dbStepMM = POCXPulsetoMM(TruncToInt32(pulses + nStep));
  angle.dbObjectDiameter = r.dbObjectDiameter;
  angle.wHeadType = c.stVersionManagerParam.wHeadType;
  if (c.wXPrintSpeedIndex < kYSpeeds) {
    angle.dbYMoveSpeed = c.dbYMoveSpeed[c.wXPrintSpeedIndex];
  } else {
    PocLog(LOG_LEVEL_ERROR, "rotated print: speed index %u beyond the speeds", c.wXPrintSpeedIndex);
  }
  dbRotateStepAngle = corvane::startup::RotateStepAngle(angle);
  if (dbRotateStepAngle == 0)
    PocLog(LOG_LEVEL_ERROR, "rotated print: no step angle (diameter %f, speed %f)", angle.dbObjectDiameter,
           angle.dbYMoveSpeed);
  std::uint32_t turnedWidth = 0, turnedHeight = 0;
  POCCountRotatePRNWidthHeight17(header, dbRotateStepAngle, &turnedWidth, &turnedHeight);

  // The copy is one turn of the object wide, in whole column groups, and a pass shear taller.
  const std::int64_t circumference =
      TruncToInt32(header.dwXDpi * r.dbObjectDiameter * kCircle / corvane::units::kMMPerInch);
  const std::int64_t group = POCGetCommonMultiple(4, static_cast<std::uint32_t>(xPasses));
  const std::int64_t width = group > 0 ? std::max<std::int64_t>(0, circumference) / group * group : 0;
  header.dwWidth = static_cast<std::uint32_t>(width);
  header.dwBytesPerLine = static_cast<std::uint32_t>((width * header.dwBitsPerPixel + 31) / 32 * 4);
  header.dwHeight =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(header.dwHeight + interlace * h, 0, UINT32_MAX));

  // Only earlier copies go: the network receiver keeps the sections of waiting jobs in the same folder.
  const std::filesystem::path folder = platform::ProgramFolder();
  corvane::startup::RemoveRotatedCopies(folder / "temp");
  char name[sizeof stTaskParam.szPrnFilePath];
  std::memcpy(name, stTaskParam.szPrnFilePath, sizeof name);
  name[sizeof name - 1] = '\0';
  strRotateFilePath = corvane::startup::RotatedCopyPath(folder, name);
}

void CCorvanePoc::POCNozzleFillPointMode() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  corvane::startup::FillPointInputs in;
  in.wHeadType = c.stVersionManagerParam.wHeadType;
  in.nPrintType = static_cast<std::int32_t>(stTaskParam.ptdPrintType);
  in.wHeadsPerColor = wHeadsPerColor;
  in.wNozzleDPI = wNozzleDPI;
  in.wUsableHeadNumber = c.wUsableHeadNumber;
  const std::size_t n = pChannelOrder ? c.stVersionManagerParam.dwChannelCount : 0;
  bHalfStepParity =
      corvane::startup::HalfStepParity(in, std::span<const std::int32_t>(pChannelOrder.get(), n));
}

std::uint16_t CCorvanePoc::POCGetReadWhiteType17(std::uint16_t wIndex, int* pbWhite, int* pnLayers) {
  if (pbWhite != nullptr) *pbWhite = 0;
  CIniFile ini;
  ini.SetFileName((platform::ProgramFolder() / "config" / "WHIPC.wct").string());
  if (ini.Load(0) == 0) {
    ui::MessageBox("Load White Ink Type Failed", std::nullopt, ui::MB_OK);
    return 0;
  }
  const std::string mode = "[" + std::to_string(wIndex) + "]";
  constexpr const char* kSection = "WHITE_INK_MODE_NAME";
  ini.GetInt(kSection, "nColorNameCount", 0);
  const auto type = static_cast<std::uint16_t>(ini.GetInt(kSection, "nWhiteType" + mode, 0));
  const std::int32_t layers = ini.GetInt(kSection, "nPrintCount" + mode, 0);
  const std::int32_t roles = ini.GetInt(kSection, "nColorCount" + mode, 0);
  if (pnLayers != nullptr) *pnLayers = layers;
  // The counts come from a file: the scan stays within what any mode file can hold.
  const int scanLayers = std::clamp(layers, 0, corvaneconfig::kWhiteInkCountLimit);
  const int scanRoles = std::clamp(roles, 0, corvaneconfig::kWhiteInkCountLimit);
  const std::string section = "WHITE_INK_COLOR_" + std::to_string(wIndex);
  for (int i = 0; i < scanLayers; ++i) {
    for (int j = 0; j < scanRoles; ++j) {
      const std::int32_t role =
          ini.GetInt(section, "nColor[" + std::to_string(i) + "][" + std::to_string(j) + "]", 0);
      if (role == 2 || role == 4) {
        if (pbWhite != nullptr) *pbWhite = 1;
        break;
      }
    }
  }
  return type;
}
