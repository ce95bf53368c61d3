// CPrintTaskListForm: the print task list, the view in the lower pane of the main window. A tab
// control (id 1) holds the print list (382) and the history list (383); the view owns every task
// record of both, keeps the print-drive object, the machine configuration and the language file the
// main window hands it, turns print files into tasks and carries out the operator's task commands.
//
// The lists and their records belong to the UI thread. A cancel asked from another thread (the main
// window's USB reconnection thread) is carried out on the UI thread before the call returns.
//
// Operations the main window calls are virtual, so its tests can record them. The scheduler polls the
// printer status every 500 ms and follows each task through its job; the intake workers wait for the
// section files of received jobs and hand the finished record to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

  // --- Scheduler. A tick asked from another thread (the reconnection thread) runs on the UI thread.
  virtual void RunTaskStateMachine();
  void StartWaitingTask();
  void AddTaskToHistory(int nIndex);
  int IsJobDataComplete(int nIndex, float* pfPercent);
  void RefreshProgress();
  void CleanUpFinishedJobSections();

  // --- History file and recovery.
  int LoadHistory();
  int SaveHistory();

  // --- Job intake. The section workers each take their own copy of the path; the view owns and joins
  // them (after both abort flags are set) when it is destroyed.
  virtual void SetReceiveSerial(std::uint32_t dwSerial) { m_dwReceiveSerial = dwSerial; }
  virtual void AddReceivedFileTask(const std::string& strPath);
  virtual void StartFileJobThread(const std::string& strPath);
  virtual void StartNetworkJobThread(const std::string& strPath);
  virtual void RequestAbortFileJob();
  virtual void RequestAbortNetworkJob();

  // --- Notifications and small operations.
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
  int QueueStartIndex() const { return m_nFirstSelectedRow; }
  int RunningIntakeWorkers();
  // Open and read attempts of the section workers so far.
  int IntakeAttempts() const { return m_nIntakeAttempts.load(); }

 protected:
  // Starts the task's job, noting the drive's error count first (see TickTask).
  int PrintTaskImage(__PRINT_TASK_INFO* pTask);
  // The job start of the print-drive object; tests replace it to script the answer.
  virtual int StartPrintJob(__PRINT_TASK_INFO* pTask);

  CCorvanePoc* m_pPoc = nullptr;

 private:
  std::uint32_t m_nErrorsAtJobStart = 0;  // the drive's error history when the running job started
  using ui::Window::Text;                 // the language lookup below must not hide the window's own text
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
  void RunTaskStateMachineOnUiThread();
  // One task's step of the tick; false when the tick ends there. nIndex moves back past a removed task.
  bool TickTask(int& nIndex);
  void SendWaitingTasksBack(const __PRINT_TASK_INFO* pExcept);
  // The record of a received job from its header bytes; false when no task can be made.
  bool MakeReceivedTask(const std::string& strPath, std::uint8_t byJobType, bool bNetwork,
                        std::uint32_t dwSerial, __PRINT_TASK_INFO& task);
  void ListReceivedTask(std::unique_ptr<__PRINT_TASK_INFO> task, bool bNetwork);
  void StartSectionJobThread(const std::string& strPath, bool bNetwork);
  void ReceiveSectionJob(const std::string& strPath, bool bNetwork, std::uint32_t dwSerial);
  bool IntakeAborted() const;
  void JoinIntakeWorkers();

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
  // 1 once destruction has begun; no stop request is queued after it. Written by the UI thread, read
  // by the intake workers.
  std::atomic<int> m_bDestroying{0};
  // Set by the abort requests (UI thread), cleared by a worker as it starts; either ends every worker.
  std::atomic<int> m_bAbortFileJob{0};
  std::atomic<int> m_bAbortNetworkJob{0};
  std::atomic<int> m_nIntakeAttempts{0};
  struct IntakeWorker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex m_IntakeMutex;  // protects m_IntakeWorkers
  std::vector<IntakeWorker> m_IntakeWorkers;
};
