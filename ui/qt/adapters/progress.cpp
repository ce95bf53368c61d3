// Progress bars as QProgressBar: range (none for a marquee), position and bar colour.
#include <QProgressBar>

#include "ui/controls.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

class ProgressBar final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter&, Entry&, QWidget* parent) const override {
    auto* pb = new QProgressBar(parent);
    pb->setTextVisible(false);
    return pb;
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& p = static_cast<Progress&>(*e.window);
    auto* pb = static_cast<QProgressBar*>(e.widget.data());
    // Qt shows a moving busy bar when minimum and maximum are both 0.
    if (p.IsMarquee())
      pb->setRange(0, 0);
    else
      pb->setRange(p.GetRangeMin(), p.GetRangeMax());
    // The range has to be set first, because QProgressBar ignores a value outside it: going from
    // 0..100 to 0..200 at position 150, the 150 would be dropped.
    pb->setValue(p.GetPos());
    QPalette pal = pb->palette();
    pal.setColor(QPalette::Highlight, Q(p.BarColor()));
    pb->setPalette(pal);
  }
};

}  // namespace

const Adapter& ProgressAdapter() { return The<ProgressBar>(); }

}  // namespace ui::qt
