// The ribbon's picture strips, drawn by code: 18 pictures of 32 x 32 pixels side by side (576 x 32), in
// a flat style or a glossy one. Index: 0 open file (a folder; a printer in the flat set), 1 printer,
// 2 cross in a circle, 3 pause, 4 test sheet, 5 brush, 6 ink drops, 7 to 10 arrows left, right, down,
// up, 11 up out of a tray, 12 down into a tray, 13 to 15 home with X, Y, Z, 16 play, 17 ruler.
#pragma once

#include "ui/image.h"

namespace lumvexbars {

inline constexpr int kStripPictures = 18;
inline constexpr int kStripCell = 32;

ui::Image MakeRibbonStrip(bool bFlat);
// What the pictures stand on (the ribbon takes it as its background).
ui::Color StripBackground(bool bFlat);
// The same pictures at half size, for the ribbon's small pictures.
ui::Image HalveStrip(const ui::Image& strip);

}  // namespace lumvexbars
