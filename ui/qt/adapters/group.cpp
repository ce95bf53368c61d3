// Group boxes as QGroupBox: a titled frame; the controls it frames are its siblings in the model.
#include <QGroupBox>

#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

class Group final : public Adapter {
 public:
  QWidget* Build(Presenter&, Entry&, QWidget* parent) const override { return new QGroupBox(parent); }
  void ApplyText(Entry& e) const override {
    static_cast<QGroupBox*>(e.widget.data())->setTitle(Q(e.window->Text()));
  }
  void ApplyState(Presenter&, Entry&) const override {}
};

}  // namespace

const Adapter& GroupAdapter() { return The<Group>(); }

}  // namespace ui::qt
