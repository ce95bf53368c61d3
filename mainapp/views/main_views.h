// The four views of the main window as the main frame uses them: the task list CPrintTaskListForm
// (lower row) and the image, status and settings views CTaskImageForm, CTaskStatusForm, CMainSetForm
// (upper row, each in its own header), each with the operations the frame calls, and CViewFactory,
// which makes them.
//
// The task list is its least form here: every operation is virtual, does nothing of its own beyond what
// keeps the printer safe (a cancel still sets the cancelling status) and notes once on the process log
// that it is a stand-in. The operations the frame calls are virtual in all four, so tests hand the frame
// a factory that makes recording views instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mainapp/views/lumvex_form_view.h"
#include "mainapp/views/main_set_form.h"
#include "mainapp/views/task_image_form.h"
#include "mainapp/views/task_status_form.h"
#include "ui/frame.h"

class CCorvanePoc;
class CIniFile;
struct __POC_PRINT_PARAM;
struct __PRINT_TASK_INFO;

class CPrintTaskListForm : public CLumvexFormView {
 public:
  CPrintTaskListForm() { SetName("CPrintTaskListForm"); }
  virtual void SetViewPointers(CTaskImageForm* pImage, CTaskStatusForm* pStatus, CMainSetForm* pSet);
  virtual void InitTaskList(const ui::Font* pFont, __POC_PRINT_PARAM* pPrintParam, CCorvanePoc* pPoc,
                            CIniFile* pLanguage);
  virtual void RecoverPowerFailureTask();
  virtual void ApplyLanguage();
  // With no task list the printing task cannot take its cancelled state, but the print still stops:
  // status 2, 3, 22 or 26 becomes 5.
  virtual void CancelPrinting(int bAsk);
  virtual int PauseTask();  // 0: no task is printing
  virtual void RunTaskStateMachine();
  virtual void DeleteTasks(int bReceived);
  virtual void SetReceiveSerial(std::uint32_t dwSerial);
  virtual void AddReceivedFileTask(const std::string& strPath);
  virtual void StartFileJobThread(const std::string& strPath);
  virtual void StartNetworkJobThread(const std::string& strPath);
  virtual void RequestAbortFileJob();
  virtual void RequestAbortNetworkJob();
  virtual int TakeStopRipRequest(std::string& strPath);  // 0: no request pending
  virtual void UpdateTaskRow(std::intptr_t nTask, std::intptr_t nValue);
  virtual void ReloadTasks();
  virtual void AddFileTask(const std::string& strPath, int nParamSet);

 protected:
  CCorvanePoc* m_pPoc = nullptr;
};

// Makes the four views; the frame asks it once each at start-up.
class CViewFactory {
 public:
  virtual ~CViewFactory() = default;
  virtual std::unique_ptr<CPrintTaskListForm> MakeTaskList() {
    return std::make_unique<CPrintTaskListForm>();
  }
  virtual std::unique_ptr<CTaskImageForm> MakeImageView() { return std::make_unique<CTaskImageForm>(); }
  virtual std::unique_ptr<CTaskStatusForm> MakeStatusView() { return std::make_unique<CTaskStatusForm>(); }
  virtual std::unique_ptr<CMainSetForm> MakeSettingsView() { return std::make_unique<CMainSetForm>(); }
};
