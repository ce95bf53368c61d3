// CDataProcessingEpsonDecrypt: the pass processor's companion for the head boards' decrypt data mode.
// In that mode the board leaves empty ("white") strips of a fixed width at a fixed interval in every
// pass, starting at a position the host sends before the pass. This object fixes the strip values of
// a job, computes each pass's strip position, caches the passes that print over the same area, moves
// the dots that fall into a pass's strips into other cached passes (epson_gap_repair.cpp), and hands
// the finished passes with their records to the two job rings (epson_decrypt_output.cpp).
//
// Nothing here enciphers anything: it only arranges dot data.
//
// Threads: everything runs on the decrypt processing thread, except the strip position, interval and
// width queries, which the pass set-up calls from the action thread; the position sequence is guarded
// by its own lock. The lack ring carries repair records from one pass to a later one on the same
// thread, so every access checks the ring's counts first and never waits on it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/params_pass_info.h"
#include "dataproc/buffer_pool_manager.h"

class CDataProcessing;

// Error code posted when the decrypt mode cannot have its buffers or masks.
inline constexpr std::uint32_t kErrorDecryptBuffers = 10010;

class CDataProcessingEpsonDecrypt {
 public:
  // Repair records on the lack ring.
  enum LackKind : std::uint32_t {
    kLackPassBegin = 0,
    kLackChannelBegin = 1,
    kLackRepairData = 2,
    kLackChannelEnd = 3,
    kLackPassEnd = 4,
  };
  static constexpr std::uint32_t kLackMagic = 0x2222;
  struct LackRecord {
    std::uint32_t dwMagic = kLackMagic;
    std::uint32_t dwKind = 0;
    std::uint32_t dwPassIndex = 0;
    std::uint32_t dwReserved1 = 0;
    std::uint32_t dwStripPos = 0;
    std::uint32_t dwZero = 0;
    std::uint32_t dwGapStart = 0;
    std::uint32_t dwChannel = 0;
    std::uint32_t dwLength = 0;
    std::uint32_t dwReserved2 = 0;
  };
  static_assert(sizeof(LackRecord) == 40);

  CDataProcessingEpsonDecrypt();
  ~CDataProcessingEpsonDecrypt();
  CDataProcessingEpsonDecrypt(const CDataProcessingEpsonDecrypt&) = delete;
  CDataProcessingEpsonDecrypt& operator=(const CDataProcessingEpsonDecrypt&) = delete;

  // --- Job set-up and start.
  void DPEDInitParam(std::uint16_t width, std::uint16_t interval, int third);
  // Takes the owner and its job values and builds the masks. 1 ready; 0 when the masks cannot be
  // built, after posting 10010 and setting printer status 4 through the owner.
  int DPEDInit(CDataProcessing* owner);

  // --- Strip position, interval and width (action thread).
  // Strip position of pass index k (from 0), doubled at double resolution. Asked in ascending order;
  // an index ahead of the sequence is caught up (given up on status 1, 4, 5), one below it answers
  // the last position.
  std::int32_t DPEDGetDecryWhitePos(std::uint32_t k);
  // One step of the position sequence (n = 0 starts it).
  std::int32_t DPEDRealGetDecryWhitePos(std::uint32_t n);
  std::uint16_t DPEDGetDecryWhiteInterval() const;
  std::uint16_t DPEDGetDecryWhiteWidth() const { return m_wWhiteWidth; }
  int DPEDGetSavePassDataNum() const { return static_cast<int>(m_dwCachedPasses); }

  // --- The pass cache (decrypt processing thread).
  // Starts a cache cycle sized to the job's pass count. boardBuffer receives one pass in board layout
  // and must hold the aligned block length (null: the object uses a buffer of its own). 1 ready; 0
  // when buffers cannot be had (10010 posted, status 4).
  int DPEDSetHeadCacheLen(std::uint32_t passBytes, std::uint32_t passColumns, CBufferPoolManager* dataRing,
                          int channels, void* boardBuffer, int startOffset, double yStep, int* passCounter);
  // Stores one pass (passColumns x board channels columns of column bytes each, channel after
  // channel) with its record, then repairs and hands over what is due. 0 without a cache cycle.
  int DPEDSetHeadCacheData(const std::uint8_t* passData, std::uint32_t passNumber, std::uint32_t unused,
                           const __PARAMS_PASS_INFO* record);
  void DPEDCalculationStartLine();
  void DPEDGetCurPassNumSort(int* order, std::uint32_t* base) const;
  std::int32_t DPEDGetLackStartingPosition();
  static int DPEDVerJumpWhiteCheck(const std::uint8_t* data, int count);
  void DPEDWriteSaveLackDataInfoAgreementBeginAndEnd(std::uint32_t passIndex, int channel, int kind);
  static std::uint32_t DPEDGetCommonMultiple(std::uint32_t a, std::uint32_t b) { return a * b; }
  static void GetInterpolationParam(int* a, int* b);
  void FreeDataProcessingEpsonDecrypt();

  // --- Gap repair (epson_gap_repair.cpp).
  void DPEDProcessingEpsonDecryptData();
  void DPEDProcessingEpsonDecryptData2GAnd4G();
  void DPEDProcessingEpsonDecryptData2GAnd4G1();
  // Sources of one strip in every cached pass: sources[i] is the start of the region (strip position
  // less the margin) of channel in the pass at cache position first + i. 0 when the strip lies beyond
  // the pass.
  int DPEDProcessingPartData(std::uint8_t** sources, std::uint8_t** secondSources, int channel, int unused,
                             std::uint32_t stripPos, std::uint32_t firstSlot, int* shift,
                             std::uint32_t passIndex);
  // Moves each 2-bit dot of bytes[0] into the first of bytes[1..count-1] that has none there.
  static void EclosionMergeBytes(std::uint8_t* bytes, int count);

  // --- Output (epson_decrypt_output.cpp).
  // Hands the next cached pass to the rings; 0 when the printer stopped before it was written.
  int DPEDGetProcessingEpsonDecryptData();
  // Flushes the cache at the end of a job part (last pass number given), then writes the media return
  // for the next part unless bLayerReturn is false (the image's end).
  void DPEDProcessingResidualData(std::uint32_t lastPass, bool bLayerReturn = true);
  // Board layout of one pass into board (which must hold the aligned block length). 1 done, 0 refused.
  int DPEDProcessingWriteBoardData(const void* passData, void* board, int columns, int firstColumn,
                                   int endColumn);
  int ReadEpsonDecryptEclosionTemplate();
  // Reads an 8-bit bitmap and scales it to width x height into out; 0 when it cannot be read.
  static int _GetTemplateImgData(const std::string& path, int width, int height, std::uint8_t* out);
  static int _GrayImageZoom(const std::uint8_t* src, std::uint8_t* dst, int srcWidth, int srcHeight,
                            int dstWidth, int dstHeight);

  // --- Observers (diagnostics and tests).
  std::uint32_t PassesOut() const { return m_dwPassesOut; }
  std::uint32_t CycleStart() const { return m_dwCycleStart; }
  std::uint32_t PassesRepaired() const { return m_dwPassesRepaired; }
  std::uint32_t PassBytes() const { return m_dwPassBytes; }
  std::uint32_t ColumnBytes() const { return m_dwColumnBytes; }
  std::uint32_t UnitBytes() const { return 4 * m_dwColumnBytes; }
  std::uint32_t MaskRowBytes() const { return m_dwRegionRowBytes; }
  std::uint32_t MaskRows() const { return m_dwTemplateHeight; }
  std::uint32_t MarginColumns() const { return m_dwMargin; }
  std::uint32_t RegionColumns() const { return m_dwRegionColumns; }
  std::uint32_t BlockLength() const;
  const std::uint8_t* HeadMask() const { return m_pHeadMask.get(); }
  const std::uint8_t* TailMask() const { return m_pTailMask.get(); }
  std::uint8_t* SlotData(std::uint32_t slot);
  const __PARAMS_PASS_INFO* SlotRecord(std::uint32_t slot) const;
  CBufferPoolManager& LackRing() { return m_LackRing; }
  // Lack records dropped because the ring had no room (each logged).
  std::uint32_t LackRecordsDropped() const { return m_dwLackDropped; }

 private:
  struct StepConstants {
    std::int64_t a, b, c;
  };
  StepConstants Steps() const;
  std::int32_t WhiteStepLocked(std::uint32_t n);
  void CopyRecord(const __PARAMS_PASS_INFO& from, __PARAMS_PASS_INFO& to) const;
  bool TwoGroupArithmetic() const;
  bool Stopped() const;  // printer status 1, 4 or 5
  void ReportFailure(const char* what);
  void FreeCache();

  // Lack ring access, counts checked first.
  bool LackWrite(const LackRecord& rec, const std::uint8_t* data, std::uint32_t length);
  bool LackRead(void* dest, std::uint32_t length);
  void LackReset();

  // Repair steps (epson_gap_repair.cpp).
  void RepairOnePass(bool closeNozzle);
  struct RepairView;
  void RepairStrip(RepairView& v, int channel, std::int64_t stripPos);
  void ReadBackChannel(RepairView& v, int channel);
  void MergeCarried(RepairView& v, const LackRecord& rec, std::uint8_t* buffer);
  bool RowAdmitted(const RepairView& v, std::uint32_t byteInUnit) const;
  // Whether paper column x lies in a blank strip of the pass at cycle position q: such a dot cannot
  // be printed by that pass, so it never receives one there.
  bool InBlankStrip(std::int64_t q, std::int64_t x);
  std::int64_t LackStartOf(std::int64_t q);
  std::uint32_t GapStart(int channel, std::int64_t reach, std::uint32_t* previous) const;

  // Output steps (epson_decrypt_output.cpp).
  bool WaitPoolA(std::uint64_t blockLength);
  bool WaitPoolB();
  bool WritePassRecord(__PARAMS_PASS_INFO& record);
  bool WriteSkipBlankRecords();
  void ResetRecord(__PARAMS_PASS_INFO& r, std::int32_t command);

  CDataProcessing* m_pOwner = nullptr;
  std::uint32_t m_dwPassBytes = 0;
  std::uint16_t m_wDotBits = 2;
  std::int16_t m_nHeadResolution = 0;
  std::uint16_t m_wRowLines = 180;
  std::uint16_t m_wGroupCount = 0;
  std::uint32_t m_dwDirectionMode = 0;
  std::int32_t m_nChannels = 0;
  std::int16_t m_nRowGroups = 0;
  std::uint32_t m_dwInterleave = 1;
  CBufferPoolManager* m_pDataRing = nullptr;
  void* m_pBoardBuffer = nullptr;
  std::unique_ptr<std::uint8_t[]> m_pOwnBoardBuffer;
  std::uint32_t m_dwCachedPasses = 0;
  std::uint32_t m_dwPassColumns = 0;
  std::uint16_t m_wWhiteWidth = 32;
  std::uint16_t m_wWhiteInterval = 7200;
  std::uint32_t m_dwHalfWidth = 16;
  std::uint32_t m_dwHalfInterval = 3600;
  std::int32_t m_nThirdParam = 32;
  std::int32_t m_nBoardChannels = 16;
  std::uint16_t m_wHeadType = 257;
  std::uint32_t m_dwColumnBytes = 45;
  std::uint32_t m_dwCopyBytes = 0;   // columns x board channels x column bytes
  std::uint32_t m_dwRecordInts = 0;  // entries of each cached record's channel array
  std::uint32_t m_dwCurrentPass = 0;
  std::int32_t m_nLackPos = 0;
  std::int32_t m_nLackToggle = 0;
  std::vector<std::int32_t> m_LackStarts;  // first strip of each pass of the cycle, as far as asked
  std::int32_t m_nLackStartsToggle = 0;    // restart toggle after the last entry of m_LackStarts
  std::vector<std::unique_ptr<std::uint8_t[]>> m_PassBuffers;  // one per cached pass
  std::vector<__PARAMS_PASS_INFO> m_PassRecords;               // nChannelShift points into m_RecordArrays
  std::vector<std::vector<std::int32_t>> m_RecordArrays;
  std::uint32_t m_dwPassesOut = 0;
  std::int32_t m_nStartOffset = 0;
  double m_dbYStep = 0;
  std::uint32_t m_dwCycleStart = 0;
  std::uint32_t m_dwPassesRepaired = 0;
  int* m_pPassCounter = nullptr;
  std::uint32_t m_dwPositionScale = 0;
  std::uint16_t m_wWindow[4] = {};
  bool m_bCycleReady = false;

  // Mask geometry and masks (epson_decrypt_output.cpp).
  std::uint32_t m_dwTemplateWidth = 0, m_dwTemplateHeight = 0, m_dwMargin = 0, m_dwRegionColumns = 0,
                m_dwTemplateRowBytes = 0, m_dwStripEndBytes = 0, m_dwRegionRowBytes = 0, m_dwRepairRows = 0,
                m_dwRepairRowBytes = 0;
  std::uint32_t m_dwRegionWord = 96;
  std::unique_ptr<std::uint8_t[]> m_pHeadMask, m_pTailMask, m_pRepairHeadMask, m_pRepairTailMask;

  CBufferPoolManager m_LackRing;
  std::uint32_t m_dwLackDropped = 0;
  std::int64_t m_nPairOffsetB = 0;

  // Skip-blank state.
  double m_dbYAccum = 0, m_dbYStepAccum = 0;
  std::int32_t m_bSkipping = 0;
  std::uint32_t m_dwSkippedPasses = 0;
  std::deque<std::int32_t> m_SkippedMoves;  // mode 1: one Y move per skipped pass

  mutable std::mutex m_csWhite;  // protects the position sequence state below
  std::int32_t m_nWhitePos = 0;
  std::int32_t m_nWhiteCounter = 0;
  std::int32_t m_nWhiteToggle = 0;
  std::int32_t m_nLastWhitePos = 0;  // last value handed out (unscaled)
  std::int64_t m_nPairOffsetA = 0;
};
