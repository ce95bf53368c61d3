// The sizes of every buffer one pass goes through, computed in this one place: the read thread
// allocates from it, and the pass stages check their writes against the same figures, so a stage
// never writes past what was allocated.
//
// Read layout: one plane per read channel, rowsPerPlane rows of lineBytes each (the pass line rounded
// up to 32-bit words). Output layout of the colour bar: the same planes with rows widened by the bar.
// The head split reuses the pass buffer with output rows, so the pass buffer is the larger of the two.
#pragma once

#include <cstdint>

namespace dataproc {

struct PassGeometryInput {
  std::uint32_t fileBytesPerLine = 0;  // header: bytes of one colour row
  std::uint32_t fileWidth = 0;         // header: pixels per line
  std::uint32_t pixels = 0;            // pixels of one pass line
  std::uint32_t rowsPerPlane = 0;
  std::uint32_t readChannels = 0;     // planes the read fills
  std::uint32_t processChannels = 0;  // nChannelNum: planes the processing stages walk
  std::uint32_t slots = 0;            // dwChannelCount: entries of the channel pointer arrays
  std::uint32_t bitsPerDot = 0;       // wBitsPerDot of the heads (processing layout)
  std::uint32_t headsPerColor = 0;
  std::uint32_t nozzlesPerRow = 0;
  std::int32_t colorBarSides = 0;
  std::int32_t colorBarCellPixels = 0;
  std::int32_t colorBarDistancePixels = 0;
  std::int32_t msepPixels = 0;       // neighbour-tile band width (0 when off)
  std::int32_t coneExtraPixels = 0;  // cone extra columns (0 when off)
  bool timeStamp = false;
  bool doubleHeadMerge = false;
};

struct PassGeometry {
  bool valid = false;
  const char* error = "";           // why not valid
  std::uint32_t bitsPerPixel = 0;   // of the print file: bytes per line × 8 / width
  std::uint64_t lineBytes = 0;      // dwLineBytes
  std::uint64_t fileLineBytes = 0;  // what one ReadColorRow writes
  std::uint64_t msepBytes = 0;      // right neighbour band in front of the line
  std::uint64_t coneExtraBytes = 0;
  std::uint64_t lineScratchBytes = 0;      // pbyLine
  std::uint64_t planeBytes = 0;            // rowsPerPlane × lineBytes
  std::uint64_t readPassBytes = 0;         // readChannels planes
  std::uint64_t colorBarRowBytes = 0;      // output row with the bar (lineBytes when there is no bar)
  std::uint64_t colorBarPassBytes = 0;     // processChannels planes of output rows
  std::uint64_t headSplitBytes = 0;        // heads × channels blocks of nozzle rows of output rows
  std::uint64_t passBufferBytes = 0;       // what the read thread allocates for pbyPass
  std::uint32_t pointerSlots = 0;          // entries of ppbyChannelPos / ppbyChannelStart
  std::uint32_t channelOffsetEntries = 0;  // entries of the per-channel Y offset table
};

// Bytes of a row of pixels at bits per pixel, rounded up to 32-bit words.
inline std::uint64_t WordRowBytes(std::uint64_t pixels, std::uint64_t bits) {
  return (pixels * bits + 31) / 32 * 4;
}

// Output row of the colour bar: image plus k bars (k = 1 for one side, 2 for both), in 32-bit words.
std::uint64_t ColorBarRowBytes(std::uint64_t imagePixels, std::uint32_t bitsPerDot, std::int32_t sides,
                               std::int32_t channels, std::int32_t cellPixels, std::int32_t distancePixels);

PassGeometry ComputePassGeometry(const PassGeometryInput& in);

}  // namespace dataproc
