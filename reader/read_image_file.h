// CReadImageFile: the reader object behind CGarnockVirtual. It opens a print file or the section
// files of a job still arriving, serves single colour rows through one memory-mapped window at a
// time, says how much of a growing job is safely stored, counts and deletes section files, and keeps
// the save-ink pattern and the mirror tables for the pass-data library.
//
// No threads, no locks: the print-drive library calls it from one thread at a time. The feathering
// slots (1, 3, 5, 17, 19, 22 to 38) are placeholders until the feathering data is built.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "common/prn_header.h"
#include "platform/file_mapping.h"
#include "reader/garnock_virtual.h"

class CReadImageFile : public CGarnockVirtual {
 public:
  // A whole-file row whose view cannot be mapped is tried again this often, 100 ms apart.
  static constexpr int kViewRetryLimit = 50;
  static constexpr std::uint32_t kViewRetryPauseMs = 100;
  // A growing file is trusted up to this many bytes behind its end ...
  static constexpr std::uint64_t kGrowingMargin = 0x4000000;
  // ... until it has stood at its full size this long.
  static constexpr std::uint32_t kFullSizeGraceMs = 3000;
  // A scan of the disk counts at most this many sections.
  static constexpr int kSectionsPerScan = 51;

  CReadImageFile();
  ~CReadImageFile() override;

  int ReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble, std::uint16_t wNoDouble,
                               std::uint16_t wShiftedColors) override;
  int OpenPrintFile(const char* path, int kind) override;
  int CopyLineA(int line, void* dst, int colour) override;
  int ReadColorRow(int line, void* dst, int colour) override;
  int CopyLineB(int line, void* dst, int colour) override;
  std::uint8_t GetMirrorTable1Bit(std::uint8_t value) override;
  std::uint8_t GetMirrorTable2Bit(std::uint8_t value) override;
  int IsSaveInkPatternLoaded() override;
  const std::uint8_t* GetSaveInkPattern() override;
  int SaveBmpFile(const char* path, const std::uint8_t* data, int width, int lines, int bits,
                  int twoPlanes) override;
  int GetHeaderKind() override;
  int SetSectionMode(int mode, std::uint32_t linesPerSection) override;
  int GetStoredByteCount(std::uint64_t* out) override;
  void ArmSectionScan(int arm) override;
  void SetGrowingFile(int growing) override;
  void SetAllSectionsReceived() override;
  void FreeLineBuffers() override;
  void ClosePrintFile(int deleteSections) override;
  std::uint32_t GetSeamlessEclosionLine() override;
  void DeleteUsedSections(int line) override;
  int CountCompleteSections() override;
  int ReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines, std::uint32_t columns,
                                       int nDouble, std::uint16_t wNoDouble, std::uint16_t unused,
                                       int tileRows, int tilesPerRow, int tileCount,
                                       std::uint32_t printXDpi) override;
  int HasDownTile() override;
  int HasDownFile() override;
  int HasRightTile() override;
  int HasRightFile() override;
  int GetDownBandLines() override;
  int GetRightBandWidth() override;
  int CutRightEdge(std::uint32_t line, std::uint8_t* buf, int colour) override;
  int ApplyDownMask(std::uint32_t line, std::uint8_t* buf, int colour) override;
  int WriteRightMsepFile() override;
  int WriteDownMsepFile() override;
  int CopyMsepLine(int line, std::uint8_t* dst, int colour) override;
  int MergeMsepLine(int line, std::uint8_t* dst, int colour) override;
  void FreeMsepBuffers() override;
  int GetMsepOffset() override;
  int ReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits) override;
  int ApplyVerSeamlessMask(std::uint32_t line, std::uint8_t* buf, std::uint32_t bytes) override;

  // The cancel hook of the bounded view retry (SetReadCancel_GARNOCKVIRTUAL).
  void SetCancelCheck(int (*isCancelled)(void*), void* context);

 private:
  bool IsSectionJob() const { return nSectionMode >= 1 && nSectionMode <= 3; }
  std::uint32_t HeaderBytes() const { return prn::HeaderSize(nHeaderKind); }
  std::uint64_t RowBytes() const { return prn::BytesPerLineAllColours(PrnHeader); }
  bool Cancelled() const { return isCancelled_ != nullptr && isCancelled_(cancelContext_) != 0; }

  // Open steps.
  bool OpenSectionHeader();
  bool OpenWholeFile();
  bool LoadSaveInkPattern();
  bool TakeHeader(const std::uint8_t* bytes, std::uint64_t available);
  int FailOpen(std::uint32_t error);

  // Row reading.
  bool RowOffset(int line, int colour, std::uint64_t base, std::uint32_t lineInFile, std::uint64_t* p);
  bool CopyRow(std::uint64_t p, std::uint8_t* dst, bool retryViews);
  // Maps the window at start so that it holds offset needed; remeasure reads the file size anew.
  bool MapWindow(std::uint64_t start, std::uint64_t needed, bool remeasure);
  bool MapWindowRetrying(std::uint64_t start, std::uint64_t needed);
  bool OpenSection(int section);
  void ReleaseFile();
  std::uint64_t CompleteSize(std::uint32_t section) const;

  // Members of the reader, in the described order.
  _VUNT_Prn_Image_Info PrnHeader{};
  int nHeaderKind = 0;
  int bFileOpen = 0;
  platform::ReadOnlyFile hFile;
  platform::FileMapping hMapping;
  std::uint32_t dwLastError = 0;
  std::uint64_t ullFileSize = 0;
  std::uint64_t ullOpenSize = 0;
  std::uint32_t dwGranularity = 0;
  std::uint32_t dwWindowSize = 0;
  std::uint32_t dwViewSize = 0;
  std::uint64_t ullViewSize = 0;
  platform::MappedView view_;  // owns the view pbyView points into
  const std::uint8_t* pbyView = nullptr;
  std::uint64_t ullViewStart = 0;
  std::uint64_t ullViewEnd = 0;
  std::uint32_t nSectionMode = 0;
  std::uint32_t dwLinesPerSection = 0;
  int nCurSection = -1;
  int nDeletedSection = 0;
  std::uint32_t bAllReceived = 0;
  std::uint32_t bScanSections = 1;
  int nCompleteSections = 0;
  std::uint32_t bGrowingFile = 0;
  int bFullSizeSeen = 0;
  std::uint32_t dwFullSizeTick = 0;
  std::string strFilePath;
  std::unique_ptr<std::uint8_t[]> pbySaveInkPattern;
  int bSaveInkPatternLoaded = 0;

  bool wholeFileOpen_ = false;  // hFile is the whole job file (not a section)
  int (*isCancelled_)(void*) = nullptr;
  void* cancelContext_ = nullptr;
};
