// The status bar: the model paints the whole bar (its background, text, label and custom panes, and
// whatever a subclass draws over it), and the panes a person works in are live widgets placed where
// the model lays them out: labelled edits (the field right of the painted label), drop lists, check
// boxes and buttons. The widgets are rebuilt only when the set of panes changes; their places and
// state are set on every sync. What a person does in a pane goes to the model as that pane's action;
// an edit's command goes when it is committed.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/canvas.h"
#include "ui/frame.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

bool Live(PaneKind k) {
  return k == PaneKind::LabeledEdit || k == PaneKind::DropList || k == PaneKind::CheckBox ||
         k == PaneKind::Button;
}

// The bar as the model paints it; clicks on painted panes go to the model as mouse messages.
class BarCanvas : public QWidget {
 public:
  BarCanvas(Presenter& p, StatusBar& bar, QWidget* parent) : QWidget(parent), p_(p), ref_(&bar) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Window* w = p_.Live(ref_, this);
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
  void mousePressEvent(QMouseEvent* e) override { Mouse(e, MessageType::MouseDown); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, MessageType::MouseUp); }

 private:
  void Mouse(QMouseEvent* e, MessageType type) {
    Window* w = p_.Live(ref_, this);
    if (!w || e->button() != Qt::LeftButton) return;
    const WindowRef keep(w);
    const QPoint pt = e->position().toPoint();
    input::Mouse(*w, type, MouseButton::Left, Point{pt.x(), pt.y()});
    if (Window* again = keep.Get()) p_.Resync(*again);
    p_.Schedule();
  }

  Presenter& p_;
  WindowRef ref_;
};

std::string StatusSignature(StatusBar& bar) {
  std::string s;
  for (const Pane& p : bar.Panes())
    if (p.visible && Live(p.kind))
      s += std::to_string(p.id) + ":" + std::to_string(static_cast<int>(p.kind)) + ";";
  return s;
}

class Status final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    return new BarCanvas(p, static_cast<StatusBar&>(*e.window), parent);
  }

  void ApplyState(Presenter& presenter, Entry& e) const override {
    auto& bar = static_cast<StatusBar&>(*e.window);
    QWidget* q = e.widget;
    const std::string sig = StatusSignature(bar);
    const WindowRef ref(&bar);
    if (q->property("signature").toString() != Q(sig)) {
      for (QWidget* child : q->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
      for (const Pane& p : bar.Panes())
        if (p.visible && Live(p.kind)) Make(presenter, ref, q, p);
      q->setProperty("signature", Q(sig));
    }
    for (auto& [pane, r] : bar.PaneRects()) {
      Pane& p = *pane;
      auto* cell = q->findChild<QWidget*>(QString::number(p.id), Qt::FindDirectChildrenOnly);
      if (!cell) continue;
      cell->setGeometry(Q(p.kind == PaneKind::LabeledEdit ? StatusBar::EditField(p, r) : r.Deflate(1)));
      cell->setEnabled(p.enabled);
      if (auto* le = cell->findChild<QLineEdit*>("edit"); le && le->text() != Q(p.editText)) {
        const QSignalBlocker b2(le);
        le->setText(Q(p.editText));
      }
      if (auto* cb = cell->findChild<QComboBox*>("list")) {
        const QSignalBlocker b2(cb);
        QStringList items;
        for (auto& s : p.items) items << Q(s);
        bool same = cb->count() == items.size();
        for (int i = 0; same && i < cb->count(); ++i) same = cb->itemText(i) == items[i];
        if (!same) {
          cb->clear();
          cb->addItems(items);
        }
        cb->setCurrentIndex(p.selection);
      }
      if (auto* cb = cell->findChild<QCheckBox*>("check")) {
        const QSignalBlocker b2(cb);
        cb->setText(Q(p.text));
        cb->setChecked(p.checked != 0);
      }
      if (auto* b = cell->findChild<QPushButton*>("button")) b->setText(Q(p.text));
    }
    q->update();
  }

  bool DefersContent() const override { return true; }
  bool AppliesOnResize() const override { return true; }

 private:
  // One live pane: a cell named by the pane's id holding its control.
  static void Make(Presenter& presenter, const WindowRef& ref, QWidget* q, const Pane& p) {
    auto* cell = new QWidget(q);
    cell->setObjectName(QString::number(p.id));
    const int id = p.id;
    auto notify = [&presenter, ref, q](auto fn) {
      auto* sb = dynamic_cast<StatusBar*>(presenter.Live(ref, q));
      if (!sb) return;
      const WindowRef keep(sb);
      fn(*sb);
      if (Window* again = keep.Get()) presenter.Resync(*again);
      presenter.Schedule();
    };
    QWidget* control = nullptr;
    switch (p.kind) {
      case PaneKind::LabeledEdit: {
        auto* le = new QLineEdit(cell);
        le->setObjectName("edit");
        le->setFrame(true);
        // The pane takes typing as appended text; any other edit sets the whole text first.
        QObject::connect(le, &QLineEdit::textEdited, cell, [notify, id](const QString& t) {
          notify([&](StatusBar& sb) {
            Pane* pane = sb.FindPane(id);
            if (!pane) return;
            const std::string now = U(t);
            if (now.rfind(pane->editText, 0) == 0) {
              input::TypePane(sb, id, now.substr(pane->editText.size()));
            } else if (sb.AcceptsInput() && pane->enabled) {
              pane->editText = now;
              input::TypePane(sb, id, "");
            }
          });
        });
        // The pane's command goes at the commit (Enter, or leaving the field), not per keystroke.
        QObject::connect(le, &QLineEdit::editingFinished, cell,
                         [notify, id] { notify([&](StatusBar& sb) { input::CommitPane(sb, id); }); });
        // Ctrl keys and key ups reach the frame as from the bar, as they do from the model's fields.
        Hook(le, [&presenter, ref, q](QEvent* ev) {
          const auto t = ev->type();
          if (t != QEvent::KeyPress && t != QEvent::KeyRelease) return false;
          auto* ke = static_cast<QKeyEvent*>(ev);
          const bool down = t == QEvent::KeyPress;
          if (down && !(ke->modifiers() & Qt::ControlModifier)) return false;
          Window* sb = presenter.Live(ref, q);
          if (!sb) return false;
          const bool taken = SendKey(*sb, *ke, down);
          presenter.Schedule();
          return down && taken;
        });
        control = le;
        break;
      }
      case PaneKind::DropList: {
        auto* cb = new QComboBox(cell);
        cb->setObjectName("list");
        QObject::connect(cb, &QComboBox::activated, cell, [notify, id](int index) {
          notify([&](StatusBar& sb) { input::SelectPaneItem(sb, id, index); });
        });
        control = cb;
        break;
      }
      case PaneKind::CheckBox: {
        auto* cb = new QCheckBox(cell);
        cb->setObjectName("check");
        QObject::connect(cb, &QCheckBox::clicked, cell,
                         [notify, id] { notify([&](StatusBar& sb) { input::ClickPane(sb, id); }); });
        control = cb;
        break;
      }
      case PaneKind::Button: {
        auto* b = new QPushButton(cell);
        b->setObjectName("button");
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, cell,
                         [notify, id] { notify([&](StatusBar& sb) { input::ClickPane(sb, id); }); });
        control = b;
        break;
      }
      default:
        break;
    }
    // The control fills its cell whatever size the model gives it.
    if (control) {
      control->setMinimumSize(0, 0);
      Hook(cell, [cell, control](QEvent* ev) {
        if (ev->type() == QEvent::Resize) control->setGeometry(0, 0, cell->width(), cell->height());
        return false;
      });
    }
    cell->show();
  }
};

}  // namespace

const Adapter& StatusBarAdapter() { return The<Status>(); }

}  // namespace ui::qt
