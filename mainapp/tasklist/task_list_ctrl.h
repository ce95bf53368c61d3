// CTaskListCtrl: the report list of the task list view, used twice (print list 382, history list 383).
// It knows the task array behind its rows and the objects its input handling reaches: the views, the
// print-drive object, the language file and the view's selection hold-off word. Selecting a row shows
// its task in the three views, the right button opens the task menu 318 (its items enabled by list,
// printer status and task state), a double click sends history entries back, Delete deletes, and Page
// Up and Page Down go to the main window. Its rows hold no colours or fonts of their own; the
// background is the views' light grey.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/print_task_info.h"
#include "ui/list_view.h"
#include "ui/menu.h"

class CCorvanePoc;
class CIniFile;
class CMainSetForm;
class CTaskImageForm;
class CTaskStatusForm;
struct __POC_PRINT_PARAM;

// The view's task arrays own their records; a row shows the record at its own index.
using CTaskArray = std::vector<std::unique_ptr<__PRINT_TASK_INFO>>;

class CTaskListCtrl : public ui::ListView {
 public:
  // List kinds (SetListInfo): 1 until the view first sets one.
  enum { LIST_KIND_PRINT = 0, LIST_KIND_UNSET = 1, LIST_KIND_HISTORY = 2 };
  static constexpr ui::Color kBackground{245, 245, 245};

  CTaskListCtrl();

  void SetTaskArray(CTaskArray* pTasks, int* pSelectHoldOff);
  void SetLanguageFile(CIniFile* pLanguage) { m_pLanguage = pLanguage; }
  void SetDriveObjects(__POC_PRINT_PARAM* pPrintParam, CCorvanePoc* pPoc);
  void SetViews(CTaskImageForm* pImage, CTaskStatusForm* pStatus, CMainSetForm* pSet);
  void SetListInfo(int nListKind, int nShownList);
  // Only the caption of an existing column changes (ui::ListView::SetColumnCaption).

  // Commands of the task menu 318, in its order.
  enum {
    ID_ADD_PRINT_LIST = 32782,
    ID_PRINT_TASK = 32783,
    ID_PAUSE_PRINT = 32788,
    ID_STOP_PRINT = 32785,
    ID_DELETE_TASK = 32787,
    ID_PREVIEW_TASK = 32851,
    ID_RAVELIN = 32873,
  };
  static constexpr int kTaskMenu = 318;
  static constexpr int kSelectHoldOffTicks = 20;
  // The menu as it would open now, its texts and enabling set; nullopt when no row is selected.
  std::optional<ui::Menu> PrepareContextMenu();

  void OnContextMenu(ui::Point screen) override;
  bool OnKeyDown(const ui::Message& m) override;
  bool PreTranslateMessage(const ui::Message& m) override;
  ui::Color CellTextColor(int row, int column) const override;
  ui::Color CellBackColor(int row, int column) const override;

  // State, for the view and tests.
  int ListKind() const { return m_nListKind; }
  int ShownList() const { return m_nShownList; }
  CTaskArray* TaskArray() const { return m_pTasks; }
  int* SelectHoldOff() const { return m_pSelectHoldOff; }
  CIniFile* LanguageFile() const { return m_pLanguage; }
  __POC_PRINT_PARAM* PrintParam() const { return m_pPrintParam; }
  CCorvanePoc* Poc() const { return m_pPoc; }
  CTaskImageForm* ImageView() const { return m_pImageView; }
  CTaskStatusForm* StatusView() const { return m_pStatusView; }
  CMainSetForm* SetView() const { return m_pSetView; }

 private:
  bool OnItemChanged(ui::Notification& n);
  bool OnClick(ui::Notification& n);
  bool OnDoubleClick(ui::Notification& n);
  void ShowSingleSelection();

  CTaskArray* m_pTasks = nullptr;
  int* m_pSelectHoldOff = nullptr;
  CIniFile* m_pLanguage = nullptr;
  __POC_PRINT_PARAM* m_pPrintParam = nullptr;
  CCorvanePoc* m_pPoc = nullptr;
  CTaskImageForm* m_pImageView = nullptr;
  CTaskStatusForm* m_pStatusView = nullptr;
  CMainSetForm* m_pSetView = nullptr;
  int m_nListKind = LIST_KIND_UNSET;
  int m_nShownList = 1;
};
