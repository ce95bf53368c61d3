// Ostrel.so, our stand-in for the outside feathering library: deterministic ramp masks.
//
// Band masks: the band is W rows, W = the rows the job set-up takes off the feed for feathering
// (percent × job nozzles × heads per colour / 200), rounded down to even. Row i of the start mask keeps
// the pixels whose rank in a 16-pixel ordered-dither row is below (i + 1) × 16 / (W + 1): the band
// fades in row by row, each row keeping exactly that many pixels of 16. The order is shifted from row
// to row so that kept pixels do not line up in columns. The end mask is the exact complement row for row.
// Nozzle-adjust masks are the same ramp over kAdjustRows rows, above the boundary fading out and below it
// fading in.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "outside/ostrel/print_eclosion_virtual.h"

namespace ostrel {
namespace {

constexpr int kPatternPixels = 16;  // pixels of a mask row's pattern
constexpr int kAdjustRows = 32;     // the longest head overlap the adjust masks serve

// Rank 0 to 15 of pixel x in row y: the bit-reversed position, shifted by 5 per row.
int Rank(int x, int y) {
  const int p = (x + 5 * y) % kPatternPixels;
  return ((p & 1) << 3) | ((p & 2) << 1) | ((p & 4) >> 1) | ((p & 8) >> 3);
}

// Writes rows of kPatternPixels pixels; pixel x of row r is kept when keep(x, r).
template <class Keep>
void FillRows(std::uint8_t* out, int rows, int bitsPerDot, Keep keep) {
  const int rowBytes = bitsPerDot * kPatternPixels / 8;
  const unsigned pixelMask = bitsPerDot == 1 ? 1u : 3u;
  std::memset(out, 0, static_cast<std::size_t>(rows) * rowBytes);
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* row = out + static_cast<std::size_t>(r) * rowBytes;
    for (int x = 0; x < kPatternPixels; ++x) {
      if (!keep(x, r)) continue;
      const int bit = x * bitsPerDot;
      row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | pixelMask << (8 - bitsPerDot - bit % 8));
    }
  }
}

// Row r of a ramp of n rows keeps the pixels ranked below its threshold.
bool RampKeeps(int x, int r, int n) { return Rank(x, r) < (r + 1) * kPatternPixels / (n + 1); }

class PrintEclosion final : public CPrintEclosionVirtual {
 public:
  int Initialize(int, int jobNozzles, int bitsPerDot, int, int, int headsPerColor, int edge) override {
    initialised_ = false;
    if ((bitsPerDot != 1 && bitsPerDot != 2) || jobNozzles <= 0 || headsPerColor <= 0) return 0;
    bitsPerDot_ = bitsPerDot;
    rows_ = jobNozzles * headsPerColor;
    edge_ = edge != 0;
    initialised_ = true;
    adjustPrepared_ = false;
    return 1;
  }
  void SetFeatheringPercent(int percent) override { percent_ = std::clamp(percent, 0, 100); }
  void SetPassCount(int passes) override { passes_ = passes; }
  void SetHeadRowMode(int mode) override { headRowMode_ = mode; }
  void SetDoubleHeadMerge(int on) override { merge_ = on; }

  int GetTemplateWidth() override {
    if (!initialised_ || !edge_) return 0;
    return std::min(rows_, percent_ * rows_ / 200) / 2 * 2;
  }
  int GetTemplateParam() override { return initialised_ ? kPatternPixels : 0; }
  int GetTemplateHeight() override { return initialised_ ? bitsPerDot_ * kPatternPixels / 8 : 0; }

  int FillStartMask(std::uint8_t* buffer, int bytes) override {
    const int n = GetTemplateWidth();
    if (!Fits(buffer, bytes, n)) return 0;
    FillRows(buffer, n, bitsPerDot_, [n](int x, int r) { return RampKeeps(x, r, n); });
    return 1;
  }
  int FillEndMask(std::uint8_t* buffer, int bytes) override {
    const int n = GetTemplateWidth();
    if (!Fits(buffer, bytes, n)) return 0;
    FillRows(buffer, n, bitsPerDot_, [n](int x, int r) { return !RampKeeps(x, r, n); });
    return 1;
  }

  int PrepareNozzleAdjustMasks() override {
    adjustPrepared_ = initialised_;
    return adjustPrepared_ ? 1 : 0;
  }
  int GetAdjustTemplateWidth() override { return adjustPrepared_ ? kAdjustRows : 0; }
  int GetAdjustTemplateParam() override { return adjustPrepared_ ? GetTemplateHeight() : 0; }
  int GetAdjustTemplateHeight() override { return adjustPrepared_ ? GetTemplateHeight() : 0; }
  int FillAdjustMaskAbove(std::uint8_t* buffer, int bytes) override {
    if (!adjustPrepared_ || !Fits(buffer, bytes, kAdjustRows)) return 0;
    FillRows(buffer, kAdjustRows, bitsPerDot_, [](int x, int r) { return !RampKeeps(x, r, kAdjustRows); });
    return 1;
  }
  int FillAdjustMaskBelow(std::uint8_t* buffer, int bytes) override {
    if (!adjustPrepared_ || !Fits(buffer, bytes, kAdjustRows)) return 0;
    FillRows(buffer, kAdjustRows, bitsPerDot_, [](int x, int r) { return RampKeeps(x, r, kAdjustRows); });
    return 1;
  }
  void Finish() override {
    initialised_ = false;
    adjustPrepared_ = false;
  }

 private:
  bool Fits(const std::uint8_t* buffer, int bytes, int rows) {
    return initialised_ && buffer != nullptr && bytes >= 0 &&
           static_cast<long long>(rows) * GetTemplateHeight() <= bytes;
  }

  bool initialised_ = false;
  bool edge_ = false;
  bool adjustPrepared_ = false;
  int bitsPerDot_ = 2;
  int rows_ = 0;
  int percent_ = 0;
  int passes_ = 1;
  int headRowMode_ = 0;
  int merge_ = 0;
};

}  // namespace
}  // namespace ostrel

extern "C" __attribute__((visibility("default"))) int CreateObject_PRINTECLOSIONVIRTUAL(
    CPrintEclosionVirtual** out) {
  if (out == nullptr) return 0;
  *out = new (std::nothrow) ostrel::PrintEclosion;
  return *out != nullptr ? 1 : 0;
}
