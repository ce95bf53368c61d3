// What the Qt face knows beyond the model: where the pointer is (it leaves windows without a message)
// and picture formats the model does not read.
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <filesystem>

#include "qt_fixture.h"
#include "support/temp_program_folder.h"
#include "ui/image_file.h"

namespace {

// The pointer is placed through Qt in widget coordinates and read back through the model, so both
// mappings have to agree with the dialog moved away from the screen's origin.
TEST(QtFaceExtras, PointerIsMappedToModelScreenPoints) {
  qttest::QtApp qt;
  ui::Dialog dlg("Pointer", {300, 200});
  dlg.Move(ui::Rect::FromSize(40, 30, 300, 200));
  auto& inner = dlg.Add<ui::Static>(5, ui::Rect{50, 60, 150, 90});
  ASSERT_TRUE(dlg.Create(nullptr));
  qt.face->Flush();
  qt.face->ProcessEvents(50);
  QWidget* w = qt.face->WidgetOf(dlg);
  ASSERT_NE(w, nullptr);
  QCursor::setPos(w->mapToGlobal(QPoint(57, 64)));
  qt.face->ProcessEvents(20);
  // The inner control starts at (50, 60) in the dialog, so (57, 64) becomes (57 - 50, 64 - 60) =
  // (7, 4).
  EXPECT_EQ(inner.ScreenToClient(qt.app.CursorPos()), (ui::Point{7, 4}));
  // This point lies left of the dialog and below its height of 200; the position must still be
  // reported there.
  QCursor::setPos(w->mapToGlobal(QPoint(-30, 250)));
  EXPECT_EQ(dlg.ScreenToClient(qt.app.CursorPos()), (ui::Point{-30, 250}));
  dlg.Destroy();
}

TEST(QtFaceExtras, JpegFilesDecode) {
  qttest::QtApp qt;
  const testsupport::ScratchDir dir("qt_image_file");
  QImage img(6, 4, QImage::Format_RGB32);
  img.fill(QColor(200, 40, 40));
  ASSERT_TRUE(img.save(QString::fromStdString((dir / "logo.jpg").string()), "JPEG", 95));
  const ui::Image loaded = ui::LoadImageFile((dir / "logo.jpg").string());
  ASSERT_EQ(loaded.Width(), 6);
  ASSERT_EQ(loaded.Height(), 4);
  const ui::Color c = loaded.Pixel(3, 2);
  // JPEG is lossy, so even a plain fill may come back slightly changed.
  EXPECT_NEAR(c.r, 200, 8);
  EXPECT_NEAR(c.g, 40, 8);
  EXPECT_TRUE(ui::LoadImageFile((dir / "missing.jpg").string()).IsNull());
}

}  // namespace
