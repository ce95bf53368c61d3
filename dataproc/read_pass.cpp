// Reading one pass: the print-file rows each nozzle of each channel prints, placed in X, mirrored and
// thinned, into the channel planes of the pass buffer; the pass-start lookup; the blank-margin checks
// and the white-ink edge retraction.
//
// The loop runs channel by channel (all rows of one channel, then the next). The rows of one channel
// lie close together in the file, so the reader's single mapped window moves rarely; the rows of one
// nozzle row across channels lie as far apart as the heads' Y offsets.
//
// Rows of the plain case are read straight into the plane; the others go through the line scratch.
// Every write is checked against the pass geometry: a pass whose rows, closed rows, channels, region
// or Y period do not fit is refused (0, logged), never written past. Every wrap-around uses a floor
// modulo. Mirroring checks once per call that the reader's tables are the standard ones and then
// works a word at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dataproc/bit_ops.h"
#include "dataproc/data_processing.h"
#include "dataproc/row_ops.h"
#include "dataproc/time_stamp.h"

namespace {

// Passed to POCSetLastError when a file row cannot be read. Refusals for rows outside the plane
// carry code 0 instead: they are logged and leave the last error as it was.
constexpr std::uint32_t kErrorLineRead = 10014;
constexpr int kTimeStampLines = 290;
constexpr int kSaveInkBlocks = 256;

// Sub-table sizes of the pass-order tables, in table order.
constexpr std::array<int, 11> kBandPasses12 = {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 16};
// Unlike the list above, this one has no sub-table for 9 passes, so a lookup for 9 in tables 3 and
// 4 keeps the value the caller passed in.
constexpr std::array<int, 10> kBandPasses34 = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16};

// Start of sub-table n within a table with the given sub-table sizes, -1 when there is none.
template <std::size_t N>
int SubTableStart(const std::array<int, N>& sizes, int n) {
  // The start is the sum of the sizes before n: for n = 4 the sub-tables 1, 2 and 3 come first, so
  // it begins at entry 6. The size lists must therefore match the order and lengths of the tables
  // they index.
  int start = 0;
  for (int s : sizes) {
    if (s == n) return start;
    start += s;
  }
  return -1;
}

// For these print types SourcePlane takes the channel number as the file plane, without mapping
// spot groups.
bool IsTestPlanePrint(int printType) {
  return printType == 1 || printType == 6 || printType == 12 || printType == 13 || printType == 14;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Pass start.

int CDataProcessing::POCReadDataYOffset(int* pnLine, int nPassIndex, int* pnRemainder) {
  if (pnLine == nullptr || pnRemainder == nullptr) return 0;
  const int b = nXPassCount;
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::int32_t* tables[4] = {c.nYReadDataOffset1x, c.nYReadDataOffset2x, c.nYReadDataOffset3x,
                                   c.nYReadDataOffset4x};
  // Entry `entry` of sub-table n of table b; the passed-in value when there is no such entry.
  auto lookup = [&](int table, int n, std::int64_t entry) -> std::int64_t {
    if (table < 1 || table > 4) return *pnLine;
    const int start = table <= 2 ? SubTableStart(kBandPasses12, n) : SubTableStart(kBandPasses34, n);
    if (start < 0 || entry < 0 || entry >= n) return *pnLine;
    return tables[table - 1][start + entry];
  };
  std::int64_t t;
  if (nHeadRowMode != 1) {
    t = lookup(b, nBandPassCount, nPassIndex);
  } else if (b < 2) {
    t = lookup(1, stTaskParam.nPassMode, nPassIndex);
  } else if (b == 2) {
    // Two X phases use every second entry: with 4 band passes, indexes 0 and 1 read entries 0 and
    // 2, while index 2 asks for entry 4, which is out of range and yields the passed-in value.
    t = lookup(2, nBandPassCount, 2 * static_cast<std::int64_t>(nPassIndex));
  } else {
    t = nPassIndex;
  }
  if (b < 1) {  // no X phases: the step is the value itself
    *pnRemainder = 0;
    *pnLine = static_cast<int>(t);
    return 1;
  }
  *pnRemainder = static_cast<int>(dataproc::FloorMod(t, b));
  *pnLine = static_cast<int>(dataproc::FloorDiv(t, b));
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Geometry.

dataproc::PassGeometry CDataProcessing::POCGetPassGeometry(std::uint32_t dwPixels,
                                                           std::uint32_t dwRowsPerPlane) const {
  // Sizes depend on the current job fields as well as on the two arguments, so a buffer sized from
  // one result fits a later read just as long as those fields are unchanged. Negative channel
  // counts become 0, which the geometry refuses for the read channels.
  dataproc::PassGeometryInput in;
  in.fileBytesPerLine = stPrnImageInfo.dwBytesPerLine;
  in.fileWidth = stPrnImageInfo.dwWidth;
  in.pixels = dwPixels;
  in.rowsPerPlane = dwRowsPerPlane;
  in.readChannels = static_cast<std::uint32_t>(std::max(ReadChannelCount(), 0));
  in.processChannels = static_cast<std::uint32_t>(std::max(nChannelNum, 0));
  in.slots = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  in.bitsPerDot = stPocPrintParam.stVersionManagerParam.wBitsPerDot;
  in.headsPerColor = wHeadsPerColor;
  in.nozzlesPerRow = stPocPrintParam.stVersionManagerParam.wNozzlesPerRow;
  in.colorBarSides = nColorBarSides;
  in.colorBarCellPixels = nColorBarWidthPixels;
  in.colorBarDistancePixels = nColorBarDistancePixels;
  in.msepPixels = bMultipleSeamless ? nMsepPixels : 0;
  in.coneExtraPixels = ConeMode() ? nConeExtraPixels : 0;
  in.timeStamp = bTimeStamp != 0;
  in.doubleHeadMerge = bDoubleHeadMerge != 0;
  return dataproc::ComputePassGeometry(in);
}

int CDataProcessing::ReadChannelCount() const {
  // This can differ from nChannelNum, the number of planes the processing stages walk, so the
  // geometry takes both counts and the pass buffer has room for the larger layout.
  if (stTaskParam.ptdPrintType == PRINT_TYPE_NORMAL && stPocPrintParam.wWhiteInkType == 5)
    return nChannelNumWhite5;
  return nChannelNum;
}

bool CDataProcessing::ConeMode() const {
  return stPocPrintParam.nSpecialPrinterType == kRotaryMachine && bConeExtra != 0;
}

// ---------------------------------------------------------------------------------------------------
// ReadOnePassData.

namespace {

// The head-row table R (32 entries: 4 head-row offsets, in steps) and the half-step parity table.
struct HeadRowTables {
  std::array<std::int64_t, 32> r{};
  std::array<int, 32> parity{};
};

}  // namespace

// Everything a channel's rows need, worked out once per call.
struct CDataProcessing::ReadContext {
  dataproc::PassGeometry g;
  std::uint8_t* line = nullptr;
  std::uint8_t* pass = nullptr;
  const std::uint32_t* channelOffset = nullptr;
  // The call covers rows firstRow up to but not including endRow; firstStep is the nozzle step
  // that belongs to firstRow. The two advance separately because a step can span several plane
  // rows.
  std::uint32_t firstRow = 0, firstStep = 0, endRow = 0, rowsPerPlane = 0, pixels = 0;
  // File line of step 0 before any channel or head offset is taken off.
  std::int64_t baseLine = 0;
  int subPass = 0;
  bool reverse = false;
  // The caller's flag: 1 at the start of the call, cleared by the first row that falls on an image
  // line. It tells of position, not content, so an image line without a dot clears it too.
  int* blank = nullptr;

  int bpp = 0;
  std::int64_t H = 0;       // header lines
  std::int64_t width = 0;   // header pixels
  std::int64_t planes = 0;  // header planes
  // yGap, period and readable are in file lines, xGapBits in bits. The period is the distance from
  // one copy's start to the next: 1000 tile lines and a gap of 50 give 1050.
  std::int64_t yGap = 0, xGapBits = 0, period = 0, readable = 0;
  std::int64_t interlace = 0;
  bool regional = false;
  std::int64_t top = 0, bottom = 0, left = 0, right = 0;
  std::int64_t yCopies = 0, xCopies = 0;
  std::int64_t overlapHalf = 0;  // |nYPrintSpace| / 2 for overlapping copies
  HeadRowTables rows;
  int channels = 0;
  int rowStep = 1;    // plane rows per step
  int mergeStep = 0;  // 0 outside merge mode, else the step k grows by
  std::int64_t closeRows = 0;
  bool filled = true;   // every row of every plane read so far was written
  bool direct = false;  // rows may be read straight into the plane
  bool oneCopy = false;
  std::uint32_t seamlessLines = 0;
  // Mirror.
  std::array<std::uint8_t, 256> mirror{};
  bool mirrorFast = false;
  // Ink saving.
  const std::uint8_t* saveInk = nullptr;
  // Repeat width.
  std::int64_t repeatBytes = 0, repeatBits = 0;
  // Last source line, for the copies count.
  std::int64_t lastL = 0;
  // Stays 0 when a failure has been logged but has no code for POCSetLastError.
  std::uint32_t error = 0;
  bool failed = false;
};

int CDataProcessing::SourcePlane(int j) const {
  const int colors = stPocPrintParam.wColorNumber;
  if (IsTestPlanePrint(stTaskParam.ptdPrintType)) return j;
  // The second set of heads prints the same planes again: with 4 colours, channel 5 reads plane 1.
  if (bDoubleHeadMerge && nHeadRowMode == 2) return j >= colors ? j - colors : j;
  if (j < colors) return j;
  // Channels of one spot group share one file plane. With 4 colours and groups of 2 and 1
  // channels, channels 4 and 5 read plane 4 and channel 6 reads plane 5. A channel behind all
  // groups keeps its own number, which FetchLine then tests against the planes in the header.
  const int groups[5] = {wSpotGroup1Num, nSpotGroup2Num, wSpotGroup3Num, wSpotGroup4Num, wSpotGroup5Num};
  int first = colors;
  for (int g = 0; g < 5; ++g) {
    if (j < first + groups[g]) return colors + g;
    first += std::max(groups[g], 0);
  }
  return j;
}

// Offset in steps that the sub-pass adds for channel j.
static std::int64_t SubPassOffset(const CDataProcessing& dp, const HeadRowTables& t, int subPass, int j) {
  // Sub-pass 0 is a whole-plane read and has no head-row offset. The result is in steps;
  // ReadChannel multiplies it by the interlace to get lines.
  if (subPass < 1 || subPass > 4) return 0;
  const __POC_PRINT_PARAM& c = dp.stPocPrintParam;
  const bool slots32 = c.stVersionManagerParam.dwChannelCount == 32;
  const bool white32 = slots32 && c.bWhiteInkCtrlShowEnable;
  const bool quad32 = slots32 && dp.nHeadRowMode == 2 && dp.wHeadsPerColor == 4 && !dp.bWhiteInkJob;
  const std::int32_t* order = dp.pChannelOrder.get();
  const int slots = static_cast<int>(std::min<std::uint32_t>(c.stVersionManagerParam.dwChannelCount, 32));
  // The plain case: sub-pass n uses entry n - 1. The two 32-slot layouts below differ from it in
  // sub-passes 1 and 2.
  if (subPass >= 3 || (!white32 && !quad32)) return t.r[static_cast<std::size_t>(subPass - 1)];
  if (white32) {
    const bool colour = j < c.wColorNumber;
    const int probe = subPass == 1 ? 0 : 8;
    // A channel 8 in the probed slot means colour and the other channels have changed head rows.
    // Example for sub-pass 2: normally colour takes entry 1 and the rest entry 3; with channel 8
    // in slot 8, colour takes entry 3 and the rest entry 1.
    const bool swapped = order != nullptr && probe < slots && order[probe] == 8;
    const std::size_t mine = subPass == 1 ? 0 : 1, other = subPass == 1 ? 2 : 3;
    return t.r[(colour != swapped) ? mine : other];
  }
  // Quad heads: the channel's position in the slot order picks the head row.
  int i = -1;
  for (int s = 0; order != nullptr && s < slots; ++s)
    if (order[s] == j) {
      i = s;
      break;
    }
  // Sub-pass 1 serves slots 0 to 15 and sub-pass 2 slots 16 to 31, with one entry for each 8
  // slots: slot 10 takes entry 1, slot 26 entry 3. A channel whose first slot lies outside the
  // sub-pass's range gets offset 0.
  if (subPass == 1) return i >= 0 && i < 8 ? t.r[0] : (i >= 8 && i < 16 ? t.r[1] : 0);
  return i >= 16 && i < 24 ? t.r[2] : (i >= 24 && i < 32 ? t.r[3] : 0);
}

bool CDataProcessing::PrepareRead(ReadContext& x) {
  // Runs once the geometry is valid and before the pass buffer is touched, so a false return
  // leaves the caller's planes as they were. What it derives holds for every channel of the call.
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& v = c.stVersionManagerParam;
  x.bpp = static_cast<int>(x.g.bitsPerPixel);
  x.H = stPrnImageInfo.dwHeight;
  x.width = stPrnImageInfo.dwWidth;
  x.planes = stPrnImageInfo.dwColorNum;
  x.interlace = nYInterlaceCount;
  x.yGap = static_cast<std::int64_t>(POCYMMtoPixel(stTaskParam.dbYPrintSpace));
  x.xGapBits = static_cast<std::int64_t>(POCXMMtoPixel(stTaskParam.dbXPrintSpace)) * x.bpp;
  x.period = static_cast<std::int64_t>(nTileLines) + x.yGap;
  x.regional = stTaskParam.bRegionalPrint != 0;
  // The signed casts let a negative region edge show up as negative, so the region test below can
  // refuse it instead of seeing a huge line number.
  x.top = static_cast<std::int32_t>(stTaskParam.dwRealPrintTop);
  x.bottom = static_cast<std::int32_t>(stTaskParam.dwRealPrintBottom);
  x.left = static_cast<std::int32_t>(stTaskParam.dwRealPrintLeft);
  x.right = static_cast<std::int32_t>(stTaskParam.dwRealPrintRight);
  if (!x.regional) x.top = 0;
  x.yCopies = stTaskParam.nYPrintNum;
  x.xCopies = stTaskParam.nXPrintNum;
  x.readable = x.H - stTaskParam.nYPrintSpace + x.top;
  if (bMultipleSeamless && m_pGarnock->HasDownTile()) x.readable += nMsepLines;
  // Half of a negative spacing is cut from the head of the copy and half from its tail: a spacing
  // of -20 gives 10 lines, which FetchLine skips at the top and leaves blank at the bottom.
  x.overlapHalf = stTaskParam.nYPrintSpace < 0 ? -static_cast<std::int64_t>(stTaskParam.nYPrintSpace) / 2 : 0;
  // The period is the divisor of the copy arithmetic in ReadChannel, so zero must be refused here.
  if (x.period <= 0) {
    dataproc::Log(m_pLogger, "ReadOnePassData: no Y period (%lld lines)", static_cast<long long>(x.period));
    return false;
  }
  if (x.regional) {
    // The region must lie inside the image; a copy of it ends at its bottom line.
    if (x.top < 0 || x.left < 0 || x.right <= x.left || x.bottom <= x.top || x.right > x.width ||
        x.bottom > x.H) {
      dataproc::Log(m_pLogger, "ReadOnePassData: region %lld,%lld-%lld,%lld outside the image",
                    static_cast<long long>(x.left), static_cast<long long>(x.top),
                    static_cast<long long>(x.right), static_cast<long long>(x.bottom));
      return false;
    }
    x.readable = std::min(x.readable, x.bottom);
  }
  x.channels = ReadChannelCount();

  // Head-row offsets for the sub-pass reads.
  if (bDoubleHeadMerge) {
    const int t = v.wHeadType;
    if (t == 259 || t == 257 || t == 260 || t == 513 || t == 514) {
      for (int i = 0; i < 32; ++i) x.rows.r[static_cast<std::size_t>(i)] = nMergeOffset[i];
    } else if (stTaskParam.ptdPrintType == 0 || stTaskParam.ptdPrintType == 10) {
      x.rows.r[0] = nMergeOffset[0];
      x.rows.r[3] = nMergeOffset[2];
    }
  } else if (nHeadRowMode == 1 || nHeadRowMode == 2 || nHeadRowMode == 4) {
    std::int64_t m = std::min(0, c.nHeadsYDistance1);
    if (c.bWhiteInkCtrlShowEnable && v.dwChannelCount == 32)
      m = std::min<std::int64_t>({m, c.nHeadsYDistance2, c.nHeadsYDistance3});
    x.rows.r[1] = c.nHeadsYDistance1 - m;
    x.rows.r[2] = c.nHeadsYDistance2 - m;
    x.rows.r[3] = c.nHeadsYDistance3 - m;
    if (wNozzleDPI == 180)
      for (int i = 1; i < 4; ++i) x.rows.r[static_cast<std::size_t>(i)] /= 2;
  }
  if (x.reverse) {
    // Printing backwards turns the head rows round: offsets 0, 10, 30 and 40 become 40, 30, 10 and
    // 0. This has to follow all the assignments above, since it needs the largest entry.
    const std::int64_t largest = *std::max_element(x.rows.r.begin(), x.rows.r.end());
    for (auto& e : x.rows.r) e = largest - e;
  }
  if (bHalfStepParity && pChannelOrder) {
    // The bound keeps the walk within the slot order as well as within the 32-entry table.
    // Channels in even slots get the half step, apart from channels 8 to 13; a channel named by
    // several slots keeps the result of the last one.
    const int n = std::min<int>({c.wUsableHeadNumber, 32, static_cast<int>(v.dwChannelCount)});
    for (int i = 0; i < n; ++i) {
      const int k = pChannelOrder[static_cast<std::size_t>(i)];
      if (k < 0 || k >= 32) continue;
      x.rows.parity[static_cast<std::size_t>(k)] = (i % 2 == 0 && (k < 8 || k > 13)) ? 1 : 0;
    }
  }

  // Plane rows per step and the merge step.
  const int groups = c.wHeadGroupNums, resY = v.wResolutionY, type = v.wHeadType;
  if (bDoubleHeadMerge) {
    if (type == 259 && groups == 3 && resY == 180)
      x.mergeStep = 3;
    else if ((type == 259 && ((groups == 4 && resY == 180) || (groups == 8 && resY == 360))) ||
             (type == 257 && wHeadsPerColor == 8 && resY == 360))
      x.mergeStep = 4;
    else if (type == 257 && wHeadsPerColor == 6 && resY == 360)
      x.mergeStep = 3;
    else
      x.mergeStep = 2;
    // Merged heads share a plane by taking turns: with a step of 4 the first one fills rows 0, 4,
    // 8 and so on, the second rows 1, 5, 9. The plane row and the nozzle step must grow by the
    // same amount for this to fit together.
    x.rowStep = x.mergeStep;
  } else if (x.subPass != 0 && (nHeadRowMode == 1 || nHeadRowMode == 2)) {
    // Each sub-pass fills every second row, and the other sub-pass fills the rows between. In the
    // next branch four sub-passes share the plane the same way.
    x.rowStep = 2;
  } else if (x.subPass != 0 && nHeadRowMode == 4) {
    x.rowStep = 4;
  }
  // Rows before this one belong to closed nozzles. ReadChannel neither clears nor writes them,
  // which is why a pass with closed rows at the start is not reported as completely filled.
  x.closeRows = static_cast<std::int64_t>(wCloseNozzleStart) * wHeadsPerColor;

  // X placement.
  x.oneCopy = !x.regional && x.xCopies <= 1 && nRepeatWidthMM == 0;
  // The byte limit rounds up and the bit limit drops part pixels. 100 mm at 300 dpi is 1181.1
  // pixels; at 2 bits that is 296 bytes, or 1181 × 2 = 2362 bits. PlaceRow uses one or the other,
  // depending on the image mode.
  if (nRepeatWidthMM != 0) {
    const double px = nRepeatWidthMM / 25.4 * stPrnImageInfo.dwXDpi;
    x.repeatBytes = static_cast<std::int64_t>((px * x.bpp + 7) / 8);
    x.repeatBits = static_cast<std::int64_t>(px * 10) / 10 * x.bpp;
  }
  x.seamlessLines = bSeamlessEclosion ? m_pGarnock->GetSeamlessEclosionLine() : 0;
  const bool dotConversion = c.nWhiteInkDotConversionMode != 0 && x.bpp == 2;
  // A direct read skips the scratch line, so each feature that edits that line or shifts the image
  // in it has to rule it out. A new step of that kind in FetchLine needs a condition here too. The
  // size test keeps the file row from running into the next plane row.
  x.direct = x.oneCopy && !bMultipleSeamless && !ConeMode() && !bTimeStamp && !bSeamlessEclosion &&
             !dotConversion && x.overlapHalf == 0 && x.g.fileLineBytes <= x.g.lineBytes;

  if (bHorMirror) {
    x.mirrorFast = true;
    // Mirroring by words gives the standard bit order, so a single differing entry among the 256
    // sends all rows through the table instead.
    for (int b = 0; b < 256; ++b) {
      const auto value = static_cast<std::uint8_t>(b);
      x.mirror[static_cast<std::size_t>(b)] =
          x.bpp == 1 ? m_pGarnock->GetMirrorTable1Bit(value) : m_pGarnock->GetMirrorTable2Bit(value);
      x.mirrorFast =
          x.mirrorFast && x.mirror[static_cast<std::size_t>(b)] == dataproc::MirrorByte(value, x.bpp);
    }
  }
  if (stTaskParam.bSaveInk && m_pGarnock->IsSaveInkPatternLoaded())
    x.saveInk = m_pGarnock->GetSaveInkPattern();
  return true;
}

// The save-ink level of channel j (100 keeps every dot).
int CDataProcessing::SaveInkLevel(int j) const {
  // In a white-ink job, white channels share level 8 and varnish channels level 9. With 4 colours,
  // 2 white and 1 varnish channel, channels 4 and 5 use level 8 and channel 6 uses level 9; the
  // colours use their own numbers.
  const int colors = stPocPrintParam.wColorNumber;
  if (bWhiteInkJob) {
    if (j >= colors && j < colors + wWhiteChannelNum) return stTaskParam.nSaveInkIndex[8];
    const int varnishStart = colors + wWhiteChannelNum;
    if (!bJobWhiteAutoFill && nVarnishChannelNum != 0 && j >= varnishStart &&
        j < varnishStart + nVarnishChannelNum)
      return stTaskParam.nSaveInkIndex[9];
  }
  // The job block keeps ten levels; a channel beyond them is not thinned.
  return j >= 0 && j < 10 ? stTaskParam.nSaveInkIndex[j] : 100;
}

// Fetches the file line for the row into the scratch line (or straight into dst). Returns 1 with
// data, 0 for a blank row, -1 for a failed read.
int CDataProcessing::FetchLine(ReadContext& x, std::int64_t line, int plane, std::uint8_t* dst, bool* inDst) {
  *inDst = false;
  const auto fileBytes = static_cast<std::size_t>(x.g.fileLineBytes);
  std::uint8_t* buf = x.line;
  if (plane >= x.planes) {
    // The first plane behind those in the file is made solid when white is filled automatically;
    // later ones are blank. This returns before the masks, stamp and dot conversion, so none of
    // them changes the solid row.
    if (bJobWhiteAutoFill && plane == x.planes) {
      std::memset(buf, 0xFF, fileBytes);
      return 1;
    }
    return 0;
  }
  if (x.overlapHalf > 0) {
    if (line >= x.H - x.overlapHalf) return 0;
    line += x.overlapHalf;
  }
  if (bMultipleSeamless) {
    const std::int64_t down = m_pGarnock->HasDownTile() ? nMsepLines : 0;
    if (line >= x.H + down) return 0;
    // With a right tile the image starts behind the neighbour's band. The edge cut and the down
    // mask further on get the start of the buffer, band included, not this position.
    std::uint8_t* at = buf;
    if (m_pGarnock->HasRightTile()) {
      if (m_pGarnock->CopyMsepLine(static_cast<int>(line), buf, plane) == 0) return -1;
      at = buf + x.g.msepBytes;
    }
    int ok;
    if (down != 0 && line < nMsepLines)
      ok = m_pGarnock->MergeMsepLine(static_cast<int>(line), at, plane);
    else
      ok = m_pGarnock->ReadColorRow(static_cast<int>(line - down), at, plane);
    if (ok == 0) return -1;
    if (m_pGarnock->HasRightFile() == 2)
      m_pGarnock->CutRightEdge(static_cast<std::uint32_t>(line), buf, plane);
    if (m_pGarnock->HasDownFile() == 2 && line >= x.H + down - nMsepLines)
      m_pGarnock->ApplyDownMask(static_cast<std::uint32_t>(line), buf, plane);
  } else if (ConeMode()) {
    if (line >= x.H) return 0;
    // Half of the extra columns lie before the image and half behind it. The mask therefore runs
    // over the file bytes plus all the extra ones.
    if (m_pGarnock->ReadColorRow(static_cast<int>(line), buf + x.g.coneExtraBytes / 2, plane) == 0) return -1;
    m_pGarnock->ApplyVerSeamlessMask(static_cast<std::uint32_t>(line), buf,
                                     static_cast<std::uint32_t>(fileBytes + x.g.coneExtraBytes));
  } else {
    if (line >= x.H) return 0;
    if (stPocPrintParam.nSpecialPrinterType == kDoubleStationMachine && bHorMirror) line = x.H - line - 1;
    if (x.direct) {
      // The row was not cleared beforehand, so the bytes between the file row and the word-rounded
      // end of the plane row must be zeroed here, or dots of an earlier pass would stay in them.
      if (m_pGarnock->ReadColorRow(static_cast<int>(line), dst, plane) == 0) return -1;
      std::memset(dst + fileBytes, 0, static_cast<std::size_t>(x.g.lineBytes) - fileBytes);
      *inDst = true;
      return 1;
    }
    if (m_pGarnock->ReadColorRow(static_cast<int>(line), buf, plane) == 0) return -1;
  }
  if (bTimeStamp) {
    // Lines past the stamp get zeros there, not the last stamp row.
    if (line < kTimeStampLines && pTimeStampBits)
      std::memcpy(buf + fileBytes, pTimeStampBits.get() + line * dataproc::kGlyphRowBytes,
                  dataproc::kGlyphRowBytes);
    else
      std::memset(buf + fileBytes, 0, dataproc::kGlyphRowBytes);
  }
  // The first lines of the image are blended here; ReadChannel supplies the matching lines behind
  // the image end through CopyLineA.
  if (bSeamlessEclosion && line < static_cast<std::int64_t>(x.seamlessLines))
    m_pGarnock->CopyLineB(static_cast<int>(line), buf, plane);
  const int mode = stPocPrintParam.nWhiteInkDotConversionMode;
  if (mode != 0 && x.bpp == 2 && plane == stPocPrintParam.wColorNumber) {
    // Every printed dot of the first plane after the colours gets one size, and empty pixels stay
    // empty. A mode outside 1 to 3 acts as 1. Example for mode 2: the byte 11 00 01 00 becomes 10
    // 00 10 00.
    const unsigned value = (mode >= 1 && mode <= 3) ? static_cast<unsigned>(mode) : 1u;
    for (std::size_t i = 0; i < fileBytes; ++i) {
      unsigned b = buf[i], out = 0;
      for (int p = 0; p < 4; ++p) {
        const unsigned px = (b >> (6 - 2 * p)) & 3u;
        out |= (px != 0 ? value : 0u) << (6 - 2 * p);
      }
      buf[i] = static_cast<std::uint8_t>(out);
    }
  }
  return 1;
}

// X placement of the scratch line into the (cleared) row dst.
bool CDataProcessing::PlaceRow(ReadContext& x, std::uint8_t* dst) {
  // Expects dst to be cleared unless there is exactly one copy, because the other branches write
  // just the image parts and may stop before the end of the row.
  const std::uint8_t* src = x.line;
  const auto rowBytes = static_cast<std::int64_t>(x.g.lineBytes);
  const std::int64_t rowBits = rowBytes * 8;
  const bool byBytes = stPocPrintParam.nMultipleImagesMode == 1;
  if (x.regional) {
    if (byBytes) {
      // Byte mode rounds both the start and the width down to whole bytes: a left edge of 5 pixels
      // at 2 bits is bit 10, so copying starts at byte 1. The bit branch below keeps the exact
      // pixel.
      const std::int64_t from = x.left * x.bpp / 8;
      const std::int64_t n = std::min((x.right - x.left) * x.bpp / 8, rowBytes);
      std::memcpy(dst, src + from, static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
      return true;
    }
    const std::int64_t n = std::min((x.right - x.left) * x.bpp, rowBits);
    return dataproc::FillBits(dst, 0, n, src, x.left * x.bpp);
  }
  if (x.oneCopy) {
    // Copies the whole row with its padding, which is why ReadChannel can skip clearing dst. In
    // cone mode the scratch line is wiped afterwards so that nothing of this row is left around
    // the next one.
    std::memcpy(dst, src, static_cast<std::size_t>(rowBytes));
    if (ConeMode()) std::memset(x.line, 0, static_cast<std::size_t>(x.g.lineScratchBytes));
    return true;
  }
  const std::int64_t imageBits = x.width * x.bpp;
  if (byBytes) {
    const std::int64_t imageBytes = (imageBits + 7) / 8;
    const std::int64_t gapBytes = (x.xGapBits + 7) / 8;
    const std::int64_t limit = nRepeatWidthMM != 0 ? std::min(x.repeatBytes, rowBytes) : rowBytes;
    std::int64_t at = 0;
    // With a repeat width set, copies go on until the limit whatever the copy count says. An image
    // of 10 bytes with a gap of 2 and a limit of 30 lands at bytes 0, 12 and 24, and the last copy
    // is cut to 6 bytes.
    for (std::int64_t copy = 0; at < limit && (nRepeatWidthMM != 0 || copy < x.xCopies); ++copy) {
      if (copy > 0) at += gapBytes;  // the row is already clear
      if (at >= limit) break;
      const std::int64_t n = std::min(imageBytes, limit - at);
      std::memcpy(dst + at, src, static_cast<std::size_t>(n));
      at += n;
    }
    return true;
  }
  const std::int64_t limit = nRepeatWidthMM != 0 ? std::min(x.repeatBits, rowBits) : rowBits;
  std::int64_t at = 0;
  // The same walk at bit positions, so copies need not start on a byte: 6 image bits and a 4-bit
  // gap start copies at bits 0, 10 and 20. Both the gap and the image are clipped to the limit
  // before they are written; a refused write ends the pass with kErrorBitPlacement.
  for (std::int64_t copy = 0; at < limit && (nRepeatWidthMM != 0 || copy < x.xCopies); ++copy) {
    if (copy > 0) {
      const std::int64_t gap = std::min(x.xGapBits, limit - at);
      if (!dataproc::ClearBits(dst, at, gap)) return false;
      at += gap;
    }
    if (at >= limit) break;
    const std::int64_t n = std::min(imageBits, limit - at);
    if (!dataproc::FillBits(dst, at, n, src, 0)) return false;
    at += n;
  }
  return true;
}

void CDataProcessing::FinishRow(ReadContext& x, int j, std::int64_t sourceLine, std::uint8_t* dst) {
  const auto rowBytes = static_cast<std::size_t>(x.g.lineBytes);
  if (bHorMirror) {
    dataproc::MirrorRowInPlace(dst, rowBytes, x.mirror.data(), x.bpp, x.mirrorFast);
    // Mirroring the whole row brings the padding to the front, and the shift takes it out again.
    // 1000 pixels at 1 bit fill 128 bytes, or 1024 bits, so the row moves left by 24 bits.
    const std::uint64_t usedBits = static_cast<std::uint64_t>(x.g.lineBytes) * 8;
    const std::uint64_t pixelBits = static_cast<std::uint64_t>(x.pixels) * static_cast<std::uint64_t>(x.bpp);
    if (pixelBits < usedBits) dataproc::ShiftLeftBitsInPlace(dst, rowBytes, usedBits - pixelBits);
  }
  if (x.saveInk != nullptr) {
    const int level = SaveInkLevel(j);
    // q is the percentage of thinning, and level 100 skips the step. Thinning follows the
    // mirroring, so the pattern lies fixed on the printed row and is not mirrored with the image.
    const int q = std::clamp(100 - level, 0, 100);
    if (q > 0) {
      const std::size_t rowPattern = x.bpp == 1 ? 32 : 64;
      // Maps 0 to 100 percent onto the pattern blocks: 50 percent picks block 127, 100 percent
      // block 255. A block is 256 rows of 32 bytes at 1 bit or 64 bytes at 2 bits, hence 8192 ×
      // bits per pixel. The row comes from the source line modulo 256.
      const std::size_t block = static_cast<std::size_t>(q * 255 / 100) % kSaveInkBlocks;
      const std::uint8_t* pattern =
          x.saveInk + block * 8192 * static_cast<std::size_t>(x.bpp) +
          static_cast<std::size_t>(dataproc::FloorMod(sourceLine, 256)) * rowPattern;
      dataproc::AndRepeating(dst, rowBytes, pattern, rowPattern);
    }
  }
}

// Reads every row of channel j.
void CDataProcessing::ReadChannel(ReadContext& x, int j, std::uint8_t** pos, std::uint8_t** start,
                                  bool lastChannel) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const auto lb = static_cast<std::size_t>(x.g.lineBytes);
  std::uint8_t* plane = x.pass + static_cast<std::size_t>(j) * x.g.planeBytes;
  start[j] = plane;
  const int plane_ = SourcePlane(j);

  // First row and the rows cleared before it.
  std::int64_t firstDst = x.closeRows;
  // Rows before firstDst have no nozzle in this call. The first sub-pass clears them for all;
  // later ones must not, or they would wipe rows already read. With firstRow 3 in a two-row mode
  // and no closed rows, sub-pass 1 clears 6 rows and starts at row 6, and sub-pass 2 starts at row
  // 7. In the four-row mode, sub-pass 3 starts at 4 × 3 + 2 = 14.
  std::int64_t clear = 0;
  const std::int64_t fr = x.firstRow;
  if (x.subPass == 0 || x.mergeStep != 0) {
    clear = fr;
    firstDst += fr;
  } else if (nHeadRowMode == 1 || nHeadRowMode == 2) {
    if (x.subPass == 1) {
      clear = 2 * fr;
      firstDst += 2 * fr;
    } else {
      firstDst += 2 * fr + 1;
    }
  } else if (nHeadRowMode == 4) {
    if (x.subPass == 1) {
      clear = 4 * fr;
      firstDst += 4 * fr;
    } else {
      firstDst += 4 * fr + (x.subPass - 1);
    }
  } else {
    clear = fr;
    firstDst += fr;
  }
  const std::int64_t rpp = x.rowsPerPlane;
  // Must precede the memset below, which relies on closed and cleared rows together fitting the
  // plane.
  if (x.closeRows + clear > rpp) {
    Fail(x, 0, "ReadOnePassData: cleared rows outside the plane");
    return;
  }
  std::memset(plane + static_cast<std::size_t>(x.closeRows) * lb, 0, static_cast<std::size_t>(clear) * lb);
  // The rows below write one after the other from the cleared ones on, every row whole.
  if (x.closeRows != 0 || firstDst != clear || x.rowStep != 1 || x.mergeStep != 0 ||
      std::int64_t{x.firstRow} > std::int64_t{x.endRow} ||
      firstDst + (x.endRow - x.firstRow) < x.rowsPerPlane)
    x.filled = false;

  std::int64_t dstRow = firstDst;
  // Clamped to the plane's row count, so the pointer goes no further than one past the last row,
  // even after a step that skips rows.
  pos[j] = plane + static_cast<std::size_t>(std::min(dstRow, rpp)) * lb;
  // Outside merge mode the offset is the same for all rows of the channel and is worked out once.
  // In merge mode it changes with the head and is looked up per row, so it is left at 0 here.
  const std::int64_t fixedOffset = x.mergeStep == 0 ? static_cast<std::int64_t>(x.channelOffset[j]) +
                                                          SubPassOffset(*this, x.rows, x.subPass, j)
                                                    : 0;
  // Half an interlace step, in lines, for channels marked in the parity table; channels from 32 on
  // get none.
  const std::int64_t parityLines =
      x.rows.parity[static_cast<std::size_t>(j & 31)] && j < 32 ? x.interlace / 2 : 0;
  const std::int64_t stepLimit = static_cast<std::int64_t>(x.firstStep) + x.endRow - x.firstRow;
  std::int64_t k = x.firstStep, kSub = 0;
  const bool indent = c.bWhiteInkIndentationEnable && j >= c.wColorNumber;

  for (std::uint32_t r = x.firstRow; r < x.endRow; ++r) {
    // Tested for every row, since the row step and the merge restarts make the end row hard to
    // foresee from the arguments. Rows written before the failure stay in the plane.
    if (dstRow < 0 || dstRow >= rpp) {
      Fail(x, 0, "ReadOnePassData: a row falls outside the plane");
      return;
    }
    std::uint8_t* dst = plane + static_cast<std::size_t>(dstRow) * lb;
    std::int64_t offLines;
    if (x.mergeStep == 0) {
      offLines = fixedOffset * x.interlace + parityLines;
    } else {
      // The table holds one entry per head of each channel, and kSub counts the heads. The merged
      // offset is doubled to get lines.
      offLines = 2 * MergeOffset(x.channelOffset[static_cast<std::size_t>(wHeadsPerColor) * j + kSub], kSub);
    }
    const std::int64_t p = k * x.interlace + x.baseLine;
    const std::int64_t L = p - offLines;
    if (lastChannel && r + 1 == x.endRow) x.lastL = L;

    int got = 0;
    bool inDst = false;
    std::int64_t line = 0;
    if (p >= offLines) {
      std::int64_t inCopy;
      bool outside;
      if (x.regional) {
        // L counts through all copies. With top 100 and a period of 1050, L = 1060 lies in copy 1,
        // 10 lines below its top, so inCopy is 110.
        outside = L < 0 || dataproc::FloorDiv(L, x.period) >= x.yCopies;
        inCopy = x.top + dataproc::FloorMod(L, x.period);
      } else {
        inCopy = dataproc::FloorMod(L, x.period);
        // The second test matters when the period is shorter than the tile: the last copy still
        // has lines after the final period ends. With 1000 tile lines, a period of 980 and 2
        // copies, L = 1970 is 990 lines into the last copy and still counts as inside.
        outside =
            dataproc::FloorDiv(L, x.period) >= x.yCopies && L - (x.yCopies - 1) * x.period >= nTileLines;
      }
      if (!outside && inCopy < x.readable) {
        *x.blank = 0;
        line = inCopy;
        if (x.reverse || wYMirror) line = x.regional ? x.bottom + x.top - line - 1 : x.H - line - 1;
        got = FetchLine(x, line, plane_, dst, &inDst);
        if (got < 0) {
          Fail(x, kErrorLineRead, nullptr);
          return;
        }
      } else if (bSeamlessEclosion && inCopy >= x.H &&
                 inCopy - x.H < static_cast<std::int64_t>(x.seamlessLines)) {
        *x.blank = 0;
        line = inCopy;
        got = m_pGarnock->CopyLineA(static_cast<int>(inCopy - x.H), x.line, plane_) != 0 ? 1 : 0;
      }
    }
    if (got > 0 && indent) {
      const std::int64_t first = x.regional ? x.top : 0, last = x.regional ? x.bottom : x.H;
      if (line - first < c.wWhiteInkBottomIndentation || last - line <= c.wWhiteInkTopIndentation) got = 0;
    }
    // Blank rows are written as zeros rather than skipped, because the plane may still hold an
    // earlier pass.
    if (got == 0) {
      std::memset(dst, 0, lb);
    } else {
      if (!inDst) {
        if (!x.oneCopy) std::memset(dst, 0, lb);
        if (!PlaceRow(x, dst)) {
          Fail(x, kErrorBitPlacement, nullptr);
          return;
        }
      }
      // Gets L rather than the line within the copy, so the ink-saving pattern runs on across
      // copies instead of restarting with each one.
      FinishRow(x, j, L, dst);
    }

    dstRow += x.rowStep;
    if (x.mergeStep == 0) {
      ++k;
    } else {
      k += x.mergeStep;
      // One head is done, so the next starts one step and one plane row later. With steps 0 to 7
      // and a merge step of 2, the first round fills rows 0, 2, 4 and 6 and the second rows 1, 3,
      // 5 and 7.
      if (k >= stepLimit) {
        ++kSub;
        k = static_cast<std::int64_t>(x.firstStep) + kSub;
        dstRow = kSub + x.closeRows + x.firstRow;
      }
    }
    pos[j] = plane + static_cast<std::size_t>(std::min(dstRow, rpp)) * lb;
  }
}

std::int64_t CDataProcessing::MergeOffset(std::int64_t v, std::int64_t kSub) const {
  // The division rounds the offset down to a multiple of the merge step, with the head number
  // deciding when it moves up. In the first case, v = 5 and kSub = 1 give 11 / 4 = 2, times 2 = 4.
  // In the 8-head case, v = 5 and kSub = 3 give 23 / 8 = 2, times 4 = 8. Other head setups use the
  // table value unchanged.
  const int type = stPocPrintParam.stVersionManagerParam.wHeadType;
  const int groups = stPocPrintParam.wHeadGroupNums,
            resY = stPocPrintParam.stVersionManagerParam.wResolutionY;
  if (type == 259 && groups == 4 && resY == 180) return (kSub + 2 * v) / 4 * 2;
  if ((type == 259 && groups == 8 && resY == 360) || (type == 257 && wHeadsPerColor == 8 && resY == 360))
    return (kSub + 4 * v) / 8 * 4;
  if (type == 257 && wHeadsPerColor == 6 && resY == 360) return (kSub + 3 * v) / 6 * 3;
  return v;
}

void CDataProcessing::Fail(ReadContext& x, std::uint32_t code, const char* why) {
  // Just records the failure; the caller has to return at once, and ReadOnePassData then stops the
  // channel loop and sets the last error.
  x.failed = true;
  x.error = code;
  if (why != nullptr) dataproc::Log(m_pLogger, "%s", why);
}

// Returns 1 when the pass was read, including a blank one, and 0 when it was refused or a row
// failed. The checks, the geometry and PrepareRead come before the first buffer write. After a
// failure partway through, planes may be partly written and the blank flag may already be 0, so
// the buffer should be used just after a 1.
int CDataProcessing::ReadOnePassData(std::uint8_t* pbyLine, std::uint8_t** ppbyChannelPos,
                                     std::uint8_t** ppbyChannelStart, std::uint32_t dwFirstRow,
                                     std::uint32_t dwFirstStep, std::uint32_t dwEndRow,
                                     std::uint32_t dwRowsPerPlane, std::uint8_t* pbyPass, int nBaseLine,
                                     const std::uint32_t* pdwChannelOffset, std::uint32_t dwPixels,
                                     int nSubPass, int* pbBlankPass, int bReverse) {
  if (pbBlankPass != nullptr) *pbBlankPass = 1;
  // Reset before the checks so that a failed call does not leave the figure of an earlier pass
  // behind. It becomes non-zero again at the end, if every row of every plane was written.
  m_qwReadFilledBytes = 0;
  if (pbyLine == nullptr || ppbyChannelPos == nullptr || ppbyChannelStart == nullptr || pbyPass == nullptr ||
      pdwChannelOffset == nullptr || pbBlankPass == nullptr || nSubPass < 0 || nSubPass > 4) {
    dataproc::Log(m_pLogger, "ReadOnePassData: missing buffer or sub-pass %d", nSubPass);
    return 0;
  }
  CGarnockVirtual* reader = Reader("ReadOnePassData");
  if (reader == nullptr) return 0;
  ReadContext x;
  x.g = POCGetPassGeometry(dwPixels, dwRowsPerPlane);
  if (!x.g.valid) {
    dataproc::Log(m_pLogger, "ReadOnePassData: %s", x.g.error);
    return 0;
  }
  x.line = pbyLine;
  x.pass = pbyPass;
  x.channelOffset = pdwChannelOffset;
  x.firstRow = dwFirstRow;
  x.firstStep = dwFirstStep;
  x.endRow = dwEndRow;
  x.rowsPerPlane = dwRowsPerPlane;
  x.baseLine = nBaseLine;
  x.subPass = nSubPass;
  x.reverse = bReverse != 0;
  x.blank = pbBlankPass;
  x.pixels = dwPixels;
  if (!PrepareRead(x)) return 0;

  std::memset(pbyLine, 0, static_cast<std::size_t>(x.g.lineScratchBytes));
  // All slots are cleared, not just the channels read, so an unused slot holds null. The geometry
  // has already made sure that the channels fit the slots.
  for (std::uint32_t s = 0; s < x.g.pointerSlots; ++s) ppbyChannelPos[s] = ppbyChannelStart[s] = nullptr;
  // A white-ink job without a white plane in the file counts as a successful blank pass: the slots
  // stay null and the pass buffer is not touched.
  if (bWhiteInkJob && !bJobWhiteAutoFill && x.planes <= 4) return 1;

  for (int j = 0; j < x.channels && !x.failed; ++j)
    ReadChannel(x, j, ppbyChannelPos, ppbyChannelStart, j + 1 == x.channels);
  if (x.failed) {
    if (x.error != 0) POCSetLastError(x.error);
    return 0;
  }

  char name[96];
  for (int j = 0; j < x.channels; ++j) {
    std::snprintf(name, sizeof name, "E:\\pemrix\\Read\\ReadPass_%02d_%dcolor.bmp", nReadPassNumber, j);
    _POCTestSaveDib(name, ppbyChannelStart[j], static_cast<int>(dwPixels), static_cast<int>(dwRowsPerPlane),
                    x.bpp, 0, 4);
  }
  UpdatePrintedCopies(x);
  if (x.filled) m_qwReadFilledBytes = x.g.planeBytes * static_cast<std::uint64_t>(std::max(x.channels, 0));
  return 1;
}

void CDataProcessing::UpdatePrintedCopies(const ReadContext& x) {
  const std::int64_t s = stTaskParam.nYPrintSpace;
  const std::int64_t periodCopies =
      stTaskParam.nYPrintNum != 0 ? s + static_cast<std::int32_t>(stTaskParam.dwRealPrintBottom) + x.yGap
                                  : x.period;
  // Without a positive period nothing can be counted, and the previous figure is kept.
  if (periodCopies <= 0) return;
  const std::int64_t line = std::max<std::int64_t>(x.lastL, 0) + 1;
  std::int64_t copies = line / periodCopies * x.xCopies;
  if (copies == (x.yCopies - 1) * x.xCopies) copies = (line + s + x.yGap) / periodCopies * x.xCopies;
  nPrintedCopies.store(static_cast<std::int32_t>(copies));
}

// ---------------------------------------------------------------------------------------------------
// Blank stretches and white-ink retraction.

int CDataProcessing::_POCHorJumpWhiteCheck(const std::uint8_t* data, int channels, int lines,
                                           int bytesPerLine, std::uint8_t, int bLeftToRight,
                                           std::uint8_t divisor, int factor, std::uint16_t bitsPerPixel, int,
                                           int, std::uint32_t limit, int bScale, std::uint32_t* pLeft,
                                           std::uint32_t* pRight) {
  std::int64_t left = 0, right = 0;
  if (nColorBarSides != 3 && data != nullptr && channels > 0 && lines > 0 && bytesPerLine > 0 &&
      bitsPerPixel != 0) {
    std::int64_t minLead = bytesPerLine, minTrail = bytesPerLine;
    const auto bpl = static_cast<std::size_t>(bytesPerLine);
    for (int c = 0; c < channels; ++c) {
      // Both margins shrink from row to row and each row is searched no further than the margin so
      // far, so a channel with ink at both edges ends its loop early. The smallest margin over all
      // channels is the one every channel can skip.
      std::int64_t lead = bytesPerLine, trail = bytesPerLine;
      for (int l = 0; l < lines && (lead > 0 || trail > 0); ++l) {
        const std::uint8_t* row = data + (static_cast<std::size_t>(c) * static_cast<std::size_t>(lines) +
                                          static_cast<std::size_t>(l)) *
                                             bpl;
        std::int64_t i = 0;
        while (i < lead && row[i] == 0) ++i;
        lead = i;
        std::int64_t t = 0;
        while (t < trail && t < bytesPerLine && row[bpl - 1 - static_cast<std::size_t>(t)] == 0) ++t;
        trail = t;
      }
      if (lead >= bytesPerLine) trail = lead;
      minLead = std::min(minLead, lead);
      minTrail = std::min(minTrail, trail);
    }
    const std::int64_t g = POCGetCommonMultiple(4, divisor);
    auto convert = [&](std::int64_t bytes) {
      std::int64_t px = bytes * 8 / bitsPerPixel;
      // Rounding comes before scaling. With g = 12, 10 blank bytes at 2 bits are 40 pixels,
      // rounded down to 36; a factor of 3 over a divisor of 6 then gives 18.
      if (g != 0) px = px / g * g;  // a multiple of 0 does not exist: no rounding then
      if (bScale && divisor != 0) px = px * factor / divisor;
      return px;
    };
    const std::int64_t L = convert(minLead), R = convert(minTrail);
    const bool forward = bLeftToRight != 0;
    // The side with the colour bar must be printed, so its margin is 0: with value 1 the leading
    // margin counts, with value 2 the trailing one. Moving the other way swaps left and right.
    switch (nColorBarSides) {
      case 0:
        left = forward ? L : R;
        right = forward ? R : L;
        break;
      case 1:
        left = forward ? L : 0;
        right = forward ? 0 : L;
        break;
      case 2:
        left = forward ? 0 : R;
        right = forward ? R : 0;
        break;
      default:
        break;
    }
  }
  // Unusable input and bars on both sides arrive here as 0 and 0, which means nothing is skipped.
  left = std::clamp<std::int64_t>(left, 0, limit);
  right = std::clamp<std::int64_t>(right, 0, limit);
  if (pLeft != nullptr) *pLeft = static_cast<std::uint32_t>(left);
  if (pRight != nullptr) *pRight = static_cast<std::uint32_t>(right);
  return 1;
}

int CDataProcessing::_POCVerJumpWhiteCheck(const std::uint8_t* data, int length) {
  // No data counts as white.
  if (data == nullptr || length <= 0) return 1;
  return dataproc::AllZero(data, static_cast<std::size_t>(length)) ? 1 : 0;
}

int CDataProcessing::POCWhiteInkRetract(std::uint8_t* lines, std::uint32_t bytesPerLine, int lineCount,
                                        int width) {
  if (lines == nullptr || width <= 0 || lineCount <= 0) return 1;
  const std::int64_t bpp = static_cast<std::int64_t>(bytesPerLine) * 8 / width;
  if (bpp <= 0) return 1;
  // Limited to the row width, so the right-hand start below cannot become negative; if the two
  // margins overlap, the whole row is cleared. With 1000 pixels at 2 bits and margins of 10 and
  // 20, bits 0 to 19 and 1960 to 1999 are cleared.
  const std::int64_t l = std::min<std::int64_t>(stPocPrintParam.wWhiteInkLeftIndentation, width);
  const std::int64_t r = std::min<std::int64_t>(stPocPrintParam.wWhiteInkRightIndentation, width);
  for (int i = 0; i < lineCount; ++i) {
    std::uint8_t* row = lines + static_cast<std::size_t>(i) * bytesPerLine;
    dataproc::ClearBits(row, 0, l * bpp);
    dataproc::ClearBits(row, (width - r) * bpp, r * bpp);
  }
  return 1;
}
