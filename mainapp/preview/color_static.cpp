// The coloured static text (see color_static.h).
#include "mainapp/preview/color_static.h"

#include "ui/canvas.h"

// Keeps two colours and a private font that the setters store and OnPaint reads; the setters draw
// nothing themselves and at most request a repaint.
CColorStatic::CColorStatic() {
  m_font.face = "MS Sans Serif";
  m_font.height = 12;
  m_font.weight = 0;
  m_font.charset = 134;  // GB2312
  SetOwnerDrawn(true);
}

void CColorStatic::SetBkColor(COLORREF colour) {
  if (colour == m_clrBk) return;
  m_clrBk = colour;
  Invalidate();
}

void CColorStatic::SetFontAndTextColor(const ui::Font* source, int height, COLORREF colour) {
  // With a null source the current font stays and height is ignored; the colour is still applied.
  if (source != nullptr) {
    m_font = *source;
    m_font.height = height;
  }
  if (colour == m_clrText) return;
  m_clrText = colour;
  Invalidate();
}

void CColorStatic::OnPaint(ui::Canvas& canvas) {
  const ui::Rect client = ClientRect();
  canvas.FillRect(client, ui::Color::FromRef(m_clrBk));
  // The font is put back at the end; background mode and text colour stay as set here.
  const ui::Font previous = canvas.CurrentFont();
  canvas.SetFont(m_font);
  canvas.SetBkMode(ui::BkMode::Transparent);
  canvas.SetTextColor(ui::Color::FromRef(m_clrText));
  canvas.DrawText(Text(), client, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
  canvas.SetFont(previous);
}
