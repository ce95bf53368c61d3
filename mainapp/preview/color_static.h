// CColorStatic: a static text control that paints its own background colour, text colour and font,
// centred on one line. The settings host view colours its tab captions with it as the pointer moves,
// so it repaints only when a colour really changes.
#pragma once

#include <cstdint>

#include "ui/controls.h"

using COLORREF = std::uint32_t;  // 0x00BBGGRR

class CColorStatic : public ui::Static {
 public:
  CColorStatic();

  // Stores the colour and repaints, unless it is the stored one.
  void SetBkColor(COLORREF colour);
  // The control takes its own copy of source's font with the given height; a repaint is requested only
  // when the text colour changes (the new font shows with the next repaint anything else causes).
  void SetFontAndTextColor(const ui::Font* source, int height, COLORREF colour);

  COLORREF BkColor() const { return m_clrBk; }
  COLORREF TextColor() const { return m_clrText; }
  const ui::Font& OwnFont() const { return m_font; }

  void OnPaint(ui::Canvas& canvas) override;

 private:
  COLORREF m_clrBk = 0xFFFFFF;
  COLORREF m_clrText = 0x000000;
  ui::Font m_font;
};
