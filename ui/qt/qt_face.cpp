// The Qt face: Qt's event loop runs the model's posted work, timers and modal loops; message boxes,
// file dialogs and popup menus are Qt's own widgets (never the platform's native dialogs, so that they
// look and behave alike everywhere).
#include "ui/qt/qt_face.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleFactory>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"
#include "ui/qt/text_renderer.h"
#include "ui/qt/widgets.h"
#include "ui/services.h"

namespace ui::qt {

namespace {

// Qt keeps argc and argv for its whole life, and one QApplication serves the process: it is made by
// the first face and never torn down, since Qt does not take being rebuilt well.
int gArgc = 0;
std::vector<std::string> gArgStore;
std::vector<char*> gArgv;

void EnsureQt(int* argc, char** argv) {
  if (QApplication::instance()) return;
  if (argc && argv)
    for (int i = 0; i < *argc; ++i) gArgStore.emplace_back(argv[i]);
  if (gArgStore.empty()) gArgStore.emplace_back("printer");
  // Pointers are taken in a second pass, after the store has stopped growing: a vector that grows
  // moves its strings, and a short string keeps its characters inside itself, so a pointer taken
  // earlier could dangle.
  for (std::string& s : gArgStore) gArgv.push_back(s.data());
  gArgv.push_back(nullptr);
  gArgc = static_cast<int>(gArgStore.size());
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  new QApplication(gArgc, gArgv.data());
  // One look on every platform.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  // A hidden or closed window must not end a loop by itself: WindowDestroyed decides when the main
  // loop exits, from the model's list of top-level windows.
  QApplication::setQuitOnLastWindowClosed(false);
}

Qt::CursorShape ToShape(Cursor c) {
  switch (c) {
    case Cursor::IBeam:
      return Qt::IBeamCursor;
    case Cursor::Wait:
      return Qt::WaitCursor;
    case Cursor::Cross:
      return Qt::CrossCursor;
    case Cursor::Hand:
      return Qt::PointingHandCursor;
    case Cursor::SizeAll:
      return Qt::SizeAllCursor;
    case Cursor::SizeNWSE:
      return Qt::SizeFDiagCursor;
    case Cursor::SizeNESW:
      return Qt::SizeBDiagCursor;
    case Cursor::SizeWE:
      return Qt::SizeHorCursor;
    case Cursor::SizeNS:
      return Qt::SizeVerCursor;
    case Cursor::No:
      return Qt::ForbiddenCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// "Print files (*.prn)" with patterns *.prn;*.prt becomes "Print files (*.prn *.prt)": Qt reads the
// patterns from the parentheses.
QString FilterString(const FileFilter& f) {
  std::string d = f.description;
  // Cuts at the last opening parenthesis, and only if the text ends with a closing one: "Old (v1)
  // (*.prn)" keeps "Old (v1)", while "Files (all) here" stays whole. A found parenthesis also
  // means d is not empty, so back() is valid.
  if (const auto open = d.rfind('('); open != std::string::npos && d.back() == ')') d.erase(open);
  while (!d.empty() && d.back() == ' ') d.pop_back();
  std::string pats;
  for (const std::string& p : f.patterns) pats += (pats.empty() ? "" : " ") + p;
  return Q(d + " (" + (pats.empty() ? std::string("*") : pats) + ")");
}

// Tells a hosted child's window the size its widget was given by the file dialog's layout.
class SizeFollower : public QObject {
 public:
  explicit SizeFollower(Window* w) : ref_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize)
      if (Window* w = ref_.Get()) {
        const QSize s = static_cast<QWidget*>(o)->size();
        // Equal sizes are skipped, so a resize that came from the model does not go round again as
        // a new Move.
        if (s.width() != w->WindowRect().Width() || s.height() != w->WindowRect().Height())
          w->Move(Rect::FromSize(0, 0, s.width(), s.height()));
      }
    return false;
  }

 private:
  WindowRef ref_;
};

}  // namespace

struct QtFace::Impl {
  explicit Impl(QtFace& f) : face(f), presenter([this] { ScheduleIdle(); }) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &waker, [this] { FireTimers(); });
    idle.setSingleShot(true);
    // With interval 0 it fires on the next turn of the event loop, so many calls of ScheduleIdle
    // within one turn lead to a single RunIdle.
    idle.setInterval(0);
    QObject::connect(&idle, &QTimer::timeout, &waker, [this] { RunIdle(); });
  }

  void ScheduleIdle() {
    if (!idle.isActive()) idle.start();
  }

  // Posted work, then the update handlers, then the widgets brought up to date.
  void RunIdle() {
    Application* app = Application::Current();
    if (!app) return;
    app->RunPosted();
    app->Idle();
    presenter.Flush();
    // Update handlers may have changed bars again: one more turn, not a busy loop.
    if (presenter.HasDirty()) ScheduleIdle();
  }

  void RunPosted() {
    // Cleared before the queue is run: a Wake arriving while work is running then queues another
    // call. Cleared afterwards, work posted just after the queue was emptied would find the flag
    // still set and wait for some later wake.
    wakePending.store(false);
    if (Application* app = Application::Current()) app->RunPosted();
    ScheduleIdle();
  }

  void ArmTimer() {
    Application* app = Application::Current();
    const auto due = app ? app->NextTimerDue() : std::nullopt;
    if (!due) {
      timer.stop();
      return;
    }
    const std::uint64_t now = face.Now();
    const double scale = platform::clock::Scale();
    // Model ticks are turned into real milliseconds by the clock's scale: due 1500, now 1000 and
    // scale 2 give 250. The comparison comes first because the values are unsigned, and an overdue
    // time would wrap to a huge wait; a scale of zero or less counts as 1.
    const double wait = *due > now ? static_cast<double>(*due - now) / (scale > 0 ? scale : 1.0) : 0.0;
    // Rounding up keeps the wait from being cut short (0.4 ms becomes 1), and the cap of 1e9 keeps
    // the value inside an int.
    timer.start(static_cast<int>(std::min(std::ceil(wait), 1e9)));
  }

  void FireTimers() {
    if (Application* app = Application::Current()) app->FireDueTimers();
    ArmTimer();
    ScheduleIdle();
  }

  // Finds a parent for a box or popup, nearest first: the owner's window, the running modal
  // dialog, the main window, then Qt's active window, which may be null and leaves the dialog
  // without a parent.
  QWidget* DialogParent(Window* owner) {
    if (QWidget* w = presenter.WindowWidget(owner)) return w;
    if (Application* app = Application::Current()) {
      if (Dialog* modal = app->ActiveModal())
        if (QWidget* w = presenter.WindowWidget(modal)) return w;
      if (QWidget* w = presenter.WindowWidget(app->MainWindow())) return w;
    }
    return QApplication::activeWindow();
  }

  // A test's hook sees every box and dialog once it shows.
  void Announce(QWidget* w) {
    if (!hook) return;
    QPointer<QWidget> p(w);
    // The zero timer fires inside the loop that exec starts next. Having w as its context drops
    // the call if w is deleted first, and hook is tested again because it may have been cleared
    // meanwhile.
    QTimer::singleShot(0, w, [this, p] {
      if (p && hook) hook(*p);
    });
  }

  QtFace& face;
  QObject waker;  // the context of queued calls: deleted with the face, taking pending calls with it
  Presenter presenter;
  QTimer timer;
  QTimer idle;
  std::atomic<bool> wakePending{false};  // set by Wake (any thread), cleared on the UI thread
  struct Modal {
    Dialog* dialog;
    QEventLoop* loop;
  };
  std::vector<Modal> modals;
  std::deque<std::function<void(Dialog&)>> modalActions;
  std::function<void(QWidget&)> hook;
  QEventLoop* mainLoop = nullptr;
  bool overrideCursor = false;
};

QtFace::QtFace(int& argc, char** argv) {
  EnsureQt(&argc, argv);
  // After EnsureQt, since the presenter's widgets cannot be made without a QApplication.
  impl_ = std::make_unique<Impl>(*this);
  SetTextRenderer(&QtTextRenderer());
}

QtFace::QtFace() {
  EnsureQt(nullptr, nullptr);
  impl_ = std::make_unique<Impl>(*this);
  SetTextRenderer(&QtTextRenderer());
}

QtFace::~QtFace() {
  SetTextRenderer(nullptr);
  if (impl_->overrideCursor) QApplication::restoreOverrideCursor();
}

QtFace* QtFace::Current() {
  Application* app = Application::Current();
  return app ? dynamic_cast<QtFace*>(&app->GetFace()) : nullptr;
}

void QtFace::WindowCreated(Window& w) { impl_->presenter.Created(w); }

void QtFace::WindowDestroyed(Window& w) {
  // A dialog destroyed while it runs would leave RunModal waiting, so its loop is told to quit;
  // RunModal then finds the dialog gone.
  for (auto& m : impl_->modals)
    if (m.dialog == &w) m.loop->quit();
  impl_->presenter.Destroyed(w);
  // The last top-level window closed ends the main loop, as a person closing the program expects.
  if (impl_->mainLoop && !w.Parent()) {
    // Put off to a later turn, so TopLevels is read once this call has returned, and a program
    // that replaces its last window in the same turn keeps running. The loop is tested again
    // because Run may have returned by then.
    QTimer::singleShot(0, &impl_->waker, [this] {
      Application* app = Application::Current();
      if (app && impl_->mainLoop && app->TopLevels().empty()) impl_->mainLoop->exit(app->ExitCode());
    });
  }
}

void QtFace::WindowChanged(Window& w, Change c) { impl_->presenter.Changed(w, c); }

void QtFace::CursorChanged(Cursor c) {
  // The arrow means no override: taking the override off lets each widget show its own cursor,
  // such as the beam in an edit field.
  if (c == Cursor::Arrow) {
    if (impl_->overrideCursor) QApplication::restoreOverrideCursor();
    impl_->overrideCursor = false;
    return;
  }
  // Qt stacks override cursors. Replacing the top one keeps this face's share at one, so Wait
  // followed by Cross is still undone by a single restore.
  if (impl_->overrideCursor)
    QApplication::changeOverrideCursor(QCursor(ToShape(c)));
  else
    QApplication::setOverrideCursor(QCursor(ToShape(c)));
  impl_->overrideCursor = true;
}

// Blocks in a nested event loop until the dialog has ended or is gone. The condition is tested
// before each exec, so a dialog that ended while being shown never enters the loop, and a quit for
// another reason goes back in.
void QtFace::RunModal(Dialog& dialog) {
  impl_->presenter.ShowModal(dialog);
  QEventLoop loop;
  // Registered before the loop runs, because ModalEnded and WindowDestroyed find the loop to quit
  // through this list.
  impl_->modals.push_back({&dialog, &loop});
  const WindowRef ref(&dialog);
  if (!impl_->modalActions.empty()) {
    auto action = std::move(impl_->modalActions.front());
    impl_->modalActions.pop_front();
    QTimer::singleShot(0, &loop, [ref, action = std::move(action)] {
      if (auto* d = dynamic_cast<Dialog*>(ref.Get()); d && !d->ModalEnded()) action(*d);
    });
  }
  while (ref.Get() && dialog.IsCreated() && !dialog.ModalEnded()) loop.exec();
  // Matched by loop, not by dialog: the dialog may no longer exist, and the loop belongs to this
  // call alone.
  std::erase_if(impl_->modals, [&](const Impl::Modal& m) { return m.loop == &loop; });
  if (QWidget* w = impl_->presenter.WindowWidget(&dialog)) w->hide();
}

void QtFace::ModalEnded(Dialog& dialog) {
  for (auto& m : impl_->modals)
    if (m.dialog == &dialog) m.loop->quit();
}

int QtFace::Run() {
  Application* app = Application::Current();
  if (!app) return 0;
  // A quit asked for before the loop exists cannot reach it through Quit, so it is honoured here.
  if (app->QuitRequested()) return app->ExitCode();
  impl_->presenter.Flush();
  QEventLoop loop;
  impl_->mainLoop = &loop;
  impl_->ScheduleIdle();
  loop.exec();
  impl_->mainLoop = nullptr;
  return app->ExitCode();
}

void QtFace::Quit(int code) {
  if (impl_->mainLoop) impl_->mainLoop->exit(code);
}

void QtFace::Wake() {
  // Any thread: one queued call at a time is enough, it runs everything posted so far.
  if (impl_->wakePending.exchange(true)) return;
  Impl* impl = impl_.get();
  // A queued call runs in the thread waker lives in, which is the thread that made the face,
  // whichever thread calls Wake.
  QMetaObject::invokeMethod(
      &impl->waker, [impl] { impl->RunPosted(); }, Qt::QueuedConnection);
}

void QtFace::TimersChanged() { impl_->ArmTimer(); }

std::uint64_t QtFace::Now() const { return platform::clock::TickCount64(); }

int QtFace::ShowMessageBox(const MessageBoxRequest& req) {
  QMessageBox box(impl_->DialogParent(req.owner));
  box.setText(Q(req.text));
  box.setWindowTitle(req.caption ? Q(*req.caption) : QString());
  switch (req.style & MB_ICONMASK) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (req.style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      choices = {
          {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default:
      choices = {{QMessageBox::Ok, IDOK}};
      break;
  }
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const Choice& c : choices) buttons.emplace_back(box.addButton(c.button), c.id);
  const std::size_t def = (req.style & MB_DEFMASK) == MB_DEFBUTTON3   ? 2
                          : (req.style & MB_DEFMASK) == MB_DEFBUTTON2 ? 1
                                                                      : 0;
  // The index is checked against the set: MB_DEFBUTTON3 with Yes and No gives 2, past the end, and
  // the choice is left to Qt.
  if (def < buttons.size()) box.setDefaultButton(static_cast<QPushButton*>(buttons[def].first));
  // Esc and the close box give the safe answer, and only where the button set has one.
  const int safe = DefaultMessageBoxAnswer(req.style);
  for (auto& [b, id] : buttons)
    if (id == safe && (id == IDCANCEL || id == IDOK || choices.size() == 1)) box.setEscapeButton(b);
  impl_->Announce(&box);
  box.exec();
  for (auto& [b, id] : buttons)
    if (box.clickedButton() == b) return id;
  return safe;
}

FileDialogResult QtFace::ShowFileDialog(const FileDialogRequest& req) {
  QFileDialog dlg(impl_->DialogParent(req.owner), Q(req.title));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  // The model asks about overwriting and checks existence itself, the same in every face.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  switch (req.kind) {
    case FileDialogKind::Open:
      dlg.setAcceptMode(QFileDialog::AcceptOpen);
      // multiSelect wins over mustExist: choosing several files goes through ExistingFiles, even
      // when the request would allow a missing one.
      dlg.setFileMode(req.multiSelect ? QFileDialog::ExistingFiles
                      : req.mustExist ? QFileDialog::ExistingFile
                                      : QFileDialog::AnyFile);
      break;
    case FileDialogKind::Save:
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.setFileMode(QFileDialog::AnyFile);
      break;
    case FileDialogKind::Folder:
      dlg.setFileMode(QFileDialog::Directory);
      dlg.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  QStringList filters;
  for (const FileFilter& f : req.filters) filters << FilterString(f);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (req.filterIndex >= 0 && req.filterIndex < filters.size())
      dlg.selectNameFilter(filters[req.filterIndex]);
  }
  // The folder comes before the name, because a bare file name is taken relative to the dialog's
  // current folder.
  if (!req.initialFolder.empty()) dlg.setDirectory(Q(req.initialFolder));
  if (!req.initialName.empty()) dlg.selectFile(Q(req.initialName));
  if (req.onSelectionChanged)
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg,
                     [&req](const QString& path) { req.onSelectionChanged(U(path)); });
  // The hosted child sits beside the list, as tall as the dialog; the model follows its size.
  QWidget* hosted = req.hostedChild ? impl_->presenter.Embed(*req.hostedChild, &dlg) : nullptr;
  // Made after dlg and so destroyed before it; Qt drops a destroyed filter object by itself.
  // Without a hosted child it is never installed.
  SizeFollower follower(req.hostedChild);
  if (hosted) {
    hosted->installEventFilter(&follower);
    // The child takes a new column at the right over all rows: in a grid of 3 columns and 4 rows
    // it goes to row 0, column 3, spanning 4 rows.
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
      grid->addWidget(hosted, 0, grid->columnCount(), grid->rowCount(), 1);
    else if (dlg.layout())
      dlg.layout()->addWidget(hosted);
  }
  // Runs on each way out, before dlg is destroyed; otherwise the dialog would delete the embedded
  // widget along with its own children.
  struct Unembed {
    Presenter& p;
    Window* w;
    ~Unembed() {
      if (w) p.Unembed(*w);
    }
  } unembed{impl_->presenter, hosted ? req.hostedChild : nullptr};
  impl_->Announce(&dlg);
  FileDialogResult r;
  if (dlg.exec() != QDialog::Accepted) return r;
  r.ok = true;
  for (const QString& p : dlg.selectedFiles()) r.paths.push_back(U(p));
  // indexOf gives -1 when no filter is set, which becomes 0. Of two filters with equal text the
  // first is reported.
  r.filterIndex = std::max<int>(0, static_cast<int>(filters.indexOf(dlg.selectedNameFilter())));
  return r;
}

int QtFace::TrackPopupMenu(const Menu& menu, Window* owner, Point screen) {
  QMenu qm(impl_->DialogParent(owner));
  std::function<void(QMenu&, const Menu&)> fill = [&](QMenu& into, const Menu& m) {
    for (const MenuItem& item : m.Items()) {
      if (item.separator) {
        into.addSeparator();
      } else if (item.popup) {
        QMenu* sub = into.addMenu(Q(item.text));
        fill(*sub, *item.popup);
        sub->setEnabled(item.enabled && !item.grayed);
      } else {
        QAction* a = into.addAction(Q(item.text));
        // The id travels in the action's data and is read back after exec. A dismissed menu gives
        // no action and returns 0.
        a->setData(item.id);
        a->setEnabled(item.enabled && !item.grayed);
        a->setCheckable(item.checked != 0);
        a->setChecked(item.checked != 0);
      }
    }
  };
  fill(qm, menu);
  // Model screen points are the owner's client points moved by the model's window origins.
  QPoint global(screen.x, screen.y);
  if (owner)
    if (QWidget* w = impl_->presenter.WidgetOf(*owner)) {
      // The point goes to the owner's client coordinates in the model and from there to Qt's real
      // screen position, so the menu follows the window wherever the desktop put it. An owner
      // without a widget leaves the point as given.
      const Point local = owner->ScreenToClient(screen);
      global = w->mapToGlobal(QPoint(local.x, local.y));
    }
  impl_->Announce(&qm);
  QAction* chosen = qm.exec(global);
  return chosen ? chosen->data().toInt() : 0;
}

std::optional<Point> QtFace::PointerPos() const {
  Application* app = Application::Current();
  if (!app) return std::nullopt;
  const QPoint global = QCursor::pos();
  // Model screen points are a top-level window's client points moved by its origin, so any top-level
  // window maps them; the one under the pointer keeps the mapping exact where it matters.
  Window* reference = nullptr;
  for (Window* top : app->TopLevels()) {
    const QWidget* w = impl_->presenter.WidgetOf(*top);
    if (w == nullptr || !w->isVisible()) continue;
    if (w->rect().contains(w->mapFromGlobal(global))) {
      reference = top;
      break;
    }
    if (reference == nullptr || top == app->MainWindow()) reference = top;
  }
  if (reference == nullptr) return std::nullopt;
  const QPoint local = impl_->presenter.WidgetOf(*reference)->mapFromGlobal(global);
  // A pointer at (30, 40) inside the client area of a window whose model origin is (100, 200)
  // gives (130, 240).
  return reference->ClientToScreen({local.x(), local.y()});
}

Image QtFace::LoadImageFile(const std::string& path) const {
  const QImage img(Q(path));
  if (img.isNull()) return Face::LoadImageFile(path);
  return FromQImage(img);
}

QWidget* QtFace::WidgetOf(const Window& w) const { return impl_->presenter.WidgetOf(w); }
Window* QtFace::WindowOf(const QWidget* widget) const { return impl_->presenter.WindowOf(widget); }
void QtFace::Flush() { impl_->presenter.Flush(); }

void QtFace::ProcessEvents(int ms) {
  // Posted work and pending updates are done before and after the events, so a test sees their
  // result on return, even with ms at 0, when the loop body still runs once.
  impl_->RunIdle();
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (t.elapsed() < ms);
  impl_->RunIdle();
}

void QtFace::WhenModalShown(std::function<void(Dialog&)> action) {
  impl_->modalActions.push_back(std::move(action));
}

void QtFace::SetDialogHook(std::function<void(QWidget&)> hook) { impl_->hook = std::move(hook); }

// --- widgets.h -------------------------------------------------------------------------------------------

QWidget* WidgetOf(const Window& w) {
  QtFace* f = QtFace::Current();
  return f ? f->WidgetOf(w) : nullptr;
}

QImage Grab(const Window& w) {
  QWidget* q = WidgetOf(w);
  if (!q) return {};
  if (!w.Parent()) q = q->window();
  return q->grab().toImage();
}

}  // namespace ui::qt
