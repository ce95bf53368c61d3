// The presenter: one Qt widget per model window, made when the window is created and deleted when it
// is destroyed, kept in step with the model both ways. Model changes are applied with the widgets'
// signals blocked, so that nothing the model did comes back as a user action; what a person does
// reaches the model only through ui/input.h, and the widget is then set again from the model (which
// may have refused or changed the action). Internal to the Qt face.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>

#include "ui/dialog.h"
#include "ui/qt/adapter.h"
#include "ui/window.h"

class QMenuBar;

namespace ui::qt {

struct Entry {
  Window* window = nullptr;
  const Adapter* adapter = nullptr;  // the kind's adapter, or the canvas adapter
  QPointer<QWidget> widget;          // shows the window; for a top-level window, its client area
  QPointer<QWidget> outer;           // a top-level window's own window (null for children)
  QPointer<QMenuBar> menuBar;
  bool dirty = false;        // list contents wait for Flush
  bool needsLayout = false;  // a dialog whose controls the presenter may have to place
  bool autoPlaced = false;   // placed by the presenter: its description gave no coordinates
  bool shown = false;        // a top-level window shown once
  bool modal = false;
  int category = 0;  // the command bar's category on show (its adapter's state)
};

class Presenter {
 public:
  // `schedule` asks the face for a Flush soon (after the current event).
  explicit Presenter(std::function<void()> schedule);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void Created(Window& w);
  void Destroyed(Window& w);
  void Changed(Window& w, Change c);
  // Deferred contents, automatic layouts, first showing of top-level windows, the model's focus.
  void Flush();
  void ShowModal(Dialog& d);
  // A top-level window shown inside another widget (a file dialog's hosted child) instead of as a
  // window of its own; Unembed gives it back before the host goes. Embed returns the widget to place.
  QWidget* Embed(Window& w, QWidget* host);
  void Unembed(Window& w);

  Entry* Find(const Window& w) const;
  QWidget* WidgetOf(const Window& w) const;
  // The top-level Qt window a window shows in (null when it is not shown).
  QWidget* WindowWidget(const Window* w) const;
  Window* WindowOf(const QWidget* q) const;
  bool HasDirty() const;

  // Used by the widgets' handlers: the live window behind a widget, and setting a widget again from
  // the model after a user action.
  Window* Live(const WindowRef& ref, const QWidget* widget) const;
  void Resync(Window& w);
  // After a person's action: the widget set again from the model, and a flush soon.
  void AfterUserAction(Window& w) {
    Resync(w);
    schedule_();
  }
  void Schedule() { schedule_(); }

 private:
  void Build(Entry& e, QWidget* parent);
  void ApplyAll(Entry& e);
  void ApplyGeometry(Entry& e);
  void ApplyText(Entry& e);
  void ApplyState(Entry& e);
  void ApplyMenu(Entry& e);
  void Layout(Entry& e);
  void ShowTop(Entry& e);
  void SyncFocus();
  void Map(QObject* q, Window& w) { reverse_[q] = &w; }

  std::function<void()> schedule_;
  std::unordered_map<const Window*, std::unique_ptr<Entry>> entries_;
  std::unordered_map<const QObject*, Window*> reverse_;
  bool flushing_ = false;
};

// Runs a person's action on the live window behind widget (when it is a W), then sets the widget
// again from the model, which may have refused or changed the action. The widget may outlive its
// window by a turn of the loop, and the action may destroy the window.
template <typename W, typename F>
void Act(Presenter& p, const WindowRef& ref, const QWidget* widget, F&& action) {
  auto* w = dynamic_cast<W*>(p.Live(ref, widget));
  if (!w) return;
  const WindowRef keep(w);
  action(*w);
  if (Window* again = keep.Get()) p.AfterUserAction(*again);
}

}  // namespace ui::qt
