// CDlgPreviewProgress: the modal dialog (resource 316) behind which the preview of one print task is
// built. It starts the worker PreviewBuildThread 100 ms after it opens, follows the task's progress
// every 10 ms with a bar it draws itself, and closes itself when the picture is done; Cancel stops the
// worker first. Neither way of closing returns while the worker still runs, so the worker never
// outlives the dialog's members it uses.
#pragma once

#include <atomic>
#include <vector>

#include "mainapp/preview/preview_builder.h"
#include "mainapp/preview/preview_host.h"
#include "ui/dialog.h"

struct __PRINT_TASK_INFO;

class CDlgPreviewProgress : public ui::Dialog {
 public:
  enum { IDD = 316, IDC_PROGRESS = 1003 };
  static constexpr int kTimerStart = 29746;     // 100 ms after the dialog opens: the worker starts
  static constexpr int kTimerProgress = 29745;  // every 10 ms: the bar follows the task
  static constexpr unsigned kStartDelayMs = 100;
  static constexpr unsigned kProgressPeriodMs = 10;

  // Every caller passes no parent (the dialog runs without an owner); the settings plug-in's copy keeps
  // the caption "Dialog".
  explicit CDlgPreviewProgress(ui::Window* parent = nullptr, PreviewHost host = PreviewHost::MainProgram);
  ~CDlgPreviewProgress() override;

  // The task to preview; a null task is ignored.
  void SetFilePath(__PRINT_TASK_INFO* task);

  void CreateControls() override;
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnPaint(ui::Canvas& canvas) override;
  void OnCancel() override { OnBnClickedCancel(); }

  void StartPreviewThread();
  void StopPreviewThread();
  void OnBnClickedCancel();

  // State, for callers and tests.
  int ProgressPosition() const { return m_progress.pos; }
  const ui::Rect& ProgressRect() const { return m_progress.rect; }
  bool WorkerRunning() const { return m_bRunning.load(std::memory_order_acquire) != 0; }

  static constexpr ui::Color kButtonFace{240, 240, 240};

 private:
  // The bar the dialog draws itself over the hidden control 1003, range 0 to 100.
  struct ProgressElement {
    ui::Rect rect{};
    int pos = 0;
  };
  void DrawProgress(ui::Canvas& canvas) const;

  PreviewHost m_host;
  ProgressElement m_progress;
  std::vector<__PRINT_TASK_INFO*> m_taskList;
  PREVIEW_THREAD_PARAM m_param;
  std::atomic<int> m_bRunning{0};    // raised by the dialog before the worker starts, lowered by it last
  std::atomic<int> m_bKeepGoing{1};  // lowered by the UI thread to cancel, read by the worker per pixel
  __PRINT_TASK_INFO* m_pTask = nullptr;
};
