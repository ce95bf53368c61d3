// Area tracker: hit codes and cursors, moving and resizing within bounds and a minimum size.
#include "ui_fixture.h"

namespace {

TEST(Tracker, HitCodesAndCursors) {
  ui::Tracker t(ui::Rect{10, 10, 110, 60});
  t.SetHandleSize(6);
  struct Case {
    ui::Point p;
    ui::TrackerHit hit;
    ui::Cursor cursor;
  };
  for (const Case& c :
       {Case{{10, 10}, ui::kHitTopLeft, ui::Cursor::SizeNWSE},
        Case{{109, 10}, ui::kHitTopRight, ui::Cursor::SizeNESW},
        Case{{109, 59}, ui::kHitBottomRight, ui::Cursor::SizeNWSE},
        Case{{10, 59}, ui::kHitBottomLeft, ui::Cursor::SizeNESW},
        Case{{58, 11}, ui::kHitTop, ui::Cursor::SizeNS}, Case{{108, 34}, ui::kHitRight, ui::Cursor::SizeWE},
        Case{{58, 58}, ui::kHitBottom, ui::Cursor::SizeNS}, Case{{11, 34}, ui::kHitLeft, ui::Cursor::SizeWE},
        Case{{40, 30}, ui::kHitMiddle, ui::Cursor::SizeAll},
        Case{{5, 5}, ui::kHitNothing, ui::Cursor::Arrow}}) {
    EXPECT_EQ(t.HitTest(c.p), c.hit) << c.p.x << "," << c.p.y;
    EXPECT_EQ(t.CursorAt(c.p), c.cursor);
  }
  t.SetResizable(false);
  EXPECT_EQ(t.HitTest({10, 10}), ui::kHitMiddle);
}

TEST(Tracker, DragsMoveAndResizeWithinLimits) {
  ui::Tracker t(ui::Rect{10, 10, 110, 60});
  t.SetMinSize({20, 20});
  t.SetBounds(ui::Rect{0, 0, 200, 100});
  ASSERT_TRUE(t.MouseDown({50, 30}));  // inside: a move
  t.MouseMove({200, 30});
  EXPECT_TRUE(t.MouseUp({200, 30}));
  EXPECT_EQ(t.GetRect(), (ui::Rect{100, 10, 200, 60}));  // stopped at the bound, size kept

  ASSERT_TRUE(t.MouseDown({199, 59}));  // bottom-right handle past the top-left: minimum size holds
  t.MouseMove({0, 0});
  t.MouseUp({0, 0});
  // Flipped round the fixed corner (100,10), then grown to the minimum height.
  EXPECT_EQ(t.GetRect(), (ui::Rect{1, 1, 100, 21}));

  const ui::Rect before = t.GetRect();
  t.MouseDown({before.left + 30, before.top + 10});
  t.MouseMove({before.left + 40, before.top + 20});
  t.Cancel();
  EXPECT_EQ(t.GetRect(), before);
  EXPECT_FALSE(t.MouseDown({300, 300}));
  EXPECT_FALSE(t.MouseMove({310, 310}));
}

}  // namespace

namespace {

TEST(Tracker, OutsideHandlesHatchAndRubberBand) {
  ui::Tracker t(ui::Rect{20, 20, 60, 50});
  t.SetHandleSize(4);
  t.SetStyle(ui::kTrackerHatchInside | ui::kTrackerResizeOutside | ui::kTrackerDottedLine);
  // Handles lie just outside the corners and edge middles; the corner pixels themselves are inside.
  EXPECT_EQ(t.HandleRect(ui::kHitTopLeft), (ui::Rect{16, 16, 20, 20}));
  EXPECT_EQ(t.HandleRect(ui::kHitBottomRight), (ui::Rect{60, 50, 64, 54}));
  EXPECT_EQ(t.HandleRect(ui::kHitRight), (ui::Rect{60, 33, 64, 37}));
  EXPECT_EQ(t.HitTest({17, 17}), ui::kHitTopLeft);
  EXPECT_EQ(t.HitTest({20, 20}), ui::kHitMiddle);

  ui::Image img(80, 80, ui::kWhite);
  ui::Canvas c(img);
  t.Draw(c);
  EXPECT_EQ(img.Pixel(32, 32), ui::kBlack);  // on a hatch diagonal: x + y = 64
  EXPECT_EQ(img.Pixel(33, 32), ui::kWhite);
  EXPECT_EQ(img.Pixel(22, 20), ui::kBlack);  // dotted outline
  EXPECT_EQ(img.Pixel(23, 20), ui::kWhite);
  t.SetStyle(ui::kTrackerSolidLine);
  EXPECT_EQ(t.HitTest({17, 17}), ui::kHitNothing);  // no resize bit: moves only

  // A rubber band may run up and left of its start (inverted) until the caller normalises it.
  t.StartRubberBand({50, 40});
  EXPECT_TRUE(t.IsTracking());
  EXPECT_TRUE(t.MouseMove({30, 10}));
  EXPECT_TRUE(t.MouseUp({30, 10}));
  EXPECT_FALSE(t.IsTracking());
  EXPECT_EQ(t.GetRect(), (ui::Rect{50, 40, 30, 10}));
  t.StartRubberBand({5, 5});
  EXPECT_FALSE(t.MouseUp({5, 5}));  // a click draws no band
  EXPECT_EQ(t.GetRect(), (ui::Rect{5, 5, 5, 5}));
  t.StartRubberBand({5, 5});
  t.MouseMove({9, 9});
  t.Cancel();
  EXPECT_EQ(t.GetRect(), (ui::Rect{5, 5, 5, 5}));
}

}  // namespace
