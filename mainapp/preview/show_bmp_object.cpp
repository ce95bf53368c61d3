// The BMP preview object (see show_bmp_object.h).
#include "mainapp/preview/show_bmp_object.h"

#include <exception>

#include "mainapp/preview/bmp_file.h"

namespace {

// A preview is at most 300 x 300 x 4 bytes; anything far larger is not a preview.
constexpr std::uint64_t kMaxFile = 64ull << 20;

}  // namespace

int CShowBmpObject::SetBmpFile(const std::string& path) {
  if (path == m_strBmpFile) return 0;
  m_strBmpFile = path;
  return 1;
}

int CShowBmpObject::Draw(ui::Canvas& dc, int x, int y, int w, int h, bool bOuterFrame, bool bBorder) {
  try {
    dc.SetPen(kFramePen);
    if (bOuterFrame)
      dc.Polyline({{x - 10, y - 10},
                   {x + w + 10, y - 10},
                   {x + w + 10, y + h + 10},
                   {x - 10, y + h + 10},
                   {x - 10, y - 10}});

    const auto file = preview::ReadWholeFile(m_strBmpFile, kMaxFile);
    if (!file) return 0;
    const auto info = preview::ParseBmp(*file);
    if (!info) return 0;

    // Fitting in single precision, each value truncated only when it becomes a pixel position.
    const float bw = static_cast<float>(info->width);
    const float bh =
        static_cast<float>(info->height < 0 ? -static_cast<std::int64_t>(info->height) : info->height);
    ui::Rect r;
    if (bh < bw) {
      const int dw = w - 2;
      float dh = bh * static_cast<float>(dw) / bw + 2;
      int offset = 0;
      if (dh < static_cast<float>(h))
        offset = static_cast<int>(static_cast<float>(h / 2) - dh / 2 + 2);
      else
        dh = static_cast<float>(h);
      r = {x, y + offset, x + dw, y + offset + static_cast<int>(dh)};
    } else {
      const int dh = h - 2;
      float dw = bw * static_cast<float>(dh) / bh + 2;
      int offset = 0;
      if (dw < static_cast<float>(w))
        offset = static_cast<int>(static_cast<float>(w / 2) - dw / 2 + 2);
      else
        dw = static_cast<float>(w);
      r = {x + offset, y, x + offset + static_cast<int>(dw), y + dh};
    }
    m_rcPicture = r;
    if (r.IsEmpty()) return 0;
    dc.DrawImage(preview::DecodeBmp(*file, *info), r);
    if (bBorder)
      dc.Polyline(
          {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}});
    return 1;
  } catch (const std::exception&) {
    return 0;  // a fault is a picture not drawn
  }
}
