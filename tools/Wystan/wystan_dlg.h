// The cleaning tool's main window: CWystanDlg edits the mode and intensity lists of the cleaning-
// programme file and, for the chosen mode, intensity and head, the actions of the five stages;
// CPumpInkDlg is its action-list page inside the stage tabs.
//
// Programmes live in the file under the positions of their mode and intensity. The dialog remembers
// under which positions each entry's programmes were read, so that after entries are deleted or
// added a save moves every programme with its entry (the file is otherwise changed only by Save).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/clean_programme_file.h"
#include "common/clean_share_memory.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

class CPumpInkDlg : public ui::Dialog {
 public:
  enum { IDD = 137, IDC_LIST = 1070, IDC_SHOWN_BOX = 1066 };

  CPumpInkDlg();
  void SetLanguage(int english) { m_nEnglish = english; }
  void CreateControls() override;
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  ui::ListView* List() { return Get<ui::ListView>(IDC_LIST); }
  // Rows for actions [start, end) of the programme; column 0 is the action's position in the programme.
  void FillActionList(const CCleanProgramme& programme, int start, int end);

 private:
  void InitColumns();
  int m_nEnglish = 0;
};

class CWystanDlg : public ui::Dialog {
 public:
  enum {
    IDD = 102,
    IDC_MODE_GROUP = 1046,
    IDC_MODE = 1005,
    IDC_MODE_ADD = 1010,
    IDC_MODE_EDIT = 1011,
    IDC_MODE_DELETE = 1012,
    IDC_DEPTH_GROUP = 1047,
    IDC_DEPTH = 1006,
    IDC_DEPTH_ADD = 1016,
    IDC_DEPTH_EDIT = 1017,
    IDC_DEPTH_DELETE = 1018,
    IDC_HEAD_GROUP = 1014,
    IDC_HEAD = 1013,
    IDC_ACTION_GROUP = 1048,
    IDC_STAGES = 1069,
    IDC_ADD_ACTION = 1021,
    IDC_EDIT_ACTION = 1020,
    IDC_DELETE_ACTION = 1022,
    IDC_MOVE_UP = 1023,
    IDC_MOVE_DOWN = 1024,
    IDC_COPY = 1025,
    IDC_PASTE = 1026,
  };

  CWystanDlg();
  ~CWystanDlg() override;

  void CreateControls() override;
  bool OnInitDialog() override;
  // Enter and the Save button save and keep the dialog open.
  void OnOK() override { OnSave(); }

  // State, for the application and tests.
  const std::vector<__CLEAN_MODE>& Modes() const { return m_arrModes; }
  const std::vector<__CLEAN_DEPTH>& Depths() const { return m_arrDepths; }
  const CCleanProgramme& Programme() const { return m_programme; }
  int UsableHeadNumber() const { return m_wUsableHeadNumber; }
  int Language() const { return m_nEnglish; }
  CCleanShareMemory& ShareMemory() { return m_share; }
  CPumpInkDlg& ActionPage() { return m_page; }

 private:
  void LoadCleanModes(CIniFile& ini);
  void LoadHeadList();
  void InitActionTabs();
  void RefreshLists();
  void LoadCleanActions();
  void RefreshActionList();
  int SelectedStage() const;
  int HeadIndex() const;

  void OnAddMode();
  void OnEditMode();
  void OnDeleteMode();
  void OnAddDepth();
  void OnEditDepth();
  void OnDeleteDepth();
  void OnAddAction();
  void OnEditAction();
  void OnDeleteAction();
  void OnMoveUp();
  void OnMoveDown();
  void OnCopy();
  void OnPaste();
  void OnSave();
  void SelectRow(int row);

  std::string ProgrammePath() const;

  int m_nEnglish = 0;
  std::vector<__CLEAN_MODE> m_arrModes;
  std::vector<int> m_arrModeStoredAt;  // position of each mode's programmes in the file; -1 none yet
  int m_nCurMode = 0;
  std::vector<__CLEAN_DEPTH> m_arrDepths;
  std::vector<int> m_arrDepthStoredAt;
  int m_nCurDepth = 0;
  int m_wUsableHeadNumber = 8;
  CCleanProgramme m_programme;
  bool m_bProgrammeDamaged = false;  // not written back: the file keeps what it has
  bool m_bNameListsDamaged = false;  // a wild mode or intensity count: nothing is saved
  CCleanProgramme m_copy;
  std::int32_t m_nCopyTotal = -1;  // -1 until the first copy
  CCleanShareMemory m_share;
  CPumpInkDlg m_page;
};
