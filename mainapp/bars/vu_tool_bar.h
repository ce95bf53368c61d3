// The main window's own bar, pane, ribbon and splitter classes on top of the window layer's:
// CVUToolBar (the parameter, status and error bars, painting themselves), CMFCRibbonStatusBarPaneEx
// (a label drawn in its own colour over the disabled look), CStatusBarInkStatusPane (one ink channel on
// the status bar), CMFCNEWRibbonBar (the command ribbon, without context menu and with one band of its
// mouse movement ignored) and VUCSplitterWnd (the frame's splitters, as the layer's).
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

  // Draws the pane into its cell and sets the element's text ("<name>Normal", "<name> ink lack",
  // "<name> :Invalid").
  void Draw(ui::Canvas& canvas, const ui::Rect& r, ui::Pane& element) const;
  // The text area is 10 pixels whatever the name; the cell adds its margins.
  static constexpr int kTextArea = 10;
  static constexpr int kWidth = kTextArea + 14;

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

// A coloured text label: a pane drawn as a button (disabled where nothing serves its command), then its
// text again in its own colour, 3 pixels further left, centred.
struct CMFCRibbonStatusBarPaneEx {
  static ui::Pane Make(int nId, std::string strText, ui::Color textColor = ui::kBlack);
  static void Draw(ui::Canvas& canvas, const ui::Rect& r, ui::Pane& pane);
};

class CVUToolBar : public ui::StatusBar {
 public:
  CVUToolBar() = default;

  void SetBackColors(bool bGradient, ui::Color start, ui::Color end);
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
  // An edit's text or a list's selection set by the program (no command is sent); an index outside
  // the list selects nothing. False when the bar has no such element.
  bool SetEditText(int nId, const std::string& strText);
  bool SelectItem(int nId, int nIndex);

  // Background (gradient or solid), the two top border rows, the panes of the left, then the right
  // group, and the red message centred on the bar's middle.
  void OnPaint(ui::Canvas& canvas) override;
  static constexpr ui::Color kBorderDark{150, 150, 150};
  static constexpr ui::Color kBorderLight{247, 247, 247};
  static constexpr ui::Color kMessageColor{255, 0, 0};

 private:
  bool m_bGradient = false;
  ui::Color m_startColor{212, 208, 200};
  ui::Color m_endColor{212, 208, 200};
  std::string m_strMessage;
  bool m_bShowMessage = false;
  std::map<int, std::unique_ptr<CStatusBarInkStatusPane>> m_inkPanes;
};

class CMFCNEWRibbonBar : public ui::CommandBar {
 public:
  CMFCNEWRibbonBar() { SetContextMenuSuppressed(true); }
  // Moves inside the filter band (the panels' caption row) are dropped; all else as the ribbon does.
  void OnMouse(const ui::Message& m) override;
  // A move to (0, 0) with nothing held, past the filter: the ribbon drops its highlight.
  void ResetHover();
  ui::Rect FilterBand() const { return CaptionRowRect(); }
  // The buttons' texts changed: the face lays the ribbon out and draws it again.
  void Relayout();
};

class VUCSplitterWnd : public ui::Splitter {};
