// The pass buffer sizes.
#include "dataproc/pass_geometry.h"

#include <algorithm>

namespace dataproc {

namespace {

// No pass buffer is larger than this; anything bigger is a broken job description.
constexpr std::uint64_t kLargestPass = 4ull << 30;

// Every size stays 0 and valid stays false in the result. The text is kept as a bare pointer, so
// it must outlive the geometry; the calls below pass literals.
PassGeometry Invalid(const char* why) {
  PassGeometry g;
  g.error = why;
  return g;
}

}  // namespace

std::uint64_t ColorBarRowBytes(std::uint64_t imagePixels, std::uint32_t bitsPerDot, std::int32_t sides,
                               std::int32_t channels, std::int32_t cellPixels, std::int32_t distancePixels) {
  // Other values of sides give k = 0, a plain image row. Negative counts and widths count as 0.
  // Example: 1000 pixels at 2 bits, both sides, 4 channels of 10 pixels plus a distance of 5 give
  // 1000 + 2 × 45 = 1090 pixels, 2180 bits, so 69 words or 276 bytes.
  const std::uint64_t k = sides == 3 ? 2 : (sides == 1 || sides == 2 ? 1 : 0);
  const std::int64_t bar = static_cast<std::int64_t>(std::max(channels, 0)) * std::max(cellPixels, 0) +
                           std::max(distancePixels, 0);
  return WordRowBytes(imagePixels + k * static_cast<std::uint64_t>(bar), bitsPerDot);
}

PassGeometry ComputePassGeometry(const PassGeometryInput& in) {
  if (in.fileWidth == 0) return Invalid("the print file has no width");
  // The integer division drops the row's padding: 252 bytes for 1000 pixels give 2016 / 1000 = 2
  // bits. The width test must come first because the width is the divisor.
  const std::uint64_t bpp = static_cast<std::uint64_t>(in.fileBytesPerLine) * 8 / in.fileWidth;
  if (bpp != 1 && bpp != 2) return Invalid("the print file is neither 1 nor 2 bits per pixel");
  if (in.pixels == 0 || in.rowsPerPlane == 0) return Invalid("the pass has no pixels or no rows");
  if (in.readChannels == 0 || in.readChannels > in.slots)
    return Invalid("channel count outside the board's slots");
  if (in.processChannels > in.slots) return Invalid("channel count outside the board's slots");

  PassGeometry g;
  g.bitsPerPixel = static_cast<std::uint32_t>(bpp);
  g.lineBytes = WordRowBytes(in.pixels, bpp);
  g.fileLineBytes = in.fileBytesPerLine;
  // Rounded up to bytes, not words: 5 pixels at 2 bits take (10 + 7) / 8 = 2 bytes.
  g.msepBytes = (static_cast<std::uint64_t>(std::max(in.msepPixels, 0)) * bpp + 7) / 8;
  g.coneExtraBytes = (static_cast<std::uint64_t>(std::max(in.coneExtraPixels, 0)) * bpp + 7) / 8;
  // The file line (with the neighbour band before it or half the cone columns, and the six stamp
  // bytes after it) and the pass line both fit; the slack lets word-wise copies read a whole word.
  const std::uint64_t used = std::max(g.lineBytes, g.fileLineBytes + (in.timeStamp ? 6 : 0));
  // Rounded up to 8 bytes plus 8 of slack: 100 bytes in use give 104 + 8 = 112.
  g.lineScratchBytes = (used + g.msepBytes + g.coneExtraBytes + 7) / 8 * 8 + 8;
  g.planeBytes = static_cast<std::uint64_t>(in.rowsPerPlane) * g.lineBytes;
  g.readPassBytes = g.planeBytes * in.readChannels;

  const std::uint32_t bits = in.bitsPerDot != 0 ? in.bitsPerDot : g.bitsPerPixel;
  g.colorBarRowBytes =
      in.colorBarSides == 0
          ? g.lineBytes
          : ColorBarRowBytes(in.pixels, bits, in.colorBarSides, static_cast<std::int32_t>(in.processChannels),
                             in.colorBarCellPixels, in.colorBarDistancePixels);
  g.colorBarPassBytes = g.colorBarRowBytes * in.rowsPerPlane * in.processChannels;
  g.headSplitBytes = g.colorBarRowBytes * in.headsPerColor * in.nozzlesPerRow * in.processChannels;
  const std::uint64_t processPlaneBytes = WordRowBytes(in.pixels, bits) * in.rowsPerPlane;
  g.passBufferBytes = std::max(
      {g.readPassBytes, g.colorBarPassBytes, g.headSplitBytes, processPlaneBytes * in.processChannels});
  if (g.passBufferBytes > kLargestPass || g.lineScratchBytes > kLargestPass)
    return Invalid("the pass is too large");
  g.pointerSlots = in.slots;
  // Merged heads have an offset each: ReadChannel indexes the table with heads per colour ×
  // channel + head.
  g.channelOffsetEntries = in.doubleHeadMerge ? in.headsPerColor * in.readChannels : in.readChannels;
  g.valid = true;
  return g;
}

}  // namespace dataproc
