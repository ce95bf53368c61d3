// Building feathering masks through the template library (template.so).
#include "reader/template_masks.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/grey_bitmap.h"
#include "outside/template/template_library.h"
#include "platform/program_folder.h"
#include "reader/pixel_bits.h"

namespace garnock {
namespace {

using TemplateSession = outside::templatelib::Session;

std::unique_ptr<std::uint8_t[]> Allocate(std::uint64_t bytes) {
  // Zero bytes gives null, which callers treat like failed memory. The trailing parentheses below
  // zero the buffer.
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
}

// Nearest-neighbour scaling of the template to rows × 7200, truncating.
void ScaleTemplate(const greybitmap::Bitmap& bmp, std::uint32_t rows, std::uint8_t* grey) {
  // The source columns are the same for every row, so they are worked out once. Both edges map
  // exactly: column 0 to 0 and 7199 to width - 1. With a template 3600 wide, column 3600 gives
  // 1799.75 and takes 1799.
  std::vector<std::uint32_t> column(kMaskWidth);
  for (std::uint32_t j = 0; j < kMaskWidth; ++j) {
    column[j] = static_cast<std::uint32_t>(static_cast<double>(j) * (bmp.width - 1) / (kMaskWidth - 1));
  }
  for (std::uint32_t i = 0; i < rows; ++i) {
    // A one-row mask takes the template's first row rather than dividing by zero.
    const std::uint32_t y =
        rows == 1 ? 0 : static_cast<std::uint32_t>(static_cast<double>(i) * (bmp.height - 1) / (rows - 1));
    const std::uint8_t* src = bmp.Row(y);
    std::uint8_t* dst = grey + static_cast<std::size_t>(i) * kMaskWidth;
    for (std::uint32_t j = 0; j < kMaskWidth; ++j) dst[j] = src[column[j]];
  }
}

// Flips every bit, so a 2-bit pixel v becomes 3 - v, and ANDing data with both masks passes each
// bit through exactly one. Unused bits at a row's end are flipped too.
void Complement(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
}

}  // namespace

bool BuildMaskSet(std::uint32_t rows, std::uint32_t bits, bool transposed, MaskSet& out,
                  std::string& reason) {
  out = MaskSet{};
  // The comma expression stores the reason first and then returns false; the later failure returns
  // use the same form.
  if (bits != 1 && bits != 2) return reason = "no masks for " + std::to_string(bits) + "-bit data", false;
  if (rows == 0 || rows > kMaxMaskRows)
    return reason = "no masks of " + std::to_string(rows) + " rows", false;

  // The session is a local object, so it outlives the transform below and is destroyed on every
  // return path.
  TemplateSession session;
  if (!session.Ready()) return reason = "the template library is not ready", false;

  // The masks grow in a local set that is moved to the caller only at the end, so an early return
  // leaves the cleared output as it is.
  MaskSet set;
  set.rows = rows;
  set.bits = bits;
  set.rowBytes = MaskRowBytes(bits);
  const std::uint64_t maskBytes = static_cast<std::uint64_t>(rows) * set.rowBytes;
  // One byte per grey pixel, far more than the packed mask: 7200 rows need 51,840,000 bytes here
  // and 12,960,000 for a 2-bit head mask.
  auto grey = Allocate(static_cast<std::uint64_t>(rows) * kMaskWidth);
  set.head = Allocate(maskBytes);
  set.tail = Allocate(maskBytes);
  if (!grey || !set.head || !set.tail) return reason = "no memory for the masks", false;

  const auto bmp = greybitmap::Load(platform::ProgramPath("SpecialPRN\\SpecialPRN.prn"), reason);
  if (!bmp) return false;
  ScaleTemplate(*bmp, rows, grey.get());

  // The depth check above leaves only 1 and 2, so the second branch means 2 bits.
  const int ok = bits == 1 ? TemplateMask1Bit(grey.get(), set.head.get(), static_cast<int>(kMaskWidth),
                                              static_cast<int>(rows))
                           : TemplateMask2Bit(grey.get(), set.head.get(), static_cast<int>(kMaskWidth),
                                              static_cast<int>(rows));
  if (ok == 0) return reason = "the template library's transform failed", false;
  Complement(set.head.get(), set.tail.get(), static_cast<std::size_t>(maskBytes));

  if (transposed) {
    // Row j of the left mask collects column j of the head mask, one pixel from each head row.
    // With 100 rows at 2 bits, a transposed row takes 25 bytes and the whole mask 180,000.
    set.transposedRowBytes = TransposedRowBytes(rows, bits);
    const std::uint64_t bytes = static_cast<std::uint64_t>(kMaskWidth) * set.transposedRowBytes;
    set.left = Allocate(bytes);
    set.right = Allocate(bytes);
    if (!set.left || !set.right) return reason = "no memory for the masks", false;
    for (std::uint32_t j = 0; j < kMaskWidth; ++j) {
      std::uint8_t* row = set.left.get() + static_cast<std::size_t>(j) * set.transposedRowBytes;
      for (std::uint32_t i = 0; i < rows; ++i) {
        SetPixel(row, i, bits,
                 GetPixel(set.head.get() + static_cast<std::size_t>(i) * set.rowBytes, j, bits));
      }
    }
    Complement(set.left.get(), set.right.get(), static_cast<std::size_t>(bytes));
  }
  out = std::move(set);
  return true;
}

}  // namespace garnock
