// The four views of the main window as the main frame uses them: the task list CPrintTaskListForm
// (lower row, mainapp/tasklist/) and the image, status and settings views CTaskImageForm,
// CTaskStatusForm, CMainSetForm (upper row, each in its own header), each with the operations the frame
// and the task list call, and CViewFactory, which makes them.
//
// The operations the frame calls are virtual in all four, so tests hand the frame a factory that makes
// recording views instead.
#pragma once

#include <memory>

#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/views/lumvex_form_view.h"
#include "mainapp/views/main_set_form.h"
#include "mainapp/views/task_image_form.h"
#include "mainapp/views/task_status_form.h"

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
