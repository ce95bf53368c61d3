// CTaskRavelinPage: the ink statistics page (dialog 10007). It estimates, before or apart from
// printing, how much ink each channel of a task's print file will use: a worker reads the file line by
// line and counts every channel's dots by drop size (ink_count.h), and the page shows the millilitres
// as a bar chart (chart_ctrl.h) with a progress bar while the worker runs.
//
// The task list constructs it on its own stack, calls SetContext, SetTask and SetColorOrder, runs it
// modally and destroys it. Every way of closing waits for the worker first, so the worker never
// outlives the page it uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "mainapp/views/chart_ctrl.h"
#include "mainapp/views/ink_count.h"
#include "ui/dialog.h"

class CCorvanePoc;
class CIniFile;
struct __POC_PRINT_PARAM;
struct __PRINT_TASK_INFO;

class CTaskRavelinPage : public ui::Dialog {
 public:
  enum {
    IDD = 10007,
    IDC_STATIC_RAVELIN = 10127,
    IDC_CHART_FRAME = 10128,
    IDC_BUTTON_RAVELIN = 10129,  // "退出": exit
    IDC_PROGRESS = 10130,
    IDC_BUTTON_CANCEL = 10131,  // "取消": stop counting, stay open
    IDC_PERCENT = 10132,
  };
  static constexpr int kTimerProgress = 29746;
  static constexpr unsigned kTimerPeriodMs = 100;

  // The owner is DoModal's argument (the task list passes none).
  CTaskRavelinPage();
  ~CTaskRavelinPage() override;

  void SetContext(void* reserved, CCorvanePoc* driver, __POC_PRINT_PARAM* configuration, const ui::Font* font,
                  CIniFile* language);
  // Keeps the task and prepares the chart (maximum, zero items); a null task is ignored.
  void SetTask(__PRINT_TASK_INFO* task);
  void SetColorOrder(int order) { m_chart.SetColorOrder(order); }

  void CreateControls() override;
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnPaint(ui::Canvas& canvas) override;
  // Escape, the close box and Exit: the worker ends first.
  void OnCancel() override;
  void OnExit();
  void OnStop();
  // The background a control is painted on: the page's grey for statics, white for the others.
  ui::Color OnCtlColor(const ui::Window& control) const;

  // State, for the task list and tests.
  const CChartCtrl& Chart() const { return m_chart; }
  bool Running() const { return m_bRunning.load(std::memory_order_acquire) != 0; }
  bool CancelRequested() const { return m_bCancel.load(std::memory_order_relaxed) != 0; }
  int ProgressPosition() const { return m_progressElement.pos; }
  bool TimerRunning() const { return m_bTimer; }

 private:
  // The windowless progress bar the page draws itself over control 10130.
  struct ProgressElement {
    ui::Rect rect{};
    int pos = 0;  // 0 to 100
  };

  static void InkCountThread(CTaskRavelinPage* page, std::stop_token stop);
  void StopWorker();
  void PublishResults();
  void DrawProgress(ui::Canvas& canvas) const;

  const ui::Font* m_pFont = nullptr;
  ui::Color m_clrStaticBrush{0xF5, 0xF5, 0xF5};
  ui::Color m_clrCtrlBrush{0xFF, 0xFF, 0xFF};
  CIniFile* m_pLanguage = nullptr;
  void* m_pReserved = nullptr;       // kept, not used by the page
  CCorvanePoc* m_pDriver = nullptr;  // kept, not used by the page
  __POC_PRINT_PARAM* m_pConfig = nullptr;
  __PRINT_TASK_INFO* m_pTask = nullptr;
  std::atomic<int> m_bRunning{0};  // written by the worker, polled by the UI thread
  std::atomic<int> m_bCancel{0};   // written by the UI thread, polled by the worker
  ProgressElement m_progressElement;
  std::atomic<int> m_nProgress{0};  // written by the worker (100 last, releasing m_results), read by the UI
  CChartCtrl m_chart;
  bool m_bTimer = false;

  // The worker's results: written by the worker before it stores progress 100, read by the UI thread
  // after it has seen that value.
  struct Results {
    bool counted = false;
    bool oneBit = false;
    std::vector<inkcount::ChannelCount> channels;
  };
  Results m_results;
};
