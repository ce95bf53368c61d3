// Edits as QLineEdit, or QPlainTextEdit when multi-line. The person's edit goes to the model as the
// whole new text; the model's text, selection, read-only, password and length limit come back.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// Multi-line edits keep "\r\n" line breaks, as typed Return gives them in the model.
QString ToPlain(const std::string& s) {
  QString q = Q(s);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}
std::string FromPlain(const QString& q) {
  QString s = q;
  s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return U(s);
}

class EditField final : public Adapter {
 public:
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    const WindowRef ref(e.window);
    if (static_cast<Edit&>(*e.window).IsMultiLine()) {
      auto* te = new QPlainTextEdit(parent);
      // Signals are blocked while the model sets the text, so this is the person's edit.
      QObject::connect(te, &QPlainTextEdit::textChanged, te, [&p, ref, te] {
        Act<Window>(p, ref, te, [te](Window& w) { input::EditText(w, FromPlain(te->toPlainText())); });
      });
      return te;
    }
    auto* le = new QLineEdit(parent);
    QObject::connect(le, &QLineEdit::textEdited, le, [&p, ref, le](const QString& t) {
      Act<Window>(p, ref, le, [&t](Window& w) { input::EditText(w, U(t)); });
    });
    return le;
  }

  void ApplyText(Entry& e) const override {
    if (auto* le = qobject_cast<QLineEdit*>(e.widget.data())) {
      const QString t = Q(e.window->Text());
      if (le->text() != t) {
        const int cursor = le->cursorPosition();
        le->setText(t);
        le->setCursorPosition(std::min<int>(cursor, static_cast<int>(t.size())));
      }
      return;
    }
    auto* te = static_cast<QPlainTextEdit*>(e.widget.data());
    const QString t = ToPlain(e.window->Text());
    if (te->toPlainText() != t) {
      const int cursor = te->textCursor().position();
      te->setPlainText(t);
      QTextCursor c = te->textCursor();
      c.setPosition(std::min<int>(cursor, static_cast<int>(t.size())));
      te->setTextCursor(c);
    }
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& ed = static_cast<Edit&>(*e.window);
    auto* le = qobject_cast<QLineEdit*>(e.widget.data());
    if (!le) {
      static_cast<QPlainTextEdit*>(e.widget.data())->setReadOnly(ed.IsReadOnly());
      return;
    }
    le->setReadOnly(ed.IsReadOnly());
    le->setEchoMode(ed.IsPassword() ? QLineEdit::Password : QLineEdit::Normal);
    le->setMaxLength(ed.LimitText() > 0 ? ed.LimitText() : 32767);
    // The model's selection is the program's (SetSel); Qt keeps the person's own caret otherwise.
    const auto [a, b] = ed.GetSel();
    if (!le->hasFocus() || a != b) le->setSelection(a, b - a);
  }

  Keys KeyPolicy(const Window&) const override { return Keys::Field; }
};

}  // namespace

const Adapter& EditAdapter() { return The<EditField>(); }

}  // namespace ui::qt
