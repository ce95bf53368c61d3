// Top-level frames with their bars: a ribbon-like command bar (categories, panels, buttons with small
// and large pictures), status bars with panes of several kinds, splitters holding views, accelerators
// and the command routing that frames own (active view first, then the frame).
//
// Command sources (command-bar buttons, status panes) get their enabled, checked, text and picture
// from update handlers run at idle (Application::Idle); a source with neither a command handler nor an
// update handler is disabled, and a disabled source sends no command, also not through an accelerator.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace ui {

class Canvas;

struct Accelerator {
  int key = 0;
  unsigned mods = kNoMods;
  int command = 0;
};

// A view: a child window shown in a frame or a splitter pane.
class View : public Window {
 public:
  View() : Window(Kind::View) { SetBackground(kWhite); }
};

// --- command bar (ribbon) ----------------------------------------------------------------------------------

struct CommandItem {
  int id = 0;
  std::string text{};
  int smallImage = -1;
  int largeImage = -1;
  std::string description{};
  bool enabled = true;
  int checked = 0;
  bool visible = true;
};

class CommandBar : public Window {
 public:
  struct Panel {
    std::string caption;
    std::deque<CommandItem> items;
  };
  struct Category {
    std::string caption;
    std::vector<Image> smallImages;  // cells of the picture strip
    std::vector<Image> largeImages;
    std::deque<Panel> panels;
  };

  CommandBar() : Window(Kind::CommandBar) {}
  // Pictures come from strips of equal cells (small and large cell widths).
  Category& AddCategory(std::string caption, const Image& smallStrip = {}, int smallCell = 16,
                        const Image& largeStrip = {}, int largeCell = 32);
  Panel& AddPanel(Category& category, std::string caption);
  CommandItem& AddButton(Panel& panel, int id, std::string text, int smallImage = -1, int largeImage = -1);
  std::deque<Category>& Categories() { return categories_; }
  // Visible elements only, unless asked otherwise.
  CommandItem* FindById(int id, bool visibleOnly = true);
  int ItemCount() const;
  // Layout: the category tab row on top, under it one large button after another, each kButtonWidth
  // wide (category 0), and the panels' caption row at the bottom.
  static constexpr int kButtonWidth = 64;
  static constexpr int kTabRowHeight = 20;
  static constexpr int kCaptionRowHeight = 14;
  static constexpr int kHeight = 96;
  std::optional<Rect> ItemRect(int id) const;
  Rect CaptionRowRect() const;
  int HitTest(Point client) const;  // command id or 0
  void SetContextMenuSuppressed(bool on) { noContextMenu_ = on; }
  void OnContextMenu(Point screen) override;
  // A left click on an enabled button sends its command; a move highlights the button under the
  // pointer (none when it is over no button).
  void OnMouse(const Message& m) override;
  bool PreTranslateMessage(const Message& m) override;
  void OnPaint(Canvas& canvas) override;
  int Highlighted() const { return highlighted_; }

  void UserClick(int id);

 private:
  std::deque<Category> categories_;  // deques: references handed out stay valid
  bool noContextMenu_ = false;
  int pressed_ = 0;
  int highlighted_ = 0;
};

// --- status bar
// ----------------------------------------------------------------------------------------------

enum class PaneKind { Text, Label, LabeledEdit, DropList, CheckBox, Button, Custom };

struct Pane {
  int id = 0;
  PaneKind kind = PaneKind::Text;
  std::string text{};   // pane text, label, button or check-box text
  std::string label{};  // the label left of an edit
  int width = 80;       // 0: as wide as its text (a labelled edit: its label, then the edit)
  bool visible = true;
  bool enabled = true;
  int checked = 0;
  std::optional<Color> textColor{};
  std::optional<Color> backColor{};
  std::vector<std::string> items{};  // drop list
  int selection = -1;
  std::vector<std::intptr_t> itemData{};  // per item, 0 where not set
  std::string editText{};
  int editWidth = 0;   // a labelled edit with width 0: the edit's own width after its label
  bool right = false;  // in the right-hand (extended) group
  std::function<void(Canvas&, const Rect&, Pane&)> draw{};  // custom-drawn panes
};

class StatusBar : public Window {
 public:
  StatusBar() : Window(Kind::StatusBar) {}
  Pane& AddPane(Pane pane);
  Pane* FindPane(int id);
  const Pane* FindPane(int id) const;
  const std::deque<Pane>& Panes() const { return panes_; }
  std::deque<Pane>& Panes() { return panes_; }
  void RemoveAll() {
    panes_.clear();
    NotifyFace(Change::Content);
  }
  // Left group from the left end in the order added, right group at the right end.
  std::optional<Rect> PaneRect(int id) const;
  // Every shown pane with its place, in pane order, each measured once.
  std::vector<std::pair<Pane*, Rect>> PaneRects();
  int PaneWidth(const Pane& pane) const;
  // Where a labelled edit's field lies (right of its label), in client coordinates.
  std::optional<Rect> EditRect(int id) const;
  static Rect EditField(const Pane& pane, const Rect& paneRect);
  // Drop-list item data (0 for an item without).
  void SetItemData(int id, int index, std::intptr_t data);
  std::intptr_t ItemData(int id, int index);
  int HitTest(Point client) const;
  void SetPaneText(int id, std::string text);
  // The text in a labelled edit's field, as the program sets it (no command).
  void SetEditText(int id, std::string text);
  void OnPaint(Canvas& canvas) override;
  // Draws one pane the standard way (subclasses that paint the bar themselves reuse it).
  void DrawPane(Canvas& canvas, Pane& pane, const Rect& r);
  void OnMouse(const Message& m) override;
  static constexpr int kHeight = 24;
  static constexpr int kDropButtonWidth = 20;
  static constexpr int kMinButtonWidth = 24;

  // A person used a pane: buttons and check boxes send their command (a check box toggles first);
  // a drop list selection changes the pane and then sends its command. Typing in an edit changes its
  // text only; committing it (Enter, leaving the field) sends its command.
  void UserClick(int id);
  void UserSelect(int id, int index);
  void UserType(int id, std::string_view text);
  void UserCommit(int id);

 private:
  std::deque<Pane> panes_;
};

// --- splitter
// --------------------------------------------------------------------------------------------------

class Splitter : public Window {
 public:
  Splitter() : Window(Kind::Splitter) {}
  void CreateStatic(int rows, int cols);
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // Puts a view in a pane; owned views are kept by the splitter.
  Window& SetPane(int row, int col, std::unique_ptr<Window> view);
  Window& SetPane(int row, int col, Window& view);
  Window* GetPane(int row, int col) const;
  void SetRowInfo(int row, int ideal, int min);
  void SetColumnInfo(int col, int ideal, int min);
  int RowHeight(int row) const;
  int ColumnWidth(int col) const;
  void RecalcLayout();
  void OnSize() override { RecalcLayout(); }
  // A person dragged the bar after row/column `index` to `pos` (client coordinate of its start).
  void UserDragRowBar(int index, int pos);
  void UserDragColumnBar(int index, int pos);
  static constexpr int kBar = 4;

 private:
  struct Info {
    int ideal = 0;
    int min = 0;
  };
  int rows_ = 1, cols_ = 1;
  std::vector<Info> rowInfo_{1}, colInfo_{1};
  std::vector<Window*> panes_;
};

// --- frame
// ---------------------------------------------------------------------------------------------------

class Frame : public Window {
 public:
  explicit Frame(std::string title = {}, Size size = {1024, 768});
  ~Frame() override;

  // Builds the frame (OnCreate) and enters it into the face.
  bool Create();
  virtual bool OnCreate() { return true; }

  // Bars are children; the frame lays them out: command bars and top bars at the top in the order
  // added, status bars at the bottom, the client (view or splitter) in between.
  template <class T>
  T& AddBar(int id, bool bottom) {
    T& bar = Add<T>(id, Rect{});
    bars_.push_back({&bar, bottom});
    RecalcLayout();
    return bar;
  }
  void SetClient(Window& client);  // a child of the frame that fills the rest
  Window* Client() const { return client_; }
  void RecalcLayout();
  void OnSize() override { RecalcLayout(); }

  void SetActiveView(Window* view) { activeView_ = WindowRef(view); }
  Window* ActiveView() const { return activeView_.Get(); }
  void SetAccelerators(std::vector<Accelerator> table) { accelerators_ = std::move(table); }
  const std::vector<Accelerator>& Accelerators() const { return accelerators_; }
  void SetMenu(Menu menu) {
    menu_ = std::move(menu);
    NotifyFace(Change::Content);
  }
  Menu* GetMenu() { return menu_ ? &*menu_ : nullptr; }

  // Runs the command's update handler: false when it disables the command.
  bool IsCommandEnabled(int id);
  // The path of menus, bar buttons and accelerators: nothing when disabled, else routed.
  bool ExecuteCommand(int id);
  // Active view first, then the frame itself.
  bool RouteCommand(int id) override;
  bool RouteUpdate(CommandUpdate& u) override;
  bool HasCommandHandler(int id) const override;
  // Accelerators are looked up after the windows below had their PreTranslateMessage.
  bool PreTranslateMessage(const Message& m) override;
  // A key down of the accelerator table: its command is sent (when enabled) and true returned.
  bool TranslateAccelerator(const Message& m);
  // Runs update handlers for every command source of the frame's bars (called at idle).
  void UpdateCommandSources();

 private:
  struct Bar {
    Window* window;
    bool bottom;
  };
  std::vector<Bar> bars_;
  Window* client_ = nullptr;
  WindowRef activeView_;
  std::vector<Accelerator> accelerators_;
  std::optional<Menu> menu_;
};

}  // namespace ui
