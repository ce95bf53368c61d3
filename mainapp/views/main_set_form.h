// CMainSetForm: the main window's settings view (form 313). It draws its own strip of tabs along its
// top edge (task attributes, parameters, heads, and special operations on machine type 16) from eight
// coloured captions, lets the settings library fill the area below with its pages, and forwards every
// request of the frame, the task list and the image view to that library.
//
// The library is QuorlInterface.dll (mainapp/quorl_interface_proc_virtual.h), loaded once by
// InitPlugin. Without it every forward returns 0 and the strip still works over an empty page area.
// Everything runs on the UI thread; the strip's hover follows the pointer on timer 1032, since the
// pointer can leave the view without a mouse message.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mainapp/preview/color_static.h"
#include "mainapp/quorl_interface_proc_virtual.h"
#include "mainapp/views/lumvex_form_view.h"
#include "platform/dynamic_library.h"
#include "ui/types.h"

class CMainSetForm : public CLumvexFormView {
 public:
  enum : int {
    IDD = 313,
    IDC_STATIC_MAIN_SET_ATTRIBUTE = 1057,
    IDC_STATIC_MAIN_SET_PARAM = 1058,
    IDC_STATIC_MAIN_SET_VOLTAGE = 1155,
    IDC_STATIC_SPECIAL_OPERATION = 1305,
    IDC_STATIC_ATTRIBUTE_SELECTED = 1061,
    IDC_STATIC_PARAM_SELECTED = 1060,
    IDC_STATIC_VOLTAGE_SELECTED = 1156,
    IDC_STATIC_SPECIAL_SELECTED = 1306,
  };
  static constexpr int IDT_TAB_HOVER = 1032;
  static constexpr unsigned kTabHoverPeriodMs = 200;
  static constexpr int kTabs = 4;
  // Caption colours (0x00BBGGRR).
  static constexpr COLORREF kSelectedText = 0xEFAE00;
  static constexpr COLORREF kSelectedBack = 0xF5F5F5;
  static constexpr COLORREF kHoveredBack = 0xE6E6E6;
  static constexpr COLORREF kOtherBack = 0xBEBEBE;
  static constexpr int kCaptionFontHeight = 15;

  CMainSetForm();
  // The library's object is deleted through its slot 0, before the view's windows go.
  ~CMainSetForm() override;

  // ----- Start-up, called by the frame.
  virtual void InitPlugin(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam, const ui::Font* pFont,
                          CIniFile* pLanguage);
  virtual void SetPluginCallback(HostCallback pfnCallback, void* pContext);
  int LoadPlugin();

  // ----- Forwards (each the slot's result; 0 without the library).
  virtual int SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nListCode);
  virtual void RefreshPlugin();
  virtual int SetTaskImageGeometry(double dbX, double dbY, double dbWidth, double dbHeight);
  virtual void ApplyLanguage();
  // A task row was clicked: tab nTab comes to the front, then slot 11 (nValue).
  virtual int OnTaskClicked(int nTab, int nValue);
  virtual int TakeCalibrationChanged();
  virtual int CheckEngineerPassword(std::string strExpected, __POC_PRINT_PARAM* pPrintParam,
                                    const ui::Font* pFont, CIniFile* pLanguage);
  virtual int ShowAdvancedSettings(__POC_PRINT_PARAM* pPrintParam, const ui::Font* pFont,
                                   CIniFile* pLanguage);
  virtual int SetXMarginWidth(double dbMM);
  virtual int SetYMarginWidthEnable(int bEnable);
  virtual int SetYMarginWidth(double dbMM);
  virtual int SetParamChangeReady(int bReady);
  virtual int SelectCloseNozzleOption(int nOption);
  virtual int SelectMedia(int nIndex);
  virtual int EnableEditing(std::uint16_t wEnable);

  // ----- The strip.
  void LayoutTabs();
  // The three paint steps, always in this order.
  void PaintTabs();
  void PaintSelectedTab();
  void PaintHoveredTab();
  void PaintOtherTabs();
  void ShowTabCaptions();
  // The model's erase step: the first one applies the fonts and paints the strip; every one fills grey.
  void OnEraseBkgnd(ui::Canvas& canvas);
  void OnLButtonDown(ui::Point point);
  void OnMouseMove(ui::Point point);

  void OnPaint(ui::Canvas& canvas) override;
  void OnMouse(const ui::Message& m) override;
  void OnTimer(int nIDEvent) override;

  // ----- State, for the frame and tests.
  int SelectedTab() const { return m_nSelectedTab; }
  int HoveredTab() const { return m_nHoveredTab; }
  bool HasPlugin() const { return m_pPlugin != nullptr; }
  CColorStatic& NormalCaption(int nTab) { return m_Captions[nTab].normal; }
  CColorStatic& SelectedCaption(int nTab) { return m_Captions[nTab].selected; }
  const ui::Rect& TabRect(int nTab) const { return m_rcTab[nTab]; }
  const ui::Rect& PageRect() const { return m_rcPage; }

 private:
  struct CaptionPair {
    CColorStatic normal;
    CColorStatic selected;
  };
  bool IsType16() const;
  int TabCount() const { return IsType16() ? 4 : 3; }
  bool TabExists(int nTab) const { return nTab >= 0 && nTab < TabCount(); }
  int TabAt(ui::Point point) const;
  void LogPagesAbsent(const std::string& strWhy);

  std::array<ui::Rect, kTabs> m_rcTab{};
  CCorvanePoc* m_pDriver = nullptr;
  CIniFile* m_pLanguage = nullptr;
  const ui::Font* m_pFont = nullptr;
  __POC_PRINT_PARAM* m_pPrintParam = nullptr;
  ui::Rect m_rcPage{};  // left 0, top the tab height, right and bottom the page size
  int m_nTabWidth = 80, m_nTabHeight = 40;
  int m_nPageWidth = 600, m_nPageHeight = 500;
  std::array<int, 4> m_nPageLayout{80, 30, 520, 500};  // menu width, item height, page width and height
  int m_nSelectedTab = 0;
  int m_nHoveredTab = 0;
  int m_bFontsApplied = 0;
  platform::ObjectPtr<CQuorlInterfaceProcVirtual> m_pPlugin;
  std::array<CaptionPair, kTabs> m_Captions;
};
