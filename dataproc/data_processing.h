// CDataProcessing: the pass-data half of the printer object. The print-drive object derives from it
// and implements the driver callbacks (CBasicPrintVirtual slots 0 to 19); this class holds what one
// pass needs (job parameter block, print-file header, machine configuration, the two job rings, the
// reader and statistics objects and the job values derived at job start) and the pass operations
// that every stage shares: reader glue, pass counters, the error report after a stage, head
// combination and bit primitives, time stamp and debug dumps.
//
// Job values are written by the thread that starts a job before the job threads run and only read
// while they run. Values that several job threads read and advance are atomics. The error history
// has its own lock. Every buffer the object holds is owned by it.
//
// How the printer object drives it: it hands in the logger with SetLogger (an adapter over the
// process logger) and loads the reader, feathering library and statistics objects into m_pGarnock,
// m_pPrintEclosion and m_pThornby, which this object owns. The read thread sizes its buffers with
// POCGetPassGeometry (passBufferBytes, lineScratchBytes, pointerSlots, channelOffsetEntries). Job
// set-up calls _POCInitVerTemplate, POCInitEdgeEclosion and, at its end, POCFinishEdgeEclosion;
// POCFreeEclosionBuffers between jobs. The job start calls POCInitDoubleHeadMergeMode,
// POCEpsonModeChangeSet, POCCalcDoubleHeadMergeModeRealPass, POCInitNozzlesAdjust, and refuses a
// white/colour split job when POCCheckWhiteColorSplit is 0. The processing thread passes
// ProcessingOnePassData output buffers for max(dwChannelCount, wHeadsPerColor × nChannelNum) slots of
// wNozzlesPerRow rows. Those buffers are the rows of ProcessingOnePassDataDirection (pixels such that
// (pixels × bits + 31) / 32 × 4 is the row's bytes); its output holds POCGetDirectionBufferBytes
// bytes, and ProcessingWriteBoardData takes POCGetDirectionGeometry(pixels).RegionColumns() as R, 0, R
// into dwPassDataBytes bytes. The closed-nozzle table comes in with POCSetCloseNozzleTable.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/drumlin_virtual.h"
#include "common/poc_print_param.h"
#include "common/prn_header.h"
#include "common/task_param.h"
#include "dataproc/basic_print_virtual.h"
#include "dataproc/buffer_pool_manager.h"
#include "dataproc/debug_dump.h"
#include "dataproc/epson_decrypt.h"
#include "dataproc/halbeck_log.h"
#include "dataproc/head_part_color.h"
#include "dataproc/hor_combin.h"
#include "dataproc/log_client_sink.h"
#include "dataproc/pass_direction.h"  // the direction stage's geometry
#include "dataproc/pass_geometry.h"
#include "outside/ostrel/print_eclosion_virtual.h"
#include "reader/garnock_virtual.h"
#include "statistics/thornby_virtual.h"

// Error codes the pass operations post.
inline constexpr std::uint32_t kErrorBitPlacement = 10012;
inline constexpr std::uint32_t kErrorColorBar = 10013;
inline constexpr std::uint32_t kPrinterStatusErrorStop = 4;

class CDataProcessing : public CBasicPrintVirtual {
 public:
  CDataProcessing();
  ~CDataProcessing();
  CDataProcessing(const CDataProcessing&) = delete;
  CDataProcessing& operator=(const CDataProcessing&) = delete;

  // Slot 20: 1 when the file name contains "_".
  int POCIsMultipleSeamlessEclosion(const char* fileName) override;

  // --- Reader glue. Without a reader object each returns 0 (logged) and touches nothing.
  // Opens the job's print file (szPrnFilePath of the job block) with the job kind (byJobType); on
  // machine type 17 with bRotatePrint set it returns 1 at once, the rotated copy being opened elsewhere.
  int POCSetPOCFilePath(std::uint32_t kind);
  int POCReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble, std::uint16_t wNoDouble,
                                  std::uint16_t wShiftedColors);
  int POCReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines, std::uint32_t columns,
                                          int nDouble, std::uint16_t wNoDouble, std::uint16_t unused,
                                          int tileRows, int tilesPerRow, int tileCount,
                                          std::uint32_t printXDpi);
  int POCReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits);
  std::uint32_t POCGetSeamlessEclosionLine();
  void FreeReadImageFile(int deleteSections);

  // --- Pass counter (read and advanced by several job threads).
  int _POCGetPassCounts() const { return nPassCounts.load(); }
  void _POCAddPassCounts() { nPassCounts.fetch_add(1); }

  // Copies length characters from the 1-based position into a buffer of the calling thread (cut to
  // the text and to 1023 characters) and returns it.
  static char* POCSubstr(const char* text, int position, int length);

  // --- Error report after a pass stage: posts code through slot 16; a non-zero code also sets
  // printer status 4 through slot 0.
  void POCReportStageResult(std::uint32_t code);

  // --- Error history: sequence number (dense, from 0, in posting order) to code. The print-drive
  // object appends from any thread; the main window's timer reads.
  std::uint32_t POCAppendErrorHistory(std::uint32_t code);
  std::uint32_t POCGetErrorHistorySize() const;
  // 1 and the code when the sequence number is in the history, else 0.
  int POCGetErrorHistoryEntry(std::uint32_t sequence, std::uint32_t* code) const;

  // --- Horizontal head combination and bit operations.
  int POCHorCombinEnable();
  int POCXDpiSnToXDpiValue(int code);
  int POCGetHorCombinOpticOffset(int bForward, int phase, int unused, std::uint32_t passIndex);
  int POCGetHorCombinDataOffset(int bForward, int phase, int unused);
  // The Y step (pulses) to the position of *lines print-file lines from *lastB; A and B become that
  // position. Without bStepStandard the step is 0 and A and B stay.
  void POCGetVorCombinOffsetPluse(double* step, double* lastA, double* lastB, int* lines);
  // Widens nChannelNum x rowsPerChannel 1-bit rows into the (cleared) 2-bit rows by
  // nBitTransformationMode; returns 1.
  int _POCBitTransformationProcess(const std::uint8_t* oneBit, std::uint8_t* twoBit, int rowsPerChannel,
                                   int pixelsPerRow);
  // ORs count source bits into the destination; 1, or 0 for negative offsets or counts or a null buffer.
  static int _POCFillBitBuf(std::uint8_t* dst, int dstBit, int count, const std::uint8_t* src, int srcBit);
  static int _FillBitZero(std::uint8_t* dst, int bit, int count);

  // --- Time stamp and debug dumps.
  // Renders the current local date and time into pTimeStampBits (allocated on first use).
  void POCGetCurTimePrnData();
  // Copies count bytes of a glyph (the default glyph outside 0 to 11) to offset in pTimeStampBits;
  // a range outside the glyph or the bitmap is refused (logged).
  void POCGetLattice(int glyph, int offset, int count);
  void POCFreeLattice();
  // Dumps data as a bitmap file named on drive E: (see debug_dump.h for the dump root and results).
  int _POCTestSaveDib(const char* fileName, const std::uint8_t* data, int pixels, int rows, int bitsPerDot,
                      int twoPlanes, int rowAlign);

  // --- Reading one pass (read_pass.cpp).
  // The sizes of every buffer of a pass of dwPixels pixels and dwRowsPerPlane rows per plane, for the
  // current job values. The read thread allocates by it; ReadOnePassData writes inside it.
  dataproc::PassGeometry POCGetPassGeometry(std::uint32_t dwPixels, std::uint32_t dwRowsPerPlane) const;
  // Fills the pass buffer (POCGetPassGeometry: passBufferBytes, a line scratch of lineScratchBytes,
  // pointer arrays of pointerSlots, a Y offset table of channelOffsetEntries). 1 success; 0 failure
  // (a refused line read posts 10014, a failed bit placement 10012; refused geometry is logged).
  int ReadOnePassData(std::uint8_t* pbyLine, std::uint8_t** ppbyChannelPos, std::uint8_t** ppbyChannelStart,
                      std::uint32_t dwFirstRow, std::uint32_t dwFirstStep, std::uint32_t dwEndRow,
                      std::uint32_t dwRowsPerPlane, std::uint8_t* pbyPass, int nBaseLine,
                      const std::uint32_t* pdwChannelOffset, std::uint32_t dwPixels, int nSubPass,
                      int* pbBlankPass, int bReverse);
  // Bytes from the pass's start that the last ReadOnePassData wrote whole (0 when it left a row of a
  // plane as it was): a pass that lies within them need not be cleared before the next such read.
  std::uint64_t ReadFilledBytes() const { return m_qwReadFilledBytes; }
  // The start step of pass nPassIndex (into *pnLine, which also holds the fallback) and its X phase.
  int POCReadDataYOffset(int* pnLine, int nPassIndex, int* pnRemainder);
  int _POCHorJumpWhiteCheck(const std::uint8_t* data, int channels, int lines, int bytesPerLine,
                            std::uint8_t unused1, int bLeftToRight, std::uint8_t divisor, int factor,
                            std::uint16_t bitsPerPixel, int unused2, int unused3, std::uint32_t limit,
                            int bScale, std::uint32_t* left, std::uint32_t* right);
  static int _POCVerJumpWhiteCheck(const std::uint8_t* data, int length);
  int POCWhiteInkRetract(std::uint8_t* lines, std::uint32_t bytesPerLine, int lineCount, int width);
  // The planes a pass reads (nChannelNumWhite5 for a normal print with white-ink type 5).
  int ReadChannelCount() const;

  // --- Colour bar (color_bar.cpp).
  // Writes the pass with the bar into out (POCGetPassGeometry: colorBarPassBytes); 1 done, 0 when the
  // work arrays cannot be had. Without a bar (nColorBarSides 0) out is left untouched.
  int _POCFillColorBarEx(const std::uint8_t* pass, std::uint32_t width, int rows, std::uint8_t* out, int e,
                         int d, int passNumber);
  std::uint8_t _POCGetColorBarDitherDot();
  int POCGetColorBarColorNum();

  // --- Edge and fog feathering, feathering templates (edge_eclosion.cpp).
  int _POCAddEdgeEclosionPrint(std::uint8_t* pass, std::uint32_t pixels, int passNumber);
  int _POCAddEdgeEclosionFogPrint(std::uint8_t* plane, int a, int B, int b, int c, int bHead, int bTail);
  int _POCAddEdgeEclosionFogPrintOneHead(std::uint8_t* plane, int a, int B, int b, int c, int bHead,
                                         int bTail);
  int _POCAddEdgeEclosionFogPrintDoubleHead(std::uint8_t* plane, int a, int B, int b, int c, int bHead,
                                            int bTail);
  int _POCProcessingTemplateData(std::uint8_t* pass, std::uint32_t pixels, int passNumber);
  int _POCProcessingTemplate1(std::uint8_t* plane, std::uint32_t pixels, int s, int firstRow, int period,
                              int bHead, int bTail);
  int _POCProcessingTemplate2(std::uint8_t* plane, std::uint32_t pixels, int s, int firstRow, int period,
                              int bHead, int bTail);
  // Loads Template/tb1x.tb or tb2x.tb by wBitsPerDot; 1 loaded or nothing to load, 0 a file missing or short.
  int _POCInitVerTemplate();
  // The edge-feathering part of job set-up: with bEnable, initialises the feathering library with the
  // job's head values, takes its mask sizes and has it fill pbyEclosionTemplate1/2. Without a library,
  // or when it refuses the job, edge feathering is off for the job (logged) and the result is 1; 0 only
  // when the mask buffers cannot be allocated (also when width × height does not fit an int).
  int POCInitEdgeEclosion(int bEnable);
  // The feathering library's finishing call (nothing without a library).
  void POCFinishEdgeEclosion();
  // Releases the template and fog mask buffers (between jobs).
  void POCFreeEclosionBuffers();

  // --- Wiring.
  // The logger of the library's lines, handed to the rings too; not owned.
  void SetLogger(dataproc::LogSink* logger);
  // Logs through the process logger (CDrumlinVirtual::GetLogger); null stops logging.
  void SetLogClient(CLogClient* client);
  // The wall clock of the time stamp (tests inject a fixed time).
  void SetWallClock(std::function<std::time_t()> clock) { m_fnWallClock = std::move(clock); }
  dataproc::DumpVolume& GetDumpVolume() { return m_DumpVolume; }

  // ===== Members, in the order of the pass stages that use them.
  dataproc::LogSink* m_pLogger = nullptr;
  std::uint16_t wJobNozzles = 0;
  std::uint16_t wNozzleDPI = 360;
  std::uint16_t wColorChannelNum = 4;
  std::unique_ptr<std::int32_t[]> pSlotBitPhase, pSlotColumnStart;
  std::unique_ptr<std::int32_t[]> pChannelOrder;
  std::unique_ptr<std::int32_t[]> pChannelDataSlot;
  std::unique_ptr<std::uint16_t[]> pwColorParity;
  std::unique_ptr<std::int32_t[]> pnNozzleChannel;
  std::int32_t bHorMirror = 0;
  std::unique_ptr<std::uint8_t[]> pMirrorLineBuf;
  std::int32_t bWhiteInkJob = 0;
  std::uint16_t wWhiteChannelNum = 0, wSpotGroup1Num = 0, wSpotGroup3Num = 0, wSpotGroup4Num = 0,
                wSpotGroup5Num = 0;
  std::int32_t bJobWhiteAutoFill = 0;
  std::int32_t nVarnishChannelNum = 0, nSpotGroup2Num = 0;
  std::int32_t nRepeatFactor = 1;
  std::int32_t bWhiteChannelFirst = 0, bCloseNozzleByGroup = 0;
  std::int32_t nYInterlaceCount = 0;
  std::int32_t nXPassCount = 0;
  std::unique_ptr<std::int32_t[]> pnChannelYOffset;
  std::array<std::unique_ptr<std::int32_t[]>, 2> ppnChannelXOffset;  // [1] forward, [0] return
  std::int32_t nColorBarStepBase = 0, dwJobLines = 0;
  std::int32_t nTileLines = 0;
  std::int32_t dwCopyLines = 0;
  std::atomic<std::int32_t> nProcessedPasses{0};  // processing thread adds, other job threads read
  std::int32_t nReadPassNumber = 0;
  // The job's total passes (the job pipeline's m_nPassCount): set up by job set-up, replaced by the
  // write thread at its end, read by the action thread.
  std::atomic<std::int32_t> nTotalPasses{0};
  std::int32_t nChannelNum = 0, nChannelNumWhite5 = 0, nChannelsPerGroup = 0;
  std::int32_t dwPassDataBytes = 0;
  std::int32_t dwPrintWidth = 0;
  std::int32_t nPrintDirection = 0;
  std::atomic<std::int32_t> nPassCounts{0};  // read and advanced by the job threads
  std::int32_t nBandPassCount = 0;
  std::int32_t nColorBarSides = 0, nColorBarWidthPixels = 0, nColorBarDistancePixels = 0;
  std::int32_t nTemplateCombineMode = 0, bEdgeEclosion = 0, nEclosionTemplateWidth = 0,
               nEclosionTemplateParam = 0, nEclosionTemplateHeight = 0;
  std::unique_ptr<std::uint8_t[]> pbyEclosionTemplate1, pbyEclosionTemplate2;
  std::int32_t nHeadRowMode = 0;
  std::uint16_t wYMirror = 0;
  std::int32_t bSeamlessEclosion = 0, bMultipleSeamless = 0, nMsepLines = 0, nMsepPixels = 0;
  std::int32_t bCloseNozzle = 0;
  std::unique_ptr<std::uint8_t[]> pCloseNozzleTable;
  std::uint16_t wCloseNozzleStart = 0, wCloseNozzleEnd = 0;
  std::uint16_t wHead1DataMoveUpLine = 0, wHead1DataMoveDownLine = 0, wHead2DataMoveUpLine = 0,
                wHead2DataMoveDownLine = 0, wHead3DataMoveUpLine = 0, wHead3DataMoveDownLine = 0;
  std::int32_t bNozzlesAdjust = 0, nNozzlesAdjustUnit = 0;
  std::unique_ptr<std::int32_t[]> pNozzlesAdjust;
  std::int32_t nNozzlesAdjustSum = 0, nNozzlesAdjustMode = 0, nAdjustTemplateParam = 0;
  std::unique_ptr<std::uint8_t[]> pbyAdjustTemplate1, pbyAdjustTemplate2;
  std::atomic<std::int32_t> nPrintedCopies{0};  // read thread writes, processing thread reads
  __TASK_PARAM_TO_PRINT stTaskParam;            // the job being printed
  std::atomic<std::uint32_t> m_uLastError{0};
  _VUNT_Prn_Image_Info stPrnImageInfo;  // copy of the job file's header
  CBufferPoolManager m_PassDataPool;    // pool A: pass data blocks
  CBufferPoolManager m_PassParamPool;   // pool B: pass records
  std::unique_ptr<CGarnockVirtual> m_pGarnock;
  std::unique_ptr<CPrintEclosionVirtual> m_pPrintEclosion;  // null: no edge feathering
  std::unique_ptr<CThornbyVirtual> m_pThornby;
  std::int32_t nTemplateStartRow = 0, nPassStepRows = 0;
  std::int32_t nRepeatWidthMM = 0;
  std::int32_t bHalfStepParity = 0, nReadFileDataMode = 0, bTimeStamp = 0, nTimeStampWidth = 0;
  std::int32_t m_bMoveYStepPulseValid = 0;
  std::unique_ptr<std::int32_t[]> m_plMoveYStepPulse;
  std::int32_t bConeExtra = 0, nConeExtraPixels = 0;
  std::string m_strText;
  std::int32_t bRotatePrint = 0;      // the job prints by turning the object (m_nRotatePRNMode)
  std::int32_t nRotateShapeMode = 0;  // cone offsets of the rotary machine (m_nShapeTypeMode)
  // Rotary machine: the job's print file is open, or its rotated copy written (m_bRotatePRNDataEnd).
  // Written by the job start and the rotation thread, read by the read thread.
  std::atomic<std::int32_t> bPrintFileOpened{0};
  double dbRotateStepAngle = 0;   // degrees the object turns per pass advance
  std::string strRotateFilePath;  // the rotated copy of the print file (m_strRotatePRNFile)
  std::int32_t bEpson4Head = 0, bEpson4HeadSelect = 0;
  std::uint16_t wHeadsPerColor = 2;
  std::int32_t nProcessDataChannels = 0;
  std::int32_t nTemplatePixels = 0, nTemplateRows = 0, nTemplateStride = 0;
  std::unique_ptr<std::uint8_t[]> pTemplate1Head, pTemplate1Tail, pTemplate2Head, pTemplate2Tail;
  std::int32_t nMergeOffset[32] = {};
  std::int32_t bDoubleHeadMerge = 0;
  std::unique_ptr<std::uint8_t[]> pTimeStampBits;
  __POC_PRINT_PARAM stPocPrintParam;  // the machine configuration
  // Bytes of pass data printed (the job pipeline's m_qwPrintedBytes): the action thread advances it,
  // the processing thread reads it.
  std::atomic<std::uint64_t> m_ullPrintedDataBytes{0};

  // ----- Print-drive state kept here; only the print-drive object uses it. Flags that one thread
  // writes and others poll are atomics.
  std::atomic<std::int32_t> m_nInitPrinterStatus{0};
  std::atomic<std::int32_t> m_bFlashSwitch{0};
  std::atomic<std::uint16_t> m_wZMotorLocation{0};
  std::atomic<std::int32_t> m_nUSBStatus{0};
  std::atomic<std::int32_t> m_bIsUSBBreak{0};
  // The board command object; the print-drive object creates it and deletes it first of the plug-in
  // objects (it holds the process logger).
  std::unique_ptr<CDrumlinVirtual> m_pDrumlin;
  std::atomic<std::uint8_t> m_byFenwold{0};
  std::atomic<std::int32_t> m_bIsStatusChanged{0};
  std::atomic<std::int32_t> m_nPrintTaskNum{0};
  // The job threads' exit flags, 1 while no such thread runs (the job pipeline's m_bActionThreadExit,
  // m_bReadThreadExit, m_bProcessThreadExit, m_bWriteThreadExit): each thread kind clears its flag as
  // it starts and sets it as its last act; the job start refuses while one is 0.
  std::atomic<std::int32_t> m_bIsEndActionProcessThread{1}, m_bIsEndReadDataProcessThread{1},
      m_bIsEndDataProcessThread{1}, m_bIsEndWriteDataThread{1};
  std::atomic<std::int32_t> m_bIsExitSoft{0};
  std::atomic<std::int32_t> m_bIsEndInitPrinterThread{0};
  std::atomic<std::int32_t> m_bIsInitPrinterRunning{0};  // m_bInitRunning of the main program
  std::atomic<std::int32_t> m_bIsOpenInkStackStatus{0};
  std::atomic<std::int32_t> m_bIsEndFreeTimePumpInkThread{1}, m_bIsEndFreeTimeFlashThread{1};
  std::atomic<std::int32_t> m_bIsXRepositionOut{1};  // m_bXRepositionExit: 1 while no X homing runs
  std::atomic<std::int32_t> m_bIsOpenProtectHead{0};
  std::atomic<std::int32_t> m_bIsEndThreadWhiteInkMixing{1};
  std::atomic<std::int32_t> m_bIsLimitMovingYMotor{0};
  std::atomic<std::int32_t> m_bIsYLimitSwitchCheck{0};
  std::atomic<std::int32_t> m_bIsZPositioning{0};
  std::atomic<std::int32_t> m_bIsZAxisMoveMent{0};
  std::atomic<std::int32_t> m_bIsUpdatedDoubleSupplyYMotoChoose{0}, m_nUpdatedPrintMarginWidth{0},
      m_nUpdatedPrintYMarginWidth{0}, m_bCyclePrint{0}, m_nTaskListTaskNum{0}, m_nUpdatedPropertyPage{0},
      m_dwTabletBottleLen{0}, m_nUpdatedObjectDiameter{0}, m_nUpdatedConeMinDiameter{0},
      m_nUpdatedConeHeight{0};
  std::int32_t* m_pbInitFenwold = nullptr;                 // the panel's flag, polled through std::atomic_ref
  std::atomic<std::int32_t> m_bJumpWhiteMoveXPending{0};   // the action thread's m_bMediaReturned
  std::atomic<std::int32_t> m_nPowerFailureResumePass{0};  // m_nResumePass
  std::atomic<std::int32_t> m_bPowerFailureResume{0};      // m_bResumePrint
  // The print file's X resolution as a divisor of the X grating resolution (1, 2 or 4); job set-up.
  std::uint8_t byXDpiDivisor = 1;
  // The done-count flag: the job start sets it, the main program stores it; read by the done count.
  std::atomic<std::int32_t> m_bIsGetPrintDoneNum{0};

  // ----- Decrypt data mode (epson_decrypt.h): the Epson-head arrangement object. It reads the job
  // values above through its owner, set by DPEDInit.
  CDataProcessingEpsonDecrypt m_EpsonDecrypt;
  // ----- End of the decrypt data mode block.

 private:
  // The reader, or null after logging that the named operation has none.
  CGarnockVirtual* Reader(const char* operation);
  dataproc::HorCombinJob CombinJob();

  // Steps of ReadOnePassData (read_pass.cpp).
  struct ReadContext;
  bool PrepareRead(ReadContext& x);
  void ReadChannel(ReadContext& x, int j, std::uint8_t** pos, std::uint8_t** start, bool lastChannel);
  int FetchLine(ReadContext& x, std::int64_t line, int plane, std::uint8_t* dst, bool* inDst);
  bool PlaceRow(ReadContext& x, std::uint8_t* dst);
  void FinishRow(ReadContext& x, int j, std::int64_t sourceLine, std::uint8_t* dst);
  void Fail(ReadContext& x, std::uint32_t code, const char* why);
  void UpdatePrintedCopies(const ReadContext& x);
  int SourcePlane(int j) const;
  int SaveInkLevel(int j) const;
  bool ConeMode() const;
  std::int64_t MergeOffset(std::int64_t v, std::int64_t kSub) const;
  // Steps of the feathering (edge_eclosion.cpp).
  int FogPrint(std::uint8_t* plane, int a, int B, int b, int c, int bHead, int bTail, bool alwaysRemainder,
               bool plainEnd, int rowsPerMask);
  int ProcessTemplate(std::uint8_t* plane, std::uint32_t pixels, int s, int firstRow, int period, int bHead,
                      int bTail, const std::uint8_t* head, const std::uint8_t* tail);

  dataproc::LogClientSink m_LogClientSink;
  mutable std::mutex m_csErrorHistory;  // protects m_mapErrorHistory
  std::map<std::uint32_t, std::uint32_t> m_mapErrorHistory;
  std::function<std::time_t()> m_fnWallClock;
  dataproc::DumpVolume m_DumpVolume;

  // ===== Processing one pass, the per-head split and the job-start head modes
  // (process_pass.cpp, part_color.cpp, head_modes.cpp).
 public:
  // Turns the pass that ReadOnePassData filled into per-slot head data: feathering, templates, colour
  // bar, white/colour split, reversal, closed-nozzle move, head split and ink statistics. pScratch
  // holds a pass (used by the white/colour split); ppbyOut has max(dwChannelCount, wHeadsPerColor ×
  // nChannelNum) buffers of wNozzlesPerRow rows of dwRowBytes; pbyColorBarOut the pass with its bar.
  // 0 success; 10013 when the colour bar fails (posted, printer status 4, later stages skipped).
  int ProcessingOnePassData(void* pScratch, std::uint8_t* pbyPass, void* unused, std::uint8_t** ppbyOut,
                            std::uint8_t* pbyColorBarOut, std::uint32_t dwImagePixels,
                            std::uint32_t dwRowBytes, int nRowsPerPlane, std::uint32_t dwOutPixels,
                            int unused1, int unused2, int d, int e, int bReverse, int nPassNumber);
  // Runs task(share, shares) for every share and returns once all have run; each share takes its own
  // channels, so a caller with a helper thread may run a share there.
  using ShareRunner = std::function<void(const std::function<void(int share, int shares)>& task)>;
  // ProcessingOnePassData with the head split and the ink statistics spread over the runner's shares,
  // for a caller that does not read the pass after it: where every slot takes its own split block,
  // the blocks are not copied back into the pass.
  int ProcessingOnePassDataOnShares(const ShareRunner& run, void* pScratch, std::uint8_t* pbyPass,
                                    std::uint8_t** ppbyOut, std::uint8_t* pbyColorBarOut,
                                    std::uint32_t dwImagePixels, std::uint32_t dwRowBytes, int nRowsPerPlane,
                                    std::uint32_t dwOutPixels, int d, int e, int bReverse, int nPassNumber);

  // Job start, in this order: merge mode, Epson mode change, real pass count, nozzle adjustment.
  void POCInitDoubleHeadMergeMode(int unused, int nYDpi, __PRINT_TYPE_DEFINED ptdPrintType, int unused2);
  // The pass count to use in merge mode, 0 when the mode cannot print the file or the count.
  int POCCalcDoubleHeadMergeModeRealPass(int unused, int nYDpi, int nPassCount, int bDivide);
  int POCIsDoubleHeaddMergeMode() const { return bDoubleHeadMerge; }
  // In merge mode sets wNozzleDPI and the configuration's nHeadsYDistance; returns 1.
  int POCEpsonModeChangeSet(__PRINT_TYPE_DEFINED ptdPrintType);
  void POCInitNozzlesAdjust(__PRINT_TYPE_DEFINED ptdPrintType);
  int POCIsNozzlesAdjust() const { return bNozzlesAdjust; }
  // Compacts and masks the segments of every plane where heads overlap (nNozzlesAdjustMode).
  // Skipped, logged, when the overlaps do not fit the plane's usable rows.
  void POCNozzlesAdjustProc(int nChannels, std::uint8_t* pbyPass, int nRows, int nRowBytes);
  int POCIsEpson4Head() const { return bEpson4Head; }
  int POCIsEpson4HeadSelect() const { return bEpson4HeadSelect; }
  // Rows the media advances per pass, before pass-count division.
  int POCGetEpson4HSelectBaseStep();
  // 1 when the white/colour split can place the job's rows (bCloseNozzleByGroup jobs): white-ink
  // types 0 and 1 need at most half the head per part, the centred types at most the plane. Job
  // set-up refuses the job on 0.
  int POCCheckWhiteColorSplit() const;

  // Stages of ProcessingOnePassData, on the pass with output rows of dwRowBytes.
  void _POCWhiteColorSplit(std::uint8_t* pbyPass, std::uint8_t* pbyScratch, std::uint32_t dwRowBytes,
                           int nRowsPerPlane);
  // Reverses every plane's usable rows when exactly one of bReverse and wYMirror is set (always on
  // machine type 18 with nDirectionMode 1). 1 when reversed.
  int _POCReversePass(std::uint8_t* pbyPass, std::uint32_t dwRowBytes, int nRowsPerPlane, int bReverse);
  int _POCMoveData(std::uint8_t* pbyPass, std::uint32_t dwRowBytes, std::uint32_t dwOutPixels,
                   int nPassNumber);
  int _POCPartColor(std::uint8_t* pbyPass, std::uint8_t** ppbyOut, std::uint32_t dwRowBytes,
                    std::uint32_t dwOutPixels, std::uint32_t dwImagePixels, int bReverse, int nPassNumber,
                    const ShareRunner* pRun = nullptr, bool* pbCounted = nullptr);
  // With a runner (ProcessingOnePassDataOnShares), *pbCounted tells whether the statistics counted
  // the split already.
  // Hands each channel's whole block of the split pass (of channels [first, end), -1: all) to the
  // statistics plug-in.
  void _POCInkStatistics(std::uint8_t* pbyPass, std::uint32_t dwRowBytes, int nFirst = 0, int nEnd = -1);
  // Service hook: called as each stage of ProcessingOnePassData starts, with its number (1 to 9);
  // a 0 answer to stage 3 fails the colour bar as a refused work allocation would. Null: no hook.
  std::function<int(int stage)> m_fnStageObserver;

  CHeadPartColor m_HeadPartColor;      // the per-head split; dumps through m_DumpVolume
  std::int32_t nCalibrationGroup = 0;  // head group of a calibration print (print type 14)
  // Nozzle-adjust masks as job set-up received them: rows and bytes per row (nAdjustTemplateParam is
  // the pattern width in bytes).
  std::int32_t nAdjustTemplateWidth = 0, nAdjustTemplateHeight = 0;

 private:
  // The rows of a plane the head split reads must lie inside the pass; logged once per object.
  std::atomic<bool> m_bPartColorRefusedLogged{false};
  std::uint64_t m_qwReadFilledBytes = 0;  // the reading thread's own
  std::atomic<bool> m_bNozzlesAdjustRefusedLogged{false};

  // ===== Pass direction, closed nozzles, cone printing and the board layout (pass_direction.cpp,
  // board_layout.cpp). The pure steps are in pass_direction.h and board_layout.h.
 public:
  // Packs every non-empty slot's rows (pixels per row, rows of (pixels × wBitsPerDot + 31) / 32 × 4
  // bytes) into its region of out for the carriage direction (1 forward), X phase and pass index, and
  // sets pSlotBitPhase and pSlotColumnStart. out holds POCGetDirectionBufferBytes(pixels) bytes,
  // cleared once by the caller: a non-empty slot's region is rewritten whole, an empty slot's (kind
  // 10) is left as it is. 0, or 10017 when data would fall outside a region (what fits is written),
  // a non-empty slot has no rows, or the job values cannot describe a region.
  int ProcessingOnePassDataDirection(void* out, std::uint8_t** rows, std::uint32_t pixels, int direction,
                                     int phase, int passIndex);
  // The same over one share of the slots with data (every shares-th, from the share-th), so that a
  // caller can spread a pass's slots over threads: each slot writes only its own region and entries.
  // PrepareDirectionSlots first, on one thread.
  int ProcessingOnePassDataDirectionShare(void* out, std::uint8_t** rows, std::uint32_t pixels, int direction,
                                          int phase, int passIndex, int share, int shares);
  void PrepareDirectionSlots();
  // The same with the cone shift of the rotary machine (machine type 17, nRotateShapeMode non-zero).
  int ProcessingOnePassDataDirection_17Cone(void* out, std::uint8_t** rows, std::uint32_t pixels,
                                            int direction, int phase, int passIndex, int coneRowBase,
                                            int passNumber, int bDoubleSide);
  // Every second byte column of each slot, undecimated (no caller in the system); 0.
  int DoubleHeadProcessingOnePassDataDirection(void* out, std::uint8_t** rows, std::uint32_t pixels,
                                               int direction);
  // Clears the rows of closed nozzles of the head slots; 1.
  int _POCCloseData(std::uint8_t** rows, std::uint32_t bytesPerRow, std::uint32_t pixels);
  // Moves the data of closed nozzles between a slot (rows A) and its partner (rows B); 1.
  int _POCCloseData_OffNozzle(std::uint8_t** rowsA, std::uint8_t** rowsB, std::uint32_t bytesPerRow,
                              std::uint32_t pixels, int passNumber);
  // The media feed of a pass in Y steps, rounded to an even value (see dataproc::RoundYFeed).
  std::int32_t POCGetPrintMotoYMovelenght(double a, double b, int* toggle);
  // Spreads the 2-bit pixels of one channel over three (no caller in the system); 1.
  int POCTX800_4To6_Channel(std::uint8_t** rows, std::uint32_t length, int source, int target1, int target2,
                            int target3);
  int _POCCloseNozzleProcess(std::uint8_t** rows, void* data) const;
  // Lays columns [first, end) of every slot's region (R pixel columns each) out for the board into
  // dst (dwPassDataBytes, cleared first). 1 done; 0 refused (nothing written, logged): no buffers,
  // columns outside the region, or a layout longer than dwPassDataBytes.
  int ProcessingWriteBoardData(const void* src, void* dst, int columns, int firstColumn, int endColumn);

  // The direction geometry of the job for rows of the given pixels.
  dataproc::DirectionGeometry POCGetDirectionGeometry(std::uint32_t pixels);
  // Bytes of the direction output: dwChannelCount regions.
  std::int64_t POCGetDirectionBufferBytes(std::uint32_t pixels);
  // Installs the closed-nozzle table (one byte per nozzle of every slot, last nozzle of a head first).
  void POCSetCloseNozzleTable(const std::uint8_t* table, std::size_t bytes);

  std::size_t dwCloseNozzleTableBytes = 0;    // entries of pCloseNozzleTable; later ones count as open
  std::unique_ptr<double[]> pConeSlotFactor;  // per slot (dwChannelCount), the factor of the cone shift

 private:
  // One share of the slots with data (ProcessingOnePassDataDirectionShare); 0 of 1: every slot.
  int PackPassSlots(void* out, std::uint8_t** rows, std::uint32_t pixels, int direction, int phase,
                    int passIndex, const int* coneArgs, int share = 0, int shares = 1);
  void EnsureSlotArrays();
  int SlotCount() const;
  std::atomic<int> m_nLogged260GroupBytes{0};  // the 260 group size already logged as unsupported

  // ===== What the job's mode files give (read at job start by the print-drive object, before the job
  // threads run; only read while they run): the off-head mode, the close-nozzle option, the white-ink
  // layer tables and the print speed limit.
 public:
  // Per board channel while the off-head mode is on: the extra Y shift in nozzle rows. With
  // pnNozzleChannel it holds at least dwChannelCount entries once the off-head file was read.
  std::unique_ptr<std::int32_t[]> pnCloseHeadVerOffset;
  std::int32_t nUseSingleHeadFeatheringOffset = 0;  // 1: head offsets from the nHeadsYDistanceOffset values
  std::uint16_t wOneHeadValidNozzle = 0;            // valid nozzles of one head, nozzles closed per group
  std::uint32_t dwOffNozzleSeamlessEclosionLine = 180;
  // The white-ink mode: roles per flag row, layers, roles per layer; per layer its roles and its
  // back-print flag; per printed row a flag per role (1 where the row prints that role).
  std::int32_t nRoleCount = 0, nWhiteLayerCount = 0, nLayerRoleCount = 0;
  std::vector<std::vector<std::int32_t>> ppnLayerColors;
  std::vector<std::int32_t> pnLayerBackPrint;
  std::vector<std::vector<std::int32_t>> ppnLayerRoleFlags;
  std::int32_t bJobBackPrint = 0;
  // Channels of the job per role (lowered by the white-ink mode), beside wWhiteChannelNum and
  // nVarnishChannelNum; the repeat counts of white, varnish and colour passes.
  std::int32_t nColorJobNum = 0;
  std::uint16_t wSpotGroup3JobNum = 0, wSpotGroup4JobNum = 0, wSpotGroup5JobNum = 0;
  std::int32_t nWhiteRepeat = 0, nVarnishRepeat = 0, nColorRepeat = 0;
  double dbXSpeedLimit = 0;  // mm/s; the last limit the action thread read
};
