// Stand-in for the outside template library: an ordered-dither threshold of each grey level, so masks
// are deterministic and a grey level g keeps about g/255 of the pixels.
#include "outside/template/template_library.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> gInits{0};
std::atomic<int> gReleases{0};
std::atomic<int> gFailInit{0};
std::atomic<int> gFailTransform{0};

// 16 × 16 Bayer matrix built from the 2 × 2 seed: values 0 to 255, each exactly once.
struct Bayer {
  std::uint8_t v[16][16];
  Bayer() {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        int value = 0;
        for (int bit = 0; bit < 4; ++bit) {
          const int xb = (x >> bit) & 1;
          const int yb = (y >> bit) & 1;
          value |= (((xb ^ yb) << 1) | yb) << (2 * (3 - bit));
        }
        v[y][x] = static_cast<std::uint8_t>(value);
      }
    }
  }
};

const Bayer& TheBayer() {
  static const Bayer bayer;
  return bayer;
}

// Keeps ceil(grey × 256 / 255) of the 256 thresholds: grey 0 keeps no pixel and grey 255 every pixel
// (a plain grey > threshold would drop one pixel in 256 at full grey, and a band meant to print in
// full would lose it).
bool Keep(std::uint8_t grey, int x, int y) { return TheBayer().v[y & 15][x & 15] * 255 < grey * 256; }

bool ValidGeometry(const void* a, const void* b, int width, int rows) {
  return a != nullptr && b != nullptr && width > 0 && rows > 0;
}

}  // namespace

extern "C" {

int TemplateInit() {
  if (gFailInit.load() != 0) return 0;
  gInits.fetch_add(1);
  return 1;
}

int TemplateMask1Bit(const std::uint8_t* grey, std::uint8_t* mask, int width, int rows) {
  if (gFailTransform.load() != 0 || !ValidGeometry(grey, mask, width, rows)) return 0;
  const int stride = outside::templatelib::Mask1BitStride(width);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = mask + static_cast<std::size_t>(y) * stride;
    std::memset(row, 0, static_cast<std::size_t>(stride));
    const std::uint8_t* g = grey + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (Keep(g[x], x, y)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return 1;
}

int TemplateMask2Bit(const std::uint8_t* grey, std::uint8_t* mask, int width, int rows) {
  if (gFailTransform.load() != 0 || !ValidGeometry(grey, mask, width, rows)) return 0;
  const int stride = outside::templatelib::Mask2BitStride(width);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = mask + static_cast<std::size_t>(y) * stride;
    std::memset(row, 0, static_cast<std::size_t>(stride));
    const std::uint8_t* g = grey + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (Keep(g[x], x, y)) row[x >> 2] |= static_cast<std::uint8_t>(0xC0 >> (2 * (x & 3)));
    }
  }
  return 1;
}

int TemplateRepairFill(std::uint8_t* buffer, int width, int rows, int level) {
  if (gFailTransform.load() != 0 || buffer == nullptr || width <= 0 || rows <= 0) return 0;
  if (level < 0) level = 0;
  if (level > 100) level = 100;
  // level percent of the 256 thresholds lie below the cut.
  const int cut = level * 256 / 100;
  const int stride = outside::templatelib::RepairStride(width);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = buffer + static_cast<std::size_t>(y) * stride;
    std::memset(row, 0, static_cast<std::size_t>(stride));
    for (int x = 0; x < width; ++x) {
      if (TheBayer().v[y & 15][x & 15] < cut) row[x >> 2] |= static_cast<std::uint8_t>(0xC0 >> (2 * (x & 3)));
    }
  }
  return 1;
}

int TemplateRelease() {
  gReleases.fetch_add(1);
  return 1;
}

void TemplateTestSetFailures(int failInit, int failTransform) {
  gFailInit.store(failInit);
  gFailTransform.store(failTransform);
}

void TemplateTestCounts(int* inits, int* releases) {
  if (inits != nullptr) *inits = gInits.load();
  if (releases != nullptr) *releases = gReleases.load();
}

void TemplateTestReset() {
  gInits.store(0);
  gReleases.store(0);
  gFailInit.store(0);
  gFailTransform.store(0);
}

}  // extern "C"
