// The task status view: value texts, the change cache and the double-buffered rows (see
// task_status_form.h).
#include "mainapp/views/task_status_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/file_exists.h"
#include "common/ini_file.h"
#include "common/locale_free.h"
#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "platform/program_folder.h"
#include "ui/canvas.h"
#include "ui/image_file.h"

namespace {

// Turns the selected task's header and progress into ready-made strings, and paints them beside
// translated labels. SetTask drives it: BuildTexts fills m_Texts and a fresh ChangeCache,
// InvalidateChangedRows compares that with m_Cache to find the first row to repaint, and only then
// does the new cache replace the old. OnPaint reads m_Texts and the row table, not the task, so
// painting still works once the task is forgotten. The logo shifts every row down, so m_bLogoShown
// links what was painted to the rectangle invalidated next.
constexpr ui::Color kBackground = ui::Color::FromRef(0xF5F5F5);
constexpr const char* kSection = "TASK_STATUS_FORM";
constexpr const char* kStateSection = "PRINT_TASK_STATUS";

// Ties a task state to its language key and to the text used when no language file is set.
struct StateText {
  std::int32_t state;
  const char* key;
  const char* defaultText;
};
// State 9 (waiting for RIP data) shows the task list's text of it.
constexpr StateText kStateTexts[] = {
    {TASK_READY, "strReady", "就绪"},
    {TASK_PRINTING, "strPrinting", "正在打印"},
    {TASK_DONE, "strPrintEnd", "打印完成"},
    {TASK_PAUSED, "strPausePrint", "暂停打印"},
    {TASK_CANCELLED, "strPrintStop", "取消打印"},
    {TASK_WAITING, "strWaitData", "等待数据..."},
    {TASK_ERROR, "strPrintError", "打印错误"},
    {TASK_REPEAT, "strRepeatPrint", "等待重复"},
    {TASK_CYCLE, "strCyclePrint", "循环打印"},
    {TASK_WAIT_RIP_DATA, "strWaitData", "等待数据..."},
};

// A label and the ValueTexts member painted next to it. OnPaint draws kRows in table order, one
// kRowStep apart, so the comparison list in InvalidateChangedRows has to follow the same order and
// row count.
struct Row {
  const char* key;
  const char* label;
  std::string CTaskStatusForm::ValueTexts::*value;
};
constexpr Row kRows[] = {
    {"strTaskName", "文 件 名:", &CTaskStatusForm::ValueTexts::name},
    {"strResolution", "分 辨 率:", &CTaskStatusForm::ValueTexts::resolution},
    {"strColors", "颜色数量:", &CTaskStatusForm::ValueTexts::colours},
    {"strBitsPerDot", "墨点位数:", &CTaskStatusForm::ValueTexts::bitsPerDot},
    {"strWidth", "宽    度:", &CTaskStatusForm::ValueTexts::width},
    {"strHeight", "高    度:", &CTaskStatusForm::ValueTexts::height},
    {"strArea", "面    积:", &CTaskStatusForm::ValueTexts::area},
    {"strStatus", "状    态:", &CTaskStatusForm::ValueTexts::state},
    {"strProgress", "进    度:", &CTaskStatusForm::ValueTexts::progress},
    {"strTimeConsuming", "打印时间:", &CTaskStatusForm::ValueTexts::time},
};

// A value the cache keeps in an int32: anything not finite counts 0, anything beyond is held at the end.
std::int32_t ToInt32(double v) {
  // This test has to come before the clamp: a NaN passes through std::clamp unchanged, and
  // converting it to an integer is undefined.
  if (!std::isfinite(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min(),
                   hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

// Millimetres of the task printed so far, at progress p percent.
double PrintedLength(const __PRINT_TASK_INFO& task, const _VUNT_Prn_Image_Info& h, double p) {
  // No Y resolution has no length to give.
  if (h.dwYDpi == 0) return 0;
  const __TASK_PARAM_TO_PRINT& t = task.stTaskParam;
  const double yDpi = h.dwYDpi;
  double length = 0;
  // A regional print counts its own band, repeated copies count image plus gap for each copy, and
  // anything else counts the image height. At 600 dpi, 6000 lines are 254 mm, so 50 percent gives
  // 127 mm; three copies with a 10 mm gap give 3 * 264 * 0.5 = 396 mm.
  if (t.bRegionalPrint != 0)
    length = static_cast<std::uint32_t>(t.dwRealPrintBottom - t.dwRealPrintTop) / yDpi * 25.4 * p / 100;
  else if (t.nYPrintNum > 1)
    length = t.nYPrintNum * (h.dwHeight / yDpi * 25.4 + t.dbYPrintSpace) * p / 100;
  else
    length = h.dwHeight / yDpi * 25.4 * p / 100;
  return std::isfinite(length) ? length : 0;
}

}  // namespace

CTaskStatusForm::CTaskStatusForm() : m_strProgramFolder(platform::ProgramFolder().string()) {
  SetName("CTaskStatusForm");
  SetBackground(kBackground);
  m_bLogoShown = Logo().IsNull() ? 0 : 1;
}

void CTaskStatusForm::SetViewInfo(const ui::Font* pFont, CIniFile* pLanguage) {
  m_pFont = pFont;
  m_pLanguage = pLanguage;
}

// Without a language file the built-in text is returned, so the view can be painted before
// SetViewInfo.
std::string CTaskStatusForm::Text(const char* szSection, const char* szKey, const char* szDefault) const {
  return m_pLanguage ? m_pLanguage->GetString(szSection, szKey, szDefault) : std::string(szDefault);
}

void CTaskStatusForm::SetTask(__PRINT_TASK_INFO* pTask) {
  if (pTask == nullptr) {
    m_pTask = nullptr;
    // Empties the cache so that the next task is compared with blank values, not with those of the
    // task just dropped.
    m_Cache = {};
    return;
  }
  m_bTaskSeen = 1;
  // The pointer is kept, not a copy, because ApplyLanguage reads the task again through it. The
  // caller must pass null or another task before this one is destroyed.
  m_pTask = pTask;
  ChangeCache now;
  BuildTexts(*pTask, now);
  // Must run before m_Cache is replaced, since it compares the new values with the ones still held
  // there.
  InvalidateChangedRows(now);
  m_Cache = now;
}

void CTaskStatusForm::ApplyLanguage() { SetTask(m_pTask); }

void CTaskStatusForm::BuildTexts(const __PRINT_TASK_INFO& task, ChangeCache& now) {
  using localefree::FormatFixed;
  using localefree::FormatInt;
  _VUNT_Prn_Image_Info h;
  // The header lies in the task as raw bytes; copying it into a struct avoids any assumption about
  // their alignment.
  std::memcpy(&h, task.byPrnFileHeader, sizeof h);
  // The length is bounded by the array, so a name that fills it without a terminating zero is
  // still read correctly.
  now.name.assign(task.szTaskName, strnlen(task.szTaskName, sizeof task.szTaskName));
  now.xDpi = h.dwXDpi, now.yDpi = h.dwYDpi, now.colours = h.dwColorNum;
  now.bytesPerLine = h.dwBytesPerLine, now.height = h.dwHeight, now.width = h.dwWidth;
  now.state = task.nTaskState;

  m_Texts.name = now.name;
  m_Texts.resolution = FormatInt(h.dwXDpi) + " x " + FormatInt(h.dwYDpi);
  m_Texts.colours = FormatInt(h.dwColorNum) + Text(kSection, "strColor", "色");
  // Bits per dot come from the line size, and the integer division drops the padding: 1000 dots in
  // 252 bytes give 2016 / 1000 = 2. The product is taken in 64 bits so that a long line cannot
  // overflow. A width of 0 counts as 1 bit, and results other than 1 or 2 show as unknown.
  const std::uint64_t bits = h.dwWidth != 0 ? std::uint64_t{h.dwBytesPerLine} * 8 / h.dwWidth : 1;
  m_Texts.bitsPerDot = bits == 1 || bits == 2
                           ? FormatInt(static_cast<std::int64_t>(bits)) + Text(kSection, "strBits", "位")
                           : Text(kSection, "strUnknown", "未知");
  const std::string mm = Text(kSection, "srtmm", "毫米");
  // A resolution of 0 shows 0.00 mm rather than an infinite length.
  const double widthMM = prn::Millimetres(h.dwWidth, h.dwXDpi);
  const double heightMM = prn::Millimetres(h.dwHeight, h.dwYDpi);
  m_Texts.width = FormatFixed(widthMM, 2) + mm + "    " + FormatInt(h.dwWidth) + "pt";
  m_Texts.height = FormatFixed(heightMM, 2) + mm + "    " + FormatInt(h.dwHeight) + "pt";
  m_Texts.area = FormatFixed(widthMM * heightMM / 1000000, 2) + Text(kSection, "strSquareMeter", "平方米");
  for (const StateText& s : kStateTexts)
    if (s.state == task.nTaskState) m_Texts.state = Text(kStateSection, s.key, s.defaultText);

  const double p = std::isfinite(task.fPrintProgress) ? task.fPrintProgress : 0.0;
  const double length = PrintedLength(task, h, p);
  // The cache holds truncated numbers, so progress moving from 41.2 to 41.8 percent repaints
  // nothing unless the printed length has moved by a hundredth of a millimetre.
  now.percent = ToInt32(p);
  now.printedHundredths = ToInt32(length * 100);
  m_Texts.progress = "[" + FormatInt(now.percent) + "%   " + FormatFixed(length, 2) + " mm]";

  // Negative times are held at 0. 3725 seconds become 01:02:05, and the hours simply grow wider
  // past 99.
  now.printTime = std::max<std::int64_t>(task.tsPrintTime, 0);
  char time[48];
  std::snprintf(time, sizeof time, "%.2lld:%.2lld:%.2lld", static_cast<long long>(now.printTime / 3600),
                static_cast<long long>(now.printTime / 60 % 60), static_cast<long long>(now.printTime % 60));
  m_Texts.time = time;
}

// Starts at the top of the value column and steps down over rows that did not change. If only the
// percentage differs, eight rows are skipped and the repaint starts at 240, or at 340 under a
// logo, which is where OnPaint puts that row.
void CTaskStatusForm::InvalidateChangedRows(const ChangeCache& now) {
  const ChangeCache& was = m_Cache;
  ui::Rect area = ClientRect();
  area.left = kValueLeft;
  if (m_bLogoShown) area.top += kLogoHeight;
  // Rows from the top, each with the rows it spans, while every row above is unchanged.
  const struct {
    bool same;
    int rows;
  } rows[] = {
      {now.name == was.name, 1},
      {now.xDpi == was.xDpi && now.yDpi == was.yDpi, 1},
      {now.colours == was.colours, 1},
      {now.bytesPerLine == was.bytesPerLine && now.width == was.width, 1},
      {now.width == was.width, 1},
      {now.height == was.height, 2},  // the area row follows the height
      {now.state == was.state, 1},
      {now.percent == was.percent && now.printedHundredths == was.printedHundredths, 1},
      {now.printTime == was.printTime, 1},
  };
  for (const auto& row : rows) {
    if (!row.same) break;
    area.top += kRowStep * row.rows;
  }
  InvalidateRect(area);
}

// Tries the .jpg before the .bmp and keeps the decoded image for as long as path and write time
// stay the same. The result refers to m_Logo, so the next call may replace it.
const ui::Image& CTaskStatusForm::Logo() {
  for (const char* name : {"logo.jpg", "logo.bmp"}) {
    const std::filesystem::path file = std::filesystem::path(m_strProgramFolder) / "SpecialPRN" / name;
    if (FileExists(file.string()) == 0) continue;
    // The error code overload keeps a file that vanishes after the existence check from throwing
    // during a paint.
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    if (file == m_LogoFile && time == m_LogoTime && !m_Logo.IsNull()) return m_Logo;
    ui::Image img = ui::LoadImageFile(file.string());
    if (img.IsNull()) continue;  // a file that does not decode counts as missing
    m_Logo = std::move(img);
    m_LogoFile = file;
    m_LogoTime = time;
    return m_Logo;
  }
  m_Logo = {};
  m_LogoFile.clear();
  return m_Logo;
}

int CTaskStatusForm::DrawLogo(ui::Canvas& dc, int x, int y) {
  const ui::Image& logo = Logo();
  // Refreshed at each paint, so that InvalidateChangedRows uses the same row offset as the picture
  // on screen when a logo file appears or goes away.
  m_bLogoShown = logo.IsNull() ? 0 : 1;
  if (logo.IsNull()) return 0;
  dc.DrawImage(logo, ui::Rect::FromSize(x, y, kLogoWidth, kLogoHeight));
  return 1;
}

void CTaskStatusForm::OnPaint(ui::Canvas& canvas) {
  const ui::Rect client = ClientRect();
  // Everything is drawn into this image and copied out in one go, which prevents flicker. The size
  // is held at 1 by 1 or more for a collapsed window.
  ui::Image buffer(std::max(client.Width(), 1), std::max(client.Height(), 1), kBackground);
  ui::Canvas mem(buffer);
  int y = DrawLogo(mem, 40, 0) ? 100 : 20;
  if (m_pFont != nullptr) mem.SetFont(*m_pFont);
  mem.SetBkMode(ui::BkMode::Transparent);
  mem.SetTextColor(ui::kBlack);
  constexpr unsigned kFormat = ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE;
  for (std::size_t i = 0; i < std::size(kRows); ++i, y += kRowStep) {
    mem.DrawText(Text(kSection, kRows[i].key, kRows[i].label), ui::Rect{40, y, 140, y + 20}, kFormat);
    // Before the first task only the labels show; after it the values stay, also once it is gone.
    if (m_bTaskSeen == 0) continue;
    // The file name gets 340 pixels, the other values 120.
    const int right = i == 0 ? 500 : 280;
    mem.DrawText(m_Texts.*kRows[i].value, ui::Rect{160, y, right, y + 20}, kFormat);
  }
  canvas.DrawImage(buffer, ui::Point{0, 0});
}
