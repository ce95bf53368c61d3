// The task image view: the preview frame, the task copy, the picture and the region tracker (see
// task_image_form.h).
#include "mainapp/views/task_image_form.h"

#include <cstring>

#include "common/prn_header.h"
#include "drive/corvane_poc.h"
#include "mainapp/views/main_set_form.h"
#include "ui/application.h"
#include "ui/canvas.h"

namespace {

constexpr ui::Color kBackground = ui::Color::FromRef(0xF5F5F5);

ui::Rect ToRect(const __TASK_RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
__TASK_RECT ToTaskRect(const ui::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Edges of a region the view can work with; a record from a damaged history file may hold anything.
constexpr std::int32_t kMaxEdge = 1 << 20;
// With each edge within ±1,048,576, a width or height is at most 2,097,152, so later int
// subtractions on an accepted rectangle cannot overflow.
bool Plausible(const __TASK_RECT& r) {
  for (const std::int32_t edge : {r.left, r.top, r.right, r.bottom})
    if (edge < -kMaxEdge || edge > kMaxEdge) return false;
  return true;
}

// A region never set: the record starts at (-1, -1, -1, -1), a task from the intake at (0, 0, 0, 0).
bool NeverSet(const __TASK_RECT& r) {
  // A rectangle without width or height also counts as never set; ComputeRegion relies on this, as
  // it divides by both.
  return r.left < 0 || r.right <= r.left || r.bottom <= r.top || !Plausible(r);
}

// Edges included, as a click on the picture's last row or column still lies on it.
bool OnPicture(const ui::Rect& picture, ui::Point p) {
  return p.x >= picture.left && p.x <= picture.right && p.y >= picture.top && p.y <= picture.bottom;
}

// Depth-first search that tests the window itself before its children; null means that the whole
// tree holds no settings view.
CMainSetForm* FindSettingsView(ui::Window& w) {
  if (auto* view = dynamic_cast<CMainSetForm*>(&w)) return view;
  for (ui::Window* child : w.Children())
    if (CMainSetForm* view = FindSettingsView(*child)) return view;
  return nullptr;
}

}  // namespace

CTaskImageForm::CTaskImageForm() {
  SetName("CTaskImageForm");
  SetBackground(kBackground);
  m_Tracker.SetStyle(kTrackerStyle);
}

CTaskImageForm::~CTaskImageForm() { Destroy(); }

// A client of 1000 × 600 puts the 400 × 400 frame at (300, 100). A client side of exactly 400
// already takes the other branch, which keeps a margin of 20 instead of a fixed size.
void CTaskImageForm::CenterPreviewFrame() {
  const ui::Rect client = ClientRect();
  if (client.Width() > kFrameSide && client.Height() > kFrameSide)
    m_rcPreviewFrame = ui::Rect::FromSize((client.Width() - kFrameSide) / 2,
                                          (client.Height() - kFrameSide) / 2, kFrameSide, kFrameSide);
  else
    m_rcPreviewFrame = client.Deflate(20);
}

void CTaskImageForm::SetTask(__PRINT_TASK_INFO* pTask, std::intptr_t nForce) {
  if (pTask == nullptr) {
    // The serial number alone decides whether a task is shown, so clearing it is enough; the rest
    // of the copy stays but is no longer painted. Dropping the pointer stops further writes into
    // the listed record.
    m_TaskCopy.stTaskParam.uiSerialNumber = 0;
    m_pShownTask = nullptr;
    return;
  }
  // The pointer is kept for writing the region back, so the record must stay alive until another
  // task or null is set.
  m_pShownTask = pTask;
  // This comparison has to come before the copy below, which overwrites the old serial number.
  const bool changed =
      m_TaskCopy.stTaskParam.uiSerialNumber != pTask->stTaskParam.uiSerialNumber || nForce != 0;
  std::memcpy(&m_TaskCopy, pTask, sizeof m_TaskCopy);
  // A path that fills the whole array would otherwise reach SetBmpFile without a terminator.
  m_TaskCopy.szPreviewBmpPath[sizeof m_TaskCopy.szPreviewBmpPath - 1] = '\0';
  m_Picture.SetBmpFile(m_TaskCopy.szPreviewBmpPath);
  if (changed) Invalidate();
}

void CTaskImageForm::OnPaint(ui::Canvas& canvas) {
  canvas.FillRect(ClientRect(), kBackground);
  if (!IsTaskShown()) return;
  const ui::Rect client = ClientRect();
  // Picture and tracker are composed off screen and copied in one step, so a drag does not show
  // half-drawn states.
  ui::Image buffer(client.Width(), client.Height(), kBackground);
  ui::Canvas mem(buffer);
  m_Picture.Draw(mem, m_rcPreviewFrame.left, m_rcPreviewFrame.top, m_rcPreviewFrame.Width(),
                 m_rcPreviewFrame.Height(), true, true);
  if (m_TaskCopy.stTaskParam.bRegionalPrint != 0) {
    // During a drag the tracker shows where the pointer has it, not the stored region.
    if (!m_bDragging) {
      // A regional task without a usable region starts with the whole picture selected. The
      // default is written to the listed record too, so it is still there when the task is shown
      // again.
      if (NeverSet(m_TaskCopy.rcImageRect) || !Plausible(m_TaskCopy.rcTrackerRect)) {
        StoreImageRect(m_Picture.PictureRect());
        StoreTrackerRect(m_Picture.PictureRect());
      }
      // Each paint outside a drag reloads the tracker from the stored rectangle, so a tracker
      // change that is not stored is lost at the next paint.
      m_Tracker.SetRect(ToRect(m_TaskCopy.rcTrackerRect));
      m_rcSelection = m_Tracker.GetRect();
      ComputeRegion();
    }
    m_Tracker.Draw(mem);
  }
  canvas.DrawImage(buffer, ui::Point{0, 0});
}

// Scales the selection from view pixels to millimetres, with offsets measured from the picture's
// corner. If a 200 mm wide image is drawn 400 pixels wide, a selection starting 100 pixels in and
// 200 pixels wide gives x = 50 and w = 100.
void CTaskImageForm::ComputeRegion() {
  if (!IsTaskShown()) return;
  _VUNT_Prn_Image_Info h;
  // The header is copied out of the byte array instead of being cast in place, which avoids
  // alignment and aliasing trouble.
  std::memcpy(&h, m_TaskCopy.byPrnFileHeader, sizeof h);
  const __TASK_RECT& picture = m_TaskCopy.rcImageRect;
  const __TASK_RECT& sel = m_TaskCopy.rcTrackerRect;
  // A picture without area (or none drawn yet) or a resolution of 0 has no millimetres to give.
  if (NeverSet(picture) || !Plausible(sel) || h.dwXDpi == 0 || h.dwYDpi == 0) return;
  const double W = prn::Millimetres(h.dwWidth, h.dwXDpi);
  const double H = prn::Millimetres(h.dwHeight, h.dwYDpi);
  const double pw = picture.right - picture.left, ph = picture.bottom - picture.top;
  const double x = sel.left != picture.left ? (sel.left - picture.left) * W / pw : 0;
  const double y = sel.top != picture.top ? (sel.top - picture.top) * H / ph : 0;
  const double w = (sel.right - sel.left) * W / pw;
  const double hgt = (sel.bottom - sel.top) * H / ph;
  if (CMainSetForm* settings = SettingsView()) settings->SetTaskImageGeometry(x, y, w, hgt);
}

// The state comes from the copy, so a change in the listed record takes effect here only after the
// next SetTask.
bool CTaskImageForm::TaskLocked() const {
  switch (m_TaskCopy.nTaskState) {
    case TASK_PRINTING:
    case TASK_DONE:
    case TASK_PAUSED:
    case TASK_WAITING:
    case TASK_REPEAT:
    case TASK_CYCLE:
      return true;
    default:
      return false;
  }
}

bool CTaskImageForm::PrinterBusy() const {
  if (Driver() == nullptr) return false;
  const std::uint32_t status = Driver()->POCGetPrinterStatus();
  return status == PRINTER_STATUS_PRINTING || status == PRINTER_STATUS_PAUSED;
}

// Both places are written because the next SetTask overwrites the copy from the record; updating
// the copy alone would lose the region.
void CTaskImageForm::StoreImageRect(const ui::Rect& r) {
  m_TaskCopy.rcImageRect = ToTaskRect(r);
  if (m_pShownTask != nullptr) m_pShownTask->rcImageRect = m_TaskCopy.rcImageRect;
}

void CTaskImageForm::StoreTrackerRect(const ui::Rect& r) {
  m_TaskCopy.rcTrackerRect = ToTaskRect(r);
  if (m_pShownTask != nullptr) m_pShownTask->rcTrackerRect = m_TaskCopy.rcTrackerRect;
}

CMainSetForm* CTaskImageForm::SettingsView() { return FindSettingsView(TopLevel()); }

void CTaskImageForm::OnMouse(const ui::Message& m) {
  if (m.button == ui::MouseButton::Left && m.type == ui::MessageType::MouseDown) OnLButtonDown(m.point);
  if (m.button == ui::MouseButton::Left && m.type == ui::MessageType::MouseUp) OnLButtonUp(m.point);
  if (m.type == ui::MessageType::MouseMove) OnMouseMove(m.point);
  CLumvexFormView::OnMouse(m);
}

ui::Cursor CTaskImageForm::OnSetCursor(ui::Point client) {
  if (PrinterBusy() || !IsTaskShown() || m_TaskCopy.stTaskParam.bRegionalPrint == 0) return ui::Cursor::Arrow;
  // During a drag the cursor chosen at the press stays, whatever part of the tracker the pointer
  // crosses.
  return m_bDragging ? m_DragCursor : m_Tracker.CursorAt(client);
}

void CTaskImageForm::OnLButtonDown(ui::Point p) {
  if (TaskLocked() || !IsTaskShown() || m_TaskCopy.stTaskParam.bRegionalPrint == 0) return;
  // Besides marking the drag, this keeps OnPaint from putting the tracker back to the stored
  // region while the pointer moves it.
  m_bDragging = 1;
  m_DragCursor = m_Tracker.CursorAt(p);
  if (ui::Application* app = ui::Application::Current()) app->SetCursor(m_DragCursor);
  // On the tracker the press moves or resizes it; elsewhere it draws a new band from the press.
  if (m_Tracker.HitTest(p) != ui::kHitNothing)
    m_Tracker.MouseDown(p);
  else
    m_Tracker.StartRubberBand(p);
}

void CTaskImageForm::OnMouseMove(ui::Point p) {
  if (PrinterBusy() || m_TaskCopy.stTaskParam.bRegionalPrint == 0) return;
  if (m_bDragging && m_Tracker.IsTracking() && m_Tracker.MouseMove(p)) Invalidate();
}

void CTaskImageForm::OnLButtonUp(ui::Point p) {
  if (TaskLocked() || !IsTaskShown() || m_TaskCopy.stTaskParam.bRegionalPrint == 0 || !m_bDragging) return;
  if (m_Tracker.IsTracking()) m_Tracker.MouseUp(p);
  // A band drawn up or to the left has its edges swapped; the tests below need left and top to be
  // the smaller ones.
  const ui::Rect band = m_Tracker.GetRect().Normalized();
  const ui::Rect picture = m_Picture.PictureRect();
  ui::Rect region;
  // No movement in either direction is a click: one at (120, 90) on the picture selects (120, 90)
  // to (128, 98), and one beside the picture leaves the region empty.
  if (band.left == band.right && band.top == band.bottom) {
    const ui::Point at{band.left, band.top};
    if (OnPicture(picture, at)) region = ui::Rect::FromSize(at.x, at.y, kClickRegion, kClickRegion);
  } else {
    region = band.Intersect(picture);
  }
  // A band without area keeps the last accepted region.
  if (region.Width() > 0 || region.Height() > 0) m_rcSelection = region;
  // The tracker is reset even when the new band was rejected, so it returns to the region that is
  // stored and reported.
  m_Tracker.SetRect(m_rcSelection);
  StoreTrackerRect(m_rcSelection);
  ComputeRegion();
  // The negative deflation enlarges the area by 20 pixels, as the tracker's resize handles lie
  // outside its rectangle.
  InvalidateRect(picture.Deflate(-20));
  m_bDragging = 0;
}

void CTaskImageForm::OnSize() {
  CLumvexFormView::OnSize();
  // The off-screen buffer is made in the client's size, so a new size needs a full repaint.
  if (IsTaskShown()) Invalidate();
}
