// The feathering slots of the reader (seamless band, neighbour tiles, vertical template) until their
// data is built: each fails cleanly and says so once, and the neighbour queries answer "none".
#include <atomic>
#include <cstdio>

#include "reader/read_image_file.h"

namespace {

// Writes one line per slot to stderr the first time that slot is used.
int NotYetAvailable(std::atomic<bool>& said, const char* slot) {
  // The exchange returns the old value, so when several threads reach a slot together exactly one
  // of them prints. The 0 passed on is the interface's failure result.
  if (!said.exchange(true)) std::fprintf(stderr, "Garnock: %s is not available in this build\n", slot);
  return 0;
}

// The static flag sits inside the macro so that each method using it gets its own flag; one shared
// flag would silence the other slots after the first message. The macro returns from the method,
// so no statement after it would run.
#define PC_NOT_YET(slot)                  \
  do {                                    \
    static std::atomic<bool> said{false}; \
    return NotYetAvailable(said, slot);   \
  } while (0)

}  // namespace

int CReadImageFile::ReadSeamlessEclosionData(char*, std::uint32_t, int, std::uint16_t, std::uint16_t) {
  PC_NOT_YET("ReadSeamlessEclosionData");
}
int CReadImageFile::CopyLineA(int, void*, int) { PC_NOT_YET("CopyLineA"); }
int CReadImageFile::CopyLineB(int, void*, int) { PC_NOT_YET("CopyLineB"); }
// This group of slots allocates nothing, so there is nothing to release.
void CReadImageFile::FreeLineBuffers() {}
// Zero lines is the interface's answer for a job without a band.
std::uint32_t CReadImageFile::GetSeamlessEclosionLine() { return 0; }
int CReadImageFile::ReadMultipleSeamlessEclosionData(char*, std::uint32_t, std::uint32_t, int, std::uint16_t,
                                                     std::uint16_t, int, int, int, std::uint32_t) {
  PC_NOT_YET("ReadMultipleSeamlessEclosionData");
}
// The neighbour queries answer 0 without a message, because having no neighbour is a normal
// answer. A member function can have one definition in a library, so these bodies and those in
// reader/neighbour_tiles.cpp cannot be linked together.
int CReadImageFile::HasDownTile() { return 0; }
int CReadImageFile::HasDownFile() { return 0; }
int CReadImageFile::HasRightTile() { return 0; }
int CReadImageFile::HasRightFile() { return 0; }
int CReadImageFile::GetDownBandLines() { return 0; }
int CReadImageFile::GetRightBandWidth() { return 0; }
int CReadImageFile::CutRightEdge(std::uint32_t, std::uint8_t*, int) { PC_NOT_YET("CutRightEdge"); }
int CReadImageFile::ApplyDownMask(std::uint32_t, std::uint8_t*, int) { PC_NOT_YET("ApplyDownMask"); }
int CReadImageFile::WriteRightMsepFile() { PC_NOT_YET("WriteRightMsepFile"); }
int CReadImageFile::WriteDownMsepFile() { PC_NOT_YET("WriteDownMsepFile"); }
int CReadImageFile::CopyMsepLine(int, std::uint8_t*, int) { PC_NOT_YET("CopyMsepLine"); }
int CReadImageFile::MergeMsepLine(int, std::uint8_t*, int) { PC_NOT_YET("MergeMsepLine"); }
void CReadImageFile::FreeMsepBuffers() {}
int CReadImageFile::GetMsepOffset() { return 0; }
int CReadImageFile::ReadVerSeamlessEclosionTemplate(std::uint32_t, std::uint32_t) {
  PC_NOT_YET("ReadVerSeamlessEclosionTemplate");
}
int CReadImageFile::ApplyVerSeamlessMask(std::uint32_t, std::uint8_t*, std::uint32_t) {
  PC_NOT_YET("ApplyVerSeamlessMask");
}
