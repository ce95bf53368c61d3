// Combo boxes and drop lists as QComboBox: the items, the selection and, with an edit, its text.
// Opening and closing the list are user actions of their own (DropDown).
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

class ComboWidget : public QComboBox {
 public:
  ComboWidget(Presenter& p, Window& w, QWidget* parent) : QComboBox(parent), p_(p), ref_(&w) {}
  void showPopup() override {
    // The model hears of the opening before Qt shows the list, and of the closing after Qt has
    // hidden it. The window is looked up anew each time; without a live ComboBox only Qt's part
    // runs.
    if (auto* c = dynamic_cast<ComboBox*>(p_.Live(ref_, this))) input::DropDown(*c, true);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (auto* c = dynamic_cast<ComboBox*>(p_.Live(ref_, this))) input::DropDown(*c, false);
  }

 private:
  Presenter& p_;
  WindowRef ref_;
};

class Combo final : public Adapter {
 public:
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* cb = new ComboWidget(p, *e.window, parent);
    cb->setEditable(static_cast<ComboBox&>(*e.window).HasEdit());
    // Otherwise Return in the edit would add the typed text as an item the model does not have.
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setMaxVisibleItems(20);
    const WindowRef ref(e.window);
    // activated fires only for a person's choice, so the setCurrentIndex in ApplyState is not sent
    // back as a selection.
    QObject::connect(cb, &QComboBox::activated, cb, [&p, ref, cb](int index) {
      Act<ComboBox>(p, ref, cb, [index](ComboBox& c) { input::Select(c, index); });
    });
    if (cb->lineEdit())
      QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, cb, [&p, ref, cb](const QString& t) {
        Act<Window>(p, ref, cb, [&t](Window& w) { input::EditText(w, U(t)); });
      });
    return cb;
  }

  void ApplyText(Entry& e) const override {
    auto* cb = static_cast<QComboBox*>(e.widget.data());
    // Equal text is left alone, because setText would move the caret to the end while a person
    // types.
    if (cb->isEditable() && cb->lineEdit()->text() != Q(e.window->Text())) {
      const QSignalBlocker b2(cb->lineEdit());
      cb->lineEdit()->setText(Q(e.window->Text()));
    }
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& c = static_cast<ComboBox&>(*e.window);
    auto* cb = static_cast<QComboBox*>(e.widget.data());
    // Stops at the first difference: A,B,C against A,X,C ends at i = 1, and the whole list is
    // refilled.
    bool same = cb->count() == c.GetCount();
    for (int i = 0; same && i < c.GetCount(); ++i) same = cb->itemText(i) == Q(c.GetLBText(i));
    if (!same) {
      cb->clear();
      QStringList items;
      for (int i = 0; i < c.GetCount(); ++i) items << Q(c.GetLBText(i));
      cb->addItems(items);
    }
    // Must follow the refill, which changes the current index, and precede the text, since
    // selecting an item overwrites the edit.
    cb->setCurrentIndex(c.GetCurSel());
    if (cb->isEditable()) {
      const QSignalBlocker b2(cb->lineEdit());
      if (cb->lineEdit()->text() != Q(c.Text())) cb->lineEdit()->setText(Q(c.Text()));
    }
  }

  // With an edit, plain letters stay with Qt; without one, every key goes to the model.
  Keys KeyPolicy(const Window& w) const override {
    return static_cast<const ComboBox&>(w).HasEdit() ? Keys::Field : Keys::Control;
  }
  bool DefersContent() const override { return true; }
};

}  // namespace

const Adapter& ComboAdapter() { return The<Combo>(); }

}  // namespace ui::qt
