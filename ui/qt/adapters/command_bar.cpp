// The command bar: a QTabBar of categories in the model's tab row over the buttons of the shown
// category, each a tool button where the model lays it out. The buttons are rebuilt only when the set
// of elements changes; their texts, tips, images and states are set on every sync. Mouse presses,
// releases and moves over the bar go to the model as mouse messages, so the model highlights the
// button under the pointer, a held button reaches the frame's message pre-translation, and a release
// over the button pressed is its command.
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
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

// Mouse events of the bar and its buttons, in the bar's coordinates, to the model.
void ForwardMouse(Presenter& p, const WindowRef& ref, QWidget* bar, QObject* from) {
  Hook(from, [&p, ref, bar, from](QEvent* ev) {
    const auto t = ev->type();
    if (t != QEvent::MouseMove && t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease)
      return false;
    auto* me = static_cast<QMouseEvent*>(ev);
    Window* w = p.Live(ref, bar);
    if (!w) return false;
    const QPoint at = static_cast<QWidget*>(from)->mapTo(bar, me->position().toPoint());
    MessageType type = MessageType::MouseMove;
    MouseButton button = MouseButton::Left;
    if (t == QEvent::MouseButtonPress) type = MessageType::MouseDown;
    if (t == QEvent::MouseButtonRelease) type = MessageType::MouseUp;
    if (t != QEvent::MouseMove && me->button() != Qt::LeftButton) button = MouseButton::Right;
    const WindowRef keep(w);
    input::Mouse(*w, type, button, Point{at.x(), at.y()}, Modifiers(me->modifiers()));
    if (Window* again = keep.Get()) p.Resync(*again);
    p.Schedule();
    return false;
  });
}

class Ribbon final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* rw = new QWidget(parent);
    rw->setMouseTracking(true);
    auto* tabs = new QTabBar(rw);
    tabs->setObjectName("categories");
    tabs->setDrawBase(true);
    tabs->setExpanding(false);
    const WindowRef ref(e.window);
    ForwardMouse(p, ref, rw, rw);
    // The shown category is the face's own choice: the buttons follow it at the next sync.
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
    const QSignalBlocker bt(tabs);
    auto& cats = bar.Categories();
    while (tabs->count() > static_cast<int>(cats.size())) tabs->removeTab(tabs->count() - 1);
    while (tabs->count() < static_cast<int>(cats.size())) tabs->addTab(QString());
    for (int i = 0; i < static_cast<int>(cats.size()); ++i) tabs->setTabText(i, Q(cats[i].caption));
    tabs->setGeometry(0, 0, q->width(), CommandBar::kTabRowHeight);
    tabs->setVisible(cats.size() > 1);
    e.category = std::clamp(e.category, 0, std::max(0, static_cast<int>(cats.size()) - 1));
    if (!cats.empty()) tabs->setCurrentIndex(e.category);
    const std::string sig = RibbonSignature(bar, e.category);
    if (q->property("signature").toString() != Q(sig)) {
      Rebuild(p, bar, e.category, q);
      q->setProperty("signature", Q(sig));
    }
    if (e.category < static_cast<int>(cats.size())) Sync(bar, cats[e.category], q);
  }

  bool DefersContent() const override { return true; }
  bool AppliesOnResize() const override { return true; }

 private:
  static void Rebuild(Presenter& p, CommandBar& bar, int category, QWidget* q) {
    for (QToolButton* b : q->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) delete b;
    auto& cats = bar.Categories();
    if (category >= static_cast<int>(cats.size())) return;
    const WindowRef ref(&bar);
    for (auto& panel : cats[category].panels)
      for (auto& item : panel.items) {
        if (!item.visible) continue;
        auto* b = new QToolButton(q);
        b->setObjectName(QString::number(item.id));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMouseTracking(true);
        ForwardMouse(p, ref, q, b);
        b->show();
      }
  }

  static void Sync(CommandBar& bar, CommandBar::Category& cat, QWidget* q) {
    for (auto& panel : cat.panels)
      for (auto& item : panel.items) {
        auto* b = q->findChild<QToolButton*>(QString::number(item.id), Qt::FindDirectChildrenOnly);
        if (!b) continue;
        const QSignalBlocker bb(b);
        if (auto r = bar.ItemRect(item.id)) b->setGeometry(Q(*r));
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
