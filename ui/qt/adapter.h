// One adapter per control kind: how the Qt face builds the widget of a kind and how it applies the
// model's state to that widget, side by side, so that a new kind (a ribbon, a status pane, a report
// list, a canvas) is one new adapter. The presenter chooses the adapter by kind (AdapterFor) and keeps
// everything that is the same for all kinds: geometry, visibility, focus, keys, layout and showing.
// Internal to the Qt face; the adapters live in ui/qt/adapters/, one file each.
#pragma once

#include <QIcon>
#include <QKeyEvent>
#include <QSize>
#include <QWidget>
#include <functional>

#include "ui/image.h"
#include "ui/window.h"

namespace ui::qt {

class Presenter;
struct Entry;

// Keys the model sees from a widget that also handles keys itself.
enum class Keys {
  Field,       // text fields: only the dialog keys and function keys reach the model
  Control,     // buttons, sliders...: every key reaches the model; Qt keeps the rest
  Navigation,  // report lists: the model moves the selection, Qt does not
};

class Adapter {
 public:
  virtual ~Adapter() = default;

  // The widget that shows e.window under parent, wired so that what a person does reaches the model
  // through ui::input.
  virtual QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const = 0;
  // The window's text on its widget (the default repaints: the model draws the text).
  virtual void ApplyText(Entry& e) const;
  // Everything else the model holds for the window (called with the widget's signals blocked).
  virtual void ApplyState(Presenter& p, Entry& e) const = 0;

  virtual Keys KeyPolicy(const Window&) const { return Keys::Control; }
  // Lists change item by item: their contents are applied once per turn of the loop.
  virtual bool DefersContent() const { return false; }
  // The applied state depends on the widget's size (the top row of a list).
  virtual bool AppliesOnResize() const { return false; }
  virtual bool IsCanvas() const { return false; }
  // An owner-drawn window of this kind shows as a canvas instead (the model paints it).
  virtual bool CanvasWhenOwnerDrawn() const { return false; }
  // The size the automatic layout plans the widget with.
  virtual QSize LayoutHint(const QWidget& q) const { return q.sizeHint(); }
};

// The adapter of a kind; kinds without one of their own show as a canvas.
const Adapter& AdapterFor(Kind k);
// Windows the model paints: views, dialogs' client areas, pictures and owner-drawn controls.
const Adapter& CanvasAdapter();
// The canvas widget of a window (also the client area of a top-level window).
QWidget* MakeCanvasWidget(Presenter& p, Window& w, QWidget* parent);

// --- shared by the adapters and the presenter ----------------------------------------------------------

// Installs an event filter on target, owned by it; fn returns true to eat the event.
void Hook(QObject* target, std::function<bool(QEvent*)> fn);
bool PersonFocused(Qt::FocusReason r);
bool IsNavigationKey(int vk);
// A key that reaches w from a focused widget inside it that is a model window itself: that widget's
// own handling passed it to the model already.
bool PassedOnByChild(const Presenter& p, const QWidget* w);
// Hands a key to the model by the widget's policy; true when Qt must not see it.
bool ForwardKey(Window& w, QKeyEvent& ke, bool down, Keys policy);
// One key message to the model at w (auto-repeated releases dropped, repeated presses marked); true
// when a PreTranslateMessage took it.
bool SendKey(Window& w, const QKeyEvent& ke, bool down);
Qt::Alignment ToQt(Align a);
QIcon ToIcon(const Image& img);

}  // namespace ui::qt
