// Report lists as QTreeWidget without a tree: columns with captions, widths and alignments, cell
// texts and colours, the selection, the focused row and the top row. Clicks on rows and headers and
// column resizes go to the model, which also moves the selection for the navigation keys.
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

#include "ui/input.h"
#include "ui/list_view.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

namespace {

// Presses, double clicks and right-button releases on the rows.
bool RowMouse(Presenter& p, const WindowRef& ref, QTreeWidget* tw, QEvent* ev) {
  const auto t = ev->type();
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonRelease &&
      t != QEvent::MouseMove)
    return false;
  auto* l = dynamic_cast<ListView*>(p.Live(ref, tw));
  // The event is consumed even when the list is gone, which keeps Qt from selecting rows by
  // itself.
  if (!l) return true;
  auto* me = static_cast<QMouseEvent*>(ev);
  const QPoint pt = me->position().toPoint();
  const QModelIndex idx = tw->indexAt(pt);
  const int row = idx.isValid() ? idx.row() : -1;
  // Outside the rows the row is -1, but the column still comes from the header above the point: a
  // click below the last row under the second column gives row -1, column 1.
  const int col = idx.isValid() ? idx.column() : tw->header()->logicalIndexAt(pt.x());
  const WindowRef keep(l);
  if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
    tw->setFocus(Qt::MouseFocusReason);
    // A press on empty space is passed on too, with row -1, while a double click needs a real row.
    // The list is checked again because setFocus can run handlers that destroy it.
    if (keep.Get()) input::ClickRow(*l, row, col, Modifiers(me->modifiers()));
  } else if (t == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton && row >= 0) {
    input::DoubleClickRow(*l, row, col);
  } else if (t == QEvent::MouseButtonRelease && me->button() == Qt::RightButton) {
    input::RightClickRow(*l, row, col);
  } else {
    // Moves, left releases, right presses and double clicks off the rows end here: Qt does not see
    // them, and no user action is reported.
    return true;
  }
  if (Window* again = keep.Get()) p.AfterUserAction(*again);
  return true;
}

class ReportList final : public Adapter {
 public:
  bool CanvasWhenOwnerDrawn() const override { return true; }
  QWidget* Build(Presenter& p, Entry& e, QWidget* parent) const override {
    auto* tw = new QTreeWidget(parent);
    tw->setRootIsDecorated(false);
    // Lets Qt measure one row for all, which holds because ApplyState gives every row the model's
    // RowHeight.
    tw->setUniformRowHeights(true);
    tw->setItemsExpandable(false);
    // Needed so that ApplyState can mark several rows at once; the person's clicks are taken by
    // RowMouse before Qt applies this mode.
    tw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tw->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A stretched last section would take a width other than the model's.
    tw->header()->setStretchLastSection(false);
    tw->header()->setSectionsClickable(true);
    // Dragging headers around would make the visible column order differ from the model's.
    tw->header()->setSectionsMovable(false);
    const WindowRef ref(e.window);
    Hook(tw->viewport(), [&p, ref, tw](QEvent* ev) { return RowMouse(p, ref, tw, ev); });
    QObject::connect(tw->header(), &QHeaderView::sectionClicked, tw, [&p, ref, tw](int column) {
      Act<ListView>(p, ref, tw, [column](ListView& l) { input::ClickColumn(l, column); });
    });
    // Fires for each width change during a drag. The widths ApplyState sets do not come back this
    // way, as it blocks the header's signals.
    QObject::connect(tw->header(), &QHeaderView::sectionResized, tw,
                     [&p, ref, tw](int column, int, int width) {
                       if (auto* l = dynamic_cast<ListView*>(p.Live(ref, tw)))
                         input::ResizeColumn(*l, column, width);
                       p.Schedule();
                     });
    return tw;
  }

  void ApplyState(Presenter&, Entry& e) const override {
    auto& l = static_cast<ListView&>(*e.window);
    auto* tw = static_cast<QTreeWidget*>(e.widget.data());
    const QSignalBlocker bh(tw->header());
    const QSignalBlocker bs(tw->selectionModel());
    // A list without columns still gets one, with its header hidden, so its rows have a cell to
    // show text in. That is why the cell loop runs to cols and the width loop to GetColumnCount.
    const int cols = std::max(1, l.GetColumnCount());
    if (tw->columnCount() != cols) tw->setColumnCount(cols);
    QStringList captions;
    for (int c = 0; c < cols; ++c) captions << Q(l.GetColumnCaption(c));
    tw->setHeaderLabels(captions);
    tw->setHeaderHidden(l.GetColumnCount() == 0);
    for (int c = 0; c < l.GetColumnCount(); ++c) {
      if (tw->header()->sectionSize(c) != l.GetColumnWidth(c))
        tw->header()->resizeSection(c, l.GetColumnWidth(c));
      tw->headerItem()->setTextAlignment(c, ToQt(l.GetColumnAlign(c)) | Qt::AlignVCenter);
    }
    // Rows are added and removed only at the end, and the items between are reused and refilled
    // below. Going from 5 rows to 3 deletes items 4 and 3; takeTopLevelItem hands over ownership,
    // hence the delete.
    const int rows = l.GetItemCount();
    while (tw->topLevelItemCount() > rows) delete tw->takeTopLevelItem(tw->topLevelItemCount() - 1);
    while (tw->topLevelItemCount() < rows) tw->addTopLevelItem(new QTreeWidgetItem());
    // Grid lines as the model draws them: a line right of each cell and below each row.
    const QString grid = l.GridLines() ? QStringLiteral(
                                             "QTreeView::item { border-right: 1px solid #d8d8d8; "
                                             "border-bottom: 1px solid #d8d8d8; }")
                                       : QString();
    // Setting a style sheet makes Qt restyle the widget even if the text is the same, so it is
    // compared first.
    if (tw->styleSheet() != grid) tw->setStyleSheet(grid);
    const Color back = l.Background();
    for (int r = 0; r < rows; ++r) {
      QTreeWidgetItem* item = tw->topLevelItem(r);
      // Rows as high as the model's (a list with a tall image list has tall rows).
      if (item->sizeHint(0).height() != l.RowHeight()) item->setSizeHint(0, QSize(0, l.RowHeight()));
      for (int c = 0; c < cols; ++c) {
        const QString text = Q(l.GetItemText(r, c));
        if (item->text(c) != text) item->setText(c, text);
        item->setTextAlignment(c, ToQt(l.GetColumnAlign(c)) | Qt::AlignVCenter);
        item->setForeground(c, Q(l.CellTextColor(r, c)));
        const Color cb = l.CellBackColor(r, c);
        // A cell in the list's own background colour gets an empty brush, which leaves its
        // background to the view.
        item->setBackground(c, cb == back ? QBrush() : QBrush(Q(cb)));
      }
      const bool sel = l.GetItemState(r, LVIS_SELECTED) != 0;
      if (item->isSelected() != sel) item->setSelected(sel);
      // The focused row becomes Qt's current one without being selected, since focus and selection
      // are separate states in the model.
      if (l.GetItemState(r, LVIS_FOCUSED))
        tw->selectionModel()->setCurrentIndex(tw->model()->index(r, 0), QItemSelectionModel::NoUpdate);
    }
    if (l.GetTopIndex() > 0 && l.GetTopIndex() < rows)
      tw->scrollToItem(tw->topLevelItem(l.GetTopIndex()), QAbstractItemView::PositionAtTop);
  }

  // Build hooks no key events for this list; this policy is all the adapter says about keys.
  Keys KeyPolicy(const Window&) const override { return Keys::Navigation; }
  bool DefersContent() const override { return true; }
  bool AppliesOnResize() const override { return true; }
};

}  // namespace

const Adapter& ReportListAdapter() { return The<ReportList>(); }

}  // namespace ui::qt
