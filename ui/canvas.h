// The drawing surface: a canvas on an RGB image with a pen, a brush, a font and text colours, used for
// previews, charts, owner-drawn controls and double-buffered views. Every face paints windows through
// it, so what a test compares is what a person sees.
//
// Conventions: rectangles exclude their right and bottom edge; a line excludes its end point (so a
// polyline draws each joint once); a rectangle's outline lies inside it; polygons fill by the even-odd
// rule at pixel centres. Text uses the layer's own 5 x 7 font scaled by the font height; code points
// outside printable ASCII draw as a placeholder box. A face that shows windows to a person may install
// a text renderer with real glyphs (SetTextRenderer); the headless face keeps the bitmap font, so that
// renderings stay byte-exact references.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ui/image.h"
#include "ui/types.h"

namespace ui {

// Text format flags.
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_TOP = 0x0;
inline constexpr unsigned DT_VCENTER = 0x4;  // with DT_SINGLELINE only
inline constexpr unsigned DT_BOTTOM = 0x8;   // with DT_SINGLELINE only
inline constexpr unsigned DT_WORDBREAK = 0x10;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_CALCRECT = 0x400;

enum class BkMode { Opaque, Transparent };

// Glyphs for the canvas in place of the bitmap font. Coordinates are the image's own; `clip` bounds the
// pixels drawn. One line of text, its top left at `at`, in a cell LineHeight(font) high.
class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  virtual int Width(const Font& font, std::u32string_view line) const = 0;
  virtual int LineHeight(const Font& font) const = 0;
  virtual void Draw(Image& target, const Rect& clip, Point at, const Font& font, Color color,
                    std::u32string_view line) const = 0;
};
// Installed once by a face on its UI thread (null: the bitmap font again).
void SetTextRenderer(const TextRenderer* renderer);
const TextRenderer* CurrentTextRenderer();
// A line's width and height in a font, as a canvas with that font measures it.
Size MeasureText(const Font& font, std::string_view utf8);

class Canvas {
 public:
  explicit Canvas(Image& target);

  Image& Target() { return target_; }

  // Drawing coordinates are offset by the origin; the clip is in drawing coordinates.
  void SetOrigin(Point origin) { origin_ = origin; }
  Point Origin() const { return origin_; }
  void SetClip(const Rect& clip) { clip_ = clip; }
  void ResetClip() { clip_.reset(); }
  std::optional<Rect> Clip() const { return clip_; }

  void SetPen(Color c, int width = 1) {
    pen_ = c;
    penWidth_ = std::max(1, width);
  }
  void SetNullPen() { penWidth_ = 0; }
  void SetBrush(Color c) { brush_ = c; }
  void SetNullBrush() { brush_.reset(); }
  void SetTextColor(Color c) { textColor_ = c; }
  void SetBkColor(Color c) { bkColor_ = c; }
  void SetBkMode(BkMode m) { bkMode_ = m; }
  void SetFont(const Font& f) { font_ = f; }
  const Font& CurrentFont() const { return font_; }

  void SetPixel(int x, int y, Color c);
  void FillRect(const Rect& r, Color c);
  void FrameRect(const Rect& r, Color c);
  // Bands run across the rectangle: vertical = colour changes from top to bottom.
  void GradientFill(const Rect& r, Color from, Color to, bool vertical = true);

  void Line(Point from, Point to);
  void Polyline(const std::vector<Point>& points);
  void Polygon(const std::vector<Point>& points);
  void Rectangle(const Rect& r);
  void Ellipse(const Rect& r);

  // Returns the height of the text drawn (or measured with DT_CALCRECT, which also updates `r`).
  int DrawText(std::string_view utf8, Rect& r, unsigned format);
  int DrawText(std::string_view utf8, const Rect& r, unsigned format) {
    Rect copy = r;
    return DrawText(utf8, copy, format & ~DT_CALCRECT);
  }
  void TextOut(int x, int y, std::string_view utf8);
  Size MeasureText(std::string_view utf8) const;  // one line
  int LineHeight() const;

  // Whole source stretched into dest (nearest pixel).
  void DrawImage(const Image& src, const Rect& dest);
  void DrawImage(const Image& src, const Rect& dest, const Rect& srcRect);
  void DrawImage(const Image& src, Point at) {
    DrawImage(src, Rect::FromSize(at.x, at.y, src.Width(), src.Height()));
  }

 private:
  void Plot(int x, int y, Color c);
  void PenDot(int x, int y);
  void FillSpan(int y, int x0, int x1, Color c);
  int Scale() const;
  int CharWidth(char32_t cp) const;
  void DrawChar(int x, int y, char32_t cp);
  void DrawLine(int x, int y, std::u32string_view line);
  int LineWidth(std::u32string_view line) const;

  Image& target_;
  Point origin_{};
  std::optional<Rect> clip_;
  Color pen_ = kBlack;
  int penWidth_ = 1;
  std::optional<Color> brush_ = kWhite;
  Color textColor_ = kBlack;
  Color bkColor_ = kWhite;
  BkMode bkMode_ = BkMode::Opaque;
  Font font_;
};

// UTF-8 to code points; a malformed byte becomes U+FFFD and decoding goes on.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);

}  // namespace ui
