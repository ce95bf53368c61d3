// The preview builder's worker (see preview_builder.h).
#include "mainapp/preview/preview_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "common/atomic_file.h"
#include "common/print_task_info.h"

namespace preview {
namespace {

std::atomic<RowHook> gRowHook{nullptr};

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

std::uint32_t Trunc32(double v) {
  return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// The open print file; closed on every way out.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read at offset, fewer only at the end of the file or on an error.
  std::uint64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::uint64_t bytes) const {
    std::uint64_t got = 0;
    while (got < bytes) {
      const ssize_t n = ::pread(fd_, into + got, bytes - got, static_cast<off_t>(offset + got));
      if (n <= 0) break;
      got += static_cast<std::uint64_t>(n);
    }
    return got;
  }

 private:
  int fd_;
};

// What one byte of the window adds to a channel's sum, by bit depth: the set bits (1 bit), the four
// pairs (2 bits), the low three bits of each nibble (4 bits).
using ByteTable = std::array<std::uint8_t, 256>;
ByteTable MakeTable(std::uint32_t bits) {
  ByteTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned v = 0;
    if (bits == 1) v = static_cast<unsigned>(__builtin_popcount(b));
    if (bits == 2) v = (b & 3) + ((b >> 2) & 3) + ((b >> 4) & 3) + ((b >> 6) & 3);
    if (bits == 4) v = (b & 7) + ((b >> 4) & 7);
    t[b] = static_cast<std::uint8_t>(v);
  }
  return t;
}
const ByteTable kTable1 = MakeTable(1), kTable2 = MakeTable(2), kTable4 = MakeTable(4);

// Step 3: the first word chooses the layout, then the whole header is read and converted.
bool ReadHeader(const File& f, std::uint8_t (&header64)[64], _VUNT_Prn_Image_Info& h, std::uint32_t& size) {
  std::uint8_t raw[prn::kLargestHeader] = {};
  if (f.ReadAt(0, raw, 4) != 4) return false;
  std::uint32_t magic;
  std::memcpy(&magic, raw, 4);
  const int dialect = prn::DialectOf(magic);
  size = prn::HeaderSize(dialect);
  if (f.ReadAt(0, raw, size) != size) return false;
  h = prn::ConvertHeader(dialect, raw);
  std::memcpy(header64, &h, sizeof h);
  return true;
}

// Step 10 for one colour: the sum over 16 lines of the 2 x bits-per-dot bytes at the pixel's column.
// The running remainder moves a line down when it passes 1; lines and bytes outside the block count as
// empty.
unsigned SampleColour(const std::uint8_t* block, const Geometry& g, const ByteTable& table,
                      std::uint32_t colour, std::uint64_t column, double& remainder,
                      std::uint32_t bytesPerLine) {
  const double whole = std::trunc(g.yRatio);
  const double step = g.yRatio - whole;
  const std::uint32_t wholeLines = Trunc32(whole);
  const std::uint32_t windowBytes = 2 * g.bitsPerDot;
  unsigned sum = 0;
  for (std::uint32_t j = 0; j < 16; ++j) {
    std::uint64_t line = static_cast<std::uint64_t>(j) + wholeLines - 1;
    remainder += step;
    if (remainder > 1.0) {
      remainder -= 1.0;
      ++line;
    }
    line = std::min<std::uint64_t>(line, g.blockLines - 1);
    const std::uint64_t start =
        line * g.lineBytes + static_cast<std::uint64_t>(colour) * bytesPerLine + column;
    const std::uint64_t end = std::min<std::uint64_t>(start + windowBytes, g.blockBytes);
    for (std::uint64_t i = start; i < end; ++i) sum += table[block[i]];
  }
  return sum;
}

}  // namespace

std::optional<Geometry> PlanPreview(const _VUNT_Prn_Image_Info& h) {
  if (h.dwWidth == 0 || h.dwYDpi == 0 || h.dwXDpi == 0) return std::nullopt;
  Geometry g;
  const std::uint64_t lineBits = static_cast<std::uint64_t>(h.dwBytesPerLine) * 8;
  const std::uint64_t bits = lineBits / h.dwWidth;
  if (bits == 0 || bits > 0xFFFFFFFFu) return std::nullopt;
  g.bitsPerDot = static_cast<std::uint32_t>(bits);
  g.xRatio = std::max(1.0, static_cast<double>(h.dwXDpi) / h.dwYDpi);
  g.yRatio = std::max(1.0, static_cast<double>(h.dwYDpi) / h.dwXDpi);
  // Step 5: the factor doubles until both sides fit.
  const double dots = static_cast<double>(lineBits) / g.xRatio / g.bitsPerDot;
  const double lines = static_cast<double>(h.dwHeight) / g.yRatio;
  g.width = Trunc32(dots);
  g.height = Trunc32(lines);
  while (g.width > kMaxSide || g.height > kMaxSide) {
    g.factor *= 2;
    g.width = Trunc32(static_cast<double>(lineBits) / g.xRatio / g.bitsPerDot / g.factor);
    g.height = Trunc32(static_cast<double>(h.dwHeight) / g.yRatio / g.factor);
  }
  // Step 6, in 64 bits and against the cap before anything is allocated.
  g.lineBytes = prn::BytesPerLineAllColours(h);
  const double blockLines = std::trunc(16 * g.yRatio);
  // A file without line bytes must not let a wild resolution ratio through as the block's lines.
  if (blockLines > static_cast<double>(kMaxBlockBytes) ||
      blockLines * static_cast<double>(g.lineBytes) > static_cast<double>(kMaxBlockBytes))
    return std::nullopt;
  g.blockLines = static_cast<std::uint32_t>(blockLines);
  g.blockBytes = g.blockLines * g.lineBytes;
  if (g.blockBytes > kMaxBlockBytes) return std::nullopt;
  g.bmpBytes = 4ull * g.width * g.height + kBmpHeaderBytes;
  return g;
}

void WriteBmpHeaders(const Geometry& g, const _VUNT_Prn_Image_Info& h, std::uint8_t* out) {
  std::memset(out, 0, kBmpHeaderBytes);
  Put16(out, 0x4D42);
  Put32(out + 2, static_cast<std::uint32_t>(g.bmpBytes));
  Put32(out + 10, kBmpHeaderBytes);
  Put32(out + 14, 40);
  Put32(out + 18, g.width);
  Put32(out + 22, g.height);
  Put16(out + 26, 1);
  Put16(out + 28, 32);
  // Pixels per metre of the print file, not of the reduced picture.
  Put32(out + 38, Trunc32(h.dwXDpi * 100.0 / 2.54));
  Put32(out + 42, Trunc32(h.dwYDpi * 100.0 / 2.54));
}

BuildEnd BuildPreviewBmp(const std::string& prnPath, std::uint8_t (&header64)[64],
                         const std::atomic<int>& keepGoing, const std::function<void(float)>& progress,
                         std::vector<std::uint8_t>& bmp) {
  const File file(prnPath);
  if (!file.IsOpen()) return BuildEnd::Failed;
  _VUNT_Prn_Image_Info h;
  std::uint32_t headerSize = 0;
  if (!ReadHeader(file, header64, h, headerSize)) return BuildEnd::Failed;
  const std::optional<Geometry> plan = PlanPreview(h);
  if (!plan) return BuildEnd::Failed;
  const Geometry& g = *plan;

  std::vector<std::uint8_t> block;
  try {
    block.assign(g.blockBytes, 0);
    bmp.assign(g.bmpBytes, 0xFF);
  } catch (const std::bad_alloc&) {
    return BuildEnd::Failed;
  }
  WriteBmpHeaders(g, h, bmp.data());

  const ByteTable* table = g.bitsPerDot == 1   ? &kTable1
                           : g.bitsPerDot == 2 ? &kTable2
                           : g.bitsPerDot == 4 ? &kTable4
                                               : nullptr;
  const unsigned m = g.bitsPerDot == 1 ? 1 : g.bitsPerDot == 2 ? 3 : 7;
  // The channel table holds eight inks; further colours of the file are not shown.
  const std::uint32_t colours = std::min<std::uint32_t>(h.dwColorNum, 8);
  const RowHook hook = gRowHook.load();
  double remainder = 0;
  std::uint8_t* out = bmp.data() + kBmpHeaderBytes;
  for (std::uint32_t r = 0; r < g.height; ++r) {
    // Step 8: the block of this row; a short read leaves this row and the ones above it white.
    const std::uint64_t line = static_cast<std::uint64_t>(static_cast<double>(r) * g.yRatio * g.factor);
    const std::uint64_t offset = headerSize + g.lineBytes * line;
    if (file.ReadAt(offset, block.data(), g.blockBytes) < g.blockBytes) break;
    // Step 9: right to left, so the first stored pixel shows the rightmost column.
    for (std::uint32_t x = g.width; x-- > 0;) {
      if (keepGoing.load(std::memory_order_relaxed) == 0) return BuildEnd::Cancelled;
      std::uint8_t ch[8] = {};
      if (table) {
        const std::uint64_t column = static_cast<std::uint64_t>(x * g.xRatio * g.factor * g.bitsPerDot / 8);
        for (std::uint32_t c = 0; c < colours; ++c) {
          const unsigned sum = SampleColour(block.data(), g, *table, c, column, remainder, h.dwBytesPerLine);
          ch[c] = static_cast<std::uint8_t>(sum * 255u / (256u * m));
        }
      }
      // Step 11: the light inks join their full-strength inks.
      if (h.dwColorNum == 6) {
        ch[1] = static_cast<std::uint8_t>(std::min(255, ch[1] + static_cast<int>(ch[4] * 0.6)));
        ch[2] = static_cast<std::uint8_t>(std::min(255, ch[2] + static_cast<int>(ch[5] * 0.6)));
      }
      // Step 12: cyan, magenta and yellow take away red, green and blue; black darkens all three.
      const double k = (255 - ch[0]) / 255.0;
      *out++ = static_cast<std::uint8_t>((255 - ch[3]) * k);
      *out++ = static_cast<std::uint8_t>((255 - ch[2]) * k);
      *out++ = static_cast<std::uint8_t>((255 - ch[1]) * k);
      *out++ = 0;
    }
    if (progress)
      progress(static_cast<float>(static_cast<double>(out - bmp.data()) * 100.0 /
                                  static_cast<double>(g.bmpBytes)));
    if (hook) hook(r, keepGoing);
  }
  return BuildEnd::Built;
}

BuildEnd BuildTaskPreview(__PRINT_TASK_INFO& task, const std::atomic<int>& keepGoing) {
  std::atomic_ref<float> progress(task.fPreviewProgress);
  std::atomic_ref<std::int32_t> building(task.bPreviewBuilding);
  progress.store(0);
  building.store(1);
  const std::string prnPath(task.stTaskParam.szPrnFilePath,
                            strnlen(task.stTaskParam.szPrnFilePath, sizeof task.stTaskParam.szPrnFilePath));
  const std::string bmpPath(task.szPreviewBmpPath,
                            strnlen(task.szPreviewBmpPath, sizeof task.szPreviewBmpPath));
  std::vector<std::uint8_t> bmp;
  BuildEnd end;
  try {
    end = BuildPreviewBmp(
        prnPath, task.byPrnFileHeader, keepGoing, [&](float p) { progress.store(p); }, bmp);
  } catch (...) {
    end = BuildEnd::Failed;  // a fault after the header ends the task like a finished build, unwritten
    progress.store(100);
    building.store(0);
    return end;
  }
  if (end != BuildEnd::Built) return end;
  // An uncreatable picture is no failure of the build: the views then show no picture.
  if (!bmpPath.empty())
    atomicfile::WriteFile(bmpPath, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
  progress.store(100);
  building.store(0);
  return end;
}

void SetRowHookForTests(RowHook hook) { gRowHook.store(hook); }

}  // namespace preview

unsigned PreviewBuildThread(PREVIEW_THREAD_PARAM* param) {
  if (param == nullptr || param->pbRunning == nullptr) return 0;
  if (param->pbKeepGoing != nullptr && param->pTaskList != nullptr) {
    for (__PRINT_TASK_INFO* task : *param->pTaskList) {
      if (param->pbKeepGoing->load() == 0) break;
      if (task == nullptr) continue;
      if (std::atomic_ref<float>(task->fPreviewProgress).load() >= 100) continue;
      // Jobs that arrive in section files have no one file to preview.
      const std::uint8_t jobType = task->stTaskParam.byJobType;
      if (jobType != 0 && jobType != 3) break;
      if (preview::BuildTaskPreview(*task, *param->pbKeepGoing) == preview::BuildEnd::Cancelled) break;
    }
  }
  param->pbRunning->store(0, std::memory_order_release);
  return 0;
}
