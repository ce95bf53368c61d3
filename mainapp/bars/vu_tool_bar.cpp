// The main window's bar and pane classes (see vu_tool_bar.h).
#include "mainapp/bars/vu_tool_bar.h"

#include <utility>

#include "ui/canvas.h"

namespace {
constexpr unsigned kCentred = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
constexpr ui::Color kDisabledText{160, 160, 160};
}  // namespace

// A new pane is not valid and has state 0. It shows only its framed name until SetValid(true), and
// then counts as lacking ink until SetState(1).
CStatusBarInkStatusPane::CStatusBarInkStatusPane(int nId, std::string strName, bool bStatic, int nChannel,
                                                 ui::Color backColor, ui::Color textColor)
    : m_nId(nId),
      m_nChannel(nChannel),
      m_backColor(backColor),
      m_textColor(textColor),
      m_strName(std::move(strName)),
      m_bStatic(bStatic) {}

// Besides painting, this rewrites the element's text, so that text follows the pane's state only
// from the next paint on, not from the moment a setter is called.
void CStatusBarInkStatusPane::Draw(ui::Canvas& canvas, const ui::Rect& r, ui::Pane& element) const {
  const ui::Rect inner = r.Deflate(1);
  canvas.SetBkMode(ui::BkMode::Transparent);
  // Validity goes before state: an invalid pane shows neither its colours nor the blinking letter,
  // and the bar's background stays visible behind the name.
  if (!m_bValid) {
    canvas.FrameRect(inner, ui::kBlack);
    canvas.SetTextColor(ui::kBlack);
    canvas.DrawText(m_strName, inner, kCentred);
    element.text = m_strName + " :Invalid";
    return;
  }
  canvas.FillRect(inner, m_backColor);
  canvas.SetTextColor(m_textColor);
  if (m_nState == 1) {
    canvas.DrawText(m_strName, inner, kCentred);
    element.text = m_strName + "Normal";
  } else {
    // Only the letter follows the blink flag; the element's text is the same in both phases.
    if (m_bBlink) canvas.DrawText("E", inner, kCentred);
    element.text = m_strName + " ink lack";
  }
  canvas.FrameRect(inner, ui::kBlack);
}

// Draw is a static function and the colour travels in the pane itself, so the pane depends on no
// other object staying alive.
ui::Pane CMFCRibbonStatusBarPaneEx::Make(int nId, std::string strText, ui::Color textColor) {
  return {.id = nId,
          .kind = ui::PaneKind::Label,
          .text = std::move(strText),
          .width = 0,
          .textColor = textColor,
          .draw = &CMFCRibbonStatusBarPaneEx::Draw};
}

void CMFCRibbonStatusBarPaneEx::Draw(ui::Canvas& canvas, const ui::Rect& r, ui::Pane& pane) {
  canvas.SetBkMode(ui::BkMode::Transparent);
  // As a ribbon button: its text, grey while nothing serves the label's command.
  canvas.SetTextColor(pane.enabled ? ui::kBlack : kDisabledText);
  canvas.DrawText(pane.text, r, kCentred);
  canvas.SetTextColor(pane.textColor.value_or(ui::kBlack));
  // Only the left edge moves out by 3, so the centred text shifts by about half of that: a cell
  // from 0 to 40 has its middle at 20, the widened one at 18.5. The first pass therefore shows as
  // an edge beside the second.
  canvas.DrawText(pane.text, ui::Rect{r.left - 3, r.top, r.right, r.bottom}, kCentred);
}

// Only stores the colours; they show at the next paint. The end colour matters only with the
// gradient on, as a solid background uses the start colour.
void CVUToolBar::SetBackColors(bool bGradient, ui::Color start, ui::Color end) {
  m_bGradient = bGradient;
  m_startColor = start;
  m_endColor = end;
}

// Changes only the flag and asks for no repaint, unlike SetMessage. A caller that needs the change
// on screen follows it with SetMessage or Relayout.
void CVUToolBar::ShowMessage(bool bShow) { m_bShowMessage = bShow; }

void CVUToolBar::SetMessage(std::string strText) {
  m_strMessage = std::move(strText);
  Relayout();
}

// The pane must not be null, and its id should be new to the bar, as the map holds one object per
// id. The draw callback keeps a reference to the object; moving the unique_ptr into the map does
// not move the object itself, so the reference stays good while the map holds it.
CStatusBarInkStatusPane& CVUToolBar::AddInkPane(std::unique_ptr<CStatusBarInkStatusPane> pane, bool bRight) {
  CStatusBarInkStatusPane& kept = *pane;
  AddPane({.id = kept.Id(),
           .kind = ui::PaneKind::Custom,
           .text = kept.Name(),
           .width = CStatusBarInkStatusPane::kWidth,
           .right = bRight,
           .draw = [&kept](ui::Canvas& c, const ui::Rect& r, ui::Pane& p) { kept.Draw(c, r, p); }});
  m_inkPanes[kept.Id()] = std::move(pane);
  return kept;
}

CStatusBarInkStatusPane* CVUToolBar::FindInkPane(int nId) {
  const auto it = m_inkPanes.find(nId);
  // Both places must know the id: the map may still own an object whose element is no longer in
  // the bar's list.
  return it != m_inkPanes.end() && FindPane(nId) != nullptr ? it->second.get() : nullptr;
}

bool CVUToolBar::SetEditText(int nId, const std::string& strText) {
  ui::Pane* pane = FindPane(nId);
  if (pane == nullptr || pane->kind != ui::PaneKind::LabeledEdit) return false;
  // An unchanged text counts as success but skips the layout and repaint, so this can be called
  // repeatedly at little cost.
  if (pane->editText == strText) return true;
  pane->editText = strText;
  Relayout();
  return true;
}

bool CVUToolBar::SelectItem(int nId, int nIndex) {
  ui::Pane* pane = FindPane(nId);
  if (pane == nullptr || pane->kind != ui::PaneKind::DropList) return false;
  // The index is brought into range before the comparison. With 3 items, 0 to 2 stand, while 3 or
  // -5 becomes -1, so a repeated bad index causes no second layout.
  const int selection = nIndex >= 0 && nIndex < static_cast<int>(pane->items.size()) ? nIndex : -1;
  if (pane->selection == selection) return true;
  pane->selection = selection;
  Relayout();
  return true;
}

void CVUToolBar::Relayout() {
  NotifyFace(ui::Change::Content);
  Invalidate();
}

void CVUToolBar::OnPaint(ui::Canvas& canvas) {
  const ui::Rect client = ClientRect();
  canvas.SetBkMode(ui::BkMode::Transparent);
  if (m_bGradient)
    canvas.GradientFill(client, m_startColor, m_endColor, true);
  else
    canvas.FillRect(client, m_startColor);
  canvas.FillRect(ui::Rect{client.left, client.top, client.right, client.top + 1}, kBorderDark);
  canvas.FillRect(ui::Rect{client.left, client.top + 1, client.right, client.top + 2}, kBorderLight);
  canvas.SetFont(GetFont());
  const auto placed = PaneRects();
  // Two passes, left group then right, so where panes overlap on a narrow bar the right group lies
  // on top.
  for (const bool right : {false, true})
    for (auto& [pane, r] : placed)
      if (pane->right == right) DrawPane(canvas, *pane, r);
  if (m_bShowMessage && !m_strMessage.empty()) {
    const int width = canvas.MeasureText(m_strMessage).cx;
    // Right-aligned text ending at (right + width) / 2 is centred: on a bar from 0 to 800 a
    // message 200 wide ends at 500 and starts at 300. It is drawn last, over the panes.
    const ui::Rect area{client.left, client.top + 4, (client.right + width) / 2, client.bottom};
    canvas.SetTextColor(kMessageColor);
    canvas.DrawText(m_strMessage, area, ui::DT_RIGHT | ui::DT_SINGLELINE);
  }
}

void CMFCNEWRibbonBar::OnMouse(const ui::Message& m) {
  if (m.type == ui::MessageType::MouseMove) {
    const ui::Rect band = FilterBand();
    // The top row belongs to the band and the bottom one does not. Only moves are dropped; other
    // mouse messages inside the band still reach the ribbon.
    if (m.point.y >= band.top && m.point.y < band.bottom) return;
  }
  ui::CommandBar::OnMouse(m);
}

void CMFCNEWRibbonBar::ResetHover() {
  ui::Message m;
  m.type = ui::MessageType::MouseMove;
  m.point = ui::Point{0, 0};
  m.target = this;
  // Calls the base class directly, because this class's own OnMouse would drop the move if the
  // band covered the point (0, 0).
  ui::CommandBar::OnMouse(m);
}

void CMFCNEWRibbonBar::Relayout() {
  NotifyFace(ui::Change::Content);
  Invalidate();
}
