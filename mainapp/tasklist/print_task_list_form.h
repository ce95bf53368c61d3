// CPrintTaskListForm: the print task list, the view in the lower pane of the main window. A tab
// control (id 1) holds the print list (382) and the history list (383); the view owns every task
// record of both, keeps the print-drive object, the machine configuration and the language file the
// main window hands it, turns print files into tasks and carries out the operator's task commands.
//
// The lists and their records belong to the UI thread. A cancel asked from another thread (the main
// window's USB reconnection thread) is carried out on the UI thread before the call returns.
//
// Operations the main window calls are virtual, so its tests can record them. The scheduler, the job
// intake workers, the history file and the small notifications of the settings plug-in are stand-ins
// here: each does nothing and notes once on the log that it is one.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/print_task_info.h"
#include "mainapp/tasklist/task_list_ctrl.h"
#include "mainapp/views/lumvex_form_view.h"
#include "ui/controls.h"

class CCorvanePoc;
class CIniFile;
class CMainSetForm;
class CTaskImageForm;
class CTaskStatusForm;
struct __POC_PRINT_PARAM;

class CPrintTaskListForm : public CLumvexFormView {
 public:
  enum { IDD = 310, IDC_TAB = 1, IDC_PRINT_LIST = 382, IDC_HISTORY_LIST = 383 };
  // Shown-list values: the print list, the history list; 1 until the first change of tab.
  enum { SHOWN_PRINT_LIST = 0, SHOWN_HISTORY = 2 };
  static constexpr int kTimerScheduler = 1029;       // 500 ms
  static constexpr int kTimerSectionCleanUp = 1030;  // 5000 ms
  static constexpr int kTimerIdle = 1031;            // 3000 ms, no action
  static constexpr ui::Color kBackground{245, 245, 245};
  // History row modes: a row read from the history file, a task that has just finished.
  enum { HISTORY_ROW_FINISHED = 0, HISTORY_ROW_LOADED = 3 };

  CPrintTaskListForm();
  ~CPrintTaskListForm() override;

  // --- Start-up and language.
  virtual void SetViewPointers(CTaskImageForm* pImage, CTaskStatusForm* pStatus, CMainSetForm* pSet);
  virtual void InitTaskList(const ui::Font* pFont, __POC_PRINT_PARAM* pPrintParam, CCorvanePoc* pPoc,
                            CIniFile* pLanguage);
  virtual void RecoverPowerFailureTask();
  virtual void ApplyLanguage();
  void LoadListCaptions();
  void RefreshStateTexts();
  std::string GetTaskStateText(unsigned nState);

  // --- Rows.
  // Appends the print-list row of the task just appended to the print tasks; stamps its submit time.
  void AddTaskRow(__PRINT_TASK_INFO* pTask);
  // Appends the history row of the task just appended to the history tasks (HISTORY_ROW_...).
  void AddHistoryRow(__PRINT_TASK_INFO* pTask, int nMode);

  // --- Adding tasks from print files.
  // Station 0 (File > Open), 1 or 2 (the settings plug-in's two stations).
  virtual void AddFileTask(const std::string& strPath, int nStation);
  virtual void RebuildPreview(int nFlag);

  // --- Task commands.
  int CanStartPrint();
  virtual int StartSelectedTasks();
  virtual int PauseTask();   // 0: no task is printing
  virtual int ResumeTask();  // 0: no task is paused
  virtual void CancelPrinting(int bAsk);
  virtual void DeleteTasks(int bReceived);
  void OnDeleteKey();
  void RemoveTaskAt(int nIndex, int bDeleteFile);
  int HasTaskForFile(const std::string& strPath);
  virtual void AddSelectedToPrintList();
  // The oldest stop request for the network job sender: its job path; 0 when none is queued.
  virtual int TakeStopRipRequest(std::string& strPath);

  // --- Tabs and views.
  void OnChangeActiveTab(int nTab);
  virtual int GetActiveTab() { return m_nShownList; }

  // --- Stand-ins.
  virtual void RunTaskStateMachine();
  void RefreshProgress();
  void CleanUpFinishedJobSections();
  int LoadHistory();
  int SaveHistory();
  virtual void SetReceiveSerial(std::uint32_t dwSerial) { m_dwReceiveSerial = dwSerial; }
  virtual void AddReceivedFileTask(const std::string& strPath);
  virtual void StartFileJobThread(const std::string& strPath);
  virtual void StartNetworkJobThread(const std::string& strPath);
  virtual void RequestAbortFileJob();
  virtual void RequestAbortNetworkJob();
  virtual void UpdateTaskRow(std::intptr_t nRow, std::intptr_t pTask);
  virtual void ReloadTasks();
  virtual int CanEditSelectedTask();
  virtual int SetAllTasksWhiteInkRepeatCount(int nCount);
  virtual void ShowRavelinPage();

  // --- Window.
  void OnSize() override;
  void OnPaint(ui::Canvas& canvas) override;
  void OnTimer(int nId) override;
  void OnDestroy() override;

  // --- State, for the main window's neighbours and tests.
  CTaskArray& PrintTasks() { return m_arrPrintTasks; }
  CTaskArray& HistoryTasks() { return m_arrHistoryTasks; }
  CTaskListCtrl* PrintList() const { return m_pPrintList; }
  CTaskListCtrl* HistoryList() const { return m_pHistoryList; }
  ui::TabControl* Tabs() const { return m_pTabs; }
  int ShownList() const { return m_nShownList; }
  int WaitingCount() const { return m_nWaitingCount; }
  int FirstSelectedRow() const { return m_nFirstSelectedRow; }
  int RowsAdded() const { return m_nRowsAdded; }
  std::uint32_t ReceiveSerial() const { return m_dwReceiveSerial; }
  const std::vector<std::string>& FinishedJobs() const { return m_arrFinishedJobs; }
  std::size_t PendingStopRequests() const { return m_StopRipRequests.size(); }

 protected:
  CCorvanePoc* m_pPoc = nullptr;

 private:
  using ui::Window::Text;  // the language lookup below must not hide the window's own text
  std::string Text(const char* szSection, const char* szKey, const char* szDefault);
  std::string PrintListCaption();
  std::string HistoryCaption();
  std::string ShownTabCaption();
  void Log(const char* szText);
  void InsertColumns(CTaskListCtrl& list, bool bHistory);
  void ApplyColumnWidths(int cx);
  void WriteTaskRow(CTaskListCtrl& list, int nRow, const __PRINT_TASK_INFO& task,
                    const std::string& strState);
  // Makes the tab the shown one, as a person's click does (the change handler runs when it changes).
  void SetActiveTab(int nTab);
  void ShowTabPage(int nTab);
  int FindTab(const std::string& strCaption);
  void ShowPrintListTab();
  void ShowTaskInViews(__PRINT_TASK_INFO* pTask, int nRow, int nForce);
  void ClearViews(int nRowCount);
  // Reads a print file into a fresh record (name, paths, header, pass mode, serial); false, with a log
  // line, when the file gives no task.
  bool ReadTaskFromFile(const std::string& strPath, __PRINT_TASK_INFO& task);
  void ApplyPrintRegionAndTiling(__PRINT_TASK_INFO& task);
  void RunPreviewDialog(__PRINT_TASK_INFO& task);
  void RebuildPrintListPreviews();
  void RebuildHistoryPreviews();
  void CancelPrintingOnUiThread(int bAsk);
  void DeleteSelectedPrintTasks();
  void DeleteSelectedHistory();

  ui::TabControl* m_pTabs = nullptr;
  CTaskListCtrl* m_pPrintList = nullptr;
  CTaskListCtrl* m_pHistoryList = nullptr;
  CTaskArray m_arrPrintTasks;
  CTaskArray m_arrHistoryTasks;
  // Print-file paths of removed received jobs whose section files are still to be deleted.
  std::vector<std::string> m_arrFinishedJobs;
  int m_nRowsAdded = 0;
  CIniFile* m_pLanguage = nullptr;
  __POC_PRINT_PARAM* m_pPrintParam = nullptr;
  const ui::Font* m_pFont = nullptr;
  CTaskImageForm* m_pImageView = nullptr;
  CTaskStatusForm* m_pStatusView = nullptr;
  CMainSetForm* m_pSetView = nullptr;
  int m_nShownList = 1;
  int m_nWaitingCount = 0;
  int m_nFirstSelectedRow = -1;
  int m_nSelectHoldOff = 0;
  std::uint32_t m_dwReceiveSerial = 0;
  // Stop requests for the network job sender, oldest first: each removed network job leaves its path
  // here and the intake tick hands them on one by one, so no removal ever waits for another.
  std::deque<std::string> m_StopRipRequests;
  // 1 once destruction has begun; no stop request is queued after it. Written by the UI thread; the
  // intake workers will read it.
  std::atomic<int> m_bDestroying{0};
};
