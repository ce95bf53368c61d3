// What a person does, as every face reports it to the model: clicks, typing, selections, keys, mouse
// events and the close box. Each action first checks that the window takes input (shown, enabled,
// not behind a modal dialog) and returns false when it does not; then it runs the same path in every
// face: PreTranslateMessage from the window up to its top-level window, the dialog keys and frame
// accelerators, then the control's own handling and its notifications.
#pragma once

#include <string_view>

#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/list_view.h"
#include "ui/window.h"

namespace ui::input {

bool Click(Window& w);  // buttons, check and radio boxes, notifying statics
bool DoubleClick(Window& w);
bool Focus(Window& w);
// Typing into an edit or a drop-down's edit, at the caret (a person's keystrokes, one by one).
bool Type(Window& w, std::string_view text);
// The whole text changed at once by the person (what a toolkit's edit widget reports).
bool EditText(Window& w, std::string_view text);
// Select-all, then typing: what a person does to replace a field's value. An empty text clears it.
bool Retype(Edit& e, std::string_view text);
bool Select(ComboBox& c, int index);
bool Select(ListBox& l, int index, unsigned mods = kNoMods);
bool Select(TabControl& t, int index);
// An item double-clicked by index (a toolkit list reports items, not points): selects, then notifies.
bool DoubleClick(ListBox& l, int index);
// The drop-down list of a combo box opened or closed by the person.
bool DropDown(ComboBox& c, bool open);
// A splitter bar dragged: the bar after row (or column) `index` to `pos`.
bool DragBar(Splitter& s, bool rowBar, int index, int pos);
bool Scroll(Slider& s, int code, int thumbPos = 0);
bool Step(Spin& s, int steps);
bool ClickRow(ListView& l, int row, int column = 0, unsigned mods = kNoMods);
bool DoubleClickRow(ListView& l, int row, int column = 0);
bool RightClickRow(ListView& l, int row, int column = 0);
bool ClickColumn(ListView& l, int column);
bool ResizeColumn(ListView& l, int column, int width);
bool ClickCommand(CommandBar& bar, int id);
bool ClickPane(StatusBar& bar, int id);
bool SelectPaneItem(StatusBar& bar, int id, int index);
// Typing in a labelled edit changes its text only; its command goes when the edit is committed
// (Enter, or the person leaves the field).
bool TypePane(StatusBar& bar, int id, std::string_view text);
bool CommitPane(StatusBar& bar, int id);

// Keys go to `target` (usually the focused window). A held key sends repeated key downs marked
// `repeat` and one key up.
bool KeyDown(Window& target, int key, unsigned mods = kNoMods, bool repeat = false);
bool KeyUp(Window& target, int key, unsigned mods = kNoMods);
bool Key(Window& target, int key, unsigned mods = kNoMods);  // down, then up
// Mouse events in client coordinates of `target`; a right button release also asks for the context
// menu, and a move sets the cursor from the window's OnSetCursor.
bool Mouse(Window& target, MessageType type, MouseButton button, Point client, unsigned mods = kNoMods);
// The deepest shown child of `root` under a point in root's client coordinates.
Window& WindowAt(Window& root, Point client);
// A full left click at a point of `root`: down and up on the window under it.
bool ClickAt(Window& root, Point client, unsigned mods = kNoMods);
// The close box of a top-level window.
bool Close(Window& topLevel);
// A menu or accelerator command to a frame (nothing when its update handler disables it).
bool Command(Frame& frame, int id);

// Routes a key or mouse message as it arrives from the user (also used for posted messages). Mouse
// messages of a static that does not notify go to its parent, as such statics are transparent.
// True when a PreTranslateMessage took the message (a face then keeps it from its own widget).
bool Dispatch(const Message& m);

}  // namespace ui::input
