// CGarnockVirtual: the interface of the print-file reader plug-in Garnock.so, as the print-drive
// library and the pass-data library see it.
//
// The order of the virtual functions is a contract between separately built libraries: slot 0 is
// the virtual destructor, then slots 1 to 38 in the order below. Never reorder, insert or remove a
// slot; anything new goes into an extern "C" function of the plug-in instead (see the cancel hook).
//
// int results are 1 for success and 0 for failure unless a slot says otherwise; after a failed open
// or read the thread's platform::LastError() holds the cause (an errno value).
#pragma once

#include <cstdint>

class CGarnockVirtual {
 public:
  /* 0 */ virtual ~CGarnockVirtual() = default;
  // Seamless band of L lines (2L with nDouble and wNoDouble 0). Closes the open job. 0 when the band
  // cannot be built: the job then has no band (slot 19 answers 0).
  /* 1 */ virtual int ReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble,
                                               std::uint16_t wNoDouble, std::uint16_t wShiftedColors) = 0;
  // kind 1, 2 or 3: the job arrives as section files "<path>~sectionNNN.emp"; else one file.
  /* 2 */ virtual int OpenPrintFile(const char* path, int kind) = 0;
  // Row `line` < slot 19 of the end band (A) or head band (B): the band file's dwBytesPerLine bytes.
  /* 3 */ virtual int CopyLineA(int line, void* dst, int colour) = 0;
  // Copies dwBytesPerLine bytes of colour row `colour` of job line `line` to dst.
  /* 4 */ virtual int ReadColorRow(int line, void* dst, int colour) = 0;
  /* 5 */ virtual int CopyLineB(int line, void* dst, int colour) = 0;
  // The byte with its 8 bits, resp. its four 2-bit pixels, in reverse order.
  /* 6 */ virtual std::uint8_t GetMirrorTable1Bit(std::uint8_t value) = 0;
  /* 7 */ virtual std::uint8_t GetMirrorTable2Bit(std::uint8_t value) = 0;
  /* 8 */ virtual int IsSaveInkPatternLoaded() = 0;
  // 256 blocks of 8192 × bits-per-pixel bytes; valid until the next open or close.
  /* 9 */ virtual const std::uint8_t* GetSaveInkPattern() = 0;
  // Result 0 written; 1 cannot create; 2 no memory; 3 to 6 failed write of file header, info header,
  // palette, pixels; 8 any other fault (bad arguments included).
  /* 10 */ virtual int SaveBmpFile(const char* path, const std::uint8_t* data, int width, int lines, int bits,
                                   int twoPlanes) = 0;
  // Dialect 1 to 4 of the open job's header (header size 64, 48, 84, 48).
  /* 11 */ virtual int GetHeaderKind() = 0;
  /* 12 */ virtual int SetSectionMode(int mode, std::uint32_t linesPerSection) = 0;
  // Bytes of the job that are safely on disk.
  /* 13 */ virtual int GetStoredByteCount(std::uint64_t* out) = 0;
  /* 14 */ virtual void ArmSectionScan(int arm) = 0;
  /* 15 */ virtual void SetGrowingFile(int growing) = 0;
  /* 16 */ virtual void SetAllSectionsReceived() = 0;
  /* 17 */ virtual void FreeLineBuffers() = 0;
  /* 18 */ virtual void ClosePrintFile(int deleteSections) = 0;
  /* 19 */ virtual std::uint32_t GetSeamlessEclosionLine() = 0;
  // Lines before `line` are consumed: deletes the section files wholly before the two sections that
  // hold line - 1 and the line before it.
  /* 20 */ virtual void DeleteUsedSections(int line) = 0;
  /* 21 */ virtual int CountCompleteSections() = 0;
  // Neighbour tiles: a file named "<base>_<n>.<ext>", n counted row by row from 1. Closes the open job.
  // 0 when the job is not a tile (flags and sizes below all 0). A tile whose masks cannot be built
  // answers 1 with its own edge files off (slots 24 and 26 answer 0).
  /* 22 */ virtual int ReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines,
                                                        std::uint32_t columns, int nDouble,
                                                        std::uint16_t wNoDouble, std::uint16_t unused,
                                                        int tileRows, int tilesPerRow, int tileCount,
                                                        std::uint32_t printXDpi) = 0;
  /* 23 */ virtual int HasDownTile() = 0;
  /* 24 */ virtual int HasDownFile() = 0;
  /* 25 */ virtual int HasRightTile() = 0;
  /* 26 */ virtual int HasRightFile() = 0;
  /* 27 */ virtual int GetDownBandLines() = 0;
  /* 28 */ virtual int GetRightBandWidth() = 0;
  // Per printed tile line M < dwHeight (+ N with an upper tile): line buffers hold dwBytesPerLine
  // (+ N pixels' bytes in front with a left tile). Out-of-tile lines and colours answer 0.
  /* 29 */ virtual int CutRightEdge(std::uint32_t line, std::uint8_t* buf, int colour) = 0;
  /* 30 */ virtual int ApplyDownMask(std::uint32_t line, std::uint8_t* buf, int colour) = 0;
  /* 31 */ virtual int WriteRightMsepFile() = 0;
  /* 32 */ virtual int WriteDownMsepFile() = 0;
  /* 33 */ virtual int CopyMsepLine(int line, std::uint8_t* dst, int colour) = 0;
  /* 34 */ virtual int MergeMsepLine(int line, std::uint8_t* dst, int colour) = 0;
  /* 35 */ virtual void FreeMsepBuffers() = 0;
  /* 36 */ virtual int GetMsepOffset() = 0;
  // Vertical template of lines / 2 pixels at 1 or 2 bits; 0 when it cannot be built. Slot 38 masks a
  // buffer that holds bytes / 2 free bytes and then the open job's line.
  /* 37 */ virtual int ReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits) = 0;
  /* 38 */ virtual int ApplyVerSeamlessMask(std::uint32_t line, std::uint8_t* buf, std::uint32_t bytes) = 0;
};

extern "C" {

// The factory: stores a new reader through out (null when it cannot be made) and returns 1.
int CreateObject_GARNOCKVIRTUAL(CGarnockVirtual** out);
using CreateObject_GARNOCKVIRTUAL_Fn = int (*)(CGarnockVirtual** out);

// The cancel hook: while a whole-file row waits for a view that cannot be mapped yet (a file still
// being written), the reader asks isCancelled(context) before each pause and gives up with 0 when it
// answers non-zero. Null clears it. Returns 0 when reader is not a reader of this plug-in.
int SetReadCancel_GARNOCKVIRTUAL(CGarnockVirtual* reader, int (*isCancelled)(void* context), void* context);
using SetReadCancel_GARNOCKVIRTUAL_Fn = int (*)(CGarnockVirtual* reader, int (*isCancelled)(void* context),
                                                void* context);

}  // extern "C"
