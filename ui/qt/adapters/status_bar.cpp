// The status bar: a row of pane widgets (texts, labels, labelled edits, drop lists, check boxes,
// buttons and panes painted by their own drawing function), right-aligned panes after a stretch. The
// row is rebuilt only when the set of panes changes; their state is set on every sync. What a person
// does in a pane goes to the model as that pane's action.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

// A custom status pane, painted by the pane's own drawing function.
class PaneCanvas : public QWidget {
 public:
  PaneCanvas(StatusBar& bar, int id, QWidget* parent) : QWidget(parent), ref_(&bar), id_(id) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    auto* bar = dynamic_cast<StatusBar*>(ref_.Get());
    Pane* pane = bar ? bar->FindPane(id_) : nullptr;
    if (!pane) return;
    Image img(width(), height(), bar->Background());
    Canvas canvas(img);
    const Rect r{0, 0, width(), height()};
    if (pane->draw)
      pane->draw(canvas, r, *pane);
    else
      bar->DrawPane(canvas, *pane, r);
    painter.drawImage(0, 0, ToQImage(img));
  }

 private:
  WindowRef ref_;
  int id_;
};

std::string StatusSignature(StatusBar& bar) {
  std::string s;
  for (const Pane& p : bar.Panes())
    s += std::to_string(p.id) + ":" + std::to_string(static_cast<int>(p.kind)) + (p.visible ? "v" : "h") +
         (p.right ? "r" : "l") + std::to_string(p.width) + ";";
  return s;
}

class Status final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter&, Entry&, QWidget* parent) const override {
    auto* sw = new QWidget(parent);
    sw->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(sw);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    return sw;
  }

  void ApplyState(Presenter& presenter, Entry& e) const override {
    auto& bar = static_cast<StatusBar&>(*e.window);
    QWidget* q = e.widget;
    auto* row = static_cast<QHBoxLayout*>(q->layout());
    const std::string sig = StatusSignature(bar);
    const WindowRef ref(&bar);
    if (q->property("signature").toString() != Q(sig)) {
      for (QWidget* child : q->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
      while (row->count() > 0) delete row->takeAt(0);
      bool stretched = false;
      for (const Pane& p : bar.Panes()) {
        if (!p.visible) continue;
        if (p.right && !stretched) row->addStretch(1), stretched = true;
        auto* cell = new QWidget(q);
        cell->setObjectName(QString::number(p.id));
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(3);
        const int id = p.id;
        auto notify = [&presenter, ref, q](auto fn) {
          auto* sb = dynamic_cast<StatusBar*>(presenter.Live(ref, q));
          if (!sb) return;
          const WindowRef keep(sb);
          fn(*sb);
          if (Window* again = keep.Get()) presenter.Resync(*again);
          presenter.Schedule();
        };
        switch (p.kind) {
          case PaneKind::Text:
          case PaneKind::Label: {
            auto* l = new QLabel(cell);
            l->setObjectName("text");
            l->setFrameStyle(p.kind == PaneKind::Text ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
            h->addWidget(l);
            break;
          }
          case PaneKind::LabeledEdit: {
            auto* l = new QLabel(cell);
            l->setObjectName("label");
            auto* le = new QLineEdit(cell);
            le->setObjectName("edit");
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
            h->addWidget(l);
            h->addWidget(le, 1);
            break;
          }
          case PaneKind::DropList: {
            auto* cb = new QComboBox(cell);
            cb->setObjectName("list");
            QObject::connect(cb, &QComboBox::activated, cell, [notify, id](int index) {
              notify([&](StatusBar& sb) { input::SelectPaneItem(sb, id, index); });
            });
            h->addWidget(cb, 1);
            break;
          }
          case PaneKind::CheckBox: {
            auto* cb = new QCheckBox(cell);
            cb->setObjectName("check");
            QObject::connect(cb, &QCheckBox::clicked, cell,
                             [notify, id] { notify([&](StatusBar& sb) { input::ClickPane(sb, id); }); });
            h->addWidget(cb);
            break;
          }
          case PaneKind::Button: {
            auto* b = new QPushButton(cell);
            b->setObjectName("button");
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, cell,
                             [notify, id] { notify([&](StatusBar& sb) { input::ClickPane(sb, id); }); });
            h->addWidget(b);
            break;
          }
          case PaneKind::Custom: {
            auto* pc = new PaneCanvas(bar, p.id, cell);
            pc->setObjectName("custom");
            h->addWidget(pc, 1);
            break;
          }
        }
        if (p.width > 0) cell->setFixedWidth(p.width);
        row->addWidget(cell);
      }
      if (!stretched) row->addStretch(1);
      q->setProperty("signature", Q(sig));
    }
    QPalette barPal = q->palette();
    barPal.setColor(QPalette::Window, Q(bar.Background()));
    q->setPalette(barPal);
    for (Pane& p : bar.Panes()) {
      auto* cell = q->findChild<QWidget*>(QString::number(p.id), Qt::FindDirectChildrenOnly);
      if (!cell) continue;
      cell->setEnabled(p.enabled);
      if (auto* l = cell->findChild<QLabel*>("text")) {
        l->setText(Q(p.text));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText,
                     p.textColor ? Q(*p.textColor) : QApplication::palette().color(QPalette::WindowText));
        if (p.backColor) pal.setColor(QPalette::Window, Q(*p.backColor));
        l->setAutoFillBackground(p.backColor.has_value());
        l->setPalette(pal);
      }
      if (auto* l = cell->findChild<QLabel*>("label")) l->setText(Q(p.label));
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
      if (auto* c = cell->findChild<QWidget*>("custom")) c->update();
    }
  }

  bool DefersContent() const override { return true; }
};

}  // namespace

const Adapter& StatusBarAdapter() { return The<Status>(); }

}  // namespace ui::qt
