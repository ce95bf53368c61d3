// The rotated copy of a rotary job's print file as pure functions: what the copy may be made from
// (the source's sizes are outside input and are checked against the job's rotated sizes before
// anything is allocated or written), the shear of one source line into the copy's image, the copy's
// 48-byte header, and the turned size of an image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/prn_header.h"

namespace corvane::job {

// The copy's first word: none of the three dialect magics, so the reader takes the 48-byte layout.
inline constexpr std::uint32_t kRotatedCopyMagic = 0x70727472;  // "rtrp"
inline constexpr std::size_t kRotatedHeaderBytes = 48;
inline constexpr std::uint32_t kRotatedBitsPerPixel = 2;
inline constexpr std::uint32_t kRotatedColoursMax = 64;

// The source (W, H, B, N) and the copy (W', H', B') with the shift d = H' - H and the pixels P taken
// from each source line.
struct RotationPlan {
  std::uint32_t width = 0, lines = 0, planeBytes = 0, colours = 0;
  std::uint32_t rotatedWidth = 0, rotatedLines = 0, rotatedPlaneBytes = 0;
  std::uint32_t shift = 0, pixels = 0;
  std::uint64_t lineBytes = 0;   // N x B: one source line of all planes
  std::uint64_t imageBytes = 0;  // N x B' x H'
};

enum class RotationRefusal {
  kNone,
  kBitsPerPixel,   // source or job not 2 bits per pixel
  kSourcePlane,    // B below W / 4
  kRotatedPlane,   // B' below the pixels written (a 1-bit job's B')
  kColours,        // N outside 1..64
  kFewerLines,     // H' below H: the shift would wrap
  kImageTooLarge,  // N x B' x H' does not fit memory sizes
};
const char* RotationRefusalText(RotationRefusal r);

// The plan of the copy from the file's header and the job's (already rotated) header.
RotationRefusal PlanRotation(const _VUNT_Prn_Image_Info& source, const _VUNT_Prn_Image_Info& job,
                             RotationPlan* plan);

// Per pixel i < P of a line, the shift's part that does not depend on the line: d - i / (W' / d), in
// the double arithmetic the target line is taken in (out holds P values; 0 when d is 0).
void ShearOffsets(const RotationPlan& p, double* out);

// Target line of pixel i of source line r: trunc(offset + r + 0.5), always within 0 .. H' - 1.
std::uint32_t ShearTarget(const RotationPlan& p, double offset, std::uint32_t r);

// ORs the P pixels of source line r (lineBytes bytes, plane after plane) into image (N x B' x H',
// zeroed by the caller), every pixel of every plane onto its target line.
void ShearLine(const RotationPlan& p, const double* offsets, std::uint32_t r, const std::uint8_t* line,
               std::uint8_t* image);

// The copy's header: our first word, the job's resolutions and rotated sizes, float 0.0 at 24, colours
// at 28, bits per pixel 2 at 32 and the job's word at 32 at 36 (the reader's two words), zeros to 47.
void EncodeRotatedHeader(const _VUNT_Prn_Image_Info& job, std::uint8_t* out);

// Size of an image turned by an angle around its centre (POCCountRotatePRNWidthHeight17).
struct TurnedSize {
  std::uint32_t width = 0, height = 0;
};
TurnedSize CountTurnedSize(double objectDiameterMM, std::uint32_t xDpi, std::uint32_t lines, double angle,
                           std::uint16_t headType);

}  // namespace corvane::job
