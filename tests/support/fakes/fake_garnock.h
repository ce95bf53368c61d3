// A print-file reader for tests of the pass-data library: serves the rows of an in-memory image
// (line-major, colour rows of dwBytesPerLine bytes) and records the calls the pass operations make.
// Slots the tests do not use answer 0.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/prn_header.h"
#include "reader/garnock_virtual.h"

namespace dpfakes {

// Stands in for the reader behind its virtual interface, serving rows from memory so that no print
// file is needed. A test hands over an image with SetImage, sets openResult if opening should
// answer something else, runs the code under test, then reads Calls or CountOf. The three
// row-reading slots share one path through ReadColorRow. The image and the call list are shared
// state under mutex_, and slots with an empty body or a bare return touch neither.
class FakeGarnock : public CGarnockVirtual {
 public:
  struct Call {
    std::string operation;
    std::string path;
    // Signed 64-bit, so an int such as -1 and a 32-bit unsigned count such as 4294967295 both fit
    // unchanged.
    std::vector<std::int64_t> args;
  };

  // The image served by ReadColorRow, CopyLineA and CopyLineB.
  void SetImage(const _VUNT_Prn_Image_Info& header, std::vector<std::uint8_t> bytes);
  // Lies outside the cover of mutex_, so set it before another thread can call OpenPrintFile.
  int openResult = 1;  // what OpenPrintFile answers

  // Returns the list by value, so a test can walk it while other threads go on recording.
  std::vector<Call> Calls() const;
  int CountOf(const std::string& operation) const;

  int ReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble, std::uint16_t wNoDouble,
                               std::uint16_t wShiftedColors) override;
  int OpenPrintFile(const char* path, int kind) override;
  int CopyLineA(int line, void* dst, int colour) override { return ReadColorRow(line, dst, colour); }
  int ReadColorRow(int line, void* dst, int colour) override;
  int CopyLineB(int line, void* dst, int colour) override { return ReadColorRow(line, dst, colour); }
  std::uint8_t GetMirrorTable1Bit(std::uint8_t value) override;
  std::uint8_t GetMirrorTable2Bit(std::uint8_t value) override;
  int IsSaveInkPatternLoaded() override { return 0; }
  // Null agrees with IsSaveInkPatternLoaded answering 0; change the two together.
  const std::uint8_t* GetSaveInkPattern() override { return nullptr; }
  // Reports success without writing a file or recording the call, so a test cannot learn from
  // Calls that it ran.
  int SaveBmpFile(const char*, const std::uint8_t*, int, int, int, int) override { return 1; }
  int GetHeaderKind() override { return 1; }
  int SetSectionMode(int, std::uint32_t) override { return 1; }
  int GetStoredByteCount(std::uint64_t* out) override;
  void ArmSectionScan(int) override {}
  void SetGrowingFile(int) override {}
  void SetAllSectionsReceived() override {}
  void FreeLineBuffers() override { Record("FreeLineBuffers", "", {}); }
  // The flag is kept as the call's single argument, so a test can tell a close that asks for
  // section deletion from one that does not.
  void ClosePrintFile(int deleteSections) override { Record("ClosePrintFile", "", {deleteSections}); }
  std::uint32_t GetSeamlessEclosionLine() override;
  void DeleteUsedSections(int) override {}
  int CountCompleteSections() override { return 0; }
  int ReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines, std::uint32_t columns,
                                       int nDouble, std::uint16_t wNoDouble, std::uint16_t unused,
                                       int tileRows, int tilesPerRow, int tileCount,
                                       std::uint32_t printXDpi) override;
  int HasDownTile() override { return 0; }
  int HasDownFile() override { return 0; }
  int HasRightTile() override { return 0; }
  int HasRightFile() override { return 0; }
  int GetDownBandLines() override { return 0; }
  int GetRightBandWidth() override { return 0; }
  int CutRightEdge(std::uint32_t, std::uint8_t*, int) override { return 0; }
  int ApplyDownMask(std::uint32_t, std::uint8_t*, int) override { return 0; }
  int WriteRightMsepFile() override { return 0; }
  int WriteDownMsepFile() override { return 0; }
  int CopyMsepLine(int, std::uint8_t*, int) override { return 0; }
  int MergeMsepLine(int, std::uint8_t*, int) override { return 0; }
  void FreeMsepBuffers() override {}
  int GetMsepOffset() override { return 0; }
  int ReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits) override;
  int ApplyVerSeamlessMask(std::uint32_t, std::uint8_t*, std::uint32_t) override { return 0; }

 private:
  // FreeLineBuffers and ClosePrintFile call this without holding mutex_, so guarding calls_ falls
  // to this method.
  void Record(const char* operation, const char* path, std::vector<std::int64_t> args);

  // Mutable because the const readers must lock it too.
  mutable std::mutex mutex_;  // protects every field below
  _VUNT_Prn_Image_Info header_{};
  std::vector<std::uint8_t> image_;
  std::vector<Call> calls_;
};

}  // namespace dpfakes
