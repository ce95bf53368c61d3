// Sliders as QSlider: orientation (the model's vertical sliders have their minimum at the top, and
// Up moves towards it), range, steps, tics and position. Each slider action goes to the model as its
// scroll code; the thumb then sits where the model put it.
#include <QSignalBlocker>
#include <QSlider>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// The scroll code of a slider action; -1 for actions the model has no code for.
int ScrollCode(int action, const QSlider& s) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
      return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
      return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
      return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
      return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
      return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
      return s.isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
    default:
      return -1;
  }
}

class Sliders final : public Adapter {
 public:
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* s = new QSlider(parent);
    const WindowRef ref(e.window);
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [&p, ref, s](int action) {
      auto* sl = dynamic_cast<Slider*>(p.Live(ref, s));
      const int code = ScrollCode(action, *s);
      if (!sl || code < 0) return;
      const WindowRef keep(sl);
      input::Scroll(*sl, code, s->sliderPosition());
      // Qt takes its new value from the slider position when the action ends: the model's.
      if (auto* again = dynamic_cast<Slider*>(keep.Get())) {
        const QSignalBlocker block(s);
        s->setSliderPosition(again->GetPos());
      }
      p.Schedule();
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, s, [&p, ref, s] {
      Act<Slider>(p, ref, s, [s](Slider& sl) { input::Scroll(sl, SB_THUMBPOSITION, s->sliderPosition()); });
    });
    return s;
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& s = static_cast<Slider&>(*e.window);
    auto* qs = static_cast<QSlider*>(e.widget.data());
    qs->setOrientation(s.IsVertical() ? Qt::Vertical : Qt::Horizontal);
    qs->setInvertedAppearance(s.IsVertical());
    qs->setInvertedControls(s.IsVertical());
    qs->setRange(s.GetRangeMin(), s.GetRangeMax());
    qs->setSingleStep(s.GetLineSize());
    qs->setPageStep(s.GetPageSize());
    const auto tics = s.Tics();
    qs->setTickPosition(tics.empty() ? QSlider::NoTicks : QSlider::TicksBelow);
    if (tics.size() >= 2) qs->setTickInterval(tics[1] - tics[0]);
    if (!qs->isSliderDown()) qs->setValue(s.GetPos());
  }
};

}  // namespace

const Adapter& SliderAdapter() { return The<Sliders>(); }

}  // namespace ui::qt
