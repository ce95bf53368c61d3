// The per-head colour split: one copy loop over the layout its head model selects.
#include "dataproc/head_part_color.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "dataproc/stream_copy.h"

// Sorts the lines of a pass into one buffer per nozzle row. The public routines differ only in the
// head model they name: Split gets that model's layout from SelectHeadLayout, and LayoutWrites and
// LayoutSourceLine then decide which buffers and lines are filled. With a usable dump volume, the
// buffers the layout writes are also saved as bitmaps through _POCTestSaveDib, and m_nDumpPass
// carries the pass number to its room check. Split returns 1 on every path, also when it copied
// nothing.
int CHeadPartColor::Split(dataproc::HeadModel model, std::uint8_t* pass, std::uint8_t** out,
                          std::uint32_t lineBytes, std::uint32_t width, std::uint16_t rowLines,
                          std::uint16_t rowGroups, int channels, int bAlternative, int bReverse,
                          int passIndex, std::uint16_t bitsPerPixel, std::uint16_t dataDpi, int headRowMode,
                          std::uint16_t headDpi) {
  if (channels < 1 || rowLines == 0 || rowGroups == 0 || pass == nullptr || out == nullptr) return 1;
  const dataproc::HeadLayout layout = dataproc::SelectHeadLayout(
      {model, bAlternative != 0, bReverse != 0, rowGroups, headRowMode, dataDpi, headDpi});
  // With no layout for this combination the output buffers keep their old contents.
  if (layout.kind == dataproc::LayoutKind::kNone) return 1;

  const bool dumps = m_pDumpVolume != nullptr && !m_pDumpVolume->Root().empty();
  const std::size_t line = lineBytes;
  // Widened before multiplying, since two 16-bit counts promote to int and 65535 × 65535 would
  // overflow it.
  const std::size_t blockLines = static_cast<std::size_t>(rowGroups) * rowLines;
  // The copy mode is chosen once from the size of the whole pass: 4 channels of 2 groups of 180
  // lines at 1000 bytes give 1,440,000 bytes to compare with the threshold.
  const bool stream = static_cast<std::size_t>(channels) * blockLines * line >= dataproc::kStreamBytes;
  for (int i = 0; i < channels; ++i) {
    const std::uint8_t* block = pass + static_cast<std::size_t>(i) * blockLines * line;
    for (int r = 0; r < rowGroups; ++r) {
      // Buffers are numbered channel first, then row group: channel 1, group 0 of 2 is out[2]. A
      // null entry is allowed and skipped.
      std::uint8_t* dst = out[static_cast<std::size_t>(i) * rowGroups + r];
      if (dst == nullptr || !dataproc::LayoutWrites(layout, rowGroups, r)) continue;
      for (int j = 0; j < rowLines; ++j) {
        const std::int64_t src = dataproc::LayoutSourceLine(layout, rowGroups, rowLines, r, j);
        // A negative source means the layout has no line for this place; the destination line is
        // left as it was, not cleared.
        if (src < 0) continue;
        dataproc::CopyBytes(dst + static_cast<std::size_t>(j) * line,
                            block + static_cast<std::size_t>(src) * line, line, stream);
      }
    }
    if (!dumps) continue;
    // Must be set before the saves below, because _POCTestSaveDib takes no pass argument and reads
    // the number from this member.
    m_nDumpPass = passIndex;
    for (int r = 0; r < rowGroups; ++r) {
      const int k = i * rowGroups + r;
      // The same test as in the copy loop, so buffers the layout does not write are not dumped.
      if (out[k] == nullptr || !dataproc::LayoutWrites(layout, rowGroups, r)) continue;
      char name[96];
      // The second number is the output buffer index, not the channel: pass 3, buffer 5 gives
      // Part_Color_03_5color.bmp. Even two 11-character integers need only 64 bytes with the
      // terminator.
      std::snprintf(name, sizeof name, "e:\\pemrix\\PartColor\\Part_Color_%02d_%dcolor.bmp", passIndex, k);
      // The result is dropped on purpose of flow: a dump that fails changes neither the remaining
      // copies nor the return value.
      _POCTestSaveDib(name, out[k], dataproc::DumpPixels(width, lineBytes, bitsPerPixel), rowLines,
                      bitsPerPixel, 0, 4);
    }
  }
  // One fence after all channels covers every streamed copy, so no return may be added between the
  // loop and this line.
  if (stream) dataproc::StreamFence();
  return 1;
}

// The unnamed argument after width is accepted to keep the routines' signatures alike and is not
// passed on.
int CHeadPartColor::HPCHeadPartColorEPSON_TX800(std::uint8_t* pass, std::uint8_t** out,
                                                std::uint32_t lineBytes, std::uint32_t width, std::uint32_t,
                                                std::uint16_t rowLines, std::uint16_t rowGroups, int channels,
                                                int bAlternative, int bReverse, int passIndex,
                                                std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                                int headRowMode, std::uint16_t headDpi) {
  return Split(dataproc::HeadModel::kTX800, pass, out, lineBytes, width, rowLines, rowGroups, channels,
               bAlternative, bReverse, passIndex, bitsPerPixel, dataDpi, headRowMode, headDpi);
}

int CHeadPartColor::HPCHeadPartColorEPSON_DX5_R800(std::uint8_t* pass, std::uint8_t** out,
                                                   std::uint32_t lineBytes, std::uint32_t width,
                                                   std::uint32_t, std::uint16_t rowLines,
                                                   std::uint16_t rowGroups, int channels, int bAlternative,
                                                   int bReverse, int passIndex, std::uint16_t bitsPerPixel,
                                                   std::uint16_t dataDpi, int headRowMode,
                                                   std::uint16_t headDpi) {
  return Split(dataproc::HeadModel::kDX5_R800, pass, out, lineBytes, width, rowLines, rowGroups, channels,
               bAlternative, bReverse, passIndex, bitsPerPixel, dataDpi, headRowMode, headDpi);
}

int CHeadPartColor::HPCHeadPartColorEPSON_W5113(std::uint8_t* pass, std::uint8_t** out,
                                                std::uint32_t lineBytes, std::uint32_t width, std::uint32_t,
                                                std::uint16_t rowLines, std::uint16_t rowGroups, int channels,
                                                int bAlternative, int bReverse, int passIndex,
                                                std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                                int headRowMode, std::uint16_t headDpi) {
  return Split(dataproc::HeadModel::kW5113, pass, out, lineBytes, width, rowLines, rowGroups, channels,
               bAlternative, bReverse, passIndex, bitsPerPixel, dataDpi, headRowMode, headDpi);
}

int CHeadPartColor::HPCHeadPartColorRICOH_G5I(std::uint8_t* pass, std::uint8_t** out, std::uint32_t lineBytes,
                                              std::uint32_t width, std::uint32_t, std::uint16_t rowLines,
                                              std::uint16_t rowGroups, int channels, int bAlternative,
                                              int bReverse, int passIndex, std::uint16_t bitsPerPixel,
                                              std::uint16_t dataDpi, int headRowMode, std::uint16_t headDpi) {
  return Split(dataproc::HeadModel::kG5I, pass, out, lineBytes, width, rowLines, rowGroups, channels,
               bAlternative, bReverse, passIndex, bitsPerPixel, dataDpi, headRowMode, headDpi);
}

int CHeadPartColor::HPCHeadPartColorRICOH_GH2220(std::uint8_t* pass, std::uint8_t** out,
                                                 std::uint32_t lineBytes, std::uint32_t width, std::uint32_t,
                                                 std::uint16_t rowLines, std::uint16_t rowGroups,
                                                 int channels, int bAlternative, int bReverse, int passIndex,
                                                 std::uint16_t bitsPerPixel, std::uint16_t dataDpi,
                                                 int headRowMode, std::uint16_t headDpi) {
  return Split(dataproc::HeadModel::kGH2220, pass, out, lineBytes, width, rowLines, rowGroups, channels,
               bAlternative, bReverse, passIndex, bitsPerPixel, dataDpi, headRowMode, headDpi);
}

// *freeBytes is written only on success; on -1 it keeps the caller's value.
int CHeadPartColor::_POCGetDiskFreeSpace(const char* path, std::int64_t* freeBytes) {
  if (path == nullptr || freeBytes == nullptr) return -1;
  std::filesystem::path target = path;
  // Only the drive prefix counts: the rest of an E: path is discarded and the volume's root is
  // queried. Without a dump volume the path goes to statvfs unchanged.
  if (m_pDumpVolume != nullptr && (path[0] == 'E' || path[0] == 'e') && path[1] == ':') {
    target = m_pDumpVolume->Root();
    if (target.empty()) return -1;
  }
  // The struct keyword is needed because the function of the same name hides the type.
  struct statvfs st {};
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. Both are
  // widened first: 2,000,000 blocks of 4096 bytes are 8,192,000,000, beyond 32 bits.
  if (::statvfs(target.c_str(), &st) != 0) return -1;
  *freeBytes = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  return 0;
}

// A null name is reported as a bad argument even when no volume is set, since it is tested first.
int CHeadPartColor::_POCTestSaveDib(const char* fileName, const std::uint8_t* data, int pixels, int rows,
                                    int bitsPerDot, int twoPlanes, int rowAlign) {
  if (fileName == nullptr) return dataproc::kDumpBadArguments;
  if (m_pDumpVolume == nullptr) return dataproc::kDumpNotWritten;
  const std::filesystem::path file = m_pDumpVolume->Resolve(fileName);
  // HasRoom is asked only once the name has resolved to a path. It gets the pass last stored by
  // Split, or 0 if none was.
  if (file.empty() || !m_pDumpVolume->HasRoom(m_nDumpPass)) return dataproc::kDumpNotWritten;
  return dataproc::SaveDib(file, data, pixels, rows, bitsPerDot, twoPlanes, rowAlign);
}
