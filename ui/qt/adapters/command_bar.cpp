// The command bar: a QTabBar of categories over the panels of the shown category, each a group box of
// tool buttons. The buttons are rebuilt only when the set of elements changes; their texts, tips,
// images and states are set on every sync. A button's click is the model's command.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/frame.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

std::string RibbonSignature(CommandBar& bar, int category) {
  std::string s = std::to_string(bar.Categories().size()) + ":" + std::to_string(category) + ":";
  if (category < static_cast<int>(bar.Categories().size()))
    for (auto& panel : bar.Categories()[category].panels) {
      s += "|" + panel.caption;
      for (auto& item : panel.items) s += "," + std::to_string(item.id) + (item.visible ? "v" : "h");
    }
  return s;
}

class Ribbon final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* rw = new QWidget(parent);
    auto* col = new QVBoxLayout(rw);
    col->setContentsMargins(2, 0, 2, 2);
    col->setSpacing(0);
    auto* tabs = new QTabBar(rw);
    tabs->setObjectName("categories");
    tabs->setDrawBase(true);
    tabs->setExpanding(false);
    col->addWidget(tabs);
    auto* area = new QWidget(rw);
    area->setObjectName("panels");
    new QHBoxLayout(area);
    area->layout()->setContentsMargins(0, 2, 0, 0);
    col->addWidget(area, 1);
    const WindowRef ref(e.window);
    // The shown category is the face's own choice: the panels follow it at the next sync.
    QObject::connect(tabs, &QTabBar::currentChanged, rw, [&p, ref, rw](int index) {
      if (Window* win = p.Live(ref, rw))
        if (Entry* en = p.Find(*win)) {
          en->category = std::max(0, index);
          en->dirty = true;
          p.Schedule();
        }
    });
    return rw;
  }

  void ApplyState(Presenter& p, Entry& e) const override {
    auto& bar = static_cast<CommandBar&>(*e.window);
    QWidget* q = e.widget;
    auto* tabs = q->findChild<QTabBar*>("categories");
    auto* area = q->findChild<QWidget*>("panels");
    const QSignalBlocker bt(tabs);
    auto& cats = bar.Categories();
    while (tabs->count() > static_cast<int>(cats.size())) tabs->removeTab(tabs->count() - 1);
    while (tabs->count() < static_cast<int>(cats.size())) tabs->addTab(QString());
    for (int i = 0; i < static_cast<int>(cats.size()); ++i) tabs->setTabText(i, Q(cats[i].caption));
    tabs->setVisible(cats.size() > 1);
    e.category = std::clamp(e.category, 0, std::max(0, static_cast<int>(cats.size()) - 1));
    if (!cats.empty()) tabs->setCurrentIndex(e.category);
    const std::string sig = RibbonSignature(bar, e.category);
    if (area->property("signature").toString() != Q(sig)) {
      Rebuild(p, bar, e.category, q, area);
      area->setProperty("signature", Q(sig));
    }
    if (e.category < static_cast<int>(cats.size())) Sync(cats[e.category], area);
  }

  bool DefersContent() const override { return true; }

 private:
  static void Rebuild(Presenter& p, CommandBar& bar, int category, QWidget* q, QWidget* area) {
    for (QWidget* child : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    auto* row = static_cast<QHBoxLayout*>(area->layout());
    while (row->count() > 0) delete row->takeAt(0);
    auto& cats = bar.Categories();
    if (category < static_cast<int>(cats.size())) {
      const WindowRef ref(&bar);
      for (auto& panel : cats[category].panels) {
        auto* box = new QGroupBox(Q(panel.caption), area);
        box->setAlignment(Qt::AlignHCenter);
        auto* buttons = new QHBoxLayout(box);
        buttons->setContentsMargins(2, 2, 2, 2);
        for (auto& item : panel.items) {
          if (!item.visible) continue;
          auto* b = new QToolButton(box);
          b->setObjectName(QString::number(item.id));
          b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
          b->setAutoRaise(true);
          const int id = item.id;
          QObject::connect(b, &QToolButton::clicked, b, [&p, ref, q, id] {
            auto* cbar = dynamic_cast<CommandBar*>(p.Live(ref, q));
            if (!cbar) return;
            const WindowRef keep(cbar);
            input::ClickCommand(*cbar, id);
            if (Window* again = keep.Get()) p.Resync(*again);
            p.Schedule();
          });
          buttons->addWidget(b);
        }
        row->addWidget(box);
      }
    }
    row->addStretch(1);
  }

  static void Sync(CommandBar::Category& cat, QWidget* area) {
    for (auto& panel : cat.panels)
      for (auto& item : panel.items) {
        auto* b = area->findChild<QToolButton*>(QString::number(item.id));
        if (!b) continue;
        const QSignalBlocker bb(b);
        b->setText(Q(item.text));
        b->setToolTip(Q(item.description));
        b->setEnabled(item.enabled);
        b->setCheckable(item.checked != 0 || b->isCheckable());
        b->setChecked(item.checked != 0);
        const Image* img = nullptr;
        if (item.largeImage >= 0 && item.largeImage < static_cast<int>(cat.largeImages.size()))
          img = &cat.largeImages[item.largeImage];
        else if (item.smallImage >= 0 && item.smallImage < static_cast<int>(cat.smallImages.size()))
          img = &cat.smallImages[item.smallImage];
        if (img) {
          b->setIcon(ToIcon(*img));
          b->setIconSize(QSize(img->Width(), img->Height()));
        }
      }
  }
};

}  // namespace

const Adapter& CommandBarAdapter() { return The<Ribbon>(); }

}  // namespace ui::qt
