// Value conversions between the window model and Qt.
#include "ui/qt/convert.h"

#include <QApplication>

namespace ui::qt {

// Carries images, fonts and key events across the border between the model and Qt; each function
// stands alone and keeps no state. Images travel as three bytes per pixel. The model's buffer is
// packed, so row y starts at y * width * 3, while QImage rows are reached through scanLine because
// they may be padded. A null image gives a default-constructed one in either direction.
QImage ToQImage(const Image& img) {
  if (img.IsNull()) return {};
  // The model's rows have no padding; QImage pads to 32 bits, so rows are copied one by one.
  QImage out(img.Width(), img.Height(), QImage::Format_RGB888);
  const auto& bytes = img.Bytes();
  const std::size_t row = static_cast<std::size_t>(img.Width()) * 3;
  for (int y = 0; y < img.Height(); ++y)
    std::copy_n(bytes.data() + row * static_cast<std::size_t>(y), row, out.scanLine(y));
  return out;
}

Image FromQImage(const QImage& src) {
  if (src.isNull()) return {};
  // Whatever format the source has, after this a row holds exactly width * 3 bytes of pixels, as
  // the copy below needs; an alpha channel is dropped.
  const QImage img = src.convertToFormat(QImage::Format_RGB888);
  Image out(img.width(), img.height());
  const std::size_t row = static_cast<std::size_t>(img.width()) * 3;
  for (int y = 0; y < img.height(); ++y)
    std::copy_n(img.constScanLine(y), row, out.Bytes().data() + row * static_cast<std::size_t>(y));
  return out;
}

QFont ToQFont(const Font& f) {
  // Starting from the application font means that a height of 0 or less keeps Qt's size; weight,
  // italic and underline are overwritten either way.
  QFont q = QApplication::font();
  // The dialog faces of the original platform are not on this machine: keep Qt's face for them.
  if (f.face != Font{}.face && f.face != "MS Sans Serif" && f.face != "System") q.setFamily(Q(f.face));
  if (f.height > 0) q.setPixelSize(f.height);
  q.setWeight(f.Bold() ? QFont::Bold : QFont::Normal);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  return q;
}

std::optional<int> VirtualKey(const QKeyEvent& e) {
  const int k = e.key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    // Keypad digits have codes of their own: keypad 5 gives 0x65, the 5 of the main row gives '5'
    // (0x35).
    if (e.modifiers() & Qt::KeypadModifier) return 0x60 + (k - Qt::Key_0);
    return '0' + (k - Qt::Key_0);
  }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; the shift itself is read through Modifiers.
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Pause:
      return VK_PAUSE;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Plus:
      if (e.modifiers() & Qt::KeypadModifier) return VK_ADD;
      return 0xBB;  // the plus/equals key
    case Qt::Key_Minus:
      if (e.modifiers() & Qt::KeypadModifier) return VK_SUBTRACT;
      return 0xBD;
    default:
      return std::nullopt;
  }
}

unsigned Modifiers(Qt::KeyboardModifiers m) {
  // Other modifiers, such as Meta or the keypad flag, are dropped.
  unsigned out = kNoMods;
  if (m & Qt::ShiftModifier) out |= kShift;
  if (m & Qt::ControlModifier) out |= kCtrl;
  if (m & Qt::AltModifier) out |= kAlt;
  return out;
}

}  // namespace ui::qt
