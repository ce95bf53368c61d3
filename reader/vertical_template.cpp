// The vertical seamless template of rotary jobs: the end of each line is printed once more in front of
// the line's start, the copy through the transposed template and the line's own end through its
// complement, so the two ends of the line meet without a seam. Built for 1-bit and 2-bit data alike.
#include <cerrno>

#include "platform/last_error.h"
#include "reader/pixel_bits.h"
#include "reader/read_image_file.h"
#include "reader/reader_log.h"
#include "reader/template_masks.h"

int CReadImageFile::ReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits) {
  pbyVerMaskTemp.reset();
  pbyVerLeftMask.reset();
  pbyVerRightMask.reset();
  verBits_ = 0;
  verLeftRowBytes_ = 0;
  const std::uint32_t rows = lines / 2;
  dwVerMaskRows = rows;
  dwVerMaskWidth = garnock::kMaskWidth;
  dwVerMaskRowBytes =
      static_cast<std::uint32_t>((static_cast<std::uint64_t>(bits) * garnock::kMaskWidth + 7) / 8);

  garnock::MaskSet masks;
  std::string reason;
  if (!garnock::BuildMaskSet(rows, bits, true, masks, reason)) {
    garnock::LogOnce("the vertical seamless template is off for the job: " + reason);
    platform::SetLastError(EINVAL);
    return 0;
  }
  // Only the transposed pair is used; the untransposed mask (pbyVerMaskTemp) goes with the build.
  pbyVerLeftMask = std::move(masks.left);
  pbyVerRightMask = std::move(masks.right);
  verBits_ = bits;
  verLeftRowBytes_ = masks.transposedRowBytes;
  return 1;
}

int CReadImageFile::ApplyVerSeamlessMask(std::uint32_t line, std::uint8_t* buf, std::uint32_t bytes) {
  const std::uint32_t h = bytes / 2;
  const unsigned bits = verBits_;
  if (!pbyVerLeftMask || buf == nullptr || bits == 0 || h > verLeftRowBytes_) {
    platform::SetLastError(EINVAL);
    return 0;
  }
  // The gathered pixels must be the job line's own: the line needs at least as many pixels as the copy,
  // at the bit depth the template was built for.
  const std::uint64_t copied = static_cast<std::uint64_t>(h) * (8 / bits);
  const std::uint32_t w = PrnHeader.dwWidth;
  const auto jobBits = prn::DataBitDepth(PrnHeader);
  if (!jobBits || *jobBits != bits || w < copied) {
    platform::SetLastError(EINVAL);
    return 0;
  }
  const std::size_t maskRow = static_cast<std::size_t>(line % garnock::kMaskWidth) * verLeftRowBytes_;
  const std::uint8_t* left = pbyVerLeftMask.get() + maskRow;
  const std::uint8_t* right = pbyVerRightMask.get() + maskRow;
  for (std::uint32_t i = 0; i < h; ++i) {
    const std::uint64_t x = w + static_cast<std::uint64_t>(i) * (8 / bits);
    buf[i] = static_cast<std::uint8_t>(garnock::GatherByte(buf, x, bits) & left[i]);
    garnock::KeepMaskedPixels(buf, x, bits, right[i]);
  }
  return 1;
}
