// Reading preview pictures (see bmp_file.h).
#include "mainapp/preview/bmp_file.h"

#include <algorithm>

namespace preview {

// Scales a picture by averaging, for each target pixel, the block of source pixels that falls on
// it, using integer arithmetic throughout; a null source or a size of zero or less gives an empty
// image.
ui::Image HalftoneStretch(const ui::Image& src, int width, int height) {
  if (src.IsNull() || width <= 0 || height <= 0) return {};
  ui::Image out(width, height);
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * src.Height() / height);
    // At least one row is taken, so enlarging repeats rows and n never stays zero: 2 rows
    // stretched to 4 use source rows 0, 0, 1, 1.
    const int y1 =
        std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * src.Height() / height));
    for (int x = 0; x < width; ++x) {
      const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * src.Width() / width);
      const int x1 =
          std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(x + 1) * src.Width() / width));
      unsigned r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n) {
          const ui::Color c = src.Pixel(sx, sy);
          r += c.r, g += c.g, b += c.b;
        }
      out.SetPixel(x, y,
                   ui::Color{static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                             static_cast<std::uint8_t>(b / n)});
    }
  }
  return out;
}

}  // namespace preview
