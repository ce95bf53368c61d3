// CReadImageFile: the reader object behind CGarnockVirtual. It opens a print file or the section
// files of a job still arriving, serves single colour rows through one memory-mapped window at a
// time, says how much of a growing job is safely stored, counts and deletes section files, and keeps
// the save-ink pattern and the mirror tables for the pass-data library. It also builds and serves the
// feathering data of seamless jobs, tiled jobs and rotary jobs (slots 1, 3, 5, 17, 19, 22 to 38;
// seamless_band.cpp, neighbour_tiles.cpp, vertical_template.cpp).
//
// No threads, no locks: the print-drive library calls it from one thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  void KeepCurrentView();
  bool TakeKeptView(std::uint64_t start);
  void DropViews();
  // Maps the window at start so that it holds offset needed; remeasure reads the file size anew.
  bool MapWindow(std::uint64_t start, std::uint64_t needed, bool remeasure);
  bool MapWindowRetrying(std::uint64_t start, std::uint64_t needed);
  bool OpenSection(int section);
  void ReleaseFile();
  void RemoveSectionFiles();
  std::uint64_t CompleteSize(std::uint32_t section) const;

  // Feathering.
  void ResetTileState();
  void TurnOffOwnEdges(const std::string& reason);
  bool ReadNeighbourBand(const std::string& path, std::uint32_t rowBytes, std::uint32_t rows,
                         std::uint8_t* into);
  int WriteMsepFile(const std::string& path, std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t width,
                    const std::uint8_t* data);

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
  // Whole windows mapped before the current one, most recent last. The channels of one pass lie
  // windows apart in a wide job; keeping their windows mapped saves re-faulting every page of each
  // window at every channel switch. Only full windows are kept: a view cut short by the end of a
  // growing file is always mapped anew.
  static constexpr std::size_t kKeptViews = 16;
  std::vector<platform::MappedView> keptViews_;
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

  // Members of the feathering data, in the described order.
  int bDoubleBand = 0;
  std::uint32_t dwBandLines = 0;
  std::unique_ptr<std::uint8_t[]> pbyHeadBand;
  std::unique_ptr<std::uint8_t[]> pbyEndBand;
  std::uint16_t wBandBits = 1;
  std::uint32_t dwMaskRowBytes = 0;
  std::uint32_t dwMaskWidth = 7200;
  std::uint32_t dwMaskRows = 0;
  std::unique_ptr<std::uint8_t[]> pbyHeadMask;
  std::unique_ptr<std::uint8_t[]> pbyEndMask;
  std::string strDownInPath;
  std::string strRightInPath;
  std::string strDownOutPath;
  std::string strRightOutPath;
  std::unique_ptr<std::uint8_t[]> pbyDownIn;
  std::unique_ptr<std::uint8_t[]> pbyRightIn;
  std::unique_ptr<std::uint8_t[]> pbyDownOut;
  std::unique_ptr<std::uint8_t[]> pbyRightOut;
  int nTileNumber = 0;
  int bTileDouble = 0;
  std::uint32_t dwEdgeLines = 0;
  std::uint32_t dwEdgeWidth = 0;
  int nHasDownTile = 0;
  int nHasDownFile = 0;
  int nHasRightTile = 0;
  int nHasRightFile = 0;
  int nEdgeOffset = 0;
  std::uint32_t dwTileMaskRowBytes = 0;
  std::uint16_t wTileBits = 2;
  std::uint32_t dwTileMaskWidth = 7200;
  std::uint32_t dwTileMaskRows = 0;
  std::unique_ptr<std::uint8_t[]> pbyTileHeadMask;
  std::unique_ptr<std::uint8_t[]> pbyTileTailMask;
  std::unique_ptr<std::uint8_t[]> pbyTileLeftMask;
  std::unique_ptr<std::uint8_t[]> pbyTileRightMask;
  std::uint32_t dwVerMaskRowBytes = 0;
  std::uint32_t dwVerMaskWidth = 7200;
  std::uint32_t dwVerMaskRows = 0;
  std::unique_ptr<std::uint8_t[]> pbyVerMaskTemp;
  std::unique_ptr<std::uint8_t[]> pbyVerLeftMask;
  std::unique_ptr<std::uint8_t[]> pbyVerRightMask;

  // Geometry behind the bands, from the files they were read from (never from a later job's header).
  std::uint32_t bandRows_ = 0;  // R: rows of each colour block of the seamless bands
  std::uint32_t bandBytesPerLine_ = 0;
  std::uint32_t bandColours_ = 0;
  _VUNT_Prn_Image_Info tileHeader_{};   // the tile's own header
  std::uint32_t tileLineBytes_ = 0;     // a printed tile line: bytes per line, plus E with a left edge
  std::uint32_t tileEdgeBytes_ = 0;     // E: bytes of a right-edge band row of one colour
  std::uint32_t tilePrintedLines_ = 0;  // T: the tile's lines, plus N with an upper neighbour
  std::uint32_t verBits_ = 0;           // bits of the vertical template
  std::uint32_t verLeftRowBytes_ = 0;   // bytes of a transposed vertical-template row

  bool wholeFileOpen_ = false;  // hFile is the whole job file (not a section)
  int (*isCancelled_)(void*) = nullptr;
  void* cancelContext_ = nullptr;
};
