// Reaching into the widgets of the Qt face: which widget shows a window, for tests that click and type
// into real widgets and for tools that capture a window as a picture.
#pragma once

#include <QImage>
#include <QWidget>

#include "ui/image.h"
#include "ui/qt/qt_face.h"

namespace ui::qt {

// The widget of a window in the live Qt face, or null.
QWidget* WidgetOf(const Window& w);
// The window's widget as it shows on screen (its top-level frame for top-level windows).
QImage Grab(const Window& w);
// Model images and Qt images, both ways.
QImage ToQImage(const Image& img);
Image FromQImage(const QImage& img);

}  // namespace ui::qt
