// The seam between the window model and what shows it. The model tells its face about windows that
// appear, change and go, and asks it to run modal loops and the services (message boxes, file
// dialogs, popup menus). The face feeds user actions back through ui/input.h, never by changing model
// state itself, so the notification rules stay the model's.
//
// Two faces: the headless one (ui/headless.h), used by every test, and a toolkit presenter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.h"
#include "ui/types.h"
#include "ui/window.h"

namespace ui {

class Dialog;
class Menu;

struct MessageBoxRequest {
  std::string text;
  std::optional<std::string> caption;  // none: the box has no caption text
  unsigned style = MB_OK;
  Window* owner = nullptr;
};

struct FileFilter {
  std::string description;            // "Print files (*.prn)"
  std::vector<std::string> patterns;  // "*.prn", "*.prt"
};

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::vector<FileFilter> filters;
  int filterIndex = 0;  // selected filter, 0-based
  std::string initialFolder;
  std::string initialName;
  std::string defaultExtension;  // without the dot; added to a saved name that has none
  bool multiSelect = false;
  bool overwritePrompt = false;
  bool mustExist = false;  // open: every chosen file must exist
  Window* owner = nullptr;
  // Called with the current path whenever the selection in the dialog changes (preview panes).
  std::function<void(const std::string&)> onSelectionChanged;
  // A window shown inside the dialog, such as a preview pane the caller paints: the model creates it
  // (top-level, at its own size) before the face shows the dialog and destroys it afterwards; the face
  // places it beside the file list and keeps its size in step. The selection handler may run modal
  // dialogs of its own.
  Dialog* hostedChild = nullptr;
};

struct FileDialogResult {
  bool ok = false;
  std::vector<std::string> paths;
  int filterIndex = 0;
};

class Face {
 public:
  virtual ~Face() = default;

  virtual void WindowCreated(Window&) {}
  virtual void WindowDestroyed(Window&) {}
  virtual void WindowChanged(Window&, Change) {}
  virtual void CursorChanged(Cursor) {}

  // Runs until dialog.ModalEnded(); posted work and timers keep running meanwhile.
  virtual void RunModal(Dialog& dialog) = 0;
  virtual void ModalEnded(Dialog&) {}
  // Main loop until Application::Quit.
  virtual int Run() = 0;
  virtual void Quit(int) {}
  // Work was posted (any thread, under the application's life lock): a face that sleeps in its own
  // loop schedules a call of Application::RunPosted on the UI thread. It must not post itself.
  virtual void Wake() {}
  // The set of timers changed; a face that schedules them itself asks NextTimerDue again.
  virtual void TimersChanged() {}
  // Milliseconds of the clock timers run on.
  virtual std::uint64_t Now() const = 0;

  virtual int ShowMessageBox(const MessageBoxRequest&) = 0;
  // Returns what the person chose, before the model's rules (default extension, overwrite prompt).
  virtual FileDialogResult ShowFileDialog(const FileDialogRequest&) = 0;
  // Returns the chosen command id, or 0 when the menu was dismissed.
  virtual int TrackPopupMenu(const Menu& menu, Window* owner, Point screen) = 0;

  // Where the pointer is now, in model screen coordinates; nullopt: the face does not know, and the
  // model answers with the last pointer position it saw (ui::Application::CursorPos).
  virtual std::optional<Point> PointerPos() const { return std::nullopt; }
  // A picture file decoded into an image (null when it cannot be read). Every face reads BMP files
  // (ui/image_file.h); a toolkit face may decode more formats.
  virtual Image LoadImageFile(const std::string& path) const;
};

}  // namespace ui
