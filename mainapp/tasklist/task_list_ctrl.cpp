// CTaskListCtrl (see task_list_ctrl.h).
#include "mainapp/tasklist/task_list_ctrl.h"

CTaskListCtrl::CTaskListCtrl() {
  SetName("CTaskListCtrl");
  SetBackground(kBackground);
}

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
