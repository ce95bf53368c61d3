// Menus, popups and the menu registry.
#include "ui/menu.h"

#include "ui/application.h"
#include "ui/frame.h"

namespace ui {

// Builds menus as trees of items, finds and changes items by command id, and shows a menu as a
// popup. Copying a menu copies its submenus too, and TrackPopup relies on this: it adjusts a copy
// to the frame's current state, lets the face show it, then returns or routes the chosen command.
Menu::Menu(const Menu& other) { *this = other; }

Menu& Menu::operator=(const Menu& other) {
  if (this == &other) return *this;
  items_ = other.items_;
  // Copying the items shares their popup pointers, so each is replaced by a copy of its own, down
  // through all levels. Otherwise a change in one menu would show in the other.
  for (MenuItem& i : items_)
    if (i.popup) i.popup = std::make_shared<Menu>(*i.popup);
  return *this;
}

Menu& Menu::AddItem(int id, std::string text) {
  MenuItem i;
  i.id = id;
  i.text = std::move(text);
  items_.push_back(std::move(i));
  return *this;
}

Menu& Menu::AddSeparator() {
  MenuItem i;
  i.separator = true;
  items_.push_back(std::move(i));
  return *this;
}

Menu& Menu::AddPopup(std::string text, Menu popup) {
  MenuItem i;
  i.text = std::move(text);
  i.popup = std::make_shared<Menu>(std::move(popup));
  items_.push_back(std::move(i));
  return *this;
}

MenuItem* Menu::ItemAt(int position) {
  return position >= 0 && position < ItemCount() ? &items_[position] : nullptr;
}

// Searches depth first and the first match wins. Separators and popup entries never match,
// whatever their id.
MenuItem* Menu::FindItem(int id) {
  for (MenuItem& i : items_) {
    if (!i.separator && !i.popup && i.id == id) return &i;
    if (i.popup)
      if (MenuItem* d = i.popup->FindItem(id)) return d;
  }
  return nullptr;
}

const MenuItem* Menu::FindItem(int id) const { return const_cast<Menu*>(this)->FindItem(id); }

Menu* Menu::SubMenu(int position) {
  MenuItem* i = ItemAt(position);
  return i ? i->popup.get() : nullptr;
}

bool Menu::SetText(int id, std::string text) {
  MenuItem* i = FindItem(id);
  if (!i) return false;
  i->text = std::move(text);
  return true;
}

bool Menu::Enable(int id, bool enabled, bool grayed) {
  MenuItem* i = FindItem(id);
  if (!i) return false;
  i->enabled = enabled;
  i->grayed = grayed;
  return true;
}

bool Menu::Check(int id, int state) {
  MenuItem* i = FindItem(id);
  if (!i) return false;
  i->checked = state;
  return true;
}

// Looks at this level only, unlike FindItem; an id inside a submenu gives false.
bool Menu::Remove(int id) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (!it->separator && !it->popup && it->id == id) {
      items_.erase(it);
      return true;
    }
  return false;
}

// Returns 0 when nothing usable was chosen. With returnCommand the caller runs the command itself.
int Menu::TrackPopup(Window& owner, Point screen, bool returnCommand) {
  Application* app = Application::Current();
  if (!app) return 0;
  Menu shown = *this;
  // Menus owned by a frame show what the frame's update handlers say, as menus of a frame do.
  if (auto* frame = dynamic_cast<Frame*>(&owner)) {
    std::vector<Menu*> todo{&shown};
    while (!todo.empty()) {
      Menu* m = todo.back();
      todo.pop_back();
      for (MenuItem& i : m->items_) {
        if (i.popup) {
          todo.push_back(i.popup.get());
          continue;
        }
        if (i.separator) continue;
        CommandUpdate u;
        u.id = i.id;
        if (frame->RouteUpdate(u)) {
          // Values the handler left unset keep what the menu had.
          if (u.enabled) i.enabled = *u.enabled, i.grayed = !*u.enabled;
          if (u.checked) i.checked = *u.checked;
          if (u.text) i.text = *u.text;
        } else if (!frame->HasCommandHandler(i.id)) {
          i.enabled = false;
          i.grayed = true;
        }
      }
    }
  }
  // The owner may be destroyed while the menu is open.
  WindowRef ref(&owner);
  const int chosen = app->GetFace().TrackPopupMenu(shown, &owner, screen);
  // Looked up in the copy, so the state just set by the update handlers decides.
  const MenuItem* item = chosen ? shown.FindItem(chosen) : nullptr;
  if (!item || !item->enabled || item->grayed) return 0;
  if (!returnCommand && ref.Get()) {
    // A frame routes the command itself. For other owners the window, its parent and the main
    // window are tried in turn until one takes it.
    if (auto* frame = dynamic_cast<Frame*>(&owner))
      frame->RouteCommand(chosen);
    else
      owner.RouteCommand(chosen) || (owner.Parent() && owner.Parent()->RouteCommand(chosen)) ||
          (app->MainWindow() && app->MainWindow()->RouteCommand(chosen));
  }
  return chosen;
}

// The caller gets its own copy, so changing it leaves the registry as it was.
std::optional<Menu> MenuRegistry::Load(int resourceId) const {
  auto it = menus_.find(resourceId);
  if (it == menus_.end()) return std::nullopt;
  return it->second;
}

}  // namespace ui
