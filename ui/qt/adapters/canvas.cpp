// Windows the model paints (views, dialogs' client areas, pictures, splitters and every owner-drawn
// control): the model paints them into an image shown as it is, and mouse and keys go back to it as
// messages.
#include "ui/canvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "ui/frame.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

MouseButton ToButton(Qt::MouseButton b) {
  if (b == Qt::RightButton) return MouseButton::Right;
  if (b == Qt::MiddleButton) return MouseButton::Middle;
  return MouseButton::Left;
}

Point ToPoint(const QPointF& p) { return {static_cast<int>(p.x()), static_cast<int>(p.y())}; }

// A window the model paints: views, dialogs' client areas, pictures and owner-drawn controls. Mouse and
// keys go to the model as messages; a splitter's bars are dragged here.
class CanvasWidget : public QWidget {
 public:
  CanvasWidget(Presenter& p, Window& w, QWidget* parent) : QWidget(parent), p_(p), ref_(&w) {
    setMouseTracking(true);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const Kind k = w.GetKind();
    if (k == Kind::View || k == Kind::Window || w.OwnerDrawn()) setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  Window* W() const { return p_.Live(ref_, this); }

  void paintEvent(QPaintEvent*) override {
    Window* w = W();
    QPainter painter(this);
    if (!w) {
      painter.fillRect(rect(), palette().window());
      return;
    }
    Image img(width(), height(), w->Background());
    Canvas canvas(img);
    canvas.SetClip(Rect{0, 0, width(), height()});
    w->OnPaint(canvas);
    painter.drawImage(0, 0, ToQImage(img));
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (StartDrag(e)) return;
    Mouse(e, MessageType::MouseDown, e->button());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (drag_.active) {
      drag_.active = false;
      return;
    }
    Window* w = W();
    if (!w) return;
    const WindowRef ref(w);
    Mouse(e, MessageType::MouseUp, e->button());
    // Owner-drawn buttons and notifying statics click on release inside, as a person's click does.
    w = ref.Get();
    const Kind k = w ? w->GetKind() : Kind::Window;
    if (w && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
        (k == Kind::Button || k == Kind::CheckBox || k == Kind::RadioButton || k == Kind::Static))
      input::Click(*w);
    if (w) p_.Resync(*w);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    Window* w = W();
    if (!w) return;
    Mouse(e, MessageType::MouseDoubleClick, e->button());
    if (Window* again = W(); again && (again->GetKind() == Kind::Static || again->GetKind() == Kind::Button))
      input::DoubleClick(*again);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (MoveDrag(e)) return;
    Qt::MouseButton b = Qt::NoButton;
    if (e->buttons() & Qt::LeftButton)
      b = Qt::LeftButton;
    else if (e->buttons() & Qt::RightButton)
      b = Qt::RightButton;
    Mouse(e, MessageType::MouseMove, b);
  }
  void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }
  void focusInEvent(QFocusEvent* e) override {
    if (Window* w = W(); w && PersonFocused(e->reason()) && !w->HasFocus()) input::Focus(*w);
    QWidget::focusInEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // A person resized a top-level window: the model gets the new client size.
    Window* w = W();
    if (!w || w->Parent() || !e->spontaneous()) return;
    const Rect r = w->WindowRect();
    if (r.Width() != width() || r.Height() != height())
      w->Move(Rect::FromSize(r.left, r.top, width(), height()));
  }

 private:
  void Mouse(QMouseEvent* e, MessageType type, Qt::MouseButton b) {
    Window* w = W();
    if (!w) return;
    input::Mouse(*w, type, ToButton(b), ToPoint(e->position()), Modifiers(e->modifiers()));
  }
  void Key(QKeyEvent* e, bool down) {
    Window* w = W();
    if (!w || (PassedOnByChild(p_, this) && p_.WindowOf(QApplication::focusWidget()) != w)) {
      e->accept();
      return;
    }
    const WindowRef ref(w);
    SendKey(*w, *e, down);
    // Characters follow their key, as the model's edits and views expect.
    Window* again = ref.Get();
    if (down && again && again->AcceptsInput() && !e->text().isEmpty() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      for (char32_t cp : e->text().toUcs4()) {
        if (cp < 0x20 && cp != U'\r') continue;
        Message m;
        m.type = MessageType::Char;
        m.key = static_cast<int>(cp);
        m.target = again;
        input::Dispatch(m);
        if (!(again = ref.Get())) break;
      }
    }
    e->accept();
  }

  // Splitter bars: a press between panes starts a drag, moves report the bar's new start.
  struct Drag {
    bool active = false;
    bool row = false;
    int index = 0;
    int grab = 0;
  };
  bool StartDrag(QMouseEvent* e) {
    auto* s = dynamic_cast<Splitter*>(W());
    if (!s || e->button() != Qt::LeftButton) return false;
    const QPoint pt = e->position().toPoint();
    int x = 0;
    for (int c = 0; c + 1 < s->Cols(); ++c) {
      x += s->ColumnWidth(c);
      if (pt.x() >= x && pt.x() < x + Splitter::kBar) {
        drag_ = {true, false, c, pt.x() - x};
        return true;
      }
      x += Splitter::kBar;
    }
    int y = 0;
    for (int r = 0; r + 1 < s->Rows(); ++r) {
      y += s->RowHeight(r);
      if (pt.y() >= y && pt.y() < y + Splitter::kBar) {
        drag_ = {true, true, r, pt.y() - y};
        return true;
      }
      y += Splitter::kBar;
    }
    return false;
  }
  bool MoveDrag(QMouseEvent* e) {
    if (!drag_.active) return false;
    auto* s = dynamic_cast<Splitter*>(W());
    if (!s) return true;
    const QPoint pt = e->position().toPoint();
    input::DragBar(*s, drag_.row, drag_.index, (drag_.row ? pt.y() : pt.x()) - drag_.grab);
    return true;
  }

  Presenter& p_;
  WindowRef ref_;
  Drag drag_;
};

class Painted final : public Adapter {
 public:
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    return new CanvasWidget(p, *e.window, parent);
  }
  void ApplyState(Presenter&, Entry& e) const override { e.widget->update(); }
  bool IsCanvas() const override { return true; }
  // The model decides what it paints; the layout gives it room for it.
  QSize LayoutHint(const QWidget&) const override { return QSize(200, 120); }
};

}  // namespace

const Adapter& CanvasAdapter() { return The<Painted>(); }

QWidget* MakeCanvasWidget(Presenter& p, Window& w, QWidget* parent) { return new CanvasWidget(p, w, parent); }

}  // namespace ui::qt
