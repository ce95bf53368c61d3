// Check boxes as QCheckBox and radio buttons as QRadioButton. A click goes to the model, which
// decides the new state (a box that is not automatic stays as it was) and keeps the radio group, so
// the radio buttons are not auto-exclusive.
#include <QCheckBox>
#include <QRadioButton>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// What both kinds share: the click and the text.
class ToggleButton : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    QAbstractButton* b = Make(parent);
    const WindowRef ref(e.window);
    QObject::connect(b, &QAbstractButton::clicked, b,
                     [&p, ref, b] { Act<Window>(p, ref, b, [](Window& w) { input::Click(w); }); });
    return b;
  }
  void ApplyText(Entry& e) const override {
    static_cast<QAbstractButton*>(e.widget.data())->setText(Q(e.window->Text()));
  }

 protected:
  virtual QAbstractButton* Make(QWidget* parent) const = 0;
};

class Check final : public ToggleButton {
 public:
  void ApplyState(Presenter&, Entry& e) const override {
    auto& c = static_cast<CheckBox&>(*e.window);
    auto* cb = static_cast<QCheckBox*>(e.widget.data());
    if (c.GetCheck() == BST_INDETERMINATE) cb->setTristate(true);
    cb->setCheckState(c.GetCheck() == BST_CHECKED         ? Qt::Checked
                      : c.GetCheck() == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                          : Qt::Unchecked);
  }

 protected:
  QAbstractButton* Make(QWidget* parent) const override { return new QCheckBox(parent); }
};

class Radio final : public ToggleButton {
 public:
  void ApplyState(Presenter&, Entry& e) const override {
    static_cast<QRadioButton*>(e.widget.data())
        ->setChecked(static_cast<RadioButton&>(*e.window).GetCheck() != 0);
  }

 protected:
  QAbstractButton* Make(QWidget* parent) const override {
    auto* r = new QRadioButton(parent);
    r->setAutoExclusive(false);  // the model keeps the group
    return r;
  }
};

}  // namespace

const Adapter& CheckBoxAdapter() { return The<Check>(); }

const Adapter& RadioButtonAdapter() { return The<Radio>(); }

}  // namespace ui::qt
