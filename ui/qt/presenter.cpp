// The presenter: the widgets' life with their windows, the state every kind shares (geometry,
// visibility, enabled state, fonts, focus, keys, menus), the automatic layout and the showing of
// top-level windows. What differs by kind is in the kind's adapter (ui/qt/adapters/).
#include "ui/qt/presenter.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/application.h"
#include "ui/frame.h"
#include "ui/input.h"
#include "ui/qt/convert.h"
#include "ui/qt/layout.h"

namespace ui::qt {

namespace {

// A top-level window: the close box asks the model, which decides whether the window goes.
class TopWindow : public QWidget {
 public:
  // The window is held as a WindowRef, not a pointer, because a close event can arrive after the
  // window has gone.
  TopWindow(Presenter& p, Window& w, Qt::WindowFlags flags) : QWidget(nullptr, flags), p_(p), ref_(&w) {}
  void SetClient(QWidget* c) { client_ = c; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Ignored in every case, so that Qt does not hide the widget by itself; it goes only when the
    // model changes or destroys the window.
    e->ignore();
    if (Window* w = p_.Live(ref_, client_)) input::Close(*w);
  }

 private:
  Presenter& p_;
  WindowRef ref_;
  QWidget* client_ = nullptr;
};

}  // namespace

// --- Presenter ------------------------------------------------------------------------------------------

Presenter::Presenter(std::function<void()> schedule) : schedule_(std::move(schedule)) {}

// Deleting an outer widget takes its child widgets with it, so the entries without one need no
// step here.
Presenter::~Presenter() {
  for (auto& [w, e] : entries_)
    if (e->outer) delete e->outer.data();
}

Entry* Presenter::Find(const Window& w) const {
  auto it = entries_.find(&w);
  return it == entries_.end() ? nullptr : it->second.get();
}

QWidget* Presenter::WidgetOf(const Window& w) const {
  Entry* e = Find(w);
  return e ? e->widget.data() : nullptr;
}

// Gives the enclosing top-level widget, which for a control or an embedded page is not its own
// widget.
QWidget* Presenter::WindowWidget(const Window* w) const {
  if (!w) return nullptr;
  QWidget* q = WidgetOf(*w);
  return q ? q->window() : nullptr;
}

// Walks up the parents, so that an inner part, such as the line edit of a combo box, resolves to
// the control around it.
Window* Presenter::WindowOf(const QWidget* q) const {
  for (; q; q = q->parentWidget()) {
    auto it = reverse_.find(q);
    if (it != reverse_.end()) return it->second;
  }
  return nullptr;
}

bool Presenter::HasDirty() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](auto& kv) { return kv.second->dirty || kv.second->needsLayout; });
}

// Callbacks use this to turn a stored reference into a window. The given widget must be the
// entry's own, its outer one or a descendant; null skips that test.
Window* Presenter::Live(const WindowRef& ref, const QWidget* widget) const {
  Window* w = ref.Get();
  if (!w) return nullptr;
  Entry* e = Find(*w);
  // A widget waiting for deletion (its window was destroyed, maybe created again) reports nothing.
  if (!e || !e->widget ||
      (widget && e->widget.data() != widget && e->outer.data() != widget && !e->widget->isAncestorOf(widget)))
    return nullptr;
  return w;
}

// Sets the widget back to what the model holds, whatever the widget shows at the moment.
void Presenter::Resync(Window& w) {
  if (Entry* e = Find(w)) {
    ApplyText(*e);
    ApplyState(*e);
  }
}

void Presenter::Created(Window& w) {
  // A window that is already known is taken down first, so calling this again gives it a fresh
  // widget and entry.
  if (Find(w)) Destroyed(w);
  auto owned = std::make_unique<Entry>();
  Entry& e = *owned;
  e.window = &w;
  entries_[&w] = std::move(owned);
  Entry* parent = w.Parent() ? Find(*w.Parent()) : nullptr;
  if (parent && parent->widget) {
    Build(e, parent->widget);
  } else {
    const Kind k = w.GetKind();
    const bool dialog = k == Kind::Dialog || k == Kind::PropertySheet || k == Kind::PropertyPage;
    auto* top = new TopWindow(*this, w, dialog ? Qt::Dialog : Qt::Window);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* client = MakeCanvasWidget(*this, w, top);
    layout->addWidget(client);
    top->SetClient(client);
    // A top-level window has two widgets: outer carries the title, the menu bar and the close box,
    // and widget is the canvas inside it. Both map to the same window.
    e.outer = top;
    e.widget = client;
    e.adapter = &CanvasAdapter();
    Map(top, w);
    Map(client, w);
  }
  const Kind k = w.GetKind();
  e.needsLayout = k == Kind::Dialog || k == Kind::PropertyPage || k == Kind::PropertySheet;
  // A control without coordinates added to a dialog already laid out: the dialog places it again.
  if (parent && w.WindowRect().IsEmpty() &&
      (parent->window->GetKind() == Kind::Dialog || parent->window->GetKind() == Kind::PropertyPage))
    parent->needsLayout = true;
  // Children created before their parent had a widget.
  for (Window* c : w.Children())
    if (Entry* ce = Find(*c); ce && ce->widget && !ce->outer) {
      // Qt hides a widget when its parent changes, so the visibility has to be set again
      // afterwards.
      ce->widget->setParent(e.widget);
      ApplyGeometry(*ce);
      ce->widget->setVisible(c->IsVisible());
    }
  ApplyAll(e);
  // A top-level window is not shown here; the scheduled Flush does that once its controls are
  // placed.
  if (!e.outer) e.widget->setVisible(w.IsVisible());
  schedule_();
}

// The entry leaves both maps before the widget is touched, so events raised by hiding it find no
// window through Live.
void Presenter::Destroyed(Window& w) {
  auto it = entries_.find(&w);
  if (it == entries_.end()) return;
  std::unique_ptr<Entry> e = std::move(it->second);
  entries_.erase(it);
  for (auto r = reverse_.begin(); r != reverse_.end();)
    r = r->second == &w ? reverse_.erase(r) : std::next(r);
  // Deleted later: the window may go from inside one of its widget's own signals.
  QWidget* q = e->outer ? e->outer.data() : e->widget.data();
  if (!q) return;
  q->hide();
  q->deleteLater();
}

void Presenter::Changed(Window& w, Change c) {
  Entry* e = Find(w);
  if (!e || !e->widget) return;
  switch (c) {
    case Change::Text:
      ApplyText(*e);
      break;
    case Change::Geometry:
      ApplyGeometry(*e);
      // Content that depends on the size is applied again in the next Flush, not on each step of a
      // resize.
      if (e->adapter->AppliesOnResize()) e->dirty = true, schedule_();
      break;
    case Change::Visible:
      if (e->outer) {
        // Until the first showing, visibility only schedules a Flush, because ShowTop must size
        // and place the window before it appears.
        if (e->shown)
          e->outer->setVisible(w.IsVisible());
        else
          schedule_();
      } else {
        e->widget->setVisible(w.IsVisible());
      }
      break;
    case Change::Enabled:
      e->widget->setEnabled(w.IsEnabled());
      break;
    case Change::Font:
      if (w.HasOwnFont()) e->widget->setFont(ToQFont(w.GetFont()));
      break;
    case Change::Content:
    case Change::Selection:
    case Change::Style:
    case Change::Redraw:
      // Three ways to take up a change: deferring adapters wait for Flush, canvases only repaint
      // from the model, and the rest are set at once.
      if (e->adapter->DefersContent()) {
        // Lists change item by item; they are set once per turn of the loop.
        e->dirty = true;
        schedule_();
      } else if (e->adapter->IsCanvas()) {
        if (c == Change::Content && w.GetKind() == Kind::Frame) ApplyMenu(*e);
        e->widget->update();
      } else {
        ApplyState(*e);
      }
      // A control that starts or stops being owner-drawn changes its widget, where its kind's adapter
      // shows owner-drawn windows as a canvas.
      if (c == Change::Redraw && AdapterFor(w.GetKind()).CanvasWhenOwnerDrawn() &&
          e->adapter->IsCanvas() != w.OwnerDrawn() && !e->outer && w.Children().empty()) {
        // Saved because Created makes a new entry. Without the flag, Layout would take the
        // rectangle it once assigned for coordinates of the control's own and stop moving it.
        const bool placed = e->autoPlaced;
        Created(w);  // e is gone from here on
        if (Entry* again = Find(w)) again->autoPlaced = placed;
      }
      break;
  }
}

void Presenter::ApplyAll(Entry& e) {
  Window& w = *e.window;
  ApplyGeometry(e);
  e.widget->setEnabled(w.IsEnabled());
  if (w.HasOwnFont()) e.widget->setFont(ToQFont(w.GetFont()));
  ApplyText(e);
  ApplyState(e);
  // Comes last because ApplyMenu applies the geometry again, now with the height of the bar.
  if (w.GetKind() == Kind::Frame) ApplyMenu(e);
}

void Presenter::ApplyGeometry(Entry& e) {
  const Rect r = e.window->WindowRect();
  if (e.outer) {
    // The menu bar is added on top of the model's height: a 300 high window with a 22 high bar
    // gets a 322 high widget.
    const int menu = e.menuBar ? e.menuBar->sizeHint().height() : 0;
    if (r.Width() > 0 && r.Height() > 0) e.outer->resize(r.Width(), r.Height() + menu);
    // A position of (0, 0) counts as none given and leaves the window where it is.
    if (e.shown && (r.left != 0 || r.top != 0)) e.outer->move(r.left, r.top);
    return;
  }
  e.widget->setGeometry(Q(r));
}

void Presenter::ApplyText(Entry& e) {
  // Blocked so that text set from the model does not come back as if it had been typed. This
  // silences the widget itself, not its children.
  const QSignalBlocker block(e.widget.data());
  if (e.outer) e.outer->setWindowTitle(Q(e.window->Text()));
  e.adapter->ApplyText(e);
}

// Does nothing for a window that is not a Frame or has no outer widget. A frame without a menu
// loses its bar; otherwise the bar is emptied and filled anew.
void Presenter::ApplyMenu(Entry& e) {
  auto* frame = dynamic_cast<Frame*>(e.window);
  if (!frame || !e.outer) return;
  Menu* menu = frame->GetMenu();
  if (!menu) {
    if (e.menuBar) delete e.menuBar.data();
    return;
  }
  if (!e.menuBar) {
    e.menuBar = new QMenuBar(e.outer);
    static_cast<QVBoxLayout*>(e.outer->layout())->setMenuBar(e.menuBar);
  }
  e.menuBar->clear();
  const WindowRef ref(frame);
  QWidget* client = e.widget;
  // Calls itself for each submenu; into is the bar at the top level and a QMenu below it. The
  // handlers connected inside outlive this call, so they capture by value and find the frame again
  // through Live.
  std::function<void(QWidget*, const Menu&)> fill = [&](QWidget* into, const Menu& m) {
    for (const MenuItem& item : m.Items()) {
      if (item.separator) {
        // A separator directly on the bar is dropped.
        if (auto* qm = qobject_cast<QMenu*>(into)) qm->addSeparator();
        continue;
      }
      if (item.popup) {
        auto* sub = new QMenu(Q(item.text), into);
        fill(sub, *item.popup);
        // The frame's update handlers say what is enabled and checked when the menu opens.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [this, ref, client, sub] {
          auto* f = dynamic_cast<Frame*>(Live(ref, client));
          if (!f) return;
          for (QAction* a : sub->actions()) {
            const int id = a->data().toInt();
            // Entries that open a submenu carry no id, so they read as 0 and are left alone.
            if (id == 0) continue;
            const MenuItem* mi = f->GetMenu() ? f->GetMenu()->FindItem(id) : nullptr;
            CommandUpdate u;
            u.id = id;
            f->RouteUpdate(u);
            // An item found in the menu must be enabled by its own flags and by the frame; one
            // that is not found depends on the frame alone.
            const bool enabled = (mi ? mi->enabled && !mi->grayed : true) && f->IsCommandEnabled(id);
            a->setEnabled(enabled);
            // The handler's answer wins over the mark stored in the menu item.
            const int checked = u.checked.value_or(mi ? mi->checked : 0);
            // Must precede setChecked, which Qt ignores on an action that is not checkable. Once
            // checkable, an action stays so when its mark is cleared.
            a->setCheckable(checked != 0 || a->isCheckable());
            a->setChecked(checked != 0);
            if (u.text) a->setText(Q(*u.text));
          }
        });
        if (auto* qm = qobject_cast<QMenu*>(into))
          qm->addMenu(sub);
        else
          static_cast<QMenuBar*>(into)->addMenu(sub);
        continue;
      }
      QAction* a = nullptr;
      if (auto* qm = qobject_cast<QMenu*>(into))
        a = qm->addAction(Q(item.text));
      else
        a = static_cast<QMenuBar*>(into)->addAction(Q(item.text));
      a->setData(item.id);
      a->setEnabled(item.enabled && !item.grayed);
      a->setCheckable(item.checked != 0);
      a->setChecked(item.checked != 0);
      const int id = item.id;
      QObject::connect(a, &QAction::triggered, a, [this, ref, client, id] {
        if (auto* f = dynamic_cast<Frame*>(Live(ref, client))) input::Command(*f, id);
        // Scheduled even when the frame has gone, since the command may have changed other
        // windows.
        schedule_();
      });
    }
  };
  fill(e.menuBar, *menu);
  // The height of the bar may have changed, and the outer widget includes it.
  ApplyGeometry(e);
}

// --- building the widgets and applying model state --------------------------------------------------

void Presenter::Build(Entry& e, QWidget* parent) {
  Window& w = *e.window;
  const Adapter* adapter = &AdapterFor(w.GetKind());
  if (w.OwnerDrawn() && adapter->CanvasWhenOwnerDrawn()) adapter = &CanvasAdapter();
  QWidget* q = adapter->Build(*this, e, parent);
  if (!adapter->IsCanvas()) {
    // Keys and focus of the standard widgets; the canvas handles its own.
    const WindowRef ref(&w);
    const Keys keys = adapter->KeyPolicy(w);
    std::vector<QWidget*> targets{q};
    // In an editable combo box the keyboard focus sits in the inner line edit, so both widgets are
    // hooked.
    if (auto* cb = qobject_cast<QComboBox*>(q); cb && cb->lineEdit()) targets.push_back(cb->lineEdit());
    for (QWidget* target : targets)
      Hook(target, [this, ref, target, keys](QEvent* ev) {
        const auto t = ev->type();
        if (t == QEvent::FocusIn) {
          Window* win = Live(ref, target);
          if (win && PersonFocused(static_cast<QFocusEvent*>(ev)->reason()) && !win->HasFocus())
            input::Focus(*win);
          return false;
        }
        if ((t != QEvent::KeyPress && t != QEvent::KeyRelease) || PassedOnByChild(*this, target))
          return false;
        Window* win = Live(ref, target);
        if (!win) return false;
        // Handling the key may destroy the window, so win is not used afterwards; keep tells
        // whether it still exists. After an eaten key the widget is set from the model again.
        const WindowRef keep(win);
        const bool eat = ForwardKey(*win, *static_cast<QKeyEvent*>(ev), t == QEvent::KeyPress, keys);
        if (Window* again = keep.Get(); again && eat) Resync(*again);
        schedule_();
        return eat;
      });
  }
  e.adapter = adapter;
  e.widget = q;
  Map(q, w);
}

void Presenter::ApplyState(Entry& e) {
  if (!e.widget) return;
  // Cleared before the adapter runs, so that a change arriving meanwhile can mark the entry again.
  e.dirty = false;
  const QSignalBlocker block(e.widget.data());
  e.adapter->ApplyState(*this, e);
}

// --- layout, showing, focus
// -------------------------------------------------------------------------------------

void Presenter::Layout(Entry& e) {
  // Cleared first, so that a request made while the controls move is not lost.
  e.needsLayout = false;
  Window& w = *e.window;
  std::vector<Window*> kids;
  int fixedBottom = 0;
  for (Window* c : w.Children()) {
    Entry* ce = Find(*c);
    if (!ce || !ce->widget) continue;
    // Placed by the plan: controls with an empty rectangle and those placed by an earlier call.
    // The others keep their coordinates, and the lowest of them sets where the plan starts.
    if (c->WindowRect().IsEmpty() || ce->autoPlaced)
      kids.push_back(c);
    else
      fixedBottom = std::max(fixedBottom, c->WindowRect().bottom);
  }
  if (kids.empty()) return;
  std::vector<LayoutItem> items;
  for (Window* c : kids) {
    Entry* ce = Find(*c);
    QSize hint = ce->adapter->LayoutHint(*ce->widget);
    // Stands in for widgets that state no preferred size.
    if (!hint.isValid()) hint = QSize(200, 120);
    LayoutItem it;
    it.kind = c->GetKind();
    it.hint = {hint.width(), hint.height()};
    if (auto* ed = dynamic_cast<Edit*>(c)) it.multiLine = ed->IsMultiLine();
    items.push_back(it);
  }
  const bool top = !w.Parent();
  const LayoutPlan plan = PlanLayout(items, w.ClientRect().Width());
  // Below the controls that have their own coordinates, if any.
  const int dy = fixedBottom > 0 ? fixedBottom + kLayoutGap - kLayoutMargin : 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // Set before Move gives the control a rectangle, which alone would make it look like one with
    // its own coordinates.
    if (Entry* ce = Find(*kids[i])) ce->autoPlaced = true;
    kids[i]->Move(plan.rects[i].Offset(0, dy));
  }
  // A top-level dialog takes the size its controls need; a page keeps the sheet's.
  if (top) {
    const Rect r = w.WindowRect();
    const int width = std::max(r.Width(), plan.size.cx);
    // The width never shrinks, but without fixed controls the height follows the plan in both
    // directions.
    const int height = fixedBottom > 0 ? std::max(r.Height(), plan.size.cy + dy) : plan.size.cy;
    w.Move(Rect::FromSize(r.left, r.top, width, height));
  }
}

// Acts once per entry; a window still invisible in the model is passed over until a later Flush.
void Presenter::ShowTop(Entry& e) {
  if (!e.outer || e.shown || !e.window->IsVisible()) return;
  Window& w = *e.window;
  // The size has to be final before centring, which reads it back from the widget.
  ApplyGeometry(e);
  const Rect r = w.WindowRect();
  if (r.left != 0 || r.top != 0) {
    e.outer->move(r.left, r.top);
  } else {
    // Centred on the owner (or the screen), as dialogs open.
    QWidget* owner = nullptr;
    if (auto* d = dynamic_cast<Dialog*>(&w)) owner = WindowWidget(d->Owner());
    // Without an owner of its own, a window is centred on the main window, unless it is the main
    // window.
    if (!owner)
      if (Application* app = Application::Current(); app && app->MainWindow() != &w)
        owner = WindowWidget(app->MainWindow());
    const QRect area = owner && owner->isVisible() ? owner->geometry()
                       : e.outer->screen()         ? e.outer->screen()->availableGeometry()
                                                   : QRect(0, 0, 1024, 768);
    const QSize size = e.outer->size();
    // In the 1024 by 768 fallback the centre is (511, 383), so a 400 by 300 window goes to (311,
    // 233).
    e.outer->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  // From here on, visibility changes go straight to the widget instead of through Flush.
  e.shown = true;
  e.outer->show();
  e.outer->activateWindow();
}

void Presenter::ShowModal(Dialog& d) {
  Entry* e = Find(d);
  if (!e || !e->outer) return;
  e->modal = true;
  // Set before the window is shown: Qt does not apply a new modality to a visible window until it
  // is hidden and shown again.
  e->outer->setWindowModality(Qt::ApplicationModal);
  Flush();
}

QWidget* Presenter::Embed(Window& w, QWidget* host) {
  Entry* e = Find(w);
  if (!e || !e->outer) return nullptr;
  Flush();          // its controls placed and sized first
  e->shown = true;  // never shown as a window of its own
  e->outer->setParent(host, Qt::Widget);
  // Keeps the host's layout from squeezing the page below the size its controls were placed for.
  e->outer->setMinimumSize(w.WindowRect().Width(), w.WindowRect().Height());
  e->outer->show();
  return e->outer;
}

void Presenter::Unembed(Window& w) {
  Entry* e = Find(w);
  if (!e || !e->outer) return;
  e->outer->hide();
  // Taken out of the host, so that deleting the host does not delete the page. The entry stays
  // marked as shown, so Flush does not open it as a window.
  e->outer->setParent(nullptr, Qt::Window);
}

// Carries the model's focus to Qt; a hidden or disabled widget is left without it.
void Presenter::SyncFocus() {
  Application* app = Application::Current();
  Window* f = app ? app->Focus() : nullptr;
  QWidget* q = f ? WidgetOf(*f) : nullptr;
  if (!q || !q->isVisible() || !q->isEnabled()) return;
  QWidget* now = QApplication::focusWidget();
  // Focus in a descendant counts as well; otherwise the line edit of a combo box would lose the
  // cursor on each Flush.
  if (now == q || (now && q->isAncestorOf(now))) return;
  q->setFocus(Qt::OtherFocusReason);
}

// Brings the widgets up to date in a fixed order: content, which can alter size hints, then
// layout, then first showing, then focus, which needs visible widgets. The guard turns away calls
// made from within these steps.
void Presenter::Flush() {
  if (flushing_) return;
  flushing_ = true;
  std::vector<WindowRef> todo;
  // The steps below can create and destroy windows, so they walk this list of references instead
  // of the map and look up each entry again. Windows created meanwhile wait for the next Flush,
  // which Created schedules.
  for (auto& [w, e] : entries_) todo.emplace_back(const_cast<Window*>(w));
  for (const WindowRef& ref : todo)
    if (Window* w = ref.Get())
      if (Entry* e = Find(*w); e && e->dirty) ApplyState(*e);
  // Inner dialogs first, so that a page has its size before its sheet is measured.
  for (int round = 0; round < 4; ++round) {
    // Placing one container can mark another, so up to four rounds are made; a flag still set
    // after that stays visible to HasDirty.
    bool any = false;
    for (const WindowRef& ref : todo)
      if (Window* w = ref.Get())
        if (Entry* e = Find(*w); e && e->needsLayout) {
          Layout(*e);
          any = true;
        }
    if (!any) break;
  }
  for (const WindowRef& ref : todo)
    if (Window* w = ref.Get())
      if (Entry* e = Find(*w); e && e->outer && !e->shown) ShowTop(*e);
  SyncFocus();
  flushing_ = false;
}

}  // namespace ui::qt
