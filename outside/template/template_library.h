// The template library: turns a grey template image (rows × width bytes, one grey level per pixel) into
// packed 1- or 2-bit feathering masks, and fills 2-bit repair patterns. The print-file reader and the
// pass data library link it as template.so.
//
// Callers rely on: masks rows padded to 4 bytes, first pixel in the top bit(s), every byte written;
// 2-bit masks hold only 00 or 11 pixels, so that ANDing a mask (and its NOT) with 2-bit drop values
// never changes a drop size.
#pragma once

#include <cstdint>

extern "C" {
int TemplateInit();
int TemplateMask1Bit(const std::uint8_t* grey, std::uint8_t* mask, int width, int rows);
int TemplateMask2Bit(const std::uint8_t* grey, std::uint8_t* mask, int width, int rows);
int TemplateRepairFill(std::uint8_t* buffer, int width, int rows, int level);
int TemplateRelease();

// Test hooks of this stand-in: make the next calls fail, and read how often init and release ran.
void TemplateTestSetFailures(int failInit, int failTransform);
void TemplateTestCounts(int* inits, int* releases);
void TemplateTestReset();
}

namespace outside::templatelib {
// Row strides the callers compute.
inline int Mask1BitStride(int width) { return ((width + 31) / 32) * 4; }
inline int Mask2BitStride(int width) { return ((2 * width + 31) / 32) * 4; }
inline int RepairStride(int width) { return (2 * width + 7) / 8; }

// Initialise and release as one scope, so every path out of a mask build releases the library; a
// failed initialise is not released.
class Session {
 public:
  Session() : ready_(TemplateInit() != 0) {}
  ~Session() {
    if (ready_) TemplateRelease();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool Ready() const { return ready_; }

 private:
  bool ready_;
};
}  // namespace outside::templatelib
