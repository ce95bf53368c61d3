// Edge (fog) feathering and the feathering templates: rows at the start and end of every band ANDed
// with mask rows, so that band edges do not show. The band masks come from the feathering library at
// job start; the templates from Template/tb*.tb.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

#include "dataproc/data_processing.h"
#include "dataproc/row_ops.h"
#include "platform/program_folder.h"

namespace {

constexpr int kTemplatePixels = 2880;
constexpr int kTemplateRows = 1020;
// Allocated behind the rows read from the file. They keep their initial fill, and ProcessTemplate
// wraps at nTemplateRows before reaching them.
constexpr int kTemplateSpareRows = 16;

// ANDs row with the mask row repeated every period bytes.
void MaskRow(std::uint8_t* row, int bytes, const std::uint8_t* mask, int period) {
  // A negative count would become a huge size_t in the casts below, so it is stopped here.
  if (bytes > 0 && period > 0)
    dataproc::AndRepeating(row, static_cast<std::size_t>(bytes), mask, static_cast<std::size_t>(period));
}

// Reads exactly size bytes of a file into buffer.
bool ReadExactly(const std::filesystem::path& path, std::uint8_t* buffer, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
  // A short file fails this comparison. A longer one passes, and its surplus is ignored.
  return static_cast<std::size_t>(in.gcount()) == size;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Edge feathering.

int CDataProcessing::_POCAddEdgeEclosionPrint(std::uint8_t* pass, std::uint32_t pixels, int passNumber) {
  // Masks one pass buffer in place. The buffer holds nChannelsPerGroup planes one after another,
  // each of a rows of B bytes. With feathering off the data stays as it is and the result is still
  // 1.
  if (!bEdgeEclosion || pass == nullptr) return 1;
  const __VERSION_MANAGER_PARAM& v = stPocPrintParam.stVersionManagerParam;
  const int B = static_cast<int>(dataproc::WordRowBytes(pixels, v.wBitsPerDot));
  const int a = wHeadsPerColor * v.wNozzlesPerRow;
  const int P = stTaskParam.nPassMode;
  int T = nTotalPasses, p = passNumber;
  // A white ink job runs its passes in nRepeatFactor rounds, and edges are judged within one
  // round. With 24 passes and factor 3, T becomes 8 and pass 13 counts as pass 5. The second test
  // keeps T from becoming 0, which could not serve as a modulus.
  if (bWhiteInkJob && nRepeatFactor > 0 && T / nRepeatFactor > 0) {
    T /= nRepeatFactor;
    p = static_cast<int>(dataproc::FloorMod(p, T));
  }
  // The first P passes get no start mask and the last P no end mask. With P = 4 and T = 10, pass 2
  // gets only the end mask, pass 5 both and pass 7 only the start mask. When T is below 2P, some
  // middle passes get neither.
  const int bHead = p >= P ? 1 : 0;
  const int bTail = p >= T - P ? 0 : 1;
  // Half the number of mask rows; FogPrint doubles it again, so an odd width loses one row: 33
  // gives 16, then 32.
  const int c = nEclosionTemplateWidth / 2;
  char name[96];
  for (int j = 0; j < nChannelsPerGroup; ++j) {
    std::uint8_t* plane =
        pass + static_cast<std::size_t>(j) * static_cast<std::size_t>(a) * static_cast<std::size_t>(B);
    // The order of the tests matters: white ink wins over merged heads, and merged heads win over
    // the head row mode.
    if (bWhiteInkJob)
      _POCAddEdgeEclosionFogPrint(plane, a, B, 0, c, bHead, bTail);
    else if (bDoubleHeadMerge)
      _POCAddEdgeEclosionFogPrintDoubleHead(plane, a, B, 0, c, bHead, bTail);
    else if (nHeadRowMode == 1 || nHeadRowMode == 2 || nHeadRowMode == 4)
      _POCAddEdgeEclosionFogPrintOneHead(plane, a, B, 0, c, bHead, bTail);
    else
      _POCAddEdgeEclosionFogPrint(plane, a, B, 0, c, bHead, bTail);
    // Named after the unreduced passNumber, so that repeated white rounds do not overwrite each
    // other's dumps. The dump shows the plane after masking.
    std::snprintf(name, sizeof name, "e:\\pemrix\\Fog\\fog%02d_%dcolor.bmp", passNumber, j);
    _POCTestSaveDib(name, plane, static_cast<int>(pixels), a, v.wBitsPerDot, 0, 4);
  }
  return 1;
}

// The variant with plainEnd, which lets FogPrint replace the closed rows at the end for some white
// ink jobs. It leaves the pass remainder out when nReadFileDataMode is set.
int CDataProcessing::_POCAddEdgeEclosionFogPrint(std::uint8_t* plane, int a, int B, int b, int c, int bHead,
                                                 int bTail) {
  return FogPrint(plane, a, B, b, c, bHead, bTail, false, true, 1);
}

// Unlike the plain variant, this one subtracts the pass remainder in either read mode and takes
// the end position from wCloseNozzleEnd alone.
int CDataProcessing::_POCAddEdgeEclosionFogPrintDoubleHead(std::uint8_t* plane, int a, int B, int b, int c,
                                                           int bHead, int bTail) {
  return FogPrint(plane, a, B, b, c, bHead, bTail, true, false, 1);
}

int CDataProcessing::_POCAddEdgeEclosionFogPrintOneHead(std::uint8_t* plane, int a, int B, int b, int c,
                                                        int bHead, int bTail) {
  // 2-bit heads whose rows are read separately: one mask row covers the rows of all head rows.
  int k = 1;
  // With 1-bit dots k stays 1. With 2-bit dots each mask row covers four plane rows in head row
  // mode 4, and two in the other modes that lead here.
  if (stPocPrintParam.stVersionManagerParam.wBitsPerDot == 2) k = nHeadRowMode == 4 ? 4 : 2;
  return FogPrint(plane, a, B, b, c, bHead, bTail, true, false, k);
}

// ANDs up to w start mask rows onto the plane from the first open row, and as many end mask rows
// so that they finish just before the closed and left-over rows at the end. b shifts both
// positions, and k is the number of neighbouring plane rows that share one mask row.
int CDataProcessing::FogPrint(std::uint8_t* plane, int a, int B, int b, int c, int bHead, int bTail,
                              bool alwaysRemainder, bool plainEnd, int k) {
  if (plane == nullptr) return 0;
  if (c <= 0 || a <= 0 || B <= 0) return 1;
  const __VERSION_MANAGER_PARAM& v = stPocPrintParam.stVersionManagerParam;
  // A mask row repeats every period bytes; a period of 0 has nothing to repeat, one beyond the
  // mask row would read past it.
  const int period = std::min(v.wBitsPerDot * nEclosionTemplateParam / 8, nEclosionTemplateHeight);
  if (period <= 0 || !pbyEclosionTemplate1 || !pbyEclosionTemplate2) return 1;
  // The cap keeps a caller's larger c from reading beyond the last mask row.
  const std::int64_t w = std::min(2 * c, nEclosionTemplateWidth);  // mask rows there are
  const std::int64_t H = wHeadsPerColor;
  const std::int64_t S = H * wCloseNozzleStart;
  std::int64_t E = H * wCloseNozzleEnd;
  const int P = stTaskParam.nPassMode;
  std::int64_t R = 0;
  // Rows left over when the used rows are divided among the passes: H = 2, 501 job nozzles, no
  // adjustment and P = 4 give 1002 mod 4 = 2. The test on P also prevents a division by zero.
  if ((alwaysRemainder || !nReadFileDataMode) && P > 0)
    R = dataproc::FloorMod(H * wJobNozzles - nNozzlesAdjustSum, P);
  // With one head per colour, nozzles closed by group and white ink type 0 or 1, the end gap is
  // half the head resolution instead of the wCloseNozzleEnd rows: 600 gives 300.
  if (plainEnd && H == 1 && bCloseNozzleByGroup == 1 && bWhiteInkJob &&
      (stPocPrintParam.wWhiteInkType == 0 || stPocPrintParam.wWhiteInkType == 1))
    E = v.wHeadResolution / 2;
  const auto rowBytes = static_cast<std::size_t>(B);
  // Rows wrap around within the plane, so a position before its start or past its end still lands
  // inside: row -3 of 1000 becomes 997.
  auto mask = [&](std::int64_t row, const std::uint8_t* m) {
    MaskRow(plane + static_cast<std::size_t>(dataproc::FloorMod(row, a)) * rowBytes, B, m, period);
  };
  const std::uint8_t* head = pbyEclosionTemplate1.get();
  const std::uint8_t* tail = pbyEclosionTemplate2.get();
  // Despite its name, nEclosionTemplateHeight is the length of one mask row in bytes, and
  // nEclosionTemplateWidth is the number of rows.
  const auto maskBytes = static_cast<std::size_t>(nEclosionTemplateHeight);
  // Mask row i - S goes onto plane rows k * i to k * i + k - 1. With k = 2 and S = 10, mask row 0
  // covers rows 20 and 21, before b is added.
  if (bHead)
    for (std::int64_t i = S; i < S + w; ++i)
      for (int q = 0; q < k; ++q) mask(b + k * i + q, head + static_cast<std::size_t>(i - S) * maskBytes);
  // With a = 1000, w = 32, R = 2, E = 10, k = 1 and b = 0, the mask covers rows 956 to 987 and
  // leaves the last 12 rows alone.
  if (bTail)
    for (std::int64_t i = 0; i < w; ++i)
      for (int q = 0; q < k; ++q)
        mask(k * i + a + b - k * w - R - E + q, tail + static_cast<std::size_t>(i) * maskBytes);
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Templates.

int CDataProcessing::_POCProcessingTemplateData(std::uint8_t* pass, std::uint32_t pixels, int passNumber) {
  if (nTemplateCombineMode == 0 || pass == nullptr) return 1;
  const __VERSION_MANAGER_PARAM& v = stPocPrintParam.stVersionManagerParam;
  // The size of one channel's plane. It must match the layout of the pass buffer, as channel j
  // starts at j times this many bytes.
  const std::size_t planeBytes = static_cast<std::size_t>(wHeadsPerColor) * v.wNozzlesPerRow *
                                 dataproc::WordRowBytes(pixels, v.wBitsPerDot);
  const bool odd = passNumber % 2 != 0;
  char name[96];
  for (int j = 0; j < nChannelNum; ++j) {
    std::uint8_t* plane = pass + static_cast<std::size_t>(j) * planeBytes;
    // The four-pass cycle below is used only with more than two X passes at 720 dpi. Otherwise odd
    // passes get the start template of the first set and even passes its end template.
    if (nXPassCount < 2 || stPrnImageInfo.dwXDpi != 720 || nXPassCount == 2) {
      _POCProcessingTemplate1(plane, pixels, 1, nTemplateStartRow, nPassStepRows, odd ? 1 : 0, odd ? 0 : 1);
      std::snprintf(name, sizeof name, "e:\\pemrix\\sss%02d_%dcolor.bmp", passNumber, j);
      _POCTestSaveDib(name, plane, static_cast<int>(pixels), wHeadsPerColor * v.wNozzlesPerRow, v.wBitsPerDot,
                      0, 4);
      continue;
    }
    // Two neighbouring passes work on the same edge with different template sets: remainders 0 and
    // 1 take the end templates of sets 1 and 2, remainders 2 and 3 the start templates. Pass 6 has
    // remainder 2 and gets the start template of set 1.
    switch (dataproc::FloorMod(passNumber, 4)) {
      case 0:
        _POCProcessingTemplate1(plane, pixels, 1, nTemplateStartRow, nPassStepRows, 0, 1);
        break;
      case 1:
        _POCProcessingTemplate2(plane, pixels, 1, nTemplateStartRow, nPassStepRows, 0, 1);
        break;
      case 2:
        _POCProcessingTemplate1(plane, pixels, 1, nTemplateStartRow, nPassStepRows, 1, 0);
        break;
      default:
        _POCProcessingTemplate2(plane, pixels, 1, nTemplateStartRow, nPassStepRows, 1, 0);
        break;
    }
  }
  return 1;
}

// Selects the first pair of templates, while _POCProcessingTemplate2 selects the second. A
// template that was never loaded is null, and ProcessTemplate then leaves the plane unchanged.
int CDataProcessing::_POCProcessingTemplate1(std::uint8_t* plane, std::uint32_t pixels, int s, int firstRow,
                                             int period, int bHead, int bTail) {
  return ProcessTemplate(plane, pixels, s, firstRow, period, bHead, bTail, pTemplate1Head.get(),
                         pTemplate1Tail.get());
}

int CDataProcessing::_POCProcessingTemplate2(std::uint8_t* plane, std::uint32_t pixels, int s, int firstRow,
                                             int period, int bHead, int bTail) {
  return ProcessTemplate(plane, pixels, s, firstRow, period, bHead, bTail, pTemplate2Head.get(),
                         pTemplate2Tail.get());
}

// ANDs template rows onto the rows from firstRow, counted from the first open row, to the end of
// the used nozzles. Both flags may be set, and then both templates act on the same rows. A null
// plane is the one case that gives 0.
int CDataProcessing::ProcessTemplate(std::uint8_t* plane, std::uint32_t pixels, int s, int firstRow,
                                     int period, int bHead, int bTail, const std::uint8_t* head,
                                     const std::uint8_t* tail) {
  if (plane == nullptr) return 0;
  // Template rows are taken cyclically over the rows the media advances: nothing to take at 0.
  if (period <= 0 || nTemplateRows <= 0 || nTemplateStride <= 0) return 1;
  const __VERSION_MANAGER_PARAM& v = stPocPrintParam.stVersionManagerParam;
  const std::int64_t H = wHeadsPerColor;
  // The used rows over all heads of the colour: the full head resolution when nozzles are closed
  // by group, else the job's nozzles.
  const std::int64_t n =
      static_cast<std::int64_t>(bCloseNozzleByGroup == 1 ? v.wHeadResolution : wJobNozzles) * H;
  const std::int64_t h = H * v.wNozzlesPerRow;
  if (h <= 0) return 1;
  const int P = stTaskParam.nPassMode;
  const std::int64_t r0 = firstRow + H * wCloseNozzleStart;
  // The end is cut back to a whole number of passes. With H = 1, wCloseNozzleStart = 10, n = 1002,
  // P = 4 and firstRow = 100, rows 110 to 1009 are masked. If r0 is not below end, nothing is.
  const std::int64_t end = H * wCloseNozzleStart - (P > 0 ? n % P : 0) + n;
  const int B = static_cast<int>(dataproc::WordRowBytes(pixels, v.wBitsPerDot));
  // The template repeats across the row after this many bytes: 2880 pixels give 360 at 1 bit and
  // 720 at 2 bits. The cap keeps the repeat within one template row.
  const int stride = std::min(v.wBitsPerDot * nTemplatePixels / 8, nTemplateStride);
  auto apply = [&](const std::uint8_t* t) {
    if (t == nullptr) return;
    std::int64_t k = 0;
    for (std::int64_t i = r0; i < end; ++i, ++k) {
      // The template has nTemplateRows rows: a longer period wraps at them.
      const std::int64_t row = (k % period) % nTemplateRows;
      // k counts from r0, not from plane row 0, so the first masked row takes template row 0. With
      // a period of 300, row r0 + 300 takes it again.
      MaskRow(plane + static_cast<std::size_t>(dataproc::FloorMod(s * i, h)) * static_cast<std::size_t>(B), B,
              t + static_cast<std::size_t>(row) * static_cast<std::size_t>(nTemplateStride), stride);
    }
  };
  if (bHead) apply(head);
  if (bTail) apply(tail);
  return 1;
}

// Run this before templates are applied, since it sets the sizes that ProcessTemplate depends on.
// Other bit depths give 1 without loading anything. A result of 0 means that memory ran out or a
// file could not be read in full.
int CDataProcessing::_POCInitVerTemplate() {
  nTemplatePixels = kTemplatePixels;
  nTemplateRows = kTemplateRows;
  const int bits = stPocPrintParam.stVersionManagerParam.wBitsPerDot;
  if (bits != 1 && bits != 2) return 1;
  nTemplateStride = bits == 1 ? 360 : 720;
  const std::size_t fileBytes =
      static_cast<std::size_t>(kTemplateRows) * static_cast<std::size_t>(nTemplateStride);
  const std::size_t bufferBytes = static_cast<std::size_t>(kTemplateRows + kTemplateSpareRows) *
                                  static_cast<std::size_t>(nTemplateStride);
  // The index ties three lists together: buffer i is loaded from entry i of files1 or files2.
  // Start templates have even indexes, which the fill below depends on, so reorder them only
  // together.
  std::unique_ptr<std::uint8_t[]>* buffers[4] = {&pTemplate1Head, &pTemplate1Tail, &pTemplate2Head,
                                                 &pTemplate2Tail};
  const char* files1[4] = {"tb12.tb", "tb11.tb", "tb14.tb", "tb13.tb"};
  const char* files2[4] = {"tb22.tb", "tb21.tb", "tb24.tb", "tb23.tb"};
  for (int i = 0; i < 4; ++i) {
    buffers[i]->reset(new (std::nothrow) std::uint8_t[bufferBytes]);
    if (!*buffers[i]) {
      dataproc::Log(m_pLogger, "_POCInitVerTemplate: no memory for the templates");
      return 0;
    }
    // 0xFF leaves dots unchanged under AND and 0 clears them, so start buffers begin neutral and
    // end buffers blank. The file then overwrites everything but the spare rows.
    std::memset(buffers[i]->get(), i % 2 == 0 ? 0xFF : 0, bufferBytes);
  }
  for (int i = 0; i < 4; ++i) {
    const char* file = bits == 1 ? files1[i] : files2[i];
    const std::filesystem::path path = platform::ProgramPath(std::string("Template\\") + file);
    if (!ReadExactly(path, buffers[i]->get(), fileBytes)) {
      dataproc::Log(m_pLogger, "_POCInitVerTemplate: %s is missing or shorter than %zu bytes", path.c_str(),
                    fileBytes);
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Job set-up of the band masks.

int CDataProcessing::POCInitEdgeEclosion(int bEnable) {
  // Feathering starts off and is switched on only in the last step, so every early return leaves
  // it off. The result is 1 even when the job goes on without feathering; 0 is kept for masks that
  // are too large or cannot be allocated.
  bEdgeEclosion = 0;
  nEclosionTemplateWidth = 0;
  if (!bEnable) return 1;
  CPrintEclosionVirtual* lib = m_pPrintEclosion.get();
  if (lib == nullptr) {
    dataproc::Log(m_pLogger, "no feathering library: edge feathering is off for this job");
    return 1;
  }
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const __VERSION_MANAGER_PARAM& v = c.stVersionManagerParam;
  if (lib->Initialize(v.wHeadType, wJobNozzles, v.wBitsPerDot, c.wUsableHeadNumber, c.wColorNumber,
                      wHeadsPerColor, 1) == 0) {
    dataproc::Log(m_pLogger, "the feathering library refuses the job: edge feathering is off");
    return 1;
  }
  lib->SetFeatheringPercent(c.wEclosionDstPercent);
  lib->SetPassCount(stTaskParam.nPassMode);
  lib->SetHeadRowMode(nHeadRowMode);
  lib->SetDoubleHeadMerge(bDoubleHeadMerge);
  // The sizes are asked for only after the settings above have been handed over, so whatever the
  // library derives from them belongs to this job.
  const int width = lib->GetTemplateWidth(), param = lib->GetTemplateParam(),
            height = lib->GetTemplateHeight();
  // The old masks go before the new sizes are stored; otherwise buffers of the previous job could
  // be indexed with a row length that does not fit them.
  pbyEclosionTemplate1.reset();
  pbyEclosionTemplate2.reset();
  nEclosionTemplateParam = param;
  nEclosionTemplateHeight = height;
  if (width <= 0 || height <= 0 || param <= 0) return 1;  // nothing to feather
  // Multiplied as size_t because two int factors can overflow: 50000 x 50000 is 2500000000, above
  // the int limit of 2147483647.
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // The library takes the size as an int: a larger mask cannot be handed over.
  if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    dataproc::Log(m_pLogger, "feathering masks of %d x %d bytes are too large", width, height);
    return 0;
  }
  // The trailing () zeroes the buffer, so bytes the library leaves unwritten clear their dots.
  // With nothrow a failed allocation gives null, which is tested below.
  pbyEclosionTemplate1.reset(new (std::nothrow) std::uint8_t[bytes]());
  pbyEclosionTemplate2.reset(new (std::nothrow) std::uint8_t[bytes]());
  if (!pbyEclosionTemplate1 || !pbyEclosionTemplate2) {
    dataproc::Log(m_pLogger, "no memory for the feathering masks (%zu bytes)", bytes);
    pbyEclosionTemplate1.reset();
    pbyEclosionTemplate2.reset();
    return 0;
  }
  // If the start mask fails, the end mask is not requested. The buffers stay allocated but unused,
  // since the flag and the width are still 0.
  if (lib->FillStartMask(pbyEclosionTemplate1.get(), static_cast<int>(bytes)) == 0 ||
      lib->FillEndMask(pbyEclosionTemplate2.get(), static_cast<int>(bytes)) == 0) {
    dataproc::Log(m_pLogger, "the feathering library did not fill its masks: edge feathering is off");
    return 1;
  }
  // Reached only with both masks filled. Until then a width of 0 gives c = 0, at which FogPrint
  // returns without masking.
  nEclosionTemplateWidth = width;
  bEdgeEclosion = 1;
  return 1;
}

void CDataProcessing::POCFinishEdgeEclosion() {
  // Ends only the library's part; the mask buffers stay until POCFreeEclosionBuffers or the next
  // set-up.
  if (m_pPrintEclosion) m_pPrintEclosion->Finish();
}

void CDataProcessing::POCFreeEclosionBuffers() {
  pbyEclosionTemplate1.reset();
  pbyEclosionTemplate2.reset();
  pTemplate1Head.reset();
  pTemplate1Tail.reset();
  pTemplate2Head.reset();
  pTemplate2Tail.reset();
  // Clearing the width and the flag along with the buffers makes later passes skip feathering. For
  // the templates the null pointers alone are enough, as ProcessTemplate tests them.
  nEclosionTemplateWidth = 0;
  bEdgeEclosion = 0;
}
