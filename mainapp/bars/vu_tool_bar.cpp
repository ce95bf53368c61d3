// The main window's bar and pane classes (see vu_tool_bar.h).
#include "mainapp/bars/vu_tool_bar.h"

#include <utility>

CStatusBarInkStatusPane::CStatusBarInkStatusPane(int nId, std::string strName, bool bStatic, int nChannel,
                                                 ui::Color backColor, ui::Color textColor)
    : m_nId(nId),
      m_nChannel(nChannel),
      m_backColor(backColor),
      m_textColor(textColor),
      m_strName(std::move(strName)),
      m_bStatic(bStatic) {}

void CVUToolBar::SetBackColors(bool bGradient, ui::Color start, ui::Color end) {
  m_bGradient = bGradient;
  m_startColor = start;
  m_endColor = end;
}

void CVUToolBar::ShowMessage(bool bShow) {
  m_bShowMessage = bShow;
  SyncMessagePane();
}

void CVUToolBar::SetMessage(std::string strText) {
  m_strMessage = std::move(strText);
  SyncMessagePane();
  Relayout();
}

void CVUToolBar::SyncMessagePane() {
  ui::Pane* pane = FindPane(kMessagePaneId);
  if (pane == nullptr) {
    if (!m_bShowMessage) return;
    pane = &AddPane({.id = kMessagePaneId, .kind = ui::PaneKind::Text, .width = 0});
  }
  pane->text = m_strMessage;
  pane->visible = m_bShowMessage;
}

CStatusBarInkStatusPane& CVUToolBar::AddInkPane(std::unique_ptr<CStatusBarInkStatusPane> pane, bool bRight) {
  CStatusBarInkStatusPane& kept = *pane;
  AddPane({.id = kept.Id(), .kind = ui::PaneKind::Custom, .text = kept.Name(), .width = 24, .right = bRight});
  m_inkPanes[kept.Id()] = std::move(pane);
  return kept;
}

CStatusBarInkStatusPane* CVUToolBar::FindInkPane(int nId) {
  const auto it = m_inkPanes.find(nId);
  return it != m_inkPanes.end() && FindPane(nId) != nullptr ? it->second.get() : nullptr;
}

void CVUToolBar::Relayout() {
  NotifyFace(ui::Change::Content);
  Invalidate();
}

void CMFCNEWRibbonBar::Relayout() {
  NotifyFace(ui::Change::Content);
  Invalidate();
}
