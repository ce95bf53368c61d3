// Buttons as QPushButton: text, default state and image; a click is the model's click.
#include <QPushButton>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

class PushButton final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* b = new QPushButton(parent);
    // In a dialog Qt makes push buttons auto-default, so one with focus would take Enter. With
    // this off, the default button is the one ApplyState marks from the model.
    b->setAutoDefault(false);
    const WindowRef ref(e.window);
    QObject::connect(b, &QPushButton::clicked, b,
                     [&p, ref, b] { Act<Window>(p, ref, b, [](Window& w) { input::Click(w); }); });
    return b;
  }
  void ApplyText(Entry& e) const override {
    // The "&" marker stays in, since Qt buttons read it as their mnemonic.
    static_cast<QAbstractButton*>(e.widget.data())->setText(Q(e.window->Text()));
  }
  void ApplyState(Presenter&, Entry& e) const override {
    auto& b = static_cast<Button&>(*e.window);
    auto* pb = static_cast<QPushButton*>(e.widget.data());
    pb->setDefault(b.IsDefault());
    pb->setIcon(ToIcon(b.GetImage()));
    // A bigger picture would otherwise be shrunk to the style's icon size; a null image has no
    // size to give.
    if (!b.GetImage().IsNull()) pb->setIconSize(QSize(b.GetImage().Width(), b.GetImage().Height()));
  }
  // Adds 16 pixels of width to Qt's hint, so 75 by 24 becomes 91 by 24.
  QSize LayoutHint(const QWidget& q) const override { return q.sizeHint() + QSize(16, 0); }
};

}  // namespace

const Adapter& PushButtonAdapter() { return The<PushButton>(); }

}  // namespace ui::qt
