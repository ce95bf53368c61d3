// The preview progress dialog (see dlg_preview_progress.h).
#include "mainapp/preview/dlg_preview_progress.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stop_token>

#include "common/print_task_info.h"
#include "platform/clock.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/image.h"

namespace {

// Resource 316: 316 x 33 dialog units.
ui::Size DialogSize() {
  const ui::Rect r = ui::DialogUnits(0, 0, 316, 33);
  return {r.Width(), r.Height()};
}

}  // namespace

CDlgPreviewProgress::CDlgPreviewProgress(ui::Window* /*parent*/, PreviewHost host)
    : ui::Dialog("Dialog", DialogSize()), m_host(host) {
  SetId(IDD);
  SetName("CDlgPreviewProgress");
}

CDlgPreviewProgress::~CDlgPreviewProgress() { Destroy(); }  // joins the worker before its members go

void CDlgPreviewProgress::SetFilePath(__PRINT_TASK_INFO* task) {
  if (task != nullptr) m_pTask = task;
}

void CDlgPreviewProgress::CreateControls() {
  ui::AddControls(*this, {{ui::ControlKind::Button, ui::IDCANCEL, "取消", ui::DialogUnits(259, 9, 50, 14)},
                          {ui::ControlKind::Progress, IDC_PROGRESS, "", ui::DialogUnits(7, 8, 245, 14)}});
}

bool CDlgPreviewProgress::OnInitDialog() {
  SetBackground(kButtonFace);
  if (m_pTask != nullptr && m_host == PreviewHost::MainProgram)
    SetText(std::string(m_pTask->szTaskName, strnlen(m_pTask->szTaskName, sizeof m_pTask->szTaskName)));
  if (ui::Window* bar = Find(IDC_PROGRESS)) {
    m_progress.rect = bar->WindowRect();
    bar->Show(false);
  }
  SetTimer(kTimerStart, kStartDelayMs);
  SetTimer(kTimerProgress, kProgressPeriodMs);
  return true;
}

void CDlgPreviewProgress::OnTimer(int id) {
  if (id == kTimerStart) {
    KillTimer(kTimerStart);
    StartPreviewThread();
    return;
  }
  if (id != kTimerProgress) {
    ui::Dialog::OnTimer(id);
    return;
  }
  if (m_pTask == nullptr) return;
  const float progress = std::atomic_ref<float>(m_pTask->fPreviewProgress).load();
  m_progress.pos = std::clamp(static_cast<int>(progress), 0, 100);
  Invalidate();
  if (progress >= 100) {
    KillTimer(kTimerStart);
    KillTimer(kTimerProgress);
    while (WorkerRunning()) platform::clock::Sleep(10);
    EndDialog(ui::IDOK);
  }
}

void CDlgPreviewProgress::StartPreviewThread() {
  if (m_pTask == nullptr) return;
  std::atomic_ref<float>(m_pTask->fPreviewProgress).store(0);
  m_taskList.assign(1, m_pTask);
  m_bKeepGoing.store(1);
  // Raised before the thread starts, so that a cancel pressed at once still waits for it.
  m_bRunning.store(1, std::memory_order_release);
  m_param = {&m_bRunning, &m_bKeepGoing, &m_taskList};
  StartWorker([this](std::stop_token stop) {
    // The dialog's destruction stops the worker as Cancel does.
    std::stop_callback onStop(stop, [this] { m_bKeepGoing.store(0); });
    PreviewBuildThread(&m_param);
  });
}

void CDlgPreviewProgress::StopPreviewThread() {
  m_bKeepGoing.store(0);
  // The worker looks at the flag before every pixel, so this wait is short.
  while (WorkerRunning()) platform::clock::Sleep(10);
}

void CDlgPreviewProgress::OnBnClickedCancel() {
  StopPreviewThread();
  EndDialog(ui::IDCANCEL);
}

void CDlgPreviewProgress::OnPaint(ui::Canvas& canvas) {
  // Double-buffered: one image of the client size, one copy to the screen.
  const ui::Rect client = ClientRect();
  ui::Image memory(client.Width(), client.Height(), kButtonFace);
  ui::Canvas dc(memory);
  DrawProgress(dc);
  canvas.DrawImage(memory, ui::Point{0, 0});
}

void CDlgPreviewProgress::DrawProgress(ui::Canvas& canvas) const {
  const ui::Rect r = m_progress.rect;
  if (r.IsEmpty()) return;
  canvas.FillRect(r, ui::Color{0xBC, 0xBC, 0xBC});
  const ui::Rect inside = r.Deflate(1);
  canvas.FillRect(inside, ui::Color{0xE6, 0xE6, 0xE6});
  const int filled = inside.Width() * m_progress.pos / 100;
  canvas.FillRect({inside.left, inside.top, inside.left + filled, inside.bottom},
                  ui::Color{0x06, 0xB0, 0x25});
}
