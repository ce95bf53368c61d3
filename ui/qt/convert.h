// Conversions between the model's values and Qt's: colours, fonts, images, rectangles, text, keys and
// modifiers. Internal to the Qt face.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QRect>
#include <QString>
#include <optional>
#include <string>

#include "ui/image.h"
#include "ui/types.h"

namespace ui::qt {

inline QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string U(const QString& s) { return s.toUtf8().toStdString(); }
inline QColor Q(Color c) { return QColor(c.r, c.g, c.b); }
inline QRect Q(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
inline Rect U(const QRect& r) { return Rect::FromSize(r.x(), r.y(), r.width(), r.height()); }

QImage ToQImage(const Image& img);
Image FromQImage(const QImage& img);

// The model's font as a Qt font; the default dialog face becomes Qt's application font at its size.
QFont ToQFont(const Font& f);

// A Qt key as the virtual key the model uses, or nullopt for keys it has no code for.
std::optional<int> VirtualKey(const QKeyEvent& e);
unsigned Modifiers(Qt::KeyboardModifiers m);

}  // namespace ui::qt
