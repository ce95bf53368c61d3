// An area tracker: a rectangle the person moves or resizes with the mouse by its eight handles or its
// inside, or draws anew as a rubber band (crop frames, print-area selection on previews). Driven by a
// window's mouse events; the hit codes, the style bits and the cursor per handle are those such trackers
// report.
#pragma once

#include <optional>

#include "ui/types.h"

namespace ui {

class Canvas;

enum TrackerHit {
  kHitNothing = -1,
  kHitTopLeft = 0,
  kHitTopRight = 1,
  kHitBottomRight = 2,
  kHitBottomLeft = 3,
  kHitTop = 4,
  kHitRight = 5,
  kHitBottom = 6,
  kHitLeft = 7,
  kHitMiddle = 8,
};

// Style bits (combine one line, one handle placement and optionally the hatch).
inline constexpr unsigned kTrackerSolidLine = 0x01;
inline constexpr unsigned kTrackerDottedLine = 0x02;
inline constexpr unsigned kTrackerResizeInside = 0x08;   // handles inside the corners and edges
inline constexpr unsigned kTrackerResizeOutside = 0x10;  // handles just outside them
inline constexpr unsigned kTrackerHatchInside = 0x20;    // diagonal hatch over the inside

class Tracker {
 public:
  Tracker() = default;
  explicit Tracker(const Rect& r) : rect_(r) {}

  const Rect& GetRect() const { return rect_; }
  void SetRect(const Rect& r) { rect_ = r; }
  void SetHandleSize(int px) { handle_ = px > 0 ? px : 1; }
  void SetResizable(bool on) { resizable_ = on; }
  // Line, handles and hatch; without a resize bit the tracker only moves.
  void SetStyle(unsigned style);
  unsigned Style() const { return style_; }
  void SetMinSize(Size s) { min_ = s; }
  // Moves and sizes are kept inside these bounds when set.
  void SetBounds(std::optional<Rect> b) { bounds_ = b; }

  TrackerHit HitTest(Point p) const;
  Cursor CursorAt(Point p) const;
  // Handle rectangles (at the tracked rectangle's corners and edge middles, inside or outside by style).
  Rect HandleRect(TrackerHit h) const;

  // Returns true when the press starts a drag (on a handle or inside).
  bool MouseDown(Point p);
  // During a drag: updates the rectangle; true when it changed.
  bool MouseMove(Point p);
  // Ends the drag; true when the rectangle differs from where the drag began.
  bool MouseUp(Point p);
  // Starts a rubber band at p: the rectangle runs from p to the pointer and may be inverted (right
  // left of left, bottom above top) until the caller normalises it; MouseMove and MouseUp follow.
  void StartRubberBand(Point p);
  bool IsTracking() const { return drag_ != kHitNothing || rubber_; }
  void Cancel();  // Esc during a drag: back to the start

  void Draw(Canvas& canvas, Color color = kBlack) const;

 private:
  Rect Constrain(Rect r, TrackerHit how) const;
  Rect rect_{};
  int handle_ = 7;
  bool resizable_ = true;
  unsigned style_ = kTrackerDottedLine | kTrackerResizeInside;
  bool rubber_ = false;
  Size min_{1, 1};
  std::optional<Rect> bounds_;
  TrackerHit drag_ = kHitNothing;
  Point start_{};
  Rect startRect_{};
};

}  // namespace ui
