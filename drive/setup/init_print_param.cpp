// Job set-up, first half: pass structure, nozzles in use, white-ink layering, margins, feathering,
// channel counts, back printing and the head offsets. The second half is in job_geometry.cpp.
// Set-up refuses a job rather than divide by a value of 0 or let a nozzle count wrap: the job start
// then does not print it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/setup/setup_state.h"

namespace {

// Millimetres per inch. It turns millimetre settings into inches, so that multiplying by a DPI
// gives pixels.
constexpr float kInch = 25.4f;
constexpr double kPi = 3.141592;

// The station tables whose jobs carry their own margins.
bool JobMarginsMachine(int type) {
  return type == kStationTableMachine || type == kMarginStationMachine || type == kDoubleStationMachine;
}

// Print types for which step 7 switches white ink off whatever the machine record says; a type not
// listed takes the record's bWhiteInkEnable.
bool WhiteFreePrintType(int t) {
  switch (t) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 11:
    case 14:
    case 15:
    case 16:
    case 17:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The result is false in every case, so a set-up step can log, post the code and leave in one
// return statement. The name and value go to the log only; the printer status is not touched here.
bool CCorvanePoc::RefuseSetup(std::uint32_t code, const char* szValue, long long llValue) {
  PocLog(LOG_LEVEL_ERROR, "job set-up refused: %s is %lld", szValue, llValue);
  POCSetLastError(code);
  return false;
}

// Runs the two halves of job set-up in turn, with st carrying values such as the unit and the
// offset maxima between them. The channel arrays come first because the first half fills them for
// every job channel. Each half stops at the first refusal and the result is then 0; fields written
// up to that point keep their new values, so only a result of 1 means a complete set-up.
int CCorvanePoc::POCInitPrintParam() {
  JobSetupState st;
  EnsureJobChannelArrays();
  if (!SetupFirstHalf(st)) return 0;
  if (!SetupSecondHalf(st)) return 0;
  return 1;
}

// The numbered steps feed each other, so their order matters: the white type of step 7 and the
// pass counts of step 9 decide the nozzles in step 13, the nozzle step sets st.k for VerOffset,
// and the channel total of step 20 must stand before SetupBackPrint adds to it.
bool CCorvanePoc::SetupFirstHalf(JobSetupState& st) {
  __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const _VUNT_Prn_Image_Info& hdr = stPrnImageInfo;
  const int type = c.nSpecialPrinterType;
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  const int n = JobChannels();

  // 1.
  wJobNozzlePositionJudgment = (type == kBottleMachine && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1)
                                   ? c.stSignalPrintParam9.wNozzlePositionJudgment
                                   : c.wNozzlePositionJudgment;
  wJobWhiteRepeatPrintMode = c.wWhiteInkRepeatPrintMode;
  st.unit = c.nUSBVersion == 1 ? 16384 : 512;
  bCloseNozzleByGroup = 0;

  // 2.
  if (ver.wHeadType == 259 && ver.wResolutionY == 180 && c.wColorNumber == 4 &&
      (c.nColorMode == 2 || c.nColorMode == 3))
    POCSetPrintCalibrationParam();
  if (c.nPrintSpecialPictureMode == 1) POCSetPrintHeadStatusParam();
  POCSetPrintBetweenNozzlesVerticalCalibration();
  POCNozzleFillPointMode();

  // 3.
  nReadFileDataMode = normal ? c.nReadPrintFileDataMode : 0;

  // 4.
  if (JobMarginsMachine(type)) {
    if (normal) {
      // The job's margins overwrite the machine record itself, so they remain there after this
      // job. Which property page's margins the job uses is chosen later, in SetupMargins.
      c.dbXMarginWidth = job.dbXMarginWidth;
      c.dbYMarginWidth = job.dbYMarginWidth;
      m_nUpdatedPrintMarginWidth.store(1);
      m_nUpdatedPrintYMarginWidth.store(1);
    } else {
      // Both flags are cleared because SetupMargins reads the job's flag on these machines while
      // other readers may use the record's.
      c.bYMarginWidthEnable = 0;
      job.bYMarginWidthEnable = 0;
    }
  }

  // 5. The board takes 16-bit acceleration distances above 255 pulses.
  const std::int32_t pulses = POCXMMtoPulse(c.dbXAcceDistance);
  // The distance is held to 256 to 65535 pulses by converting the limit back to millimetres: 100
  // pulses become the length of 256, and 70000 that of 65535. The record is changed, and the job's
  // copy is taken only afterwards so that both agree.
  if (pulses < 256)
    c.dbXAcceDistance = static_cast<float>(POCXPulsetoMM(256));
  else if (pulses > 65535)
    c.dbXAcceDistance = static_cast<float>(POCXPulsetoMM(65535));
  dbJobXAcceDistance = c.dbXAcceDistance;

  // 6.
  nProcessedPasses.store(0);
  nPassCounts.store(0);
  nReadPassNumber = 0;
  nPrintedCopies.store(0);
  bFirstPassEclosion = c.bFirstPassEclosionEnable;

  // 7.
  if (WhiteFreePrintType(static_cast<int>(job.ptdPrintType))) {
    bWhiteInkJob = 0;
  } else {
    bWhiteInkJob = c.bWhiteInkEnable;
    // With wWhiteInkPrintTypeMode set, the record's white type replaces the one the job brought.
    // This has to precede steps 11, 13 and 21, which read the type from the job.
    if (c.bWhiteInkEnable && c.wWhiteInkPrintTypeMode) job.wWhiteInkType = c.wWhiteInkType;
  }

  // 8.
  bHorMirror = 0;
  nRepeatWidthMM = 0;
  if (normal) {
    if (type == kStationTableMachine || type == kDoubleStationMachine)
      bHorMirror =
          job.nPropertyPage == 2 ? c.stSignalPrintParam.nHorMirror2 : c.stSignalPrintParam.nHorMirror1;
    else
      bHorMirror = c.nHorMirror;
    // The limit is converted to pixels at the file's X resolution: 254 mm at 720 dpi is about 7200
    // pixels, so an image 5000 wide takes 254 as repeat width and one 8000 wide leaves it at 0.
    if (c.nHorizontalWidthLimit > 0 &&
        hdr.dwWidth <= static_cast<float>(c.nHorizontalWidthLimit) / kInch * static_cast<float>(hdr.dwXDpi))
      nRepeatWidthMM = c.nHorizontalWidthLimit;
  }

  // 9.
  if (wNozzleDPI == 0) return RefuseSetup(pocerror::kYResolution, "wNozzleDPI", 0);
  // A 1440 dpi file on 360 dpi nozzles needs 4 interlaced passes; with a pass mode of 8 that
  // leaves 2 X passes. Integer division gives 0 when the file is coarser than the nozzles or the
  // pass mode is smaller than the interlace, hence the floor of 1 on both.
  nYInterlaceCount = std::max<int>(static_cast<int>(hdr.dwYDpi / wNozzleDPI), 1);
  nXPassCount = std::max(job.nPassMode / nYInterlaceCount, 1);
  if (normal) {
    // Mode 1 acts only on a single X pass: interlace 4 and pass mode 4 become 2 X passes and pass
    // mode 8.
    if (c.nTemplateCombinMode == 1 && nXPassCount == 1) {
      nXPassCount = 2;
      job.nPassMode = 2 * nYInterlaceCount;
    } else if (c.nTemplateCombinMode == 2) {
      // Doubling before the division keeps the half that would be lost: pass mode 6 with interlace
      // 4 gives 12 / 4 = 3, not 2. The pass mode itself follows in step 18.
      nXPassCount = std::max(2 * job.nPassMode / nYInterlaceCount, 1);
    }
  }

  // 10.
  if (wHeadsPerColor == 0) return RefuseSetup(pocerror::kPlaneLayout, "wHeadsPerColor", 0);
  // Channels are counted by their order code, with 0 to 7 together as colour. Other codes, such as
  // 10 or a negative one, are counted nowhere.
  int kinds[6] = {};  // 8, 9, 11, 12, 13, colour
  for (int i = 0; i < n; ++i) {
    switch (pChannelOrder[i]) {
      case 8:
        ++kinds[0];
        break;
      case 9:
        ++kinds[1];
        break;
      case 11:
        ++kinds[2];
        break;
      case 12:
        ++kinds[3];
        break;
      case 13:
        ++kinds[4];
        break;
      default:
        if (pChannelOrder[i] >= 0 && pChannelOrder[i] <= 7) ++kinds[5];
    }
  }
  // Rounds up, so a partly filled group still counts: 3 channels at 2 heads per colour make 2
  // groups. The refusal above keeps the divisor from being 0.
  auto groups = [&](int count) { return (count + wHeadsPerColor - 1) / wHeadsPerColor; };
  wSpotGroup1Num = static_cast<std::uint16_t>(groups(kinds[0]));
  nSpotGroup2Num = groups(kinds[1]);
  wSpotGroup3Num = static_cast<std::uint16_t>(groups(kinds[2]));
  wSpotGroup4Num = static_cast<std::uint16_t>(groups(kinds[3]));
  wSpotGroup5Num = static_cast<std::uint16_t>(groups(kinds[4]));
  nColorGroupNum = groups(kinds[5]);
  wWhiteChannelNum = wSpotGroup1Num;
  nVarnishChannelNum = nSpotGroup2Num;
  wSpotGroup3JobNum = wSpotGroup3Num;
  wSpotGroup4JobNum = wSpotGroup4Num;
  wSpotGroup5JobNum = wSpotGroup5Num;
  nColorJobNum = nColorGroupNum;

  // 11.
  if (!bWhiteInkJob) {
    wJobWhiteRepeatPrintMode = 0;
    nWhiteRepeat = nVarnishRepeat = nColorRepeat = 0;
  } else {
    if (wJobWhiteRepeatPrintMode == 2) {
      // In mode 2 a repeat count of 3 gives 6 white layers and a single varnish layer; the other
      // modes take both counts from the job unchanged.
      nWhiteRepeat = 2 * job.wWhiteInkRepeatCount;
      nVarnishRepeat = 1;
    } else {
      nWhiteRepeat = job.wWhiteInkRepeatCount;
      nVarnishRepeat = job.wVarnishInkRepeatCount;
    }
    // A count of 0 from the job is raised to 1 before the layer configuration is read with it.
    nWhiteRepeat = std::max(nWhiteRepeat, 1);
    nVarnishRepeat = std::max(nVarnishRepeat, 1);
    nColorRepeat = 1;
    POCReadWhiteInkModeConfig(job.wWhiteInkType, static_cast<std::uint16_t>(nWhiteRepeat),
                              static_cast<std::uint16_t>(type == kRotaryMachine ? nVarnishRepeat : 1));
  }

  // 12.
  if (type == kRotaryMachine) POCNotStopCarPrint(job.nReCurPrintTimes);

  // 13.
  if (!SetupNozzles(st)) return false;

  // 14.
  SetupMargins();

  // 15.
  SetupSeamless();

  // 16.
  const std::uint32_t grating = c.dwXGratingPrecision;
  // With a grating of 1440, files of 1440, 720 and 360 dpi give 1, 2 and 4. Any other resolution
  // falls back to 2.
  byXDpiDivisor = hdr.dwXDpi == grating       ? 1
                  : hdr.dwXDpi == grating / 2 ? 2
                  : hdr.dwXDpi == grating / 4 ? 4
                                              : 2;

  // 17.
  std::fill_n(pnChannelYOffset.get(), n, 0);
  for (auto& x : ppnChannelXOffset) std::fill_n(x.get(), n, 0);

  // 18.
  POCInitDataMode();
  // The pass mode is written back as the exact product, which drops a remainder: pass mode 9 with
  // interlace 4 gave 2 X passes, so it becomes 8.
  nBandPassCount = nXPassCount * nYInterlaceCount;
  job.nPassMode = nBandPassCount;

  // 19.
  if (!SetupMasks()) return false;

  // 20.
  nChannelNum =
      wSpotGroup5Num + wSpotGroup4Num + wSpotGroup3Num + wSpotGroup1Num + nSpotGroup2Num + wColorChannelNum;
  if (normal && nHeadRowMode == 2 && bDoubleHeadMerge)
    nChannelNum += wColorChannelNum;
  else
    nChannelNumWhite5 = nChannelNum;

  // 21.
  SetupBackPrint();

  // 22.
  wFirstPassShift = 0;
  nColorYOffsetMax = nWhiteYOffsetMax = nVarnishYOffsetMax = 0;
  if (!VerOffset(&st.v, &st.m, &st.s, st.k)) return false;
  if (!HorOffset(&st.a, &st.b, &st.ma, &st.mb, &st.w)) return false;
  if (type == kRotaryMachine && bRotatePrint == 0 && nRotateShapeMode == 1) st.w *= 2;
  nHorOffsetMaxA = st.a;
  nHorOffsetMaxB = st.b;
  // The computed maximum is kept here before the switch below may clear st.v, so for the listed
  // print types nVerOffsetMax can differ from the value handed to the second half.
  nVerOffsetMax = st.v;
  switch (static_cast<int>(job.ptdPrintType)) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 15:
    case 16:
    case 17:
      // These print types are laid out without vertical offsets, so the maximum and the
      // per-channel values are cleared together. The horizontal offsets stay.
      st.v = 0;
      std::fill_n(pnChannelYOffset.get(), n, 0);
      break;
    default:
      break;
  }
  // Done last on purpose of order: nozzle rounding, nBandPassCount and the job's pass mode have
  // already used the real counts, and resetting them earlier would change those results.
  if (!normal) nXPassCount = nYInterlaceCount = 1;
  return true;
}

// Sets the nozzles per row and the closed nozzles at both ends in one of three ways: a shared row
// split between white and colour, the whole row, or a row shortened by configured closing. Only
// the last sets st.k; the others leave it 0.
bool CCorvanePoc::SetupNozzles(JobSetupState& st) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  const int perRow = ver.wNozzlesPerRow;
  wValidNozzleRemainder = 0;
  st.k = 0;
  if (wHeadsPerColor == 1 && c.nColorMode == 1 && normal) {
    bCloseNozzleByGroup = 1;
    ReadCloseNozzleOptionConfigIni();
    int valid = 0;
    if (wOneHeadValidNozzle == 0) {
      valid = perRow / 2;
      wCloseNozzleStart = wCloseNozzleEnd = 0;
    } else {
      // The valid nozzles are cut to a multiple of the total pass count, so that every pass
      // advances by whole nozzles: 100 valid with 8 passes gives 96 and a remainder of 4.
      const int P = std::max(nXPassCount * nYInterlaceCount, 1);
      wValidNozzleRemainder = static_cast<std::uint16_t>(wOneHeadValidNozzle % P);
      wOneHeadValidNozzle = static_cast<std::uint16_t>(wOneHeadValidNozzle / P * P);
      valid = wOneHeadValidNozzle;
    }
    // White and colour each print on half of the row.
    if (2 * valid > perRow) return RefuseSetup(pocerror::kPlaneLayout, "wOneHeadValidNozzle", valid);
    // White types 0 and 1 count one half of the row, the others both. With 180 nozzles in a row
    // and 80 valid, the others use 160 and close 10 at each end.
    if (bWhiteInkJob && (job.wWhiteInkType == 0 || job.wWhiteInkType == 1)) {
      wJobNozzles = static_cast<std::uint16_t>(valid);
    } else {
      wJobNozzles = static_cast<std::uint16_t>(2 * valid);
      if (valid >= 45)
        wCloseNozzleStart = wCloseNozzleEnd = static_cast<std::uint16_t>((perRow - 2 * valid) / 2);
    }
    return true;
  }
  wJobNozzles = static_cast<std::uint16_t>(perRow);
  if (c.nCloseNozzleOption == 0 || !normal) {
    wCloseNozzleStart = ver.wSkipNozzlesTop;
    wCloseNozzleEnd = ver.wSkipNozzlesBottom;
    return true;
  }
  ReadCloseNozzleOptionConfigIni();
  // Calculated before the head's own skipped nozzles are added to the two ends below. The check
  // covers both sums, so the cast of left cannot wrap and the closed ends cannot take up the whole
  // row.
  const int left = perRow - wCloseNozzleStart - wCloseNozzleEnd;
  const int skips = wCloseNozzleStart + wCloseNozzleEnd + ver.wSkipNozzlesTop + ver.wSkipNozzlesBottom;
  if (left <= 0 || skips >= perRow)
    return RefuseSetup(pocerror::kPlaneLayout, "nozzles left after closing", left);
  wJobNozzles = static_cast<std::uint16_t>(left);
  wCloseNozzleStart = static_cast<std::uint16_t>(wCloseNozzleStart + ver.wSkipNozzlesTop);
  wCloseNozzleEnd = static_cast<std::uint16_t>(wCloseNozzleEnd + ver.wSkipNozzlesBottom);
  st.k = wJobNozzles;
  // Overrides the value step 1 chose, which is why that step must run earlier.
  if (job.wWhiteInkType == 5) wJobNozzlePositionJudgment = 1;
  return true;
}

// Picks the margins by machine: a bottle machine in mode 1 takes the record's and never enables
// the Y margin, station tables take those of a normal job, by property page on the double station,
// and the rest take the record's.
void CCorvanePoc::SetupMargins() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  if (IsBottleMachine(type) && c.stSignalPrintParam9.nCurSpecialPrinterMode == 1) {
    dbJobXMargin = c.dbXMarginWidth;
    dbJobYMargin = c.dbYMarginWidth;
    bJobYMarginEnable = 0;
    return;
  }
  if ((type == kStationTableMachine || type == kMarginStationMachine) && normal) {
    dbJobXMargin = job.dbXMarginWidth;
    dbJobYMargin = job.dbYMarginWidth;
  } else if (type == kDoubleStationMachine && normal) {
    const bool second = job.nPropertyPage == 2;
    dbJobXMargin = second ? job.dbXMarginWidth2 : job.dbXMarginWidth;
    dbJobYMargin = second ? job.dbYMarginWidth2 : job.dbYMarginWidth;
  } else {
    dbJobXMargin = c.dbXMarginWidth;
    dbJobYMargin = c.dbYMarginWidth;
  }
  // The show flag outranks both enable flags: while it is off, the Y margin stays disabled.
  if (!c.bYMarginWidthShowEnable)
    bJobYMarginEnable = 0;
  else
    bJobYMarginEnable = JobMarginsMachine(type) ? job.bYMarginWidthEnable : c.bYMarginWidthEnable;
}

// Clears the three feathering flags first, so nothing carries over from the previous job, then
// enables what the record and machine type ask for. Only normal jobs are feathered.
void CCorvanePoc::SetupSeamless() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const _VUNT_Prn_Image_Info& hdr = stPrnImageInfo;
  const int type = c.nSpecialPrinterType;
  bSeamlessEclosion = bMultipleSeamless = bConeExtra = 0;
  if (job.ptdPrintType != PRINT_TYPE_NORMAL) {
    nConeExtraPixels = 0;
    return;
  }
  bSeamlessEclosion = c.bSeamlessEclosionEnable;
  if (bSeamlessEclosion)
    POCReadSeamlessEclosionData(
        job.szPrnFilePath, c.nCloseNozzleOption ? dwOffNozzleSeamlessEclosionLine : c.dwSeamlessEclosionLine,
        c.bWhiteInkEnable, c.wWhiteInkType, c.wColorNumber);
  if (type == kTileMachine) {
    const __PARAMS_SIGNAL_PRINT_PARAM_16& t = c.stSignalPrintParam16;
    bMultipleSeamless = t.nMultipleSeamlessEclosionMode;
    if (bMultipleSeamless) {
      // The multiple mode displaces the single one. If the test below then drops the multiple mode
      // too, for a 1 by 1 layout or a file that fails its check, the job has neither.
      bSeamlessEclosion = 0;
      if ((t.nVerticalNumber == 1 && t.nHorizontalNumber == 1) ||
          !POCIsMultipleSeamlessEclosion(job.szPrnFilePath)) {
        bMultipleSeamless = 0;
      } else {
        POCReadMultipleSeamlessEclosionData(job.szPrnFilePath, t.dwMultipleSeamlessEclosionLine,
                                            t.dwMultipleSeamlessEclosionColumns, c.bWhiteInkEnable,
                                            c.wWhiteInkType, c.wColorNumber, t.nVerticalNumber,
                                            t.nHorizontalNumber, t.nCountNumber, c.dwXGratingPrecision);
        if (m_pGarnock) {
          nMsepLines = m_pGarnock->GetDownBandLines();
          nMsepPixels = m_pGarnock->GetRightBandWidth();
        }
      }
    }
  } else if (type == kRotaryMachine) {
    const __PARAMS_SIGNAL_PRINT_PARAM_17& t = c.stSignalPrintParam17;
    bConeExtra = t.nVerSeamlessEclosionMode;
    nConeExtraPixels = t.nVerSeamlessEclosionColumns;
    // Circumference in whole pixels: a diameter of 100 mm at 720 dpi gives 8905.
    const double circumference =
        std::trunc(static_cast<double>(hdr.dwXDpi) * (t.dbObjectDiameter * kPi / static_cast<double>(kInch)));
    const double cols = nConeExtraPixels;
    // The image must be wider than the circumference less the overlap. With 8905 and 200 columns
    // the bound is 8705: a width of 8800 passes, 8600 clears the overlap. The test for a width
    // above 0 also protects the bits-per-pixel division.
    if (cols < circumference && circumference - cols < hdr.dwWidth && hdr.dwWidth > 0) {
      if (bConeExtra)
        POCReadVerSeamlessEclosionTemplate(
            static_cast<std::uint32_t>(nConeExtraPixels),
            static_cast<std::uint32_t>(std::uint64_t{hdr.dwBytesPerLine} * 8 / hdr.dwWidth));
    } else {
      bConeExtra = 0;
      nConeExtraPixels = 0;
    }
  }
}

// Prepares the edge feathering and the nozzle-adjust masks. True also covers jobs that need no
// masks or have no feathering library; false comes only with a posted error.
bool CCorvanePoc::SetupMasks() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  bool initialised = false;
  if (stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL) {
    if (POCInitEdgeEclosion(c.bEdgeEclosionPrintEnable) == 0)
      return RefuseSetup(pocerror::kRingMemory, "edge feathering mask memory", 0);
    // When edge feathering is active the library counts as initialised, and the call below is
    // skipped.
    initialised = bEdgeEclosion != 0;
  } else {
    bEdgeEclosion = 0;
    nEclosionTemplateWidth = 0;
  }
  if (!(bNozzlesAdjust && nNozzlesAdjustMode == 2)) return true;
  CPrintEclosionVirtual* lib = m_pPrintEclosion.get();
  if (lib == nullptr) {
    PocLog(LOG_LEVEL_ERROR, "no feathering library: no nozzle-adjust masks for this job");
    return true;
  }
  if (!initialised)
    lib->Initialize(ver.wHeadType, wJobNozzles, ver.wBitsPerDot, c.wUsableHeadNumber, c.wColorNumber,
                    wHeadsPerColor, 0);
  lib->PrepareNozzleAdjustMasks();
  nAdjustTemplateWidth = lib->GetAdjustTemplateWidth();
  nAdjustTemplateParam = lib->GetAdjustTemplateParam();
  nAdjustTemplateHeight = lib->GetAdjustTemplateHeight();
  // Masks of an earlier job are released before the size check, so a refusal leaves none behind
  // and the new ones need not fit beside them.
  pbyAdjustTemplate1.reset();
  pbyAdjustTemplate2.reset();
  long long bytes = 0;
  // The fill calls take the size as an int, so the product must fit one: 50000 by 50000 is 2.5
  // billion, above 2147483647, and is refused.
  if (nAdjustTemplateWidth <= 0 || nAdjustTemplateHeight <= 0 ||
      __builtin_mul_overflow(static_cast<long long>(nAdjustTemplateWidth), nAdjustTemplateHeight, &bytes) ||
      bytes > std::numeric_limits<int>::max())
    return RefuseSetup(pocerror::kRingMemory, "nozzle-adjust mask size",
                       static_cast<long long>(nAdjustTemplateWidth) * nAdjustTemplateHeight);
  // The nothrow form yields null instead of an exception, so a shortage of memory becomes a
  // refused job. The trailing parentheses zero the buffer.
  pbyAdjustTemplate1.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
  pbyAdjustTemplate2.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
  if (!pbyAdjustTemplate1 || !pbyAdjustTemplate2) {
    // Either both masks exist or neither does.
    pbyAdjustTemplate1.reset();
    pbyAdjustTemplate2.reset();
    return RefuseSetup(pocerror::kRingMemory, "nozzle-adjust mask memory", bytes);
  }
  lib->FillAdjustMaskAbove(pbyAdjustTemplate1.get(), static_cast<int>(bytes));
  lib->FillAdjustMaskBelow(pbyAdjustTemplate2.get(), static_cast<int>(bytes));
  return true;
}

// Decides back printing and white auto-fill. A job without white ink is settled in the first block
// and returns; a white-ink job goes on to the second, where the layer settings and the extra
// channels of white type 5 come in.
void CCorvanePoc::SetupBackPrint() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const int type = c.nSpecialPrinterType;
  const bool normal = job.ptdPrintType == PRINT_TYPE_NORMAL;
  if (!bWhiteInkJob) {
    bJobWhiteAutoFill = 0;
    nJobBackPrintMode = c.nBackPrintMode;
    if (type == kBackPrintCopiesMachine) {
      // With a copy setting other than 1, the even values of nReCurPrintTimes (0, 2, 4) print as
      // back prints and the odd ones do not.
      if (normal && job.byJobType == 0 && job.nRePrintCopys != 1 && job.nReCurPrintTimes % 2 == 0) {
        bJobBackPrint = 1;
      } else {
        bJobBackPrint = 0;
        nJobBackPrintMode = 0;
      }
    } else if (c.bBackPrintCtrlShowEnable && normal && job.byJobType == 0) {
      bJobBackPrint = (type == kDoubleStationMachine && job.nPropertyPage == 2)
                          ? c.stSignalPrintParam.bWhiteInkBackPrint2
                          : c.bWhiteInkBackPrint;
    } else {
      bJobBackPrint = 0;
      nJobBackPrintMode = 0;
    }
    nWhiteRepeat = 0;
    return;
  }
  // Of the record's modes only 2 survives in a white-ink job; the others become 0.
  nJobBackPrintMode = c.nBackPrintMode == 2 ? 2 : 0;
  if (type == kStationTableMachine || type == kDoubleStationMachine)
    bJobBackPrint = c.bWhiteInkBackPrint;
  else if (type == kRotaryMachine)
    bJobBackPrint = c.stSignalPrintParam17.nMultiplePrintMode == 1 && job.nReCurPrintTimes % 2 == 0 ? 1 : 0;
  else
    bJobBackPrint = pnLayerBackPrint.empty() ? 0 : pnLayerBackPrint[0];
  bJobWhiteAutoFill = c.bWhiteInkAutoFill;
  // Must follow the assignments above, since it overrides them for every job that is not a normal
  // one of type 0.
  if (!normal || job.byJobType != 0) {
    bJobBackPrint = 0;
    bJobWhiteAutoFill = 0;
    nJobBackPrintMode = 0;
  }
  // Auto-fill is dropped unless the file has as many colours as the machine.
  if (stPrnImageInfo.dwColorNum != c.wColorNumber) bJobWhiteAutoFill = 0;
  // With 6 channels and 4 colour channels, type 5 raises both totals to 10 when no nozzles are
  // closed; with closing, nChannelNum stays 6 and only nChannelNumWhite5 becomes 10.
  if (normal && job.wWhiteInkType == 5) {
    if (c.nCloseNozzleOption == 0) {
      nChannelNum += wColorChannelNum;
      nChannelNumWhite5 = nChannelNum;
    } else {
      nChannelNumWhite5 = nChannelNum + wColorChannelNum;
    }
  }
  bWhiteChannelFirst = 1;
}
