// Area tracker: hit codes, cursors and drag arithmetic.
#include "ui/tracker.h"

#include <algorithm>

#include "ui/canvas.h"

namespace ui {

void Tracker::SetStyle(unsigned style) {
  style_ = style;
  // Either resize bit switches the handles on, and a style with neither switches them off. This
  // overwrites an earlier SetResizable, so a caller that uses both must set the style first.
  resizable_ = (style & (kTrackerResizeInside | kTrackerResizeOutside)) != 0;
}

Rect Tracker::HandleRect(TrackerHit h) const {
  Rect r = rect_.Normalized();
  const int s = handle_;
  // Outside handles sit where inside ones would on a rectangle one handle larger on every side.
  if (style_ & kTrackerResizeOutside) r = r.Deflate(-s);
  // The handle is centred by taking its size off before halving: with edges 0 and 100 and a handle
  // of 7, midX is 46 and the handle covers pixels 46 to 52.
  const int midX = (r.left + r.right - s) / 2, midY = (r.top + r.bottom - s) / 2;
  switch (h) {
    case kHitTopLeft:
      return Rect::FromSize(r.left, r.top, s, s);
    case kHitTopRight:
      return Rect::FromSize(r.right - s, r.top, s, s);
    case kHitBottomRight:
      return Rect::FromSize(r.right - s, r.bottom - s, s, s);
    case kHitBottomLeft:
      return Rect::FromSize(r.left, r.bottom - s, s, s);
    case kHitTop:
      return Rect::FromSize(midX, r.top, s, s);
    case kHitRight:
      return Rect::FromSize(r.right - s, midY, s, s);
    case kHitBottom:
      return Rect::FromSize(midX, r.bottom - s, s, s);
    case kHitLeft:
      return Rect::FromSize(r.left, midY, s, s);
    default:
      return {};
  }
}

// Handles are tried before the inside, because inside handles overlap it and could otherwise never
// be hit. Corners come first in the enum, so they win over edge handles where a small rectangle
// makes them overlap.
TrackerHit Tracker::HitTest(Point p) const {
  if (resizable_)
    for (int h = kHitTopLeft; h <= kHitLeft; ++h)
      if (HandleRect(static_cast<TrackerHit>(h)).Contains(p)) return static_cast<TrackerHit>(h);
  if (rect_.Normalized().Contains(p)) return kHitMiddle;
  return kHitNothing;
}

Cursor Tracker::CursorAt(Point p) const {
  switch (HitTest(p)) {
    case kHitTopLeft:
    case kHitBottomRight:
      return Cursor::SizeNWSE;
    case kHitTopRight:
    case kHitBottomLeft:
      return Cursor::SizeNESW;
    case kHitTop:
    case kHitBottom:
      return Cursor::SizeNS;
    case kHitLeft:
    case kHitRight:
      return Cursor::SizeWE;
    case kHitMiddle:
      return Cursor::SizeAll;
    default:
      return Cursor::Arrow;
  }
}

bool Tracker::MouseDown(Point p) {
  rubber_ = false;
  drag_ = HitTest(p);
  start_ = p;
  // Normalised so that the hit code names the edge that is really on that side, even after an
  // inverted rubber band.
  startRect_ = rect_.Normalized();
  return drag_ != kHitNothing;
}

Rect Tracker::Constrain(Rect r, TrackerHit how) const {
  if (how == kHitMiddle) {
    if (bounds_) {
      const int w = r.Width(), h = r.Height();
      // A move keeps the size and shifts the position: with bounds 0 to 100 and width 30, a left
      // of 90 becomes 70. The max covers a rectangle wider than the bounds, where std::clamp would
      // get an upper limit below its lower one; it is then pinned to the left edge.
      r.left = std::clamp(r.left, bounds_->left, std::max(bounds_->left, bounds_->right - w));
      r.top = std::clamp(r.top, bounds_->top, std::max(bounds_->top, bounds_->bottom - h));
      r.right = r.left + w;
      r.bottom = r.top + h;
    }
    return r;
  }
  if (bounds_) {
    // For a resize each edge is clamped alone, so pushing against the bounds stops the edge
    // instead of moving the rectangle.
    r.left = std::clamp(r.left, bounds_->left, bounds_->right);
    r.right = std::clamp(r.right, bounds_->left, bounds_->right);
    r.top = std::clamp(r.top, bounds_->top, bounds_->bottom);
    r.bottom = std::clamp(r.bottom, bounds_->top, bounds_->bottom);
  }
  // A handle dragged past the opposite edge flips the rectangle; the minimum size holds either way.
  r = r.Normalized();
  // Short of a flip, the dragged edge gives way and the opposite one stays: with a minimum of 10
  // and right at 100, a left dragged to 95 is put back to 90.
  if (r.Width() < min_.cx) {
    if (how == kHitLeft || how == kHitTopLeft || how == kHitBottomLeft)
      r.left = r.right - min_.cx;
    else
      r.right = r.left + min_.cx;
  }
  if (r.Height() < min_.cy) {
    if (how == kHitTop || how == kHitTopLeft || how == kHitTopRight)
      r.top = r.bottom - min_.cy;
    else
      r.bottom = r.top + min_.cy;
  }
  return r;
}

void Tracker::StartRubberBand(Point p) {
  drag_ = kHitNothing;
  rubber_ = true;
  start_ = p;
  // Kept as it is, so Cancel brings back the previous selection.
  startRect_ = rect_;
  rect_ = {p.x, p.y, p.x, p.y};
}

bool Tracker::MouseMove(Point p) {
  if (rubber_) {
    if (bounds_) {
      p.x = std::clamp(p.x, bounds_->left, bounds_->right);
      p.y = std::clamp(p.y, bounds_->top, bounds_->bottom);
    }
    const Rect r{start_.x, start_.y, p.x, p.y};
    if (r == rect_) return false;
    rect_ = r;
    return true;
  }
  if (drag_ == kHitNothing) return false;
  const int dx = p.x - start_.x, dy = p.y - start_.y;
  // Each move starts from the rectangle at the press plus the whole pointer distance, not from the
  // last result. Clamping therefore leaves no drift when the pointer overshoots the bounds and
  // comes back.
  Rect r = startRect_;
  switch (drag_) {
    case kHitMiddle:
      r = r.Offset(dx, dy);
      break;
    case kHitTopLeft:
      r.left += dx, r.top += dy;
      break;
    case kHitTopRight:
      r.right += dx, r.top += dy;
      break;
    case kHitBottomRight:
      r.right += dx, r.bottom += dy;
      break;
    case kHitBottomLeft:
      r.left += dx, r.bottom += dy;
      break;
    case kHitTop:
      r.top += dy;
      break;
    case kHitRight:
      r.right += dx;
      break;
    case kHitBottom:
      r.bottom += dy;
      break;
    case kHitLeft:
      r.left += dx;
      break;
    default:
      break;
  }
  r = Constrain(r, drag_);
  if (r == rect_) return false;
  rect_ = r;
  return true;
}

bool Tracker::MouseUp(Point p) {
  if (!IsTracking()) return false;
  // Takes in the release position, which may differ from the last move.
  MouseMove(p);
  const bool rubber = rubber_;
  drag_ = kHitNothing;
  rubber_ = false;
  // A press and release without movement, or a band with no width or no height, counts as no
  // selection.
  if (rubber) return !rect_.Normalized().IsEmpty();
  return rect_ != startRect_;
}

void Tracker::Cancel() {
  if (!IsTracking()) return;
  rect_ = startRect_;
  drag_ = kHitNothing;
  rubber_ = false;
}

void Tracker::Draw(Canvas& canvas, Color color) const {
  const Rect r = rect_.Normalized();
  // Every eighth diagonal, so the image below stays visible.
  if (style_ & kTrackerHatchInside)
    for (int y = r.top; y < r.bottom; ++y) {
      // The remainder of a negative number is negative in C++, so 8 is added and the remainder
      // taken again. With left + y = -3 the phase is 5 and x starts at left + 3, where x + y is 0;
      // hatch pixels are those where x + y is a multiple of 8.
      const int phase = ((r.left + y) % 8 + 8) % 8;
      for (int x = r.left + (8 - phase) % 8; x < r.right; x += 8) canvas.SetPixel(x, y, color);
    }
  // A dotted outline takes every other pixel.
  const int step = (style_ & kTrackerSolidLine) ? 1 : 2;
  for (int x = r.left; x < r.right; x += step) {
    canvas.SetPixel(x, r.top, color);
    // Right and bottom are exclusive, so the last row and column lie one pixel before them.
    canvas.SetPixel(x, r.bottom - 1, color);
  }
  for (int y = r.top; y < r.bottom; y += step) {
    canvas.SetPixel(r.left, y, color);
    canvas.SetPixel(r.right - 1, y, color);
  }
  if (resizable_)
    for (int h = kHitTopLeft; h <= kHitLeft; ++h)
      canvas.FillRect(HandleRect(static_cast<TrackerHit>(h)), color);
}

}  // namespace ui
