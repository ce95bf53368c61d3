#include "drive/job/bidirection_rules.h"

#include <cstring>

namespace corvane::job {

BidirectionSplit SplitOfHeads(const BidirectionHeads& h) {
  BidirectionSplit s;
  const std::uint32_t l = h.lines;
  if (h.headType == 257) {
    if (l == 1440) {
      s.firstLines = 720;
    } else if (l == 720 && h.colours == 8) {
      s.firstLines = 360;
    } else if (h.headResolution == 180 && l == 360 && h.headGroups == 2) {
      // The first group's lines sit at the foot of its 180 nozzles.
      s.firstLines = 168;
      s.shift = 12;
    } else if (h.headResolution == 180 && l == 180 && h.headGroups == 1) {
      s.firstLines = 84;
      s.shift = 10;
    } else {
      s.evenOdd = true;
    }
    return s;
  }
  // 259 and 260, and heads the table does not name: the two halves.
  s.firstLines = l / 2;
  return s;
}

void SplitPass(const std::uint8_t* pass, std::uint32_t planes, std::uint32_t lines, std::uint64_t lineBytes,
               const BidirectionSplit& split, std::uint8_t* image1, std::uint8_t* image2) {
  const std::uint64_t planeBytes = lineBytes * lines;
  std::memset(image1, 0, planeBytes * planes);
  std::memset(image2, 0, planeBytes * planes);
  for (std::uint32_t p = 0; p < planes; ++p) {
    const std::uint8_t* in = pass + p * planeBytes;
    std::uint8_t* one = image1 + p * planeBytes;
    std::uint8_t* two = image2 + p * planeBytes;
    for (std::uint32_t l = 0; l < lines; ++l) {
      const std::uint8_t* src = in + l * lineBytes;
      if (split.evenOdd) {
        std::memcpy(((l & 1) == 0 ? one : two) + l * lineBytes, src, lineBytes);
      } else if (l >= split.firstLines) {
        std::memcpy(two + l * lineBytes, src, lineBytes);
      } else if (l + split.shift < lines) {  // a line moved past the plane's end is not printed
        std::memcpy(one + (l + split.shift) * lineBytes, src, lineBytes);
      }
    }
  }
}

}  // namespace corvane::job
