// The main window's own bar, pane, ribbon and splitter classes on top of the window layer's: CVUToolBar
// (the parameter, status and error bars), CStatusBarInkStatusPane (one ink channel on the status bar),
// CMFCNEWRibbonBar (the command ribbon) and VUCSplitterWnd (the frame's splitters).
//
// Their fields and setters only: how they paint is not built yet, so the bars draw as the window
// layer's plain ones.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ui/frame.h"

class CStatusBarInkStatusPane {
 public:
  CStatusBarInkStatusPane(int nId, std::string strName, bool bStatic, int nChannel, ui::Color backColor,
                          ui::Color textColor);

  void SetState(int nState) { m_nState = nState; }  // 1 ink normal, anything else lacking
  void SetValid(bool bValid) { m_bValid = bValid; }
  void ToggleBlink() { m_bBlink = !m_bBlink; }

  int Id() const { return m_nId; }
  int Channel() const { return m_nChannel; }
  int State() const { return m_nState; }
  bool Blink() const { return m_bBlink; }
  bool Valid() const { return m_bValid; }
  bool IsStatic() const { return m_bStatic; }
  const std::string& Name() const { return m_strName; }
  ui::Color BackColor() const { return m_backColor; }
  ui::Color TextColor() const { return m_textColor; }

 private:
  int m_nId;
  int m_nChannel;  // given by the creator, not used by the pane
  int m_nState = 0;
  bool m_bBlink = false;
  bool m_bValid = false;
  ui::Color m_backColor;
  ui::Color m_textColor;
  std::string m_strName;
  bool m_bStatic;
};

class CVUToolBar : public ui::StatusBar {
 public:
  CVUToolBar() = default;

  void SetBackColors(bool bGradient, ui::Color start, ui::Color end);
  // A shown message is a text pane of its own after the left-hand panes, as wide as its text.
  static constexpr int kMessagePaneId = 0xEF00;
  void ShowMessage(bool bShow);
  // Stores the text, lays the bar out again and repaints it at once.
  void SetMessage(std::string strText);

  bool Gradient() const { return m_bGradient; }
  ui::Color StartColor() const { return m_startColor; }
  ui::Color EndColor() const { return m_endColor; }
  const std::string& Message() const { return m_strMessage; }
  bool MessageShown() const { return m_bShowMessage; }

  // Ink panes sit in the bar's pane list like any other (a custom pane of the same id); the bar keeps
  // their objects.
  CStatusBarInkStatusPane& AddInkPane(std::unique_ptr<CStatusBarInkStatusPane> pane, bool bRight);
  CStatusBarInkStatusPane* FindInkPane(int nId);

  // The bar's elements changed: the face lays it out and draws it again.
  void Relayout();

 private:
  bool m_bGradient = false;
  ui::Color m_startColor{212, 208, 200};
  ui::Color m_endColor{212, 208, 200};
  void SyncMessagePane();

  std::string m_strMessage;
  bool m_bShowMessage = false;
  std::map<int, std::unique_ptr<CStatusBarInkStatusPane>> m_inkPanes;
};

class CMFCNEWRibbonBar : public ui::CommandBar {
 public:
  // The buttons' texts changed: the face lays the ribbon out and draws it again.
  void Relayout();
};

class VUCSplitterWnd : public ui::Splitter {};
