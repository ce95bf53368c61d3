// The four views of the main window as the main frame uses them: the task list CPrintTaskListForm
// (lower row, mainapp/tasklist/) and the image, status and settings views CTaskImageForm,
// CTaskStatusForm, CMainSetForm (upper row), each with the operations the frame and the task list
// call, and CViewFactory, which makes them.
//
// The upper views are their least forms: every operation is virtual, does nothing of its own and notes
// once on the process log that it is a stand-in. Tests hand the frame a factory that makes recording views
// instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/views/lumvex_form_view.h"
#include "ui/frame.h"

class CCorvanePoc;
class CIniFile;
struct __POC_PRINT_PARAM;
struct __PRINT_TASK_INFO;

// The settings plug-in's one report to its host: (context, code, two texts, three values). The values
// carry pointers, so they are pointer-sized.
using HostCallback = int (*)(void* pContext, int nCode, const char* s1, const char* s2, std::intptr_t a,
                             std::intptr_t b, std::intptr_t c);

class CTaskImageForm;
class CTaskStatusForm;
class CMainSetForm;

class CTaskImageForm : public CLumvexFormView {
 public:
  CTaskImageForm() { SetName("CTaskImageForm"); }
  virtual void SetTask(__PRINT_TASK_INFO* pTask, std::intptr_t nForce);  // both null/0 clear the view
  virtual void CenterPreviewFrame();
};

class CTaskStatusForm : public CLumvexFormView {
 public:
  CTaskStatusForm() { SetName("CTaskStatusForm"); }
  virtual void SetViewInfo(const ui::Font* pFont, CIniFile* pLanguage);
  virtual void ApplyLanguage();
  virtual void SetTask(__PRINT_TASK_INFO* pTask);  // null clears the view
};

class CMainSetForm : public CLumvexFormView {
 public:
  CMainSetForm() { SetName("CMainSetForm"); }
  virtual void InitPlugin(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam, const ui::Font* pFont,
                          CIniFile* pLanguage);
  virtual void SetPluginCallback(HostCallback pfnCallback, void* pContext);
  virtual void RefreshPlugin();
  virtual void ApplyLanguage();
  // The task the settings pages edit (null: none), its row and the task list's shown list (0 print
  // list, 2 history).
  virtual void SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nShownList);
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
