// Dialogs, modal and modeless, and property sheets with their pages.
//
// A dialog declares its controls in CreateControls (by id, with Add<T> or a ControlSpec table), binds
// handlers there or in OnInitDialog, and is shown with DoModal (a result code) or Create (modeless,
// as a child without frame inside another window, or as its own top-level window). Enter presses the
// default button, Esc and the close box press Cancel; OnOK and OnCancel are overridable, and an OnOK
// that does not call the base keeps the dialog open.
#pragma once

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/window.h"

namespace ui {

class Dialog : public Window {
 public:
  explicit Dialog(std::string caption = {}, Size size = {400, 300}, Kind kind = Kind::Dialog);
  ~Dialog() override;

  // Modal: builds the controls, runs OnInitDialog, runs the face's modal loop until EndDialog, then
  // destroys the window (the C++ object and its member controls stay). -1 when there is no UI.
  int DoModal(Window* owner = nullptr);
  // Modeless: as a child of `parent` (no frame) when given, else as a top-level window.
  bool Create(Window* parent, const Rect& rect = {});
  // Modal: ends the loop with `result`. Modeless: hides and destroys the window.
  void EndDialog(int result);
  bool IsModal() const { return modal_; }
  bool ModalEnded() const { return ended_; }
  int ModalResult() const { return result_; }
  Window* Owner() const { return owner_; }
  std::string Caption() const { return Text(); }

  virtual void CreateControls() {}
  // True: the layer focuses the first control that takes input.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK();
  virtual void OnCancel();

  // Helpers on controls by id (no-ops for an unknown id).
  std::string GetItemText(int id) const;
  void SetItemText(int id, std::string text);
  int GetItemInt(int id, bool* ok = nullptr) const;  // decimal, locale-free
  void SetItemInt(int id, int value);
  void EnableItem(int id, bool on);
  void ShowItem(int id, bool on);
  // Ticks `check` and clears the other radio buttons with ids first..last (no notifications).
  void CheckRadioButton(int first, int last, int check);
  int GetCheckedRadioButton(int first, int last) const;  // 0 when none
  Button* DefaultButton() const;

  bool PreTranslateMessage(const Message& m) override;
  bool RouteCommand(int id) override;
  void OnClose() override;

 protected:
  void Build();  // CreateControls, enter the face, OnInitDialog

 private:
  Window* owner_ = nullptr;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = 0;
};

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  explicit PropertyPage(std::string caption = {}, Size size = {380, 260});

  PropertySheet* Sheet() const { return sheet_; }
  // Marks the page changed; the sheet's Apply button is enabled while any page is.
  void SetModified(bool on = true);
  bool IsModified() const { return modified_; }
  bool WasActivated() const { return activated_; }

  virtual bool OnSetActive() { return true; }   // false keeps the page from showing
  virtual bool OnKillActive() { return true; }  // false keeps the page shown (validation)
  // Apply: the default calls OnOK and clears the modified flag. False keeps the sheet as it is.
  virtual bool OnApply();
  virtual void OnReset() {}  // the sheet was cancelled
  void OnOK() override {}
  void OnCancel() override {}

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
  bool activated_ = false;
};

inline constexpr int kSheetTabId = 12320;

class PropertySheet : public Dialog {
 public:
  explicit PropertySheet(std::string caption = {}, Size size = {420, 340});

  // Pages stay the caller's (members of the sheet class, as usual); they are created on first showing.
  void AddPage(PropertyPage& page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetActiveIndex() const { return active_; }
  PropertyPage* GetActivePage() const { return GetPage(active_); }
  // Leaves the current page (its OnKillActive may refuse) and shows the other one.
  bool SetActivePage(int index);
  void SetStartPage(int index) { start_ = index; }
  void SetTitle(std::string t) { SetText(std::move(t)); }
  void UpdateApplyButton();
  void SetHasHelp(bool on) { help_ = on; }

  // Default handlers of the sheet's buttons; bound command handlers for IDOK, IDCANCEL or
  // ID_APPLY_NOW run instead of them and may call them.
  virtual bool OnApplyNow();  // true when every page applied
  void OnOK() override;
  void OnCancel() override;

  void CreateControls() override;
  bool OnInitDialog() override;
  bool RouteCommand(int id) override;
  TabControl* Tabs() const { return Get<TabControl>(kSheetTabId); }

 private:
  bool ShowPage(int index);
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  int start_ = 0;
  bool help_ = false;
};

}  // namespace ui
