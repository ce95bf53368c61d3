// The seamless band of a job printed as an endless loop: its first band of lines is printed with a
// head mask at the start and once more after the last line with the complementary end mask, so that
// the two prints add up to every dot exactly once.
//
// Every row of a band block is masked with the mask row of the same index, also for an odd number of
// rows: shifting one of the two masks by a row (as a pairwise walk over the rows would) leaves rows
// that both prints cover and rows that neither does.
#include <cerrno>
#include <cstring>

#include "platform/last_error.h"
#include "reader/feathering_files.h"
#include "reader/read_image_file.h"
#include "reader/reader_log.h"
#include "reader/template_masks.h"

namespace {

// ANDs `rows` rows of a block with the mask rows of the same index; byte j of a row uses byte
// j mod (mask row bytes), so the mask repeats every 7200 pixels across wide lines.
void MaskRows(std::uint8_t* block, std::uint32_t rows, std::uint32_t bytesPerLine, const std::uint8_t* mask,
              std::uint32_t maskRowBytes) {
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint8_t* row = block + static_cast<std::size_t>(i) * bytesPerLine;
    const std::uint8_t* m = mask + static_cast<std::size_t>(i) * maskRowBytes;
    for (std::uint32_t j = 0, k = 0; j < bytesPerLine; ++j, k = k + 1 == maskRowBytes ? 0 : k + 1)
      row[j] &= m[k];
  }
}

}  // namespace

int CReadImageFile::ReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble,
                                             std::uint16_t wNoDouble, std::uint16_t wShiftedColors) {
  ClosePrintFile(0);
  FreeLineBuffers();
  bDoubleBand = nDouble != 0 && wNoDouble == 0 ? 1 : 0;
  dwBandLines = lines;
  auto off = [this](const std::string& reason) {
    FreeLineBuffers();
    garnock::LogOnce("seamless feathering is off for the job: " + reason);
    platform::SetLastError(EINVAL);
    return 0;
  };
  if (path == nullptr || *path == '\0') return off("no print file");
  if (lines == 0 || lines > garnock::kMaxMaskRows)
    return off("a band of " + std::to_string(lines) + " lines");
  const std::uint32_t R = bDoubleBand != 0 ? 2 * lines : lines;

  std::string reason;
  platform::ReadOnlyFile file;
  const auto job = garnock::ReadJobFileHeader(path, file, reason);
  if (!job) return off(reason);
  const auto& h = job->header;
  const std::uint64_t lineBytes = prn::BytesPerLineAllColours(h);
  if (R > h.dwHeight || job->fileSize < job->headerSize + R * lineBytes) {
    return off("the print file is shorter than the band");
  }
  const auto bandBytes = garnock::CheckedBytes(h.dwColorNum, R, h.dwBytesPerLine);
  if (!bandBytes) return off("the band is too large");
  auto head = garnock::ZeroedBuffer(*bandBytes);
  auto end = garnock::ZeroedBuffer(*bandBytes);
  if (!head || !end) return off("no memory for the band");

  // Line r's colour rows go to row r of each colour's block.
  for (std::uint32_t r = 0; r < R; ++r) {
    for (std::uint32_t c = 0; c < h.dwColorNum; ++c) {
      std::uint8_t* dst = head.get() + (static_cast<std::size_t>(c) * R + r) * h.dwBytesPerLine;
      const std::uint64_t at =
          job->headerSize + r * lineBytes + static_cast<std::uint64_t>(c) * h.dwBytesPerLine;
      auto got = file.ReadAt(at, dst, h.dwBytesPerLine);
      if (!got || *got != h.dwBytesPerLine) return off("the band cannot be read");
    }
  }
  std::memcpy(end.get(), head.get(), *bandBytes);

  wBandBits = static_cast<std::uint16_t>(job->bits);
  garnock::MaskSet masks;
  if (!garnock::BuildMaskSet(lines, job->bits, false, masks, reason)) return off(reason);

  const std::uint32_t bpl = h.dwBytesPerLine;
  const std::uint32_t L = lines;
  for (std::uint32_t c = 0; c < h.dwColorNum; ++c) {
    std::uint8_t* headBlock = head.get() + static_cast<std::size_t>(c) * R * bpl;
    std::uint8_t* endBlock = end.get() + static_cast<std::size_t>(c) * R * bpl;
    const std::size_t half = static_cast<std::size_t>(L) * bpl;
    if (bDoubleBand == 0) {
      MaskRows(headBlock, L, bpl, masks.head.get(), masks.rowBytes);
      MaskRows(endBlock, L, bpl, masks.tail.get(), masks.rowBytes);
    } else if (c < wShiftedColors) {
      // Shifted by one band: the first band prints only at the end, the second is feathered.
      std::memset(headBlock, 0, half);
      MaskRows(headBlock + half, L, bpl, masks.head.get(), masks.rowBytes);
      MaskRows(endBlock + half, L, bpl, masks.tail.get(), masks.rowBytes);
    } else {
      // The first band is feathered, the second prints only at the start.
      std::memset(endBlock + half, 0, half);
      MaskRows(headBlock, L, bpl, masks.head.get(), masks.rowBytes);
      MaskRows(endBlock, L, bpl, masks.tail.get(), masks.rowBytes);
    }
  }

  pbyHeadBand = std::move(head);
  pbyEndBand = std::move(end);
  dwMaskRowBytes = masks.rowBytes;
  dwMaskRows = L;
  pbyHeadMask = std::move(masks.head);
  pbyEndMask = std::move(masks.tail);
  bandRows_ = R;
  bandBytesPerLine_ = bpl;
  bandColours_ = h.dwColorNum;
  return 1;
}

namespace {

int CopyBandRow(const std::uint8_t* band, std::uint32_t rows, std::uint32_t colours, std::uint32_t bpl,
                std::uint32_t jobBpl, int line, void* dst, int colour) {
  if (band == nullptr || dst == nullptr || line < 0 || colour < 0 ||
      static_cast<std::uint32_t>(line) >= rows || static_cast<std::uint32_t>(colour) >= colours) {
    platform::SetLastError(EINVAL);
    return 0;
  }
  // A job whose lines are shorter than the band's (another file than the band's) has no room for it.
  if (jobBpl != 0 && jobBpl < bpl) {
    platform::SetLastError(EINVAL);
    return 0;
  }
  std::memcpy(dst, band + (static_cast<std::size_t>(line) + static_cast<std::size_t>(colour) * rows) * bpl,
              bpl);
  return 1;
}

}  // namespace

int CReadImageFile::CopyLineA(int line, void* dst, int colour) {
  return CopyBandRow(pbyEndBand.get(), bandRows_, bandColours_, bandBytesPerLine_, PrnHeader.dwBytesPerLine,
                     line, dst, colour);
}

int CReadImageFile::CopyLineB(int line, void* dst, int colour) {
  return CopyBandRow(pbyHeadBand.get(), bandRows_, bandColours_, bandBytesPerLine_, PrnHeader.dwBytesPerLine,
                     line, dst, colour);
}

void CReadImageFile::FreeLineBuffers() {
  pbyHeadBand.reset();
  pbyEndBand.reset();
  pbyHeadMask.reset();
  pbyEndMask.reset();
  dwMaskRows = 0;
  bandRows_ = 0;
  bandBytesPerLine_ = 0;
  bandColours_ = 0;
}

std::uint32_t CReadImageFile::GetSeamlessEclosionLine() { return bandRows_; }
