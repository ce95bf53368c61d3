// The pass geometry members of the printer object: each reads the job values into a GeometryJob,
// asks the rules (pass_geometry.h) and stores the results through its out-arguments.
#include "drive/job/pass_geometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/log_client.h"
#include "dataproc/bit_ops.h"
#include "drive/corvane_poc.h"

namespace {

using corvane::job::GeometryJob;

// The printer object's conversions as the rules see them.
class PocUnits final : public corvane::job::GeometryUnits {
 public:
  // The adapter only borrows the printer object and must not outlive it; the members below build
  // it as a temporary for a single rule call.
  explicit PocUnits(CCorvanePoc& poc) : poc_(poc) {}
  double XPixelToMM(std::int32_t pixels) const override { return poc_.POCXPixeltoMM(pixels); }
  std::int32_t XMMToOptic(double mm) const override { return poc_.POCXMMtoOptic(mm); }
  std::int32_t XPixelToOptic(double pixels) const override { return poc_.POCXPixeltoOptic(pixels); }
  double XPixelToPulse(double pixels) const override { return poc_.POCXPixeltoPulse(pixels); }
  double YPixelToPulse(double pixels) const override { return poc_.POCYPixeltoPulse(pixels); }
  double XMMToPixel(double mm) const override { return poc_.POCXMMtoPixel(mm); }

 private:
  CCorvanePoc& poc_;
};

constexpr int kStepOffsetEntries = 33;

// Skips a null out-argument, so a caller may pass null for a result it doesn't need. T is deduced
// from both arguments, so pointee and value must have exactly the same type.
template <typename T>
void Store(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

// Builds the job afresh from the members on each call, so a rule works on the values as they are
// at that moment. Counts are brought into range here because the rules convert them to unsigned or
// divide by them.
GeometryJob CCorvanePoc::POCGeometryJob() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& ver = c.stVersionManagerParam;
  const __TASK_PARAM_TO_PRINT& job = stTaskParam;
  const _VUNT_Prn_Image_Info& h = stPrnImageInfo;
  GeometryJob j;
  j.xDpi = h.dwXDpi;
  j.imageWidth = h.dwWidth;
  // The depth follows from the row size: 128 bytes for 1000 pixels give 1024 / 1000 = 1 bit. The
  // product is taken in 64 bits so that it can't overflow, and a width of zero gives depth 0
  // instead of a division by zero.
  j.sourceBits =
      h.dwWidth != 0 ? static_cast<std::uint32_t>(std::uint64_t{h.dwBytesPerLine} * 8 / h.dwWidth) : 0;
  j.headType = ver.wHeadType;
  j.rowsPerHead = ver.wNozzlesPerRow;
  j.rowsInUse = wJobNozzles;
  j.headGroups = wHeadsPerColor;
  j.channelsPerGroup = static_cast<std::uint32_t>(std::max(nChannelsPerGroup, 0));
  j.adjustRows = static_cast<std::uint32_t>(std::max(nNozzlesAdjustSum, 0));
  j.I = std::max(nYInterlaceCount, 1);
  j.P = std::max(nXPassCount, 1);
  j.passMode = job.nPassMode;
  j.wholeBand = nReadFileDataMode != 0;
  j.feathering = bEdgeEclosion != 0;
  j.featherLines = nEclosionTemplateWidth;
  j.dataMode = nHeadRowMode;
  j.doubleHeadMerge = POCIsDoubleHeaddMergeMode() != 0;
  j.horCombin = POCHorCombinEnable() != 0;
  j.grating = c.dwXGratingPrecision;
  j.colorBarSides = nColorBarSides;
  j.colorBarWidth = nColorBarWidthPixels;
  j.colorBarGap = nColorBarDistancePixels;
  j.colorBarColours = POCGetColorBarColorNum();
  j.flashTankMode = nFlashTankMode;
  j.xStartMM = dbXStartPosition;
  j.acceMM = dbJobXAcceDistance;
  j.machineType = c.nSpecialPrinterType;
  j.printType = static_cast<int>(job.ptdPrintType);
  // Only pass modes 0 to 32 may index the two tables. For others both offsets keep their default
  // of zero.
  if (job.nPassMode >= 0 && job.nPassMode < kStepOffsetEntries) {
    j.stepOffsetPixels = c.fPassStepOffset[job.nPassMode];
    j.stepOffsetPulses = c.nPassStepOffset[job.nPassMode];
  }
  j.regional = job.bRegionalPrint != 0;
  j.realLeft = job.dwRealPrintLeft;
  j.realRight = job.dwRealPrintRight;
  j.widthLimitMM = nRepeatWidthMM;
  j.xPrintNum = job.nXPrintNum;
  j.xPrintSpaceMM = job.dbXPrintSpace;
  j.rightTile = bMultipleSeamless != 0 && m_pGarnock && m_pGarnock->HasRightTile() == 1;
  j.rightTilePixels = nMsepPixels;
  j.verSeamless = c.nSpecialPrinterType == kRotaryMachine && bConeExtra == 1;
  j.verSeamlessColumns = nConeExtraPixels;
  j.colourBlocks = wColorChannelNum;
  j.whiteBlocks = wSpotGroup1Num;
  j.varnishBlocks = static_cast<std::uint32_t>(std::max(nSpotGroup2Num, 0));
  j.kind11Blocks = wSpotGroup3Num;
  j.kind12Blocks = wSpotGroup4Num;
  j.kind13Blocks = wSpotGroup5Num;
  j.whitePresent = wWhiteChannelNum != 0;
  j.varnishPresent = nVarnishChannelNum != 0;
  j.whiteIndentation = c.bWhiteInkIndentationEnable != 0;
  // Only the address is stored: the rules read the member itself, so the plan must not be resized
  // or replaced while a rule runs.
  j.plan = &ppnLayerRoleFlags;
  j.totalPasses = nTotalPasses.load();
  j.passCounts = _POCGetPassCounts();
  j.passesConsumed = nProcessedPasses.load();
  return j;
}

// pnDivisorOverride works both ways: its value goes into the rule and comes back unchanged unless
// the rule replaces it with 2. A null pointer counts as 0.
void CCorvanePoc::POCCalculateHorCombin(std::uint32_t* pdwCombin, std::uint32_t* pdwPassDivisor,
                                        int* pnDivisorOverride) {
  const corvane::job::HorCombin r = corvane::job::CalculateHorCombin(
      POCGeometryJob(), pnDivisorOverride != nullptr ? *pnDivisorOverride : 0);
  Store(pdwCombin, r.combin);
  Store(pdwPassDivisor, r.passDivisor);
  Store(pnDivisorOverride, r.divisorOverride);
}

// dwPassDivisor is used here in place of the job's own P. Besides filling the out-arguments, the
// call updates two members with the steps of the first and last part, so it has an effect even
// when every pointer is null.
void CCorvanePoc::POCCalculatePrintDataLine(std::uint32_t dwPassDivisor, int* pnStepLines,
                                            int* pnFeatherLines, std::uint32_t* pdwPassLines,
                                            std::uint32_t* pdwNozzleRows, int* pnPartLines, int* pnPartStep,
                                            int* pnPartFeatherLines, std::uint32_t* pdwPartPassLines) {
  const corvane::job::PrintDataLines r =
      corvane::job::CalculatePrintDataLine(POCGeometryJob(), dwPassDivisor);
  Store(pnStepLines, r.stepLines);
  Store(pnFeatherLines, r.featherLines);
  Store(pdwPassLines, r.passLines);
  Store(pdwNozzleRows, r.nozzleRows);
  // A non-null part array must have room for four entries whatever the part count is. Entries past
  // the last part are written as zero.
  for (int k = 0; k < 4; ++k) {
    if (pnPartLines != nullptr) pnPartLines[k] = r.partLines[k];
    if (pnPartStep != nullptr) pnPartStep[k] = r.partStep[k];
    if (pnPartFeatherLines != nullptr) pnPartFeatherLines[k] = r.partFeatherLines[k];
    if (pdwPartPassLines != nullptr) pdwPartPassLines[k] = r.partPassLines[k];
  }
  // The templates, colour bar and decrypt arrangement read the steps of the first and last part. The
  // job start settles them before its threads, which then only find them equal.
  if (nPassStepRows != r.firstPartStep) nPassStepRows = r.firstPartStep;
  if (m_nLastPartStepRows != r.lastPartStep) m_nLastPartStepRows = r.lastPartStep;
}

void CCorvanePoc::POCCalculateSourceWidth(int nSourceBits, std::uint32_t* pdwWidth,
                                          std::uint32_t* pdwRowBytes) {
  GeometryJob j = POCGeometryJob();
  // The caller's depth replaces the one derived from the file, while the width still comes from
  // the job. A negative depth becomes 0 and gives rows of 0 bytes.
  j.sourceBits = static_cast<std::uint32_t>(std::max(nSourceBits, 0));
  const corvane::job::RowGeometry r = corvane::job::CalculateSourceWidth(j, PocUnits(*this));
  Store(pdwWidth, r.width);
  Store(pdwRowBytes, r.rowBytes);
}

// The width passes through unchanged to both pdwWidth and pdwWidth2; row bytes and pass size are
// derived from it. pnNozzleRows covers all head groups, pdwRowsPerHead a single head.
void CCorvanePoc::POCCalculatePartColorInfo(int nDotBits, std::uint32_t dwWidth, int* pnNozzleRows,
                                            std::uint32_t* pdwWidth, std::uint32_t* pdwRowBytes,
                                            std::uint32_t* pdwRowsPerHead, std::uint32_t* pdwPassSize,
                                            std::uint32_t* pdwWidth2) {
  const GeometryJob j = POCGeometryJob();
  const corvane::job::RowGeometry r = corvane::job::CalculatePartColorInfo(j, nDotBits, dwWidth);
  Store(pnNozzleRows, r.nozzleRows);
  Store(pdwWidth, r.width);
  Store(pdwRowBytes, r.rowBytes);
  Store(pdwRowsPerHead, j.rowsPerHead);
  Store(pdwPassSize, r.passSize);
  Store(pdwWidth2, r.width);
}

// *pdwWidth is read before it is overwritten, because it is the width kept when neither side bit
// of the colour bar is set. With a bar the new width starts from dwWidthWithoutBar, so a repeated
// call doesn't add the bar twice.
void CCorvanePoc::POCCalculateColorBarInfo(int nDotBits, std::uint32_t dwWidthWithoutBar,
                                           std::uint32_t dwMultiple, int nNozzleRows, std::uint32_t* pdwWidth,
                                           std::uint32_t* pdwRowBytes, std::uint32_t* pdwPassSize) {
  const corvane::job::RowGeometry r =
      corvane::job::CalculateColorBarInfo(POCGeometryJob(), nDotBits, dwWidthWithoutBar, dwMultiple,
                                          nNozzleRows, pdwWidth != nullptr ? *pdwWidth : dwWidthWithoutBar);
  Store(pdwWidth, r.width);
  Store(pdwRowBytes, r.rowBytes);
  Store(pdwPassSize, r.passSize);
}

// Redirects the pass data to a second buffer when one-bit dots have to be widened; otherwise the
// caller's pointers stay as they were. The result is 1 on each path, so only the pointers tell the
// cases apart. The new array passes to the caller and has to be released with delete[].
int CCorvanePoc::POCCalculateBitTransformationBuff(int nDotBits, std::uint32_t dwPassSize, std::uint32_t,
                                                   std::uint8_t** ppbyBitBuffer, std::uint8_t** ppbyData) {
  if (ppbyBitBuffer == nullptr || ppbyData == nullptr ||
      !corvane::job::NeedsBitBuffer(POCGeometryJob(), nDotBits))
    return 1;
  // nothrow turns a failed allocation into the null pointer tested below, the trailing parentheses
  // zero the array, and a size of 0 is raised to one byte.
  auto* buffer = new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(dwPassSize, 1)]();
  if (buffer == nullptr) {
    // The dots then stay one bit wide: the widening refuses a data pointer that is the pass itself.
    PocLog(LOG_LEVEL_ERROR, "no memory for the %u-byte dot widening buffer", dwPassSize);
    return 1;
  }
  *ppbyBitBuffer = buffer;
  *ppbyData = buffer;
  return 1;
}

void CCorvanePoc::POCCalculateSetpBase(int nBaseStep, double* pdbStepPulses) {
  Store(pdbStepPulses, corvane::job::CalculateSetpBase(POCGeometryJob(), nBaseStep, PocUnits(*this)));
}

// The four FCB values matter only on machines other than the rotary one: flash-tank mode 1 uses
// dwFCBEdgeBegin and dwFCBStartPos, mode 2 the two back-print values, and other modes none of
// them.
void CCorvanePoc::POCCalculatePrintEdge(std::uint32_t dwWidthPixels, std::uint32_t dwFCBEdgeBegin,
                                        std::uint32_t dwFCBStartPos, std::uint32_t dwFCBBackPrintEndPos,
                                        std::uint32_t dwFCBBackPrintEdgeBegin, double* pdbRunWidthMM,
                                        double* pdbStartMM, double* pdbEnd, std::uint32_t* pdwDataStart,
                                        std::uint32_t* pdwDataEnd) {
  const corvane::job::PrintEdge r =
      corvane::job::CalculatePrintEdge(POCGeometryJob(), dwWidthPixels, dwFCBEdgeBegin, dwFCBStartPos,
                                       dwFCBBackPrintEndPos, dwFCBBackPrintEdgeBegin, PocUnits(*this));
  Store(pdbRunWidthMM, r.runWidthMM);
  Store(pdbStartMM, r.startMM);
  Store(pdbEnd, r.end);
  Store(pdwDataStart, r.dataStart);
  Store(pdwDataEnd, r.dataEnd);
}

// Sets the state that POCUpdataStartLine() moves on. The read lines come back as 0, whole and per
// part, so a call in the middle of a job would restart the reading position. A null input array
// counts as four zeros.
void CCorvanePoc::POCCalculateStartLine(std::uint32_t dwPassLines, int nFeatherLines,
                                        std::uint32_t* pdwLeadIn, std::uint32_t* pdwReadLine,
                                        std::int64_t* pllPartLeadIn, const int* pnPartLines,
                                        const int* pnPartCount, std::uint32_t* pdwPartReadLine) {
  int lines[4] = {}, count[4] = {};
  for (int k = 0; k < 4; ++k) {
    if (pnPartLines != nullptr) lines[k] = pnPartLines[k];
    if (pnPartCount != nullptr) count[k] = pnPartCount[k];
  }
  const corvane::job::StartLine s =
      corvane::job::CalculateStartLine(dwPassLines, nFeatherLines, lines, count);
  Store(pdwLeadIn, s.leadIn);
  Store(pdwReadLine, s.readLine);
  for (int k = 0; k < 4; ++k) {
    if (pllPartLeadIn != nullptr) pllPartLeadIn[k] = s.partLeadIn[k];
    if (pdwPartReadLine != nullptr) pdwPartReadLine[k] = s.partReadLine[k];
  }
}

void CCorvanePoc::POCCalculateVerInterpolationNum(int nPassCount, int* pnInterpolation) {
  // The value is both input and result, since one case of the rule counts on from the previous
  // number.
  if (pnInterpolation == nullptr) return;
  *pnInterpolation =
      corvane::job::CalculateVerInterpolationNum(POCGeometryJob(), nPassCount, *pnInterpolation);
}

int CCorvanePoc::POCIsUpdataStartLineMode(int bWhiteOn, std::uint16_t wRepeatMode, int nLayerRuns,
                                          int nWhiteRepeat, int nVarnishRepeat, int nSubBlock, int nPlanIndex,
                                          int nStepIndex) {
  const corvane::job::StartLineMode m =
      corvane::job::IsUpdataStartLineMode(POCGeometryJob(), bWhiteOn, wRepeatMode, nLayerRuns, nWhiteRepeat,
                                          nVarnishRepeat, nSubBlock, nPlanIndex, nStepIndex);
  // exchange(true) returns the old flag, so a missing plan entry is logged once and not again for
  // each pass. POCClearNoPrintData() shares the flag, so whichever member meets the gap first
  // writes the message.
  if (m.planMissing && !m_bPlanIndexLogged.exchange(true))
    PocLog(LOG_LEVEL_ERROR, "layer plan index %d beyond the %zu steps of the white-ink mode: no plan entry",
           nPlanIndex + nStepIndex, ppnLayerRoleFlags.size());
  return m.mode;
}

void CCorvanePoc::POCUpdataStartLine(int nMode, int nStepLines, std::uint32_t* pdwReadLine,
                                     std::uint32_t* pdwLeadIn, std::int64_t* pllPartLeadIn,
                                     const int* pnPartStep, std::uint32_t* pdwPartReadLine) {
  // Each value is read through its pointer before it is changed, so a single null pointer makes
  // the call return with nothing changed.
  if (pdwReadLine == nullptr || pdwLeadIn == nullptr || pllPartLeadIn == nullptr || pnPartStep == nullptr ||
      pdwPartReadLine == nullptr)
    return;
  corvane::job::StartLine s;
  s.readLine = *pdwReadLine;
  s.leadIn = *pdwLeadIn;
  int step[4] = {};
  for (int k = 0; k < 4; ++k) {
    s.partLeadIn[k] = pllPartLeadIn[k];
    s.partReadLine[k] = pdwPartReadLine[k];
    step[k] = pnPartStep[k];
  }
  corvane::job::UpdataStartLine(POCGeometryJob(), nMode, nStepLines, step, s);
  *pdwReadLine = s.readLine;
  *pdwLeadIn = s.leadIn;
  for (int k = 0; k < 4; ++k) {
    pllPartLeadIn[k] = s.partLeadIn[k];
    pdwPartReadLine[k] = s.partReadLine[k];
  }
}

// The clearing comes before the retraction, which therefore works on data from which the unprinted
// inks are already gone.
void CCorvanePoc::POCClearNoPrintData(int nPlanPosition, std::uint8_t* pbyPass, std::uint32_t dwRowBytes,
                                      std::uint32_t dwRowsPerChannel, std::uint32_t dwWidth) {
  const GeometryJob j = POCGeometryJob();
  const corvane::job::InkMarks m =
      corvane::job::ClearNoPrintData(j, nPlanPosition, pbyPass, dwRowBytes, dwRowsPerChannel);
  if (m.planMissing && !m_bPlanIndexLogged.exchange(true))
    PocLog(LOG_LEVEL_ERROR, "layer plan position %d beyond the %zu steps of the white-ink mode: inks kept",
           nPlanPosition, ppnLayerRoleFlags.size());
  // The marks are only set or or-ed in, so an ink seen in one call stays marked when a later call
  // doesn't print it.
  if (m.colour) m_bPassColorInk.store(1);
  if (m.white) m_bPassWhiteInk.store(1);
  if (m.varnish) m_bPassVarnishInk.store(1);
  m_dwPassInkBits.fetch_or(m.bits);
  if (!j.whiteIndentation || pbyPass == nullptr) return;
  const std::uint64_t blocks = std::uint64_t{j.colourBlocks} + j.whiteBlocks + j.varnishBlocks +
                               j.kind11Blocks + j.kind12Blocks + j.kind13Blocks;
  const std::uint64_t indented =
      std::min<std::uint64_t>(std::uint64_t{j.whiteBlocks} + j.varnishBlocks, blocks);
  // One block holds all rows of one channel. The product needs 64 bits: 70000 bytes by 70000 rows
  // would already exceed 32.
  const std::uint64_t blockBytes = std::uint64_t{dwRowBytes} * dwRowsPerChannel;
  for (std::uint64_t b = blocks - indented; b < blocks; ++b)
    POCWhiteInkRetract(pbyPass + b * blockBytes, dwRowBytes, static_cast<int>(dwRowsPerChannel),
                       static_cast<int>(dwWidth));
}

// Fills the buffer that POCCalculateBitTransformationBuff() set up, and both decide by the same
// NeedsBitBuffer() test. pdwRowBytes tells the caller the row size to go on with: the source size
// without widening, the padded two-bit size after it.
void CCorvanePoc::POCDotTransformationProcess(int nDotBits, std::uint32_t dwPassSize, int nRowsPerChannel,
                                              std::uint32_t dwWidth, std::uint32_t dwSourceRowBytes,
                                              std::uint8_t* pbyBitBuffer, std::uint8_t* pbyPass,
                                              std::uint8_t* pbyData, std::uint32_t* pdwRowBytes,
                                              int nPassNumber) {
  const GeometryJob j = POCGeometryJob();
  // For other head types pdwRowBytes isn't written at all, so the caller must have set it
  // beforehand.
  if (!corvane::job::WidensDots(j.headType)) return;
  if (!corvane::job::NeedsBitBuffer(j, nDotBits)) {
    Store(pdwRowBytes, dwSourceRowBytes);
    return;
  }
  // Both buffers must hold every channel's rows at their width, and the two-bit rows need a buffer of
  // their own.
  const std::uint64_t rows = static_cast<std::uint64_t>(std::max(nChannelNum, 0)) *
                             static_cast<std::uint64_t>(std::max(nRowsPerChannel, 0));
  // The widened stride sets the space needed: the rows of all channels times this must fit into
  // dwPassSize, or the dots are left alone.
  const std::uint64_t twoBitRow = static_cast<std::uint64_t>(dataproc::TwoBitStride(dwWidth));
  if (pbyBitBuffer == nullptr || pbyPass == nullptr || pbyData == nullptr || pbyData == pbyPass ||
      rows * twoBitRow > dwPassSize) {
    PocLog(LOG_LEVEL_ERROR, "pass %d: dots not widened (%llu rows of %u pixels, %u-byte buffer)", nPassNumber,
           static_cast<unsigned long long>(rows), dwWidth, dwPassSize);
    return;
  }
  std::memset(pbyBitBuffer, 0, dwPassSize);
  _POCBitTransformationProcess(pbyPass, pbyData, nRowsPerChannel, static_cast<int>(dwWidth));
  // Rows are padded to 4 bytes: 1000 pixels take 250 bytes at two bits and become 252.
  const std::uint32_t rowBytes = corvane::job::PaddedRowBytes(dwWidth, 2);
  Store(pdwRowBytes, rowBytes);
  // Channel blocks follow one another in the widened data, so channel ch starts at ch times this
  // size.
  const std::uint64_t block =
      std::uint64_t{rowBytes} * static_cast<std::uint64_t>(std::max(nRowsPerChannel, 0));
  for (int ch = 0; ch < nChannelNum; ++ch) {
    char name[96];
    std::snprintf(name, sizeof name, "e:\\pemrix\\ReadPassData\\ReadPassData_%02d_%dcolor.bmp", nPassNumber,
                  ch);
    _POCTestSaveDib(name, pbyData + static_cast<std::uint64_t>(ch) * block, static_cast<int>(dwWidth),
                    nRowsPerChannel, 2, 0, 4);
  }
}
