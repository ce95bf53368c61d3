// The preview builder's worker: it reduces a print file's raster to a picture of at most 300 x 300
// pixels and writes it as a 32-bit BMP beside the file. The file is never read whole: each output row
// reads one block of lines at a computed offset, so a picture of any print file costs at most 300 reads.
//
// The geometry and the sampling are plain functions so that the dialog, the open-file dialog, the
// benchmark and the fuzz target drive the same code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/prn_header.h"

struct __PRINT_TASK_INFO;

namespace preview {

inline constexpr std::uint32_t kMaxSide = 300;
// A read block above this fails the task: no real print file has lines that long, and a hostile
// header must not make the worker allocate gigabytes.
inline constexpr std::uint64_t kMaxBlockBytes = 256ull << 20;
inline constexpr std::uint32_t kBmpHeaderBytes = 54;

// What a header makes of the picture; every product in 64 bits.
struct Geometry {
  std::uint32_t bitsPerDot = 0;
  double xRatio = 1.0, yRatio = 1.0;    // each at least 1
  std::uint32_t width = 0, height = 0;  // the picture, at most 300 x 300
  double factor = 1.0;                  // reduction, a power of two
  std::uint64_t lineBytes = 0;          // one file line of all colours
  std::uint32_t blockLines = 0;         // lines read per output row
  std::uint64_t blockBytes = 0;
  std::uint64_t bmpBytes = 0;
};

// nullopt when the file cannot be previewed: width, a resolution or bits per dot of 0, or a block
// above kMaxBlockBytes.
std::optional<Geometry> PlanPreview(const _VUNT_Prn_Image_Info& h);

// The 54 header bytes of the BMP (file header and info header).
void WriteBmpHeaders(const Geometry& g, const _VUNT_Prn_Image_Info& h, std::uint8_t* out);

enum class BuildEnd {
  Built,      // the BMP is in memory (rows past a short raster stay white)
  Failed,     // the file, its header or the memory failed before the first row
  Cancelled,  // the keep-going flag went to 0
};

// Reads the print file at prnPath, rewrites header64 (the 64-byte form of its header) and builds the
// BMP bytes into bmp. progress is called after each row with the percent of the BMP filled.
BuildEnd BuildPreviewBmp(const std::string& prnPath, std::uint8_t (&header64)[64],
                         const std::atomic<int>& keepGoing, const std::function<void(float)>& progress,
                         std::vector<std::uint8_t>& bmp);

// One task of the worker: the BMP built and written (atomically) to the task's szPreviewBmpPath, the
// task's progress and building flag kept as the dialog reads them.
BuildEnd BuildTaskPreview(__PRINT_TASK_INFO& task, const std::atomic<int>& keepGoing);

// Tests: called after each output row on the worker's thread, with the keep-going flag (a test that
// cancels mid-build waits there for the flag to fall). Not for production code.
using RowHook = void (*)(std::uint32_t row, const std::atomic<int>& keepGoing);
void SetRowHookForTests(RowHook hook);

}  // namespace preview

// The worker's parameter record: the dialog's two flags and its task list (which holds one task).
struct PREVIEW_THREAD_PARAM {
  std::atomic<int>* pbRunning = nullptr;    // 1 while the worker runs; the worker lowers it last
  std::atomic<int>* pbKeepGoing = nullptr;  // the dialog lowers it to cancel
  std::vector<__PRINT_TASK_INFO*>* pTaskList = nullptr;
};

// The worker: works through the task list, then lowers the running flag. Returns 0.
unsigned PreviewBuildThread(PREVIEW_THREAD_PARAM* param);
