// The adapter table and the helpers the adapters and the presenter share.
#include "ui/qt/adapter.h"

#include <QApplication>

#include "ui/input.h"
#include "ui/qt/adapters/adapters.h"
#include "ui/qt/convert.h"
#include "ui/qt/presenter.h"

namespace ui::qt {

const Adapter& AdapterFor(Kind k) {
  switch (k) {
    case Kind::Static:
      return LabelAdapter();
    case Kind::GroupBox:
      return GroupAdapter();
    case Kind::Button:
      return PushButtonAdapter();
    case Kind::CheckBox:
      return CheckBoxAdapter();
    case Kind::RadioButton:
      return RadioButtonAdapter();
    case Kind::Edit:
      return EditAdapter();
    case Kind::ComboBox:
      return ComboAdapter();
    case Kind::ListBox:
      return ListBoxAdapter();
    case Kind::ListView:
      return ReportListAdapter();
    case Kind::Tab:
      return TabAdapter();
    case Kind::Slider:
      return SliderAdapter();
    case Kind::Spin:
      return SpinAdapter();
    case Kind::Progress:
      return ProgressAdapter();
    case Kind::CommandBar:
      return CommandBarAdapter();
    case Kind::StatusBar:
      return StatusBarAdapter();
    default:
      return CanvasAdapter();
  }
}

void Adapter::ApplyText(Entry& e) const { e.widget->update(); }

namespace {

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

bool IsDialogKey(int vk) { return vk == VK_RETURN || vk == VK_ESCAPE; }

}  // namespace

void Hook(QObject* target, std::function<bool(QEvent*)> fn) { new EventHook(target, std::move(fn)); }

bool PersonFocused(Qt::FocusReason r) {
  return r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
         r == Qt::ShortcutFocusReason;
}

bool IsNavigationKey(int vk) {
  return vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT;
}

// Qt hands a key the focused widget ignored to its parents.
bool PassedOnByChild(const Presenter& p, const QWidget* w) {
  const QWidget* f = QApplication::focusWidget();
  return f && f != w && w->isAncestorOf(f) && p.WindowOf(f) != nullptr;
}

bool SendKey(Window& w, const QKeyEvent& ke, bool down) {
  const auto vk = VirtualKey(ke);
  // A held key repeats as release and press pairs here: the model gets one key up, at the release,
  // and the repeated presses marked as such, or every repeat would end and start again what the key
  // does while held.
  if (!vk || (!down && ke.isAutoRepeat()) || !w.AcceptsInput()) return false;
  Message m;
  m.type = down ? MessageType::KeyDown : MessageType::KeyUp;
  m.key = *vk;
  m.mods = Modifiers(ke.modifiers());
  m.repeat = down && ke.isAutoRepeat();
  m.target = &w;
  return input::Dispatch(m);
}

bool ForwardKey(Window& w, QKeyEvent& ke, bool down, Keys policy) {
  const auto vk = VirtualKey(ke);
  if (!vk) return false;
  bool forward = true, eat = IsDialogKey(*vk);
  bool ctrlInField = false;
  if (policy == Keys::Field) {
    auto* e = dynamic_cast<Edit*>(&w);
    const bool multi = e && e->IsMultiLine();
    // Ctrl keys and every key up reach the windows above too (the frame's keys work from a field).
    ctrlInField = down && (ke.modifiers() & Qt::ControlModifier);
    forward = !down || ctrlInField || IsDialogKey(*vk) || (*vk >= VK_F1 && *vk < VK_F1 + 24) ||
              *vk == VK_PRIOR || *vk == VK_NEXT || (!multi && (*vk == VK_UP || *vk == VK_DOWN));
    if (*vk == VK_RETURN && e && e->WantsReturn()) eat = false;
  } else if (policy == Keys::Navigation) {
    eat = eat || IsNavigationKey(*vk);
  }
  // A Ctrl key a window above took (an accelerator) is not the field's as well.
  if (forward && SendKey(w, ke, down) && ctrlInField) eat = true;
  return eat;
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

QIcon ToIcon(const Image& img) { return img.IsNull() ? QIcon() : QIcon(QPixmap::fromImage(ToQImage(img))); }

}  // namespace ui::qt
