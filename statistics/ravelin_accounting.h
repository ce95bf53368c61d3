// The arithmetic of the statistics plug-in as pure functions: drop volumes by dot mode, the ink of one
// block of print data, a job's printed area from its task record, and the print-time text with its
// carries. CThornbyProc is the glue that keeps the totals; these are what its tests pin down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct __PRINT_TASK_INFO;

namespace ravelin {

// The fields of the task's print-file header (64-byte form) that the statistics read.
struct JobImage {
  std::uint32_t xDpi = 0;
  std::uint32_t yDpi = 0;
  std::uint32_t bytesPerLine = 0;
  std::uint32_t height = 0;  // lines
  std::uint32_t width = 0;   // pixels
  std::uint32_t dotMode = 0;
};
JobImage ReadJobImage(const __PRINT_TASK_INFO& task);

// Bytes per line × 8 / width; 0 for a width of 0 (counted as 2-bit data, like any value but 1).
std::uint32_t BitsPerPixel(const JobImage& image);

// Drop volumes in picolitres: large, medium and small for 2-bit data, one for 1-bit data.
struct DropVolumes {
  double large = 0.0;
  double medium = 0.0;
  double small = 0.0;
  double one = 0.0;
};
// Dot mode 1: 21/14/7 and 7; dot mode 3: 7/3/1.5 and 1.5; any other: 14/7/3 and 3.
DropVolumes DropVolumesForDotMode(std::uint32_t dotMode);

// Millilitres of one block: 1-bit data counts its set bits at the one-drop volume; other data its
// pixels by their bits (full, high and low counts at the large, medium and small volumes).
double BlockInk(const std::uint8_t* data, std::size_t length, bool oneBit, const DropVolumes& volumes);

// The job's width and height in metres as the printed area is reckoned (regional print, tiles or the
// image); known is false, and both are 0, when a resolution is 0.
struct PrintSize {
  double width = 0.0;
  double height = 0.0;
  bool known = false;
};
PrintSize JobPrintSize(const __PRINT_TASK_INFO& task);

// The printed area after passCount passes of a job of nPassMode passes, m², at most the image's area;
// 0 when the size is not known or nPassMode is not positive (valid false then).
struct JobArea {
  double area = 0.0;
  bool valid = false;
};
JobArea PrintedArea(const PrintSize& size, int passCount, int passMode);

// The job's full area for the total-area text, m² (pixel sizes with the tile gaps); nullopt when a
// resolution is 0.
std::optional<double> JobTotalArea(const __PRINT_TASK_INFO& task);

// The print-time text "%dD:%dH:%dM:%dS" (0 for a missing number) plus elapsed milliseconds, whole
// seconds only, with seconds and minutes carried at 60 and hours at 24.
std::string AddPrintTime(std::string_view text, std::uint32_t elapsedMs);

// "%d*%d" of the resolutions.
std::string ResolutionName(std::uint32_t xDpi, std::uint32_t yDpi);

}  // namespace ravelin
