// The data-processing object's own operations: reader glue, stage results, error history, and the
// member forms of the combination, bit, time-stamp and dump helpers.
#include "dataproc/data_processing.h"

#include <algorithm>
#include <cstring>

#include "dataproc/bit_ops.h"
#include "dataproc/time_stamp.h"

// Gives the pass stages their shared services, mostly as thin members that gather job values and
// hand them to the reader or to dataproc functions. Reader calls go through one lookup that logs a
// missing reader, and head-combination calls build a fresh parameter record each time. The error
// history is guarded by its own mutex, while the time-stamp bitmap has no lock here and must be
// rendered before glyphs can be copied into it.
CDataProcessing::CDataProcessing() : m_fnWallClock([] { return std::time(nullptr); }) {}

CDataProcessing::~CDataProcessing() {
  // The rings, buffers and plug-in objects go with their owners; the configuration's per-channel
  // arrays are raw, so they are released here (a second release finds only nulls).
  PocFreeChannelArrays(stPocPrintParam);
}

// Both rings keep logging to the same place as this object; the logger is not owned and has to
// outlive its use here.
void CDataProcessing::SetLogger(dataproc::LogSink* logger) {
  m_pLogger = logger;
  m_PassDataPool.SetLogger(logger);
  m_PassParamPool.SetLogger(logger);
}

// The sink is pointed at the new client before it is installed as logger. A null client installs a
// null logger, not a sink with nothing behind it.
void CDataProcessing::SetLogClient(CLogClient* client) {
  m_LogClientSink.Reset(client);
  SetLogger(client != nullptr ? &m_LogClientSink : nullptr);
}

int CDataProcessing::POCIsMultipleSeamlessEclosion(const char* fileName) {
  return fileName != nullptr && std::strchr(fileName, '_') != nullptr ? 1 : 0;
}

// The returned pointer is borrowed; m_pGarnock keeps ownership.
CGarnockVirtual* CDataProcessing::Reader(const char* operation) {
  if (!m_pGarnock) dataproc::Log(m_pLogger, "%s: no print-file reader", operation);
  return m_pGarnock.get();
}

int CDataProcessing::POCSetPOCFilePath(std::uint32_t kind) {
  // Tested before the reader lookup, so this case succeeds even when no reader is loaded.
  if (stPocPrintParam.nSpecialPrinterType == kRotaryMachine && bRotatePrint) return 1;
  CGarnockVirtual* reader = Reader("POCSetPOCFilePath");
  if (reader == nullptr) return 0;
  // The path is a fixed field of a byte record: make sure it ends inside the field.
  char path[sizeof stTaskParam.szPrnFilePath];
  // Working on a copy leaves the job block as it was; a path that fills the whole field loses its
  // last character.
  std::memcpy(path, stTaskParam.szPrnFilePath, sizeof path);
  path[sizeof path - 1] = '\0';
  return reader->OpenPrintFile(path, static_cast<int>(kind));
}

int CDataProcessing::POCReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble,
                                                 std::uint16_t wNoDouble, std::uint16_t wShiftedColors) {
  CGarnockVirtual* reader = Reader("POCReadSeamlessEclosionData");
  return reader ? reader->ReadSeamlessEclosionData(path, lines, nDouble, wNoDouble, wShiftedColors) : 0;
}

int CDataProcessing::POCReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines,
                                                         std::uint32_t columns, int nDouble,
                                                         std::uint16_t wNoDouble, std::uint16_t unused,
                                                         int tileRows, int tilesPerRow, int tileCount,
                                                         std::uint32_t printXDpi) {
  CGarnockVirtual* reader = Reader("POCReadMultipleSeamlessEclosionData");
  return reader
             ? reader->ReadMultipleSeamlessEclosionData(path, bandLines, columns, nDouble, wNoDouble, unused,
                                                        tileRows, tilesPerRow, tileCount, printXDpi)
             : 0;
}

int CDataProcessing::POCReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits) {
  CGarnockVirtual* reader = Reader("POCReadVerSeamlessEclosionTemplate");
  return reader ? reader->ReadVerSeamlessEclosionTemplate(lines, bits) : 0;
}

std::uint32_t CDataProcessing::POCGetSeamlessEclosionLine() {
  CGarnockVirtual* reader = Reader("POCGetSeamlessEclosionLine");
  return reader ? reader->GetSeamlessEclosionLine() : 0;
}

void CDataProcessing::FreeReadImageFile(int deleteSections) {
  if (CGarnockVirtual* reader = Reader("FreeReadImageFile")) reader->ClosePrintFile(deleteSections);
}

// The result stays valid until the same thread calls again, so two results cannot be held at once
// without copying the first.
char* CDataProcessing::POCSubstr(const char* text, int position, int length) {
  thread_local char buffer[1024];
  buffer[0] = '\0';
  if (text == nullptr || position < 1 || length <= 0) return buffer;
  const std::size_t size = std::strlen(text);
  const std::size_t start = static_cast<std::size_t>(position - 1);
  // Must precede the subtraction below, which would wrap for a start beyond the text. For "ABCDE",
  // position 6 gives an empty string.
  if (start >= size) return buffer;
  // For "ABCDE", position 4 and length 10, start is 3 and the smallest limit is 5 - 3 = 2, giving
  // "DE". The last limit leaves room for the terminator.
  const std::size_t n = std::min({static_cast<std::size_t>(length), size - start, sizeof buffer - 1});
  std::memcpy(buffer, text + start, n);
  buffer[n] = '\0';
  return buffer;
}

// A zero code is posted as well but leaves the printer status alone, so a later good stage does
// not lift an error stop.
void CDataProcessing::POCReportStageResult(std::uint32_t code) {
  POCSetLastError(code);
  if (code != 0) POCSetPrinterStatus(kPrinterStatusErrorStop);
}

std::uint32_t CDataProcessing::POCAppendErrorHistory(std::uint32_t code) {
  std::lock_guard lock(m_csErrorHistory);
  // The size serves as the next key, which stays unique only as long as entries are never erased.
  // Reading it and inserting under one lock keeps two threads from taking the same number. The
  // same code posted twice gets two entries.
  const auto sequence = static_cast<std::uint32_t>(m_mapErrorHistory.size());
  m_mapErrorHistory.emplace(sequence, code);
  return sequence;
}

std::uint32_t CDataProcessing::POCGetErrorHistorySize() const {
  std::lock_guard lock(m_csErrorHistory);
  return static_cast<std::uint32_t>(m_mapErrorHistory.size());
}

// A null code pointer turns this into a plain existence test; when the number is unknown, *code
// keeps its value.
int CDataProcessing::POCGetErrorHistoryEntry(std::uint32_t sequence, std::uint32_t* code) const {
  std::lock_guard lock(m_csErrorHistory);
  const auto it = m_mapErrorHistory.find(sequence);
  if (it == m_mapErrorHistory.end()) return 0;
  if (code != nullptr) *code = it->second;
  return 1;
}

// The record is a copy taken at the call, with the atomic pass counter loaded once, so one
// calculation works with a single pass count even if another thread advances it.
dataproc::HorCombinJob CDataProcessing::CombinJob() {
  dataproc::HorCombinJob job;
  job.xDpi = stPrnImageInfo.dwXDpi;
  job.gratingPrecision = stPocPrintParam.dwXGratingPrecision;
  job.xPassCount = nXPassCount;
  job.templateCombineMode = nTemplateCombineMode;
  job.originPos = stPocPrintParam.nPrinterOriginPos;
  job.passCounts = nPassCounts.load();
  job.printDirection = nPrintDirection;
  job.headRowMode = nHeadRowMode;
  job.doubleHeadMerge = bDoubleHeadMerge;
  job.combinCode = POCGetHorCombinPrintXDPI();
  return job;
}

int CDataProcessing::POCHorCombinEnable() { return dataproc::HorCombinEnable(CombinJob()); }

int CDataProcessing::POCXDpiSnToXDpiValue(int code) {
  return dataproc::XDpiSnToXDpiValue(stPocPrintParam.dwXGratingPrecision, code);
}

int CDataProcessing::POCGetHorCombinOpticOffset(int bForward, int phase, int, std::uint32_t passIndex) {
  return dataproc::HorCombinOpticOffset(CombinJob(), bForward, phase, passIndex);
}

int CDataProcessing::POCGetHorCombinDataOffset(int bForward, int phase, int) {
  return dataproc::HorCombinDataOffset(CombinJob(), bForward, phase);
}

void CDataProcessing::POCGetVorCombinOffsetPluse(double* step, double* lastA, double* lastB, int* lines) {
  if (step == nullptr || lastA == nullptr || lastB == nullptr || lines == nullptr) return;
  const std::uint32_t yDpi = stPrnImageInfo.dwYDpi;
  // Also keeps a zero resolution out of the divisions below.
  if (stPocPrintParam.bStepStandard == 0 || yDpi == 0) {
    *step = 0;
    return;
  }
  const double n = *lines;
  // v is an absolute position, and the step is its distance from the previous one. On the rotary
  // machine, 1440 lines at 720 dpi with a rate of 10 give 10 * 1440 / 720 * 25.4 = 508; with
  // *lastB at 500 the step is 8.
  const double v = stPocPrintParam.nSpecialPrinterType == kRotaryMachine
                       ? stPocPrintParam.dbXMotorMMRate * n / yDpi * 25.4
                       : POCYMMtoPulse(n * 25.4 / yDpi, 1, 0);
  *step = v - *lastB;
  *lastA = v;
  *lastB = v;
}

int CDataProcessing::_POCBitTransformationProcess(const std::uint8_t* oneBit, std::uint8_t* twoBit,
                                                  int rowsPerChannel, int pixelsPerRow) {
  // The cast makes the row count a 64-bit product, so channels times rows cannot overflow an int.
  dataproc::WidenOneBitRows(oneBit, twoBit, static_cast<std::int64_t>(nChannelNum) * rowsPerChannel,
                            pixelsPerRow, stPocPrintParam.nBitTransformationMode);
  return 1;
}

int CDataProcessing::_POCFillBitBuf(std::uint8_t* dst, int dstBit, int count, const std::uint8_t* src,
                                    int srcBit) {
  return dataproc::FillBits(dst, dstBit, count, src, srcBit) ? 1 : 0;
}

int CDataProcessing::_FillBitZero(std::uint8_t* dst, int bit, int count) {
  return dataproc::ClearBits(dst, bit, count) ? 1 : 0;
}

void CDataProcessing::POCGetCurTimePrnData() {
  if (!pTimeStampBits) pTimeStampBits = std::make_unique<std::uint8_t[]>(dataproc::kTimeStampBytes);
  // SetWallClock accepts an empty function, which would throw if called; the system clock stands
  // in for it.
  const std::time_t now = m_fnWallClock ? m_fnWallClock() : std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own structure, so threads do not share a result. If conversion
  // fails, the renderer gets null instead of the zeroed structure.
  const bool converted = ::localtime_r(&now, &local) != nullptr;
  dataproc::RenderTimeStamp(converted ? &local : nullptr, pTimeStampBits.get());
}

void CDataProcessing::POCGetLattice(int glyph, int offset, int count) {
  // Comparing offset with kTimeStampBytes - count avoids the overflow that offset + count could
  // have. Without a rendered bitmap the call is refused too, so POCGetCurTimePrnData comes first.
  if (!pTimeStampBits || offset < 0 || count < 0 || count > dataproc::kGlyphBytes ||
      offset > dataproc::kTimeStampBytes - count) {
    dataproc::Log(m_pLogger, "POCGetLattice: %d bytes at %d refused", count, offset);
    return;
  }
  std::memcpy(pTimeStampBits.get() + offset, dataproc::TimeStampGlyph(glyph),
              static_cast<std::size_t>(count));
}

// After this POCGetLattice refuses until POCGetCurTimePrnData allocates the bitmap again.
void CDataProcessing::POCFreeLattice() { pTimeStampBits.reset(); }

int CDataProcessing::_POCTestSaveDib(const char* fileName, const std::uint8_t* data, int pixels, int rows,
                                     int bitsPerDot, int twoPlanes, int rowAlign) {
  if (fileName == nullptr) return dataproc::kDumpBadArguments;
  const std::filesystem::path file = m_DumpVolume.Resolve(fileName);
  // An empty resolved path and a lack of room give the same result, and the room test is skipped
  // when the path is empty.
  if (file.empty() || !m_DumpVolume.HasRoom(nPassCounts.load())) return dataproc::kDumpNotWritten;
  return dataproc::SaveDib(file, data, pixels, rows, bitsPerDot, twoPlanes, rowAlign);
}
