// Basic values of the window layer: geometry, colours, fonts, and the numeric constants (dialog
// results, message-box styles, key codes, notification codes) that dialog descriptions use by name.
//
// The constants keep the numeric values the descriptions were written against, so a description's
// "command 12321" or "virtual key 0x21" means the same here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace ui {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Left/top inclusive, right/bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static Rect FromSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect Deflate(int d) const { return {left + d, top + d, right - d, bottom - d}; }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    if (r.IsEmpty()) return {};
    return r;
  }
  // Swaps edges so that left <= right and top <= bottom.
  Rect Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
  Point TopLeft() const { return {left, top}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  // From a 0x00BBGGRR value, the layout colour values are stored in.
  static constexpr Color FromRef(std::uint32_t ref) {
    return {static_cast<std::uint8_t>(ref & 0xFF), static_cast<std::uint8_t>((ref >> 8) & 0xFF),
            static_cast<std::uint8_t>((ref >> 16) & 0xFF)};
  }
  constexpr std::uint32_t ToRef() const { return r | (g << 8) | (static_cast<std::uint32_t>(b) << 16); }
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

struct Font {
  std::string face = "MS Shell Dlg";
  int height = 13;   // pixels, cell height
  int weight = 400;  // 700 and above draws bold
  bool italic = false;
  bool underline = false;
  int charset = 0;
  bool Bold() const { return weight >= 700; }
  friend bool operator==(const Font&, const Font&) = default;
};

// Dialog units to pixels with the base units of the default dialog font.
inline Rect DialogUnits(int x, int y, int w, int h) {
  constexpr int kBaseX = 6, kBaseY = 13;
  return Rect::FromSize(x * kBaseX / 4, y * kBaseY / 8, w * kBaseX / 4, h * kBaseY / 8);
}

// Dialog results and the standard button ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int IDC_STATIC = -1;
inline constexpr int ID_APPLY_NOW = 12321;

// Message-box styles: one button set, one icon, one default button.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Virtual key codes used by the descriptions.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_F1 = 0x70;

// Modifier keys held during a key or mouse event.
enum Modifiers : unsigned { kNoMods = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

enum class MouseButton { Left, Right, Middle };

enum class Align { Left, Center, Right };

enum class Cursor { Arrow, IBeam, Wait, Cross, Hand, SizeAll, SizeNWSE, SizeNESW, SizeWE, SizeNS, No };

// Scroll codes of slider and spin notifications.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_ENDSCROLL = 8;

// What a control tells its parent. One set for every control kind; which programmatic changes send
// which code is the model's rule (see README), the same in every face.
enum class Notify {
  Clicked,        // button, check, radio, static with notify, menu-less command
  DoubleClicked,  // button, list box, static
  SetFocus,
  KillFocus,
  Change,       // edit text changed (program or typing)
  Update,       // edit text about to be shown (same cases as Change)
  MaxText,      // typing hit the text limit
  SelChange,    // combo, list box, tab: selection changed by the user
  SelChanging,  // tab: selection about to change; a handler may veto
  EditChange,   // combo with edit: typing changed the edit text
  DropDown,
  CloseUp,
  ItemChanged,  // report list row state changed (program or user)
  ItemClick,    // report list click (row/column in the notification)
  ItemDoubleClick,
  ItemRightClick,
  ColumnClick,
  HeaderChanging,  // report list column being resized
  Scroll,          // slider or spin moved (scroll code in `code`)
  DeltaPos,        // spin about to move by `delta`; a handler may change or veto
};

}  // namespace ui
