// How the bidirectional test shares a pass's lines out between its two passes, by head type: each
// image keeps some lines of every plane and clears the rest.
#pragma once

#include <cstdint>

namespace corvane::job {

struct BidirectionSplit {
  bool evenOdd = false;  // image 1 the even lines, image 2 the odd lines
  // Otherwise image 1 keeps lines [0, firstLines), moved down by shift lines; image 2 the rest in place.
  std::uint32_t firstLines = 0;
  std::uint32_t shift = 0;
};

struct BidirectionHeads {
  int headType = 257;
  std::uint32_t lines = 0;  // L: lines of one plane in the pass
  int colours = 0;
  int headResolution = 0;  // native Y resolution of the heads
  int headGroups = 0;
};

BidirectionSplit SplitOfHeads(const BidirectionHeads& h);

// Image 1 and image 2 of a pass of `planes` planes of `lines` lines of `lineBytes` bytes each.
void SplitPass(const std::uint8_t* pass, std::uint32_t planes, std::uint32_t lines, std::uint64_t lineBytes,
               const BidirectionSplit& split, std::uint8_t* image1, std::uint8_t* image2);

}  // namespace corvane::job
