// Statics as QLabel: the text without its mnemonic marker, alignment, frame and colours; a notifying
// static reports clicks and double clicks.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// Statics show "&Name" with the mnemonic as the system does, which a plain label cannot: the marker
// is dropped ("&&" stays one "&").
QString StripMnemonic(const std::string& s) {
  QString in = Q(s), out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == u'&') {
      if (i + 1 < in.size() && in[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += in[i];
  }
  return out;
}

class Label final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
    const WindowRef ref(e.window);
    Hook(l, [&p, ref, l](QEvent* ev) {
      auto* s = dynamic_cast<Static*>(p.Live(ref, l));
      if (!s || !s->Notifies()) return false;
      if (ev->type() == QEvent::MouseButtonRelease &&
          static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
        input::Click(*s);
        p.AfterUserAction(*s);
        return true;
      }
      if (ev->type() == QEvent::MouseButtonDblClick) {
        input::DoubleClick(*s);
        p.AfterUserAction(*s);
        return true;
      }
      return false;
    });
    return l;
  }

  void ApplyText(Entry& e) const override {
    static_cast<QLabel*>(e.widget.data())->setText(StripMnemonic(e.window->Text()));
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& s = static_cast<Static&>(*e.window);
    auto* l = static_cast<QLabel*>(e.widget.data());
    l->setAlignment(ToQt(s.GetAlign()) | Qt::AlignVCenter);
    l->setFrameStyle(s.HasFrame() ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText,
                 s.TextColor() ? Q(*s.TextColor()) : QApplication::palette().color(QPalette::WindowText));
    if (s.OwnBackground()) pal.setColor(QPalette::Window, Q(*s.OwnBackground()));
    l->setAutoFillBackground(s.OwnBackground().has_value());
    l->setPalette(pal);
  }
};

}  // namespace

const Adapter& LabelAdapter() { return The<Label>(); }

}  // namespace ui::qt
