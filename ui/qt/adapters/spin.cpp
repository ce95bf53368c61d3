// Up-down controls without a buddy: two auto-repeating arrow buttons, each click one step in the
// model; the position shows as the tool tip.
#include <QToolButton>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// Places its two buttons by hand, without a layout, so Place has to run after each change of size
// or orientation.
class SpinWidget : public QWidget {
 public:
  SpinWidget(QWidget* parent, bool vertical)
      : QWidget(parent), up(new QToolButton(this)), down(new QToolButton(this)) {
    for (QToolButton* b : {up, down}) {
      // Holding a button down emits clicked again and again, and each one becomes a step.
      b->setAutoRepeat(true);
      // Pressing an arrow leaves the keyboard focus where it was.
      b->setFocusPolicy(Qt::NoFocus);
    }
    SetVertical(vertical);
  }
  void SetVertical(bool v) {
    vertical_ = v;
    up->setArrowType(v ? Qt::UpArrow : Qt::RightArrow);
    down->setArrowType(v ? Qt::DownArrow : Qt::LeftArrow);
    Place();
  }
  QSize sizeHint() const override { return vertical_ ? QSize(18, 24) : QSize(36, 18); }
  QToolButton* up;
  QToolButton* down;

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

 private:
  void Place() {
    if (vertical_) {
      // The second button takes the remainder, so an odd size leaves no gap: a height of 25 splits
      // into 12 and 13.
      const int h = height() / 2;
      up->setGeometry(0, 0, width(), h);
      down->setGeometry(0, h, width(), height() - h);
    } else {
      const int w = width() / 2;
      // Lying flat, the decreasing button comes first, at the left.
      down->setGeometry(0, 0, w, height());
      up->setGeometry(w, 0, width() - w, height());
    }
  }
  bool vertical_ = true;
};

class Spins final : public Adapter {
 public:
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* sw = new SpinWidget(parent, static_cast<Spin&>(*e.window).IsVertical());
    const WindowRef ref(e.window);
    // The up button steps by +1 and the down button by -1. Act is given sw, the widget Build
    // returns, not the button pressed.
    for (int dir : {+1, -1}) {
      QToolButton* b = dir > 0 ? sw->up : sw->down;
      QObject::connect(b, &QToolButton::clicked, sw, [&p, ref, sw, dir] {
        Act<Spin>(p, ref, sw, [dir](Spin& s) { input::Step(s, dir); });
      });
    }
    return sw;
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& s = static_cast<Spin&>(*e.window);
    // Orientation is set again on each sync, so a change in the model swaps arrows and places
    // without a rebuild.
    static_cast<SpinWidget*>(e.widget.data())->SetVertical(s.IsVertical());
    e.widget->setToolTip(QString::number(s.GetPos()));
  }
};

}  // namespace

const Adapter& SpinAdapter() { return The<Spins>(); }

}  // namespace ui::qt
