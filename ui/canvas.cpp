// Canvas primitives on the RGB image and the built-in bitmap font renderer.
#include "ui/canvas.h"

#include <cmath>
#include <cstdlib>

#include "ui/font_data.h"

namespace ui {

// Converts between UTF-8 and code points and draws shapes, images and text onto an RGB image.
// Shapes and the built-in font end in Plot, which tests the clip in canvas coordinates and only
// then adds the origin to reach the image. Text is decoded first, then measured and drawn either
// by the installed TextRenderer or by the built-in bitmap font. LineWidth, LineHeight and DrawLine
// must take the same branch of that choice, or alignment and word breaks would not fit what is
// drawn.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // A stray continuation byte, or a byte that cannot start a sequence, becomes one replacement
      // character.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // The length test comes first, so a sequence cut off at the end of the text is not read past
      // it.
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E5 A2 A8 goes 0x5, 0x162, 0x58A8.
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: E5
      // 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

namespace {
// Not owned; null selects the built-in font. It is shared by all canvases, so a renderer must stay
// alive while it is installed.
const TextRenderer* g_textRenderer = nullptr;
}  // namespace

void SetTextRenderer(const TextRenderer* renderer) { g_textRenderer = renderer; }
const TextRenderer* CurrentTextRenderer() { return g_textRenderer; }

Size MeasureText(const Font& font, std::string_view utf8) {
  // Measuring needs only the font, so an empty image is enough as target.
  Image none;
  Canvas c(none);
  c.SetFont(font);
  return c.MeasureText(utf8);
}

Canvas::Canvas(Image& target) : target_(target) {}

void Canvas::Plot(int x, int y, Color c) {
  // The clip is in canvas coordinates. With origin (10, 5), point (3, 4) is tested as it is and
  // lands on image pixel (13, 9).
  if (clip_ && !clip_->Contains({x, y})) return;
  target_.SetPixel(x + origin_.x, y + origin_.y, c);
}

void Canvas::SetPixel(int x, int y, Color c) { Plot(x, y, c); }

void Canvas::FillSpan(int y, int x0, int x1, Color c) {
  for (int x = x0; x < x1; ++x) Plot(x, y, c);
}

void Canvas::FillRect(const Rect& r, Color c) {
  const Rect n = r.Normalized();
  // Clip to the image first so that huge rectangles cost nothing.
  const Rect visible = n.Intersect(target_.Bounds().Offset(-origin_.x, -origin_.y));
  // The image bounds were shifted by minus the origin to compare in canvas coordinates; the clip
  // is still applied per pixel in Plot.
  for (int y = visible.top; y < visible.bottom; ++y) FillSpan(y, visible.left, visible.right, c);
}

void Canvas::FrameRect(const Rect& r, Color c) {
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return;
  FillRect({n.left, n.top, n.right, n.top + 1}, c);
  FillRect({n.left, n.bottom - 1, n.right, n.bottom}, c);
  FillRect({n.left, n.top, n.left + 1, n.bottom}, c);
  FillRect({n.right - 1, n.top, n.right, n.bottom}, c);
}

void Canvas::GradientFill(const Rect& r, Color from, Color to, bool vertical) {
  const Rect n = r.Normalized();
  const int steps = vertical ? n.Height() : n.Width();
  if (steps <= 0) return;
  for (int i = 0; i < steps; ++i) {
    // Dividing by steps - 1 makes the last step reach the end colour exactly, and the 1 avoids a
    // division by zero. From 200 to 100 in 5 steps gives 200, 175, 150, 125, 100.
    const int d = steps > 1 ? steps - 1 : 1;
    auto mix = [&](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + (static_cast<int>(b) - a) * i / d);
    };
    const Color c{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
    if (vertical)
      FillSpan(n.top + i, n.left, n.right, c);
    else
      FillRect({n.left + i, n.top, n.left + i + 1, n.bottom}, c);
  }
}

void Canvas::PenDot(int x, int y) {
  if (penWidth_ <= 0) return;
  if (penWidth_ == 1) {
    Plot(x, y, pen_);
    return;
  }
  // Even widths lean up and left: width 2 covers offsets -1 and 0, width 3 covers -1 to 1.
  const int lo = -(penWidth_ / 2);
  for (int dy = lo; dy < lo + penWidth_; ++dy)
    for (int dx = lo; dx < lo + penWidth_; ++dx) Plot(x + dx, y + dy, pen_);
}

void Canvas::Line(Point a, Point b) {
  // Bresenham, end point excluded.
  int x = a.x, y = a.y;
  const int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  const int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  while (!(x == b.x && y == b.y)) {
    PenDot(x, y);
    // Both tests need the error from before this step, so it is saved before the first branch
    // changes it. From (0,0) to (4,2) the dots are (0,0), (1,1), (2,1), (3,2).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Canvas::Polyline(const std::vector<Point>& points) {
  for (std::size_t i = 1; i < points.size(); ++i) Line(points[i - 1], points[i]);
}

void Canvas::Polygon(const std::vector<Point>& points) {
  if (points.size() < 2) return;
  if (brush_ && points.size() >= 3) {
    int minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    std::vector<double> xs;
    for (int y = minY; y < maxY; ++y) {
      // Sampling at the row's centre keeps whole-number vertices off the scan line, so horizontal
      // edges never count as crossed and the division by q.y - p.y cannot be by zero.
      const double cy = y + 0.5;
      xs.clear();
      for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % points.size()];
        if ((p.y <= cy && q.y > cy) || (q.y <= cy && p.y > cy))
          xs.push_back(p.x + (cy - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y));
      }
      std::sort(xs.begin(), xs.end());
      // Sorted crossings are taken in pairs, the even-odd rule, so overlapping parts of a
      // self-crossing outline can stay unfilled. Crossings at 1.5 and 4.5 fill pixels 1 to 3.
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        // Pixel x is inside when its centre x + 0.5 lies in [xs[i], xs[i+1]).
        const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5));
        const int x1 = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
        FillSpan(y, x0, x1, *brush_);
      }
    }
  }
  std::vector<Point> closed = points;
  // Returning to the first point draws the last edge; the outline comes after the fill so that it
  // stays on top.
  closed.push_back(points.front());
  Polyline(closed);
}

void Canvas::Rectangle(const Rect& r) {
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return;
  if (brush_) FillRect(n, *brush_);
  if (penWidth_ > 0) {
    // A thick pen grows inward, one frame per pixel of width.
    for (int k = 0; k < penWidth_; ++k) FrameRect(n.Deflate(k), pen_);
  }
}

void Canvas::Ellipse(const Rect& r) {
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return;
  const double cx = (n.left + n.right) / 2.0, cy = (n.top + n.bottom) / 2.0;
  const double rx = n.Width() / 2.0, ry = n.Height() / 2.0;
  auto inside = [&](int x, int y, double shrink) {
    const double ex = (x + 0.5 - cx) / (rx - shrink), ey = (y + 0.5 - cy) / (ry - shrink);
    // The radius tests also reject a pen as thick as the radius, where the floating-point
    // divisions above have a zero divisor.
    return rx - shrink > 0 && ry - shrink > 0 && ex * ex + ey * ey <= 1.0;
  };
  for (int y = n.top; y < n.bottom; ++y)
    for (int x = n.left; x < n.right; ++x) {
      if (!inside(x, y, 0)) continue;
      // The outline is what lies inside the full ellipse but outside one shrunk by the pen width.
      if (penWidth_ > 0 && !inside(x, y, penWidth_))
        Plot(x, y, pen_);
      else if (brush_)
        Plot(x, y, *brush_);
    }
}

// Whole steps only: a font one and a half cells high is still drawn at scale 1.
int Canvas::Scale() const { return std::max(1, font_.height / detail::kCellHeight); }

int Canvas::LineHeight() const {
  if (g_textRenderer) return g_textRenderer->LineHeight(font_);
  return std::max(font_.height, detail::kCellHeight * Scale());
}

int Canvas::CharWidth(char32_t cp) const {
  // East Asian characters take two cells, as they do in the fonts the texts were written for.
  const int cells = cp >= 0x2E80 ? 2 : 1;
  return cells * detail::kCellWidth * Scale();
}

int Canvas::LineWidth(std::u32string_view line) const {
  if (g_textRenderer) return g_textRenderer->Width(font_, line);
  int w = 0;
  for (char32_t cp : line) w += CharWidth(cp);
  return w;
}

Size Canvas::MeasureText(std::string_view utf8) const {
  const std::u32string cps = DecodeUtf8(utf8);
  return {LineWidth(cps), LineHeight()};
}

void Canvas::DrawChar(int x, int y, char32_t cp) {
  const int s = Scale();
  const int w = CharWidth(cp);
  const int lh = LineHeight();
  // Painted before the glyph, which it would otherwise cover.
  if (bkMode_ == BkMode::Opaque) FillRect(Rect::FromSize(x, y, w, lh), bkColor_);
  const int top = y + (lh - detail::kGlyphHeight * s) / 2;
  if (cp == U' ') return;
  if (cp >= 0x21 && cp <= 0x7E) {
    // The table starts at the space, so "A" (0x41) is entry 33.
    const std::uint8_t* rows = detail::kGlyphs5x7[cp - 0x20];
    // Bold draws the glyph again one pixel to the right.
    const int passes = font_.Bold() ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass)
      for (int gy = 0; gy < detail::kGlyphHeight; ++gy)
        for (int gx = 0; gx < detail::kGlyphWidth; ++gx)
          if (rows[gy] & (0x10 >> gx)) {
            // Italic moves rows right by one pixel for every three rows above the bottom one.
            const int slant = font_.italic ? (detail::kGlyphHeight - 1 - gy) / 3 : 0;
            FillRect(Rect::FromSize(x + gx * s + pass + slant, top + gy * s, s, s), textColor_);
          }
  } else {
    // Characters without a glyph show as a hollow box, kept narrower than its cell so that
    // neighbours do not touch.
    FrameRect(Rect::FromSize(x, top, w - s, detail::kGlyphHeight * s), textColor_);
  }
  if (font_.underline) FillRect(Rect::FromSize(x, top + detail::kGlyphHeight * s, w, s), textColor_);
}

void Canvas::DrawLine(int x, int y, std::u32string_view line) {
  if (!g_textRenderer) {
    for (char32_t cp : line) {
      DrawChar(x, y, cp);
      x += CharWidth(cp);
    }
    return;
  }
  const int w = LineWidth(line);
  const int lh = LineHeight();
  if (bkMode_ == BkMode::Opaque) FillRect(Rect::FromSize(x, y, w, lh), bkColor_);
  // The renderer draws straight into the image, bypassing Plot, so clip and position are converted
  // to image coordinates here.
  Rect clip = target_.Bounds();
  if (clip_) clip = clip.Intersect(clip_->Offset(origin_.x, origin_.y));
  g_textRenderer->Draw(target_, clip, Point{x + origin_.x, y + origin_.y}, font_, textColor_, line);
}

void Canvas::TextOut(int x, int y, std::string_view utf8) {
  if (g_textRenderer) {
    DrawLine(x, y, DecodeUtf8(utf8));
    return;
  }
  for (char32_t cp : DecodeUtf8(utf8)) {
    DrawChar(x, y, cp);
    x += CharWidth(cp);
  }
}

int Canvas::DrawText(std::string_view utf8, Rect& r, unsigned format) {
  const std::u32string all = DecodeUtf8(utf8);
  const bool single = format & DT_SINGLELINE;
  // Break into lines: at '\n' (unless single-line), and at spaces when word-breaking.
  std::vector<std::u32string> lines;
  std::u32string cur;
  auto flush = [&] {
    lines.push_back(cur);
    cur.clear();
  };
  for (char32_t cp : all) {
    // Dropped so that "\r\n" counts as one break.
    if (cp == U'\r') continue;
    if (cp == U'\n' && !single) {
      flush();
      continue;
    }
    if (cp == U'\n') cp = U' ';
    cur.push_back(cp);
    if ((format & DT_WORDBREAK) && !single && LineWidth(cur) > r.Width()) {
      const auto space = cur.find_last_of(U' ');
      // The line ends before its last space, which is dropped, and the rest starts the next line.
      // With room for four narrow characters, "ab cd" overflows at "d" and becomes "ab" and "cd".
      if (space != std::u32string::npos && space > 0) {
        std::u32string rest = cur.substr(space + 1);
        cur.resize(space);
        flush();
        // Without a usable space the word is split before the character that overflowed. A lone
        // character stays even when too wide, so each line holds something.
        cur = rest;
      } else if (cur.size() > 1) {
        const char32_t last = cur.back();
        cur.pop_back();
        flush();
        cur.push_back(last);
      }
    }
  }
  // Runs even for empty text, which therefore counts as one line high.
  flush();
  const int lh = LineHeight();
  const int total = lh * static_cast<int>(lines.size());
  // Measuring only: r keeps its top left corner, takes the text's size, and nothing is drawn.
  if (format & DT_CALCRECT) {
    int w = 0;
    for (const auto& l : lines) w = std::max(w, LineWidth(l));
    r.right = r.left + w;
    r.bottom = r.top + total;
    return total;
  }
  int y = r.top;
  if (single && (format & DT_VCENTER)) y = r.top + (r.Height() - lh) / 2;
  if (single && (format & DT_BOTTOM)) y = r.bottom - lh;
  const std::optional<Rect> savedClip = clip_;
  // Narrows the caller's clip instead of replacing it; it is put back after the last line.
  if (!(format & DT_NOCLIP)) clip_ = savedClip ? savedClip->Intersect(r) : r;
  for (const auto& l : lines) {
    const int w = LineWidth(l);
    int x = r.left;
    if (format & DT_CENTER) x = r.left + (r.Width() - w) / 2;
    if (format & DT_RIGHT) x = r.right - w;
    DrawLine(x, y, l);
    y += lh;
  }
  clip_ = savedClip;
  return total;
}

void Canvas::DrawImage(const Image& src, const Rect& dest) { DrawImage(src, dest, src.Bounds()); }

void Canvas::DrawImage(const Image& src, const Rect& dest, const Rect& s) {
  if (src.IsNull() || dest.IsEmpty() || s.IsEmpty()) return;
  for (int y = dest.top; y < dest.bottom; ++y) {
    // Nearest-pixel scaling, rounded down, so the index stays below the source's end: 2 rows over
    // 4 give 0, 0, 1, 1. The wide type keeps the product from overflowing.
    const int sy =
        s.top + static_cast<int>(static_cast<long long>(y - dest.top) * s.Height() / dest.Height());
    for (int x = dest.left; x < dest.right; ++x) {
      const int sx =
          s.left + static_cast<int>(static_cast<long long>(x - dest.left) * s.Width() / dest.Width());
      Plot(x, y, src.Pixel(sx, sy));
    }
  }
}

}  // namespace ui

namespace ui {

// Picks the shortest form for each code point, so U+58A8 becomes E5 A2 A8. Bytes that DecodeUtf8
// replaced come back as the encoding of U+FFFD, not as they were.
std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace ui
