// Canvas text with Qt's glyphs (see text_renderer.h).
#include "ui/qt/text_renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/qt/convert.h"

namespace ui::qt {

namespace {

// The length is passed along because a view has no closing null.
QString Text(std::u32string_view line) {
  return QString::fromUcs4(line.data(), static_cast<qsizetype>(line.size()));
}

class GlyphRenderer final : public TextRenderer {
 public:
  int Width(const Font& font, std::u32string_view line) const override {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(Text(line));
  }
  int LineHeight(const Font& font) const override {
    // Never less than the height the font asks for; Draw centres the glyphs in what is left over.
    return std::max(font.height, QFontMetrics(ToQFont(font)).height());
  }
  void Draw(Image& target, const Rect& clip, Point at, const Font& font, Color color,
            std::u32string_view line) const override {
    const int w = Width(font, line);
    const int h = LineHeight(font);
    const Rect area = Rect::FromSize(at.x, at.y, w, h).Intersect(clip).Intersect(target.Bounds());
    if (area.IsEmpty()) return;
    QImage glyphs(area.Width(), area.Height(), QImage::Format_ARGB32_Premultiplied);
    glyphs.fill(Qt::transparent);
    {
      QPainter p(&glyphs);
      const QFont q = ToQFont(font);
      p.setFont(q);
      p.setPen(Q(color));
      const QFontMetrics fm(q);
      // Coordinates are relative to the clipped picture, and drawText wants the baseline: at.y 10,
      // area.top 12, h 20, glyph height 16 and ascent 13 give -2 + 2 + 13 = 13. Text cut off at
      // the left starts at a negative x.
      p.drawText(at.x - area.left, at.y - area.top + (h - fm.height()) / 2 + fm.ascent(), Text(line));
    }
    // Blended over what the canvas painted before (a transparent text background).
    for (int y = 0; y < area.Height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(glyphs.constScanLine(y));
      for (int x = 0; x < area.Width(); ++x) {
        const int a = qAlpha(row[x]);
        if (a == 0) continue;
        const Color under = target.Pixel(area.left + x, area.top + y);
        // The glyph colour is already multiplied by its alpha, so only what lies under is
        // weighted: premul 100, a 128 and dst 200 give 100 + 99 = 199. As premul does not exceed
        // a, the sum fits in a byte.
        const auto mix = [a](int premul, int dst) {
          return static_cast<std::uint8_t>(premul + dst * (255 - a) / 255);
        };
        target.SetPixel(
            area.left + x, area.top + y,
            Color{mix(qRed(row[x]), under.r), mix(qGreen(row[x]), under.g), mix(qBlue(row[x]), under.b)});
      }
    }
  }
};

}  // namespace

const TextRenderer& QtTextRenderer() {
  static const GlyphRenderer renderer;
  return renderer;
}

}  // namespace ui::qt
