// CTaskImageForm: the main window's view of the selected task's preview picture (form 315), fitted into
// a fixed square frame. For a task that prints only a region of its image it puts a tracker over the
// picture; the operator drags, resizes or draws it anew, the view keeps the choice in the task record
// and tells the settings view the region's offset and size in millimetres.
//
// The view paints from its own copy of the task, so that painting never races the list's changes to
// the record; the region itself lives in the listed record (rcImageRect, rcTrackerRect), so it survives
// switching between tasks. UI thread only.
#pragma once

#include <cstdint>

#include "common/print_task_info.h"
#include "mainapp/preview/show_bmp_object.h"
#include "mainapp/views/lumvex_form_view.h"
#include "ui/tracker.h"

class CMainSetForm;

class CTaskImageForm : public CLumvexFormView {
 public:
  enum : int { IDD = 315 };
  static constexpr int kFrameSide = 400;
  static constexpr int kClickRegion = 8;  // a click without dragging selects this square
  static constexpr unsigned kTrackerStyle =
      ui::kTrackerHatchInside | ui::kTrackerResizeOutside | ui::kTrackerDottedLine;

  CTaskImageForm();
  ~CTaskImageForm() override;

  // The frame calls it once, right after creating the view; later size changes do not move the frame.
  virtual void CenterPreviewFrame();
  // Shows a task (null hides it at the next paint); repaints only when it is another task or nForce.
  virtual void SetTask(__PRINT_TASK_INFO* pTask, std::intptr_t nForce);
  // The region in millimetres to the settings view (nothing while the picture or a resolution is 0).
  void ComputeRegion();

  void OnPaint(ui::Canvas& canvas) override;
  void OnMouse(const ui::Message& m) override;
  ui::Cursor OnSetCursor(ui::Point client) override;
  void OnSize() override;
  void OnLButtonDown(ui::Point point);
  void OnLButtonUp(ui::Point point);
  void OnMouseMove(ui::Point point);

  // ----- State, for tests.
  bool IsTaskShown() const { return m_TaskCopy.stTaskParam.uiSerialNumber != 0; }
  const __PRINT_TASK_INFO& TaskCopy() const { return m_TaskCopy; }
  const ui::Rect& PreviewFrame() const { return m_rcPreviewFrame; }
  const ui::Rect& Selection() const { return m_rcSelection; }
  const ui::Tracker& RegionTracker() const { return m_Tracker; }
  bool IsDragging() const { return m_bDragging != 0; }

 private:
  // Tasks in these states keep their region: printing, done, paused, waiting, repeat, cycle.
  bool TaskLocked() const;
  bool PrinterBusy() const;
  // The region's edges in both the listed record and the copy.
  void StoreImageRect(const ui::Rect& r);
  void StoreTrackerRect(const ui::Rect& r);
  CMainSetForm* SettingsView();
  ui::Cursor m_DragCursor = ui::Cursor::Arrow;

  int m_bDragging = 0;
  CShowBmpObject m_Picture;
  ui::Rect m_rcPreviewFrame{};
  ui::Rect m_rcSelection{};
  __PRINT_TASK_INFO m_TaskCopy{};
  __PRINT_TASK_INFO* m_pShownTask = nullptr;
  ui::Tracker m_Tracker;
};
