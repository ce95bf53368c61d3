// List boxes as QListWidget: the items, the selection mode and the selection, the current item and
// the top row. The model applies the selection rules, so Qt's own mouse and key selection is kept out:
// presses, double clicks and navigation keys go to the model.
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/controls.h"
#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// The row a navigation key moves the selection to, clamped to the list.
int NavigationTarget(int vk, int cur, int count, int page) {
  // Keeps cur for the switch to move from; the result may leave the list until the clamp at the
  // end.
  int next = cur;
  switch (vk) {
    case VK_UP:
      next = cur - 1;
      break;
    case VK_DOWN:
      next = cur + 1;
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = count - 1;
      break;
    case VK_PRIOR:
      next = cur - page;
      break;
    // Every code without a case above counts as a page down, so callers filter first, as the key
    // hook does with IsNavigationKey.
    default:
      next = cur + page;
      break;
  }
  // Needs count of at least 1, since std::clamp is undefined when the upper bound is below the
  // lower. With 10 rows, row 7 and a page of 5, paging down gives 12 and lands on 9.
  return std::clamp(next, 0, count - 1);
}

class ListBoxes final : public Adapter {
 public:
  // The hooks hold a WindowRef, not the Entry, and look the list up again on each event, because
  // the model's window may be gone while the widget still gets events.
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* lw = new QListWidget(parent);
    lw->setUniformItemSizes(true);
    const WindowRef ref(e.window);
    Hook(lw->viewport(), [&p, ref, lw](QEvent* ev) {
      const auto t = ev->type();
      if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick &&
          t != QEvent::MouseButtonRelease && t != QEvent::MouseMove)
        return false;
      auto* l = dynamic_cast<ListBox*>(p.Live(ref, lw));
      // Without a live list the event is still consumed, so Qt cannot change the selection by
      // itself.
      if (!l) return true;
      auto* me = static_cast<QMouseEvent*>(ev);
      // A mouse move reports no button, so it leaves here and goes on to Qt; presses, releases and
      // double clicks of other buttons are swallowed.
      if (me->button() != Qt::LeftButton) return t != QEvent::MouseMove;
      const int row = lw->indexAt(me->position().toPoint()).row();
      const WindowRef keep(l);
      if (t == QEvent::MouseButtonPress) {
        // Taking focus can run handlers that destroy the list, so keep is asked again before l is
        // used.
        lw->setFocus(Qt::MouseFocusReason);
        if (row >= 0 && keep.Get()) input::Select(*l, row, Modifiers(me->modifiers()));
      } else if (t == QEvent::MouseButtonDblClick && row >= 0) {
        input::DoubleClick(*l, row);
      }
      if (Window* again = keep.Get()) p.AfterUserAction(*again);
      return true;
    });
    // Keys arrive at the view itself, not at its viewport, hence the second hook.
    Hook(lw, [&p, ref, lw](QEvent* ev) {
      if (ev->type() != QEvent::KeyPress) return false;
      auto* l = dynamic_cast<ListBox*>(p.Live(ref, lw));
      const auto vk = VirtualKey(*static_cast<QKeyEvent*>(ev));
      if (!l || !vk || !IsNavigationKey(*vk) || l->GetCount() == 0) return false;
      // Whole rows that fit the viewport: 200 pixels with 18-pixel rows give 11. The inner max
      // prevents a division by zero or by Qt's -1, the outer one makes a page at least one row.
      const int page = std::max(1, lw->viewport()->height() / std::max(1, lw->sizeHintForRow(0)));
      const int cur = l->GetCurSel();
      const int next = NavigationTarget(*vk, cur, l->GetCount(), page);
      const WindowRef keep(l);
      // At either end next equals cur: nothing is selected, yet the key is consumed. Only Shift is
      // passed on.
      if (next != cur) input::Select(*l, next, Modifiers(static_cast<QKeyEvent*>(ev)->modifiers()) & kShift);
      if (Window* again = keep.Get()) p.AfterUserAction(*again);
      return true;
    });
    return lw;
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& l = static_cast<ListBox&>(*e.window);
    auto* lw = static_cast<QListWidget*>(e.widget.data());
    switch (l.SelectionMode()) {
      case ListBoxSelection::Single:
        lw->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
      case ListBoxSelection::Multiple:
        lw->setSelectionMode(QAbstractItemView::MultiSelection);
        break;
      case ListBoxSelection::Extended:
        lw->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    }
    // Items are rebuilt only when count or a text differs, because clear() also loses Qt's scroll
    // position. A count mismatch stops the loop before item(i) could be null.
    bool same = lw->count() == l.GetCount();
    for (int i = 0; same && i < l.GetCount(); ++i) same = lw->item(i)->text() == Q(l.GetText(i));
    if (!same) {
      lw->clear();
      QStringList items;
      for (int i = 0; i < l.GetCount(); ++i) items << Q(l.GetText(i));
      lw->addItems(items);
    }
    const QSignalBlocker b2(lw->selectionModel());
    for (int i = 0; i < l.GetCount(); ++i) lw->item(i)->setSelected(l.GetSel(i));
    // NoUpdate moves the current row without disturbing the selection just written.
    if (const int cur = l.GetCurSel(); cur >= 0 && cur < lw->count())
      lw->selectionModel()->setCurrentIndex(lw->model()->index(cur, 0), QItemSelectionModel::NoUpdate);
    if (l.GetTopIndex() > 0 && l.GetTopIndex() < lw->count())
      lw->scrollToItem(lw->item(l.GetTopIndex()), QAbstractItemView::PositionAtTop);
  }

  bool DefersContent() const override { return true; }
  bool AppliesOnResize() const override { return true; }
};

}  // namespace

const Adapter& ListBoxAdapter() { return The<ListBoxes>(); }

}  // namespace ui::qt
