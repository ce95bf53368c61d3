// The open-file dialog with its preview pane (see dialog_open_file_preview.h).
#include "mainapp/preview/dialog_open_file_preview.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/file_exists.h"
#include "common/ini_file.h"
#include "common/locale_free.h"
#include "common/print_task_info.h"
#include "mainapp/preview/bmp_file.h"
#include "mainapp/preview/dlg_preview_progress.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/services.h"

namespace {

// Shows the window layer's file dialog with a child pane inside it that displays a picture and the
// header details of the selected print file. Init fills the request and DoModal runs it; a
// selection change reaches OnFileNameChange, which reads the header, picks the preview path and,
// when that bitmap is missing, runs the progress dialog before the pane repaints. The pane keeps
// no copy of this state: it reads the owner's path, header and font while painting. After DoModal,
// GetNextPathName walks the chosen paths.
constexpr unsigned kPluginFlags = OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
// Or-ed into whatever the caller passes, so multiSelect and mustExist always come out true in the
// request.
constexpr unsigned kAddedFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER |
                                 OFN_ENABLETEMPLATE | OFN_ENABLESIZING;
constexpr const char* kSection = "TASK_STATUS_FORM";

// Resource 366: 388 x 124 dialog units.
ui::Size PaneSize() {
  const ui::Rect r = ui::DialogUnits(0, 0, 388, 124);
  return {r.Width(), r.Height()};
}

// Bytes are compared, so case counts: "A.PRN" does not end with ".prn". The length test comes
// first because the subtraction would wrap for a string shorter than the tail.
bool EndsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// strncpy leaves a full field without a terminator, so the last byte is set by hand: a 10-byte
// field keeps at most 9 characters of a longer path.
void CopyField(char* into, std::size_t size, const std::string& from) {
  std::strncpy(into, from.c_str(), size - 1);
  into[size - 1] = '\0';
}

using prn::Millimetres;

}  // namespace

CDialogOpenFilePreview::CDialogOpenFilePreview(bool bOpenFileDialog, std::string defaultExt,
                                               std::string fileName, unsigned flags, std::string filter,
                                               ui::Window* parent, const ui::Font* font, CIniFile* language,
                                               PreviewHost host)
    : m_host(host), m_pFont(font), m_pLanguage(language), m_pane(*this) {
  Init(bOpenFileDialog, std::move(defaultExt), std::move(fileName), flags, std::move(filter), parent);
}

CDialogOpenFilePreview::CDialogOpenFilePreview(std::string filter, const ui::Font* font, CIniFile* language)
    : m_host(PreviewHost::SettingsPlugin), m_pFont(font), m_pLanguage(language), m_pane(*this) {
  Init(true, {}, {}, kPluginFlags, std::move(filter), nullptr);
}

void CDialogOpenFilePreview::Init(bool open, std::string defaultExt, std::string fileName, unsigned flags,
                                  std::string filter, ui::Window* parent) {
  m_flags = flags | kAddedFlags;
  m_request.kind = open ? ui::FileDialogKind::Open : ui::FileDialogKind::Save;
  m_request.defaultExtension = std::move(defaultExt);
  m_request.initialName = std::move(fileName);
  m_request.filters = ui::ParseFilters(filter);
  m_request.multiSelect = (m_flags & OFN_ALLOWMULTISELECT) != 0;
  m_request.mustExist = (m_flags & OFN_FILEMUSTEXIST) != 0;
  // An open dialog does not ask about overwriting, even though the plug-in flags carry that bit.
  m_request.overwritePrompt = !open && (m_flags & OFN_OVERWRITEPROMPT) != 0;
  m_request.owner = parent;
  // The hosted child and the callback below both refer to this object, so it must stay alive and
  // in place while the dialog is shown.
  m_request.hostedChild = &m_pane;
  m_request.onSelectionChanged = [this](const std::string& path) {
    m_strCurrent = path;
    OnFileNameChange();
  };
}

int CDialogOpenFilePreview::DoModal() {
  m_result = ui::ShowFileDialog(m_request);
  // An accepted dialog without paths counts as cancelled, which keeps front() below valid.
  if (!m_result.ok || m_result.paths.empty()) return ui::IDCANCEL;
  m_strCurrent = m_result.paths.front();
  return ui::IDOK;
}

// The position is a one-based index into the result, with 0 as the end. Given three paths,
// position 3 returns the third and becomes 0; position 0 or 4 returns an empty string and ends at
// 0.
std::string CDialogOpenFilePreview::GetNextPathName(POSITION& pos) const {
  if (pos == 0 || pos > m_result.paths.size()) {
    pos = 0;
    return {};
  }
  std::string path = m_result.paths[pos - 1];
  pos = pos < m_result.paths.size() ? pos + 1 : 0;
  return path;
}

void CDialogOpenFilePreview::OnFileNameChange() {
  const std::string path = m_strCurrent;
  // The settings plug-in reads whatever is selected; the main program only files that open.
  const bool tested = m_host == PreviewHost::MainProgram;
  if (path.empty() || (tested && !FileExists(path))) {
    m_strPreviewPath.clear();
  } else {
    ReadPrintFileHeader(path);
    if (EndsWith(path, ".prn") || EndsWith(path, ".prt")) {
      // The ending is appended, not replaced: job.prn is previewed from job.prn.bmp.
      m_strPreviewPath = path + ".bmp";
      if (!FileExists(m_strPreviewPath)) {
        __PRINT_TASK_INFO task;
        CopyField(task.stTaskParam.szPrnFilePath, sizeof task.stTaskParam.szPrnFilePath, path);
        CopyField(task.szPreviewBmpPath, sizeof task.szPreviewBmpPath, m_strPreviewPath);
        CDlgPreviewProgress progress(nullptr, m_host);
        progress.SetFilePath(&task);
        // The modal call returns before the repaint is requested, so the pane then looks for the
        // bitmap again; if there is still none, it paints no picture.
        progress.DoModal();
        m_pane.Invalidate();
        return;
      }
    }
  }
  m_pane.Invalidate();
}

// Probes four bytes for the magic, which selects the dialect and so the number of bytes to read,
// then reads again from offset 0 and converts the result to the common header. Returns 1 once
// m_header is replaced; on 0 it keeps its former contents.
int CDialogOpenFilePreview::ReadPrintFileHeader(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Any read of at least one byte counts; the bytes a short file lacks read as zero.
  std::uint8_t raw[prn::kLargestHeader] = {};
  const ssize_t first = ::pread(fd, raw, 4, 0);
  std::uint32_t magic = 0;
  std::memcpy(&magic, raw, 4);
  const int dialect = prn::DialectOf(magic);
  std::memset(raw, 0, sizeof raw);
  const ssize_t whole = first > 0 ? ::pread(fd, raw, prn::HeaderSize(dialect), 0) : 0;
  ::close(fd);
  if (first <= 0 || whole <= 0) return 0;
  _VUNT_Prn_Image_Info h = prn::ConvertHeader(dialect, raw);
  if (dialect == 2 || dialect == 4) {
    // The 48-byte layouts carry no bit depth the dialog trusts; it follows from the line length.
    const std::optional<std::uint32_t> bits = prn::DataBitDepth(h);
    if (!bits) return 0;
    h.dwBitsPerPixel = *bits;
  }
  m_header = h;
  return 1;
}

// Without a language file the built-in text is returned as it stands.
std::string CDialogOpenFilePreview::Text(const char* key, const char* builtIn) const {
  return m_pLanguage ? m_pLanguage->GetString(kSection, key, builtIn) : std::string(builtIn);
}

std::vector<CDialogOpenFilePreview::DetailRow> CDialogOpenFilePreview::DetailRows(const ui::Rect& r) const {
  using localefree::FormatFixed;
  using localefree::FormatInt;
  const _VUNT_Prn_Image_Info& h = m_header;
  const std::string mm = Text("srtmm", "毫米");
  // The loop below places exactly five rows, so its bound must change together with this list;
  // with fewer rows it would index past the end.
  std::vector<DetailRow> rows = {
      {Text("strResolution", "分 辨 率:"), FormatInt(h.dwXDpi) + " x " + FormatInt(h.dwYDpi), {}, {}},
      {Text("strColors", "颜色数量:"), FormatInt(h.dwColorNum) + Text("strColor", "色"), {}, {}},
      {Text("strBitsPerDot", "墨点位数:"), FormatInt(h.dwBitsPerPixel) + Text("strBits", "位"), {}, {}},
      {Text("strWidth", "宽    度:"),
       FormatFixed(Millimetres(h.dwWidth, h.dwXDpi), 2) + mm + "  " + FormatInt(h.dwWidth) + " pt",
       {},
       {}},
      {Text("strHeight", "高    度:"),
       FormatFixed(Millimetres(h.dwHeight, h.dwYDpi), 2) + mm + "  " + FormatInt(h.dwHeight) + " pt",
       {},
       {}},
  };
  const int step = r.Height() / 10;
  for (int k = 1; k <= 5; ++k) {
    DetailRow& row = rows[static_cast<std::size_t>(k - 1)];
    // Rectangles start k steps down and are k steps high, so they overlap, but the vertically
    // centred text is evenly spaced. With a height of 200 the step is 20: row 1 spans 20 to 40 and
    // centres at 30, row 2 spans 40 to 80 and centres at 60, row 5 centres at 150.
    row.labelRect = {r.right + 5, r.top + k * step, r.right + 85, r.top + 2 * k * step};
    row.valueRect = {r.right + 85, r.top + k * step, r.right + 235, r.top + 2 * k * step};
  }
  return rows;
}

// --- the pane ---------------------------------------------------------------------------------------------

CDialogOpenFilePreview::CPreviewPane::CPreviewPane(CDialogOpenFilePreview& owner)
    : ui::Dialog({}, PaneSize()), m_owner(owner) {
  SetId(IDD);
  SetName("CDialogOpenFilePreview");
}

void CDialogOpenFilePreview::CPreviewPane::CreateControls() {
  ui::AddControls(*this, {{ui::ControlKind::Static, IDC_PREVIEW_FRAME, "", ui::DialogUnits(99, 1, 152, 113),
                           ui::kStyleFrame | ui::kStyleCenter}});
  // The frame's painting is routed to the pane, so PaintFrame draws the picture while OnPaint
  // draws the details beside it.
  if (ui::Window* frame = Find(IDC_PREVIEW_FRAME))
    frame->BindPaint([this](ui::Canvas& canvas) { PaintFrame(canvas); });
  // Replaces the position given in dialog units above with the one computed from the pane's actual
  // size.
  OnSize();
}

// The picture fills the frame; its proportions are not kept.
void CDialogOpenFilePreview::CPreviewPane::PaintFrame(ui::Canvas& canvas) {
  ui::Window* frame = Find(IDC_PREVIEW_FRAME);
  if (!frame) return;
  const ui::Rect r = frame->ClientRect();
  canvas.FillRect(r, Background());
  // Loaded from disk on each paint, so a bitmap just written beside the print file shows without a
  // cached copy to refresh.
  const ui::Image picture =
      m_owner.m_strPreviewPath.empty() ? ui::Image() : preview::LoadBmpImage(m_owner.m_strPreviewPath);
  if (picture.IsNull()) {
    canvas.FrameRect(r, ui::kBlack);
    return;
  }
  canvas.DrawImage(preview::HalftoneStretch(picture, r.Width(), r.Height()), r.TopLeft());
}

void CDialogOpenFilePreview::CPreviewPane::OnPaint(ui::Canvas& canvas) {
  canvas.FillRect(ClientRect(), Background());
  ui::Window* frame = Find(IDC_PREVIEW_FRAME);
  if (!frame || m_owner.m_strPreviewPath.empty()) return;
  // No picture, no details either.
  if (preview::LoadBmpImage(m_owner.m_strPreviewPath).IsNull()) return;
  // The detail rows are laid out relative to the frame; adding its corner moves them into place on
  // the pane's canvas.
  const ui::Rect at = frame->WindowRect();
  canvas.SetFont(m_owner.m_pFont ? *m_owner.m_pFont : GetFont());
  canvas.SetBkMode(ui::BkMode::Transparent);
  canvas.SetTextColor(ui::kBlack);
  constexpr unsigned kFormat = ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_LEFT;
  for (const DetailRow& row : m_owner.DetailRows(frame->ClientRect())) {
    canvas.DrawText(row.label, row.labelRect.Offset(at.left, at.top), kFormat);
    canvas.DrawText(row.value, row.valueRect.Offset(at.left, at.top), kFormat);
  }
}

void CDialogOpenFilePreview::CPreviewPane::OnSize() {
  ui::Window* frame = Find(IDC_PREVIEW_FRAME);
  if (!frame) return;
  const ui::Rect client = ClientRect();
  const int half = client.Width() / 2;
  // Centres the 200-wide frame, or puts it at the left edge when the pane is narrower than 200:
  // width 600 gives x = 200, width 180 gives 0.
  const int x = half < 100 ? 0 : half - 100;
  frame->Move({x, client.bottom - 210, x + 200, client.bottom - 10});
  frame->Invalidate();
  // The details are drawn by the pane and follow the frame, so repainting the frame alone would
  // leave them at the old place.
  Invalidate();
}
