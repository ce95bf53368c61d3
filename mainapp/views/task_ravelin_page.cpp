// The ink statistics page (see task_ravelin_page.h).
#include "mainapp/views/task_ravelin_page.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stop_token>
#include <string>

#include "common/ini_file.h"
#include "common/locale_free.h"
#include "common/poc_print_param.h"
#include "common/print_task_info.h"
#include "platform/clock.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/image.h"

namespace {

constexpr const char* kSection = "IDD_DIALOG_TASK_RAVELIN_PAGE";
constexpr ui::Color kPageGrey{0xF5, 0xF5, 0xF5};

// Resource 10007: 578 × 267 dialog units.
ui::Size PageSize() {
  const ui::Rect r = ui::DialogUnits(0, 0, 578, 267);
  return {r.Width(), r.Height()};
}

std::filesystem::path PrintFilePath(const __PRINT_TASK_INFO& task) {
  const char* p = task.stTaskParam.szPrnFilePath;
  // The path may fill its array without a terminator, so strnlen limits the read to the array.
  return std::filesystem::path(std::string(p, strnlen(p, sizeof task.stTaskParam.szPrnFilePath)));
}

// The chart item of channel c: its own up to wColorNumber, then W for that channel and V for every one
// after it (the last one remaining); -1 past the chart's ten items.
int ChartIndex(std::size_t c, std::uint16_t colorNumber) {
  // With colorNumber 4, channels 0 to 3 keep their index, channel 4 gives 8 and channels 5 and up
  // give 9. With colorNumber 12, channel 10 keeps index 10, which is past the chart, and gives -1.
  int index = static_cast<int>(c);
  if (c == colorNumber) index = 8;
  if (c > colorNumber) index = 9;
  return index < CChartCtrl::kItemCount ? index : -1;
}

}  // namespace

CTaskRavelinPage::CTaskRavelinPage() : ui::Dialog({}, PageSize()) {
  SetId(IDD);
  SetName("CTaskRavelinPage");
}

CTaskRavelinPage::~CTaskRavelinPage() { Destroy(); }  // joins the worker before its members go

void CTaskRavelinPage::SetContext(void* reserved, CCorvanePoc* driver, __POC_PRINT_PARAM* configuration,
                                  const ui::Font* font, CIniFile* language) {
  m_pReserved = reserved;
  m_pDriver = driver;
  m_pConfig = configuration;
  m_pFont = font;
  m_pLanguage = language;
}

// Needs SetContext first, because the head type for the chart's scale comes from the
// configuration; without one it is 0. The record is kept by pointer and read later by the worker
// and PublishResults, so it must outlive the count. Null keeps the previous task.
void CTaskRavelinPage::SetTask(__PRINT_TASK_INFO* task) {
  if (task == nullptr) return;
  m_pTask = task;
  const inkcount::TaskImage image = inkcount::ReadTaskImage(*task);
  std::error_code ec;
  const std::filesystem::path path = PrintFilePath(*task);
  // The error_code overload reports a missing file without throwing; the estimate then gets size 0
  // and a false flag.
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  const std::uint16_t headType = m_pConfig ? m_pConfig->stVersionManagerParam.wHeadType : 0;
  m_chart.SetMaximum(inkcount::EstimateMaximum(image, ec ? 0 : size, !ec, headType));
  for (int i = 0; i < 8; ++i) m_chart.SetItem(i, 0.0, 0, 0, 0);
}

// The texts set here are only built-in defaults; OnInitDialog replaces those of the group box and
// the two buttons from the language file.
void CTaskRavelinPage::CreateControls() {
  using ui::ControlKind;
  using ui::DialogUnits;
  ui::AddControls(
      *this, {
                 {ControlKind::GroupBox, IDC_STATIC_RAVELIN, "墨量统计(ml)", DialogUnits(4, 5, 568, 254)},
                 {ControlKind::Static, IDC_CHART_FRAME, "", DialogUnits(8, 35, 555, 202)},
                 {ControlKind::Progress, IDC_PROGRESS, "", DialogUnits(11, 242, 428, 14)},
                 {ControlKind::Static, IDC_PERCENT, "100%", DialogUnits(440, 244, 20, 10)},
                 {ControlKind::Button, IDC_BUTTON_RAVELIN, "退出", DialogUnits(514, 241, 50, 14)},
                 {ControlKind::Button, IDC_BUTTON_CANCEL, "取消", DialogUnits(463, 241, 50, 14)},
             });
  BindClicked(IDC_BUTTON_RAVELIN, [this] { OnExit(); });
  BindClicked(IDC_BUTTON_CANCEL, [this] { OnStop(); });
}

bool CTaskRavelinPage::OnInitDialog() {
  SetBackground(OnCtlColor(*this));
  if (m_pFont) {
    for (int id : {IDC_STATIC_RAVELIN, IDC_BUTTON_RAVELIN, IDC_BUTTON_CANCEL, IDC_PERCENT})
      if (ui::Window* w = Find(id)) w->SetFont(*m_pFont);
  }
  auto text = [this](const char* key, const char* builtIn) {
    return m_pLanguage ? m_pLanguage->GetString(kSection, key, builtIn) : std::string(builtIn);
  };
  SetItemText(IDC_BUTTON_RAVELIN, text("IDC_BUTTON_RAVELIN", "退出"));
  SetItemText(IDC_BUTTON_CANCEL, text("IDC_BUTTON_CANCEL", "取消"));
  SetItemText(IDC_STATIC_RAVELIN, text("IDC_STATIC_RAVELIN", "墨量统计(ml)"));

  // The static control and the progress bar only supply positions: the chart is drawn into the
  // first, and the hidden bar's place is painted by DrawProgress.
  if (ui::Window* frame = Find(IDC_CHART_FRAME)) m_chart.SetRect(frame->WindowRect());
  if (ui::Window* bar = Find(IDC_PROGRESS)) {
    m_progressElement.rect = bar->WindowRect();
    bar->Show(false);
  }

  if (!Running()) {
    // An earlier stop leaves the flag at 1, so it must be cleared before a new worker starts or
    // that count would end at once.
    m_bCancel.store(0, std::memory_order_relaxed);
    m_bTimer = SetTimer(kTimerProgress, kTimerPeriodMs);
    // Marked running before the thread starts, so that a stop pressed at once still waits for it.
    m_bRunning.store(1, std::memory_order_release);
    StartWorker([this](std::stop_token stop) { InkCountThread(this, stop); });
  }
  return true;
}

// Runs on the worker thread and touches no window. It hands over through m_results and the
// atomics, and the timer on the UI thread picks up the outcome.
void CTaskRavelinPage::InkCountThread(CTaskRavelinPage* page, std::stop_token stop) {
  page->m_bRunning.store(1, std::memory_order_release);
  // The page's destruction asks the worker to stop like the buttons do.
  std::stop_callback onStop(stop, [page] { page->m_bCancel.store(1, std::memory_order_relaxed); });
  Results results;
  const __PRINT_TASK_INFO* task = page->m_pTask;
  const std::uint8_t jobType = task ? task->stTaskParam.byJobType : 0;
  // Other job types arrive in section files: there is no one file to count.
  if (task != nullptr && (jobType == 0 || jobType == 3)) {
    const inkcount::TaskImage image = inkcount::ReadTaskImage(*task);
    inkcount::Outcome outcome =
        inkcount::CountFile(PrintFilePath(*task), image, page->m_bCancel, page->m_nProgress);
    if (outcome.end == inkcount::End::Counted) {
      results.counted = true;
      results.oneBit = outcome.oneBit;
      results.channels = std::move(outcome.channels);
    }
  }
  // The order matters: the results are complete before 100 is stored with release, and OnTimer
  // loads it with acquire, so the UI thread that sees this 100 also sees them. Running is cleared
  // last, so a waiting StopWorker returns only after both are written.
  page->m_results = std::move(results);
  page->m_nProgress.store(100, std::memory_order_release);
  page->m_bRunning.store(0, std::memory_order_release);
}

void CTaskRavelinPage::PublishResults() {
  if (!m_results.counted) return;  // stopped, unreadable or not counted: the chart keeps its zeros
  const std::uint16_t colorNumber = m_pConfig ? m_pConfig->wColorNumber : 0;
  const int transformation = m_pConfig ? m_pConfig->nBitTransformationMode : 0;
  // The configuration record is the UI thread's (the settings pages edit it in place): the worker only
  // counts, and the volumes are applied here.
  const std::uint16_t headType = m_pConfig ? m_pConfig->stVersionManagerParam.wHeadType : 0;
  // m_pTask needs no null test here, since the worker sets counted only when it had a task.
  const inkcount::DropVolumes v =
      inkcount::DropVolumesFor(inkcount::ReadTaskImage(*m_pTask).dropCode, headType);
  for (std::size_t c = 0; c < m_results.channels.size(); ++c) {
    const int index = ChartIndex(c, colorNumber);
    if (index < 0) continue;
    const inkcount::ChannelCount& n = m_results.channels[c];
    if (!m_results.oneBit) {
      // The counts become doubles before multiplying, so large files cannot overflow an integer.
      // For example, 200,000,000 large dots with a volume of 10 and no others give 2.0 ml.
      const double ml = (static_cast<double>(n.large) * v.large + static_cast<double>(n.middle) * v.middle +
                         static_cast<double>(n.small) * v.small) /
                        1000000000.0;
      m_chart.SetItem(index, ml, n.large, n.middle, n.small);
      continue;
    }
    const double ml = static_cast<double>(n.dots) * v.one / 1000000000.0;
    // 1-bit dots go into the drop-size column of the machine's drop-size class.
    switch (transformation) {
      // SetItem takes large, middle and small in that order, so mode 1 fills small, mode 3 large
      // and any other mode middle.
      case 1:
        m_chart.SetItem(index, ml, 0, 0, n.dots);
        break;
      case 3:
        m_chart.SetItem(index, ml, n.dots, 0, 0);
        break;
      default:
        m_chart.SetItem(index, ml, 0, n.dots, 0);
        break;
    }
  }
}

// Polls the worker's progress and finishes the run on the UI thread. A stopped or failed count
// also ends at 100, so the timer ends in those cases too.
void CTaskRavelinPage::OnTimer(int id) {
  if (id != kTimerProgress) {
    ui::Dialog::OnTimer(id);
    return;
  }
  const int progress = m_nProgress.load(std::memory_order_acquire);
  m_progressElement.pos = std::clamp(progress, 0, 100);
  SetItemText(IDC_PERCENT, localefree::FormatInt(progress) + "%");
  Invalidate();
  if (progress >= 100) {
    // The timer goes first so that the result is published once; progress then returns to 0, so a
    // later run does not look finished at its first tick.
    KillTimer(kTimerProgress);
    m_bTimer = false;
    PublishResults();
    m_nProgress.store(0, std::memory_order_relaxed);
    Invalidate();
  }
}

void CTaskRavelinPage::OnPaint(ui::Canvas& canvas) {
  const ui::Rect client = ClientRect();
  ui::Image memory(client.Width(), client.Height(), kPageGrey);
  ui::Canvas dc(memory);
  // Chart and progress bar are drawn off screen with the context's font, or the page's own font if
  // none was given.
  dc.SetFont(m_pFont ? *m_pFont : GetFont());
  dc.SetBkMode(ui::BkMode::Transparent);
  m_chart.Draw(dc);
  DrawProgress(dc);
  canvas.DrawImage(memory, ui::Point{0, 0});
}

void CTaskRavelinPage::DrawProgress(ui::Canvas& canvas) const {
  const ui::Rect r = m_progressElement.rect;
  // The rectangle stays empty until OnInitDialog has found the bar's place.
  if (r.IsEmpty()) return;
  canvas.FillRect(r, ui::Color{0xBC, 0xBC, 0xBC});
  const ui::Rect inside = r.Deflate(1);
  canvas.FillRect(inside, ui::Color{0xE6, 0xE6, 0xE6});
  // Integer division rounds down: an inside width of 150 at 33 percent fills 49 pixels.
  const int filled = inside.Width() * m_progressElement.pos / 100;
  canvas.FillRect({inside.left, inside.top, inside.left + filled, inside.bottom},
                  ui::Color{0x06, 0xB0, 0x25});
}

// OnInitDialog passes the page itself, which counts as static and so gets the same colour as
// labels and group boxes.
ui::Color CTaskRavelinPage::OnCtlColor(const ui::Window& control) const {
  const ui::Kind k = control.GetKind();
  const bool isStatic = k == ui::Kind::Static || k == ui::Kind::GroupBox || k == ui::Kind::Dialog;
  return isStatic ? m_clrStaticBrush : m_clrCtrlBrush;
}

// Blocks the UI thread in steps of 10 ms until the worker has cleared its running flag, and
// returns at once if none runs.
void CTaskRavelinPage::StopWorker() {
  m_bCancel.store(1, std::memory_order_relaxed);
  // The worker only reads the file and checks the flag between lines, so this wait is short.
  while (Running()) platform::clock::Sleep(10);
}

void CTaskRavelinPage::OnExit() { OnCancel(); }

// The worker still reports 100 after a stop, so the next timer tick ends the run, and an
// unfinished count leaves the chart unchanged.
void CTaskRavelinPage::OnStop() { StopWorker(); }  // the page stays open with what it has

void CTaskRavelinPage::OnCancel() {
  // The worker uses the page's members and the task record, so it must be finished before the
  // dialog closes and its owner may release them.
  StopWorker();
  ui::Dialog::OnCancel();
}
