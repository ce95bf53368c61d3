// Shared pieces of the Qt face's suites: an application on the Qt face, and finding widgets.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "ui/qt/qt_face.h"
#include "ui/qt/widgets.h"
#include "ui/ui.h"

namespace qttest {

// A live application whose face is the Qt face.
struct QtApp {
  QtApp() : face(new ui::qt::QtFace()), app(std::unique_ptr<ui::Face>(face)) {}
  ui::qt::QtFace* face;
  ui::Application app;
};

template <class W>
W* WidgetAs(ui::Window& root, int id) {
  ui::Window* w = root.Find(id);
  return w ? dynamic_cast<W*>(ui::qt::WidgetOf(*w)) : nullptr;
}

}  // namespace qttest
