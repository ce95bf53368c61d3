// The ink estimate of the ink statistics page, as functions apart from the dialog: the drop volumes
// by the header's drop-size code, the page's maximum, and the count of a print file's dots per channel
// and drop size, line by line, with a cancel flag and a progress value shared with the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct __PRINT_TASK_INFO;

namespace inkcount {

// Drop volumes in picolitres: large, middle and small for 2-bit files, one for 1-bit files.
struct DropVolumes {
  double large = 0.0;
  double middle = 0.0;
  double small = 0.0;
  double one = 0.0;
};
// By the drop-size code: 1 → 21/14/7 and 7; 3 → 7/3/1.5 and 1.5; any other → 14/7/3 and 3; all 0
// when the head type is 0.
DropVolumes DropVolumesFor(std::uint32_t code, std::uint16_t headType);

// The fields of the task's header (64-byte form) the page reads.
struct TaskImage {
  std::uint32_t magic = 0;
  std::uint32_t bytesPerLine = 0;  // of one colour
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint32_t colours = 0;
  std::uint32_t dropCode = 0;
};
TaskImage ReadTaskImage(const __PRINT_TASK_INFO& task);

// Bytes per line × 8 / width; 1 when the width is 0.
std::uint32_t BitsPerPixel(const TaskImage& image);

// The millilitres of one channel if every pixel carried the largest drop, reckoned from the file's
// size: the page's maximum. Negative when the file cannot be opened (its size counts as 0).
double EstimateMaximum(const TaskImage& image, std::uint64_t fileSize, bool fileKnown,
                       std::uint16_t headType);

// Dots of one channel.
struct ChannelCount {
  std::uint64_t dots = 0;  // 1-bit files
  std::uint64_t small = 0, middle = 0, large = 0;
};

// Counts one file line: colours planes of bytesPerLine bytes each; the first counts.size() planes
// are counted.
void CountLine(const std::uint8_t* line, std::uint32_t bytesPerLine, bool oneBit,
               std::vector<ChannelCount>& counts);

// Channels counted at most (the result file's 32): planes beyond them are read but not counted.
inline constexpr std::uint32_t kMaxCountedChannels = 32;
// One file line of all colours larger than this is not counted (a broken header, not a print file).
inline constexpr std::uint64_t kMaxLineBytes = 64ull << 20;

enum class End { Counted, NotCounted, OpenFailed, TooLarge, ShortLine, Cancelled };

struct Outcome {
  End end = End::NotCounted;
  bool oneBit = false;
  std::vector<ChannelCount> channels;  // Counted only
};

// Reads the print file after its header (64, 84 or 48 bytes by the magic) line by line and counts
// every channel. cancel is polled before and after each line; progress gets line × 100 ÷ height after
// each line (it is left for the caller to set 100 at the end).
Outcome CountFile(const std::filesystem::path& path, const TaskImage& image, const std::atomic<int>& cancel,
                  std::atomic<int>& progress);

}  // namespace inkcount
