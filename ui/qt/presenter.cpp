// Widgets for every window kind, applying model state to them and reporting user actions.
#include "ui/qt/presenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/frame.h"
#include "ui/input.h"
#include "ui/list_view.h"
#include "ui/qt/convert.h"
#include "ui/qt/layout.h"

namespace ui::qt {

namespace {

// --- small helpers ------------------------------------------------------------------------------------

class EventHook : public QObject {
 public:
  using Fn = std::function<bool(QEvent*)>;
  EventHook(QObject* target, Fn fn) : QObject(target), fn_(std::move(fn)) {
    target->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override { return fn_(e); }

 private:
  Fn fn_;
};

void Hook(QObject* target, EventHook::Fn fn) { new EventHook(target, std::move(fn)); }

// Statics show "&Name" with the mnemonic as the system does, which a plain label cannot: the marker
// is dropped ("&&" stays one "&").
QString StripMnemonic(const std::string& s) {
  QString in = Q(s), out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == u'&') {
      if (i + 1 < in.size() && in[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += in[i];
  }
  return out;
}

Qt::Alignment ToQt(Align a) {
  switch (a) {
    case Align::Center:
      return Qt::AlignHCenter;
    case Align::Right:
      return Qt::AlignRight;
    default:
      return Qt::AlignLeft;
  }
}

MouseButton ToButton(Qt::MouseButton b) {
  if (b == Qt::RightButton) return MouseButton::Right;
  if (b == Qt::MiddleButton) return MouseButton::Middle;
  return MouseButton::Left;
}

Point ToPoint(const QPointF& p) { return {static_cast<int>(p.x()), static_cast<int>(p.y())}; }

bool PersonFocused(Qt::FocusReason r) {
  return r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
         r == Qt::ShortcutFocusReason;
}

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

QIcon ToIcon(const Image& img) { return img.IsNull() ? QIcon() : QIcon(QPixmap::fromImage(ToQImage(img))); }

// Keys the model sees from a widget that also handles keys itself.
enum class Keys {
  Field,       // text fields: only the dialog keys and function keys reach the model
  Control,     // buttons, sliders...: every key reaches the model; Qt keeps the rest
  Navigation,  // report lists: the model moves the selection, Qt does not
};

bool IsDialogKey(int vk) { return vk == VK_RETURN || vk == VK_ESCAPE; }
bool IsNavigationKey(int vk) {
  return vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT;
}

// A key that reaches `w` from a focused widget inside it: that widget's own handling passed it to the
// model already, when it was a model window (Qt hands a key the focused widget ignored to its parents).
bool PassedOnByChild(const Presenter& p, const QWidget* w) {
  const QWidget* f = QApplication::focusWidget();
  return f && f != w && w->isAncestorOf(f) && p.WindowOf(f) != nullptr;
}

// Returns true when Qt must not see the key.
bool ForwardKey(Window& w, QKeyEvent& ke, bool down, Keys policy) {
  const auto vk = VirtualKey(ke);
  if (!vk) return false;
  bool forward = true, eat = IsDialogKey(*vk);
  if (policy == Keys::Field) {
    auto* e = dynamic_cast<Edit*>(&w);
    const bool multi = e && e->IsMultiLine();
    forward = IsDialogKey(*vk) || (*vk >= VK_F1 && *vk < VK_F1 + 24) || *vk == VK_PRIOR || *vk == VK_NEXT ||
              (!multi && (*vk == VK_UP || *vk == VK_DOWN));
    if (*vk == VK_RETURN && e && e->WantsReturn()) eat = false;
  } else if (policy == Keys::Navigation) {
    eat = eat || IsNavigationKey(*vk);
  }
  if (forward) {
    const unsigned mods = Modifiers(ke.modifiers());
    if (down)
      input::KeyDown(w, *vk, mods);
    else
      input::KeyUp(w, *vk, mods);
  }
  return eat;
}

// --- widget classes -------------------------------------------------------------------------------------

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
    const auto vk = VirtualKey(*e);
    const WindowRef ref(w);
    if (vk) {
      if (down)
        input::KeyDown(*w, *vk, Modifiers(e->modifiers()));
      else
        input::KeyUp(*w, *vk, Modifiers(e->modifiers()));
    }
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

// A top-level window: the close box asks the model, which decides whether the window goes.
class TopWindow : public QWidget {
 public:
  TopWindow(Presenter& p, Window& w, Qt::WindowFlags flags) : QWidget(nullptr, flags), p_(p), ref_(&w) {}
  void SetClient(QWidget* c) { client_ = c; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (Window* w = p_.Live(ref_, client_)) input::Close(*w);
  }

 private:
  Presenter& p_;
  WindowRef ref_;
  QWidget* client_ = nullptr;
};

// Opening and closing the list are user actions of their own (DropDown, CloseUp).
class ComboWidget : public QComboBox {
 public:
  ComboWidget(Presenter& p, Window& w, QWidget* parent) : QComboBox(parent), p_(p), ref_(&w) {}
  void showPopup() override {
    if (auto* c = dynamic_cast<ComboBox*>(p_.Live(ref_, this))) input::DropDown(*c, true);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (auto* c = dynamic_cast<ComboBox*>(p_.Live(ref_, this))) input::DropDown(*c, false);
  }

 private:
  Presenter& p_;
  WindowRef ref_;
};

// The model's tab control is a strip with a page area below it, where the owner puts the pages.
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

// An up-down control without a buddy: two arrow buttons.
class SpinWidget : public QWidget {
 public:
  SpinWidget(QWidget* parent, bool vertical)
      : QWidget(parent), up(new QToolButton(this)), down(new QToolButton(this)) {
    for (QToolButton* b : {up, down}) {
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
    }
    SetVertical(vertical);
  }
  void SetVertical(bool v) {
    vertical_ = v;
    up->setArrowType(v ? Qt::UpArrow : Qt::RightArrow);
    down->setArrowType(v ? Qt::DownArrow : Qt::LeftArrow);
    Place();
  }
  QSize sizeHint() const override { return vertical_ ? QSize(18, 24) : QSize(36, 18); }
  QToolButton* up;
  QToolButton* down;

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

 private:
  void Place() {
    if (vertical_) {
      const int h = height() / 2;
      up->setGeometry(0, 0, width(), h);
      down->setGeometry(0, h, width(), height() - h);
    } else {
      const int w = width() / 2;
      down->setGeometry(0, 0, w, height());
      up->setGeometry(w, 0, width() - w, height());
    }
  }
  bool vertical_ = true;
};

// A custom status pane, painted by the pane's own drawing function.
class PaneCanvas : public QWidget {
 public:
  PaneCanvas(Presenter& p, StatusBar& bar, int id, QWidget* parent)
      : QWidget(parent), p_(p), ref_(&bar), id_(id) {}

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
  Presenter& p_;
  WindowRef ref_;
  int id_;
};

// Rebuilt only when the set of elements changes; their state is set on every sync.
std::string RibbonSignature(CommandBar& bar, int category) {
  std::string s = std::to_string(bar.Categories().size()) + ":" + std::to_string(category) + ":";
  if (category < static_cast<int>(bar.Categories().size()))
    for (auto& panel : bar.Categories()[category].panels) {
      s += "|" + panel.caption;
      for (auto& item : panel.items) s += "," + std::to_string(item.id) + (item.visible ? "v" : "h");
    }
  return s;
}

std::string StatusSignature(StatusBar& bar) {
  std::string s;
  for (const Pane& p : bar.Panes())
    s += std::to_string(p.id) + ":" + std::to_string(static_cast<int>(p.kind)) + (p.visible ? "v" : "h") +
         (p.right ? "r" : "l") + std::to_string(p.width) + ";";
  return s;
}

}  // namespace

// --- Presenter ------------------------------------------------------------------------------------------

Presenter::Presenter(std::function<void()> schedule) : schedule_(std::move(schedule)) {}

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

QWidget* Presenter::WindowWidget(const Window* w) const {
  if (!w) return nullptr;
  QWidget* q = WidgetOf(*w);
  return q ? q->window() : nullptr;
}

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

void Presenter::Resync(Window& w) {
  if (Entry* e = Find(w)) {
    ApplyText(*e);
    ApplyState(*e);
  }
}

void Presenter::Created(Window& w) {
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
    auto* client = new CanvasWidget(*this, w, top);
    layout->addWidget(client);
    top->SetClient(client);
    e.outer = top;
    e.widget = client;
    e.shape = Shape::Canvas;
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
      ce->widget->setParent(e.widget);
      ApplyGeometry(*ce);
      ce->widget->setVisible(c->IsVisible());
    }
  ApplyAll(e);
  if (!e.outer) e.widget->setVisible(w.IsVisible());
  schedule_();
}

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
      if (e->shape == Shape::Report || e->shape == Shape::List) e->dirty = true, schedule_();
      break;
    case Change::Visible:
      if (e->outer) {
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
      switch (e->shape) {
        case Shape::Combo:
        case Shape::List:
        case Shape::Report:
        case Shape::Ribbon:
        case Shape::Status:
          // Lists change item by item; they are set once per turn of the loop.
          e->dirty = true;
          schedule_();
          break;
        case Shape::Canvas:
          if (c == Change::Content && w.GetKind() == Kind::Frame) ApplyMenu(*e);
          e->widget->update();
          break;
        default:
          ApplyState(*e);
          break;
      }
      // A control that starts or stops being owner-drawn changes its widget.
      if (c == Change::Redraw && (e->shape == Shape::Canvas) != w.OwnerDrawn() && !e->outer &&
          w.Children().empty() && w.GetKind() != Kind::Picture && w.GetKind() != Kind::View &&
          w.GetKind() != Kind::Window && w.GetKind() != Kind::Dialog && w.GetKind() != Kind::Splitter) {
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
  if (w.GetKind() == Kind::Frame) ApplyMenu(e);
}

void Presenter::ApplyGeometry(Entry& e) {
  const Rect r = e.window->WindowRect();
  if (e.outer) {
    const int menu = e.menuBar ? e.menuBar->sizeHint().height() : 0;
    if (r.Width() > 0 && r.Height() > 0) e.outer->resize(r.Width(), r.Height() + menu);
    if (e.shown && (r.left != 0 || r.top != 0)) e.outer->move(r.left, r.top);
    return;
  }
  e.widget->setGeometry(Q(r));
}

void Presenter::ApplyText(Entry& e) {
  Window& w = *e.window;
  QWidget* q = e.widget;
  const QSignalBlocker block(q);
  if (e.outer) e.outer->setWindowTitle(Q(w.Text()));
  switch (e.shape) {
    case Shape::Label:
      static_cast<QLabel*>(q)->setText(StripMnemonic(w.Text()));
      break;
    case Shape::Group:
      static_cast<QGroupBox*>(q)->setTitle(Q(w.Text()));
      break;
    case Shape::Push:
    case Shape::Check:
    case Shape::Radio:
      static_cast<QAbstractButton*>(q)->setText(Q(w.Text()));
      break;
    case Shape::LineEdit: {
      auto* le = static_cast<QLineEdit*>(q);
      const QString t = Q(w.Text());
      if (le->text() != t) {
        const int cursor = le->cursorPosition();
        le->setText(t);
        le->setCursorPosition(std::min<int>(cursor, static_cast<int>(t.size())));
      }
      break;
    }
    case Shape::TextEdit: {
      auto* te = static_cast<QPlainTextEdit*>(q);
      const QString t = ToPlain(w.Text());
      if (te->toPlainText() != t) {
        const int cursor = te->textCursor().position();
        te->setPlainText(t);
        QTextCursor c = te->textCursor();
        c.setPosition(std::min<int>(cursor, static_cast<int>(t.size())));
        te->setTextCursor(c);
      }
      break;
    }
    case Shape::Combo: {
      auto* cb = static_cast<QComboBox*>(q);
      if (cb->isEditable() && cb->lineEdit()->text() != Q(w.Text())) {
        const QSignalBlocker b2(cb->lineEdit());
        cb->lineEdit()->setText(Q(w.Text()));
      }
      break;
    }
    default:
      q->update();
      break;
  }
}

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
  std::function<void(QWidget*, const Menu&)> fill = [&](QWidget* into, const Menu& m) {
    for (const MenuItem& item : m.Items()) {
      if (item.separator) {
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
            if (id == 0) continue;
            const MenuItem* mi = f->GetMenu() ? f->GetMenu()->FindItem(id) : nullptr;
            CommandUpdate u;
            u.id = id;
            f->RouteUpdate(u);
            const bool enabled = (mi ? mi->enabled && !mi->grayed : true) && f->IsCommandEnabled(id);
            a->setEnabled(enabled);
            const int checked = u.checked.value_or(mi ? mi->checked : 0);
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
        schedule_();
      });
    }
  };
  fill(e.menuBar, *menu);
  ApplyGeometry(e);
}

// --- building the widgets ----------------------------------------------------------------------------------

void Presenter::Build(Entry& e, QWidget* parent) {
  Window& w = *e.window;
  const WindowRef ref(&w);
  const bool owner = w.OwnerDrawn();
  QWidget* q = nullptr;
  Keys keys = Keys::Control;
  // Each handler finds the live window again: the widget may outlive it by a turn of the loop.
  auto after = [this](Window& win) {
    Resync(win);
    schedule_();
  };
  switch (w.GetKind()) {
    case Kind::Static:
      if (!owner) {
        e.shape = Shape::Label;
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(false);
        Hook(l, [this, ref, l, after](QEvent* ev) {
          Window* win = Live(ref, l);
          auto* s = dynamic_cast<Static*>(win);
          if (!s || !s->Notifies()) return false;
          if (ev->type() == QEvent::MouseButtonRelease &&
              static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
            input::Click(*s);
            after(*s);
            return true;
          }
          if (ev->type() == QEvent::MouseButtonDblClick) {
            input::DoubleClick(*s);
            after(*s);
            return true;
          }
          return false;
        });
        q = l;
      }
      break;
    case Kind::GroupBox:
      e.shape = Shape::Group;
      q = new QGroupBox(parent);
      break;
    case Kind::Button:
      if (!owner) {
        e.shape = Shape::Push;
        auto* b = new QPushButton(parent);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, ref, b, after] {
          if (Window* win = Live(ref, b)) {
            const WindowRef keep(win);
            input::Click(*win);
            if (Window* again = keep.Get()) after(*again);
          }
        });
        q = b;
      }
      break;
    case Kind::CheckBox:
    case Kind::RadioButton:
      if (!owner) {
        QAbstractButton* b = nullptr;
        if (w.GetKind() == Kind::CheckBox) {
          e.shape = Shape::Check;
          b = new QCheckBox(parent);
        } else {
          e.shape = Shape::Radio;
          auto* r = new QRadioButton(parent);
          r->setAutoExclusive(false);  // the model keeps the group
          b = r;
        }
        QObject::connect(b, &QAbstractButton::clicked, b, [this, ref, b, after] {
          Window* win = Live(ref, b);
          if (!win) return;
          const WindowRef keep(win);
          input::Click(*win);
          // The model decides the state (a box that is not automatic stays as it was).
          if (Window* again = keep.Get()) after(*again);
        });
        q = b;
      }
      break;
    case Kind::Edit: {
      auto& edit = static_cast<Edit&>(w);
      keys = Keys::Field;
      if (edit.IsMultiLine()) {
        e.shape = Shape::TextEdit;
        auto* te = new QPlainTextEdit(parent);
        // Signals are blocked while the model sets the text, so this is the person's edit.
        QObject::connect(te, &QPlainTextEdit::textChanged, te, [this, ref, te, after] {
          if (Window* win = Live(ref, te)) {
            const WindowRef keep(win);
            input::EditText(*win, FromPlain(te->toPlainText()));
            if (Window* again = keep.Get()) after(*again);
          }
        });
        q = te;
      } else {
        e.shape = Shape::LineEdit;
        auto* le = new QLineEdit(parent);
        QObject::connect(le, &QLineEdit::textEdited, le, [this, ref, le, after](const QString& t) {
          if (Window* win = Live(ref, le)) {
            const WindowRef keep(win);
            input::EditText(*win, U(t));
            if (Window* again = keep.Get()) after(*again);
          }
        });
        q = le;
      }
      break;
    }
    case Kind::ComboBox: {
      auto& combo = static_cast<ComboBox&>(w);
      e.shape = Shape::Combo;
      auto* cb = new ComboWidget(*this, w, parent);
      cb->setEditable(combo.HasEdit());
      cb->setInsertPolicy(QComboBox::NoInsert);
      cb->setMaxVisibleItems(20);
      QObject::connect(cb, &QComboBox::activated, cb, [this, ref, cb, after](int index) {
        auto* c = dynamic_cast<ComboBox*>(Live(ref, cb));
        if (!c) return;
        const WindowRef keep(c);
        input::Select(*c, index);
        if (Window* again = keep.Get()) after(*again);
      });
      if (cb->lineEdit()) {
        keys = Keys::Field;
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, cb,
                         [this, ref, cb, after](const QString& t) {
                           if (Window* win = Live(ref, cb)) {
                             const WindowRef keep(win);
                             input::EditText(*win, U(t));
                             if (Window* again = keep.Get()) after(*again);
                           }
                         });
      }
      q = cb;
      break;
    }
    case Kind::ListBox: {
      e.shape = Shape::List;
      auto* lw = new QListWidget(parent);
      lw->setUniformItemSizes(true);
      // The model applies the selection rules: Qt's own selection handling is kept out.
      Hook(lw->viewport(), [this, ref, lw, after](QEvent* ev) {
        const auto t = ev->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick &&
            t != QEvent::MouseButtonRelease && t != QEvent::MouseMove)
          return false;
        auto* l = dynamic_cast<ListBox*>(Live(ref, lw));
        if (!l) return true;
        auto* me = static_cast<QMouseEvent*>(ev);
        if (me->button() != Qt::LeftButton) return t != QEvent::MouseMove;
        const int row = lw->indexAt(me->position().toPoint()).row();
        const WindowRef keep(l);
        if (t == QEvent::MouseButtonPress) {
          lw->setFocus(Qt::MouseFocusReason);
          if (row >= 0 && keep.Get()) input::Select(*l, row, Modifiers(me->modifiers()));
        } else if (t == QEvent::MouseButtonDblClick && row >= 0) {
          input::DoubleClick(*l, row);
        }
        if (Window* again = keep.Get()) after(*again);
        return true;
      });
      Hook(lw, [this, ref, lw, after](QEvent* ev) {
        if (ev->type() != QEvent::KeyPress) return false;
        auto* l = dynamic_cast<ListBox*>(Live(ref, lw));
        const auto vk = VirtualKey(*static_cast<QKeyEvent*>(ev));
        if (!l || !vk || !IsNavigationKey(*vk) || l->GetCount() == 0) return false;
        const int page = std::max(1, lw->viewport()->height() / std::max(1, lw->sizeHintForRow(0)));
        const int cur = l->GetCurSel();
        int next = cur;
        switch (*vk) {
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
            next = l->GetCount() - 1;
            break;
          case VK_PRIOR:
            next = cur - page;
            break;
          default:
            next = cur + page;
            break;
        }
        next = std::clamp(next, 0, l->GetCount() - 1);
        const WindowRef keep(l);
        if (next != cur)
          input::Select(*l, next, Modifiers(static_cast<QKeyEvent*>(ev)->modifiers()) & kShift);
        if (Window* again = keep.Get()) after(*again);
        return true;
      });
      q = lw;
      break;
    }
    case Kind::ListView:
      if (!owner) {
        e.shape = Shape::Report;
        keys = Keys::Navigation;
        auto* tw = new QTreeWidget(parent);
        tw->setRootIsDecorated(false);
        tw->setUniformRowHeights(true);
        tw->setItemsExpandable(false);
        tw->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tw->setSelectionBehavior(QAbstractItemView::SelectRows);
        tw->header()->setStretchLastSection(false);
        tw->header()->setSectionsClickable(true);
        tw->header()->setSectionsMovable(false);
        Hook(tw->viewport(), [this, ref, tw, after](QEvent* ev) {
          const auto t = ev->type();
          if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick &&
              t != QEvent::MouseButtonRelease && t != QEvent::MouseMove)
            return false;
          auto* l = dynamic_cast<ListView*>(Live(ref, tw));
          if (!l) return true;
          auto* me = static_cast<QMouseEvent*>(ev);
          const QPoint pt = me->position().toPoint();
          const QModelIndex idx = tw->indexAt(pt);
          const int row = idx.isValid() ? idx.row() : -1;
          const int col = idx.isValid() ? idx.column() : tw->header()->logicalIndexAt(pt.x());
          const WindowRef keep(l);
          if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            tw->setFocus(Qt::MouseFocusReason);
            if (keep.Get()) input::ClickRow(*l, row, col, Modifiers(me->modifiers()));
          } else if (t == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton && row >= 0) {
            input::DoubleClickRow(*l, row, col);
          } else if (t == QEvent::MouseButtonRelease && me->button() == Qt::RightButton) {
            input::RightClickRow(*l, row, col);
          } else {
            return true;
          }
          if (Window* again = keep.Get()) after(*again);
          return true;
        });
        QObject::connect(tw->header(), &QHeaderView::sectionClicked, tw, [this, ref, tw, after](int column) {
          if (auto* l = dynamic_cast<ListView*>(Live(ref, tw))) {
            const WindowRef keep(l);
            input::ClickColumn(*l, column);
            if (Window* again = keep.Get()) after(*again);
          }
        });
        QObject::connect(tw->header(), &QHeaderView::sectionResized, tw,
                         [this, ref, tw](int column, int, int width) {
                           if (auto* l = dynamic_cast<ListView*>(Live(ref, tw)))
                             input::ResizeColumn(*l, column, width);
                           schedule_();
                         });
        q = tw;
      }
      break;
    case Kind::Tab: {
      e.shape = Shape::Tabs;
      auto* host = new TabHost(parent);
      QObject::connect(host->bar, &QTabBar::currentChanged, host, [this, ref, host, after](int index) {
        auto* t = dynamic_cast<TabControl*>(Live(ref, host));
        if (!t) return;
        const WindowRef keep(t);
        input::Select(*t, index);
        // A vetoed change puts the strip back.
        if (Window* again = keep.Get()) after(*again);
      });
      Hook(host->bar, [this, ref, host](QEvent* ev) {
        if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease) return false;
        Window* win = Live(ref, host);
        return win &&
               ForwardKey(*win, *static_cast<QKeyEvent*>(ev), ev->type() == QEvent::KeyPress, Keys::Control);
      });
      q = host;
      break;
    }
    case Kind::Slider: {
      e.shape = Shape::Slider;
      auto* s = new QSlider(parent);
      QObject::connect(s, &QAbstractSlider::actionTriggered, s, [this, ref, s](int action) {
        auto* sl = dynamic_cast<Slider*>(Live(ref, s));
        if (!sl) return;
        int code = SB_THUMBPOSITION;
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
          case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
          case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
          case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
          case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
          case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
          case QAbstractSlider::SliderMove:
            code = s->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
            break;
          default:
            return;
        }
        const WindowRef keep(sl);
        input::Scroll(*sl, code, s->sliderPosition());
        // Qt takes its new value from the slider position when the action ends: the model's.
        if (auto* again = dynamic_cast<Slider*>(keep.Get())) {
          const QSignalBlocker block(s);
          s->setSliderPosition(again->GetPos());
        }
        schedule_();
      });
      QObject::connect(s, &QAbstractSlider::sliderReleased, s, [this, ref, s, after] {
        auto* sl = dynamic_cast<Slider*>(Live(ref, s));
        if (!sl) return;
        const WindowRef keep(sl);
        input::Scroll(*sl, SB_THUMBPOSITION, s->sliderPosition());
        if (Window* again = keep.Get()) after(*again);
      });
      q = s;
      break;
    }
    case Kind::Spin: {
      e.shape = Shape::Spin;
      auto& spin = static_cast<Spin&>(w);
      auto* sw = new SpinWidget(parent, spin.IsVertical());
      for (int dir : {+1, -1}) {
        QToolButton* b = dir > 0 ? sw->up : sw->down;
        QObject::connect(b, &QToolButton::clicked, sw, [this, ref, sw, dir, after] {
          if (auto* sp = dynamic_cast<Spin*>(Live(ref, sw))) {
            const WindowRef keep(sp);
            input::Step(*sp, dir);
            if (Window* again = keep.Get()) after(*again);
          }
        });
      }
      q = sw;
      break;
    }
    case Kind::Progress:
      if (!owner) {
        e.shape = Shape::Progress;
        auto* pb = new QProgressBar(parent);
        pb->setTextVisible(false);
        q = pb;
      }
      break;
    case Kind::CommandBar:
      if (!owner) {
        e.shape = Shape::Ribbon;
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
        QObject::connect(tabs, &QTabBar::currentChanged, rw, [this, ref, rw](int index) {
          if (Window* win = Live(ref, rw))
            if (Entry* en = Find(*win)) {
              en->category = std::max(0, index);
              en->dirty = true;
              schedule_();
            }
        });
        q = rw;
      }
      break;
    case Kind::StatusBar:
      if (!owner) {
        e.shape = Shape::Status;
        auto* sw = new QWidget(parent);
        sw->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(sw);
        row->setContentsMargins(2, 1, 2, 1);
        row->setSpacing(4);
        q = sw;
      }
      break;
    default:
      break;
  }
  if (!q) {
    e.shape = Shape::Canvas;
    q = new CanvasWidget(*this, w, parent);
  } else {
    // Keys and focus of the standard widgets; the canvas handles its own.
    std::vector<QWidget*> targets{q};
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
        const WindowRef keep(win);
        const bool eat = ForwardKey(*win, *static_cast<QKeyEvent*>(ev), t == QEvent::KeyPress, keys);
        if (Window* again = keep.Get(); again && eat) Resync(*again);
        schedule_();
        return eat;
      });
  }
  e.widget = q;
  Map(q, w);
}

// --- applying model state
// ------------------------------------------------------------------------------------

void Presenter::ApplyState(Entry& e) {
  Window& w = *e.window;
  QWidget* q = e.widget;
  if (!q) return;
  e.dirty = false;
  const QSignalBlocker block(q);
  switch (e.shape) {
    case Shape::Canvas:
      q->update();
      break;
    case Shape::Label: {
      auto& s = static_cast<Static&>(w);
      auto* l = static_cast<QLabel*>(q);
      l->setAlignment(ToQt(s.GetAlign()) | Qt::AlignVCenter);
      l->setFrameStyle(s.HasFrame() ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText,
                   s.TextColor() ? Q(*s.TextColor()) : QApplication::palette().color(QPalette::WindowText));
      if (s.OwnBackground()) pal.setColor(QPalette::Window, Q(*s.OwnBackground()));
      l->setAutoFillBackground(s.OwnBackground().has_value());
      l->setPalette(pal);
      break;
    }
    case Shape::Push: {
      auto& b = static_cast<Button&>(w);
      auto* pb = static_cast<QPushButton*>(q);
      pb->setDefault(b.IsDefault());
      pb->setIcon(ToIcon(b.GetImage()));
      if (!b.GetImage().IsNull()) pb->setIconSize(QSize(b.GetImage().Width(), b.GetImage().Height()));
      break;
    }
    case Shape::Check: {
      auto& c = static_cast<CheckBox&>(w);
      auto* cb = static_cast<QCheckBox*>(q);
      if (c.GetCheck() == BST_INDETERMINATE) cb->setTristate(true);
      cb->setCheckState(c.GetCheck() == BST_CHECKED         ? Qt::Checked
                        : c.GetCheck() == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
      break;
    }
    case Shape::Radio:
      static_cast<QRadioButton*>(q)->setChecked(static_cast<RadioButton&>(w).GetCheck() != 0);
      break;
    case Shape::LineEdit: {
      auto& ed = static_cast<Edit&>(w);
      auto* le = static_cast<QLineEdit*>(q);
      le->setReadOnly(ed.IsReadOnly());
      le->setEchoMode(ed.IsPassword() ? QLineEdit::Password : QLineEdit::Normal);
      le->setMaxLength(ed.LimitText() > 0 ? ed.LimitText() : 32767);
      // The model's selection is the program's (SetSel); Qt keeps the person's own caret otherwise.
      const auto [a, b] = ed.GetSel();
      if (!le->hasFocus() || a != b) le->setSelection(a, b - a);
      break;
    }
    case Shape::TextEdit:
      static_cast<QPlainTextEdit*>(q)->setReadOnly(static_cast<Edit&>(w).IsReadOnly());
      break;
    case Shape::Combo: {
      auto& c = static_cast<ComboBox&>(w);
      auto* cb = static_cast<QComboBox*>(q);
      bool same = cb->count() == c.GetCount();
      for (int i = 0; same && i < c.GetCount(); ++i) same = cb->itemText(i) == Q(c.GetLBText(i));
      if (!same) {
        cb->clear();
        QStringList items;
        for (int i = 0; i < c.GetCount(); ++i) items << Q(c.GetLBText(i));
        cb->addItems(items);
      }
      cb->setCurrentIndex(c.GetCurSel());
      if (cb->isEditable()) {
        const QSignalBlocker b2(cb->lineEdit());
        if (cb->lineEdit()->text() != Q(c.Text())) cb->lineEdit()->setText(Q(c.Text()));
      }
      break;
    }
    case Shape::List: {
      auto& l = static_cast<ListBox&>(w);
      auto* lw = static_cast<QListWidget*>(q);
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
      if (const int cur = l.GetCurSel(); cur >= 0 && cur < lw->count())
        lw->selectionModel()->setCurrentIndex(lw->model()->index(cur, 0), QItemSelectionModel::NoUpdate);
      if (l.GetTopIndex() > 0 && l.GetTopIndex() < lw->count())
        lw->scrollToItem(lw->item(l.GetTopIndex()), QAbstractItemView::PositionAtTop);
      break;
    }
    case Shape::Report: {
      auto& l = static_cast<ListView&>(w);
      auto* tw = static_cast<QTreeWidget*>(q);
      const QSignalBlocker bh(tw->header());
      const QSignalBlocker bs(tw->selectionModel());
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
      const int rows = l.GetItemCount();
      while (tw->topLevelItemCount() > rows) delete tw->takeTopLevelItem(tw->topLevelItemCount() - 1);
      while (tw->topLevelItemCount() < rows) tw->addTopLevelItem(new QTreeWidgetItem());
      // Grid lines as the model draws them: a line right of each cell and below each row.
      const QString grid = l.GridLines() ? QStringLiteral(
                                               "QTreeView::item { border-right: 1px solid #d8d8d8; "
                                               "border-bottom: 1px solid #d8d8d8; }")
                                         : QString();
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
          item->setBackground(c, cb == back ? QBrush() : QBrush(Q(cb)));
        }
        const bool sel = l.GetItemState(r, LVIS_SELECTED) != 0;
        if (item->isSelected() != sel) item->setSelected(sel);
        if (l.GetItemState(r, LVIS_FOCUSED))
          tw->selectionModel()->setCurrentIndex(tw->model()->index(r, 0), QItemSelectionModel::NoUpdate);
      }
      if (l.GetTopIndex() > 0 && l.GetTopIndex() < rows)
        tw->scrollToItem(tw->topLevelItem(l.GetTopIndex()), QAbstractItemView::PositionAtTop);
      break;
    }
    case Shape::Tabs: {
      auto& t = static_cast<TabControl&>(w);
      auto* bar = static_cast<TabHost*>(q)->bar;
      const QSignalBlocker b2(bar);
      while (bar->count() > t.GetItemCount()) bar->removeTab(bar->count() - 1);
      while (bar->count() < t.GetItemCount()) bar->addTab(QString());
      for (int i = 0; i < t.GetItemCount(); ++i)
        if (bar->tabText(i) != Q(t.GetItemText(i))) bar->setTabText(i, Q(t.GetItemText(i)));
      if (t.GetCurSel() >= 0) bar->setCurrentIndex(t.GetCurSel());
      break;
    }
    case Shape::Slider: {
      auto& s = static_cast<Slider&>(w);
      auto* qs = static_cast<QSlider*>(q);
      qs->setOrientation(s.IsVertical() ? Qt::Vertical : Qt::Horizontal);
      // The model's vertical sliders have their minimum at the top, and Up moves towards it.
      qs->setInvertedAppearance(s.IsVertical());
      qs->setInvertedControls(s.IsVertical());
      qs->setRange(s.GetRangeMin(), s.GetRangeMax());
      qs->setSingleStep(s.GetLineSize());
      qs->setPageStep(s.GetPageSize());
      const auto tics = s.Tics();
      qs->setTickPosition(tics.empty() ? QSlider::NoTicks : QSlider::TicksBelow);
      if (tics.size() >= 2) qs->setTickInterval(tics[1] - tics[0]);
      if (!qs->isSliderDown()) qs->setValue(s.GetPos());
      break;
    }
    case Shape::Spin: {
      auto& s = static_cast<Spin&>(w);
      static_cast<SpinWidget*>(q)->SetVertical(s.IsVertical());
      q->setToolTip(QString::number(s.GetPos()));
      break;
    }
    case Shape::Progress: {
      auto& p = static_cast<Progress&>(w);
      auto* pb = static_cast<QProgressBar*>(q);
      if (p.IsMarquee())
        pb->setRange(0, 0);
      else
        pb->setRange(p.GetRangeMin(), p.GetRangeMax());
      pb->setValue(p.GetPos());
      QPalette pal = pb->palette();
      pal.setColor(QPalette::Highlight, Q(p.BarColor()));
      pb->setPalette(pal);
      break;
    }
    case Shape::Ribbon: {
      auto& bar = static_cast<CommandBar&>(w);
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
        for (QWidget* child : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
          delete child;
        auto* row = static_cast<QHBoxLayout*>(area->layout());
        while (row->count() > 0) delete row->takeAt(0);
        if (e.category < static_cast<int>(cats.size())) {
          const WindowRef ref(&bar);
          for (auto& panel : cats[e.category].panels) {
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
              QObject::connect(b, &QToolButton::clicked, b, [this, ref, q, id] {
                auto* cbar = dynamic_cast<CommandBar*>(Live(ref, q));
                if (!cbar) return;
                const WindowRef keep(cbar);
                input::ClickCommand(*cbar, id);
                if (Window* again = keep.Get()) Resync(*again);
                schedule_();
              });
              buttons->addWidget(b);
            }
            row->addWidget(box);
          }
        }
        row->addStretch(1);
        area->setProperty("signature", Q(sig));
      }
      if (e.category < static_cast<int>(cats.size())) {
        auto& cat = cats[e.category];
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
      break;
    }
    case Shape::Status: {
      auto& bar = static_cast<StatusBar&>(w);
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
          auto notify = [this, ref, q](auto fn) {
            auto* sb = dynamic_cast<StatusBar*>(Live(ref, q));
            if (!sb) return;
            const WindowRef keep(sb);
            fn(*sb);
            if (Window* again = keep.Get()) Resync(*again);
            schedule_();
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
              auto* pc = new PaneCanvas(*this, bar, p.id, cell);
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
      break;
    }
    case Shape::Group:
      break;
  }
}

// --- layout, showing, focus
// -------------------------------------------------------------------------------------

void Presenter::Layout(Entry& e) {
  e.needsLayout = false;
  Window& w = *e.window;
  std::vector<Window*> kids;
  int fixedBottom = 0;
  for (Window* c : w.Children()) {
    Entry* ce = Find(*c);
    if (!ce || !ce->widget) continue;
    if (c->WindowRect().IsEmpty() || ce->autoPlaced)
      kids.push_back(c);
    else
      fixedBottom = std::max(fixedBottom, c->WindowRect().bottom);
  }
  if (kids.empty()) return;
  std::vector<LayoutItem> items;
  for (Window* c : kids) {
    Entry* ce = Find(*c);
    QSize hint = ce->widget->sizeHint();
    if (!hint.isValid() || ce->shape == Shape::Canvas) hint = QSize(200, 120);
    if (ce->shape == Shape::Push) hint.setWidth(hint.width() + 16);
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
    if (Entry* ce = Find(*kids[i])) ce->autoPlaced = true;
    kids[i]->Move(plan.rects[i].Offset(0, dy));
  }
  // A top-level dialog takes the size its controls need; a page keeps the sheet's.
  if (top) {
    const Rect r = w.WindowRect();
    const int width = std::max(r.Width(), plan.size.cx);
    const int height = fixedBottom > 0 ? std::max(r.Height(), plan.size.cy + dy) : plan.size.cy;
    w.Move(Rect::FromSize(r.left, r.top, width, height));
  }
}

void Presenter::ShowTop(Entry& e) {
  if (!e.outer || e.shown || !e.window->IsVisible()) return;
  Window& w = *e.window;
  ApplyGeometry(e);
  const Rect r = w.WindowRect();
  if (r.left != 0 || r.top != 0) {
    e.outer->move(r.left, r.top);
  } else {
    // Centred on the owner (or the screen), as dialogs open.
    QWidget* owner = nullptr;
    if (auto* d = dynamic_cast<Dialog*>(&w)) owner = WindowWidget(d->Owner());
    if (!owner)
      if (Application* app = Application::Current(); app && app->MainWindow() != &w)
        owner = WindowWidget(app->MainWindow());
    const QRect area = owner && owner->isVisible() ? owner->geometry()
                       : e.outer->screen()         ? e.outer->screen()->availableGeometry()
                                                   : QRect(0, 0, 1024, 768);
    const QSize size = e.outer->size();
    e.outer->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  e.shown = true;
  e.outer->show();
  e.outer->activateWindow();
}

void Presenter::ShowModal(Dialog& d) {
  Entry* e = Find(d);
  if (!e || !e->outer) return;
  e->modal = true;
  e->outer->setWindowModality(Qt::ApplicationModal);
  Flush();
}

void Presenter::SyncFocus() {
  Application* app = Application::Current();
  Window* f = app ? app->Focus() : nullptr;
  QWidget* q = f ? WidgetOf(*f) : nullptr;
  if (!q || !q->isVisible() || !q->isEnabled()) return;
  QWidget* now = QApplication::focusWidget();
  if (now == q || (now && q->isAncestorOf(now))) return;
  q->setFocus(Qt::OtherFocusReason);
}

void Presenter::Flush() {
  if (flushing_) return;
  flushing_ = true;
  std::vector<WindowRef> todo;
  for (auto& [w, e] : entries_) todo.emplace_back(const_cast<Window*>(w));
  for (const WindowRef& ref : todo)
    if (Window* w = ref.Get())
      if (Entry* e = Find(*w); e && e->dirty) ApplyState(*e);
  // Inner dialogs first, so that a page has its size before its sheet is measured.
  for (int round = 0; round < 4; ++round) {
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
