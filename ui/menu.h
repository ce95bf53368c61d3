// Menus and context menus: items with texts, enabled, grayed and checked state, separators and
// popups, kept in a registry by resource id so that a window loads "menu 318" and fills in its texts.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Window;

struct MenuItem {
  int id = 0;  // 0 for separators and popups
  std::string text;
  bool enabled = true;
  bool grayed = false;  // drawn grey; a grayed item is also not selectable
  int checked = 0;
  bool separator = false;
  std::shared_ptr<class Menu> popup;  // a copy of a menu copies its popups
};

class Menu {
 public:
  Menu() = default;
  Menu(const Menu& other);
  Menu& operator=(const Menu& other);
  Menu(Menu&&) = default;
  Menu& operator=(Menu&&) = default;

  Menu& AddItem(int id, std::string text);
  Menu& AddSeparator();
  Menu& AddPopup(std::string text, Menu popup);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  const std::vector<MenuItem>& Items() const { return items_; }
  MenuItem* ItemAt(int position);
  // Searches popups too.
  MenuItem* FindItem(int id);
  const MenuItem* FindItem(int id) const;
  Menu* SubMenu(int position);
  bool SetText(int id, std::string text);
  bool Enable(int id, bool enabled, bool grayed);  // false when the id is not in the menu
  bool Check(int id, int state);
  bool Remove(int id);

  // Shows the menu as a popup at a screen point for `owner`. Returns the chosen command id (0 when
  // dismissed or when the item cannot be chosen). Unless returnCommand is set, the chosen command is
  // also routed to the owner. Update handlers of the owner's chain run first when the owner is a frame.
  int TrackPopup(Window& owner, Point screen, bool returnCommand = false);

 private:
  std::vector<MenuItem> items_;
};

class MenuRegistry {
 public:
  void Register(int resourceId, Menu menu) { menus_[resourceId] = std::move(menu); }
  // A fresh copy, so that changing item texts for one popup does not change the template.
  std::optional<Menu> Load(int resourceId) const;

 private:
  std::map<int, Menu> menus_;
};

}  // namespace ui
