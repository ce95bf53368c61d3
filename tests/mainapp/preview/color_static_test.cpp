// The coloured static: repaints only on a colour change, and paints its caption centred on one line.
#include "mainapp/preview/color_static.h"

#include <gmock/gmock.h>

#include "ui/headless.h"
#include "ui/ui.h"

namespace {

TEST(ColorStatic, RepaintsOnlyWhenAColourChanges) {
  ui::Application app;
  ui::Headless& face = *ui::Headless::Current();
  ui::Dialog host("host", {200, 100});
  auto& label = host.Add<CColorStatic>(7, ui::Rect{10, 10, 110, 40});
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_EQ(label.BkColor(), 0xFFFFFFu);
  EXPECT_EQ(label.OwnFont().height, 12);

  int before = face.ChangeCount();
  label.SetBkColor(0x00FF00);
  label.SetBkColor(0x00FF00);
  EXPECT_EQ(face.ChangeCount() - before, 1);

  ui::Font source;
  source.face = "Arial";
  source.height = 30;
  before = face.ChangeCount();
  label.SetFontAndTextColor(&source, 16, 0x000000);  // same colour: the font changes silently
  EXPECT_EQ(face.ChangeCount() - before, 0);
  EXPECT_EQ(label.OwnFont().face, "Arial");
  EXPECT_EQ(label.OwnFont().height, 16);
  EXPECT_EQ(source.height, 30);  // its own copy
  label.SetFontAndTextColor(&source, 16, 0x0000FF);
  EXPECT_EQ(face.ChangeCount() - before, 1);
}

TEST(ColorStatic, PaintsItsColoursAndClipsALongCaptionOnBothSides) {
  ui::Application app;
  ui::Dialog host("host", {200, 100});
  auto& label = host.Add<CColorStatic>(7, ui::Rect{0, 0, 60, 30});
  ASSERT_TRUE(host.Create(nullptr));
  label.SetBkColor(0x102030);  // red 0x30, green 0x20, blue 0x10
  label.SetFontAndTextColor(nullptr, 12, 0x0000FF);
  label.SetText("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
  const ui::Image img = ui::Headless::Render(label);
  EXPECT_EQ(img.Pixel(0, 0), (ui::Color{0x30, 0x20, 0x10}));
  auto inkIn = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (img.Pixel(x, y) == ui::Color{255, 0, 0}) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(0, 4, 0, 30));
  EXPECT_TRUE(inkIn(56, 60, 0, 30));
  EXPECT_FALSE(inkIn(0, 60, 0, 5));  // one line, centred vertically
}

}  // namespace
