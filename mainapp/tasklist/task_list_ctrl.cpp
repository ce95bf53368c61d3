// CTaskListCtrl (see task_list_ctrl.h).
#include "mainapp/tasklist/task_list_ctrl.h"

#include <iterator>

#include "common/ini_file.h"
#include "drive/corvane_poc.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/views/main_views.h"
#include "ui/application.h"

namespace {

// One menu command: its id, its key in the language file and the text used when no language file
// is set.
struct MenuText {
  int id;
  const char* key;
  const char* text;
};
constexpr const char* kMenuSection = "PRINT_MENU_CONTROL";
// The table serves twice: it supplies the captions of a loaded menu, and it builds the whole menu,
// in this order, when no resource is registered.
constexpr MenuText kMenuTexts[] = {
    {CTaskListCtrl::ID_ADD_PRINT_LIST, "strAddPrintList", "添加到打印列表"},
    {CTaskListCtrl::ID_PRINT_TASK, "strPrintTask", "打印任务(Ctrl+P)"},
    {CTaskListCtrl::ID_PAUSE_PRINT, "strPausePrint", "暂停打印(Ctrl+Pause)"},
    {CTaskListCtrl::ID_STOP_PRINT, "strStopPrint", "停止打印(Ctrl+Delete)"},
    {CTaskListCtrl::ID_DELETE_TASK, "strDeleteTask", "删除任务(Delete)"},
    {CTaskListCtrl::ID_PREVIEW_TASK, "strPreviewTask", "重新预览"},
    {CTaskListCtrl::ID_RAVELIN, "strRavelin", "墨量统计. . ."},
};
// Shares its id with the pause entry, so the same command pauses and continues and only the
// caption differs.
constexpr MenuText kContinueText = {CTaskListCtrl::ID_PAUSE_PRINT, "strContinuePrint",
                                    "继续打印(Ctrl+Pause)"};

enum Item { kOn, kGrey, kOff };  // enabled; greyed and disabled; disabled only

void Set(ui::Menu& menu, int id, Item how) { menu.Enable(id, how == kOn, how == kGrey); }

}  // namespace

CTaskListCtrl::CTaskListCtrl() {
  SetName("CTaskListCtrl");
  SetBackground(kBackground);
  BindReflect(ui::Notify::ItemChanged, [this](ui::Notification& n) { return OnItemChanged(n); });
  BindReflect(ui::Notify::ItemClick, [this](ui::Notification& n) { return OnClick(n); });
  BindReflect(ui::Notify::ItemDoubleClick, [this](ui::Notification& n) { return OnDoubleClick(n); });
}

// Both pointers are borrowed and may be null. The array and the hold-off word must outlive the
// list, which reads the first and writes the second on each single selection.
void CTaskListCtrl::SetTaskArray(CTaskArray* pTasks, int* pSelectHoldOff) {
  m_pTasks = pTasks;
  m_pSelectHoldOff = pSelectHoldOff;
}

void CTaskListCtrl::SetDriveObjects(__POC_PRINT_PARAM* pPrintParam, CCorvanePoc* pPoc) {
  m_pPrintParam = pPrintParam;
  m_pPoc = pPoc;
}

void CTaskListCtrl::SetViews(CTaskImageForm* pImage, CTaskStatusForm* pStatus, CMainSetForm* pSet) {
  m_pImageView = pImage;
  m_pStatusView = pStatus;
  m_pSetView = pSet;
}

void CTaskListCtrl::SetListInfo(int nListKind, int nShownList) {
  m_nListKind = nListKind;
  m_nShownList = nShownList;
}

// ----- Context menu

std::optional<ui::Menu> CTaskListCtrl::PrepareContextMenu() {
  std::optional<ui::Menu> loaded;
  if (ui::Application* app = ui::Application::Current()) loaded = app->Menus().Load(kTaskMenu);
  if (!loaded) {
    // Without the registered resource the menu is built from its own table.
    loaded.emplace();
    for (const MenuText& t : kMenuTexts) loaded->AddItem(t.id, t.text);
  }
  // A menu resource may wrap its commands in a first submenu, while the one built from the table
  // is flat; from here on both are handled alike.
  ui::Menu menu = loaded->ItemCount() > 0 && loaded->SubMenu(0) != nullptr ? *loaded->SubMenu(0) : *loaded;
  auto text = [this](const MenuText& t) {
    return m_pLanguage != nullptr ? m_pLanguage->GetString(kMenuSection, t.key, t.text) : std::string(t.text);
  };
  for (const MenuText& t : kMenuTexts) menu.SetText(t.id, text(t));

  // Starting point for the loop below, which enables what the rows allow. The re-preview entry is
  // not touched here or later, so it keeps the state it was loaded with.
  for (int id : {ID_PRINT_TASK, ID_PAUSE_PRINT, ID_STOP_PRINT, ID_DELETE_TASK, ID_RAVELIN})
    Set(menu, id, kGrey);
  Set(menu, ID_ADD_PRINT_LIST, kOff);
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return std::nullopt;

  // Without a drive object the status counts as 0 and falls into the last branch, where printing
  // commands are greyed but deleting is possible.
  const std::uint32_t status = m_pPoc != nullptr ? m_pPoc->POCGetPrinterStatus() : 0;
  const int tasks = m_pTasks != nullptr ? static_cast<int>(m_pTasks->size()) : 0;
  // The first selected row decides: the rows are gone through from the last.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // A row without a record leaves the menu as the rows handled before it have set it.
    if (*it >= tasks || !(*m_pTasks)[*it]) continue;
    const __TASK_STATE state = (*m_pTasks)[*it]->nTaskState;
    if (m_nListKind == LIST_KIND_UNSET) {
      Set(menu, ID_ADD_PRINT_LIST, kOn);
    } else if (m_nListKind == LIST_KIND_HISTORY) {
      Set(menu, ID_ADD_PRINT_LIST, kOn);
      Set(menu, ID_DELETE_TASK, kOn);
    } else if (status == 1 || status == 2 || status == 3) {
      // Sets all five entries and not just the differences, because a row handled earlier in the
      // loop may have enabled others. With rows 1 (printing) and 4 (ready), row 4 enables deleting
      // and row 1 then greys it again.
      auto busy = [&] {
        Set(menu, ID_PRINT_TASK, kGrey);
        Set(menu, ID_PAUSE_PRINT, kOn);
        Set(menu, ID_STOP_PRINT, kOn);
        Set(menu, ID_DELETE_TASK, kGrey);
        Set(menu, ID_RAVELIN, kGrey);
      };
      if (state == TASK_PRINTING || state == TASK_DONE || state == TASK_CANCELLED || state == TASK_REPEAT ||
          state == TASK_CYCLE)
        busy();
      if (state == TASK_PAUSED) {
        menu.SetText(ID_PAUSE_PRINT, text(kContinueText));
        busy();
      }
      // A task still waiting for its data matches none of the three tests; selected alone, it
      // leaves these commands greyed.
      if (state == TASK_READY || state == TASK_WAITING || state == TASK_ERROR) {
        Set(menu, ID_PRINT_TASK, kOn);
        Set(menu, ID_PAUSE_PRINT, kGrey);
        Set(menu, ID_STOP_PRINT, kGrey);
        Set(menu, ID_DELETE_TASK, kOn);
        Set(menu, ID_RAVELIN, kOn);
      }
    } else if (status == 19 || status == 20 || status == 21) {
      for (int id : {ID_PRINT_TASK, ID_PAUSE_PRINT, ID_STOP_PRINT, ID_DELETE_TASK, ID_RAVELIN})
        Set(menu, id, kGrey);
    } else {
      for (int id : {ID_PRINT_TASK, ID_PAUSE_PRINT, ID_STOP_PRINT, ID_ADD_PRINT_LIST}) Set(menu, id, kGrey);
      Set(menu, ID_DELETE_TASK, kOn);
      Set(menu, ID_RAVELIN, kOn);
    }
  }
  return menu;
}

void CTaskListCtrl::OnContextMenu(ui::Point screen) {
  std::optional<ui::Menu> menu = PrepareContextMenu();
  if (!menu) return;
  // The command goes to the main window, which carries it out on the task list.
  const int chosen = menu->TrackPopup(*this, screen, true);
  // Zero means the menu was closed without a choice.
  if (chosen == 0) return;
  if (ui::Application* app = ui::Application::Current(); app != nullptr && app->MainWindow() != nullptr)
    app->MainWindow()->RouteCommand(chosen);
}

// ----- Selection, clicks and keys

void CTaskListCtrl::ShowSingleSelection() {
  // With none or several rows selected the views keep what they show.
  if (GetSelectedCount() != 1) return;
  // The scheduler takes one off per tick and leaves the views alone until it reaches 0: 20 ticks
  // of 500 ms are about 10 seconds for the operator to look at the picked row.
  if (m_pSelectHoldOff != nullptr) *m_pSelectHoldOff = kSelectHoldOffTicks;
  const int row = GetNextSelected(-1);
  if (m_pTasks == nullptr || row < 0 || row >= static_cast<int>(m_pTasks->size()) || !(*m_pTasks)[row])
    return;
  __PRINT_TASK_INFO* task = (*m_pTasks)[row].get();
  if (m_pImageView != nullptr) m_pImageView->SetTask(task, 1);
  if (m_pSetView != nullptr) m_pSetView->SelectTask(task, row, m_nShownList);
  if (m_pStatusView != nullptr) m_pStatusView->SetTask(task);
}

bool CTaskListCtrl::OnItemChanged(ui::Notification&) {
  ShowSingleSelection();
  return true;
}

// A click on the row that is already selected changes nothing in the selection, so the views are
// refreshed here too, and the hold-off starts again.
bool CTaskListCtrl::OnClick(ui::Notification&) {
  ShowSingleSelection();
  if (m_pSetView != nullptr) m_pSetView->OnTaskClicked(0, 0);
  return true;
}

bool CTaskListCtrl::OnDoubleClick(ui::Notification&) {
  // The view acts only while its history tab is shown.
  Window* tabs = Parent();
  // The list sits in the tab control and that in the view. With any other nesting the cast gives
  // null and the double click does nothing.
  if (auto* view = tabs != nullptr ? dynamic_cast<CPrintTaskListForm*>(tabs->Parent()) : nullptr)
    view->AddSelectedToPrintList();
  return true;
}

bool CTaskListCtrl::OnKeyDown(const ui::Message& m) {
  if (m.key == ui::VK_DELETE) {
    Window* tabs = Parent();
    if (auto* view = tabs != nullptr ? dynamic_cast<CPrintTaskListForm*>(tabs->Parent()) : nullptr)
      view->OnDeleteKey();
  }
  // Delete is passed on to the base class too, after the view has acted on it.
  return ui::ListView::OnKeyDown(m);
}

// Takes both the press and the release, so the main window sees where a jog begins and ends. The
// keys are swallowed even when there is no main window to receive them.
bool CTaskListCtrl::PreTranslateMessage(const ui::Message& m) {
  const bool key = m.type == ui::MessageType::KeyDown || m.type == ui::MessageType::KeyUp;
  if (!key || (m.key != ui::VK_PRIOR && m.key != ui::VK_NEXT)) return ui::ListView::PreTranslateMessage(m);
  // Page Up and Page Down are the main window's jog keys, not a scroll of the list.
  if (ui::Application* app = ui::Application::Current(); app != nullptr && app->MainWindow() != nullptr) {
    // A copy with a new target is posted, so it is handled from the queue after this call has
    // returned.
    ui::Message posted = m;
    posted.target = app->MainWindow();
    app->MainWindow()->PostMessage(posted);
  }
  return true;
}

// Row and column are ignored: each cell takes the list's own colours.
ui::Color CTaskListCtrl::CellTextColor(int, int) const { return TextColor(); }
ui::Color CTaskListCtrl::CellBackColor(int, int) const { return Background(); }
