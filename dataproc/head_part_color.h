// CHeadPartColor: the per-head colour split. A processed pass holds, channel after channel, the lines
// of all of a channel's row groups; each routine copies every line into the buffer of the nozzle row
// that prints it, by the layout its head model uses (head_layouts.h). One routine per head model, all
// with the same arguments; the pass processor picks one by the head type word.
//
// The object holds no pass state; its only field is where its debug dumps may go, which the owner
// hands in (null: no dumps).
#pragma once

#include <cstdint>

#include "dataproc/debug_dump.h"
#include "dataproc/head_layouts.h"

class CHeadPartColor {
 public:
  CHeadPartColor() = default;
  ~CHeadPartColor() = default;

  // Arguments of every routine, in order: the pass (all channel blocks); channels × rowGroups output
  // buffers of rowLines lines each; bytes per line; width in pixels (dumps only); an unused length;
  // rowLines (nozzle lines per row); rowGroups (row groups per channel); channels; the merge layouts
  // switch; direction (non-zero: lines run the other way); pass index (dump names); bits per pixel
  // (dumps); data vertical dpi; head-row mode; head vertical dpi. Output buffers the layout does not
  // name are left as they are; the result is always 1.
  int HPCHeadPartColorEPSON_TX800(std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
                                  std::uint32_t width, std::uint32_t length, std::uint16_t rowLines,
                                  std::uint16_t rowGroups, int channels, int bAlternative, int bReverse,
                                  int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                  int headRowMode, std::uint16_t headDpi);
  int HPCHeadPartColorEPSON_DX5_R800(std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
                                     std::uint32_t width, std::uint32_t length, std::uint16_t rowLines,
                                     std::uint16_t rowGroups, int channels, int bAlternative, int bReverse,
                                     int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                     int headRowMode, std::uint16_t headDpi);
  int HPCHeadPartColorEPSON_W5113(std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
                                  std::uint32_t width, std::uint32_t length, std::uint16_t rowLines,
                                  std::uint16_t rowGroups, int channels, int bAlternative, int bReverse,
                                  int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                  int headRowMode, std::uint16_t headDpi);
  int HPCHeadPartColorRICOH_G5I(std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
                                std::uint32_t width, std::uint32_t length, std::uint16_t rowLines,
                                std::uint16_t rowGroups, int channels, int bAlternative, int bReverse,
                                int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                int headRowMode, std::uint16_t headDpi);
  int HPCHeadPartColorRICOH_GH2220(std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
                                   std::uint32_t width, std::uint32_t length, std::uint16_t rowLines,
                                   std::uint16_t rowGroups, int channels, int bAlternative, int bReverse,
                                   int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                   int headRowMode, std::uint16_t headDpi);

  // Free bytes of the volume of path into *freeBytes: 0, or -1 when the query fails. A path on drive
  // E: is asked of the dump volume.
  int _POCGetDiskFreeSpace(const char* path, std::int64_t* freeBytes);
  // The debug bitmap dump, as CDataProcessing::_POCTestSaveDib (results of debug_dump.h).
  int _POCTestSaveDib(const char* fileName, const std::uint8_t* data, int pixels, int rows, int bitsPerDot,
                      int twoPlanes, int rowAlign);

  // Where dumps go; not owned. Null: no dumps.
  void SetDumpVolume(dataproc::DumpVolume* volume) { m_pDumpVolume = volume; }

 private:
  int Split(dataproc::HeadModel model, std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
            std::uint32_t width, std::uint16_t rowLines, std::uint16_t rowGroups, int channels,
            int bAlternative, int bReverse, int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
            int headRowMode, std::uint16_t headDpi);

  dataproc::DumpVolume* m_pDumpVolume = nullptr;
  std::int64_t m_nDumpPass = 0;  // the free space is asked once per pass of dumps
};
