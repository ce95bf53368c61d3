// The rotated copy's checks, shear, header and the turned size (rules in rotate_prn_rules.h).
#include "drive/job/rotate_prn_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvane::job {
namespace {

// Writes low byte first through shifts, independent of the host's byte order: 0x70727472 becomes
// 72 74 72 70.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

const char* RotationRefusalText(RotationRefusal r) {
  switch (r) {
    case RotationRefusal::kNone:
      return "none";
    case RotationRefusal::kBitsPerPixel:
      return "not 2 bits per pixel";
    case RotationRefusal::kSourcePlane:
      return "print file's bytes per plane below its width / 4";
    case RotationRefusal::kRotatedPlane:
      return "rotated bytes per plane below the pixels written";
    case RotationRefusal::kColours:
      return "colour count outside 1 to 64";
    case RotationRefusal::kFewerLines:
      return "rotated line count below the print file's";
    case RotationRefusal::kImageTooLarge:
      return "rotated image too large";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about an enumerator left out.
  return "?";
}

// Works on a local plan and stores it only at the end, so a refused caller's plan is unchanged.
// The checks run in order and the first that fails is the reason reported.
RotationRefusal PlanRotation(const _VUNT_Prn_Image_Info& source, const _VUNT_Prn_Image_Info& job,
                             RotationPlan* plan) {
  RotationPlan p;
  p.width = source.dwWidth;
  p.lines = source.dwHeight;
  p.planeBytes = source.dwBytesPerLine;
  p.colours = source.dwColorNum;
  p.rotatedWidth = job.dwWidth;
  p.rotatedLines = job.dwHeight;
  p.rotatedPlaneBytes = job.dwBytesPerLine;
  if (source.dwBitsPerPixel != kRotatedBitsPerPixel || job.dwBitsPerPixel != kRotatedBitsPerPixel)
    return RotationRefusal::kBitsPerPixel;
  if (p.colours < 1 || p.colours > kRotatedColoursMax) return RotationRefusal::kColours;
  // The division rounds down on purpose, matching the pixel count below: a width of 10 needs 2
  // bytes, and the last 2 pixels are not taken.
  if (p.planeBytes < p.width / 4) return RotationRefusal::kSourcePlane;
  if (p.rotatedLines < p.lines) return RotationRefusal::kFewerLines;
  p.shift = p.rotatedLines - p.lines;
  // Whole source bytes only, cut to the copy's width: W = 10 and W' = 100 give 8 pixels, W' = 6
  // gives 6. With the check above, i / 4 stays inside a source plane for every i below this count.
  p.pixels = std::min(p.width / 4 * 4, p.rotatedWidth);
  // The same bound for the copy: 6 pixels need 2 bytes, so B' = 1 is refused (4 < 6). The product
  // is taken in 64 bits so that it cannot wrap.
  if (std::uint64_t{p.rotatedPlaneBytes} * 4 < p.pixels) return RotationRefusal::kRotatedPlane;
  p.lineBytes = std::uint64_t{p.colours} * p.planeBytes;
  // Colours are at most 64, so N x B' fits 64 bits; the product with H' may not.
  const std::uint64_t perLine = std::uint64_t{p.colours} * p.rotatedPlaneBytes;
  // The second test leaves room for the header, so the caller's sum of header and image cannot
  // wrap either.
  if (__builtin_mul_overflow(perLine, std::uint64_t{p.rotatedLines}, &p.imageBytes) ||
      p.imageBytes > std::numeric_limits<std::size_t>::max() - kRotatedHeaderBytes)
    return RotationRefusal::kImageTooLarge;
  *plan = p;
  return RotationRefusal::kNone;
}

// Example: W' = 8 and d = 4 give a step of 2 and offsets 4, 3.5, 3, 2.5 and so on down to 0.5. The
// left edge moves down by the full shift and the right edge hardly at all.
void ShearOffsets(const RotationPlan& p, double* out) {
  const double d = p.shift;
  // With d = 0 there is nothing to shear; a step of 0 marks that case and avoids the division.
  const double step = d == 0 ? 0 : static_cast<double>(p.rotatedWidth) / d;
  for (std::uint32_t i = 0; i < p.pixels; ++i) out[i] = step == 0 ? 0 : d - i / step;
}

std::uint32_t ShearTarget(const RotationPlan& p, double offset, std::uint32_t r) {
  const double t = std::trunc(offset + r + 0.5);
  // i < P <= W' keeps the offset within 0 .. d; the bound only guards the last rounding.
  if (!(t >= 0)) return 0;
  const double last = static_cast<double>(p.rotatedLines) - 1;
  return static_cast<std::uint32_t>(std::min(t, last));
}

void ShearLine(const RotationPlan& p, const double* offsets, std::uint32_t r, const std::uint8_t* line,
               std::uint8_t* image) {
  const std::uint64_t targetLine = std::uint64_t{p.colours} * p.rotatedPlaneBytes;
  std::uint32_t i = 0;
  while (i < p.pixels) {
    // A run of pixels on one target line within one byte is moved under one mask.
    const std::uint32_t t = ShearTarget(p, offsets[i], r);
    // The end of the byte holding pixel i, or of the line if that comes first: i = 5 gives 8.
    const std::uint32_t byteEnd = std::min((i / 4 + 1) * 4, p.pixels);
    std::uint32_t end = i + 1;
    while (end < byteEnd && ShearTarget(p, offsets[end], r) == t) ++end;
    std::uint8_t mask = 0;
    // Pixel 0 of a byte sits in its top two bits, pixel 3 in the lowest two.
    for (std::uint32_t k = i; k < end; ++k) mask |= static_cast<std::uint8_t>(0xC0u >> (2 * (k % 4)));
    std::uint8_t* dst = image + t * targetLine + i / 4;
    const std::uint8_t* src = line + i / 4;
    // Planes lie B apart in the source and B' apart in the copy. OR keeps the pixels that other
    // source lines have already put into the same byte.
    for (std::uint32_t v = 0; v < p.colours; ++v)
      dst[std::uint64_t{v} * p.rotatedPlaneBytes] |=
          static_cast<std::uint8_t>(src[std::uint64_t{v} * p.planeBytes] & mask);
    i = end;
  }
}

void EncodeRotatedHeader(const _VUNT_Prn_Image_Info& job, std::uint8_t* out) {
  // Gives the bytes after the last field, 40 to 47, their zeros.
  std::memset(out, 0, kRotatedHeaderBytes);
  Put32(out, kRotatedCopyMagic);
  Put32(out + 4, job.dwXDpi);
  Put32(out + 8, job.dwYDpi);
  Put32(out + 12, job.dwBytesPerLine);
  Put32(out + 16, job.dwHeight);
  Put32(out + 20, job.dwWidth);
  const float zero = 0.0f;
  // Copied as bytes because out need not be aligned for a float.
  std::memcpy(out + 24, &zero, sizeof zero);
  Put32(out + 28, job.dwColorNum);
  Put32(out + 32, kRotatedBitsPerPixel);
  Put32(out + 36, job.dwPassNum);
}

// Maps the border of an image of n columns by h lines about its centre and measures the box around
// the result. The map is linear, so the extremes lie on the border and the interior need not be
// visited; the cost grows with n + h.
TurnedSize CountTurnedSize(double objectDiameterMM, std::uint32_t xDpi, std::uint32_t lines, double angle,
                           std::uint16_t headType) {
  constexpr double kCircle = 3.141592;
  constexpr double kPi = 3.141592653589;
  // Circumference in inches times dots per inch: 100 mm at 254 dpi gives 3141 columns.
  const double columns = std::trunc(objectDiameterMM * kCircle * xDpi / 25.4);
  // Converting NaN, infinity or an oversized double to an integer is undefined, so such values are
  // sorted out first: non-finite or non-positive gives 0, large ones stop at the int32 maximum.
  const auto n =
      static_cast<std::int64_t>(std::isfinite(columns) && columns > 0
                                    ? std::min(columns, double{std::numeric_limits<std::int32_t>::max()})
                                    : 0);
  const std::int64_t h = lines;
  const std::int64_t cx = (n + 1) / 2, cy = (h + 1) / 2;
  const double a = angle * kPi / 180;
  // Head type 513 turns the Y part by 0.6 of the angle and 514 by 1.2: 30 degrees become 18 and
  // 36. Other types use the same angle for both parts.
  const double a2 = headType == 513 ? angle * kPi / 300 : headType == 514 ? angle * kPi / 150 : a;
  const double ca = std::cos(a), sa = std::sin(a), ca2 = std::cos(a2), sa2 = std::sin(a2);
  // Starting at 0 keeps the origin inside the box, so the minima are never positive and the sum of
  // absolute values below equals maximum minus minimum.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  const auto take = [&](double X, double Y) {
    const double x = cx + X * ca + Y * sa2;
    const double y = cy - X * sa + Y * ca2;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  };
  for (std::int64_t col = 0; col < n; ++col) {
    take(static_cast<double>(col - cx), static_cast<double>(-cy));
    take(static_cast<double>(col - cx), static_cast<double>(h - cy));
  }
  for (std::int64_t line = 0; line < h; ++line) {
    take(static_cast<double>(-cx), static_cast<double>(line - cy));
    take(static_cast<double>(n - cx), static_cast<double>(line - cy));
  }
  // Saturates, since converting a double beyond the 32-bit range would be undefined.
  const auto whole = [](double v) {
    const double t = std::trunc(v);
    return t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
  };
  TurnedSize s;
  // The 0.9 rounds up nearly every fraction but leaves whole numbers alone: at angle 0, 10 columns
  // give trunc(10.9) = 10.
  s.width = whole(std::fabs(minX) + std::fabs(maxX) + 0.9);
  s.height = whole(std::fabs(minY) + std::fabs(maxY) + 0.9);
  return s;
}

}  // namespace corvane::job
