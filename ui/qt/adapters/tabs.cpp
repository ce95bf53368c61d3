// Tab controls: a QTabBar strip over a page frame, where the owner puts the pages. A change of tab
// goes to the model, which may veto it (the strip is then put back).
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

class TabHost : public QWidget {
 public:
  explicit TabHost(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)) {
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
  }
  QTabBar* bar;

 protected:
  void resizeEvent(QResizeEvent*) override { bar->setGeometry(0, 0, width(), TabControl::kStripHeight + 2); }
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(this);
    opt.rect = QRect(0, TabControl::kStripHeight, width(), height() - TabControl::kStripHeight);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
  }
};

class Tabs final : public Adapter {
 public:
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* host = new TabHost(parent);
    const WindowRef ref(e.window);
    QObject::connect(host->bar, &QTabBar::currentChanged, host, [&p, ref, host](int index) {
      Act<TabControl>(p, ref, host, [index](TabControl& t) { input::Select(t, index); });
    });
    // The strip has the focus, not the host: its keys go to the model from here.
    Hook(host->bar, [&p, ref, host](QEvent* ev) {
      if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease) return false;
      Window* win = p.Live(ref, host);
      return win &&
             ForwardKey(*win, *static_cast<QKeyEvent*>(ev), ev->type() == QEvent::KeyPress, Keys::Control);
    });
    return host;
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& t = static_cast<TabControl&>(*e.window);
    auto* bar = static_cast<TabHost*>(e.widget.data())->bar;
    const QSignalBlocker b2(bar);
    while (bar->count() > t.GetItemCount()) bar->removeTab(bar->count() - 1);
    while (bar->count() < t.GetItemCount()) bar->addTab(QString());
    for (int i = 0; i < t.GetItemCount(); ++i)
      if (bar->tabText(i) != Q(t.GetItemText(i))) bar->setTabText(i, Q(t.GetItemText(i)));
    if (t.GetCurSel() >= 0) bar->setCurrentIndex(t.GetCurSel());
  }
};

}  // namespace

const Adapter& TabAdapter() { return The<Tabs>(); }

}  // namespace ui::qt
